// frei0r_convert.cpp -- RGBA to YUV8 and back, limited range, BT.601 or BT.709.
#include "frei0r_convert.h"

// GCC 12 takes the intrinsics' deliberately undefined inputs for uninitialized ones at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <string.h>

#include "isa.h"
#include "yuv8Alloc.h"

namespace {

// Fixed point: coefficients carry convertShift fraction bits; convertHalf rounds.
const int32_t convertShift = 16;
const int32_t convertHalf = 1 << (convertShift - 1);

// Per matrix, from its luma weights Kr and Kb (Kg = 1 - Kr - Kb):
//   Y  = 16  + 219/255 (Kr R + Kg G + Kb B)
//   Cb = 128 + 224/255 (B - Y') / (2 (1 - Kb)),  Cr = 128 + 224/255 (R - Y') / (2 (1 - Kr))
// and its inverse, with y = (Y - 16) 255/219, cb = (Cb - 128) 255/224, cr likewise:
//   R = y + 2 (1 - Kr) cr,  B = y + 2 (1 - Kb) cb,
//   G = y - 2 Kb (1 - Kb) / Kg cb - 2 Kr (1 - Kr) / Kg cr,
// each coefficient times 2^16, rounded.
struct Coefficients {
    int32_t yr, yg, yb;          // RGB to Y
    int32_t ur, ug, ub;          // RGB to Cb
    int32_t vr, vg, vb;          // RGB to Cr
    int32_t ry, rv, gu, gv, bu;  // Y'CbCr to RGB
};

constexpr int32_t fix(double x)
{
    return static_cast<int32_t>(x * (1 << convertShift) + (x < 0 ? -0.5 : 0.5));
}

constexpr Coefficients coefficients(double kr, double kb)
{
    const double kg = 1 - kr - kb, ys = 219.0 / 255, cs = 224.0 / 255;
    const double ru = 2 * (1 - kb), rv = 2 * (1 - kr);
    return {fix(ys * kr), fix(ys * kg), fix(ys * kb),
            fix(-cs * kr / ru), fix(-cs * kg / ru), fix(cs * (1 - kb) / ru),
            fix(cs * (1 - kr) / rv), fix(-cs * kg / rv), fix(-cs * kb / rv),
            fix(255.0 / 219), fix(255.0 / 224 * rv), fix(-255.0 / 224 * 2 * kb * (1 - kb) / kg),
            fix(-255.0 / 224 * 2 * kr * (1 - kr) / kg), fix(255.0 / 224 * ru)};
}

constexpr Coefficients convertBt601 = coefficients(0.299, 0.114);
constexpr Coefficients convertBt709 = coefficients(0.2126, 0.0722);

const Coefficients& convertCoefficients(ConvertMatrix m)
{
    return m == ConvertMatrix::bt709 ? convertBt709 : convertBt601;
}

inline uint8_t convertClamp(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fixed point to the nearest integer, for sums that may be negative (the shift is arithmetic).
inline int32_t convertRound(int32_t v)
{
    return (v + convertHalf) >> convertShift;
}

// One row of RGBA into luma row y of the picture (padded pixels wide) and its pairs' chroma; the
// odd pixel of a padded last pair repeats the frame's last pixel. The row's alpha goes to
// alphaRow when it is not null.
void convertRowIn(const Coefficients& k, const uint8_t* row, int32_t width, int32_t padded, int32_t y,
                  int32_t lumaSize, uint8_t* yuv8, uint8_t* alphaRow)
{
    for (int32_t x = 0; alphaRow && x < width; x++)
        alphaRow[x] = row[4 * x + 3];
    uint8_t* luma = yuv8 + y * padded;
    for (int32_t x = 0; x < padded; x += 2) {
        const uint8_t* p0 = row + 4 * x;
        const uint8_t* p1 = x + 1 < width ? p0 + 4 : p0;
        luma[x] = static_cast<uint8_t>(16 + convertRound(k.yr * p0[0] + k.yg * p0[1] + k.yb * p0[2]));
        luma[x + 1] = static_cast<uint8_t>(16 + convertRound(k.yr * p1[0] + k.yg * p1[1] + k.yb * p1[2]));
        int32_t c = yuv8ChromaOffset(lumaSize, y * padded + x);
        yuv8[c] = static_cast<uint8_t>(128 + convertRound(k.ur * p0[0] + k.ug * p0[1] + k.ub * p0[2]));
        yuv8[c + yuv8ChromaVOffset] = static_cast<uint8_t>(128 + convertRound(k.vr * p0[0] + k.vg * p0[1] + k.vb * p0[2]));
    }
}

inline void convertPixelOut(const Coefficients& k, int32_t luma, int32_t u, int32_t v, uint8_t* out)
{
    int32_t yy = k.ry * (luma - 16) + convertHalf;
    out[0] = convertClamp((yy + k.rv * v) >> convertShift);
    out[1] = convertClamp((yy + k.gu * u + k.gv * v) >> convertShift);
    out[2] = convertClamp((yy + k.bu * u) >> convertShift);
}

void convertRowOut(const Coefficients& k, const uint8_t* yuv8, int32_t width, int32_t padded, int32_t y,
                   int32_t lumaSize, const uint8_t* alphaRow, uint8_t* row)
{
    const uint8_t* luma = yuv8 + y * padded;
    int32_t c = yuv8ChromaOffset(lumaSize, y * padded);
    for (int32_t x = 0; x < padded; x += 2) {
        int32_t u = yuv8[c] - 128, v = yuv8[c + yuv8ChromaVOffset] - 128;
        int32_t next = x + 2 < padded ? yuv8ChromaOffset(lumaSize, y * padded + x + 2) : c;
        int32_t u1 = (u + yuv8[next] - 128 + 1) >> 1, v1 = (v + yuv8[next + yuv8ChromaVOffset] - 128 + 1) >> 1;
        uint8_t* p = row + 4 * x;
        convertPixelOut(k, luma[x], u, v, p);
        p[3] = alphaRow[x];
        if (x + 1 < width) {
            convertPixelOut(k, luma[x + 1], u1, v1, p + 4);
            p[7] = alphaRow[x + 1];
        }
        c = next;
    }
}

// The fast paths for even widths, where picture and frame hold the same pixels in the same
// linear order: one chroma group (16 pixels, 8 pairs) at a time, in 32-bit words. An RGBA pixel
// read as a little-endian word holds R in bits 0-7, G in 8-15, B in 16-23 and A in 24-31. A run
// of groups covers the pixels 0 .. n - 1, n a multiple of 16. The arithmetic is the row paths'
// exactly. Three bodies: the SSE2 one in GCC's vector extension, two lanes of eight words; the
// AVX2 one in two registers of eight pixels; the AVX-512 one in one register of sixteen, whose
// chroma is the group's U and V side by side as the picture stores them. The last two take
// the way in by 16-bit pair products and clamp the way out by saturating packs, which halved
// the conversions' time at 1920 x 1080 (wipes-frei0r-bench) to about twice the memory they
// move. Bytes move in and out of words by shuffles, packs and per-word shifts, never one at a
// time.
const int32_t convertGroup = 16;
const int32_t convertLane = 8;
typedef int32_t Lane __attribute__((vector_size(4 * convertLane)));
typedef uint8_t LaneBytes __attribute__((vector_size(convertLane)));
typedef uint8_t LaneWords __attribute__((vector_size(4 * convertLane)));  // a Lane's bytes
typedef int32_t GroupWords __attribute__((vector_size(4 * convertGroup)));  // a whole group
static_assert(yuv8ChromaVOffset == convertLane, "a group's V bytes follow its eight U bytes");

__attribute__((always_inline)) inline Lane laneLoad(const uint8_t* rgba)
{
    Lane w;
    memcpy(&w, rgba, sizeof w);
    return w;
}

// Eight bytes widened into a lane's words: the two 32-bit halves of the eight, each shifted by
// its byte's place (a per-word shift, which the widening conversion would do byte by byte).
__attribute__((always_inline)) inline Lane laneBytes(const uint8_t* bytes)
{
    uint32_t half[2];
    memcpy(half, bytes, sizeof half);
    const Lane words = {static_cast<int32_t>(half[0]), static_cast<int32_t>(half[0]), static_cast<int32_t>(half[0]),
                        static_cast<int32_t>(half[0]), static_cast<int32_t>(half[1]), static_cast<int32_t>(half[1]),
                        static_cast<int32_t>(half[1]), static_cast<int32_t>(half[1])};
    typedef uint32_t Unsigned __attribute__((vector_size(4 * convertLane)));
    const Unsigned place = {0, 8, 16, 24, 0, 8, 16, 24};
    return reinterpret_cast<Lane>((reinterpret_cast<Unsigned>(words) >> place) & 255);
}

// The low bytes of the words of two lanes, a's then b's: sixteen bytes, by one byte shuffle
// (converting each lane to bytes would move them one at a time).
__attribute__((always_inline)) inline void laneStoreLowBytes(Lane a, Lane b, uint8_t* to)
{
    const LaneWords low = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
                           0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};
    const LaneWords bytes = __builtin_shuffle(reinterpret_cast<LaneWords&>(a), reinterpret_cast<LaneWords&>(b), low);
    memcpy(to, &bytes, 2 * convertLane);
}

template <typename V>
__attribute__((always_inline)) inline V laneClamp(V v)
{
    v = v < 0 ? 0 : v;
    return v > 255 ? 255 : v;
}

// Sixteen bytes widened into words and words narrowed to their low bytes, each by one
// instruction (GCC 12 does the vector extension's conversions byte by byte).
ISA_AVX512 __attribute__((always_inline)) inline GroupWords avx512Bytes(const uint8_t* bytes)
{
    return reinterpret_cast<GroupWords>(_mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
}

ISA_AVX512 __attribute__((always_inline)) inline void avx512StoreLowBytes(__m512i w, uint8_t* to)
{
    const __m512i low = _mm512_setr_epi32(0x0C080400, 0x1C181410, 0x2C282420, 0x3C383430, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm512_castsi512_si128(_mm512_permutexvar_epi8(low, w)));
}

// Every path writes clip A's alpha, one byte per pixel, into alpha when it is not null: the
// way out reads these 16 bytes a group instead of A's 64 again.
__attribute__((always_inline)) inline void narrowGroupsIn(const Coefficients& coefficients, const uint8_t* rgba,
                                                          int32_t n, int32_t lumaSize, uint8_t* yuv8, uint8_t* alpha)
{
    const Coefficients k = coefficients;  // a copy the byte stores cannot alias
    const Lane even = {0, 2, 4, 6, 8, 10, 12, 14};
    for (int32_t p = 0; p < n; p += convertGroup) {
        const Lane w0 = laneLoad(rgba + 4 * p), w1 = laneLoad(rgba + 4 * (p + convertLane));
        Lane y[2];
        for (int32_t h = 0; h < 2; h++) {
            const Lane w = h == 0 ? w0 : w1;
            const Lane r = w & 255, g = (w >> 8) & 255, b = (w >> 16) & 255;
            y[h] = 16 + ((k.yr * r + k.yg * g + k.yb * b + convertHalf) >> convertShift);
        }
        // The chroma of the group's even pixels, one per pair.
        const Lane e = __builtin_shuffle(w0, w1, even);
        const Lane r = e & 255, g = (e >> 8) & 255, b = (e >> 16) & 255;
        const Lane u = 128 + ((k.ur * r + k.ug * g + k.ub * b + convertHalf) >> convertShift);
        const Lane v = 128 + ((k.vr * r + k.vg * g + k.vb * b + convertHalf) >> convertShift);
        laneStoreLowBytes(y[0], y[1], yuv8 + p);
        laneStoreLowBytes(u, v, yuv8 + lumaSize + p);  // U then V (yuv8ChromaVOffset = 8)
        if (alpha)
            laneStoreLowBytes(w0 >> 24, w1 >> 24, alpha + p);
    }
}

// How far ahead of a group the ways in ask for the frame: the loads of two frames and the
// three stores per group leave the processor's own prefetch behind (at 1920 x 1080 the way in
// took about 0.85 ms a frame without the hint, 0.55 to 0.75 with it).
const int32_t convertPrefetchBytes = 2048;

// The AVX-512 way in multiplies 16-bit pairs into 32-bit sums (one instruction for two products):
// a pixel's word masked to 0x00FF00FF holds R and B as two 16-bit halves, and a byte shuffle
// makes one holding G twice, which takes its weight in two halves as no weight of more than
// 15 bits fits one (the luma's G is above 0.5 x 2^16). The offset (16 or 128) joins the
// rounding half above the fraction bits. Every sum is the row path's to the bit.
ISA_AVX512 __attribute__((always_inline)) inline __m512i avx512Pairs(int32_t low, int32_t high)
{
    return _mm512_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF)));
}

