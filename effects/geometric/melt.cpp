// melt.cpp -- the thaw transition: a rippling edge travels down the region, every column
// shifted by its own amount, following four sine waves across the width.
//
// Slide-in (option 0): over the outgoing picture the incoming one slides down from the top,
// bottom rows first, its waves dying away. Melt-away (any other option): the outgoing picture
// sinks out through the bottom over the incoming one, its waves growing from nothing. Columns
// are shifted whole by a resampling copy of equal lengths, never scaled.
//
// The row-ordered path below (meltDrawRows) leaves the same bytes as the copies
// (meltDrawByCopies), walking down the pictures a cache line wide where the copies walk down
// one column at a time. Its words, one meaning each (row, pair, span and chunk as in
// geometricRows.h):
//   shift   d, the rows one column moves by (0 .. H); its offset is d * W bytes up or down.
//   batch   up to 512 columns, cut at multiples of 512 and at the region's ends, whose shifts
//           are worked out together.
//   slice   up to 64 columns of a batch, cut at multiples of 64: one cache line of each plane's
//           row. Every row of a slice is drawn as background, moving picture or mixed.
//   tile    16 rows of one chunk and one plane, 16 x 16 bytes, turned as a whole.
//   lane    one byte position of a chunk and plane (a luma column, or the U or V byte of a
//           pair) down the source rows a slice reads, turned into consecutive bytes.
//   block   rows of one slice, a whole number of tiles, that show the moving picture in every
//           column; drawn a tile at a time from the lanes.
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "geometric.h"
#include "geometricIsa.h"
#include "geometricRows.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

extern "C" const char meltRevision[] = "$Id: melt.cpp,v 1.3 2001/01/22 15:54:32 jkrause Exp $";

static const double meltPi = 3.141592653589793;
static const double meltHalfPi = 1.5707963267948966;

// amp = cos(r (pi / 2) / H) (H / 6), rounded to single precision; the same for every column
// of a field.
static float meltAmplitude(int32_t r, int32_t H)
{
    return cos(r * meltHalfPi / H) * (H / 6);
}

// The wave's weighted harmonics 5, 7 and 9 reach at most about 1.707 amp; the first term,
// amp inside its sine, adds a jitter of at most one row. The precisions are part of the
// result, since the sum is truncated: phase and amp are the only values rounded to single
// precision. The harmonic products (5, 7 and 9 times phase) and the weights amp 0.5 and
// amp / 3 are formed in double from those two singles, like the sines' arguments and the
// partial sums; 5, 7, 9, 0.5 and 3 are exact in either precision, so only the forming of
// the products and of amp / 3 tells the readings apart.
static int32_t meltWave(int32_t i, float amp, int32_t W, int32_t t)
{
    float phase = ((double)i + i) * meltPi / W;
    double p = phase, a = amp;
    double t1 = sin(amp * ((phase + phase) + t / 50.0));
    double t2 = a * sin(5.0 * p - t / 40.0);
    double t3 = (a * 0.5) * sin(7.0 * p + t / 30.0);
    double t4 = (a / 3.0) * sin(9.0 * p - t / 20.0);
    return (int32_t)(((t1 + t2) + t3) + t4);
}

// As declared in geometric.h.
int32_t meltWaveOffset(int32_t i, int32_t r, int32_t W, int32_t H, int32_t t)
{
    if (W <= 0 || H <= 0)
        return 0;  // no column to shift
    return meltWave(i, meltAmplitude(r, H), W, t);
}

// One field's course: which picture stays and which moves, and how far the edge has come.
struct MeltField {
    bool away;                   // melt-away: the outgoing picture sinks
    const Yuv8Buffer* still;     // the background, shown where the moving picture is not
    const Yuv8Buffer* moving;
    int32_t t;                   // the position, inside 0 .. N
    int32_t advance;             // S (rows sunk, melt-away) or P (rows slid in)
    float amp;                   // of the amplitude argument r, H - S or P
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
        m.amp = meltAmplitude(H - m.advance, H);
    } else {
        m.still = outgoing;
        m.moving = incoming;
        m.advance = t == 0 ? 0 : t == N ? H : geometricScale(H, t, N);
        m.amp = meltAmplitude(m.advance, H);
    }
    return m;
}

// The shift d of column i, 0 .. H: melt-away moves the column's top H - d rows down by d;
// slide-in shows its bottom H - d rows at the top.
static int32_t meltShift(const MeltField* m, int32_t i, int32_t W, int32_t H)
{
    int32_t off = meltWave(i, m->amp, W, m->t);
    int32_t d = m->away ? m->advance + off : H - m->advance - off;
    return d < 0 ? 0 : d > H ? H : d;
}

