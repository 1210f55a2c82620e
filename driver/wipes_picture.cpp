// wipes_picture.cpp -- conversions between planar 4:2:2 frames and YUV8 pictures.
//
// With an even width every row holds whole chroma pairs, so pixel pair k of picture row r is
// pair q = r * width / 2 + k of the picture (linear pixel index 2q), and its U and V bytes sit
// in chroma group q / 8 at slots q % 8 and q % 8 + 8. Taken one row after another, the U plane
// is the U halves of the groups and the V plane their V halves, 8 bytes at a time: the
// conversion is a luma copy and an interleave (or split) of the two chroma planes in 8-byte
// steps.
//
// Words used below:
//   pair   one U and one V byte, shared by two neighbouring pixels;
//   group  16 chroma bytes of the picture: the U of 8 consecutive pairs, then their V;
//   span   picture rows whose frame rows follow each other (all of them for a whole frame,
//          one row for a field), contiguous in both forms, converted in one go.
// The vector loops move 16 pairs (two groups) a step, with unaligned loads and stores: spans
// start anywhere and rows need not be a multiple of 16 pixels. At 1920 x 1080 they take the
// three conversions of a rendered frame (two in, one out) from 3 - 6 ms to about 0.5 ms, timed
// on their own; bench/pipeline.sh shows what that leaves of the whole render.
#include "wipes_picture.h"

#include <emmintrin.h>
#include <string.h>

#include "yuv8Alloc.h"

// Offset of pair q's U byte from the start of the chroma area.
static inline int32_t pictureChromaAt(int32_t q)
{
    return ((q & ~7) << 1) + (q & 7);
}

// Pairs q .. q + count - 1 from the planes u and v into the chroma area.
static void pictureInterleave(const uint8_t* u, const uint8_t* v, int32_t q, int32_t count, uint8_t* chroma)
{
    int32_t i = 0;
    for (; i < count && ((q + i) & 7) != 0; i++) {
        chroma[pictureChromaAt(q + i)] = u[i];
        chroma[pictureChromaAt(q + i) + yuv8ChromaVOffset] = v[i];
    }
    // From here q + i is a multiple of 8, so its group starts at 2 (q + i).
    for (; i + 16 <= count; i += 16) {
        const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        __m128i* group = reinterpret_cast<__m128i*>(chroma + 2 * (q + i));
        _mm_storeu_si128(group, _mm_unpacklo_epi64(us, vs));
        _mm_storeu_si128(group + 1, _mm_unpackhi_epi64(us, vs));
    }
    for (; i < count; i++) {
        chroma[pictureChromaAt(q + i)] = u[i];
        chroma[pictureChromaAt(q + i) + yuv8ChromaVOffset] = v[i];
    }
}

// The reverse: pairs q .. q + count - 1 of the chroma area into the planes u and v.
static void pictureSplit(const uint8_t* chroma, int32_t q, int32_t count, uint8_t* u, uint8_t* v)
{
    int32_t i = 0;
    for (; i < count && ((q + i) & 7) != 0; i++) {
        u[i] = chroma[pictureChromaAt(q + i)];
        v[i] = chroma[pictureChromaAt(q + i) + yuv8ChromaVOffset];
    }
    for (; i + 16 <= count; i += 16) {
        const __m128i* group = reinterpret_cast<const __m128i*>(chroma + 2 * (q + i));
        const __m128i first = _mm_loadu_si128(group), second = _mm_loadu_si128(group + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i), _mm_unpacklo_epi64(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), _mm_unpackhi_epi64(first, second));
    }
    for (; i < count; i++) {
        u[i] = chroma[pictureChromaAt(q + i)];
        v[i] = chroma[pictureChromaAt(q + i) + yuv8ChromaVOffset];
    }
}

// Calls span(frameRow, pictureRow, rowCount) for each span of the h picture rows of rows.
template <typename SpanFunction>
static void pictureSpans(RowSet rows, int32_t h, SpanFunction span)
{
    if (rows.step == 1) {
        span(rows.first, 0, h);
        return;
    }
    for (int32_t r = 0; r < h; r++)
        span(rows.first + r * rows.step, r, 1);
}

// The slots of the last group that no pair fills (pairs is the picture's count) are 0.
static void pictureClearPadding(uint8_t* chroma, int32_t pairs)
{
    const int32_t used = pairs & 7;
    if (used == 0)
        return;
    uint8_t* last = chroma + pictureChromaAt(pairs);
    memset(last, 0, static_cast<size_t>(8 - used));
    memset(last + yuv8ChromaVOffset, 0, static_cast<size_t>(8 - used));
}

void pictureFromFrame(const Frame& frame, RowSet rows, Picture& picture)
{
    const int32_t w = frame.width, h = rows.count(frame.height), half = w / 2;
    picture.width = w;
    picture.height = h;
    picture.bytes.resize(static_cast<size_t>(yuv8ImageSize(w, h)));  // the same size again reuses the block
    uint8_t* luma = picture.bytes.data();
    uint8_t* chroma = luma + static_cast<size_t>(w) * h;
    pictureSpans(rows, h, [&](int32_t frameRow, int32_t pictureRow, int32_t count) {
        memcpy(luma + static_cast<size_t>(pictureRow) * w, frame.y() + static_cast<size_t>(frameRow) * w,
               static_cast<size_t>(count) * w);
        pictureInterleave(frame.u() + static_cast<size_t>(frameRow) * half,
                          frame.v() + static_cast<size_t>(frameRow) * half, pictureRow * half, count * half, chroma);
    });
    pictureClearPadding(chroma, h * half);
}

void pictureToFrame(const Picture& picture, RowSet rows, Frame& frame)
{
    const int32_t w = picture.width, h = picture.height, half = w / 2;
    const uint8_t* luma = picture.bytes.data();
    const uint8_t* chroma = luma + static_cast<size_t>(w) * h;
    pictureSpans(rows, h, [&](int32_t frameRow, int32_t pictureRow, int32_t count) {
        memcpy(frame.y() + static_cast<size_t>(frameRow) * w, luma + static_cast<size_t>(pictureRow) * w,
               static_cast<size_t>(count) * w);
        pictureSplit(chroma, pictureRow * half, count * half, frame.u() + static_cast<size_t>(frameRow) * half,
                     frame.v() + static_cast<size_t>(frameRow) * half);
    });
}