// A G weight split into two 16-bit halves: the pair (G, G) times these sums to G x weight.
ISA_AVX512 __attribute__((always_inline)) inline __m512i avx512Halves(int32_t weight)
{
    return avx512Pairs(weight / 2, weight - weight / 2);
}

ISA_AVX512 __attribute__((always_inline)) inline void avx512GroupsInBody(const Coefficients& k, const uint8_t* rgba,
                                                                    int32_t n, int32_t lumaSize, uint8_t* yuv8,
                                                                    uint8_t* alpha)
{
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i greenTwice = _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1));
    const __m512i yRB = avx512Pairs(k.yr, k.yb), yG = avx512Halves(k.yg);
    const __m512i yOffset = _mm512_set1_epi32((16 << convertShift) + convertHalf);
    // U in the first eight words, V in the last eight, of the even pixels twice over.
    const __m512i cRB = _mm512_mask_blend_epi32(0xFF00, avx512Pairs(k.ur, k.ub), avx512Pairs(k.vr, k.vb));
    const __m512i cG = _mm512_mask_blend_epi32(0xFF00, avx512Halves(k.ug), avx512Halves(k.vg));
    const __m512i cOffset = _mm512_set1_epi32((128 << convertShift) + convertHalf);
    const __m512i evenTwice = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14);
    for (int32_t p = 0; p < n; p += convertGroup) {
        _mm_prefetch(reinterpret_cast<const char*>(rgba + 4 * p + convertPrefetchBytes), _MM_HINT_T0);
        const __m512i w = _mm512_loadu_si512(rgba + 4 * p);
        __m512i y = _mm512_add_epi32(_mm512_madd_epi16(_mm512_and_si512(w, lowBytes), yRB),
                                     _mm512_madd_epi16(_mm512_shuffle_epi8(w, greenTwice), yG));
        avx512StoreLowBytes(_mm512_srai_epi32(_mm512_add_epi32(y, yOffset), convertShift), yuv8 + p);
        const __m512i e = _mm512_permutexvar_epi32(evenTwice, w);
        __m512i c = _mm512_add_epi32(_mm512_madd_epi16(_mm512_and_si512(e, lowBytes), cRB),
                                     _mm512_madd_epi16(_mm512_shuffle_epi8(e, greenTwice), cG));
        avx512StoreLowBytes(_mm512_srai_epi32(_mm512_add_epi32(c, cOffset), convertShift), yuv8 + lumaSize + p);
        if (alpha)
            avx512StoreLowBytes(_mm512_srli_epi32(w, 24), alpha + p);
    }
}

