// yuv8Alloc.cpp -- sizing and allocation of YUV8 pictures, the working records, copy-back.
#include "yuv8Alloc.h"

#include <stdlib.h>
#include <string.h>

// N luma bytes followed by N chroma bytes rounded up to whole 16-byte groups.
int32_t yuv8ImageSize(int32_t width, int32_t height)
{
    int32_t n = width * height;
    return n + ((n + 15) & ~15);
}

// Contents are undefined; the caller releases the block with free().
uint8_t* yuv8AllocImage(int32_t width, int32_t height)
{
    return static_cast<uint8_t*>(malloc(static_cast<size_t>(yuv8ImageSize(width, height))));
}

void yuv8BufferFromImage(Yuv8Buffer* buffer, const Yuv8Image* image)
{
    buffer->data = image->data;
    buffer->width = image->width;
    buffer->height = image->height;
}

void yuv8RegionFromImage(Yuv8Region* region, const Yuv8Image* image)
{
    int32_t W = image->width, H = image->height;
    int32_t cx = image->cropX, cy = image->cropY, cw = image->cropWidth, ch = image->cropHeight;
    region->x0 = cx;
    region->y0 = cy;
    region->w = cw;
    region->h = ch;
    region->x1 = cx + cw;
    region->y1 = cy + ch;
    region->leftMargin = cx;
    region->rightMargin = W - (cx + cw);
    region->topMargin = cy;
    region->bottomMargin = H - (cy + ch);
    region->marginWidth = W - cw;
    region->marginHeight = H - ch;
}

// Source and destination are addressed with the destination's dimensions. Luma moves as
// one block per row; chroma follows afterwards, one pair per step of two pixels from cx.
void yuv8CopyRegionToImage(const Yuv8Buffer* source, const Yuv8Image* destination)
{
    int32_t W = destination->width, H = destination->height;
    int32_t cx = destination->cropX, cy = destination->cropY;
    int32_t cw = destination->cropWidth, ch = destination->cropHeight;
    int32_t n = W * H;
    const uint8_t* src = source->data;
    uint8_t* dst = destination->data;

    for (int32_t r = cy; r < cy + ch; ++r)
        memcpy(dst + r * W + cx, src + r * W + cx, static_cast<size_t>(cw));

    for (int32_t r = cy; r < cy + ch; ++r) {
        for (int32_t x = cx; x < cx + cw; x += 2) {
            int32_t u = yuv8ChromaOffset(n, r * W + x);
            dst[u] = src[u];
            dst[u + yuv8ChromaVOffset] = src[u + yuv8ChromaVOffset];
        }
    }
}

int32_t yuv8RegionContains(const Yuv8Region* region, int32_t x, int32_t y)
{
    return region->x0 <= x && x < region->x1 && region->y0 <= y && y < region->y1;
}
