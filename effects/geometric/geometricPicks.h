// geometricPicks.h -- the AVX-512 path of the horizontal plans (geometricPlan.h): every row of
// the region gathered 64 bytes at a time with AVX-512 byte permutes, where the SSE2 path
// routes 16-byte chunks through shift stages and leaves the others byte by byte.
//
// A plan gives every work byte of a row the distance to its source byte; the picks replay
// those distances as gathers. A squeezed band (pull, where one band squeezes the whole width
// into the split) leaves most chunks unroutable and byte by byte on the SSE2 path; a pick
// gathers any 64 bytes of a window in one permute, so a quad costs a pick per 128 source bytes
// its bytes reach into. wipes-bench against the memory pass beside it, SSE2 plans -> picks:
// pull left/right 8.4 - 8.8 x -> 1.3 - 1.9 x at 1920 x 1080 and 4.0 - 5.1 x -> 1.2 - 1.8 x at
// 3840 x 2160; flap left/right 3.2 - 5.0 x -> 1.0 - 1.6 x and 1.9 - 2.7 x -> 1.3 - 1.7 x (a
// shared machine: ratios of one run, each beside its own baseline).
//
// Words, one meaning each (chunk, strip, plan, distance and window as in geometricRows.h and
// geometricPlan.h):
//   quad    the 64 bytes of one plane of a row from a multiple of 64 on: four chunks, one
//           register. Strips are cut at multiples of 256, so a quad lies in one strip.
//   pick    a window of 128 bytes, read as two masked 64-byte loads (only the bytes the quad
//           takes, so nothing beyond what the byte-by-byte path reads is touched), and per
//           byte of the quad the window byte it takes, with the mask of the bytes it gives.
#pragma once
#include <immintrin.h>
#include <stdint.h>
#include <stdlib.h>

#include "geometricIsa.h"
#include "geometricPlan.h"

enum { geometricQuad = 64, geometricPickWindow = 128 };

struct GeometricPick {
    uintptr_t from;     // window start, as a distance from the quad's first work byte
    uint64_t take;      // the quad's bytes this pick gives
    uint64_t load[2];   // the window's bytes read, per half
    uint8_t index[geometricQuad];  // per byte given, its place in the window
};

// One quad of a row: its plane and offset within the plane's row, the bytes the plan draws and
// its picks first .. end - 1 in the field's list.
struct GeometricQuad {
    int32_t offset;
    bool chroma;
    uint64_t store;
    int32_t first, end;
};

// The source of quad byte i of the plane: its distance from the quad's first work byte, or
// false when the plan does not draw that byte. Chroma byte u of a row is the U (u & 15 < 8)
// or V byte of pair (u & ~15) / 2 + (u & 7).
static inline bool geometricQuadSource(const GeometricPlan* plan, bool chroma, int32_t at,
                                       uintptr_t* from)
{
    if (!chroma) {
        if (at < plan->x0 || at >= plan->x1)
            return false;
        *from = plan->luma[at - plan->x0];
        return true;
    }
    int32_t p = (at & ~15) / 2 + (at & 7);
    if (p < plan->p0 || p > (plan->x1 - 1) >> 1)
        return false;
    *from = plan->chroma[p - plan->p0];
    return true;
}