// The odd pixel of pair j takes the mean of pair j's and pair j + 1's chroma; the group's last
// pair looks into the next group, the run's last pair takes its own.
__attribute__((always_inline)) inline void narrowGroupsOut(const Coefficients& coefficients, const uint8_t* yuv8,
                                                           int32_t n, int32_t lumaSize, const uint8_t* alpha,
                                                           uint8_t* rgba)
{
    const Coefficients k = coefficients;
    const Lane successors = {1, 2, 3, 4, 5, 6, 7, 8};
    const Lane pixels[2] = {{0, 8, 1, 9, 2, 10, 3, 11}, {4, 12, 5, 13, 6, 14, 7, 15}};
    for (int32_t p = 0; p < n; p += convertGroup) {
        // The eight pairs' chroma (even pixels) and the means with each pair's successor (odd
        // pixels): the next group's first pair after the last, the last pair itself at the end.
        const uint8_t* c = yuv8 + lumaSize + p;
        const Lane cu = laneBytes(c) - 128, cv = laneBytes(c + yuv8ChromaVOffset) - 128;
        Lane nu = Lane{} + cu[convertLane - 1], nv = Lane{} + cv[convertLane - 1];
        if (p + convertGroup < n)
            nu = Lane{} + (c[convertGroup] - 128), nv = Lane{} + (c[convertGroup + yuv8ChromaVOffset] - 128);
        const Lane ou = (cu + __builtin_shuffle(cu, nu, successors) + 1) >> 1;
        const Lane ov = (cv + __builtin_shuffle(cv, nv, successors) + 1) >> 1;
        for (int32_t h = 0; h < 2; h++) {
            const Lane u = __builtin_shuffle(cu, ou, pixels[h]), v = __builtin_shuffle(cv, ov, pixels[h]);
            const int32_t at = p + h * convertLane;
            const Lane yy = k.ry * (laneBytes(yuv8 + at) - 16) + convertHalf;
            const Lane r = laneClamp((yy + k.rv * v) >> convertShift);
            const Lane g = laneClamp((yy + k.gu * u + k.gv * v) >> convertShift);
            const Lane b = laneClamp((yy + k.bu * u) >> convertShift);
            const Lane w = r | (g << 8) | (b << 16) | (laneBytes(alpha + at) << 24);
            memcpy(rgba + 4 * at, &w, sizeof w);
        }
    }
}

