// geometricRows.h -- the row-ordered drawing shared by the geometric transitions: length and
// scale arithmetic, the check that row order gives the copies' bytes, row and chroma
// addressing, unmoved spans, and the steps of a resampling copy.
//
// Words, one meaning each, throughout the geometric transitions:
//   row     one row of a picture: its W luma bytes and its W chroma bytes.
//   pair    the columns 2k and 2k + 1 of a row, which share one U and one V byte.
//   span    the columns x0 .. x1 - 1 of one row.
//   chunk   the 16 columns 16k .. 16k + 15 of a row: 16 luma bytes and 16 chroma bytes (the
//           U bytes of its 8 pairs, then their V bytes), each plane one 16-byte move. A whole
//           chunk of a span lies inside it.
//   quad, pick  the AVX-512 path's words (geometricIsa.h) for the horizontal plans
//           (geometricPicks.h) and the page's row pieces (turnover.cpp).
//   streamed  a work picture large enough that its stores bypass the caches (see below).
#pragma once
#include <emmintrin.h>
#include <stdint.h>

#include "operator.h"

// The transition's length in fields, end - start, or 0 when it is not positive or exceeds
// 32 bits.
static inline int32_t geometricLength(int32_t start, int32_t end)
{
    int64_t n = (int64_t)end - start;
    return n > 0 && n <= INT32_MAX ? (int32_t)n : 0;
}

// (a * b) / n truncated, for 0 <= a and 0 <= b <= n, 0 < n. The 32-bit product of the formula
// is used whenever it cannot overflow; otherwise the quotient (at most a) is found bit by bit
// from the 64-bit product, since the effect object has no 64-bit division.
static inline int32_t geometricScale(int32_t a, int32_t b, int32_t n)
{
    if (b == 0 || a <= INT32_MAX / b)
        return a * b / n;
    uint64_t rest = (uint64_t)(uint32_t)a * (uint32_t)b;
    uint32_t q = 0;
    for (int bit = 31; bit >= 0; --bit) {
        uint64_t part = (uint64_t)(uint32_t)n << bit;
        if (rest >= part) {
            rest -= part;
            q |= 1u << bit;
        }
    }
    return (int32_t)q;
}

// Whether the row-ordered paths give the same bytes as the copies: pictures of one size whose
// width is a multiple of 16 (a row's chroma is then the W bytes at W * H + y * W, and the
// linear and the row-wise chroma addressing coincide), the region inside them as its margins
// say, and a work picture apart from both sources, so no write changes what a later read takes.
// geometricShaped is the part about the sizes and the region.
static inline bool geometricShaped(const Yuv8Buffer* a, const Yuv8Buffer* b,
                                   const Yuv8Buffer* work, const Yuv8Region* r)
{
    int32_t W = work->width, H = work->height;
    if (W <= 0 || H <= 0 || W > 0x7FFF || H > 0x7FFF || W % 16 != 0)
        return false;
    if (a->width != W || a->height != H || b->width != W || b->height != H)
        return false;
    return r->x0 >= 0 && r->y0 >= 0 && r->w > 0 && r->h > 0 && r->x0 <= W - r->w &&
           r->y0 <= H - r->h && r->x1 == r->x0 + r->w && r->y1 == r->y0 + r->h &&
           r->rightMargin == W - r->x1 && r->bottomMargin == H - r->y1;
}

// Whether two pictures of one size (its bytes) share no byte.
static inline bool geometricApart(const Yuv8Buffer* a, const Yuv8Buffer* b, uintptr_t size)
{
    uintptr_t pa = (uintptr_t)a->data, pb = (uintptr_t)b->data;
    return pa + size <= pb || pb + size <= pa;
}

static inline bool geometricRowOrdered(const Yuv8Buffer* a, const Yuv8Buffer* b,
                                       const Yuv8Buffer* work, const Yuv8Region* r)
{
    if (!geometricShaped(a, b, work, r))
        return false;
    uintptr_t size = (uintptr_t)yuv8ImageSize(work->width, work->height);
    return geometricApart(work, a, size) && geometricApart(work, b, size);
}

