// turnover.cpp -- the page transition: the incoming picture enters from one edge and the
// outgoing picture leaves through the opposite one, both pushed away from a boundary that
// runs across the region at a sine pace.
//
// Per field, with L the region's extent along the motion: the angle theta = (t * 180) / N
// degrees, the displacement h = sin(theta) * (L / 2), growing to L / 2 at half time and back
// to 0. Before half time the boundary lies h from the entering edge, from half time on h from
// the leaving edge, and the pictures on both sides of it are shifted whole by h: two copies of
// whole rows (top, bottom) or of row pieces in every row (left, right), never resampled.
#include <emmintrin.h>
#include <math.h>
#include <stdint.h>

#include "geometric.h"
#include "geometricRows.h"
#include "yuv8copyXHLinesDim.h"

extern "C" const char turnoverRevision[] =
    "$Id: turnover.cpp,v 1.1 2001/01/22 10:57:25 jkrause Exp $";

static const double turnoverPi = 3.141592653589793;

// Where the boundary stands in one field: the displacement h, 0 .. L / 2, and the half.
struct TurnoverStep {
    int32_t h;
    bool secondHalf;
};

// theta is rounded to single precision and compared with 90 as such; t = N / 2 exactly belongs
// to the second half. At t = N the sine of the rounded pi is a tiny number and h truncates
// to 0. Positions outside the transition are taken as its nearest end.
static TurnoverStep turnoverStepAt(int32_t N, int32_t t, int32_t L)
{
    if (t < 0)
        t = 0;
    if (t > N)
        t = N;
    float theta = t * 180.0 / N;
    int32_t half = L / 2;
    int32_t h = (int32_t)(sin(turnoverPi * theta / 180.0) * half);
    if (h < 0)
        h = 0;
    if (h > half)
        h = half;
    return {h, !(theta < 90.0f)};
}

// One of a field's two copies: count rows (or columns) of source from position from on onto
// the work picture from position to on, relative to the region.
struct TurnoverCopy {
    int32_t count;
    const Yuv8Buffer* source;
    int32_t from, to;
};

// The two copies, in order, for a picture entering at position 0 (top, left) or at L (bottom,
// right). In the second half the entering-at-0 variants start their outgoing rows at
// 2 * ((L / 2) - h), which differs from L - 2h by one when L is odd.
static void turnoverCopies(bool entersAtZero, TurnoverStep step, int32_t L,
                           const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                           TurnoverCopy copies[2])
{
    int32_t h = step.h;
    if (entersAtZero && !step.secondHalf) {
        copies[0] = {h, incoming, h, 0};
        copies[1] = {L - h, outgoing, 0, h};
    } else if (entersAtZero) {
        copies[0] = {L - h, incoming, h, 0};
        copies[1] = {h, outgoing, 2 * ((L / 2) - h), L - h};
    } else if (!step.secondHalf) {
        copies[0] = {L - h, outgoing, h, 0};
        copies[1] = {h, incoming, L - 2 * h, L - h};
    } else {
        copies[0] = {h, outgoing, h, 0};
        copies[1] = {L - h, incoming, 0, h};
    }
}

// ---------------------------------------------------------------------------------------
// Direct row moves, used where they give the same bytes as the pixel copies
// (geometricRowOrdered).

// count whole rows, each W luma and W chroma bytes.
static void turnoverMoveRows(const TurnoverCopy* c, const Yuv8Buffer* work, int32_t top)
{
    int32_t W = work->width, chroma = W * work->height;
    for (int32_t k = 0; k < c->count; ++k) {
        int32_t s = (top + c->from + k) * W, d = (top + c->to + k) * W;
        geometricCopyBytes(work->data + d, c->source->data + s, W);
        geometricCopyBytes(work->data + chroma + d, c->source->data + chroma + s, W);
    }
}

// U and V of pair q of a source row into pair p of a work row (chroma rows).
static inline void turnoverCopyPair(uint8_t* d, int32_t p, const uint8_t* s, int32_t q)
{
    int32_t du = geometricChroma(2 * p), su = geometricChroma(2 * q);
    d[du] = s[su];
    d[du + 8] = s[su + 8];
}

