// stretch.cpp -- the pull transition: the incoming picture enters from one edge and widens
// across the region while the outgoing picture is squeezed toward the opposite edge.
//
// Both pictures are resampled whole into their bands, which meet at the split s: the first
// band covers positions 0 .. s, the second s .. W (or H), one position past the region, so
// the split shows the second band's first sample. s moves linearly with the position.
#include <emmintrin.h>
#include <stdint.h>

#include "geometric.h"
#include "yuv8copylinedim.h"

extern "C" const char stretchRevision[] =
    "$Id: stretch.cpp,v 1.3 2001/01/22 15:54:43 jkrause Exp $";

// Columns per strip of the row-ordered horizontal path, even, so no chroma pair spans two
// strips; rows whose cache lines are asked for in advance.
enum { stretchStrip = 256, stretchAhead = 16 };

// (a * b) / n truncated, for 0 <= a and 0 <= b <= n, 0 < n. The 32-bit product of the formula
// is used whenever it cannot overflow; otherwise the quotient (at most a) is found bit by bit
// from the 64-bit product, since the object has no 64-bit division.
static int32_t stretchScale(int32_t a, int32_t b, int32_t n)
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

// The span end - start, or 0 when it is not positive or exceeds 32 bits.
static int32_t stretchSpan(int32_t start, int32_t end)
{
    int64_t n = (int64_t)end - start;
    return n > 0 && n <= INT32_MAX ? (int32_t)n : 0;
}

// The linear distance (L t) / N, positions outside the transition taken as its nearest end.
static int32_t stretchTravel(int32_t start, int32_t end, int32_t t, int32_t L)
{
    int32_t N = stretchSpan(start, end);
    if (L <= 0 || t <= 0 || N == 0)
        return 0;
    if (t >= N)
        return L;
    return stretchScale(L, t, N);
}

// ---------------------------------------------------------------------------------------
// The bands as the copies draw them: two calls per row or column, first band first.

