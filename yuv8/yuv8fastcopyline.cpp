// yuv8fastcopyline.cpp -- single-pixel access and run copies along rows and columns.
#include "yuv8fastcopyline.h"

#include <string.h>

#include "yuv8Line.h"

static inline int32_t lumaSize(const Yuv8Buffer* picture)
{
    return picture->width * picture->height;
}

void yuv8GetPixel(const Yuv8Buffer* picture, int32_t p, Yuv8Pixel* pixel)
{
    const uint8_t* d = picture->data;
    int32_t u = yuv8ChromaOffset(lumaSize(picture), p);
    pixel->y = d[p];
    pixel->u = d[u];
    pixel->v = d[u + yuv8ChromaVOffset];
}

void yuv8PutPixel(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel)
{
    uint8_t* d = picture->data;
    int32_t u = yuv8ChromaOffset(lumaSize(picture), p);
    d[p] = pixel->y;
    d[u] = pixel->u;
    d[u + yuv8ChromaVOffset] = pixel->v;
}

// Each index is interpreted in its own picture; the two pictures may differ in size.
void yuv8CopyPixel(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp)
{
    yuv8MovePixel(src->data, lumaSize(src), sp, dst->data, lumaSize(dst), dp);
}

// sp and dp count from the region's origin, each in its own picture's width.
void yuv8CopyPixelRel(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp,
                      const Yuv8Region* region)
{
    int32_t s = sp + region->y0 * src->width + region->x0;
    int32_t d = dp + region->y0 * dst->width + region->x0;
    yuv8MovePixel(src->data, lumaSize(src), s, dst->data, lumaSize(dst), d);
}

// ---- Pixel runs by linear index -------------------------------------------------------

// Chroma byte offset (from the start of the chroma area) of the U byte of pair m, the pair
// of pixels 2m and 2m + 1; V is 8 further on.
static inline int32_t pairOffset(int32_t m)
{
    return yuv8ChromaOffset(0, 2 * m);
}

static void copyPairsOneByOne(const uint8_t* sc, uint8_t* dc, int32_t m0, int32_t m1,
                              int32_t delta)
{
    for (int32_t m = m0; m <= m1; ++m) {
        int32_t du = pairOffset(m), su = pairOffset(m + delta);
        dc[du] = sc[su];
        dc[du + yuv8ChromaVOffset] = sc[su + yuv8ChromaVOffset];
    }
}

// Whole destination groups g0 .. g1 - 1 from pairs delta further on, delta = 8t + e with
// 0 < e < 8: the first 8 - e U bytes of a group come from source group g + t starting at its
// U byte e, the last e from the start of group g + t + 1; V likewise 8 bytes on.
static void copyGroupsShifted(const uint8_t* sc, uint8_t* dc, int32_t g0, int32_t g1,
                              int32_t delta)
{
    int32_t t = delta >> 3, e = delta & 7;
    for (int32_t g = g0; g < g1; ++g) {
        const uint8_t* a = sc + 16 * (g + t) + e;
        const uint8_t* b = sc + 16 * (g + t + 1);
        uint8_t* o = dc + 16 * g;
        for (int32_t k = 0; k < 8 - e; ++k) {
            o[k] = a[k];
            o[k + 8] = a[k + 8];
        }
        for (int32_t k = 0; k < e; ++k) {
            o[8 - e + k] = b[k];
            o[16 - e + k] = b[k + 8];
        }
    }
}

// Destination pairs m0..m1 receive source pairs m0 + delta .. m1 + delta. Pairs at the ends
// go one by one, the whole 16-byte groups between them together: when delta is a multiple of 8
// the pairs keep their place in the groups and the source bytes lie 2 * delta further on, so
// the groups move as one block.
static void copyPairs(const uint8_t* sc, uint8_t* dc, int32_t m0, int32_t m1, int32_t delta)
{
    int32_t head = (m0 + 7) & ~7;  // first pair of the first whole group
    int32_t tail = (m1 + 1) & ~7;  // first pair after the last whole group
    if (head >= tail) {
        copyPairsOneByOne(sc, dc, m0, m1, delta);
        return;
    }
    copyPairsOneByOne(sc, dc, m0, head - 1, delta);
    if ((delta & 7) == 0)
        memcpy(dc + pairOffset(head), sc + pairOffset(head) + 2 * delta,
               static_cast<size_t>(2 * (tail - head)));
    else
        copyGroupsShifted(sc, dc, head >> 3, tail >> 3, delta);
    copyPairsOneByOne(sc, dc, tail, m1, delta);
}