// ---------------------------------------------------------------------------------------
// The field as the copies draw it: the background, then one shifted copy per column. A
// column with d = H has nothing to copy.

// Draws the whole field m into the region of the work picture.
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
// shows the moving picture's row y - d(i) (melt-away, where y >= d) or y + d(i) (slide-in,
// where y < H - d), the background's row y elsewhere. A chroma pair is written by column 2k
// and then by column 2k + 1, so in each row it takes the chroma of the odd column's choice
// where that column draws the moving picture, else the even column's, else the background's.
// Rows are classified per slice: where every column of the slice shows the background, or
// every one the moving picture, the row needs no choice per pixel.

// Columns per batch, whose shifts fill 2 KiB of stack, and per slice, one cache line of each
// plane's row; both multiples of the chunk, so no chunk (and no chroma pair) spans two slices.
// Rows asked for in advance.
enum { meltBatch = 512, meltSlice = 64, meltAhead = 16 };

// One row of the region being composed: the work row and the background's and the moving
// picture's row of the same number, luma and chroma. A column shifted by d takes the moving
// picture's bytes at the offset o = -d * W (melt-away) or +d * W (slide-in) from these rows;
// it draws them where the shifted row lies inside the region, 0 <= y * W + o < H * W.
struct MeltRow {
    uint8_t* luma;
    uint8_t* chroma;
    const uint8_t* stillLuma;
    const uint8_t* stillChroma;
    const uint8_t* movingLuma;
    const uint8_t* movingChroma;
    int32_t y;        // region row, times W
    uint32_t extent;  // H * W
};

// The span composers copy the row's pointers into restricted locals: their byte stores could
// otherwise alias every pointer and offset, which would then be reloaded per pixel.

// Columns x0 .. x1 - 1, all showing the background: unmoved bytes. Whole chunks are 16 luma
// and 16 chroma bytes each.
static void meltStillSpan(const MeltRow* r, int32_t x0, int32_t x1)
{
    if (r->luma == r->stillLuma)
        return;  // drawing in the background itself (a slide-in in the outgoing picture)
    uint8_t* chroma = r->chroma;
    const uint8_t* stillChroma = r->stillChroma;
    geometricCopyBytes(r->luma + x0, r->stillLuma + x0, x1 - x0);
    int32_t a = (x0 + 15) & ~15, b = x1 & ~15;
    if (a >= b)
        a = b = x1;
    for (int32_t p = x0 >> 1; 2 * p < a; ++p) {
        int32_t u = geometricChroma(2 * p);
        chroma[u] = stillChroma[u];
        chroma[u + 8] = stillChroma[u + 8];
    }
    geometricCopyBytes(chroma + a, stillChroma + a, b - a);
    for (int32_t p = b >> 1; p <= (x1 - 1) >> 1; ++p) {
        int32_t u = geometricChroma(2 * p);
        chroma[u] = stillChroma[u];
        chroma[u + 8] = stillChroma[u + 8];
    }
}

// Chroma pairs p0 .. p1 of columns all showing the moving picture, pair p taking the offset of
// column c(p) = 2p + 1, or 2p for a pair whose odd column lies at or beyond x1 (the region's
// last column). Within a whole chunk the 8 pairs' U bytes are the chunk's first 8 chroma
// bytes and their V bytes the next 8.
static void meltMovingPairs(const MeltRow* r, int32_t x0, int32_t x1, const int32_t* o)
{
    uint8_t* __restrict chroma = r->chroma;
    const uint8_t* moving = r->movingChroma;
    int32_t p = x0 >> 1, p1 = (x1 - 1) >> 1;
    for (; p <= p1 && ((2 * p) & 15) != 0; ++p) {
        int32_t c = 2 * p + 1 < x1 ? 2 * p + 1 : 2 * p;
        int32_t u = geometricChroma(2 * p), s = o[c - x0] + u;
        chroma[u] = moving[s];
        chroma[u + 8] = moving[s + 8];
    }
    for (; 2 * p + 15 < x1; p += 8) {
        int32_t g = 2 * p;  // the chunk's first column, and its U bytes' offset
        const int32_t* odd = o + (g + 1 - x0);
        for (int32_t k = 0; k < 8; ++k) {
            int32_t s = odd[2 * k] + g + k;
            chroma[g + k] = moving[s];
            chroma[g + k + 8] = moving[s + 8];
        }
    }
    for (; p <= p1; ++p) {
        int32_t c = 2 * p + 1 < x1 ? 2 * p + 1 : 2 * p;
        int32_t u = geometricChroma(2 * p), s = o[c - x0] + u;
        chroma[u] = moving[s];
        chroma[u + 8] = moving[s + 8];
    }
}