// Pairs p0 .. p1 of a chroma row, each from the source pair delta further on. The 8 pairs of a
// whole chunk (8 U bytes, then 8 V bytes) are put together from the two source chunks they
// straddle, each plane as one 64-bit shift and or.
static void turnoverShiftPairs(uint8_t* d, const uint8_t* s, int32_t p0, int32_t p1,
                               int32_t delta)
{
    int32_t p = p0, k = delta & 7;
    for (; p <= p1 && (p & 7) != 0; ++p)
        turnoverCopyPair(d, p, s, p + delta);
    __m128i right = _mm_cvtsi32_si128(8 * k), left = _mm_cvtsi32_si128(64 - 8 * k);
    for (; p + 7 <= p1; p += 8) {
        const uint8_t* from = s + 2 * ((p + delta) & ~7);  // U of the first source chunk
        for (int32_t plane = 0; plane < 16; plane += 8) {
            __m128i v = _mm_srl_epi64(_mm_loadl_epi64((const __m128i*)(from + plane)), right);
            if (k != 0) {
                __m128i next = _mm_loadl_epi64((const __m128i*)(from + 16 + plane));
                v = _mm_or_si128(v, _mm_sll_epi64(next, left));
            }
            _mm_storel_epi64((__m128i*)(d + 2 * p + plane), v);
        }
    }
    for (; p <= p1; ++p)
        turnoverCopyPair(d, p, s, p + delta);
}

// count pixels of row y from column a on to columns b on, as pixel copies in ascending order
// leave them: each destination pair ends with the chroma of the last pixel written into it.
// That is its odd column's, from source column 2p + 1 + a - b, whose pair lies
// (1 + a - b) >> 1 pairs further on; only a run that ends on an even column gives its last
// pair the chroma of that even column.
static void turnoverMoveRun(const TurnoverCopy* c, const Yuv8Buffer* work, int32_t y,
                            int32_t a, int32_t b)
{
    int32_t n = c->count;
    if (n <= 0)
        return;
    int32_t W = work->width, row = y * W, chroma = W * work->height + row;
    geometricCopyBytes(work->data + row + b, c->source->data + row + a, n);
    const uint8_t* s = c->source->data + chroma;
    uint8_t* d = work->data + chroma;
    int32_t last = b + n - 1;
    bool evenEnd = (last & 1) == 0;
    turnoverShiftPairs(d, s, b >> 1, (last >> 1) - (evenEnd ? 1 : 0), (1 + a - b) >> 1);
    if (evenEnd)
        turnoverCopyPair(d, last >> 1, s, (a + n - 1) >> 1);
}

// ---------------------------------------------------------------------------------------

// Top and bottom: whole rows, over the full width of the work picture.
static void turnoverRows(bool entersAtZero, int32_t start, int32_t end, int32_t t,
                         const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                         const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t N = geometricLength(start, end), H = region->h;
    if (N == 0 || region->w <= 0 || H <= 0)
        return;  // no length to divide by, or nothing to draw
    TurnoverCopy copies[2];
    turnoverCopies(entersAtZero, turnoverStepAt(N, t, H), H, incoming, outgoing, copies);
    bool direct = geometricRowOrdered(incoming, outgoing, work, region);
    for (int k = 0; k < 2; ++k) {
        const TurnoverCopy* c = &copies[k];
        if (direct)
            turnoverMoveRows(c, work, region->y0);
        else
            yuv8CopyRowsDim(c->count, c->source, c->from, work, c->to, region);
    }
}

// Left and right: both copies in every row of the region, the rows in ascending order.
static void turnoverColumns(bool entersAtZero, int32_t start, int32_t end, int32_t t,
                            const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                            const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t N = geometricLength(start, end), W = region->w;
    if (N == 0 || W <= 0 || region->h <= 0)
        return;
    TurnoverCopy copies[2];
    turnoverCopies(entersAtZero, turnoverStepAt(N, t, W), W, incoming, outgoing, copies);
    bool direct = geometricRowOrdered(incoming, outgoing, work, region);
    for (int32_t y = 0; y < region->h; ++y) {
        for (int k = 0; k < 2; ++k) {
            const TurnoverCopy* c = &copies[k];
            if (direct)
                turnoverMoveRun(c, work, region->y0 + y, region->x0 + c->from,
                                region->x0 + c->to);
            else
                yuv8CopyRowPartDim(c->count, c->source, c->from, y, work, c->to, y, region);
        }
    }
}

// The entries, as declared in geometric.h, by the edge the incoming picture enters from.

void turnoverFromBottom(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                        const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                        const Yuv8Region* region, int32_t)
{
    turnoverRows(false, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromLeft(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                      const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                      const Yuv8Region* region, int32_t)
{
    turnoverColumns(true, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromTop(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                     const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                     const Yuv8Region* region, int32_t)
{
    turnoverRows(true, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromRight(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                       const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                       const Yuv8Region* region, int32_t)
{
    turnoverColumns(false, start, end, t, incoming, outgoing, work, region);
}