// Sixteen pixels' channels (words, each from about -300 to 500) clamped and interleaved into
// RGBA: the saturating packs clamp (to 0 .. 65535, then to 0 .. 255, exact as no sum reaches
// 32768) and leave each 128-bit quarter holding its four pixels' R, G, B and A bytes, which one
// byte shuffle per quarter puts in pixel order.
ISA_AVX512 __attribute__((always_inline)) inline __m512i avx512Pixels(GroupWords r, GroupWords g, GroupWords b, GroupWords a)
{
    const __m512i rg = _mm512_packus_epi32(reinterpret_cast<__m512i>(r), reinterpret_cast<__m512i>(g));
    const __m512i ba = _mm512_packus_epi32(reinterpret_cast<__m512i>(b), reinterpret_cast<__m512i>(a));
    const __m512i quarters = _mm512_packus_epi16(rg, ba);  // R0-3 G0-3 B0-3 A0-3 in each quarter
    const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    return _mm512_shuffle_epi8(quarters, order);
}

ISA_AVX512 __attribute__((always_inline)) inline void avx512GroupsOutBody(const Coefficients& coefficients, const uint8_t* yuv8,
                                                         int32_t n, int32_t lumaSize, const uint8_t* alpha,
                                                         uint8_t* rgba)
{
    const Coefficients k = coefficients;
    // Each pair's successor: U1 .. U7, the next U, V1 .. V7, the next V (from the second lane).
    const GroupWords successors = {1, 2, 3, 4, 5, 6, 7, 16, 9, 10, 11, 12, 13, 14, 15, 24};
    // Per pixel: the pair's own chroma for the even one, the mean for the odd one.
    const GroupWords pixelsU = {0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
    const GroupWords pixelsV = pixelsU + 8;
    const GroupWords lastPairs = {7, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int32_t p = 0; p < n; p += convertGroup) {
        // The successors come from the next group's chroma, read whole (setting single words
        // would go through memory); the run's last group takes its last pair's own.
        const uint8_t* c = yuv8 + lumaSize + p;
        const GroupWords uv = avx512Bytes(c) - 128;  // U0 .. U7, V0 .. V7
        const GroupWords next = p + convertGroup < n ? avx512Bytes(c + convertGroup) - 128 : __builtin_shuffle(uv, lastPairs);
        const GroupWords means = (uv + __builtin_shuffle(uv, next, successors) + 1) >> 1;
        const GroupWords u = __builtin_shuffle(uv, means, pixelsU), v = __builtin_shuffle(uv, means, pixelsV);
        const GroupWords yy = k.ry * (avx512Bytes(yuv8 + p) - 16) + convertHalf;
        const GroupWords r = (yy + k.rv * v) >> convertShift;
        const GroupWords g = (yy + k.gu * u + k.gv * v) >> convertShift;
        const GroupWords b = (yy + k.bu * u) >> convertShift;
        _mm512_storeu_si512(rgba + 4 * p, avx512Pixels(r, g, b, avx512Bytes(alpha + p)));
    }
}

// The AVX2 path: the AVX-512 path's arithmetic in two registers of eight pixels a group.
ISA_AVX2 __attribute__((always_inline)) inline __m256i avx2Pairs(int32_t low, int32_t high)
{
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF)));
}

