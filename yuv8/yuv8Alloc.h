// yuv8Alloc.h -- the YUV8 picture layout, the host's field record and the working records.
//
// A YUV8 picture of width w and height h (N = w * h) is one block of memory:
//   bytes 0 .. N-1            luma, row by row, no padding;
//   bytes N .. N + ceil16(N)  chroma in groups of 16 bytes, one group per run of 16
//                             consecutive linear pixel indices: 8 U bytes, then 8 V bytes,
//                             one U and one V per pixel pair (2k, 2k + 1).
// Runs follow the linear index across row ends, so for widths that are not a multiple
// of 16 one group can hold pixels of two rows.
#pragma once
#include <stddef.h>
#include <stdint.h>

extern "C" {

// The host's record of one field. Binary layout shared with the host (16 bytes, 32-bit).
struct Yuv8Image {
    uint8_t* data;       // picture memory in the YUV8 layout
    int16_t width;       // picture width in pixels
    int16_t height;      // picture height in pixels
    int16_t cropX;       // left edge of the rectangle to process
    int16_t cropY;       // top edge of the rectangle
    int16_t cropWidth;   // width of the rectangle
    int16_t cropHeight;  // height of the rectangle
};

// A view of one picture; owns nothing.
struct Yuv8Buffer {
    uint8_t* data;
    int32_t width;
    int32_t height;
};

// The rectangle an effect processes, made from an image's crop fields.
struct Yuv8Region {
    int32_t x0, y0;                     // origin (left, top)
    int32_t w, h;                       // extent
    int32_t x1, y1;                     // exclusive right and bottom edges
    int32_t leftMargin, rightMargin;    // distances to the picture's left and right edges
    int32_t topMargin, bottomMargin;    // distances to the picture's top and bottom edges
    int32_t marginWidth, marginHeight;  // both horizontal, both vertical margins together
};

int32_t yuv8ImageSize(int32_t width, int32_t height);
uint8_t* yuv8AllocImage(int32_t width, int32_t height);
void yuv8BufferFromImage(Yuv8Buffer* buffer, const Yuv8Image* image);
void yuv8RegionFromImage(Yuv8Region* region, const Yuv8Image* image);
void yuv8CopyRegionToImage(const Yuv8Buffer* source, const Yuv8Image* destination);
int32_t yuv8RegionContains(const Yuv8Region* region, int32_t x, int32_t y);

}  // extern "C"

// Bytes of a picture whose luma plane holds lumaSize bytes: the luma, then the chroma rounded
// up to whole 16-byte groups (yuv8ImageSize of a width and height).
static inline int32_t yuv8BlockSize(int32_t lumaSize)
{
    return lumaSize + ((lumaSize + 15) & ~15);
}

// Offset of the V byte from the U byte of the same pixel pair.
enum { yuv8ChromaVOffset = 8 };

// Offset of the U byte of linear pixel index p in a picture whose luma plane holds
// lumaSize = width * height bytes. The shift is arithmetic; pixels 2k and 2k + 1 share it.
static inline int32_t yuv8ChromaOffset(int32_t lumaSize, int32_t p)
{
    return lumaSize + (p & ~15) + ((p >> 1) & 7);
}

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(Yuv8Image) == 16, "Yuv8Image is the host's 16-byte record");
static_assert(offsetof(Yuv8Image, data) == 0 && offsetof(Yuv8Image, width) == 4 &&
              offsetof(Yuv8Image, height) == 6 && offsetof(Yuv8Image, cropX) == 8 &&
              offsetof(Yuv8Image, cropY) == 10 && offsetof(Yuv8Image, cropWidth) == 12 &&
              offsetof(Yuv8Image, cropHeight) == 14,
              "Yuv8Image field offsets");
static_assert(sizeof(Yuv8Buffer) == 12, "Yuv8Buffer is three 32-bit words");
#endif
static_assert(sizeof(Yuv8Region) == 48, "Yuv8Region is twelve 32-bit words");
