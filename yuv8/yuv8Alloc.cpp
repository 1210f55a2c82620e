// yuv8Alloc.cpp -- sizing and allocation of YUV8 pictures, the working records, copy-back.
#include "yuv8Alloc.h"

#include <stdlib.h>
#include <string.h>

// N luma bytes followed by N chroma bytes rounded up to whole 16-byte groups.
int32_t yuv8ImageSize(int32_t width, int32_t height)
{
    return yuv8BlockSize(width * height);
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

// Copies the U and V bytes of chroma pair q, the pair of pixels 2q and 2q + 1.
static inline void yuv8CopyPair(const uint8_t* src, uint8_t* dst, int32_t lumaSize, int32_t q)
{
    int32_t u = yuv8ChromaOffset(lumaSize, 2 * q);
    dst[u] = src[u];
    dst[u + yuv8ChromaVOffset] = src[u + yuv8ChromaVOffset];
}

// Copies the U and V bytes of the chroma pairs first .. last (pair q holds pixels 2q, 2q + 1).
// Consecutive pairs fill a 16-byte group (8 U, then 8 V) in order, so whole groups move as
// one block and only the partial groups at either end go pair by pair.
static void yuv8CopyPairs(const uint8_t* src, uint8_t* dst, int32_t lumaSize, int32_t first,
                          int32_t last)
{
    int32_t q = first;
    for (; q <= last && (q & 7) != 0; ++q)
        yuv8CopyPair(src, dst, lumaSize, q);
    int32_t groups = (last + 1 - q) >> 3;
    if (groups > 0) {
        int32_t at = lumaSize + 2 * q;  // q is a multiple of 8: its group starts at byte 2q
        memcpy(dst + at, src + at, static_cast<size_t>(groups) * 16);
        q += groups * 8;
    }
    for (; q <= last; ++q)
        yuv8CopyPair(src, dst, lumaSize, q);
}

// Source and destination are addressed with the destination's dimensions. Luma moves as
// one block per row; chroma follows afterwards: one pair per step of two pixels from cx,
// that is the consecutive pairs holding pixels cx, cx + 2, ... of each row.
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

    if (cw <= 0)
        return;
    int32_t steps = (cw + 1) / 2;  // x = cx, cx + 2, ... while x < cx + cw
    for (int32_t r = cy; r < cy + ch; ++r) {
        int32_t p = r * W + cx;
        yuv8CopyPairs(src, dst, n, p >> 1, (p + 2 * (steps - 1)) >> 1);
    }
}

int32_t yuv8RegionContains(const Yuv8Region* region, int32_t x, int32_t y)
{
    return region->x0 <= x && x < region->x1 && region->y0 <= y && y < region->y1;
}
