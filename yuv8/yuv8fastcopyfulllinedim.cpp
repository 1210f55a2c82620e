// yuv8fastcopyfulllinedim.cpp -- copies within the processed region: the region, its columns,
// its rows. Pixels are visited in ascending order and each is moved as yuv8CopyPixel moves it.
#include "yuv8fastcopyfulllinedim.h"

#include "yuv8fastcopyline.h"

// Row by row, pixel (x, y) of the source onto pixel (x, y) of the destination, both indices
// formed with the source's width (the pictures have one size). Each row is one run.
void yuv8CopyRegion(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region)
{
    int32_t w = region->x1 - region->x0;
    for (int32_t y = region->y0; y < region->y1; ++y) {
        int32_t p = y * src->width + region->x0;
        yuv8CopyPixelRun(src, p, dst, p, w);
    }
}

// Region column sx onto region column dx, top to bottom, both indices in the destination's width.
void yuv8CopyRegionColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                          int32_t sx, int32_t dx)
{
    int32_t w = dst->width;
    for (int32_t y = region->y0; y < region->y1; ++y)
        yuv8CopyPixel(src, y * w + region->x0 + sx, dst, y * w + region->x0 + dx);
}

// Region row sy onto region row dy across the region's width, each index in its own width.
void yuv8CopyRegionRow(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                       int32_t sy, int32_t dy)
{
    int32_t sp = (region->y0 + sy) * src->width + region->x0;
    int32_t dp = (region->y0 + dy) * dst->width + region->x0;
    yuv8CopyPixelRun(src, sp, dst, dp, region->x1 - region->x0);
}
