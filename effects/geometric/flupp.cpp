// flupp.cpp -- the flap transition: the outgoing picture is pulled off through one edge of the
// region while the incoming picture, standing still behind it, is uncovered from the other side.
//
// Per field: the region shows the incoming picture; then one resampling copy per column
// (pulling edge top or bottom) or per row (left or right) draws the outgoing band. Its content
// slides linearly toward the pulling edge (c rows or columns gone) while its trailing edge
// follows a tangent curve (f rows or columns uncovered), so the band is magnified, never squeezed.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "geometric.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

extern "C" const char fluppRevision[] = "$Id: flupp.cpp,v 1.4 2001/01/24 14:30:17 jkrause Exp $";

// Option values: the edge the outgoing picture is pulled through.
enum { fluppTop = 0, fluppRight = 1, fluppBottom = 2, fluppLeft = 3 };

// tan K = 50.0000004, so tan(K t / N) / 50 runs from 0 at t = 0 to 1.000000009 at t = N:
// 0.0196 at half time, 0.113 at 0.9 N, 0.563 at 0.99 N.
static const double fluppK = 1.550798993;

// Columns per strip of the row-ordered horizontal path; even, so no chroma pair spans two
// strips.
enum { fluppStrip = 256 };

// (a * b) / n truncated, for a >= 0 and 0 < b < n. The 32-bit product of the formula is used
// whenever it cannot overflow; otherwise the quotient (at most a) is found bit by bit from the
// 64-bit product, since the object has no 64-bit division.
static int32_t fluppScale(int32_t a, int32_t b, int32_t n)
{
    if (a <= INT32_MAX / b)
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
static int32_t fluppSpan(int32_t start, int32_t end)
{
    int64_t n = (int64_t)end - start;
    return n > 0 && n <= INT32_MAX ? (int32_t)n : 0;
}

// The band of one field, relative to the region: outgoing rows or columns s0 .. s1 onto work
// rows or columns d0 .. d1, both ends included, L being the region's extent along the motion.
struct FluppBand {
    int32_t s0, s1, d0, d1;
};

// Positions before the start or past the end show the transition's first or last field; in
// between, c = (L t) / N and f = trunc(tan(t K / N) / 50 * L), and 0 <= f <= c <= L.
static FluppBand fluppBandAt(int32_t option, int32_t L, int32_t t, int32_t N)
{
    int32_t c = 0, f = 0;
    if (t >= N) {
        c = L;
        f = L;
    } else if (t > 0) {
        c = fluppScale(L, t, N);
        f = (int32_t)(tan((t * fluppK) / N) / 50 * L);
    }
    FluppBand band;
    if (option == fluppTop || option == fluppLeft) {
        band = {c, L - 1, 0, L - f};  // toward position 0: the band ends L - f
    } else {
        band = {0, L - c, f, L};  // toward position L: the band starts at f and ends one past
    }
    return band;
}

// ---------------------------------------------------------------------------------------
// The band as the copies draw it: one call per column or row, in ascending order.

static void fluppDrawByCopies(int32_t option, const FluppBand* b, const Yuv8Buffer* outgoing,
                              const Yuv8Buffer* work, const Yuv8Region* region)
{
    if (option == fluppTop || option == fluppBottom) {
        for (int32_t x = 0; x < region->w; ++x)
            yuv8CopyColumnDim(outgoing, work, region, x, b->s0, b->s1, x, b->d0, b->d1);
    } else {
        for (int32_t y = 0; y < region->h; ++y)
            yuv8CopyLineDim(outgoing, work, region, b->s0, y, b->s1, b->d0, y, b->d1);
    }
}

// ---------------------------------------------------------------------------------------
// The same result in row order. Every column copy of a vertical band has the same segments,
// so each work row receives one whole row (incoming, or the outgoing row its band step
// samples), and every chroma pair comes from that row whichever column wrote it last. In the
// horizontal variants every row has the same column mapping; it is worked out once per strip
// of columns by replaying the writes of one row, then applied to every row.

// Whether the row-ordered path gives the same bytes as the copies: pictures of one size whose
// width is a multiple of 16 (a row's chroma is then the W bytes at W * H + y * W, and the
// linear and the row-wise chroma addressing coincide), the region inside them as its margins
// say, and a work picture apart from both sources, so no write changes what a later read takes.
static bool fluppRowOrdered(const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                            const Yuv8Buffer* work, const Yuv8Region* r)
{
    int32_t W = work->width, H = work->height;
    if (W <= 0 || H <= 0 || W > 0x7FFF || H > 0x7FFF || W % 16 != 0)
        return false;
    if (incoming->width != W || incoming->height != H || outgoing->width != W ||
        outgoing->height != H)
        return false;
    if (r->x0 < 0 || r->y0 < 0 || r->w <= 0 || r->h <= 0 || r->x0 > W - r->w ||
        r->y0 > H - r->h || r->x1 != r->x0 + r->w || r->y1 != r->y0 + r->h ||
        r->rightMargin != W - r->x1 || r->bottomMargin != H - r->y1)
        return false;
    uintptr_t size = (uintptr_t)yuv8ImageSize(W, H);
    uintptr_t w = (uintptr_t)work->data, i = (uintptr_t)incoming->data,
              o = (uintptr_t)outgoing->data;
    return (w + size <= i || i + size <= w) && (w + size <= o || o + size <= w);
}

// Offset of the U byte of column x within its row's chroma (width a multiple of 16).
static inline int32_t fluppChroma(int32_t x)
{
    return (x & ~15) + ((x >> 1) & 7);
}

// One row of a picture: its luma and its chroma bytes.
struct FluppRow {
    uint8_t* luma;
    uint8_t* chroma;
};

static FluppRow fluppRow(const Yuv8Buffer* picture, int32_t y)
{
    int32_t W = picture->width;
    uint8_t* luma = picture->data + y * W;
    return {luma, luma + W * picture->height};
}

static inline void fluppCopyPixel(const FluppRow* s, FluppRow* d, int32_t x)
{
    int32_t u = fluppChroma(x);
    d->luma[x] = s->luma[x];
    d->chroma[u] = s->chroma[u];
    d->chroma[u + 8] = s->chroma[u + 8];
}

// Columns x0 .. x1 - 1 of one row with the chroma pairs they touch, unmoved. Whole groups of
// 16 columns are 16 luma and 16 chroma bytes each; the columns around them go one by one.
static void fluppCopySpan(const FluppRow* s, FluppRow* d, int32_t x0, int32_t x1)
{
    int32_t a = (x0 + 15) & ~15, b = x1 & ~15;
    if (a >= b) {
        for (int32_t x = x0; x < x1; ++x)
            fluppCopyPixel(s, d, x);
        return;
    }
    for (int32_t x = x0; x < a; ++x)
        fluppCopyPixel(s, d, x);
    memcpy(d->luma + a, s->luma + a, b - a);
    memcpy(d->chroma + a, s->chroma + a, b - a);
    for (int32_t x = b; x < x1; ++x)
        fluppCopyPixel(s, d, x);
}

// A segment pair as the resampling copies step through it: destination step j lies at
// d0 + j * stepD and shows source sample s0 + (j * nS * stepS) / nD.
struct FluppSteps {
    int32_t s0, nS, stepS, d0, nD, stepD;
};

static FluppSteps fluppSteps(const FluppBand* b, int32_t origin)
{
    FluppSteps g;
    g.s0 = b->s0 + origin;
    g.nS = (b->s1 > b->s0 ? b->s1 - b->s0 : b->s0 - b->s1) + 1;
    g.stepS = b->s0 < b->s1 ? 1 : -1;
    g.d0 = b->d0 + origin;
    g.nD = (b->d1 > b->d0 ? b->d1 - b->d0 : b->d0 - b->d1) + 1;
    g.stepD = b->d0 < b->d1 ? 1 : -1;
    return g;
}

static inline int32_t fluppSample(const FluppSteps* g, int32_t j)
{
    return g->s0 + (j * g->nS * g->stepS) / g->nD;
}

// The vertical band in row order: work row y shows outgoing row sy where a band step lands
// on y and samples a row of the region, and incoming row y elsewhere (everywhere without a band).
static void fluppDrawRows(const FluppBand* b, const Yuv8Buffer* incoming,
                          const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                          const Yuv8Region* region)
{
    FluppSteps g = {0, 1, 1, 0, 0, 1};  // no step
    if (b != nullptr)
        g = fluppSteps(b, region->y0);
    for (int32_t y = region->y0; y < region->y1; ++y) {
        FluppRow s = fluppRow(incoming, y), d = fluppRow(work, y);
        int32_t j = (y - g.d0) * g.stepD;
        if (j >= 0 && j < g.nD) {
            int32_t sy = fluppSample(&g, j);
            if (sy >= region->y0 && sy < region->y1)
                s = fluppRow(outgoing, sy);
        }
        fluppCopySpan(&s, &d, region->x0, region->x1);
    }
}

// What the columns x0 .. x1 - 1 of every row receive last, the same in every row: per column
// the luma byte's and per pair the chroma bytes' source, each as its distance from the work
// picture's byte in the same row (pictures of one size keep these distances in every row).
struct FluppPlan {
    int32_t x0, x1, p0;
    uintptr_t luma[fluppStrip];
    uintptr_t chroma[fluppStrip / 2 + 1];
};

// The distance from a work byte to the byte of picture p at the same offset.
static inline uintptr_t fluppDistance(const Yuv8Buffer* p, const Yuv8Buffer* work)
{
    return (uintptr_t)p->data - (uintptr_t)work->data;
}

static inline void fluppPlanWrite(FluppPlan* plan, int32_t x, uintptr_t distance, int32_t sx)
{
    plan->luma[x - plan->x0] = distance + (uintptr_t)(sx - x);
    plan->chroma[(x >> 1) - plan->p0] =
        distance + (uintptr_t)(fluppChroma(sx) - fluppChroma(x & ~1));
}

// One row of the region as the copies leave it, restricted to the strip: the incoming
// picture's columns, then the band's steps in the copy's order, the later write deciding.
static void fluppPlanStrip(FluppPlan* plan, const FluppSteps* g, uintptr_t incoming,
                           uintptr_t outgoing, const Yuv8Region* region)
{
    for (int32_t x = plan->x0; x < plan->x1; ++x)
        fluppPlanWrite(plan, x, incoming, x);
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
        int32_t sx = fluppSample(g, j);
        if (sx >= region->x0 && sx < region->x1)
            fluppPlanWrite(plan, g->d0 + j * g->stepD, outgoing, sx);
    }
}

