// yuv8fastcopyline.h -- single-pixel access and run copies along rows and columns.
// Every pixel moved carries its luma byte and its chroma pair (U, then V); when both pixels
// of a destination pair are written, the later write decides the pair's chroma.
#pragma once
#include "yuv8Alloc.h"

extern "C" {

// Y, U, V of one pixel; U and V are those of its 4:2:2 pair.
struct Yuv8Pixel {
    uint8_t y, u, v;
};

void yuv8GetPixel(const Yuv8Buffer* picture, int32_t p, Yuv8Pixel* pixel);
void yuv8PutPixel(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel);
void yuv8CopyPixel(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp);
void yuv8CopyPixelRel(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp,
                      const Yuv8Region* region);
// count pixels from index sp on to index dp on, with the same result as yuv8CopyPixel on
// (sp + k, dp + k) for k = 0 .. count - 1 in turn; the row and region copies are built on it.
void yuv8CopyPixelRun(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp,
                      int32_t count);

void yuv8CopyLineForward(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                         int32_t sx1, int32_t dx, int32_t dy);
void yuv8CopyLineBackward(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                          int32_t sx1, int32_t dx, int32_t dy);
void yuv8CopyLine(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                  int32_t sx1, int32_t dx, int32_t dy);
void yuv8CopyLineRel(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                     int32_t sx0, int32_t sy, int32_t sx1, int32_t dx, int32_t dy);
void yuv8CopyLineRegion(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                        int32_t sx0, int32_t sy, int32_t sx1, int32_t dx, int32_t dy);
void yuv8CopyColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx, int32_t sy0,
                    int32_t sy1, int32_t dx, int32_t dy);

}  // extern "C"