// The low bytes of two registers' words (each 0 .. 255), a's eight then b's, by saturating
// packs that work within 128-bit halves and quadword moves that put the halves in order.
ISA_AVX2 __attribute__((always_inline)) inline void avx2StoreLowBytes(__m256i a, __m256i b, uint8_t* to)
{
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);  // a0-7 | b0-7
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(bytes));
}

ISA_AVX2 __attribute__((always_inline)) inline __m256i avx2Bytes(const uint8_t* bytes)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)));
}

// One sum of 16-bit pair products per pixel, with the offset and the rounding, shifted down.
ISA_AVX2 __attribute__((always_inline)) inline __m256i avx2Weigh(__m256i w, __m256i rb, __m256i g, __m256i offset)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i greenTwice = _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1,
                                                1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(w, lowBytes), rb),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(w, greenTwice), g));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, offset), convertShift);
}

ISA_AVX2 __attribute__((always_inline)) inline void avx2GroupsInBody(const Coefficients& k, const uint8_t* rgba,
                                                                        int32_t n, int32_t lumaSize, uint8_t* yuv8,
                                                                        uint8_t* alpha)
{
    const __m256i yRB = avx2Pairs(k.yr, k.yb), yG = avx2Pairs(k.yg / 2, k.yg - k.yg / 2);
    const __m256i uRB = avx2Pairs(k.ur, k.ub), uG = avx2Pairs(k.ug / 2, k.ug - k.ug / 2);
    const __m256i vRB = avx2Pairs(k.vr, k.vb), vG = avx2Pairs(k.vg / 2, k.vg - k.vg / 2);
    const __m256i yOffset = _mm256_set1_epi32((16 << convertShift) + convertHalf);
    const __m256i cOffset = _mm256_set1_epi32((128 << convertShift) + convertHalf);
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    for (int32_t p = 0; p < n; p += convertGroup) {
        _mm_prefetch(reinterpret_cast<const char*>(rgba + 4 * p + convertPrefetchBytes), _MM_HINT_T0);
        const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * p));
        const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * (p + convertLane)));
        avx2StoreLowBytes(avx2Weigh(w0, yRB, yG, yOffset), avx2Weigh(w1, yRB, yG, yOffset), yuv8 + p);
        const __m256i e = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(w0, even),
                                             _mm256_permutevar8x32_epi32(w1, even), 0xF0);
        avx2StoreLowBytes(avx2Weigh(e, uRB, uG, cOffset), avx2Weigh(e, vRB, vG, cOffset), yuv8 + lumaSize + p);
        if (alpha)
            avx2StoreLowBytes(_mm256_srli_epi32(w0, 24), _mm256_srli_epi32(w1, 24), alpha + p);
    }
}

