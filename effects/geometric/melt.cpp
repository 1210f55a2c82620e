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
// The AVX-512 path (geometricIsa.h), strip by strip of the region's columns, each strip in row
// order: the moving picture's rows that a band of the strip shows are turned, a tile at a time,
// into lanes, and the band is drawn as soon as they are there, each of its tiles turned back out
// of the lanes where its columns show the moving picture and blended with the background by a
// mask per row. Turning and drawing walk the pictures row after row and share the memory's time;
// a strip's lanes stay in the level-2 cache, where those of the whole width would not; and each
// band asks for its rows of the next band, which the hardware does not foresee. A tile is turned
// inside four 64-byte registers (four of its rows, or lanes, in each) by eight unpacks and four
// byte permutes, where the SSE2 turn takes 64 unpacks and spills in the eight registers of
// 32-bit code. Since the lanes hold every moving byte a band shows before the band
// is drawn, the drawing may write over the moving picture itself.
//
// Measured against the slice-by-slice walk down the columns that came before (every position,
// best of 3 - 11 runs, old and new in one program taking turns on a shared machine; the old
// melt-away through a work picture and its copy back): at 1920 x 1080 slide-in 1.59 - 1.81 ->
// 1.40 - 1.69 ms, melt-away 1.91 - 2.88 -> 1.27 - 1.80 ms; at 3840 x 2160 9.8 - 11.0 -> 7.0 -
// 7.3 ms and 10.4 - 10.9 -> 5.5 - 5.7 ms. The wave's sines take about 0.3 ms (0.6 ms) of each.
// Streaming the whole lines of moving picture, in place, then took the slide-in from 1.50 -
// 1.56 to 1.30 - 1.34 ms (5.0 - 6.6 -> 4.5 - 5.4 ms) and the melt-away from 1.07 - 1.67 to
// 1.08 - 1.54 ms (6.2 - 7.2 -> 5.7 - 6.6 ms). Three turns in place of one cost 2 - 4 %. The
// requests for lines ahead (meltAvx512Ahead) had been dropped by the compiler until it was made
// to inline them; asking then for the lanes' next group of rows, rather than the next tile,
// took the slide-in, whose incoming picture is not in the cache, from 0.98 - 1.38 to 0.92 -
// 1.27 ms (4.6 - 4.7 -> 4.1 - 4.3 ms) and left the melt-away as it was.
// Loading whole lines of four chunks for the lanes, regrouped by quarters before the turn,
// cost as much as the 16-byte loads it saved. The turn by unpacks and one-register permutes
// in place of eight two-register permutes then took 3 - 6 % off both variants (1080: 0.90 -
// 1.30 -> 0.86 - 1.24 ms, 2160: 3.5 - 4.3 -> 3.4 - 4.2 ms). Copying the rows that every column
// shows as background in whole rows after the strips, instead of a strip's width at a time,
// took the melt-away from 1.06 - 1.13 to 1.01 - 1.04 ms (5.3 -> 4.5 ms) and the slide-in, which
// then skips those rows, from 1.03 - 1.09 to 0.99 - 1.05 ms. Lanes kept within 256 rows of
// memory, as a ring of rows would keep them (measured with the bytes left wrong), gained only
// 1 - 2 %: what the lanes wait on is not where they lie.
//
// Words (with those above):
//   strip   chunks side by side whose lanes take at most meltStripBytes, drawn together.
//   band    16 rows of a strip from a multiple of 16 on (fewer at the end), drawn together.
//   chunk   here any chunk the region touches: the first and the last may hold columns outside
//           it, whose bytes are kept.
//   kind    of a byte of a chunk's plane, the column whose choice it takes: 0 luma, its own
//           column; 1 chroma, the pair's odd column where that lies in the region, else its
//           even one; 2 chroma, the even column where kind 1 took the odd one and the even one
//           lies in the region, else none, a column that never shows the moving picture.
//   edge    the row at which a column starts (melt-away) or stops (slide-in) showing the moving
//           picture: d or H - d.
//   quarter the 16 bytes of a 64-byte register from 16 q on: one row of a tile, or one lane.

// Rows of padding before and after the lanes' rows: a tile's rows above or below the moving
// picture read the padding (or a lane's end), and the mask drops them.
enum { meltPad = 64 };

// Rows the lanes are made of at a time, a line of each lane.
enum { meltGroup = 64 };

// The bytes of lanes one strip takes at most, about what the level-2 cache holds beside the
// rows being drawn, and the fewest chunks a strip has. The lanes hold only the rows the
// strip's columns show, so a strip is the wider the fewer they are.
enum { meltStripBytes = 1 << 20, meltStripLeast = 4 };