// The plan applied to work row d; the sources are read through their distances.
static void fluppPlanApply(const FluppPlan* plan, const FluppRow* d)
{
    uint8_t* __restrict luma = d->luma;
    uint8_t* __restrict chroma = d->chroma;
    const uintptr_t* lumaFrom = plan->luma - plan->x0;
    for (int32_t x = plan->x0; x < plan->x1; ++x)
        luma[x] = *(const uint8_t*)((uintptr_t)(luma + x) + lumaFrom[x]);
    int32_t p1 = (plan->x1 - 1) >> 1;
    for (int32_t p = plan->p0; p <= p1; ++p) {
        int32_t u = fluppChroma(2 * p);
        const uint8_t* s = (const uint8_t*)((uintptr_t)(chroma + u) + plan->chroma[p - plan->p0]);
        chroma[u] = s[0];
        chroma[u + 8] = s[8];
    }
}

// The horizontal band in row order, strip by strip (strips end at multiples of fluppStrip).
static void fluppDrawColumns(const FluppBand* b, const Yuv8Buffer* incoming,
                             const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                             const Yuv8Region* region)
{
    FluppSteps g = fluppSteps(b, region->x0);
    uintptr_t in = fluppDistance(incoming, work), out = fluppDistance(outgoing, work);
    FluppPlan plan;
    for (int32_t x0 = region->x0; x0 < region->x1; x0 = plan.x1) {
        plan.x0 = x0;
        plan.x1 = (x0 / fluppStrip + 1) * fluppStrip;
        if (plan.x1 > region->x1)
            plan.x1 = region->x1;
        plan.p0 = x0 >> 1;
        fluppPlanStrip(&plan, &g, in, out, region);
        for (int32_t y = region->y0; y < region->y1; ++y) {
            FluppRow d = fluppRow(work, y);
            fluppPlanApply(&plan, &d);
        }
    }
}

// ---------------------------------------------------------------------------------------

int32_t fluppEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                    const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                    int32_t option)
{
    int32_t N = fluppSpan(start, end);
    if (N == 0)
        return 1;  // no span to divide by: the field is not rendered
    if (region->w <= 0 || region->h <= 0)
        return 0;
    bool vertical = option == fluppTop || option == fluppBottom;
    bool known = vertical || option == fluppRight || option == fluppLeft;
    FluppBand band = fluppBandAt(option, vertical ? region->h : region->w, t, N);

    if (!fluppRowOrdered(incoming, outgoing, work, region)) {
        yuv8CopyRegion(incoming, work, region);
        if (known)
            fluppDrawByCopies(option, &band, outgoing, work, region);
        return 0;
    }
    if (!known)
        fluppDrawRows(nullptr, incoming, outgoing, work, region);
    else if (vertical)
        fluppDrawRows(&band, incoming, outgoing, work, region);
    else
        fluppDrawColumns(&band, incoming, outgoing, work, region);
    return 0;
}
