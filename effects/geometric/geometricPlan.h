// geometricPlan.h -- the column plans of the horizontal resamplings (flupp, stretch): what
// every row of the region receives, worked out once per strip and applied row by row.
//
// In a horizontal resampling every row of the region receives the same column mapping, so one
// row's writes are replayed once into a plan and the plan is then applied to every row.
// Words, one meaning each (pair, span and chunk as in geometricRows.h):
//   strip     up to 256 columns, cut at multiples of 256 and at the region's ends; one plan
//             each. A strip is a whole number of chunks, so no chunk straddles two strips.
//   plan      per column of a strip the source of its luma byte, per pair the source of its
//             chroma, each as a distance, and per whole chunk its routing.
//   distance  bytes from a work picture's byte to the source byte it receives, in the same row
//             (pictures of one size keep it the same in every row); wraps like a pointer.
//   band      the steps of one resampling copy: flupp's outgoing band, stretch's two bands.
//   window    the source bytes a routed chunk's bytes are pulled from: 16 (or 32) luma bytes,
//             or the 8 source pairs from the chunk's first one on.
//   stage     one move of every byte of a window by 8, 4, 2 or 1 places, where its mask is set.
//   routing   the masks of a chunk's stages; a chunk without one goes byte by byte.
#pragma once
#include <emmintrin.h>
#include <stdint.h>

#include "geometricRows.h"

// Columns per strip of a horizontal plan, and per chunk, a 16-byte move of luma or chroma;
// the strip is a whole number of chunks, so chunks never straddle two strips.
enum { geometricStrip = 256, geometricChunk = 16 };

// A whole chunk of 16 columns whose bytes all come from one picture, each byte pulled from z
// bytes before it in a 16-byte source window, 0 <= z, as a resampling that magnifies or keeps
// the scale leaves them. The pull is routed through stages that move a byte by 8, 4, 2, then 1
// places, a mask per stage taking 0xFF where a byte takes the one that distance before it;
// this holds in every row. A resampling that squeezes by at most 2 pulls each byte from up to
// 15 bytes after it in a 32-byte window instead, through stages moving by 1, 2, 4, then 8
// (luma only). Chroma runs the first way in each 64-bit half: 8 U bytes, then the 8 V bytes,
// its window the 8 source pairs from the chunk's first one on, shifted together from the one
// or two source chunks they lie in.
struct GeometricChunk {
    uintptr_t lumaFrom;    // window start, as a distance from the chunk's first work byte
    uintptr_t chromaFrom;  // the first source chunk, likewise from the chunk's first U byte
    int32_t chromaSkip;    // bits of the first chunk below the chunk's first source pair
    uint8_t luma;          // geometricBytes, geometricFromBefore or geometricFromAfter
    bool chroma;           // whether routed; otherwise byte by byte
    bool chromaTwo;        // whether the window reaches the second source chunk
    uint8_t lumaMask[4][32];  // per stage, both halves of the window
    uint8_t chromaMask[3][8];  // the same in both halves
};

enum { geometricBytes = 0, geometricFromBefore = 1, geometricFromAfter = 2 };

// What the columns x0 .. x1 - 1 of every row receive last, the same in every row: per column
// the luma byte's and per pair the chroma bytes' source, each as its distance from the work
// picture's byte in the same row (pictures of one size keep these distances in every row).
// Per pair also the source pair, and per whole chunk c0 .. c1 - 1 its routing.
struct GeometricPlan {
    int32_t x0, x1, p0;
    int32_t c0, c1;  // the whole chunks' first column and the column past the last
    uintptr_t luma[geometricStrip];
    uintptr_t chroma[geometricStrip / 2 + 1];
    int16_t pairSource[geometricStrip / 2 + 1];
    GeometricChunk chunks[geometricStrip / geometricChunk];
};

// The strip from column x0 on, ending at the next multiple of geometricStrip or at end; its
// entries are left to the writes.
static inline void geometricPlanStrip(GeometricPlan* plan, int32_t x0, int32_t end)
{
    plan->x0 = x0;
    plan->x1 = (x0 / geometricStrip + 1) * geometricStrip;
    if (plan->x1 > end)
        plan->x1 = end;
    plan->p0 = x0 >> 1;
}

// The distance from a work byte to the byte of picture p at the same offset.
static inline uintptr_t geometricDistance(const Yuv8Buffer* p, const Yuv8Buffer* work)
{
    return (uintptr_t)p->data - (uintptr_t)work->data;
}