// The turn in the registers' terms: byte b of quarter q of register i is byte b of row 4 i + q.
// Writing b = 4 h + l, the byte at (register i, quarter q, h, l) goes to (register h, quarter
// l, i, q): register and h trade places, which is the 4 x 4 turn of the dwords at each quarter
// of the four registers (eight unpacks), and quarter and l trade places, one byte permute
// inside each register, by this index.
struct MeltTurnSwap {
    uint8_t b[64];
};
static constexpr MeltTurnSwap meltTurnSwapMake()
{
    MeltTurnSwap u{};
    for (int32_t q = 0; q < 4; ++q)
        for (int32_t h = 0; h < 4; ++h)
            for (int32_t l = 0; l < 4; ++l)
                u.b[16 * q + 4 * h + l] = (uint8_t)(16 * l + 4 * h + q);
    return u;
}
static constexpr MeltTurnSwap meltTurnSwap = meltTurnSwapMake();

// The 16 x 16 byte turn of a tile held as four registers of four quarters, in place. Unpacks
// stay inside quarters and permutes read one register, both cheaper than the permutes from
// two registers that would do it in eight steps.
ISA_AVX512 static inline void meltAvx512Turn(__m512i v[4])
{
    // Masked as a whole, the unpacks and permutes name no undefined register to merge into.
    const __mmask16 dwords = 0xFFFF;
    const __mmask8 qwords = 0xFF;
    __mmask64 bytes = _kxnor_mask64(0, 0);
    __m512i t0 = _mm512_maskz_unpacklo_epi32(dwords, v[0], v[1]);
    __m512i t1 = _mm512_maskz_unpackhi_epi32(dwords, v[0], v[1]);
    __m512i t2 = _mm512_maskz_unpacklo_epi32(dwords, v[2], v[3]);
    __m512i t3 = _mm512_maskz_unpackhi_epi32(dwords, v[2], v[3]);
    __m512i swap = _mm512_loadu_si512((const void*)meltTurnSwap.b);
    v[0] = _mm512_maskz_permutexvar_epi8(bytes, swap, _mm512_maskz_unpacklo_epi64(qwords, t0, t2));
    v[1] = _mm512_maskz_permutexvar_epi8(bytes, swap, _mm512_maskz_unpackhi_epi64(qwords, t0, t2));
    v[2] = _mm512_maskz_permutexvar_epi8(bytes, swap, _mm512_maskz_unpacklo_epi64(qwords, t1, t3));
    v[3] = _mm512_maskz_permutexvar_epi8(bytes, swap, _mm512_maskz_unpackhi_epi64(qwords, t1, t3));
}

// 16 rows of 16 bytes, row r at from + r * stride (plus at[r] where at is not null), into the
// four registers, row r in quarter r & 3 of register r >> 2.
ISA_AVX512 static inline void meltAvx512Load(const uint8_t* from, int32_t stride, const int32_t* at,
                                          __m512i v[4])
{
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; ++i) {
        const uint8_t* p[4];
#pragma GCC unroll 4
        for (int32_t q = 0; q < 4; ++q)
            p[q] = from + (4 * i + q) * stride + (at != nullptr ? at[4 * i + q] : 0);
        __m512i x = _mm512_castsi128_si512(_mm_loadu_si128((const __m128i*)p[0]));
        x = _mm512_inserti32x4(x, _mm_loadu_si128((const __m128i*)p[1]), 1);
        x = _mm512_inserti32x4(x, _mm_loadu_si128((const __m128i*)p[2]), 2);
        v[i] = _mm512_inserti32x4(x, _mm_loadu_si128((const __m128i*)p[3]), 3);
    }
}

// The four registers' 16 quarters to the rows to + r * stride, quarter q of register i being
// row 4 i + q.
ISA_AVX512 static inline void meltAvx512Store(const __m512i v[4], uint8_t* to, int32_t stride)
{
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t* p = to + 4 * i * stride;
        _mm_storeu_si128((__m128i*)p, _mm512_maskz_extracti32x4_epi32(0xF, v[i], 0));
        _mm_storeu_si128((__m128i*)(p + stride), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 1));
        _mm_storeu_si128((__m128i*)(p + 2 * stride), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 2));
        _mm_storeu_si128((__m128i*)(p + 3 * stride), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 3));
    }
}


// As meltAvx512Load, of the first h rows only; the registers' rows from h on repeat row 0 and
// are never stored.
ISA_AVX512 static inline void meltAvx512LoadRows(const uint8_t* from, int32_t stride, int32_t h,
                                              __m512i v[4])
{
    if (h == meltTile) {
        meltAvx512Load(from, stride, nullptr, v);
        return;
    }
    int32_t at[16];
    for (int32_t r = 0; r < 16; ++r)
        at[r] = r < h ? r * stride : 0;
    meltAvx512Load(from, 0, at, v);
}

