// yuv8Crop.cpp -- pixel writes limited to the nominal BT.601 range by table lookup.
#include "yuv8Crop.h"

// The table of the range low .. high, worked out by the compiler; constinit, so that no code
// runs to fill it (the effect objects have no constructors to run).
static constexpr Yuv8CropTable yuv8CropTableOf(int32_t low, int32_t high)
{
    Yuv8CropTable t{};
    for (int32_t i = 0; i < 256; ++i)
        t.entry[i] = (uint8_t)(i < low ? low : i > high ? high : i);
    return t;
}

constinit const Yuv8CropTable yuv8CropLuma = yuv8CropTableOf(16, 235);
constinit const Yuv8CropTable yuv8CropChroma = yuv8CropTableOf(16, 240);

// Derives N, the start of the chroma plane, from the full picture dimensions; the buffer view
// carries no crop rectangle, so p in the writers below is a linear index into the whole picture, y
// * width + x. None of them checks it, so callers keep it within 0 .. N - 1.
static inline int32_t lumaSize(const Yuv8Buffer* picture)
{
    return picture->width * picture->height;
}

// As yuv8CopyPixel, each byte limited on the way.
void yuv8CopyPixelCrop(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp)
{
    const uint8_t* s = src->data;
    uint8_t* d = dst->data;
    // The index is a source byte, so it cannot leave the 256-entry table.
    d[dp] = yuv8CropLuma[s[sp]];
    // Each offset uses its own picture's luma size, since the two may differ: pixel 5 has its U
    // byte at 32 + 0 + 2 = 34 in a 16x2 picture, but at 64 + 0 + 2 = 66 in a 32x2 one.
    int32_t su = yuv8ChromaOffset(lumaSize(src), sp);
    int32_t du = yuv8ChromaOffset(lumaSize(dst), dp);
    d[du] = yuv8CropChroma[s[su]];
    d[du + yuv8ChromaVOffset] = yuv8CropChroma[s[su + yuv8ChromaVOffset]];
}

// Writes one luma byte but a chroma pair shared by two pixels, so the neighbour in the pair
// changes colour too: after writes to pixels 6 and then 7, both show the chroma given for 7.
void yuv8PutPixelCrop(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel)
{
    uint8_t* d = picture->data;
    int32_t u = yuv8ChromaOffset(lumaSize(picture), p);
    d[p] = yuv8CropLuma[pixel->y];
    // Chroma has its own table because its upper limit is higher: 238 stays 238 here, while the
    // luma table would lower it to 235.
    d[u] = yuv8CropChroma[pixel->u];
    d[u + yuv8ChromaVOffset] = yuv8CropChroma[pixel->v];
}

// value must lie in 0 .. 255; the chroma pair is left alone.
void yuv8PutLumaCrop(const Yuv8Buffer* picture, int32_t p, int32_t value)
{
    // The value is used directly as the index, so 3 becomes 16 and 250 becomes 235, but a sum such
    // as 260 has to be brought into byte range before the call.
    picture->data[p] = yuv8CropLuma[value];
}

// The record's Y byte is not read; the luma byte is left alone.
void yuv8PutChromaCrop(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel)
{
    uint8_t* d = picture->data;
    // For p = 19 this gives N + 16 + 1, the second U byte of the second group; its V byte follows
    // 8 bytes later, at N + 25. Pixel 18 yields the same offsets, so one call per pair is enough.
    int32_t u = yuv8ChromaOffset(lumaSize(picture), p);
    d[u] = yuv8CropChroma[pixel->u];
    d[u + yuv8ChromaVOffset] = yuv8CropChroma[pixel->v];
}