// Fills the picks of the quad at offset of the plane (into picks from *count on, when picks is
// not null) and counts them: byte by byte, each byte taken by the first pick whose window holds
// its source, else by a new pick whose window starts at it.
static inline GeometricQuad geometricQuadPicks(const GeometricPlan* plan, bool chroma,
                                               int32_t offset, GeometricPick* picks,
                                               int32_t* count)
{
    GeometricQuad q = {offset, chroma, 0, *count, *count};
    uintptr_t starts[geometricQuad];  // the windows opened, in order
    int32_t opened = 0;
    for (int32_t i = 0; i < geometricQuad; ++i) {
        uintptr_t from;
        if (!geometricQuadSource(plan, chroma, offset + i, &from))
            continue;
        uintptr_t at = from + (uintptr_t)i;  // the source byte, from the quad's first work byte
        q.store |= 1ull << i;
        int32_t k = 0;
        while (k < opened && at - starts[k] >= geometricPickWindow)
            ++k;
        if (k == opened) {
            starts[opened++] = at;
            if (picks != nullptr) {
                GeometricPick* fresh = &picks[q.first + k];
                fresh->from = at;
                fresh->take = fresh->load[0] = fresh->load[1] = 0;
                for (int32_t j = 0; j < geometricQuad; ++j)
                    fresh->index[j] = 0;
            }
        }
        if (picks != nullptr) {
            GeometricPick* pk = &picks[q.first + k];
            uint32_t w = (uint32_t)(at - starts[k]);
            pk->take |= 1ull << i;
            pk->load[w >> 6] |= 1ull << (w & 63);
            pk->index[i] = (uint8_t)w;
        }
    }
    q.end = q.first + opened;
    *count = q.end;
    return q;
}

// The quads of a field's strips and their picks, in the order the rows are drawn.
struct GeometricPicks {
    GeometricQuad* quads;
    int32_t quadCount;
    GeometricPick* picks;
};

// The quads of one strip's plan, both planes, luma first (into quads and picks when picks is
// not null); the quad count and the pick count go on from *quadCount and *pickCount.
static inline void geometricStripQuads(const GeometricPlan* plan, GeometricQuad* quads,
                                       GeometricPick* picks, int32_t* quadCount,
                                       int32_t* pickCount)
{
    int32_t lumaEnd = plan->x1, chromaEnd = ((2 * (((plan->x1 - 1) >> 1))) & ~15) + 16;
    for (int32_t plane = 0; plane < 2; ++plane) {
        int32_t from = plane == 0 ? plan->x0 : 2 * plan->p0, end = plane == 0 ? lumaEnd : chromaEnd;
        for (int32_t q = from & ~(geometricQuad - 1); q < end; q += geometricQuad) {
            GeometricQuad quad = geometricQuadPicks(plan, plane == 1, q, picks, pickCount);
            if (quads != nullptr)
                quads[*quadCount] = quad;
            ++*quadCount;
        }
    }
}

// The picks of the count plans, or false without memory for them; geometricPicksFree gives
// the memory back.
static inline bool geometricPicksOf(const GeometricPlan* plans, int32_t count, GeometricPicks* g)
{
    int32_t quadCount = 0, pickCount = 0;
    for (int32_t k = 0; k < count; ++k)
        geometricStripQuads(&plans[k], nullptr, nullptr, &quadCount, &pickCount);
    g->quads = (GeometricQuad*)malloc((size_t)quadCount * sizeof(GeometricQuad));
    g->picks = (GeometricPick*)malloc((size_t)(pickCount > 0 ? pickCount : 1) * sizeof(GeometricPick));
    if (g->quads == nullptr || g->picks == nullptr) {
        free(g->quads);
        free(g->picks);
        return false;
    }
    g->quadCount = pickCount = 0;
    for (int32_t k = 0; k < count; ++k)
        geometricStripQuads(&plans[k], g->quads, g->picks, &g->quadCount, &pickCount);
    return true;
}

static inline void geometricPicksFree(GeometricPicks* g)
{
    free(g->quads);
    free(g->picks);
}

// One quad of work row plane d (luma or chroma row): the picks' permutes merged, the plan's
// bytes stored at out (d itself, or the same place of a row drawn aside). Each window is also
// fetched ahead bytes on, where a later row will read it.
ISA_AVX512 static inline void geometricQuadApply(
    const GeometricQuad* q, const GeometricPick* picks, const uint8_t* d, uint8_t* out,
    int32_t ahead)
{
    __m512i v = _mm512_setzero_si512();
    for (int32_t k = q->first; k < q->end; ++k) {
        const GeometricPick* pk = &picks[k];
        const uint8_t* s = (const uint8_t*)((uintptr_t)d + pk->from);
        _mm_prefetch((const char*)((uintptr_t)s + (uintptr_t)ahead), _MM_HINT_T0);
        _mm_prefetch((const char*)((uintptr_t)s + (uintptr_t)ahead + 64), _MM_HINT_T0);
        __m512i lo = _mm512_maskz_loadu_epi8(pk->load[0], s);
        __m512i hi = _mm512_maskz_loadu_epi8(pk->load[1], s + geometricQuad);
        __m512i index = _mm512_loadu_si512((const void*)pk->index);
        v = _mm512_mask_mov_epi8(v, pk->take, _mm512_permutex2var_epi8(lo, index, hi));
    }
    _mm512_mask_storeu_epi8(out, q->store, v);
}