// As meltAvx512Store, of the first h rows only: the rows below may lie outside the picture.
ISA_AVX512 static inline void meltAvx512StoreRows(const __m512i v[4], uint8_t* to, int32_t stride,
                                               int32_t h)
{
    if (h == meltTile) {
        meltAvx512Store(v, to, stride);
        return;
    }
    uint8_t rows[4][64];
    for (int32_t i = 0; i < 4; ++i)
        _mm512_storeu_si512((void*)rows[i], v[i]);
    for (int32_t r = 0; r < h; ++r)
        _mm_storeu_si128((__m128i*)(to + r * stride),
                         _mm_loadu_si128((const __m128i*)&rows[r >> 2][16 * (r & 3)]));
}

// n bytes (a multiple of 16), 64 at a time.
ISA_AVX512 static inline void meltAvx512Copy(uint8_t* to, const uint8_t* from, int32_t n)
{
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512((void*)(to + i), _mm512_loadu_si512((const void*)(from + i)));
    for (; i < n; i += 16)
        _mm_storeu_si128((__m128i*)(to + i), _mm_loadu_si128((const __m128i*)(from + i)));
}

// What the AVX-512 path knows of one chunk. Per kind and byte the edge of the column the byte
// follows, twice over for the two rows one compare covers, and sign * d, the distance from a
// region row to the source row it shows. Per plane the bytes inside the region (in every
// quarter), and the extremes of the edges of kinds 0 and 1 (each byte's first choice) and of
// every kind; the source rows its columns show.
struct MeltChunk {
    int16_t edge[3][32];
    int32_t shift[3][16];
    __mmask64 inside[2];
    bool whole[2];                  // every byte of the plane inside
    int32_t low[2], high[2];        // kinds 0 and 1
    int32_t lowAll[2], highAll[2];  // with kind 2
    int32_t s0, s1;
    int32_t dMost;                  // the greatest shift below H
    int32_t lane[3][16];            // per kind and byte, its lane's byte of region row 0
};

// One strip as the AVX-512 path draws it: the three pictures from the region's top row and the
// strip's first chunk on, the chroma plane chroma bytes after the luma; the lanes, lane k of
// chunk n and plane p at ((2 n + p) 16 + k) length, row s of the moving picture at
// meltPad + s - s0 of its lane.
struct MeltStrip {
    bool away;
    uint8_t* work;
    const uint8_t* still;
    const uint8_t* moving;
    int32_t stride, chroma;
    int32_t chunks;
    MeltChunk* chunk;
    uint8_t* lanes;
    int32_t length;
    int32_t lane[16];  // k length, lane k's start in its chunk and plane
    int32_t s0, s1;    // the source rows the lanes hold
    bool streamed;     // whole lines of the moving picture go straight to memory
};

// The edge of a column shifted by d, and the edge of none.
static inline int32_t meltEdge(bool away, int32_t d, int32_t H)
{
    return away ? d : H - d;
}
static inline int32_t meltNever(bool away)
{
    return away ? 0x7FFF : 0;
}

// The chunk whose first column is x, of the region's columns x0 .. x1 - 1 shifted by
// d[x - x0].
static void meltChunkOf(MeltChunk* c, bool away, const int32_t* d, int32_t x0, int32_t x1,
                        int32_t x, int32_t H)
{
    int32_t column[3][16];  // per kind and byte, the region column followed, or -1 for none
    for (int32_t k = 0; k < 16; ++k) {
        int32_t e = x + 2 * (k & 7), o = e + 1;
        bool eIn = e >= x0 && e < x1, oIn = o >= x0 && o < x1;
        column[0][k] = x + k >= x0 && x + k < x1 ? x + k - x0 : -1;
        column[1][k] = oIn ? o - x0 : eIn ? e - x0 : -1;
        column[2][k] = oIn && eIn ? e - x0 : -1;
    }
    int32_t dLeast = H;
    c->dMost = 0;
    for (int32_t p = 0; p < 2; ++p) {
        c->inside[p] = 0;
        c->low[p] = c->lowAll[p] = 0x7FFF;
        c->high[p] = c->highAll[p] = -1;
    }
    for (int32_t kind = 0; kind < 3; ++kind)
        for (int32_t k = 0; k < 16; ++k) {
            int32_t i = column[kind][k], p = kind == 0 ? 0 : 1;
            int32_t e = i < 0 ? meltNever(away) : meltEdge(away, d[i], H);
            c->edge[kind][k] = c->edge[kind][k + 16] = (int16_t)e;
            c->shift[kind][k] = i < 0 ? 0 : away ? -d[i] : d[i];
            if (i < 0)
                continue;
            if (kind < 2) {
                c->inside[p] |= 0x0001000100010001ull << k;
                c->low[p] = e < c->low[p] ? e : c->low[p];
                c->high[p] = e > c->high[p] ? e : c->high[p];
            }
            c->lowAll[p] = e < c->lowAll[p] ? e : c->lowAll[p];
            c->highAll[p] = e > c->highAll[p] ? e : c->highAll[p];
            dLeast = d[i] < dLeast ? d[i] : dLeast;
            c->dMost = d[i] < H && d[i] > c->dMost ? d[i] : c->dMost;
        }
    for (int32_t p = 0; p < 2; ++p)
        c->whole[p] = c->inside[p] == ~0ull;
    // Melt-away shows source rows 0 .. H - d - 1 of a column, slide-in rows d .. H - 1.
    c->s0 = away ? 0 : dLeast;
    c->s1 = away ? H - dLeast : H;
}