static bool picturesDisjoint(const uint8_t* s, int32_t sN, const uint8_t* d, int32_t dN)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(s), b = reinterpret_cast<uintptr_t>(d);
    return a + static_cast<uint32_t>(yuv8BlockSize(sN)) <= b ||
           b + static_cast<uint32_t>(yuv8BlockSize(dN)) <= a;
}

// Pictures in separate memory: no write can change a byte still to be read, so the result
// is what each destination byte receives last. Luma moves as one block. Destination pair m
// is written last by its odd pixel 2m + 1, or by the run's last pixel when that one is even;
// with D = sp - dp that pixel's source pair is m + ((D + 1) >> 1), or m + (D >> 1) for an even
// last pixel (the two agree when D is even).
static void copyRunDisjoint(const uint8_t* s, int32_t sN, int32_t sp, uint8_t* d, int32_t dN,
                            int32_t dp, int32_t count)
{
    memcpy(d + dp, s + sp, static_cast<size_t>(count));
    int32_t shift = sp - dp;
    int32_t last = dp + count - 1;
    int32_t m0 = dp >> 1, m1 = last >> 1;
    if ((last & 1) == 0) {
        copyPairs(s + sN, d + dN, m0, m1 - 1, (shift + 1) >> 1);
        copyPairsOneByOne(s + sN, d + dN, m1, m1, shift >> 1);
    } else {
        copyPairs(s + sN, d + dN, m0, m1, (shift + 1) >> 1);
    }
}