// Whether the page and the pull may draw in the outgoing picture itself, as the render cycle
// then asks (work and outgoing the same picture): the row-ordered conditions with the incoming
// picture apart from the outgoing one. Each variant then reads every outgoing byte before it
// writes over it: the bytes (or rows) taken from the outgoing picture all lie behind their
// places or all ahead of them, and the drawing goes from the far end or from the near end
// accordingly, or through a row aside. The bytes left in the region are those the work
// picture would have received; nothing outside it is written.
static inline bool geometricInPlace(const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                                    const Yuv8Region* r)
{
    return geometricShaped(incoming, outgoing, outgoing, r) &&
           geometricApart(incoming, outgoing,
                          (uintptr_t)yuv8ImageSize(outgoing->width, outgoing->height));
}

// Whether the call draws in place: the work picture is the outgoing one where that may be.
static inline bool geometricDrawsInPlace(const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                                         const Yuv8Buffer* work, const Yuv8Region* r)
{
    return work->data == outgoing->data && work->width == outgoing->width &&
           work->height == outgoing->height && geometricInPlace(incoming, outgoing, r);
}

// Offset of the U byte of column x within its row's chroma (width a multiple of 16); the V
// byte lies 8 further.
static inline int32_t geometricChroma(int32_t x)
{
    return (x & ~15) + ((x >> 1) & 7);
}

// n bytes, 16 at a time as SSE2 moves.
static inline void geometricCopyBytes(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
    for (; i < n; ++i)
        d[i] = s[i];
}

// Stores that bypass the caches, for work pictures of at least geometricStreamFrom bytes (a
// 3840 x 2160 field is 16 MB, a 1920 x 1080 one 4 MB). At that size the work picture and both
// sources together outgrow the last-level cache, so the work bytes are evicted before the copy
// back reads them anyway, and a cached store first reads every line it writes: a non-temporal
// store of whole aligned 16 bytes saves that read. Smaller work pictures keep cached
// stores, which the copy back then finds in the cache. Only where it is drawn row by row; a
// streamed drawing ends with a fence, so the stores are seen in order by any reader. The tests
// lower the size to check the streamed paths on small pictures. wipes-bench at 3840 x 2160
// against the memory pass beside it, cached -> streamed (13 runs each, old and new builds
// alternating on a shared machine; medians and ranges): page from the bottom 1.54 x (1.15 -
// 1.95) -> 1.27 x (0.86 - 1.86), from the top 1.65 x (0.57 - 2.02) -> 1.30 x (0.97 - 1.85); pull
// from the bottom 1.92 x (1.35 - 2.21) -> 1.83 x (1.20 - 2.24), from the top 1.72 x (1.21 -
// 2.09) -> 1.80 x (1.45 - 2.73), no change beyond the machine's noise.
inline uint32_t geometricStreamFrom = 1u << 23;

// Whether the work picture (of one size with the sources, at most 0x7FFF each way) is streamed.
static inline bool geometricStreamed(const Yuv8Buffer* work)
{
    return 2u * (uint32_t)work->width * (uint32_t)work->height >= geometricStreamFrom;
}

// n bytes as geometricCopyBytes gives them, the aligned 16-byte groups as non-temporal stores.
static inline void geometricStreamBytes(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t i = 0;
    for (; i < n && ((uintptr_t)(d + i) & 15) != 0; ++i)
        d[i] = s[i];
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
    for (; i < n; ++i)
        d[i] = s[i];
}

// n bytes, streamed or not.
static inline void geometricMoveBytes(uint8_t* d, const uint8_t* s, int32_t n, bool streamed)
{
    if (streamed)
        geometricStreamBytes(d, s, n);
    else
        geometricCopyBytes(d, s, n);
}

// One row of a picture: its luma and its chroma bytes.
struct GeometricRow {
    uint8_t* luma;
    uint8_t* chroma;
};

// Row y of a picture (width a multiple of 16).
static inline GeometricRow geometricRow(const Yuv8Buffer* picture, int32_t y)
{
    int32_t W = picture->width;
    uint8_t* luma = picture->data + y * W;
    return {luma, luma + W * picture->height};
}

// Column x of row s into row d, its luma byte and its pair's U and V.
static inline void geometricCopyPixel(const GeometricRow* s, GeometricRow* d, int32_t x)
{
    int32_t u = geometricChroma(x);
    d->luma[x] = s->luma[x];
    d->chroma[u] = s->chroma[u];
    d->chroma[u + 8] = s->chroma[u + 8];
}