// What the tile of rows y .. y + h - 1 of a chunk's plane shows: the background in every byte,
// the moving picture in every byte, or both.
enum { meltBackground, meltMixed, meltMoving };
static inline int32_t meltTileState(bool away, const MeltChunk* c, int32_t p, int32_t y,
                                    int32_t h)
{
    int32_t last = y + h - 1;
    if (away)
        return last < c->lowAll[p] ? meltBackground : y >= c->high[p] ? meltMoving : meltMixed;
    return y >= c->highAll[p] ? meltBackground : last < c->low[p] ? meltMoving : meltMixed;
}

// Asks for the lines of chunk n's 16 rows from row, ahead rows further down (the next band,
// or the lanes' next group), once per line: the hardware foresees neither a walk along 16 rows
// at once nor the step down to them. They go to the level-2 cache only, since a band of a wide
// strip fills the first level alone. Always inlined: the compiler takes a function that only
// prefetches for one without effect, and drops every call it has not inlined.
__attribute__((always_inline)) static inline void meltAvx512Ahead(const uint8_t* row, int32_t stride,
                                                                int32_t n, int32_t ahead)
{
    if ((n & 3) != 0)
        return;
    uintptr_t below = (uintptr_t)row + (uint32_t)(ahead * stride);
    for (int32_t r = 0; r < 16; ++r)
        __builtin_prefetch((const void*)(below + (uint32_t)(r * stride)), 0, 2);
}

// The four registers' quarters q of a, b, c and d into register q, in order: the 4 x 4 turn
// of 16-byte quarters.
ISA_AVX512 static inline void meltAvx512Quarters(__m512i v[4])
{
    // Masked as a whole, the shuffles name no undefined register to merge into.
    const __mmask16 all = 0xFFFF;
    __m512i ab01 = _mm512_maskz_shuffle_i32x4(all, v[0], v[1], 0x44);
    __m512i ab23 = _mm512_maskz_shuffle_i32x4(all, v[0], v[1], 0xEE);
    __m512i cd01 = _mm512_maskz_shuffle_i32x4(all, v[2], v[3], 0x44);
    __m512i cd23 = _mm512_maskz_shuffle_i32x4(all, v[2], v[3], 0xEE);
    v[0] = _mm512_maskz_shuffle_i32x4(all, ab01, cd01, 0x88);
    v[1] = _mm512_maskz_shuffle_i32x4(all, ab01, cd01, 0xDD);
    v[2] = _mm512_maskz_shuffle_i32x4(all, ab23, cd23, 0x88);
    v[3] = _mm512_maskz_shuffle_i32x4(all, ab23, cd23, 0xDD);
}

// Four tiles' registers (part k's register i holding its rows or lanes 4 i .. 4 i + 3) as 16
// whole lines, line j at to + j * stride (aligned to 64) taking row or lane j of every part,
// each in one store, cached or (Streamed) non-temporal.
template <bool Streamed>
ISA_AVX512 static inline void meltAvx512Regrouped(const __m512i part[4][4], uint8_t* to, int32_t stride)
{
    for (int32_t i = 0; i < 4; ++i) {
        __m512i v[4] = {part[0][i], part[1][i], part[2][i], part[3][i]};
        meltAvx512Quarters(v);
#pragma GCC unroll 4
        for (int32_t q = 0; q < 4; ++q) {
            __m512i* line = (__m512i*)(to + (4 * i + q) * stride);
            if (Streamed)
                _mm512_stream_si512(line, v[q]);
            else
                _mm512_store_si512((void*)line, v[q]);
        }
    }
}

// The source rows s .. s + 63 turned into lanes (rows from s1 on repeat row s1 - 1), skipping
// the chunks that show none of them: four tiles turned one below the other, whose quarters then
// give each lane its 64 bytes, a whole line, in one store. Stores of 16 bytes to 16 lanes
// apart would each fetch a line.
ISA_AVX512 static void meltStripLanes(const MeltStrip* w, int32_t s)
{
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t n = 0; n < w->chunks; ++n) {
            const MeltChunk* c = &w->chunk[n];
            if (s >= c->s1 || s + meltGroup <= c->s0)
                continue;
            __m512i turned[4][4];  // per tile of the group, its four registers
            for (int32_t t = 0; t < 4; ++t) {
                int32_t row = s + meltTile * t;
                const uint8_t* from = w->moving + p * w->chroma + row * w->stride + 16 * n;
                meltAvx512Ahead(from, w->stride, n, meltGroup);
                __m512i v[4];
                if (row + meltTile <= w->s1) {
                    meltAvx512Load(from, w->stride, nullptr, v);
                } else {
                    int32_t clamped[16];
                    for (int32_t r = 0; r < 16; ++r)
                        clamped[r] = ((row + r < w->s1 ? row + r : w->s1 - 1) - row) * w->stride;
                    meltAvx512Load(from, 0, clamped, v);
                }
                meltAvx512Turn(v);
                // Kept only once turned: loaded straight into the group's array, every loaded
                // register was stored there too, three stores of 64 bytes per tile for nothing.
                for (int32_t i = 0; i < 4; ++i)
                    turned[t][i] = v[i];
            }
            uint8_t* lane = w->lanes + (2 * n + p) * 16 * w->length + meltPad + (s - w->s0);
            meltAvx512Regrouped<false>(turned, lane, w->length);
        }
}

