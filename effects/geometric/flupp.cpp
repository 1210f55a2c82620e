// flupp.cpp -- the flap transition: the outgoing picture is pulled off through one edge of the
// region while the incoming picture, standing still behind it, is uncovered from the other side.
//
// Per field: the region shows the incoming picture; then one resampling copy per column
// (pulling edge top or bottom) or per row (left or right) draws the outgoing band. Its content
// slides linearly toward the pulling edge (c rows or columns gone) while its trailing edge
// follows a tangent curve (f rows or columns uncovered), so the band is magnified, never squeezed.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "geometric.h"
#include "geometricPicks.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

extern "C" const char fluppRevision[] = "$Id: flupp.cpp,v 1.4 2001/01/24 14:30:17 jkrause Exp $";

// Option values: the edge the outgoing picture is pulled through.
enum { fluppTop = 0, fluppRight = 1, fluppBottom = 2, fluppLeft = 3 };

// tan K = 50.0000004, so tan(K t / N) / 50 runs from 0 at t = 0 to 1.000000009 at t = N:
// 0.0196 at half time, 0.113 at 0.9 N, 0.563 at 0.99 N.
static const double fluppK = 1.550798993;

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
        c = geometricScale(L, t, N);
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

// Draws band b of the outgoing picture over the work picture, which already shows the incoming.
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

// The band's segment pair, its positions taken from origin on.
static GeometricSteps fluppSteps(const FluppBand* b, int32_t origin)
{
    GeometricSteps g;
    g.s0 = b->s0 + origin;
    g.nS = (b->s1 > b->s0 ? b->s1 - b->s0 : b->s0 - b->s1) + 1;
    g.stepS = b->s0 < b->s1 ? 1 : -1;
    g.d0 = b->d0 + origin;
    g.nD = (b->d1 > b->d0 ? b->d1 - b->d0 : b->d0 - b->d1) + 1;
    g.stepD = b->d0 < b->d1 ? 1 : -1;
    return g;
}

// Steps that draw nothing: no band, or the incoming picture's own columns.
static const GeometricSteps fluppNoSteps = {0, 1, 1, 0, 0, 1};

// Drawn in the outgoing picture itself, the band reads outgoing rows or columns that may lie
// where it draws. Where every sample it takes from inside the region lies at or ahead of its
// place (lo .. hi - 1), drawing from the near end reads each before writing over it; where
// every one lies at or behind, drawing from the far end does. The side: 1 near, -1 far, 0 when
// the samples lie on both sides (the field then goes through a work picture).
static int32_t fluppSide(const GeometricSteps* g, int32_t lo, int32_t hi)
{
    bool ahead = true, behind = true;
    for (int32_t j = 0; j < g->nD; ++j) {
        int32_t p = g->d0 + j * g->stepD, s = geometricSample(g, j);
        if (p < lo || p >= hi || s < lo || s >= hi)
            continue;  // not drawn, or taken from the incoming picture
        ahead = ahead && s >= p;
        behind = behind && s <= p;
    }
    return ahead ? 1 : behind ? -1 : 0;
}

// The vertical band in row order: work row y shows outgoing row sy where a band step lands
// on y and samples a row of the region, and incoming row y elsewhere (everywhere without a band).
// In place the rows go from the band's side (fluppSide; the incoming rows take either).
static void fluppDrawRows(const FluppBand* b, const Yuv8Buffer* incoming,
                          const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                          const Yuv8Region* region, int32_t side)
{
    GeometricSteps g = fluppNoSteps;
    if (b != nullptr)
        g = fluppSteps(b, region->y0);
    for (int32_t i = 0; i < region->h; ++i) {
        int32_t y = side < 0 ? region->y1 - 1 - i : region->y0 + i;
        GeometricRow s = geometricRow(incoming, y), d = geometricRow(work, y);
        int32_t j = (y - g.d0) * g.stepD;
        if (j >= 0 && j < g.nD) {
            int32_t sy = geometricSample(&g, j);
            if (sy >= region->y0 && sy < region->y1)
                s = geometricRow(outgoing, sy);
        }
        if (s.luma != d.luma)  // in place a row may show itself
            geometricCopySpan(&s, &d, region->x0, region->x1);
    }
}