// Columns x0 .. x1 - 1, all showing the moving picture.
static void meltMovingSpan(const MeltRow* r, int32_t x0, int32_t x1, const int32_t* o)
{
    uint8_t* __restrict luma = r->luma;
    const uint8_t* movingLuma = r->movingLuma;
    for (int32_t x = x0; x < x1; ++x)
        luma[x] = movingLuma[o[x - x0] + x];
    meltMovingPairs(r, x0, x1, o);
}

// Columns x0 .. x1 - 1, each column choosing by itself.
static void meltMixedSpan(const MeltRow* r, int32_t x0, int32_t x1, const int32_t* o)
{
    uint8_t* __restrict luma = r->luma;
    uint8_t* __restrict chroma = r->chroma;
    const uint8_t* stillLuma = r->stillLuma;
    const uint8_t* stillChroma = r->stillChroma;
    const uint8_t* movingLuma = r->movingLuma;
    const uint8_t* movingChroma = r->movingChroma;
    int32_t y = r->y;
    uint32_t extent = r->extent;
    for (int32_t x = x0; x < x1; ++x) {
        int32_t k = o[x - x0];
        luma[x] = (uint32_t)(y + k) < extent ? movingLuma[k + x] : stillLuma[x];
    }
    for (int32_t p = x0 >> 1; p <= (x1 - 1) >> 1; ++p) {
        int32_t e = 2 * p, odd = e + 1, u = geometricChroma(e);
        const uint8_t* s = stillChroma + u;
        if (odd < x1 && (uint32_t)(y + o[odd - x0]) < extent)
            s = movingChroma + o[odd - x0] + u;
        else if (e >= x0 && (uint32_t)(y + o[e - x0]) < extent)
            s = movingChroma + o[e - x0] + u;
        chroma[u] = s[0];
        chroma[u + 8] = s[8];
    }
}

// A slice and the rows in which all of its columns show one picture: before row a they all
// show the background (melt-away) or the moving picture (slide-in), from row b on the other
// one.
struct MeltSlice {
    int32_t x0, x1;
    int32_t a, b;
};

// The slice of columns x0 .. x1 - 1, whose shifts are d[0 .. x1 - x0 - 1].
static MeltSlice meltSliceOf(const MeltField* m, int32_t x0, int32_t x1, const int32_t* d,
                             int32_t H)
{
    int32_t low = H, high = 0;
    for (int32_t x = x0; x < x1; ++x) {
        low = d[x - x0] < low ? d[x - x0] : low;
        high = d[x - x0] > high ? d[x - x0] : high;
    }
    if (m->away)
        return {x0, x1, low, high};
    return {x0, x1, H - high, H - low};
}

// Row y of the region (counted from its top) of the work, background and moving pictures.
static MeltRow meltRowOf(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region,
                         int32_t y)
{
    int32_t W = work->width, row = (region->y0 + y) * W, chroma = W * work->height + row;
    return {work->data + row,
            work->data + chroma,
            m->still->data + row,
            m->still->data + chroma,
            m->moving->data + row,
            m->moving->data + chroma,
            y * W,
            (uint32_t)(region->h * W)};
}

// Columns x0 .. x1 - 1 of slice g in region row y (row r), drawn as the row's class in the
// slice says: background, moving picture, or each column choosing.
static void meltRowSpan(const MeltField* m, const MeltRow* r, const MeltSlice* g,
                        const int32_t* og, int32_t y, int32_t x0, int32_t x1)
{
    bool before = y < g->a, after = y >= g->b;
    if ((before && m->away) || (after && !m->away))
        meltStillSpan(r, x0, x1);
    else if (before || after)
        meltMovingSpan(r, x0, x1, og + (x0 - g->x0));
    else
        meltMixedSpan(r, x0, x1, og + (x0 - g->x0));
}

// Asks for the cache lines of columns x0 .. x1 - 1 (at most 64 bytes) of the row ahead bytes
// after row; a prefetch never faults, also beyond a picture.
static inline void meltPrefetch(const uint8_t* row, int32_t x0, int32_t x1, int32_t ahead)
{
    __builtin_prefetch((const void*)((uintptr_t)row + (uint32_t)(x0 + ahead)));
    __builtin_prefetch((const void*)((uintptr_t)row + (uint32_t)(x1 - 1 + ahead)));
}