// The lane bytes of chunk n's plane P for rows y .. y + 15, where every byte lies in the region
// and shows the moving picture, turned back into rows: every lane is read inside its rows, at
// offsets made once per strip, so no address waits on a vector.
template <int32_t P>
ISA_AVX512 static inline void meltStripMovingRows(const MeltStrip* w, int32_t n, int32_t y,
                                                 __m512i v[4])
{
    meltAvx512Load(w->lanes + y, 0, w->chunk[n].lane[P], v);
    meltAvx512Turn(v);
}

// The lane bytes of one kind for rows y .. y + 15 of chunk n's plane p, turned back into rows.
// A lane whose rows all lie off the moving picture is read at an end of its padding.
ISA_AVX512 static inline void meltStripRows(const MeltStrip* w, int32_t n, int32_t p, int32_t kind,
                                           int32_t y, __m512i v[4])
{
    __m512i a = _mm512_add_epi32(_mm512_loadu_si512((const void*)w->chunk[n].shift[kind]),
                                 _mm512_set1_epi32(y + meltPad - w->s0));
    a = _mm512_maskz_max_epi32(0xFFFF, a, _mm512_setzero_si512());
    a = _mm512_maskz_min_epi32(0xFFFF, a, _mm512_set1_epi32(w->length - 16));
    a = _mm512_add_epi32(_mm512_add_epi32(a, _mm512_loadu_si512((const void*)w->lane)),
                         _mm512_set1_epi32((2 * n + p) * 16 * w->length));
    int32_t at[16];
    _mm512_storeu_si512((void*)at, a);
    meltAvx512Load(w->lanes, 0, at, v);
    meltAvx512Turn(v);
}

// The bytes of rows y .. y + 3 (a register of four rows) whose column of the kind shows the
// moving picture.
ISA_AVX512 static inline __mmask64 meltStripShown(bool away, const MeltChunk* c, int32_t kind,
                                                 int32_t y)
{
    __m512i e = _mm512_loadu_si512((const void*)c->edge[kind]);
    static const int16_t rows01[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    __m512i y01 = _mm512_add_epi16(_mm512_set1_epi16((int16_t)y),
                                   _mm512_loadu_si512((const void*)rows01));
    __m512i y23 = _mm512_add_epi16(y01, _mm512_set1_epi16(2));
    __mmask32 a = away ? _mm512_cmpge_epi16_mask(y01, e) : _mm512_cmplt_epi16_mask(y01, e);
    __mmask32 b = away ? _mm512_cmpge_epi16_mask(y23, e) : _mm512_cmplt_epi16_mask(y23, e);
    return _mm512_kunpackd((__mmask64)b, (__mmask64)a);
}

// Into the background bg of rows y .. y + 15 of chunk n's chroma, the moving picture's bytes
// by the pairs' even columns where those show it and the odd ones do not.
ISA_AVX512 static inline void meltStripEven(const MeltStrip* w, int32_t n, int32_t y, __m512i bg[4])
{
    const MeltChunk* c = &w->chunk[n];
    __m512i even[4];
    meltStripRows(w, n, 1, 2, y, even);
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; ++i) {
        __mmask64 shown = _kandn_mask64(meltStripShown(w->away, c, 1, y + 4 * i),
                                        meltStripShown(w->away, c, 2, y + 4 * i));
        bg[i] = _mm512_mask_blend_epi8(shown, bg[i], even[i]);
    }
}

// Into the tile v of rows y .. y + h - 1 at to, of chunk c's plane p, the bytes outside the
// region that to holds, where the chunk lies on an edge of the region.
ISA_AVX512 static inline void meltStripKeep(const MeltChunk* c, int32_t p, const uint8_t* to,
                                           int32_t stride, int32_t h, __m512i v[4])
{
    if (c->whole[p])
        return;
    __m512i kept[4];
    meltAvx512LoadRows(to, stride, h, kept);
    __mmask64 inside = _load_mask64(const_cast<__mmask64*>(&c->inside[p]));
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; ++i)
        v[i] = _mm512_mask_blend_epi8(inside, kept[i], v[i]);
}

