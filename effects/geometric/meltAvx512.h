// meltAvx512.h -- the thaw's AVX-512 path (geometricIsa.h), beside the row-ordered SSE2 path of
// melt.cpp that it must equal byte for byte. melt.cpp includes it after the field's course and
// that path, whose definitions (MeltField, meltShift, the slices' sizes) it uses; nothing else
// includes it.
//
// The path draws strip by strip of the region's columns, each strip in row order: the moving
// picture's rows that a band of the strip shows are turned, a tile at a time, into lanes, and
// the band is drawn as soon as they are there, each of its tiles turned back out of the lanes
// where its columns show the moving picture and blended with the background by a mask per row.
// Turning and drawing walk the pictures row after row and share the memory's time; a strip's
// lanes stay in the level-2 cache, where those of the whole width would not; and each band asks
// for its rows of the next band, which the hardware does not foresee. A tile is turned inside
// four 64-byte registers (four of its rows, or lanes, in each) by eight unpacks and four byte
// permutes, where the SSE2 turn takes 64 unpacks and spills in the eight registers of 32-bit
// code. Since the lanes hold every moving byte a band shows before the band is drawn, the
// drawing may write over the moving picture itself.
//
// What its shape rests on: whole lines of the moving picture are streamed where the work
// picture is drawn in place or streamed, which leaves the caches to the lanes; the requests for
// lines ahead (meltAvx512Ahead) are forced inline, since as calls the compiler drops them as
// without effect, and they ask for the lanes' next group of rows rather than the next tile,
// since a slide-in's incoming picture is not in the cache; the lanes are loaded 16 bytes at a
// time, as whole lines of four chunks regrouped by quarters before the turn cost as much as
// the loads they save; each tile is turned once, by unpacks inside quarters and one-register
// permutes, cheaper than permutes from two registers; the rows every column shows as background
// are copied in whole rows after the strips, one stream the hardware foresees, not a strip's
// width at a time; and the lanes are not kept in a ring of rows, since what they wait on is the
// memory's time, not where they lie.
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
#pragma once
#include <immintrin.h>
#include <stdint.h>
#include <stdlib.h>

#include "geometricIsa.h"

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