// ---------------------------------------------------------------------------------------
// Rows in which a whole slice shows the moving picture, a tile at a time: in every chunk each
// byte position (a luma column, or the U or V byte of a pair, shifted as the pair's odd
// column) follows its own column of the moving picture, which is a plain shift once the
// chunk's source rows are turned into lanes. Each tile of the block is then 16 loads from the
// lanes, turned back, and 16 row stores.

// Rows per tile, and chunks per slice (a tile is as many rows high as a chunk is wide).
enum { meltTile = 16, meltChunks = meltSlice / meltTile };

// The 16 x 16 byte turn: byte c of row r into byte r of row c. Each round makes rows 2k and
// 2k + 1 of the interleaved rows k and k + 8, which rotates each byte's 8-bit index
// (row, column) one place; four rounds swap row and column. The first round reads the rows
// where they lie and the last stores them where they go, so only two rounds run on copies.
static inline void meltTurnRound(const __m128i* v, __m128i* t)
{
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; ++k) {
        t[2 * k] = _mm_unpacklo_epi8(v[k], v[k + 8]);
        t[2 * k + 1] = _mm_unpackhi_epi8(v[k], v[k + 8]);
    }
}

// The rows at from + r * fromStride + fromAt[r] into the rows at to + c * toStride.
static inline void meltTurn(const uint8_t* from, int32_t fromStride, const int32_t* fromAt,
                            uint8_t* to, int32_t toStride)
{
    __m128i v[16], t[16];
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; ++k) {
        __m128i a = _mm_loadu_si128((const __m128i*)(from + k * fromStride + fromAt[k]));
        __m128i b = _mm_loadu_si128((const __m128i*)(from + (k + 8) * fromStride + fromAt[k + 8]));
        v[2 * k] = _mm_unpacklo_epi8(a, b);
        v[2 * k + 1] = _mm_unpackhi_epi8(a, b);
    }
    meltTurnRound(v, t);
    meltTurnRound(t, v);
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; ++k) {
        _mm_storeu_si128((__m128i*)(to + 2 * k * toStride), _mm_unpacklo_epi8(v[k], v[k + 8]));
        _mm_storeu_si128((__m128i*)(to + (2 * k + 1) * toStride),
                         _mm_unpackhi_epi8(v[k], v[k + 8]));
    }
}