// The tile of rows y .. y + h - 1 of chunk n's plane p, showing the background, on an edge of
// the region.
ISA_AVX512 static void meltStripEdge(const MeltStrip* w, int32_t n, int32_t p, int32_t y, int32_t h)
{
    int32_t at = y * w->stride + p * w->chroma + 16 * n;
    uint8_t* to = w->work + at;
    const uint8_t* still = w->still + at;
    if (to == still)
        return;  // the background itself
    __m512i v[4];
    meltAvx512LoadRows(still, w->stride, h, v);
    meltStripKeep(&w->chunk[n], p, to, w->stride, h, v);
    meltAvx512StoreRows(v, to, w->stride, h);
}

// The tile of rows y .. y + h - 1 of chunk n's plane P showing the moving picture in every
// byte, or (Mixed) blended with the background row by row, a chroma byte taking its even
// column's choice where its odd column shows the background. Bytes outside the region keep
// their own. One function per plane and state, so that each keeps only its own work in the
// few registers of 32-bit code.
template <int32_t P, bool Mixed>
ISA_AVX512 static void meltStripDrawn(const MeltStrip* w, int32_t n, int32_t y, int32_t h)
{
    const MeltChunk* c = &w->chunk[n];
    int32_t at = y * w->stride + P * w->chroma + 16 * n;
    uint8_t* to = w->work + at;
    const uint8_t* still = w->still + at;
    meltAvx512Ahead(still, w->stride, n, meltTile);
    if (to != still)
        meltAvx512Ahead(to, w->stride, n, meltTile);
    __m512i v[4];
    if (Mixed || !c->whole[P])  // bytes off the region follow no lane
        meltStripRows(w, n, P, P, y, v);
    else
        meltStripMovingRows<P>(w, n, y, v);
    if (Mixed) {
        __m512i bg[4];
        meltAvx512LoadRows(still, w->stride, h, bg);
        if (P == 1)
            meltStripEven(w, n, y, bg);
#pragma GCC unroll 4
        for (int32_t i = 0; i < 4; ++i)
            v[i] = _mm512_mask_blend_epi8(meltStripShown(w->away, c, P, y + 4 * i), bg[i], v[i]);
    }
    meltStripKeep(c, P, to, w->stride, h, v);
    meltAvx512StoreRows(v, to, w->stride, h);
}

// The tile of rows y .. y + h - 1 of chunk n's plane p in the state it was found in.
ISA_AVX512 static void meltStripTile(const MeltStrip* w, int32_t n, int32_t p, int32_t y, int32_t h,
                                    int32_t state)
{
    if (state == meltBackground)
        meltStripEdge(w, n, p, y, h);
    else if (p == 0)
        (state == meltMixed ? meltStripDrawn<0, true> : meltStripDrawn<0, false>)(w, n, y, h);
    else
        (state == meltMixed ? meltStripDrawn<1, true> : meltStripDrawn<1, false>)(w, n, y, h);
}

// Rows y .. y + h - 1 of chunks n0 .. n1 - 1 of plane p, all whole and showing the
// background, copied row by row, each row asking for its bytes of the next band (as
// meltAvx512Ahead does).
ISA_AVX512 static void meltStripStill(const MeltStrip* w, int32_t n0, int32_t n1, int32_t p,
                                     int32_t y, int32_t h)
{
    int32_t at = y * w->stride + p * w->chroma + 16 * n0, n = 16 * (n1 - n0);
    uint32_t below = (uint32_t)(meltTile * w->stride);  // to the same row of the next band
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* to = w->work + at + r * w->stride;
        const uint8_t* from = w->still + at + r * w->stride;
        for (int32_t x = 0; x < n; x += 64) {
            __builtin_prefetch((const void*)((uintptr_t)from + below + (uint32_t)x), 0, 2);
            __builtin_prefetch((const void*)((uintptr_t)to + below + (uint32_t)x), 1, 2);
        }
        meltAvx512Copy(to, from, n);
    }
}

// Whether chunks n .. n + 3 of plane p fill whole lines of the work picture's rows y .. y + 15
// with the moving picture alone.
static inline bool meltStripQuad(const MeltStrip* w, int32_t n, int32_t p, int32_t y, int32_t h)
{
    if (!w->streamed || h != meltTile || n + 4 > w->chunks)
        return false;
    if ((((uintptr_t)w->work + (uint32_t)(y * w->stride + p * w->chroma + 16 * n)) & 63) != 0)
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        const MeltChunk* c = &w->chunk[n + i];
        if (!c->whole[p] || meltTileState(w->away, c, p, y, h) != meltMoving)
            return false;
    }
    return true;
}

