// turnover.cpp -- the page transition: the incoming picture enters from one edge and the
// outgoing picture leaves through the opposite one, both pushed away from a boundary that
// runs across the region at a sine pace.
//
// Per field, with L the region's extent along the motion: the angle theta = (t * 180) / N
// degrees, the displacement h = sin(theta) * (L / 2), growing to L / 2 at half time and back
// to 0. Before half time the boundary lies h from the entering edge, from half time on h from
// the leaving edge, and the pictures on both sides of it are shifted whole by h: two copies of
// whole rows (top, bottom) or of row pieces in every row (left, right), never resampled.
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "geometric.h"
#include "geometricIsa.h"
#include "geometricRows.h"
#include "yuv8copyXHLinesDim.h"

extern "C" const char turnoverRevision[] =
    "$Id: turnover.cpp,v 1.1 2001/01/22 10:57:25 jkrause Exp $";

static const double turnoverPi = 3.141592653589793;

// Where the boundary stands in one field: the displacement h, 0 .. L / 2, and the half.
struct TurnoverStep {
    int32_t h;
    bool secondHalf;
};

// theta is rounded to single precision and compared with 90 as such; t = N / 2 exactly belongs
// to the second half. At t = N the sine of the rounded pi is a tiny number and h truncates
// to 0. Positions outside the transition are taken as its nearest end.
static TurnoverStep turnoverStepAt(int32_t N, int32_t t, int32_t L)
{
    if (t < 0)
        t = 0;
    if (t > N)
        t = N;
    float theta = t * 180.0 / N;
    int32_t half = L / 2;
    int32_t h = (int32_t)(sin(turnoverPi * theta / 180.0) * half);
    if (h < 0)
        h = 0;
    if (h > half)
        h = half;
    return {h, !(theta < 90.0f)};
}

// One of a field's two copies: count rows (or columns) of source from position from on onto
// the work picture from position to on, relative to the region.
struct TurnoverCopy {
    int32_t count;
    const Yuv8Buffer* source;
    int32_t from, to;
};

// The two copies, in order, for a picture entering at position 0 (top, left) or at L (bottom,
// right). In the second half the entering-at-0 variants start their outgoing rows at
// 2 * ((L / 2) - h), which differs from L - 2h by one when L is odd.
static void turnoverCopies(bool entersAtZero, TurnoverStep step, int32_t L,
                           const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                           TurnoverCopy copies[2])
{
    int32_t h = step.h;
    if (entersAtZero && !step.secondHalf) {
        copies[0] = {h, incoming, h, 0};
        copies[1] = {L - h, outgoing, 0, h};
    } else if (entersAtZero) {
        copies[0] = {L - h, incoming, h, 0};
        copies[1] = {h, outgoing, 2 * ((L / 2) - h), L - h};
    } else if (!step.secondHalf) {
        copies[0] = {L - h, outgoing, h, 0};
        copies[1] = {h, incoming, L - 2 * h, L - h};
    } else {
        copies[0] = {h, outgoing, h, 0};
        copies[1] = {L - h, incoming, 0, h};
    }
}

// ---------------------------------------------------------------------------------------
// Direct row moves, used where they give the same bytes as the pixel copies
// (geometricRowOrdered).

// count whole rows, each W luma and W chroma bytes.
static void turnoverMoveRows(const TurnoverCopy* c, const Yuv8Buffer* work, int32_t top)
{
    int32_t W = work->width, chroma = W * work->height;
    bool streamed = geometricStreamed(work);
    for (int32_t k = 0; k < c->count; ++k) {
        int32_t s = (top + c->from + k) * W, d = (top + c->to + k) * W;
        geometricMoveBytes(work->data + d, c->source->data + s, W, streamed);
        geometricMoveBytes(work->data + chroma + d, c->source->data + chroma + s, W, streamed);
    }
    if (streamed)
        _mm_sfence();
}

