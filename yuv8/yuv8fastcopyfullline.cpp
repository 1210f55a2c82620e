// yuv8fastcopyfullline.cpp -- copies over the whole picture: the image, full columns, full rows.
#include "yuv8fastcopyfullline.h"

#include <string.h>

#include "yuv8fastcopyline.h"

// One block of yuv8ImageSize(sW, sH) bytes; the destination must be at least that large.
void yuv8CopyImage(const Yuv8Buffer* src, const Yuv8Buffer* dst)
{
    memcpy(dst->data, src->data, static_cast<size_t>(yuv8ImageSize(src->width, src->height)));
}

// Column sx onto column dx for every destination row, both indices in the destination's width.
void yuv8CopyFullColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx, int32_t dx)
{
    int32_t w = dst->width;
    for (int32_t y = 0; y < dst->height; ++y)
        yuv8CopyPixel(src, y * w + sx, dst, y * w + dx);
}

// Row sy onto row dy over the destination's width, each index in its own picture's width.
void yuv8CopyFullRow(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sy, int32_t dy)
{
    yuv8CopyPixelRun(src, sy * src->width, dst, dy * dst->width, dst->width);
}