ISA_AVX2 __attribute__((always_inline)) inline void avx2GroupsOutBody(const Coefficients& k, const uint8_t* yuv8,
                                                                         int32_t n, int32_t lumaSize,
                                                                         const uint8_t* alpha, uint8_t* rgba)
{
    const __m256i successors = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);  // the last: the next group's
    const __m256i bias = _mm256_set1_epi32(128), one = _mm256_set1_epi32(1), lumaBias = _mm256_set1_epi32(16);
    const __m256i half = _mm256_set1_epi32(convertHalf);
    const __m256i ry = _mm256_set1_epi32(k.ry), rv = _mm256_set1_epi32(k.rv), gu = _mm256_set1_epi32(k.gu);
    const __m256i gv = _mm256_set1_epi32(k.gv), bu = _mm256_set1_epi32(k.bu);
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (int32_t p = 0; p < n; p += convertGroup) {
        const uint8_t* c = yuv8 + lumaSize + p;
        const __m256i u = _mm256_sub_epi32(avx2Bytes(c), bias), v = _mm256_sub_epi32(avx2Bytes(c + yuv8ChromaVOffset), bias);
        __m256i nu = _mm256_permutevar8x32_epi32(u, successors), nv = _mm256_permutevar8x32_epi32(v, successors);
        if (p + convertGroup < n) {
            nu = _mm256_blend_epi32(nu, _mm256_set1_epi32(c[convertGroup] - 128), 0x80);
            nv = _mm256_blend_epi32(nv, _mm256_set1_epi32(c[convertGroup + yuv8ChromaVOffset] - 128), 0x80);
        }
        const __m256i ou = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(u, nu), one), 1);
        const __m256i ov = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(v, nv), one), 1);
        // Per pixel, pairs 0-3 then 4-7: the pair's own chroma, then the mean.
        const __m256i ulo = _mm256_unpacklo_epi32(u, ou), uhi = _mm256_unpackhi_epi32(u, ou);
        const __m256i vlo = _mm256_unpacklo_epi32(v, ov), vhi = _mm256_unpackhi_epi32(v, ov);
        const __m256i us[2] = {_mm256_permute2x128_si256(ulo, uhi, 0x20), _mm256_permute2x128_si256(ulo, uhi, 0x31)};
        const __m256i vs[2] = {_mm256_permute2x128_si256(vlo, vhi, 0x20), _mm256_permute2x128_si256(vlo, vhi, 0x31)};
        for (int32_t h = 0; h < 2; h++) {
            const int32_t at = p + h * convertLane;
            const __m256i yy = _mm256_add_epi32(_mm256_mullo_epi32(ry, _mm256_sub_epi32(avx2Bytes(yuv8 + at), lumaBias)), half);
            const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(rv, vs[h])), convertShift);
            const __m256i g = _mm256_srai_epi32(
                _mm256_add_epi32(yy, _mm256_add_epi32(_mm256_mullo_epi32(gu, us[h]), _mm256_mullo_epi32(gv, vs[h]))), convertShift);
            const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(bu, us[h])), convertShift);
            const __m256i quarters = _mm256_packus_epi16(_mm256_packus_epi32(r, g), _mm256_packus_epi32(b, avx2Bytes(alpha + at)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * at), _mm256_shuffle_epi8(quarters, order));
        }
    }
}