// The same copy in place (the work picture the outgoing one): the region's columns of each row
// only, as the copy back would carry them, from the last row up (down) or from the first.
static void turnoverMoveRowsInPlace(const TurnoverCopy* c, const Yuv8Buffer* work,
                                    const Yuv8Region* region, bool down)
{
    bool streamed = geometricStreamed(work);
    for (int32_t i = 0; i < c->count; ++i) {
        int32_t k = down ? c->count - 1 - i : i;
        GeometricRow s = geometricRow(c->source, region->y0 + c->from + k);
        GeometricRow d = geometricRow(work, region->y0 + c->to + k);
        geometricCopySpan(&s, &d, region->x0, region->x1, streamed);
    }
    if (streamed)
        _mm_sfence();
}

// U and V of pair q of a source row into pair p of a work row (chroma rows).
static inline void turnoverCopyPair(uint8_t* d, int32_t p, const uint8_t* s, int32_t q)
{
    int32_t du = geometricChroma(2 * p), su = geometricChroma(2 * q);
    d[du] = s[su];
    d[du + 8] = s[su + 8];
}

// Pairs p0 .. p1 of a chroma row, each from the source pair delta further on. The 8 pairs of a
// whole chunk (8 U bytes, then 8 V bytes) are put together from the two source chunks they
// straddle: each 64-bit half (U, then V) shifted and ored, both halves in one move.
static void turnoverShiftPairs(uint8_t* d, const uint8_t* s, int32_t p0, int32_t p1,
                               int32_t delta)
{
    int32_t p = p0, k = delta & 7;
    for (; p <= p1 && (p & 7) != 0; ++p)
        turnoverCopyPair(d, p, s, p + delta);
    __m128i right = _mm_cvtsi32_si128(8 * k), left = _mm_cvtsi32_si128(64 - 8 * k);
    for (; p + 7 <= p1; p += 8) {
        const uint8_t* from = s + 2 * ((p + delta) & ~7);  // U of the first source chunk
        __m128i v = _mm_srl_epi64(_mm_loadu_si128((const __m128i*)from), right);
        if (k != 0) {
            __m128i next = _mm_loadu_si128((const __m128i*)(from + 16));
            v = _mm_or_si128(v, _mm_sll_epi64(next, left));
        }
        _mm_storeu_si128((__m128i*)(d + 2 * p), v);
    }
    for (; p <= p1; ++p)
        turnoverCopyPair(d, p, s, p + delta);
}

// The same from the far end: pairs p1 down to p0, for a delta of at most 0, so that in one row
// each source pair is read before its place is written.
static void turnoverShiftPairsDown(uint8_t* d, const uint8_t* s, int32_t p0, int32_t p1,
                                   int32_t delta)
{
    int32_t p = p1, k = delta & 7;
    for (; p >= p0 && (p & 7) != 7; --p)
        turnoverCopyPair(d, p, s, p + delta);
    __m128i right = _mm_cvtsi32_si128(8 * k), left = _mm_cvtsi32_si128(64 - 8 * k);
    for (; p - 7 >= p0; p -= 8) {
        const uint8_t* from = s + 2 * ((p - 7 + delta) & ~7);
        __m128i v = _mm_srl_epi64(_mm_loadu_si128((const __m128i*)from), right);
        if (k != 0) {
            __m128i next = _mm_loadu_si128((const __m128i*)(from + 16));
            v = _mm_or_si128(v, _mm_sll_epi64(next, left));
        }
        _mm_storeu_si128((__m128i*)(d + 2 * (p - 7)), v);
    }
    for (; p >= p0; --p)
        turnoverCopyPair(d, p, s, p + delta);
}

// n bytes, 16 at a time from the end, for a destination at or past its source in one row.
static void turnoverCopyBytesDown(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t i = n;
    for (; i >= 16; i -= 16)
        _mm_storeu_si128((__m128i*)(d + i - 16), _mm_loadu_si128((const __m128i*)(s + i - 16)));
    for (--i; i >= 0; --i)
        d[i] = s[i];
}

