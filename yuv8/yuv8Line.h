// yuv8Line.h -- one column or row of a picture as the line copies walk it, and the pixel move
// they share; for the library's own copy modules only.
#pragma once
#include <stdint.h>

#include "yuv8Alloc.h"

// The pixels of one column or row of a picture: moving coordinate c has linear index
// base + c * stride and may be touched only inside lo <= c < hi.
struct Yuv8Line {
    uint8_t* data;
    int32_t lumaSize;
    int32_t base, stride;
    int32_t lo, hi;
};

// Pixel sp of the picture at s (sN luma bytes) onto pixel dp of the one at d (dN luma bytes):
// luma, then U, then V, one byte each. Source and destination may be the same picture; the
// three reads and writes stay in this order so that overlapping copies behave as defined.
static inline void yuv8MovePixel(const uint8_t* s, int32_t sN, int32_t sp, uint8_t* d,
                                 int32_t dN, int32_t dp)
{
    d[dp] = s[sp];
    int32_t su = yuv8ChromaOffset(sN, sp);
    int32_t du = yuv8ChromaOffset(dN, dp);
    d[du] = s[su];
    d[du + yuv8ChromaVOffset] = s[su + yuv8ChromaVOffset];
}

// The same move through the line records. Each byte store might alias the records, so their
// fields are read again after it: a loop that keeps them in locals calls yuv8MovePixel instead.
static inline void yuv8MoveLinePixel(const Yuv8Line* s, int32_t sp, const Yuv8Line* d,
                                     int32_t dp)
{
    d->data[dp] = s->data[sp];
    int32_t su = yuv8ChromaOffset(s->lumaSize, sp);
    int32_t du = yuv8ChromaOffset(d->lumaSize, dp);
    d->data[du] = s->data[su];
    d->data[du + yuv8ChromaVOffset] = s->data[su + yuv8ChromaVOffset];
}

static inline int64_t yuv8Max64(int64_t a, int64_t b) { return a > b ? a : b; }
static inline int64_t yuv8Min64(int64_t a, int64_t b) { return a < b ? a : b; }
