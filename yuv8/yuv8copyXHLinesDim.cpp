// yuv8copyXHLinesDim.cpp -- counted copies of whole rows and of row parts, rows and columns
// relative to the region's origin.
#include "yuv8copyXHLinesDim.h"

#include "yuv8fastcopyfullline.h"
#include "yuv8fastcopyline.h"

// count rows from region row sy on onto region row dy on, each over the destination's full width.
void yuv8CopyRowsDim(int32_t count, const Yuv8Buffer* src, int32_t sy, const Yuv8Buffer* dst,
                     int32_t dy, const Yuv8Region* region)
{
    for (int32_t k = 0; k < count; ++k)
        yuv8CopyFullRow(src, dst, region->y0 + sy + k, region->y0 + dy + k);
}

// count pixels of region row sy from region column sx on onto region row dy from column dx on.
void yuv8CopyRowPartDim(int32_t count, const Yuv8Buffer* src, int32_t sx, int32_t sy,
                        const Yuv8Buffer* dst, int32_t dx, int32_t dy, const Yuv8Region* region)
{
    int32_t sp = (region->y0 + sy) * src->width + region->x0 + sx;
    int32_t dp = (region->y0 + dy) * dst->width + region->x0 + dx;
    yuv8CopyPixelRun(src, sp, dst, dp, count);
}
