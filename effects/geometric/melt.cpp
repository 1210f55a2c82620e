// melt.cpp -- the thaw transition: a rippling edge travels down the region, every column
// shifted by its own amount, following four sine waves across the width.
//
// Slide-in (option 0): over the outgoing picture the incoming one slides down from the top,
// bottom rows first, its waves dying away. Melt-away (any other option): the outgoing picture
// sinks out through the bottom over the incoming one, its waves growing from nothing. Columns
// are shifted whole by a resampling copy of equal lengths, never scaled.
#include <math.h>
#include <stdint.h>

#include "geometric.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

extern "C" const char meltRevision[] = "$Id: melt.cpp,v 1.3 2001/01/22 15:54:32 jkrause Exp $";

static const double meltPi = 3.141592653589793;
static const double meltHalfPi = 1.5707963267948966;

// Columns per strip of the row-ordered path: their shifts fill 2 KiB of stack.
enum { meltStrip = 512 };

// The wave's weighted harmonics 5, 7 and 9 reach at most about 1.707 amp; the first term,
// amp inside its sine, adds a jitter of at most one row. The precisions are part of the
// result, since the sum is truncated: phase and amp are single precision, as are the
// harmonic factors, 0.5 and 3 and the products and quotient they form; the sines' arguments
// and the partial sums are double precision.
int32_t meltWaveOffset(int32_t i, int32_t r, int32_t W, int32_t H, int32_t t)
{
    if (W <= 0 || H <= 0)
        return 0;  // no column to shift
    float phase = ((double)i + i) * meltPi / W;
    float amp = cos(r * meltHalfPi / H) * (H / 6);
    double t1 = sin(amp * ((phase + phase) + t / 50.0));
    double t2 = amp * sin(5.0f * phase - t / 40.0);
    double t3 = (amp * 0.5f) * sin(7.0f * phase + t / 30.0);
    double t4 = (amp / 3.0f) * sin(9.0f * phase - t / 20.0);
    return (int32_t)(((t1 + t2) + t3) + t4);
}

// (a * b) / n truncated, for 0 < a and 0 < b < n. The 32-bit product of the formula is used
// whenever it cannot overflow; otherwise the quotient (at most a) is found bit by bit from the
// 64-bit product, since the object has no 64-bit division.
static int32_t meltScale(int32_t a, int32_t b, int32_t n)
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

// One field's course: which picture stays and which moves, and how far the edge has come.
struct MeltField {
    bool away;                   // melt-away: the outgoing picture sinks
    const Yuv8Buffer* still;     // the background, shown where the moving picture is not
    const Yuv8Buffer* moving;
    int32_t t;                   // the position, inside 0 .. N
    int32_t advance;             // S (rows sunk, melt-away) or P (rows slid in)
    int32_t r;                   // the amplitude argument, H - S or P
};

// Positions outside the transition are taken as its nearest end.
static MeltField meltField(int32_t N, int32_t t, int32_t H, int32_t option,
                           const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing)
{
    if (t < 0)
        t = 0;
    if (t > N)
        t = N;
    MeltField m;
    m.away = option != 0;
    m.t = t;
    if (m.away) {
        m.still = incoming;
        m.moving = outgoing;
        m.advance = (int32_t)(H * 1.25 * t / N);  // at most 1.25 H
        m.r = H - m.advance;
    } else {
        m.still = outgoing;
        m.moving = incoming;
        m.advance = t == 0 ? 0 : t == N ? H : meltScale(H, t, N);
        m.r = m.advance;
    }
    return m;
}

// The shift d of column i, 0 .. H: melt-away moves the column's top H - d rows down by d;
// slide-in shows its bottom H - d rows at the top.
static int32_t meltShift(const MeltField* m, int32_t i, int32_t W, int32_t H)
{
    int32_t off = meltWaveOffset(i, m->r, W, H, m->t);
    int32_t d = m->away ? m->advance + off : H - m->advance - off;
    return d < 0 ? 0 : d > H ? H : d;
}

// ---------------------------------------------------------------------------------------
// The field as the copies draw it: the background, then one shifted copy per column. A
// column with d = H has nothing to copy.