// Rows y .. y + 15 of chunks n .. n + 3 of plane P, all showing the moving picture: the four
// tiles' rows regrouped into whole lines and streamed to memory. Nothing reads those lines
// again in this field, and a line written whole by a non-temporal store is not fetched first,
// as each line the cached stores of 16 bytes write is.
template <int32_t P>
ISA_AVX512 static void meltStripQuadDrawn(const MeltStrip* w, int32_t n, int32_t y)
{
    __m512i tile[4][4];  // per chunk, its rows turned back
    for (int32_t i = 0; i < 4; ++i)
        meltStripMovingRows<P>(w, n + i, y, tile[i]);
    meltAvx512Regrouped<true>(tile, w->work + y * w->stride + P * w->chroma + 16 * n, w->stride);
}

// The band of rows y .. y + h - 1, plane by plane and chunk by chunk; runs of whole chunks
// showing the background are copied row by row, and left as they are in the background
// itself; whole lines of the moving picture are streamed four chunks at a time.
ISA_AVX512 static void meltStripBand(const MeltStrip* w, int32_t y, int32_t h)
{
    for (int32_t p = 0; p < 2; ++p) {
        int32_t run = -1;  // the first chunk of a run showing the background
        for (int32_t n = 0; n < w->chunks; ++n) {
            const MeltChunk* c = &w->chunk[n];
            if (meltStripQuad(w, n, p, y, h)) {
                if (run >= 0)
                    meltStripStill(w, run, n, p, y, h);
                run = -1;
                (p == 0 ? meltStripQuadDrawn<0> : meltStripQuadDrawn<1>)(w, n, y);
                n += 3;
                continue;
            }
            int32_t state = meltTileState(w->away, c, p, y, h);
            if (state == meltBackground && c->whole[p]) {
                run = run < 0 && w->work != w->still ? n : run;
                continue;
            }
            if (run >= 0)
                meltStripStill(w, run, n, p, y, h);
            run = -1;
            meltStripTile(w, n, p, y, h, state);
        }
        if (run >= 0)
            meltStripStill(w, run, w->chunks, p, y, h);
    }
}

// The greatest shift of the strip's columns that show the moving picture at all (d < H).
static int32_t meltStripMost(const MeltStrip* w)
{
    int32_t most = 0;
    for (int32_t n = 0; n < w->chunks; ++n)
        most = w->chunk[n].dMost > most ? w->chunk[n].dMost : most;
    return most;
}

// The length of a lane holding source rows s0 .. s1 - 1, with its padding.
static inline int32_t meltLaneLength(int32_t s0, int32_t s1)
{
    int32_t rows = s1 > s0 ? s1 - s0 : 0;
    return ((rows + meltGroup - 1) & ~(meltGroup - 1)) + 2 * meltPad;
}

// The strip from chunk[0] on, of at most count chunks: as many as leave the lanes of the rows
// they show within meltStripBytes, and at least meltStripLeast. Each chunk learns where its
// lanes lie.
static void meltStripOf(MeltStrip* w, MeltChunk* chunk, int32_t count)
{
    int32_t s0 = chunk[0].s0, s1 = chunk[0].s1, n = 1;
    for (; n < count; ++n) {
        int32_t t0 = chunk[n].s0 < s0 ? chunk[n].s0 : s0;
        int32_t t1 = chunk[n].s1 > s1 ? chunk[n].s1 : s1;
        if (n >= meltStripLeast && (size_t)(n + 1) * 32 * (size_t)meltLaneLength(t0, t1) > meltStripBytes)
            break;
        s0 = t0;
        s1 = t1;
    }
    w->chunk = chunk;
    w->chunks = n;
    w->s0 = s0;
    w->s1 = s1;
    w->length = meltLaneLength(s0, s1);
    for (int32_t k = 0; k < 16; ++k)
        w->lane[k] = k * w->length;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t k = 0; k < 16; ++k)
                chunk[i].lane[kind][k] = ((2 * i + (kind == 0 ? 0 : 1)) * 16 + k) * w->length +
                                         meltPad - s0 + chunk[i].shift[kind][k];
}

// The rows y0 .. y1 - 1 that every column shows as background: in a melt-away those above its
// least edge, in a slide-in those below its greatest, cut at the bands' rows so that the
// bands drawn strip by strip are the others.
struct MeltStill {
    int32_t y0, y1;
};
static MeltStill meltStillRows(bool away, const MeltChunk* chunk, int32_t chunks, int32_t H)
{
    int32_t least = H, most = 0;
    for (int32_t n = 0; n < chunks; ++n)
        for (int32_t p = 0; p < 2; ++p) {
            least = chunk[n].lowAll[p] < least ? chunk[n].lowAll[p] : least;
            most = chunk[n].highAll[p] > most ? chunk[n].highAll[p] : most;
        }
    if (away)
        return {0, least & ~(meltTile - 1)};
    int32_t below = (most + meltTile - 1) & ~(meltTile - 1);
    return {below < H ? below : H, H};
}