// The horizontal band in row order: one row of the region as the copies leave it, the incoming
// picture's columns and then the band's steps, planned strip by strip; then the rows one after
// another. Without memory for the plans, the copies draw the band, or, in place, the columns
// are drawn one by one. In place each row goes from the band's side (fluppSide, not 0).
static void fluppDrawColumns(int32_t option, const FluppBand* b, const Yuv8Buffer* incoming,
                             const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                             const Yuv8Region* region, bool inPlace, int32_t side)
{
    GeometricSteps g = fluppSteps(b, region->x0);
    uintptr_t in = geometricDistance(incoming, work), out = geometricDistance(outgoing, work);
    int32_t count = geometricStripCount(region->x0, region->x1);
    GeometricPlan* plans = (GeometricPlan*)malloc((size_t)count * sizeof(GeometricPlan));
    if (plans == nullptr && inPlace) {
        for (int32_t y = region->y0; y < region->y1; ++y) {
            GeometricRow d = geometricRow(work, y);
            for (int32_t i = 0; i < region->w; ++i)
                geometricPixelInPlace(&fluppNoSteps, &g, in, out, region, &d,
                                      side < 0 ? region->x1 - 1 - i : region->x0 + i);
        }
        return;
    }
    if (plans == nullptr) {
        yuv8CopyRegion(incoming, work, region);
        fluppDrawByCopies(option, b, outgoing, work, region);
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        geometricPlanOne(&plans[k], k == 0 ? region->x0 : plans[k - 1].x1, in, &g, out, nullptr,
                         0, region, work->width);
    geometricPlansDraw(plans, count, work, region, inPlace && side < 0);
    free(plans);
}

// ---------------------------------------------------------------------------------------

// The side the band of this field is drawn from in place (fluppSide).
static int32_t fluppSideOf(int32_t option, const FluppBand* band, const Yuv8Region* region)
{
    bool vertical = option == fluppTop || option == fluppBottom;
    int32_t lo = vertical ? region->y0 : region->x0;
    GeometricSteps g = fluppSteps(band, lo);
    return fluppSide(&g, lo, lo + (vertical ? region->h : region->w));
}

// As declared in geometric.h: the four edges, wherever the band's samples lie on one side.
int32_t fluppEffectInField0(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                            const Yuv8Buffer* outgoing, const Yuv8Region* region, int32_t option)
{
    int32_t N = geometricLength(start, end);
    if (N == 0 || option < fluppTop || option > fluppLeft || region->w <= 0 || region->h <= 0 ||
        !geometricInPlace(incoming, outgoing, region))
        return 0;
    bool vertical = option == fluppTop || option == fluppBottom;
    FluppBand band = fluppBandAt(option, vertical ? region->h : region->w, t, N);
    return fluppSideOf(option, &band, region) != 0;
}

// As declared in geometric.h: the incoming picture, then the band over it.
int32_t fluppEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                    const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                    int32_t option)
{
    int32_t N = geometricLength(start, end);
    if (N == 0)
        return 1;  // no length to divide by: the field is not rendered
    if (region->w <= 0 || region->h <= 0)
        return 0;
    bool vertical = option == fluppTop || option == fluppBottom;
    bool known = vertical || option == fluppRight || option == fluppLeft;
    FluppBand band = fluppBandAt(option, vertical ? region->h : region->w, t, N);
    // In place only as fluppEffectInField0 answers: the band's samples on one side.
    bool inPlace = known && geometricDrawsInPlace(incoming, outgoing, work, region);
    int32_t side = inPlace ? fluppSideOf(option, &band, region) : 1;

    if (!inPlace && !geometricRowOrdered(incoming, outgoing, work, region)) {
        yuv8CopyRegion(incoming, work, region);
        if (known)
            fluppDrawByCopies(option, &band, outgoing, work, region);
        return 0;
    }
    if (!known)
        fluppDrawRows(nullptr, incoming, outgoing, work, region, 1);
    else if (vertical)
        fluppDrawRows(&band, incoming, outgoing, work, region, side);
    else
        fluppDrawColumns(option, &band, incoming, outgoing, work, region, inPlace, side);
    return 0;
}
