// stretch.cpp -- the pull transition: the incoming picture enters from one edge and widens
// across the region while the outgoing picture is squeezed toward the opposite edge.
//
// Both pictures are resampled whole into their bands, which meet at the split s: the first
// band covers positions 0 .. s, the second s .. W (or H), one position past the region, so
// the split shows the second band's first sample. s moves linearly with the position.
#include <stdint.h>
#include <stdlib.h>

#include "geometric.h"
#include "geometricPicks.h"
#include "yuv8copylinedim.h"

extern "C" const char stretchRevision[] =
    "$Id: stretch.cpp,v 1.3 2001/01/22 15:54:43 jkrause Exp $";

// The linear distance (L t) / N, positions outside the transition taken as its nearest end.
static int32_t stretchTravel(int32_t start, int32_t end, int32_t t, int32_t L)
{
    int32_t N = geometricLength(start, end);
    if (L <= 0 || t <= 0 || N == 0)
        return 0;
    if (t >= N)
        return L;
    return geometricScale(L, t, N);
}

// ---------------------------------------------------------------------------------------
// The bands as the copies draw them: two calls per row or column, first band first.

// Draws the first picture over positions 0 .. s and the second over s .. L of the region.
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

// One band as the resampling copies step through it: the source is always the whole extent
// 0 .. L - 1 of the region, the destination d0 .. d1, positions taken from origin on.
static GeometricSteps stretchSteps(int32_t L, int32_t d0, int32_t d1, int32_t origin)
{
    GeometricSteps g;
    g.s0 = origin;
    g.nS = L;
    g.stepS = L > 1 ? 1 : -1;
    g.d0 = d0 + origin;
    g.nD = (d1 > d0 ? d1 - d0 : d0 - d1) + 1;
    g.stepD = d0 < d1 ? 1 : -1;
    return g;
}

// Whether every sample band g draws lies behind its place (at or before it): the band is then
// drawn in place from the far end, the last column of each row or the last row. The distance
// from a place to its sample moves one way along the band, so its two ends decide. Otherwise
// every sample lies at or ahead of its place (the pull's outgoing band is squeezed toward the
// edge it starts at), and the drawing goes from the near end.
static bool stretchBehind(const GeometricSteps* g)
{
    int32_t last = g->nD - 1;
    return geometricSample(g, 0) <= g->d0 && geometricSample(g, last) <= g->d0 + last * g->stepD;
}

// The vertical variants in row order: row y takes the second band's row where that band
// draws it (the second copy of a column comes last), else the first band's. In place (the
// work picture the outgoing one) only the region's columns of each row are drawn, and the rows
// go from the end that reads every outgoing row before writing over it (stretchBehind).
static void stretchDrawRows(const Yuv8Buffer* first, const Yuv8Buffer* second, int32_t s,
                            const Yuv8Buffer* work, const Yuv8Region* region, bool inPlace)
{
    int32_t T = region->y0, B = region->y1, H = region->h;
    GeometricSteps g1 = stretchSteps(H, 0, s, T), g2 = stretchSteps(H, s, H, T);
    bool streamed = geometricStreamed(work);
    bool down = inPlace && stretchBehind(first->data == work->data ? &g1 : &g2);
    for (int32_t i = 0; i < H; ++i) {
        int32_t y = down ? B - 1 - i : T + i;
        GeometricRow d = geometricRow(work, y), src;
        int32_t sy = geometricSourceAt(&g2, y, T, B);
        if (sy >= 0) {
            src = geometricRow(second, sy);
        } else {
            sy = geometricSourceAt(&g1, y, T, B);
            if (sy < 0)
                continue;
            src = geometricRow(first, sy);
        }
        geometricCopySpan(&src, &d, region->x0, region->x1, streamed);
    }
    if (streamed)
        _mm_sfence();
}


// The horizontal variants in row order: per strip the two bands' steps replayed, the second
// band's last, over the first picture's columns (the two bands together write every column of
// the region, so those are only a safe start); then the rows one after another. Without memory
// for the plans, the copies draw the bands, or, in place, the columns are drawn one by one.
// In place (the work picture the outgoing one) each row goes from the end that reads every
// outgoing byte before writing over it (stretchBehind).
static void stretchDrawColumns(const Yuv8Buffer* first, const Yuv8Buffer* second, int32_t s,
                               const Yuv8Buffer* work, const Yuv8Region* region, bool inPlace)
{
    int32_t L = region->x0, W = region->w;
    GeometricSteps g1 = stretchSteps(W, 0, s, L), g2 = stretchSteps(W, s, W, L);
    uintptr_t a = geometricDistance(first, work), b = geometricDistance(second, work);
    bool down = inPlace && stretchBehind(first->data == work->data ? &g1 : &g2);
    int32_t count = geometricStripCount(region->x0, region->x1);
    GeometricPlan* plans = (GeometricPlan*)malloc((size_t)count * sizeof(GeometricPlan));
    if (plans == nullptr && inPlace) {
        for (int32_t y = region->y0; y < region->y1; ++y) {
            GeometricRow d = geometricRow(work, y);
            for (int32_t i = 0; i < W; ++i)
                geometricPixelInPlace(&g1, &g2, a, b, region, &d, down ? region->x1 - 1 - i : L + i);
        }
        return;
    }
    if (plans == nullptr) {
        stretchDrawByCopies(false, first, second, s, work, region);
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        geometricPlanOne(&plans[k], k == 0 ? L : plans[k - 1].x1, a, &g1, a, &g2, b, region,
                         work->width);
    geometricPlansDraw(plans, count, work, region, down);
    free(plans);
}

// ---------------------------------------------------------------------------------------

// The first band takes positions 0 .. s, the second s .. L of the region.
static void stretchDraw(bool vertical, int32_t start, int32_t end, const Yuv8Buffer* first,
                        const Yuv8Buffer* second, int32_t s, const Yuv8Buffer* work,
                        const Yuv8Region* region)
{
    if (geometricLength(start, end) == 0 || region->w <= 0 || region->h <= 0)
        return;  // no length to divide by, or nothing to draw
    // In place the work picture is the outgoing one, which either band may be.
    const Yuv8Buffer* outgoing = second->data == work->data ? second : first;
    const Yuv8Buffer* incoming = outgoing == first ? second : first;
    bool inPlace = geometricDrawsInPlace(incoming, outgoing, work, region);
    if (!inPlace && !geometricRowOrdered(first, second, work, region))
        stretchDrawByCopies(vertical, first, second, s, work, region);
    else if (vertical)
        stretchDrawRows(first, second, s, work, region, inPlace);
    else
        stretchDrawColumns(first, second, s, work, region, inPlace);
}

// The entries, as declared in geometric.h. The split follows the position: s = (L t) / N from
// the entering edge at 0, or L minus that from the entering edge at L.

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
