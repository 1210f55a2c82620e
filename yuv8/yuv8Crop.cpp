// yuv8Crop.cpp -- pixel writes limited to the nominal BT.601 range by table lookup.
#include "yuv8Crop.h"

// Entry i is i clamped to 16 .. 235; row r holds entries 16r .. 16r + 15.
const uint8_t yuv8CropLuma[256] = {
     16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 235, 235, 235, 235,
    235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235,
};

// Entry i is i clamped to 16 .. 240.
const uint8_t yuv8CropChroma[256] = {
     16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240,
};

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