// count pixels of row y from column a on to columns b on, as pixel copies in ascending order
// leave them: each destination pair ends with the chroma of the last pixel written into it.
// That is its odd column's, from source column 2p + 1 + a - b, whose pair lies
// (1 + a - b) >> 1 pairs further on; only a run that ends on an even column gives its last
// pair the chroma of that even column. Drawn in place (down), a run that moves to the right
// goes from its far end; lastPair false leaves that even column's pair to the run after it.
static void turnoverMoveRun(const TurnoverCopy* c, const Yuv8Buffer* work, int32_t y,
                            int32_t a, int32_t b, bool down = false, bool lastPair = true)
{
    int32_t n = c->count;
    if (n <= 0)
        return;
    int32_t W = work->width, row = y * W, chroma = W * work->height + row;
    const uint8_t* s = c->source->data + chroma;
    uint8_t* d = work->data + chroma;
    int32_t last = b + n - 1;
    bool evenEnd = (last & 1) == 0;
    int32_t p1 = (last >> 1) - (evenEnd ? 1 : 0), delta = (1 + a - b) >> 1;
    if (down) {
        if (evenEnd && lastPair)
            turnoverCopyPair(d, last >> 1, s, (a + n - 1) >> 1);
        turnoverShiftPairsDown(d, s, b >> 1, p1, delta);
        turnoverCopyBytesDown(work->data + row + b, c->source->data + row + a, n);
        return;
    }
    geometricCopyBytes(work->data + row + b, c->source->data + row + a, n);
    turnoverShiftPairs(d, s, b >> 1, p1, delta);
    if (evenEnd && lastPair)
        turnoverCopyPair(d, last >> 1, s, (a + n - 1) >> 1);
}

// The two copies of row y in place (the work picture the outgoing one): a copy of the outgoing
// picture that moves its pixels to the left comes first (turnoverCopies puts it there) and is
// drawn from the near end, reading each pixel ahead of the ones written; one that moves them to
// the right comes second, so it is drawn first, from the far end, before the incoming copy
// writes over what it reads. That copy's first pair then shares its place with the last
// pair of the incoming copy when the incoming run ends on an even column; the outgoing copy
// writes it last in the copies' order, so the incoming copy leaves it.
static void turnoverMoveRunsInPlace(const TurnoverCopy copies[2], const Yuv8Buffer* work,
                                    int32_t y, const Yuv8Region* region)
{
    int32_t x0 = region->x0;
    if (copies[1].source->data != work->data || copies[1].count <= 0) {
        for (int k = 0; k < 2; ++k)
            turnoverMoveRun(&copies[k], work, y, x0 + copies[k].from, x0 + copies[k].to);
        return;
    }
    const TurnoverCopy* c = &copies[1];
    turnoverMoveRun(c, work, y, x0 + c->from, x0 + c->to, true);
    bool shared = ((x0 + c->to) & 1) != 0;
    turnoverMoveRun(&copies[0], work, y, x0 + copies[0].from, x0 + copies[0].to, false, !shared);
}

// ---------------------------------------------------------------------------------------
// The AVX-512 path (geometricIsa.h) of the row pieces: a quad at a time, the luma as 64-byte
// moves, the chroma through one pick per quad, whose window and byte places are the same in
// every quad of a piece since the pairs all move by one distance. The masks of a piece's
// first, middle and last quads are worked out once per field. wipes-bench against the memory
// pass beside it, SSE2 -> AVX-512 (five runs each, side by side on a shared machine; medians and
// ranges): left 1.99 x (1.59 - 2.82) -> 0.84 x (0.65 - 1.37) and right 1.88 x (1.49 - 3.42) ->
// 0.83 x (0.82 - 1.61) at 1920 x 1080; left 2.47 x (2.28 - 2.65) -> 1.88 x (1.31 - 2.24) and
// right 2.34 x (1.79 - 2.80) -> 1.92 x (1.45 - 2.01) at 3840 x 2160, where up and down, whole
// rows, take 0.9 - 1.9 x.
//
// Words (quad, pick and window as in geometricPicks.h):
//   piece   the bytes of one plane that one copy writes in every row: a run of luma bytes, or
//           the U and V bytes of a run of pairs; the same in every row.

enum { turnoverQuad = 64 };

// One piece: its quads q0 .. q0 + count - 1 of the plane's row, each reading its window at
// from bytes past the quad's offset in the source row; per quad the bytes stored and the
// window's bytes loaded (per half), for the first, a middle and the last quad; per byte of a
// quad its place in the window (chroma only: luma takes its window in order).
struct TurnoverPiece {
    int32_t q0, count, from;
    bool pick;
    uint64_t store[3];
    uint64_t load[3][2];
    uint8_t index[turnoverQuad];
};