// The background's rows y0 .. y1 - 1 across the whole region (w, a strip of every chunk): the
// whole chunks of each row in one copy, which the hardware foresees as one stream (so without
// meltStripStill's requests ahead, which cost here), and the chunks on the region's edges a
// band at a time.
ISA_AVX512 static void meltAvx512StillRows(const MeltStrip* w, int32_t y0, int32_t y1)
{
    if (w->work == w->still)
        return;
    for (int32_t p = 0; p < 2; ++p) {
        int32_t n0 = w->chunk[0].whole[p] ? 0 : 1, n1 = w->chunks;
        if (n1 > n0 && !w->chunk[n1 - 1].whole[p])
            --n1;
        for (int32_t y = y0; n1 > n0 && y < y1; ++y) {
            int32_t at = y * w->stride + p * w->chroma + 16 * n0;
            meltAvx512Copy(w->work + at, w->still + at, 16 * (n1 - n0));
        }
        for (int32_t y = y0; y < y1; y += meltTile) {
            int32_t h = y1 - y < meltTile ? y1 - y : meltTile;
            if (n0 == 1)
                meltStripEdge(w, 0, p, y, h);
            if (n1 < w->chunks)
                meltStripEdge(w, w->chunks - 1, p, y, h);
        }
    }
}

// The AVX-512 path's field: the shifts, the chunks and one strip's lanes in one block of memory,
// then strip by strip the lanes and the bands, a strip as wide as its rows leave room for, and
// last the rows all background. False, having drawn nothing, without the memory.
static bool meltDrawAvx512(const MeltField* m, const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t W = region->w, H = region->h, stride = work->width;
    int32_t first = region->x0 & ~15, chunks = (((region->x1 + 15) & ~15) - first) >> 4;
    // Room for the fewest chunks of the tallest strip, or for the budget if that is more.
    size_t lanesSize = (size_t)meltStripLeast * 32 * (size_t)meltLaneLength(0, H);
    if (lanesSize < (size_t)meltStripBytes)
        lanesSize = meltStripBytes;
    // The lanes from a multiple of 64 on, each line of a lane a whole line of memory.
    size_t size = 64 + lanesSize + (size_t)chunks * sizeof(MeltChunk) + (size_t)W * sizeof(int32_t);
    uint8_t* memory = (uint8_t*)malloc(size);
    if (memory == nullptr)
        return false;
    uint8_t* lanes = (uint8_t*)(((uintptr_t)memory + 63) & ~(uintptr_t)63);
    MeltChunk* chunk = (MeltChunk*)(lanes + lanesSize);
    int32_t* d = (int32_t*)(chunk + chunks);
    for (int32_t i = 0; i < W; ++i)
        d[i] = meltShift(m, i, W, H);
    for (int32_t n = 0; n < chunks; ++n)
        meltChunkOf(&chunk[n], m->away, d, region->x0, region->x1, first + 16 * n, H);
    int32_t top = region->y0 * stride + first;
    MeltStrip w;
    w.away = m->away;
    w.stride = stride;
    w.chroma = stride * work->height;
    w.lanes = lanes;
    // Streamed where the work picture is (see geometricStreamed), and wherever it is drawn in
    // place: no copy back then reads it from the cache. Only rows of whole lines can be.
    w.streamed = (geometricStreamed(work) || work->data == m->still->data ||
                  work->data == m->moving->data) &&
                 (stride & 63) == 0;
    // The rows all background are left to one pass over the whole width at the end: a
    // melt-away's lanes read those rows of the moving picture, which may be the work picture.
    MeltStill still = meltStillRows(m->away, chunk, chunks, H);
    int32_t yFirst = m->away ? still.y1 : 0, yEnd = m->away ? H : still.y0;
    for (int32_t n0 = 0; n0 < chunks; n0 += w.chunks) {
        meltStripOf(&w, chunk + n0, chunks - n0);
        w.work = work->data + top + 16 * n0;
        w.still = m->still->data + top + 16 * n0;
        w.moving = m->moving->data + top + 16 * n0;
        // Each band once the source rows it shows are in the lanes, up to y + 15 - d in a
        // melt-away (before the band draws over them) and y + 15 + d in a slide-in.
        int32_t ahead = m->away ? 0 : meltStripMost(&w);
        int32_t s = w.s0;
        for (int32_t y = yFirst; y < yEnd; y += meltTile) {
            for (; s < w.s1 && s < y + meltTile + ahead; s += meltGroup)
                meltStripLanes(&w, s);
            meltStripBand(&w, y, H - y < meltTile ? H - y : meltTile);
        }
    }
    w.chunk = chunk;
    w.chunks = chunks;
    w.work = work->data + top;
    w.still = m->still->data + top;
    meltAvx512StillRows(&w, still.y0, still.y1);
    if (w.streamed)
        _mm_sfence();  // the streamed lines reach memory before the caller reads the picture
    free(memory);
    return true;
}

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
