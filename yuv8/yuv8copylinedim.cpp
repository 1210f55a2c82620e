// yuv8copylinedim.cpp -- resampling copies of one column or row segment onto another of any
// length: nearest-lower sampling, no interpolation, coordinates relative to the region.
#include "yuv8copylinedim.h"

#include "yuv8Line.h"

// |b - a| + 1 in 32-bit arithmetic.
static int32_t segmentLength(int32_t a, int32_t b)
{
    uint32_t diff = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    if (static_cast<int32_t>(diff) < 0)
        diff = 0u - diff;
    return static_cast<int32_t>(diff + 1u);
}

static inline int32_t direction(int32_t a, int32_t b)
{
    return a < b ? 1 : -1;
}

// The steps k >= 0 for which start + k * step lies in lo .. hi - 1, as [first, last].
static void stepsInside(int64_t start, int32_t step, int32_t lo, int32_t hi, int64_t* first,
                        int64_t* last)
{
    if (step > 0) {
        *first = lo - start;
        *last = hi - 1 - start;
    } else {
        *first = start - (hi - 1);
        *last = start - lo;
    }
    *first = yuv8Max64(*first, 0);
}

// A segment on a line: absolute start, length (end points included) and direction.
struct Segment {
    int64_t start;
    int32_t length;
    int32_t step;
};

// q, r: quotient and remainder of j * nS / nD, moved on to j + 1.
static inline void nextSample(int32_t* q, int32_t* r, int32_t qStep, int32_t rStep, int32_t nD)
{
    *q += qStep;
    *r += rStep;
    if (*r >= nD) {
        *r -= nD;
        ++*q;
    }
}

// Destination step j shows source sample (j * nS * stepS) / nD steps from the source start,
// the product in 32-bit arithmetic and the quotient truncated toward zero. When no product can
// overflow this is stepS * floor(j * nS / nD), which the loop keeps as quotient and remainder
// instead of dividing per pixel. Steps whose destination or source lies outside its line are
// skipped; the destination's are never visited at all.
static void resample(const Yuv8Line* s, const Segment* ss, const Yuv8Line* d, const Segment* ds)
{
    int32_t nS = ss->length, nD = ds->length;
    if (nD <= 0)
        return;  // only a length beyond 32 bits gets here
    int64_t jFirst, jLast;
    stepsInside(ds->start, ds->step, d->lo, d->hi, &jFirst, &jLast);
    jLast = yuv8Min64(jLast, nD - 1);
    if (jFirst > jLast)
        return;
    int32_t j = static_cast<int32_t>(jFirst), jEnd = static_cast<int32_t>(jLast);
    int32_t dp = d->base + static_cast<int32_t>(ds->start + static_cast<int64_t>(j) * ds->step) *
                               d->stride;
    int32_t dStep = ds->step * d->stride;

    if (nS <= 0 || static_cast<int64_t>(jEnd) * nS > INT32_MAX) {
        for (; j <= jEnd; ++j, dp += dStep) {
            uint32_t product = static_cast<uint32_t>(j) * static_cast<uint32_t>(nS) *
                               static_cast<uint32_t>(ss->step);
            int64_t c = ss->start + static_cast<int32_t>(product) / nD;
            if (c >= s->lo && c < s->hi)
                yuv8MoveLinePixel(s, s->base + static_cast<int32_t>(c) * s->stride, d, dp);
        }
        return;
    }

    int64_t qFirst, qLast;
    stepsInside(ss->start, ss->step, s->lo, s->hi, &qFirst, &qLast);
    if (qFirst > qLast || qFirst >= nS)
        return;
    int32_t qLo = static_cast<int32_t>(qFirst);
    int32_t qHi = static_cast<int32_t>(yuv8Min64(qLast, nS - 1));
    int32_t cLo = static_cast<int32_t>(ss->start + static_cast<int64_t>(qLo) * ss->step);
    int32_t sStep = ss->step * s->stride;
    int32_t spLo = s->base + cLo * s->stride;  // source index of sample qLo

    // Samples rise (or fall) monotonically with j: skip the steps before the source window,
    // then copy until a sample passes its far end.
    int32_t product = j * nS;
    int32_t q = product / nD, r = product % nD;
    int32_t qStep = nS / nD, rStep = nS % nD;
    for (; j <= jEnd && q < qLo; ++j, dp += dStep)
        nextSample(&q, &r, qStep, rStep, nD);
    // Locals, since every byte store might otherwise alias the line records.
    const uint8_t* sd = s->data;
    uint8_t* dd = d->data;
    int32_t sN = s->lumaSize, dN = d->lumaSize;
    for (; j <= jEnd && q <= qHi; ++j, dp += dStep) {
        yuv8MovePixel(sd, sN, spLo + (q - qLo) * sStep, dd, dN, dp);
        nextSample(&q, &r, qStep, rStep, nD);
    }
}

// Both fixed coordinates must lie inside their line's bounds, or nothing is copied.
void yuv8CopyColumnDim(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                       int32_t sx, int32_t sy0, int32_t sy1, int32_t dx, int32_t dy0, int32_t dy1)
{
    int64_t l = region->x0, t = region->y0;
    int64_t sX = sx + l, dX = dx + l;
    if (sX < l || sX >= src->width - region->rightMargin || dX < l ||
        dX >= dst->width - region->rightMargin)
        return;
    int32_t top = region->y0;
    Yuv8Line s = {src->data, src->width * src->height, static_cast<int32_t>(sX), src->width, top,
                 src->height - region->bottomMargin};
    Yuv8Line d = {dst->data, dst->width * dst->height, static_cast<int32_t>(dX), dst->width, top,
                 dst->height - region->bottomMargin};
    Segment ss = {sy0 + t, segmentLength(sy0, sy1), direction(sy0, sy1)};
    Segment ds = {dy0 + t, segmentLength(dy0, dy1), direction(dy0, dy1)};
    resample(&s, &ss, &d, &ds);
}

void yuv8CopyLineDim(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                     int32_t sx0, int32_t sy, int32_t sx1, int32_t dx0, int32_t dy, int32_t dx1)
{
    int64_t l = region->x0, t = region->y0;
    int64_t sY = sy + t, dY = dy + t;
    if (sY < t || sY >= src->height - region->bottomMargin || dY < t ||
        dY >= dst->height - region->bottomMargin)
        return;
    int32_t left = region->x0;
    Yuv8Line s = {src->data, src->width * src->height, static_cast<int32_t>(sY) * src->width, 1,
                 left, src->width - region->rightMargin};
    Yuv8Line d = {dst->data, dst->width * dst->height, static_cast<int32_t>(dY) * dst->width, 1,
                 left, dst->width - region->rightMargin};
    Segment ss = {sx0 + l, segmentLength(sx0, sx1), direction(sx0, sx1)};
    Segment ds = {dx0 + l, segmentLength(dx0, dx1), direction(dx0, dx1)};
    resample(&s, &ss, &d, &ds);
}