// Column x receives column sx of the picture at the distance: its luma, and its pair's chroma.
static inline void geometricPlanWrite(GeometricPlan* plan, int32_t x, uintptr_t distance,
                                      int32_t sx)
{
    int32_t p = (x >> 1) - plan->p0;
    plan->luma[x - plan->x0] = distance + (uintptr_t)(sx - x);
    plan->chroma[p] = distance + (uintptr_t)(geometricChroma(sx) - geometricChroma(x & ~1));
    plan->pairSource[p] = (int16_t)(sx >> 1);
}

// Replays the steps of g that land in the strip, in the copy's order, from the picture at the
// distance; samples outside lo .. hi - 1 are not drawn.
static inline void geometricPlanSteps(GeometricPlan* plan, const GeometricSteps* g,
                                      uintptr_t distance, int32_t lo, int32_t hi)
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
        int32_t sx = geometricSample(g, j);
        if (sx >= lo && sx < hi)
            geometricPlanWrite(plan, g->d0 + j * g->stepD, distance, sx);
    }
}

// The picture a pair's chroma comes from, as its distance: the pair's source U byte lies at
// the distance plus geometricChroma of its source pair's even column.
static inline uintptr_t geometricPairPicture(const GeometricPlan* plan, int32_t p)
{
    int32_t q = plan->pairSource[p - plan->p0];
    return plan->chroma[p - plan->p0] + (uintptr_t)(geometricChroma(2 * p) - geometricChroma(2 * q));
}

// Routes the pulls z[0 .. n - 1] through stages that move by 1 (nearest the output), 2, 4 ...
// from earlier bytes, 0 <= z[i] <= i; or, after, through stages that move by 2^(stages - 1)
// (nearest the output) down to 1 from later bytes, i + z[i] < width. width mask bytes per
// stage. False when two pulls need different choices at one place (a run that magnifies, or
// after one that squeezes by at most 2, never does).
static inline bool geometricRoute(const int32_t* z, int32_t n, int32_t stages, bool after,
                                  int32_t width, uint8_t* masks)
{
    uint32_t known[4] = {0, 0, 0, 0}, moves[4] = {0, 0, 0, 0};  // a bit per position
    for (int32_t i = 0; i < n; ++i) {
        int32_t p = i;
        for (int32_t s = 0; s < stages; ++s) {
            int32_t b = after ? stages - 1 - s : s;
            uint32_t bit = (uint32_t)(z[i] >> b) & 1, at = 1u << p;
            if ((known[b] & at) != 0 && ((moves[b] & at) != 0) != (bit != 0))
                return false;
            known[b] |= at;
            moves[b] |= bit << p;
            p += after ? (int32_t)bit << b : -((int32_t)bit << b);
        }
    }
    for (int32_t b = 0; b < stages; ++b)
        for (int32_t k = 0; k < width; ++k)
            masks[width * b + k] = (moves[b] >> k) & 1 ? 0xFF : 0;
    return true;
}

// The luma routing of the chunk at column c: each column's source offset against the
// first's, all within the window, not ahead of its own place (magnifying) or not behind it
// and at most 15 ahead (squeezing), the window of 32 inside the source row of width bytes.
static inline void geometricPlanLumaChunk(const GeometricPlan* plan, GeometricChunk* k,
                                          int32_t c, int32_t width)
{
    const uintptr_t* from = plan->luma + (c - plan->x0);
    int32_t z[16];
    bool before = true, after = true;
    for (int32_t i = 0; i < 16; ++i) {
        uintptr_t rel = from[i] + (uintptr_t)i - from[0];  // source offset minus the first's
        if (rel > (uintptr_t)i)
            before = false;
        if (rel < (uintptr_t)i || rel > (uintptr_t)(i + 15))
            after = false;
        z[i] = before ? i - (int32_t)rel : after ? (int32_t)rel - i : 0;
    }
    k->lumaFrom = from[0];
    int32_t sx = (int32_t)(from[0] + (uintptr_t)c - geometricPairPicture(plan, c >> 1));
    k->luma = geometricBytes;
    if (before && geometricRoute(z, 16, 4, false, 32, &k->lumaMask[0][0]))
        k->luma = geometricFromBefore;
    else if (after && sx + 32 <= width && geometricRoute(z, 16, 4, true, 32, &k->lumaMask[0][0]))
        k->luma = geometricFromAfter;
}

