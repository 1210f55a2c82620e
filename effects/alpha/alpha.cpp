// alpha.cpp -- the map-driven transition engine, revisions 1.1 and 1.2 from one source.
//
// The 285 x 228 grey-level map is stretched over the picture once per picture size into the
// scaled map (one byte m per pixel). Each render compares m with a threshold T that rises with
// the position: m < T takes the incoming pixel, T <= m < T + band the 50 % mix of both,
// anything above the outgoing pixel.
//
// ALPHA_REVISION (plugin_config.h) selects the revision. They differ in exactly two ways, each
// behind one of the two flags below and nowhere else:
//   alphaHasOption       1.2: a non-zero option reverses the order (roles of the pictures
//                        exchanged, T counted from the end); 1.1: always the normal order.
//   alphaCopiesOutgoing  1.2: pixels at or above T + band are copied from the outgoing picture;
//                        1.1: they are not written at all, keeping what the driver copied in.
// Every write carries the pixel's chroma pair, so a pair shows the chroma of the last of its
// two pixels written; in 1.1 that is the last one that took the incoming picture or the mix.
#include "plugin_config.h"

#include "alpha.h"

#include <emmintrin.h>
#include <stdlib.h>

#include "yuv8Crop.h"

#if !defined(ALPHA_REVISION) || (ALPHA_REVISION != 11 && ALPHA_REVISION != 12)
#error "plugin_config.h must set ALPHA_REVISION to 11 or 12"
#endif

static constexpr bool alphaHasOption = ALPHA_REVISION == 12;
static constexpr bool alphaCopiesOutgoing = ALPHA_REVISION == 12;

// Scaled map: one byte per pixel of an alphaCacheWidth x alphaCacheHeight picture, indexed
// like its luma plane. Empty state: no buffer, both sizes 0.
static uint8_t* alphaCache = nullptr;
static int32_t alphaCacheWidth = 0;
static int32_t alphaCacheHeight = 0;

// ---------------------------------------------------------------------------------------
// Scaling

// Map coordinates are kept in 1/1024 of a map pixel: u = (1024000 * x) div s, where s is the
// scale factor in thousandths of a picture pixel per map pixel. 1024000 * x needs more than
// 32 bits beyond x = 4194, so u is stepped exactly instead: the step keeps
// 1024000 * x = u * s + r with 0 <= r < s and adds 1024000 = du * s + dr for x + 1.
// u stays below 285 * 1024 for every pixel of the picture.
struct AlphaStep {
    uint32_t u, r;
    uint32_t du, dr, s;
};

static inline void alphaStepStart(AlphaStep* step, uint32_t s)
{
    step->u = 0;
    step->r = 0;
    step->du = 1024000u / s;
    step->dr = 1024000u % s;
    step->s = s;
}

static inline void alphaStepNext(AlphaStep* step)
{
    step->u += step->du;
    step->r += step->dr;  // both remainders are below s, so the sum is below 2 s
    if (step->r >= step->s) {
        step->r -= step->s;
        ++step->u;
    }
}

// One picture row from map rows top and bottom (fy: vertical fraction of bottom, 0 .. 1023).
// The neighbour right of map column 284 repeats column 284. The weights of the four values
// sum to 2^20, so the shift yields 0 .. 255; it truncates.
static void alphaScaleRow(const uint8_t* top, const uint8_t* bottom, uint32_t fy, uint32_t sx,
                          uint8_t* out, int32_t width)
{
    AlphaStep column;
    alphaStepStart(&column, sx);
    for (int32_t x = 0; x < width; ++x, alphaStepNext(&column)) {
        uint32_t mx = column.u >> 10, fx = column.u & 1023;
        uint32_t right = mx < alphaMapWidth - 1 ? mx + 1 : mx;
        uint32_t upper = (1024 - fx) * top[mx] + fx * top[right];
        uint32_t lower = (1024 - fx) * bottom[mx] + fx * bottom[right];
        out[x] = static_cast<uint8_t>(((1024 - fy) * upper + fy * lower) >> 20);
    }
}

// Bilinear stretch of the map over the whole width x height picture. Scale factors:
// sx = (1000 * width) div 285, sy = (1000 * height) div 228; 1000 * 32767 still fits 32 bits.
// The row below map row 227 repeats row 227.
static void alphaScaleMap(const uint8_t* map, uint8_t* cache, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    uint32_t sx = 1000u * static_cast<uint32_t>(width) / alphaMapWidth;
    uint32_t sy = 1000u * static_cast<uint32_t>(height) / alphaMapHeight;
    AlphaStep row;
    alphaStepStart(&row, sy);
    for (int32_t y = 0; y < height; ++y, alphaStepNext(&row)) {
        uint32_t my = row.u >> 10, fy = row.u & 1023;
        const uint8_t* top = map + my * alphaMapWidth;
        const uint8_t* bottom = my < alphaMapHeight - 1 ? top + alphaMapWidth : top;
        alphaScaleRow(top, bottom, fy, sx, cache + y * width, width);
    }
}