static void meltDrawByCopies(const MeltField* m, const Yuv8Buffer* work,
                             const Yuv8Region* region)
{
    int32_t W = region->w, H = region->h;
    yuv8CopyRegion(m->still, work, region);
    for (int32_t i = 0; i < W; ++i) {
        int32_t d = meltShift(m, i, W, H);
        if (d == H)
            continue;
        if (m->away)
            yuv8CopyColumnDim(m->moving, work, region, i, 0, H - d - 1, i, d, H - 1);
        else
            yuv8CopyColumnDim(m->moving, work, region, i, d, H - 1, i, 0, H - d - 1);
    }
}

// ---------------------------------------------------------------------------------------
// The same result in row order. Each column copy is an exact shift: work row y of column i
// shows moving row y + delta(i) when that lies inside the region (delta = -d for melt-away,
// +d for slide-in), the background's row y otherwise. A chroma pair is written by column 2k
// and then by column 2k + 1, so in each row it takes the chroma of the odd column's choice
// where that column draws the moving picture, else the even column's, else the background's.

// Whether the row-ordered path gives the same bytes as the copies: pictures of one size whose
// width is a multiple of 16 (a row's chroma is then the W bytes at W * H + y * W, and the
// linear and the row-wise chroma addressing coincide), the region inside them as its margins
// say, and a work picture apart from both sources, so no write changes what a later read takes.
static bool meltRowOrdered(const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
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
static inline int32_t meltChroma(int32_t x)
{
    return (x & ~15) + ((x >> 1) & 7);
}

// Columns x0 .. x1 - 1 of region row y (relative), each column's shift in delta[x - x0].
static void meltComposeRow(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region,
                           int32_t x0, int32_t x1, const int32_t* delta, int32_t y)
{
    int32_t W = work->width, T = region->y0;
    uint32_t H = (uint32_t)region->h;
    int32_t chroma = W * work->height, row = (T + y) * W;
    uint8_t* d = work->data;
    const uint8_t* still = m->still->data;
    const uint8_t* moving = m->moving->data;
    for (int32_t x = x0; x < x1; ++x) {
        int32_t k = delta[x - x0];
        d[row + x] = (uint32_t)(y + k) < H ? moving[row + k * W + x] : still[row + x];
    }
    int32_t left = region->x0, right = region->x1;
    for (int32_t p = x0 >> 1; p <= (x1 - 1) >> 1; ++p) {
        int32_t e = 2 * p, o = e + 1;
        const uint8_t* s = still + chroma + row;
        if (o < right && (uint32_t)(y + delta[o - x0]) < H)
            s = moving + chroma + row + delta[o - x0] * W;
        else if (e >= left && (uint32_t)(y + delta[e - x0]) < H)
            s = moving + chroma + row + delta[e - x0] * W;
        int32_t u = meltChroma(e);
        d[chroma + row + u] = s[u];
        d[chroma + row + u + 8] = s[u + 8];
    }
}

// Strip by strip: the strips end at multiples of meltStrip, so a chroma pair never spans two.
static void meltDrawRows(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t W = region->w, H = region->h, L = region->x0;
    int32_t delta[meltStrip];
    for (int32_t x0 = L; x0 < region->x1;) {
        int32_t x1 = (x0 / meltStrip + 1) * meltStrip;
        if (x1 > region->x1)
            x1 = region->x1;
        for (int32_t x = x0; x < x1; ++x) {
            int32_t d = meltShift(m, x - L, W, H);
            delta[x - x0] = m->away ? -d : d;
        }
        for (int32_t y = 0; y < H; ++y)
            meltComposeRow(m, work, region, x0, x1, delta, y);
        x0 = x1;
    }
}

// ---------------------------------------------------------------------------------------

int32_t meltEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                   const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                   int32_t option)
{
    int32_t N = end - start;
    if (N <= 0)
        return 1;  // no span to divide by: the field is not rendered
    if (region->w <= 0 || region->h <= 0)
        return 0;
    MeltField m = meltField(N, t, region->h, option, incoming, outgoing);
    if (meltRowOrdered(incoming, outgoing, work, region))
        meltDrawRows(&m, work, region);
    else
        meltDrawByCopies(&m, work, region);
    return 0;
}