// The tile of source rows s .. s + 15 of one chunk and plane (rows stride apart, row s at
// tile) into 16 lanes, lane j (length bytes each) taking byte j of row s + i at i; rows from
// s1 on repeat row s1 - 1.
static void meltLanes(uint8_t* lanes, int32_t length, const uint8_t* tile, int32_t stride,
                      int32_t s, int32_t s1)
{
    static const int32_t none[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (s + meltTile <= s1) {
        meltTurn(tile, stride, none, lanes, length);
        return;
    }
    int32_t at[16];
    for (int32_t k = 0; k < 16; ++k)
        at[k] = ((s + k < s1 ? s + k : s1 - 1) - s) * stride;
    meltTurn(tile, 0, at, lanes, length);
}

// The tile of 16 work rows of a chunk and plane (rows stride apart from d), byte j of the
// first row being lane j's byte at[j]; the rows below follow down the lanes.
static inline void meltTile16(uint8_t* d, int32_t stride, const uint8_t* lanes, int32_t length,
                              const int32_t* at)
{
    meltTurn(lanes, length, at, d, stride);
}

// The block of rows t0 .. t1 - 1 (a whole number of tiles), in which every column of slice g
// shows the moving picture: each column from its shifted source column, d * shift bytes from
// the row of the same number, the slice's moving rows reading source rows s0 .. s1 - 1 only.
// lanes holds 2 * meltChunks * 16 lanes of length bytes, length >= s1 - s0 rounded up to 16.
// Columns beside the whole chunks go row by row.
static void meltMovingTiles(const MeltField* m, const Yuv8Buffer* work,
                            const Yuv8Region* region, const MeltSlice* g, const int32_t* og,
                            int32_t t0, int32_t t1, int32_t s0, int32_t s1, uint8_t* lanes,
                            int32_t length)
{
    int32_t stride = work->width, shift = m->away ? -stride : stride;
    int32_t c0 = (g->x0 + 15) & ~15, c1 = g->x1 & ~15;
    int32_t top = region->y0 * stride, chroma = stride * work->height + top;
    int32_t at[2 * meltChunks][16];  // per chunk and plane, lane j's byte for row t0
    // The source rows tile by tile, all chunks of a tile row together: each row's cache line
    // serves every chunk while it is at hand.
    for (int32_t s = s0; s < s1; s += meltTile) {
        for (int32_t c = c0; c < c1; c += 16) {
            uint8_t* luma = lanes + 2 * ((c - c0) >> 4) * 16 * length + (s - s0);
            const uint8_t* from = m->moving->data + top + s * stride + c;
            meltLanes(luma, length, from, stride, s, s1);
            meltLanes(luma + 16 * length, length, from + (chroma - top), stride, s, s1);
        }
    }
    for (int32_t c = c0; c < c1; c += 16) {
        int32_t k = (c - c0) >> 4;
        for (int32_t j = 0; j < 16; ++j) {
            int32_t d = og[c + j - g->x0] / shift, e = og[c + 2 * (j & 7) + 1 - g->x0] / shift;
            at[2 * k][j] = t0 + (m->away ? -d : d) - s0;
            at[2 * k + 1][j] = t0 + (m->away ? -e : e) - s0;
        }
    }
    for (int32_t y = t0; y < t1; y += meltTile) {
        for (int32_t c = c0; c < c1; c += 16) {
            int32_t k = (c - c0) >> 4;
            const uint8_t* luma = lanes + 2 * k * 16 * length;
            uint8_t* row = work->data + top + y * stride + c;
            meltTile16(row, stride, luma + (y - t0), length, at[2 * k]);
            meltTile16(row + (chroma - top), stride, luma + 16 * length + (y - t0), length,
                       at[2 * k + 1]);
        }
        for (int32_t i = y; i < y + meltTile; ++i) {
            MeltRow r = meltRowOf(m, work, region, i);
            if (g->x0 < c0)
                meltMovingSpan(&r, g->x0, c0, og);
            if (c1 < g->x1)
                meltMovingSpan(&r, c1, g->x1, og + (c1 - g->x0));
        }
    }
}

// The block of slice g: the rows t0 .. t1 - 1 it draws a tile at a time, from its rows showing
// the moving picture (from row b on in melt-away, before row a in slide-in), and the source
// rows s0 .. s1 - 1 they read (y - d or y + d, d between the slice's least and greatest
// shift). None without whole chunks or lanes.
struct MeltBlock {
    int32_t t0, t1, s0, s1;
};

// lanes: whether the lanes' memory was had.
static MeltBlock meltBlockOf(const MeltField* m, const MeltSlice* g, int32_t H, bool lanes)
{
    int32_t m0 = m->away ? g->b : 0, m1 = m->away ? H : g->a;
    MeltBlock block = {m0, m0 + ((m1 - m0) & ~(meltTile - 1)), 0, 0};
    if (!lanes || ((g->x0 + 15) & ~15) >= (g->x1 & ~15))
        block.t1 = block.t0;
    if (m->away) {
        block.s0 = block.t0 - g->b;
        block.s1 = block.t1 - g->a;
    } else {
        block.s0 = block.t0 + (H - g->b);
        block.s1 = block.t1 + (H - g->a);
    }
    return block;
}

// The batch of columns x0 .. x1 - 1: the offsets d * shift of its columns into o, its slices
// into slices; the slice count.
static int32_t meltBatchOf(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region,
                           int32_t x0, int32_t x1, int32_t* o, MeltSlice* slices)
{
    int32_t W = region->w, H = region->h, L = region->x0;
    int32_t shift = m->away ? -work->width : work->width;
    for (int32_t x = x0; x < x1; ++x)
        o[x - x0] = meltShift(m, x - L, W, H);
    int32_t count = 0;
    for (int32_t g0 = x0; g0 < x1; ++count) {
        int32_t g1 = (g0 / meltSlice + 1) * meltSlice;
        if (g1 > x1)
            g1 = x1;
        slices[count] = meltSliceOf(m, g0, g1, o + (g0 - x0), H);
        g0 = g1;
    }
    for (int32_t x = x0; x < x1; ++x)
        o[x - x0] *= shift;
    return count;
}

// The end of the batch from x0 on: the next multiple of meltBatch, or the region's end.
static int32_t meltBatchEnd(int32_t x0, const Yuv8Region* region)
{
    int32_t x1 = (x0 / meltBatch + 1) * meltBatch;
    return x1 > region->x1 ? region->x1 : x1;
}

// Batch by batch, and within a batch slice by slice, each slice top to bottom: the moving
// picture's rows a slice reads lie within a narrow range that stays in the cache while the
// slice's rows are walked. The hardware does not foresee a walk down a column of cache lines,
// so the lines meltAhead rows further down are asked for in advance: those of the work
// picture and the background, and the moving picture's row that the slice first reaches.
// A melt-away in the moving picture itself goes bottom to top without lanes instead: each row
// reads its own row or rows above, which no drawing has reached yet.
static void meltDrawRows(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region,
                         bool upward = false)
{
    int32_t H = region->h, stride = work->width;
    int32_t o[meltBatch];  // the offsets d * shift
    MeltSlice slices[meltBatch / meltSlice + 1];
    int32_t length = (H + meltTile - 1) & ~(meltTile - 1);
    uint8_t* lanes =
        upward ? nullptr : (uint8_t*)malloc((size_t)(2 * meltChunks * 16) * (size_t)length);
    for (int32_t x0 = region->x0; x0 < region->x1;) {
        int32_t x1 = meltBatchEnd(x0, region);
        int32_t count = meltBatchOf(m, work, region, x0, x1, o, slices);
        for (int32_t k = 0; k < count; ++k) {
            const MeltSlice* g = &slices[k];
            const int32_t* og = o + (g->x0 - x0);
            // Melt-away reads row y - d, at most y - a; slide-in row y + d, at most y + H - a.
            int32_t ahead = meltAhead * stride;
            int32_t reach = ahead + (m->away ? -g->a : H - g->a) * stride;
            MeltBlock block = meltBlockOf(m, g, H, lanes != nullptr);
            if (block.t0 < block.t1)
                meltMovingTiles(m, work, region, g, og, block.t0, block.t1, block.s0, block.s1,
                                lanes, length);
            for (int32_t i = 0; i < H; ++i) {
                if (i == block.t0)
                    i = block.t1;
                if (i >= H)
                    break;
                int32_t y = upward ? H - 1 - i : i;
                MeltRow r = meltRowOf(m, work, region, y);
                meltPrefetch(r.luma, g->x0, g->x1, ahead);
                meltPrefetch(r.chroma, g->x0, g->x1, ahead);
                meltPrefetch(r.stillLuma, g->x0, g->x1, ahead);
                meltPrefetch(r.stillChroma, g->x0, g->x1, ahead);
                meltPrefetch(r.movingLuma, g->x0, g->x1, reach);
                meltPrefetch(r.movingChroma, g->x0, g->x1, reach);
                meltRowSpan(m, &r, g, og, y, g->x0, g->x1);
            }
        }
        x0 = x1;
    }
    free(lanes);
}

// ---------------------------------------------------------------------------------------
// The AVX-512 path (meltAvx512.h), which draws with the definitions above.
#include "meltAvx512.h"

// ---------------------------------------------------------------------------------------

// As declared in geometric.h. A slide-in reads only the incoming picture and the background,
// and every path reads a background byte (or pair) before it writes its own byte there, so the
// background may be the work picture itself. A melt-away reads the outgoing picture from rows
// above the ones it draws: the AVX-512 path has them all in its lanes before it draws, and
// without them the rows go from the bottom up, one by one, so only the AVX-512 path is asked to.
int32_t meltEffectInField0(int32_t, int32_t, int32_t, const Yuv8Buffer* incoming,
                           const Yuv8Buffer* outgoing, const Yuv8Region* region, int32_t option)
{
    return (option == 0 || geometricIsa() == isaAvx512) &&
           geometricInPlace(incoming, outgoing, region);
}

// As declared in geometric.h.
int32_t meltEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                   const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                   int32_t option)
{
    int32_t N = geometricLength(start, end);
    if (N == 0)
        return 1;  // no length to divide by: the field is not rendered
    if (region->w <= 0 || region->h <= 0)
        return 0;
    MeltField m = meltField(N, t, region->h, option, incoming, outgoing);
    bool inPlace = geometricDrawsInPlace(incoming, outgoing, work, region);
    if (!inPlace && !geometricRowOrdered(incoming, outgoing, work, region))
        meltDrawByCopies(&m, work, region);
    else if (geometricIsa() != isaAvx512 || !meltDrawAvx512(&m, work, region))
        meltDrawRows(&m, work, region, inPlace && m.away);
    return 0;
}