// Columns x0 .. x1 - 1 of one row with the chroma pairs they touch, unmoved, streamed or not.
// Whole chunks are 16 luma and 16 chroma bytes each; the columns around them go one by one.
static inline void geometricCopySpan(const GeometricRow* s, GeometricRow* d, int32_t x0,
                                     int32_t x1, bool streamed = false)
{
    int32_t a = (x0 + 15) & ~15, b = x1 & ~15;
    if (a >= b) {
        for (int32_t x = x0; x < x1; ++x)
            geometricCopyPixel(s, d, x);
        return;
    }
    for (int32_t x = x0; x < a; ++x)
        geometricCopyPixel(s, d, x);
    geometricMoveBytes(d->luma + a, s->luma + a, b - a, streamed);
    geometricMoveBytes(d->chroma + a, s->chroma + a, b - a, streamed);
    for (int32_t x = b; x < x1; ++x)
        geometricCopyPixel(s, d, x);
}

// ---------------------------------------------------------------------------------------
// Resampling copies in row order.

// A segment pair as the resampling copies step through it: destination step j lies at
// d0 + j * stepD and shows source sample s0 + (j * nS * stepS) / nD.
struct GeometricSteps {
    int32_t s0, nS, stepS, d0, nD, stepD;
};

// The source sample of destination step j.
static inline int32_t geometricSample(const GeometricSteps* g, int32_t j)
{
    return g->s0 + (j * g->nS * g->stepS) / g->nD;
}

// The source position that band g draws at destination position p, or -1 when it draws none.
static inline int32_t geometricSourceAt(const GeometricSteps* g, int32_t p, int32_t lo, int32_t hi)
{
    int32_t j = (p - g->d0) * g->stepD;
    if (j < 0 || j >= g->nD)
        return -1;
    int32_t sp = geometricSample(g, j);
    return sp >= lo && sp < hi ? sp : -1;
}

// Column x of work row y in place, as the plans leave it: its luma from the second band where
// that draws x, else from the first, else its own column of the first picture; and, at the
// pair's even column, the pair's chroma from the last of its columns that the latest band
// draws (the copies write ascending). For the pictures at distances a (first) and b (second);
// a band that draws nothing (nD 0) leaves its columns to the next. The work picture is the
// outgoing one, and the caller goes along the row from the end that reads every outgoing
// byte before writing over it.
static inline void geometricPixelInPlace(const GeometricSteps* g1, const GeometricSteps* g2,
                                         uintptr_t a, uintptr_t b, const Yuv8Region* region,
                                         GeometricRow* d, int32_t x)
{
    int32_t lo = region->x0, hi = region->x1;
    int32_t sx = geometricSourceAt(g2, x, lo, hi);
    uintptr_t from = b;
    if (sx < 0) {
        sx = geometricSourceAt(g1, x, lo, hi);
        from = a;
    }
    if (sx < 0)
        sx = x;
    d->luma[x] = *(const uint8_t*)((uintptr_t)(d->luma + x) + from + (uintptr_t)(sx - x));
    if ((x & 1) != 0 && x > lo)
        return;  // the pair is drawn at its even column, or at the region's first column
    int32_t pair = x & ~1, source = -1;
    uintptr_t picture = a;
    const GeometricSteps* bands[2] = {g2, g1};
    for (int32_t i = 0; i < 2 && source < 0; ++i) {
        int32_t at[2] = {pair, pair + 1};  // in the order the band writes them
        if (bands[i]->stepD < 0) {
            at[0] = pair + 1;
            at[1] = pair;
        }
        for (int32_t j = 0; j < 2; ++j) {
            int32_t c = at[j], t = c >= lo && c < hi ? geometricSourceAt(bands[i], c, lo, hi) : -1;
            if (t >= 0) {
                source = t;
                picture = i == 0 ? b : a;
            }
        }
    }
    if (source < 0)
        source = pair + 1 < hi ? pair + 1 : pair;  // the first picture's own columns, ascending
    int32_t u = geometricChroma(pair), su = geometricChroma(source);
    const uint8_t* c = (const uint8_t*)((uintptr_t)(d->chroma + u) + picture + (uintptr_t)(su - u));
    uint8_t cu = c[0], cv = c[8];
    d->chroma[u] = cu;
    d->chroma[u + 8] = cv;
}