// Every row of the region through the picks, row after row; down takes each row's quads from
// the last (each plane's quads then go from its far end). With a row aside (aside not null,
// in place), each row is drawn there in the usual order from the row itself, then its region
// copied over the row. Every window is fetched two rows ahead: each row starts windows afresh,
// which the prefetchers find late, and they do not follow the masked loads (wipes-bench's
// pictures at 3840 x 2160, the pull from the left and from the right in place, paired runs on
// a shared machine: 0.85 - 0.91 of the time without; at 1920 x 1080, where only pictures too
// large for the caches asked ahead before, the flap to the right 1.31 - 1.85 -> 1.11 - 1.48 x
// and the pull to the right 1.45 - 1.87 -> 1.29 - 1.47 x the memory pass).
ISA_AVX512 static void geometricPicksApply(
    const GeometricPicks* g, const Yuv8Buffer* work, const Yuv8Region* region, bool down,
    GeometricRow* aside)
{
    int32_t ahead = 2 * work->width;
    for (int32_t y = region->y0; y < region->y1; ++y) {
        GeometricRow d = geometricRow(work, y);
        if (aside != nullptr) {
            for (int32_t k = 0; k < g->quadCount; ++k) {
                const GeometricQuad* q = &g->quads[k];
                const uint8_t* at = (q->chroma ? d.chroma : d.luma) + q->offset;
                geometricQuadApply(q, g->picks, at, (q->chroma ? aside->chroma : aside->luma) + q->offset,
                                   ahead);
            }
            geometricCopySpan(aside, &d, region->x0, region->x1);
            continue;
        }
        if (down) {
            for (int32_t k = g->quadCount - 1; k >= 0; --k) {
                const GeometricQuad* q = &g->quads[k];
                uint8_t* at = (q->chroma ? d.chroma : d.luma) + q->offset;
                geometricQuadApply(q, g->picks, at, at, ahead);
            }
            continue;
        }
        for (int32_t k = 0; k < g->quadCount; ++k) {
            const GeometricQuad* q = &g->quads[k];
            uint8_t* at = (q->chroma ? d.chroma : d.luma) + q->offset;
            geometricQuadApply(q, g->picks, at, at, ahead);
        }
    }
}

// The plans applied to every row of the region: on the AVX-512 path through their picks where
// the machine has it and their memory was had, else through the plans themselves. down draws
// each row from its far end, for plans drawn in place that take every byte from its own
// place or from before it.
static inline void geometricPlansDraw(const GeometricPlan* plans, int32_t count,
                                      const Yuv8Buffer* work, const Yuv8Region* region,
                                      bool down = false)
{
    GeometricPicks g;
    if (geometricIsa() == isaAvx512 && geometricPicksOf(plans, count, &g)) {
        // Drawn from the far end, the rows would run against the prefetchers, which follow
        // rising addresses; so each row is drawn aside in the usual order and copied over,
        // which also costs less than drawing through a work picture.
        uint8_t* row = down ? (uint8_t*)malloc(2 * (size_t)work->width) : nullptr;
        GeometricRow aside = {row, row};
        if (row != nullptr)
            aside.chroma += work->width;
        geometricPicksApply(&g, work, region, down, row != nullptr ? &aside : nullptr);
        if (row != nullptr)
            free(row);
        geometricPicksFree(&g);
        return;
    }
    geometricPlansApply(plans, count, work, region, down);
}