// The luma piece of count bytes from column a on to columns b on.
static void turnoverLumaPiece(TurnoverPiece* piece, int32_t a, int32_t b, int32_t count)
{
    piece->q0 = b / turnoverQuad;
    piece->count = (b + count - 1) / turnoverQuad - piece->q0 + 1;
    piece->from = a - b;
    piece->pick = false;
    for (int32_t which = 0; which < 3; ++which) {
        int32_t q = which == 0 ? piece->q0 : which == 2 ? piece->q0 + piece->count - 1 : -1;
        uint64_t bits = 0;
        for (int32_t i = 0; i < turnoverQuad; ++i) {
            int32_t x = q * turnoverQuad + i;
            bits |= (uint64_t)(q < 0 || (x >= b && x < b + count)) << i;
        }
        piece->store[which] = piece->load[which][0] = bits;
        piece->load[which][1] = 0;
    }
}

// The chroma piece of pairs p0 .. p1, each from the source pair delta further on. Byte i of
// quad q is the U (i & 8 clear) or V byte of pair 32 q + 8 (i >> 4) + (i & 7); its source pair
// lies in the source chunks from 16 ((32 q + delta) >> 3) on, 16 (delta >> 3) bytes past the
// quad's, where it is pair 8 (i >> 4) + (i & 7) + (delta & 7) of the window.
static void turnoverChromaPiece(TurnoverPiece* piece, int32_t p0, int32_t p1, int32_t delta)
{
    piece->q0 = p0 >> 5;
    piece->count = (p1 >> 5) - piece->q0 + 1;
    piece->from = 16 * (delta >> 3);
    piece->pick = true;
    for (int32_t i = 0; i < turnoverQuad; ++i) {
        int32_t r = 8 * (i >> 4) + (i & 7) + (delta & 7);
        piece->index[i] = (uint8_t)(16 * (r >> 3) + (r & 7) + (i & 8));
    }
    for (int32_t which = 0; which < 3; ++which) {
        int32_t q = which == 0 ? piece->q0 : which == 2 ? piece->q0 + piece->count - 1 : -1;
        uint64_t bits = 0, load[2] = {0, 0};
        for (int32_t i = 0; i < turnoverQuad; ++i) {
            int32_t p = 32 * q + 8 * (i >> 4) + (i & 7);
            if (q >= 0 && (p < p0 || p > p1))
                continue;
            bits |= 1ull << i;
            load[piece->index[i] >> 6] |= 1ull << (piece->index[i] & 63);
        }
        piece->store[which] = bits;
        piece->load[which][0] = load[0];
        piece->load[which][1] = load[1];
    }
}

// Quad q of the piece (which: 0 first, 1 middle, 2 last) from source plane row s to work
// plane row d. The masks go from memory to mask registers directly.
ISA_AVX512 static inline void turnoverQuadDraw(const TurnoverPiece* piece, int32_t which,
                                                  __m512i index, uint8_t* d, const uint8_t* s,
                                                  int32_t q)
{
    int32_t at = q * turnoverQuad;
    const uint8_t* w = s + at + piece->from;
    __mmask64 store = _load_mask64(const_cast<__mmask64*>(&piece->store[which]));
    __mmask64 lo = _load_mask64(const_cast<__mmask64*>(&piece->load[which][0]));
    __m512i v = _mm512_maskz_loadu_epi8(lo, w);
    if (piece->pick) {
        __mmask64 hi = _load_mask64(const_cast<__mmask64*>(&piece->load[which][1]));
        v = _mm512_permutex2var_epi8(v, index, _mm512_maskz_loadu_epi8(hi, w + turnoverQuad));
    }
    _mm512_mask_storeu_epi8(d + at, store, v);
}

// A middle quad q of the piece.
ISA_AVX512 static inline void turnoverMiddleDraw(const TurnoverPiece* piece, __m512i index,
                                                    uint8_t* d, const uint8_t* s, int32_t q)
{
    if (piece->pick)
        turnoverQuadDraw(piece, 1, index, d, s, q);
    else
        _mm512_storeu_si512((void*)(d + q * turnoverQuad),
                            _mm512_loadu_si512((const void*)(s + q * turnoverQuad + piece->from)));
}