static void stretchDrawByCopies(bool vertical, const Yuv8Buffer* first, const Yuv8Buffer* second,
                                int32_t s, const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t W = region->w, H = region->h;
    if (vertical) {
        for (int32_t x = 0; x < W; ++x) {
            yuv8CopyColumnDim(first, work, region, x, 0, H - 1, x, 0, s);
            yuv8CopyColumnDim(second, work, region, x, 0, H - 1, x, s, H);
        }
    } else {
        for (int32_t y = 0; y < H; ++y) {
            yuv8CopyLineDim(first, work, region, 0, y, W - 1, 0, y, s);
            yuv8CopyLineDim(second, work, region, 0, y, W - 1, s, y, W);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The same result in row order. All column copies of the vertical variants have the same
// segments, so each work row receives one whole row of one picture, and every chroma pair
// comes from that row whichever column wrote it last. In the horizontal variants every row has
// the same column mapping; it is worked out once per strip of columns by replaying the writes
// of one row, then applied to every row.

// Whether the row-ordered path gives the same bytes as the copies: pictures of one size whose
// width is a multiple of 16 (a row's chroma is then the W bytes at W * H + y * W, and the
// linear and the row-wise chroma addressing coincide), the region inside them as its margins
// say, and a work picture apart from both sources, so no write changes what a later read takes.
static bool stretchRowOrdered(const Yuv8Buffer* first, const Yuv8Buffer* second,
                              const Yuv8Buffer* work, const Yuv8Region* r)
{
    int32_t W = work->width, H = work->height;
    if (W <= 0 || H <= 0 || W > 0x7FFF || H > 0x7FFF || W % 16 != 0)
        return false;
    if (first->width != W || first->height != H || second->width != W || second->height != H)
        return false;
    if (r->x0 < 0 || r->y0 < 0 || r->w <= 0 || r->h <= 0 || r->x0 > W - r->w ||
        r->y0 > H - r->h || r->x1 != r->x0 + r->w || r->y1 != r->y0 + r->h ||
        r->rightMargin != W - r->x1 || r->bottomMargin != H - r->y1)
        return false;
    uintptr_t size = (uintptr_t)yuv8ImageSize(W, H);
    uintptr_t w = (uintptr_t)work->data, a = (uintptr_t)first->data,
              b = (uintptr_t)second->data;
    return (w + size <= a || a + size <= w) && (w + size <= b || b + size <= w);
}

// Offset of the U byte of column x within its row's chroma (width a multiple of 16).
static inline int32_t stretchChroma(int32_t x)
{
    return (x & ~15) + ((x >> 1) & 7);
}

// One row of a picture: its luma and its chroma bytes.
struct StretchRow {
    uint8_t* luma;
    uint8_t* chroma;
};

static StretchRow stretchRow(const Yuv8Buffer* picture, int32_t y)
{
    int32_t W = picture->width;
    uint8_t* luma = picture->data + y * W;
    return {luma, luma + W * picture->height};
}

// n bytes, 16 at a time as SSE2 moves.
static void stretchCopyBytes(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
    for (; i < n; ++i)
        d[i] = s[i];
}

static inline void stretchCopyPixel(const StretchRow* s, StretchRow* d, int32_t x)
{
    int32_t u = stretchChroma(x);
    d->luma[x] = s->luma[x];
    d->chroma[u] = s->chroma[u];
    d->chroma[u + 8] = s->chroma[u + 8];
}

// Columns x0 .. x1 - 1 of one row with the chroma pairs they touch, unmoved. Whole groups of
// 16 columns are 16 luma and 16 chroma bytes each; the columns around them go one by one.
static void stretchCopySpan(const StretchRow* s, StretchRow* d, int32_t x0, int32_t x1)
{
    int32_t a = (x0 + 15) & ~15, b = x1 & ~15;
    if (a >= b) {
        for (int32_t x = x0; x < x1; ++x)
            stretchCopyPixel(s, d, x);
        return;
    }
    for (int32_t x = x0; x < a; ++x)
        stretchCopyPixel(s, d, x);
    stretchCopyBytes(d->luma + a, s->luma + a, b - a);
    stretchCopyBytes(d->chroma + a, s->chroma + a, b - a);
    for (int32_t x = b; x < x1; ++x)
        stretchCopyPixel(s, d, x);
}

// One band as the resampling copies step through it: destination step j lies at
// d0 + j * stepD and shows source sample s0 + (j * nS * stepS) / nD. The source is always the
// whole extent 0 .. L - 1 of the region.
struct StretchSteps {
    int32_t s0, nS, d0, nD, stepD;
};

static StretchSteps stretchSteps(int32_t L, int32_t d0, int32_t d1, int32_t origin)
{
    StretchSteps g;
    g.s0 = origin;
    g.nS = L;
    g.d0 = d0 + origin;
    g.nD = (d1 > d0 ? d1 - d0 : d0 - d1) + 1;
    g.stepD = d0 < d1 ? 1 : -1;
    return g;
}

static inline int32_t stretchSample(const StretchSteps* g, int32_t j)
{
    int32_t stepS = g->nS > 1 ? 1 : -1;
    return g->s0 + (j * g->nS * stepS) / g->nD;
}

// The source position that band g draws at destination position p, or -1 when it draws none.
static int32_t stretchSourceAt(const StretchSteps* g, int32_t p, int32_t lo, int32_t hi)
{
    int32_t j = (p - g->d0) * g->stepD;
    if (j < 0 || j >= g->nD)
        return -1;
    int32_t sp = stretchSample(g, j);
    return sp >= lo && sp < hi ? sp : -1;
}

// The vertical variants in row order: row y takes the second band's row where that band
// draws it (the second copy of a column comes last), else the first band's.
static void stretchDrawRows(const Yuv8Buffer* first, const Yuv8Buffer* second, int32_t s,
                            const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t T = region->y0, B = region->y1, H = region->h;
    StretchSteps g1 = stretchSteps(H, 0, s, T), g2 = stretchSteps(H, s, H, T);
    for (int32_t y = T; y < B; ++y) {
        StretchRow d = stretchRow(work, y), src;
        int32_t sy = stretchSourceAt(&g2, y, T, B);
        if (sy >= 0) {
            src = stretchRow(second, sy);
        } else {
            sy = stretchSourceAt(&g1, y, T, B);
            if (sy < 0)
                continue;
            src = stretchRow(first, sy);
        }
        stretchCopySpan(&src, &d, region->x0, region->x1);
    }
}

// What the columns x0 .. x1 - 1 of every row receive last, the same in every row: per column
// the luma byte's and per pair the chroma bytes' source, each as its distance from the work
// picture's byte in the same row (pictures of one size keep these distances in every row).
// The two bands together write every column of the region.
struct StretchPlan {
    int32_t x0, x1, p0;
    uintptr_t luma[stretchStrip];
    uintptr_t chroma[stretchStrip / 2 + 1];
};

// The distance from a work byte to the byte of picture p at the same offset.
static inline uintptr_t stretchDistance(const Yuv8Buffer* p, const Yuv8Buffer* work)
{
    return (uintptr_t)p->data - (uintptr_t)work->data;
}

static inline void stretchPlanWrite(StretchPlan* plan, int32_t x, uintptr_t distance, int32_t sx)
{
    plan->luma[x - plan->x0] = distance + (uintptr_t)(sx - x);
    plan->chroma[(x >> 1) - plan->p0] =
        distance + (uintptr_t)(stretchChroma(sx) - stretchChroma(x & ~1));
}

// Replays band g's steps that land in the strip, in the copy's order.
static void stretchPlanBand(StretchPlan* plan, const StretchSteps* g, uintptr_t distance,
                            const Yuv8Region* region)
{
    int32_t jFirst, jLast;
    if (g->stepD > 0) {
        jFirst = plan->x0 - g->d0;
        jLast = plan->x1 - 1 - g->d0;
    } else {
        jFirst = g->d0 - (plan->x1 - 1);
        jLast = g->d0 - plan->x0;
    }
    if (jFirst < 0)
        jFirst = 0;
    if (jLast > g->nD - 1)
        jLast = g->nD - 1;
    for (int32_t j = jFirst; j <= jLast; ++j) {
        int32_t sx = stretchSample(g, j);
        if (sx >= region->x0 && sx < region->x1)
            stretchPlanWrite(plan, g->d0 + j * g->stepD, distance, sx);
    }
}

// The plan applied to work row d; the sources are read through their distances.
static void stretchPlanApply(const StretchPlan* plan, const StretchRow* d)
{
    uint8_t* __restrict luma = d->luma;
    uint8_t* __restrict chroma = d->chroma;
    const uintptr_t* lumaFrom = plan->luma - plan->x0;
    for (int32_t x = plan->x0; x < plan->x1; ++x)
        luma[x] = *(const uint8_t*)((uintptr_t)(luma + x) + lumaFrom[x]);
    int32_t p1 = (plan->x1 - 1) >> 1;
    for (int32_t p = plan->p0; p <= p1; ++p) {
        int32_t u = stretchChroma(2 * p);
        const uint8_t* s =
            (const uint8_t*)((uintptr_t)(chroma + u) + plan->chroma[p - plan->p0]);
        chroma[u] = s[0];
        chroma[u + 8] = s[8];
    }
}

// Asks for the cache lines of columns x0 .. x1 - 1 of the row ahead bytes after row; a
// prefetch never faults, also beyond a picture.
static void stretchPrefetch(const uint8_t* row, int32_t x0, int32_t x1, int32_t ahead)
{
    for (int32_t x = x0; x < x1 + 63; x += 64)
        __builtin_prefetch((const void*)((uintptr_t)row + (uint32_t)(x + ahead)));
}

// The horizontal variants in row order, strip by strip (strips end at multiples of
// stretchStrip). The hardware does not foresee a walk down a strip, so the lines
// stretchAhead rows further down are asked for in advance.
static void stretchDrawColumns(const Yuv8Buffer* first, const Yuv8Buffer* second, int32_t s,
                               const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t L = region->x0, W = region->w;
    StretchSteps g1 = stretchSteps(W, 0, s, L), g2 = stretchSteps(W, s, W, L);
    uintptr_t a = stretchDistance(first, work), b = stretchDistance(second, work);
    int32_t ahead = stretchAhead * work->width;
    StretchPlan plan;
    for (int32_t x0 = L; x0 < region->x1; x0 = plan.x1) {
        plan.x0 = x0;
        plan.x1 = (x0 / stretchStrip + 1) * stretchStrip;
        if (plan.x1 > region->x1)
            plan.x1 = region->x1;
        plan.p0 = x0 >> 1;
        for (int32_t x = plan.x0; x < plan.x1; ++x)
            stretchPlanWrite(&plan, x, a, x);  // overwritten: only a safe start
        stretchPlanBand(&plan, &g1, a, region);
        stretchPlanBand(&plan, &g2, b, region);
        for (int32_t y = region->y0; y < region->y1; ++y) {
            StretchRow d = stretchRow(work, y), f = stretchRow(first, y),
                       n = stretchRow(second, y);
            stretchPrefetch(d.luma, plan.x0, plan.x1, ahead);
            stretchPrefetch(d.chroma, plan.x0, plan.x1, ahead);
            stretchPrefetch(f.luma, plan.x0, plan.x1, ahead);
            stretchPrefetch(f.chroma, plan.x0, plan.x1, ahead);
            stretchPrefetch(n.luma, plan.x0, plan.x1, ahead);
            stretchPrefetch(n.chroma, plan.x0, plan.x1, ahead);
            stretchPlanApply(&plan, &d);
        }
    }
}

// ---------------------------------------------------------------------------------------

// The first band takes positions 0 .. s, the second s .. L of the region.
static void stretchDraw(bool vertical, int32_t start, int32_t end, const Yuv8Buffer* first,
                        const Yuv8Buffer* second, int32_t s, const Yuv8Buffer* work,
                        const Yuv8Region* region)
{
    if (stretchSpan(start, end) == 0 || region->w <= 0 || region->h <= 0)
        return;  // no span to divide by, or nothing to draw
    if (!stretchRowOrdered(first, second, work, region))
        stretchDrawByCopies(vertical, first, second, s, work, region);
    else if (vertical)
        stretchDrawRows(first, second, s, work, region);
    else
        stretchDrawColumns(first, second, s, work, region);
}

// The split follows the position: s = (L t) / N from the entering edge at 0, or L minus that
// from the entering edge at L.

void stretchFromBottom(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                       const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                       const Yuv8Region* region, int32_t)
{
    int32_t s = region->h - stretchTravel(start, end, t, region->h);
    stretchDraw(true, start, end, outgoing, incoming, s, work, region);
}

void stretchFromLeft(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                     const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                     int32_t)
{
    int32_t s = stretchTravel(start, end, t, region->w);
    stretchDraw(false, start, end, incoming, outgoing, s, work, region);
}

void stretchFromTop(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                    const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                    int32_t)
{
    int32_t s = stretchTravel(start, end, t, region->h);
    stretchDraw(true, start, end, incoming, outgoing, s, work, region);
}

void stretchFromRight(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                      const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                      const Yuv8Region* region, int32_t)
{
    int32_t s = region->w - stretchTravel(start, end, t, region->w);
    stretchDraw(false, start, end, outgoing, incoming, s, work, region);
}