// Each path compiled for its instruction set; convertPathRuns says which this processor has.
typedef void GroupsIn(const Coefficients&, const uint8_t*, int32_t, int32_t, uint8_t*, uint8_t*);
typedef void GroupsOut(const Coefficients&, const uint8_t*, int32_t, int32_t, const uint8_t*, uint8_t*);

void sse2GroupsIn(const Coefficients& k, const uint8_t* rgba, int32_t n, int32_t lumaSize, uint8_t* yuv8, uint8_t* alpha)
{
    narrowGroupsIn(k, rgba, n, lumaSize, yuv8, alpha);
}
void sse2GroupsOut(const Coefficients& k, const uint8_t* yuv8, int32_t n, int32_t lumaSize, const uint8_t* alpha, uint8_t* rgba)
{
    narrowGroupsOut(k, yuv8, n, lumaSize, alpha, rgba);
}
ISA_AVX2
void avx2GroupsIn(const Coefficients& k, const uint8_t* rgba, int32_t n, int32_t lumaSize, uint8_t* yuv8, uint8_t* alpha)
{
    avx2GroupsInBody(k, rgba, n, lumaSize, yuv8, alpha);
}
ISA_AVX2
void avx2GroupsOut(const Coefficients& k, const uint8_t* yuv8, int32_t n, int32_t lumaSize, const uint8_t* alpha, uint8_t* rgba)
{
    avx2GroupsOutBody(k, yuv8, n, lumaSize, alpha, rgba);
}
ISA_AVX512
void avx512GroupsIn(const Coefficients& k, const uint8_t* rgba, int32_t n, int32_t lumaSize, uint8_t* yuv8, uint8_t* alpha)
{
    avx512GroupsInBody(k, rgba, n, lumaSize, yuv8, alpha);
}
ISA_AVX512
void avx512GroupsOut(const Coefficients& k, const uint8_t* yuv8, int32_t n, int32_t lumaSize, const uint8_t* alpha, uint8_t* rgba)
{
    avx512GroupsOutBody(k, yuv8, n, lumaSize, alpha, rgba);
}

struct PathKernels {
    GroupsIn* in;
    GroupsOut* out;
};