// The piece in one row: source plane row s into work plane row d, its quads in ascending
// order, or in descending order (down) for a piece drawn in place that moves to the right.
ISA_AVX512 static void turnoverPieceDraw(const TurnoverPiece* piece, uint8_t* d,
                                            const uint8_t* s, bool down = false)
{
    __m512i index = _mm512_loadu_si512((const void*)piece->index);
    int32_t first = piece->q0, last = piece->q0 + piece->count - 1;
    if (down) {
        if (last > first)
            turnoverQuadDraw(piece, 2, index, d, s, last);
        for (int32_t q = last - 1; q > first; --q)
            turnoverMiddleDraw(piece, index, d, s, q);
        turnoverQuadDraw(piece, 0, index, d, s, first);
        return;
    }
    turnoverQuadDraw(piece, 0, index, d, s, first);
    for (int32_t q = first + 1; q < last; ++q)
        turnoverMiddleDraw(piece, index, d, s, q);
    if (last > first)
        turnoverQuadDraw(piece, 2, index, d, s, last);
}

// One copy in row y through its pieces (down: from the far end, for a copy drawn in place
// that moves to the right), into the work row or into the row aside where that is not null;
// lastPair false leaves the pair of a last even column to the copy after it.
static void turnoverCopyAvx512(const TurnoverCopy* c, const TurnoverPiece pieces[2], int32_t evenFrom,
                             const Yuv8Buffer* work, const Yuv8Region* region, int32_t y,
                             bool down, bool lastPair, const GeometricRow* aside = nullptr)
{
    if (c->count <= 0)
        return;
    int32_t W = work->width, row = y * W, last = region->x0 + c->to + c->count - 1;
    GeometricRow d = aside != nullptr ? *aside : geometricRow(work, y);
    const uint8_t* s = c->source->data + W * work->height + row;
    if (down && evenFrom >= 0 && lastPair)
        turnoverCopyPair(d.chroma, last >> 1, s, evenFrom);
    turnoverPieceDraw(&pieces[0], d.luma, c->source->data + row, down);
    if (pieces[1].count > 0)
        turnoverPieceDraw(&pieces[1], d.chroma, s, down);
    if (!down && evenFrom >= 0 && lastPair)
        turnoverCopyPair(d.chroma, last >> 1, s, evenFrom);
}

// Both copies in every row of the region through their pieces, as turnoverMoveRun leaves
// them: the luma run, the pairs that take their odd column's chroma, and the last pair of a
// run that ends on an even column. In place, in the order of turnoverMoveRunsInPlace.
static void turnoverColumnsAvx512(const TurnoverCopy copies[2], const Yuv8Buffer* work,
                                const Yuv8Region* region)
{
    TurnoverPiece pieces[2][2];
    int32_t evenFrom[2] = {-1, -1};  // the source pair of a last pair by its even column
    for (int32_t k = 0; k < 2; ++k) {
        const TurnoverCopy* c = &copies[k];
        int32_t a = region->x0 + c->from, b = region->x0 + c->to, n = c->count, last = b + n - 1;
        if (n <= 0)
            continue;
        bool evenEnd = (last & 1) == 0;
        turnoverLumaPiece(&pieces[k][0], a, b, n);
        int32_t p1 = (last >> 1) - (evenEnd ? 1 : 0);
        pieces[k][1].count = 0;
        if (b >> 1 <= p1)
            turnoverChromaPiece(&pieces[k][1], b >> 1, p1, (1 + a - b) >> 1);
        if (evenEnd)
            evenFrom[k] = (a + n - 1) >> 1;
    }
    bool rightFirst = copies[1].source->data == work->data && copies[1].count > 0;
    bool shared = rightFirst && ((region->x0 + copies[1].to) & 1) != 0;
    // In place, a copy that moves to the right draws from the far end, which runs against the
    // prefetchers; each row is rather drawn aside in the usual order and copied over.
    uint8_t* row = rightFirst ? (uint8_t*)malloc(2 * (size_t)work->width) : nullptr;
    if (row != nullptr) {
        GeometricRow aside = {row, row + work->width};
        for (int32_t y = region->y0; y < region->y1; ++y) {
            for (int32_t k = 0; k < 2; ++k)
                turnoverCopyAvx512(&copies[k], pieces[k], evenFrom[k], work, region, y, false, true,
                                 &aside);
            GeometricRow d = geometricRow(work, y);
            geometricCopySpan(&aside, &d, region->x0, region->x1);
        }
        free(row);
        return;
    }
    for (int32_t y = region->y0; y < region->y1; ++y) {
        if (rightFirst) {
            turnoverCopyAvx512(&copies[1], pieces[1], evenFrom[1], work, region, y, true, true);
            turnoverCopyAvx512(&copies[0], pieces[0], evenFrom[0], work, region, y, false, !shared);
            continue;
        }
        for (int32_t k = 0; k < 2; ++k)
            turnoverCopyAvx512(&copies[k], pieces[k], evenFrom[k], work, region, y, false, true);
    }
}