// Makes the scaled map fit a width x height picture, reusing it when it already does.
// false: the buffer could not be allocated; the module is then in the empty state.
static bool alphaCacheFor(const uint8_t* map, int32_t width, int32_t height)
{
    if (alphaCache != nullptr && alphaCacheWidth == width && alphaCacheHeight == height)
        return true;
    alphaFreeCache();
    uint8_t* cache = static_cast<uint8_t*>(
        malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (cache == nullptr)
        return false;
    alphaScaleMap(map, cache, width, height);
    alphaCache = cache;
    alphaCacheWidth = width;
    alphaCacheHeight = height;
    return true;
}

// Releases the scaled map, if any; afterwards the module is in the empty state.
void alphaFreeCache(void)
{
    if (alphaCache != nullptr)
        free(alphaCache);
    alphaCache = nullptr;
    alphaCacheWidth = 0;
    alphaCacheHeight = 0;
}

// ---------------------------------------------------------------------------------------
// Threshold

// Every scaled value (0 .. 255) compares with T and with T + band (band 0 .. 255) at any
// T beyond -256 .. 256 as it does at that limit, so thresholds are limited to it.
enum { alphaThresholdLimit = 256 };

// (255 * a) div n for any 32-bit a and 1 <= n < 2^31, limited to alphaThresholdLimit, exactly
// and without 64-bit arithmetic. With a = q * n + r, 255 a / n = 255 q + 255 r / n, and
// q >= 2 is beyond the limit. For r < n, 256 r = q8 * n + r8 comes from eight steps of long
// division; then 255 r = q8 * n + (r8 - r) with |r8 - r| < n, so (255 r) div n is q8, less one
// when r8 < r.
static int32_t alphaScaledQuotient(uint32_t a, uint32_t n)
{
    uint32_t q = a / n, r = a % n;
    if (q >= 2)
        return alphaThresholdLimit;
    uint32_t q8 = 0, r8 = r;
    for (int bit = 0; bit < 8; ++bit) {
        r8 <<= 1;  // r8 < n < 2^31 before the shift
        q8 <<= 1;
        if (r8 >= n) {
            r8 -= n;
            q8 |= 1;
        }
    }
    uint32_t t = 255 * q + q8 - (r8 < r ? 1 : 0);
    return t < alphaThresholdLimit ? static_cast<int32_t>(t) : alphaThresholdLimit;
}

// ((high - low) * 255) div n, truncated toward zero, for any 32-bit high and low: their
// difference is taken as a 32-bit magnitude and a sign, so nothing overflows.
static int32_t alphaThreshold(int32_t high, int32_t low, int32_t n)
{
    uint32_t h = static_cast<uint32_t>(high), l = static_cast<uint32_t>(low);
    uint32_t un = static_cast<uint32_t>(n);
    return high >= low ? alphaScaledQuotient(h - l, un) : -alphaScaledQuotient(l - h, un);
}

// ---------------------------------------------------------------------------------------
// Per pixel

// One render's pictures and limits. "below" is the picture shown where m < t (the incoming
// one, or the outgoing one in the reversed order), "above" the one shown where m >= tBand.
// Chroma pointers are each picture's chroma area, addressed by yuv8ChromaOffset(0, i).
struct AlphaPass {
    const uint8_t* map;  // scaled map
    const uint8_t* belowY;
    const uint8_t* belowC;
    const uint8_t* aboveY;
    const uint8_t* aboveC;
    uint8_t* workY;
    uint8_t* workC;
    int32_t t, tBand;  // T and T + band, limited: -256 .. 256 and -256 .. 511
};

// Pixels begin .. end - 1 one at a time, as the algorithm states them; used where a run of 16
// is not wholly processed.
static void alphaPixels(const AlphaPass* shared, int32_t begin, int32_t end)
{
    // A copy of its own: the byte stores below could alias the caller's record, which would
    // make the compiler reload every pointer per pixel.
    const AlphaPass pass = *shared;
    for (int32_t i = begin; i < end; ++i) {
        int32_t m = pass.map[i];
        int32_t c = yuv8ChromaOffset(0, i);
        int32_t v = c + yuv8ChromaVOffset;
        if (m < pass.t) {
            pass.workY[i] = pass.belowY[i];
            pass.workC[c] = pass.belowC[c];
            pass.workC[v] = pass.belowC[v];
        } else if (m < pass.tBand) {
            // Sum, then halve with the remainder dropped; only mixed pixels are limited.
            pass.workY[i] = yuv8CropLuma[(pass.belowY[i] + pass.aboveY[i]) >> 1];
            pass.workC[c] = yuv8CropChroma[(pass.belowC[c] + pass.aboveC[c]) >> 1];
            pass.workC[v] = yuv8CropChroma[(pass.belowC[v] + pass.aboveC[v]) >> 1];
        } else if (alphaCopiesOutgoing) {
            pass.workY[i] = pass.aboveY[i];
            pass.workC[c] = pass.aboveC[c];
            pass.workC[v] = pass.aboveC[v];
        }
    }
}

static inline __m128i alphaSelect(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// Thresholds for comparing sixteen scaled values at once. Bytes compare signed, so values and
// thresholds are offset by 128; a threshold of 0 or less is never passed, and one beyond 255
// (which no byte can hold) is passed by every value, 255 included.
struct AlphaByteThreshold {
    __m128i offset;  // t limited to 0 .. 255, minus 128
    __m128i beyond;  // 0xFF when t > 255
};

static inline AlphaByteThreshold alphaByteThreshold(int32_t t)
{
    int32_t limited = t < 0 ? 0 : t > 255 ? 255 : t;
    return {_mm_set1_epi8(static_cast<char>(limited ^ 0x80)),
            _mm_set1_epi8(static_cast<char>(t > 255 ? 0xFF : 0))};
}

// 0xFF in every byte whose value is below t; values come offset by 128.
static inline __m128i alphaBelow(__m128i offsetValues, const AlphaByteThreshold& t)
{
    return _mm_or_si128(_mm_cmpgt_epi8(t.offset, offsetValues), t.beyond);
}

// (a + b) div 2 per byte: the rounding-up average less the dropped half.
static inline __m128i alphaHalfSum(__m128i a, __m128i b)
{
    __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

static inline __m128i alphaLimit(__m128i v, int low, int high)
{
    return _mm_min_epu8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(low))),
                        _mm_set1_epi8(static_cast<char>(high)));
}