const PathKernels pathKernels[] = {
    {sse2GroupsIn, sse2GroupsOut},
    {avx2GroupsIn, avx2GroupsOut},
    {avx512GroupsIn, avx512GroupsOut},
};

const PathKernels& kernelsOf(ConvertPath path)
{
    return pathKernels[static_cast<int>(path)];
}

// The last (odd) pixel of row y, which takes its own pair's chroma.
void convertRowEnd(const Coefficients& k, const uint8_t* yuv8, int32_t width, int32_t y, int32_t lumaSize,
                   const uint8_t* alphaRow, uint8_t* row)
{
    const int32_t x = width - 1;
    const int32_t c = yuv8ChromaOffset(lumaSize, y * width + x);
    convertPixelOut(k, yuv8[y * width + x], yuv8[c] - 128, yuv8[c + yuv8ChromaVOffset] - 128, row + 4 * x);
    row[4 * x + 3] = alphaRow[x];
}

// Each path is the instruction set of its name (isa.h), whose group its kernels are compiled for.
static_assert(static_cast<int>(ConvertPath::sse2) == isaSse2 && static_cast<int>(ConvertPath::avx2) == isaAvx2 &&
                  static_cast<int>(ConvertPath::avx512) == isaAvx512,
              "the paths are numbered as isa.h numbers them");

}  // namespace

bool convertPathRuns(ConvertPath path)
{
    static const unsigned offered = isaOffered();
    const unsigned group = isaGroups[static_cast<int>(path)];
    return (offered & group) == group;
}

ConvertPath convertFastestPath()
{
    static const ConvertPath fastest = convertPathRuns(ConvertPath::avx512) ? ConvertPath::avx512
                                       : convertPathRuns(ConvertPath::avx2) ? ConvertPath::avx2
                                                                            : ConvertPath::sse2;
    return fastest;
}

ConvertMatrix convertMatrixFor(int32_t width)
{
    return width < convertBt709Width ? ConvertMatrix::bt601 : ConvertMatrix::bt709;
}

int32_t convertPaddedWidth(int32_t width)
{
    return width + (width & 1);
}

void convertRgbaToYuv8(const uint8_t* rgba, int32_t width, int32_t height, ConvertMatrix m, uint8_t* yuv8,
                       uint8_t* alpha, ConvertPath path)
{
    const Coefficients& k = convertCoefficients(m);
    const int32_t padded = convertPaddedWidth(width), lumaSize = padded * height;
    int32_t y = 0;
    if (padded == width) {
        // Whole groups of whole rows go the fast way; the rows after the last group the row way.
        const int32_t n = lumaSize / convertGroup * convertGroup;
        kernelsOf(path).in(k, rgba, n, lumaSize, yuv8, alpha);
        y = n / width;
        // A row the groups ended inside is done again whole, which writes the same bytes.
    }
    for (; y < height; y++)
        convertRowIn(k, rgba + static_cast<size_t>(y) * width * 4, width, padded, y, lumaSize, yuv8,
                     alpha ? alpha + static_cast<size_t>(y) * width : nullptr);
}

void convertYuv8ToRgba(const uint8_t* yuv8, int32_t width, int32_t height, ConvertMatrix m, const uint8_t* alpha,
                       uint8_t* rgba, ConvertPath path)
{
    const Coefficients& k = convertCoefficients(m);
    const int32_t padded = convertPaddedWidth(width), lumaSize = padded * height;
    int32_t y = 0;
    if (padded == width) {
        // The groups run across row ends, where the odd pixel must not look into the next row:
        // the last pixel of every row is done again with its own pair's chroma.
        const int32_t n = lumaSize / convertGroup * convertGroup;
        kernelsOf(path).out(k, yuv8, n, lumaSize, alpha, rgba);
        for (; (y + 1) * width <= n; y++)
            convertRowEnd(k, yuv8, width, y, lumaSize, alpha + static_cast<size_t>(y) * width,
                          rgba + static_cast<size_t>(y) * width * 4);
    }
    for (; y < height; y++)
        convertRowOut(k, yuv8, width, padded, y, lumaSize, alpha + static_cast<size_t>(y) * width,
                      rgba + static_cast<size_t>(y) * width * 4);
}