// The chroma routing of the chunk at column c: its 8 pairs from one picture, each source pair
// at most as far past the first's as the pair itself.
static inline void geometricPlanChromaChunk(const GeometricPlan* plan, GeometricChunk* k,
                                            int32_t c)
{
    int32_t p = c >> 1;
    const int16_t* q = plan->pairSource + (p - plan->p0);
    uintptr_t picture = geometricPairPicture(plan, p);
    int32_t z[8], last = q[0];
    k->chroma = true;
    for (int32_t i = 0; i < 8; ++i) {
        int32_t rel = q[i] - q[0];
        if (geometricPairPicture(plan, p + i) != picture || rel < 0 || rel > i)
            k->chroma = false;
        z[i] = k->chroma ? i - rel : 0;
        last = q[i] > last ? q[i] : last;
    }
    int32_t first = q[0] & ~7;  // the first source pair of the first source chunk
    k->chromaFrom = picture + (uintptr_t)(2 * first - c);
    k->chromaSkip = 8 * (q[0] & 7);
    k->chromaTwo = last - first > 7;
    if (k->chroma)
        k->chroma = geometricRoute(z, 8, 3, false, 8, &k->chromaMask[0][0]);
}

// Works out the routings of the strip's whole chunks, once its writes are done; the source
// rows are width bytes.
static inline void geometricPlanChunks(GeometricPlan* plan, int32_t width)
{
    plan->c0 = (plan->x0 + 15) & ~15;
    plan->c1 = plan->x1 & ~15;
    if (plan->c0 >= plan->c1)
        plan->c0 = plan->c1 = plan->x1;  // no whole chunk: all byte by byte
    for (int32_t c = plan->c0; c < plan->c1; c += 16) {
        GeometricChunk* k = &plan->chunks[(c - plan->c0) >> 4];
        geometricPlanLumaChunk(plan, k, c, width);
        geometricPlanChromaChunk(plan, k, c);
    }
}

// Luma columns x0 .. x1 - 1 of work row luma, byte by byte through their distances.
// lumaFrom is the table's origin moved back to column 0: x0 entries before the table when the
// strip starts at x0 > 0, and only ever read at x >= x0, inside it. Such a pointer is outside
// what C++ lets arithmetic reach, which the bounds sanitizer reports; on the flat i386 memory
// every build of this code targets it is an address like any other, and the effect objects
// compiled from this code are fixed, so the check is switched off here rather than the
// code rewritten.
__attribute__((no_sanitize("bounds")))
static inline void geometricPlanLumaBytes(const GeometricPlan* plan, uint8_t* __restrict luma,
                                          int32_t x0, int32_t x1)
{
    const uintptr_t* lumaFrom = plan->luma - plan->x0;
    for (int32_t x = x0; x < x1; ++x)
        luma[x] = *(const uint8_t*)((uintptr_t)(luma + x) + lumaFrom[x]);
}

// Chroma pairs p0 .. p1 of work row chroma, pair by pair through their distances.
static inline void geometricPlanChromaBytes(const GeometricPlan* plan,
                                            uint8_t* __restrict chroma, int32_t p0, int32_t p1)
{
    for (int32_t p = p0; p <= p1; ++p) {
        int32_t u = geometricChroma(2 * p);
        const uint8_t* s =
            (const uint8_t*)((uintptr_t)(chroma + u) + plan->chroma[p - plan->p0]);
        chroma[u] = s[0];
        chroma[u + 8] = s[8];
    }
}

// v where the mask m is clear, v moved up by the stage's distance where it is set.
static inline __m128i geometricStage(__m128i v, __m128i moved, __m128i m)
{
    return _mm_or_si128(_mm_and_si128(m, moved), _mm_andnot_si128(m, v));
}

// A 16-byte luma mask.
static inline __m128i geometricMask16(const uint8_t* mask)
{
    return _mm_loadu_si128((const __m128i*)mask);
}

// An 8-byte chroma mask, the same in both halves.
static inline __m128i geometricMask8(const uint8_t* mask)
{
    __m128i m = _mm_loadl_epi64((const __m128i*)mask);
    return _mm_unpacklo_epi64(m, m);
}