// A pixel mask of a run of 16 reduced to its 8 pairs, laid out like the run's chroma group
// (8 U bytes, then 8 V bytes): the odd or the even pixel's byte of each pair.
static inline __m128i alphaOddOfPairs(__m128i mask)
{
    __m128i odd = _mm_srli_epi16(mask, 8);
    return _mm_packus_epi16(odd, odd);
}

static inline __m128i alphaEvenOfPairs(__m128i mask)
{
    __m128i even = _mm_and_si128(mask, _mm_set1_epi16(0x00FF));
    return _mm_packus_epi16(even, even);
}

static inline __m128i alphaLoad(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

static inline void alphaStore(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A run of 16 pixels that all take one picture: its luma and its chroma group as they are.
static inline void alphaCopyRun(const uint8_t* y, const uint8_t* c, const AlphaPass* pass,
                                int32_t i)
{
    alphaStore(pass->workY + i, alphaLoad(y + i));
    alphaStore(pass->workC + i, alphaLoad(c + i));
}

// Pixels begin .. end - 1 (linear indices, multiples of 16) sixteen at a time. A run of 16 owns
// one chroma group at the same offset, so runs are independent and the result is that of the
// pixel-by-pixel algorithm: in 1.2 a pair shows its odd pixel's choice; in 1.1 the odd one's
// if it is written, else the even one's if that is, else the pair is left alone. The maps are
// smooth, so most runs lie wholly below the threshold or wholly past the band; those are
// copied whole (or, in 1.1, left alone) without mixing.
static void alphaRuns(const AlphaPass* shared, int32_t begin, int32_t end)
{
    const AlphaPass own = *shared;  // as in alphaPixels
    const AlphaPass* pass = &own;
    const AlphaByteThreshold t = alphaByteThreshold(pass->t), tBand = alphaByteThreshold(pass->tBand);
    const __m128i offset = _mm_set1_epi8(static_cast<char>(0x80));
    for (int32_t i = begin; i < end; i += 16) {
        __m128i m = alphaLoad(pass->map + i);
        m = _mm_xor_si128(m, offset);
        __m128i below = alphaBelow(m, t);       // takes the "below" picture
        __m128i inBand = alphaBelow(m, tBand);  // below or mixed: written in 1.1
        if (_mm_movemask_epi8(below) == 0xFFFF) {
            alphaCopyRun(pass->belowY, pass->belowC, pass, i);
            continue;
        }
        if (_mm_movemask_epi8(inBand) == 0) {
            if constexpr (alphaCopiesOutgoing)
                alphaCopyRun(pass->aboveY, pass->aboveC, pass, i);
            continue;
        }

        __m128i belowY = alphaLoad(pass->belowY + i), aboveY = alphaLoad(pass->aboveY + i);
        __m128i belowC = alphaLoad(pass->belowC + i), aboveC = alphaLoad(pass->aboveC + i);
        __m128i mixY = alphaLimit(alphaHalfSum(belowY, aboveY), 16, 235);
        __m128i mixC = alphaLimit(alphaHalfSum(belowC, aboveC), 16, 240);

        __m128i pairBelow = alphaOddOfPairs(below), pairBand = alphaOddOfPairs(inBand);
        __m128i restY = aboveY, restC = aboveC;  // what pixels past the band show
        if constexpr (!alphaCopiesOutgoing) {
            // Past the band the work picture keeps its bytes; an odd pixel that is not written
            // hands the pair to the even one, and the pair is left when neither is written.
            restY = alphaLoad(pass->workY + i);
            restC = alphaLoad(pass->workC + i);
            pairBelow = alphaSelect(pairBand, pairBelow, alphaEvenOfPairs(below));
            pairBand = _mm_or_si128(pairBand, alphaEvenOfPairs(inBand));
        }
        __m128i y = alphaSelect(below, belowY, alphaSelect(inBand, mixY, restY));
        __m128i c = alphaSelect(pairBelow, belowC, alphaSelect(pairBand, mixC, restC));
        alphaStore(pass->workY + i, y);
        alphaStore(pass->workC + i, c);
    }
}

// Pixels begin .. end - 1 in increasing index order: single pixels up to the first multiple
// of 16, whole runs, single pixels after the last one.
static void alphaSpan(const AlphaPass* pass, int32_t begin, int32_t end)
{
    int32_t runsBegin = (begin + 15) & ~15, runsEnd = end & ~15;
    if (runsBegin >= runsEnd) {
        alphaPixels(pass, begin, end);
        return;
    }
    alphaPixels(pass, begin, runsBegin);
    alphaRuns(pass, runsBegin, runsEnd);
    alphaPixels(pass, runsEnd, end);
}

// Rows top to bottom, each left to right; a region of whole rows is one span.
static void alphaRegion(const AlphaPass* pass, const Yuv8Region* region, int32_t width)
{
    int32_t x0 = region->x0, x1 = region->x1, y0 = region->y0, y1 = region->y1;
    if (x0 >= x1 || y0 >= y1)
        return;
    if (x0 == 0 && x1 == width) {
        alphaSpan(pass, y0 * width, y1 * width);
        return;
    }
    for (int32_t y = y0; y < y1; ++y)
        alphaSpan(pass, y * width + x0, y * width + x1);
}

static const uint8_t* alphaChroma(const Yuv8Buffer* picture)
{
    return picture->data + picture->width * picture->height;
}

// ---------------------------------------------------------------------------------------

// Result 0: the region of the work picture is written; 1: nothing is written, because the
// scaled map could not be allocated, no map is installed, or end - start is not a length of
// at least 1 that fits 32 bits.
int32_t alphaTransition(int32_t start, int32_t end, int32_t position, const Yuv8Buffer* incoming,
                        const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                        const Yuv8Region* region, int32_t option)
{
    if (end <= start || static_cast<uint32_t>(end) - static_cast<uint32_t>(start) > INT32_MAX)
        return 1;
    int32_t n = end - start;
#if ALPHA_MAP_UNPACKED
    if (alphaMap == nullptr)
        return 1;
#endif
    if (!alphaCacheFor(alphaMap, work->width, work->height))
        return 1;

    const Yuv8Buffer* below = incoming;
    const Yuv8Buffer* above = outgoing;
    int32_t t;
    if (alphaHasOption && option != 0) {
        below = outgoing;
        above = incoming;
        t = alphaThreshold(n, position, n);
    } else {
        t = alphaThreshold(position, 0, n);
    }
    const AlphaPass pass = {.map = alphaCache,
                            .belowY = below->data,
                            .belowC = alphaChroma(below),
                            .aboveY = above->data,
                            .aboveC = alphaChroma(above),
                            .workY = work->data,
                            .workC = work->data + work->width * work->height,
                            .t = t,
                            .tBand = t + 255 / n};
    alphaRegion(&pass, region, work->width);
    return 0;
}