// Same result as yuv8CopyPixel(src, sp + k, dst, dp + k) for k = 0 .. count - 1 in turn.
void yuv8CopyPixelRun(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp,
                      int32_t count)
{
    if (count <= 0)
        return;
    const uint8_t* s = src->data;
    uint8_t* d = dst->data;
    int32_t sN = lumaSize(src), dN = lumaSize(dst);
    if (s == d && sN == dN && sp == dp)
        return;  // every byte onto itself
    if (picturesDisjoint(s, sN, d, dN)) {
        copyRunDisjoint(s, sN, sp, d, dN, dp, count);
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        yuv8MovePixel(s, sN, sp + k, d, dN, dp + k);
}

// ---- Clipped runs along rows and columns ----------------------------------------------

// The window of coordinates a run may touch in one picture.
struct RunWindow {
    int32_t x0, y0, x1, y1;
};

static RunWindow pictureWindow(const Yuv8Buffer* picture)
{
    RunWindow w = {0, 0, picture->width, picture->height};
    return w;
}

static RunWindow regionWindow(const Yuv8Region* region, const Yuv8Buffer* picture)
{
    RunWindow w = {region->x0, region->y0, region->x1, region->y1};
    if (w.x0 < 0)
        w.x0 = 0;
    if (w.y0 < 0)
        w.y0 = 0;
    if (w.x1 > picture->width)
        w.x1 = picture->width;
    if (w.y1 > picture->height)
        w.y1 = picture->height;
    return w;
}

// Copies pixel i from sStart + i to dStart + i for i = 0 .. n - 1, ascending or descending,
// skipping every i whose source or destination coordinate is outside its line. The skipped
// ends are cut off once; positions are exact 64-bit values, so no coordinate can wrap into
// a picture.
static void copyRun(const Yuv8Line* s, int64_t sStart, const Yuv8Line* d, int64_t dStart,
                    int64_t n, bool descending)
{
    int64_t first = yuv8Max64(0, yuv8Max64(s->lo - sStart, d->lo - dStart));
    int64_t last = yuv8Min64(n - 1, yuv8Min64(s->hi - 1 - sStart, d->hi - 1 - dStart));
    if (first > last)
        return;
    int32_t count = static_cast<int32_t>(last - first + 1);
    int32_t sp = s->base + static_cast<int32_t>(sStart + first) * s->stride;
    int32_t dp = d->base + static_cast<int32_t>(dStart + first) * d->stride;
    int32_t sStep = s->stride, dStep = d->stride;
    if (descending) {
        sp += (count - 1) * sStep;
        dp += (count - 1) * dStep;
        sStep = -sStep;
        dStep = -dStep;
    }
    for (int32_t k = 0; k < count; ++k, sp += sStep, dp += dStep)
        yuv8MovePixel(s->data, s->lumaSize, sp, d->data, d->lumaSize, dp);
}

static inline bool inside(int64_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v < hi;
}

// Row sy of the source onto row dy of the destination, columns clipped to each window.
static void rowRun(const Yuv8Buffer* src, const RunWindow* sw, const Yuv8Buffer* dst,
                   const RunWindow* dw, int64_t sx0, int64_t sy, int64_t sx1, int64_t dx,
                   int64_t dy, bool descending)
{
    int64_t n = sx1 - sx0 + 1;
    if (n <= 0 || !inside(sy, sw->y0, sw->y1) || !inside(dy, dw->y0, dw->y1))
        return;
    Yuv8Line s = {src->data, lumaSize(src), static_cast<int32_t>(sy) * src->width, 1,
                 sw->x0, sw->x1};
    Yuv8Line d = {dst->data, lumaSize(dst), static_cast<int32_t>(dy) * dst->width, 1,
                 dw->x0, dw->x1};
    copyRun(&s, sx0, &d, dx, n, descending);
}

void yuv8CopyLineForward(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                         int32_t sx1, int32_t dx, int32_t dy)
{
    RunWindow sw = pictureWindow(src), dw = pictureWindow(dst);
    rowRun(src, &sw, dst, &dw, sx0, sy, sx1, dx, dy, false);
}

void yuv8CopyLineBackward(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                          int32_t sx1, int32_t dx, int32_t dy)
{
    RunWindow sw = pictureWindow(src), dw = pictureWindow(dst);
    rowRun(src, &sw, dst, &dw, sx0, sy, sx1, dx, dy, true);
}

// Forward when the destination starts at or left of the source, as a memory move chooses,
// so that a run shifted within one row reads every luma byte before overwriting it.
void yuv8CopyLine(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx0, int32_t sy,
                  int32_t sx1, int32_t dx, int32_t dy)
{
    RunWindow sw = pictureWindow(src), dw = pictureWindow(dst);
    rowRun(src, &sw, dst, &dw, sx0, sy, sx1, dx, dy, sx0 < dx);
}

// yuv8CopyLine on coordinates relative to the region's origin.
void yuv8CopyLineRel(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                     int32_t sx0, int32_t sy, int32_t sx1, int32_t dx, int32_t dy)
{
    RunWindow sw = pictureWindow(src), dw = pictureWindow(dst);
    int64_t l = region->x0, t = region->y0;
    rowRun(src, &sw, dst, &dw, sx0 + l, sy + t, sx1 + l, dx + l, dy + t, sx0 < dx);
}

// Relative coordinates, ascending, clipped to the region rectangle in both pictures (and,
// for a region reaching beyond a picture, to that picture).
void yuv8CopyLineRegion(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                        int32_t sx0, int32_t sy, int32_t sx1, int32_t dx, int32_t dy)
{
    RunWindow sw = regionWindow(region, src), dw = regionWindow(region, dst);
    int64_t l = region->x0, t = region->y0;
    rowRun(src, &sw, dst, &dw, sx0 + l, sy + t, sx1 + l, dx + l, dy + t, false);
}

// Column sx from row sy0 to sy1 onto column dx from row dy on, top to bottom.
void yuv8CopyColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx, int32_t sy0,
                    int32_t sy1, int32_t dx, int32_t dy)
{
    int64_t n = static_cast<int64_t>(sy1) - sy0 + 1;
    if (n <= 0 || !inside(sx, 0, src->width) || !inside(dx, 0, dst->width))
        return;
    Yuv8Line s = {src->data, lumaSize(src), sx, src->width, 0, src->height};
    Yuv8Line d = {dst->data, lumaSize(dst), dx, dst->width, 0, dst->height};
    copyRun(&s, sy0, &d, dy, n, false);
}