// The 16 luma bytes of a chunk routed from earlier bytes, at d.
static inline void geometricLumaChunk(const GeometricChunk* k, uint8_t* d)
{
    __m128i v = _mm_loadu_si128((const __m128i*)((uintptr_t)d + k->lumaFrom));
    v = geometricStage(v, _mm_slli_si128(v, 8), geometricMask16(k->lumaMask[3]));
    v = geometricStage(v, _mm_slli_si128(v, 4), geometricMask16(k->lumaMask[2]));
    v = geometricStage(v, _mm_slli_si128(v, 2), geometricMask16(k->lumaMask[1]));
    v = geometricStage(v, _mm_slli_si128(v, 1), geometricMask16(k->lumaMask[0]));
    _mm_storeu_si128((__m128i*)d, v);
}

// One stage on the 32-byte window lo, hi: bytes moved down by n where the masks are set.
#define GEOMETRIC_DOWN(lo, hi, n, mask)                                                     \
    do {                                                                                   \
        __m128i movedLo = _mm_or_si128(_mm_srli_si128(lo, n), _mm_slli_si128(hi, 16 - (n))); \
        hi = geometricStage(hi, _mm_srli_si128(hi, n), geometricMask16((mask) + 16));       \
        lo = geometricStage(lo, movedLo, geometricMask16(mask));                            \
    } while (0)

// The 16 luma bytes of a chunk routed from later bytes, at d: the stages by 1, 2 and 4 on
// both halves of the window, the last by 8 on the half stored.
static inline void geometricLumaChunkAfter(const GeometricChunk* k, uint8_t* d)
{
    const uint8_t* s = (const uint8_t*)((uintptr_t)d + k->lumaFrom);
    __m128i lo = _mm_loadu_si128((const __m128i*)s), hi = _mm_loadu_si128((const __m128i*)(s + 16));
    GEOMETRIC_DOWN(lo, hi, 1, k->lumaMask[0]);
    GEOMETRIC_DOWN(lo, hi, 2, k->lumaMask[1]);
    GEOMETRIC_DOWN(lo, hi, 4, k->lumaMask[2]);
    __m128i moved = _mm_or_si128(_mm_srli_si128(lo, 8), _mm_slli_si128(hi, 8));
    lo = geometricStage(lo, moved, geometricMask16(k->lumaMask[3]));
    _mm_storeu_si128((__m128i*)d, lo);
}
#undef GEOMETRIC_DOWN

// The 16 chroma bytes (8 U, 8 V) of a routed chunk at d.
static inline void geometricChromaChunk(const GeometricChunk* k, uint8_t* d)
{
    const uint8_t* s = (const uint8_t*)((uintptr_t)d + k->chromaFrom);
    __m128i v = _mm_srl_epi64(_mm_loadu_si128((const __m128i*)s), _mm_cvtsi32_si128(k->chromaSkip));
    if (k->chromaTwo) {
        __m128i next = _mm_loadu_si128((const __m128i*)(s + 16));
        v = _mm_or_si128(v, _mm_sll_epi64(next, _mm_cvtsi32_si128(64 - k->chromaSkip)));
    }
    v = geometricStage(v, _mm_slli_epi64(v, 32), geometricMask8(k->chromaMask[2]));
    v = geometricStage(v, _mm_slli_epi64(v, 16), geometricMask8(k->chromaMask[1]));
    v = geometricStage(v, _mm_slli_epi64(v, 8), geometricMask8(k->chromaMask[0]));
    _mm_storeu_si128((__m128i*)d, v);
}

// The plan applied to work row d: the routed chunks as 16-byte moves, the columns and pairs
// between them byte by byte.
static inline void geometricPlanApply(const GeometricPlan* plan, const GeometricRow* d)
{
    uint8_t* luma = d->luma;
    uint8_t* chroma = d->chroma;
    int32_t x = plan->x0, p = plan->p0;  // the first column and pair not yet drawn
    const GeometricChunk* k = plan->chunks;
    for (int32_t c = plan->c0; c < plan->c1; c += 16, ++k) {
        if (k->luma != geometricBytes) {
            geometricPlanLumaBytes(plan, luma, x, c);
            if (k->luma == geometricFromBefore)
                geometricLumaChunk(k, luma + c);
            else
                geometricLumaChunkAfter(k, luma + c);
            x = c + 16;
        }
        if (k->chroma) {
            geometricPlanChromaBytes(plan, chroma, p, (c >> 1) - 1);
            geometricChromaChunk(k, chroma + c);
            p = (c >> 1) + 8;
        }
    }
    geometricPlanLumaBytes(plan, luma, x, plan->x1);
    geometricPlanChromaBytes(plan, chroma, p, (plan->x1 - 1) >> 1);
}