// ---------------------------------------------------------------------------------------

// Top and bottom: whole rows, over the full width of the work picture.
static void turnoverRows(bool entersAtZero, int32_t start, int32_t end, int32_t t,
                         const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                         const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t N = geometricLength(start, end), H = region->h;
    if (N == 0 || region->w <= 0 || H <= 0)
        return;  // no length to divide by, or nothing to draw
    TurnoverCopy copies[2];
    turnoverCopies(entersAtZero, turnoverStepAt(N, t, H), H, incoming, outgoing, copies);
    if (geometricDrawsInPlace(incoming, outgoing, work, region)) {
        // In place: a copy of the outgoing rows that moves them down is the second; it goes
        // first, from the last row up, before the incoming rows are written over the ones it
        // reads. The copies' rows are apart, so their order leaves the same bytes.
        bool downFirst = copies[1].source->data == work->data;
        turnoverMoveRowsInPlace(&copies[downFirst ? 1 : 0], work, region, downFirst);
        turnoverMoveRowsInPlace(&copies[downFirst ? 0 : 1], work, region, false);
        return;
    }
    bool direct = geometricRowOrdered(incoming, outgoing, work, region);
    for (int k = 0; k < 2; ++k) {
        const TurnoverCopy* c = &copies[k];
        if (direct)
            turnoverMoveRows(c, work, region->y0);
        else
            yuv8CopyRowsDim(c->count, c->source, c->from, work, c->to, region);
    }
}

// Left and right: both copies in every row of the region, the rows in ascending order.
static void turnoverColumns(bool entersAtZero, int32_t start, int32_t end, int32_t t,
                            const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                            const Yuv8Buffer* work, const Yuv8Region* region)
{
    int32_t N = geometricLength(start, end), W = region->w;
    if (N == 0 || W <= 0 || region->h <= 0)
        return;
    TurnoverCopy copies[2];
    turnoverCopies(entersAtZero, turnoverStepAt(N, t, W), W, incoming, outgoing, copies);
    bool inPlace = geometricDrawsInPlace(incoming, outgoing, work, region);
    bool direct = inPlace || geometricRowOrdered(incoming, outgoing, work, region);
    if (direct && geometricIsa() == isaAvx512) {
        turnoverColumnsAvx512(copies, work, region);
        return;
    }
    for (int32_t y = 0; y < region->h; ++y) {
        if (inPlace) {
            turnoverMoveRunsInPlace(copies, work, region->y0 + y, region);
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            const TurnoverCopy* c = &copies[k];
            if (direct)
                turnoverMoveRun(c, work, region->y0 + y, region->x0 + c->from,
                                region->x0 + c->to);
            else
                yuv8CopyRowPartDim(c->count, c->source, c->from, y, work, c->to, y, region);
        }
    }
}

// The entries, as declared in geometric.h, by the edge the incoming picture enters from.

void turnoverFromBottom(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                        const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                        const Yuv8Region* region, int32_t)
{
    turnoverRows(false, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromLeft(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                      const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                      const Yuv8Region* region, int32_t)
{
    turnoverColumns(true, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromTop(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                     const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                     const Yuv8Region* region, int32_t)
{
    turnoverRows(true, start, end, t, incoming, outgoing, work, region);
}

void turnoverFromRight(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                       const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                       const Yuv8Region* region, int32_t)
{
    turnoverColumns(false, start, end, t, incoming, outgoing, work, region);
}