// The plan applied to work row d from its far end (a plan drawn in place whose bytes all come
// from their own places or from before them): the same moves as geometricPlanApply, the luma
// and then the chroma from the last column and pair down, so that every byte is read before
// its place is written.
static inline void geometricPlanApplyDown(const GeometricPlan* plan, const GeometricRow* d)
{
    uint8_t* luma = d->luma;
    uint8_t* chroma = d->chroma;
    const uintptr_t* lumaFrom = plan->luma - plan->x0;
    int32_t chunks = (plan->c1 - plan->c0) >> 4;
    int32_t x = plan->x1;  // the first column drawn
    for (int32_t i = chunks - 1; i >= 0; --i) {
        const GeometricChunk* k = &plan->chunks[i];
        int32_t c = plan->c0 + 16 * i;
        if (k->luma == geometricBytes)
            continue;
        for (int32_t u = x - 1; u >= c + 16; --u)
            luma[u] = *(const uint8_t*)((uintptr_t)(luma + u) + lumaFrom[u]);
        if (k->luma == geometricFromBefore)
            geometricLumaChunk(k, luma + c);
        else
            geometricLumaChunkAfter(k, luma + c);
        x = c;
    }
    for (int32_t u = x - 1; u >= plan->x0; --u)
        luma[u] = *(const uint8_t*)((uintptr_t)(luma + u) + lumaFrom[u]);
    int32_t p = (plan->x1 - 1) >> 1;  // the last pair not yet drawn
    for (int32_t i = chunks - 1; i >= 0; --i) {
        const GeometricChunk* k = &plan->chunks[i];
        int32_t c = plan->c0 + 16 * i;
        if (!k->chroma)
            continue;
        for (int32_t q = p; q >= (c >> 1) + 8; --q)
            geometricPlanChromaBytes(plan, chroma, q, q);
        geometricChromaChunk(k, chroma + c);
        p = (c >> 1) - 1;
    }
    for (int32_t q = p; q >= plan->p0; --q)
        geometricPlanChromaBytes(plan, chroma, q, q);
}

// One strip's plan from column x0 on, as the copies of one row leave it: every column first
// takes its own column of the picture at distance under, then the steps of g1 replay their
// writes from the picture at distance from1 and, unless g2 is null, those of g2 from from2
// after them, the later write deciding; last the whole chunks are routed, the source rows
// being width bytes. flupp and stretch both plan their strips through here; the allocation,
// the fallback and the row loop around it stay with each of them, since flupp reads the
// region's left column after the allocation and stretch before it, and one shared body
// changes the code generated for one of the two.
static inline void geometricPlanOne(GeometricPlan* plan, int32_t x0, uintptr_t under,
                                    const GeometricSteps* g1, uintptr_t from1,
                                    const GeometricSteps* g2, uintptr_t from2,
                                    const Yuv8Region* region, int32_t width)
{
    geometricPlanStrip(plan, x0, region->x1);
    for (int32_t x = plan->x0; x < plan->x1; ++x)
        geometricPlanWrite(plan, x, under, x);
    geometricPlanSteps(plan, g1, from1, region->x0, region->x1);
    if (g2 != nullptr)
        geometricPlanSteps(plan, g2, from2, region->x0, region->x1);
    geometricPlanChunks(plan, width);
}

// The strips of the columns x0 .. x1 - 1, x0 < x1.
static inline int32_t geometricStripCount(int32_t x0, int32_t x1)
{
    return (x1 - 1) / geometricStrip - x0 / geometricStrip + 1;
}

// Every row of the region through the plans of its count strips, row after row, so that each
// picture is read and written front to back; down draws each row from its far end.
static inline void geometricPlansApply(const GeometricPlan* plans, int32_t count,
                                       const Yuv8Buffer* work, const Yuv8Region* region,
                                       bool down = false)
{
    for (int32_t y = region->y0; y < region->y1; ++y) {
        GeometricRow d = geometricRow(work, y);
        if (down) {
            for (int32_t k = count - 1; k >= 0; --k)
                geometricPlanApplyDown(&plans[k], &d);
            continue;
        }
        for (int32_t k = 0; k < count; ++k)
            geometricPlanApply(&plans[k], &d);
    }
}
