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
#include <immintrin.h>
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
// Instruction sets

int32_t alphaIsaForced = isaFind;

// SSE2 when forced, else the widest the machine runs up to AVX2 (found once).
int32_t alphaIsa(void)
{
    return alphaIsaForced == isaSse2 ? isaSse2 : isaBest(isaAvx2);
}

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

// Bilinear stretch of the map over the whole width x height picture, pixel by pixel: the plain
// form of the algorithm, which the strip form below must equal byte for byte, and the one taken
// when the strip form's tables cannot be allocated. Scale factors: sx = (1000 * width) div 285,
// sy = (1000 * height) div 228; 1000 * 32767 still fits 32 bits. The row below map row 227
// repeats row 227.
static void alphaScaleMapByPixel(const uint8_t* map, uint8_t* scaled, int32_t width,
                                 int32_t height)
{
    uint32_t sx = 1000u * static_cast<uint32_t>(width) / alphaMapWidth;
    uint32_t sy = 1000u * static_cast<uint32_t>(height) / alphaMapHeight;
    AlphaStep row;
    alphaStepStart(&row, sy);
    for (int32_t y = 0; y < height; ++y, alphaStepNext(&row)) {
        uint32_t my = row.u >> 10, fy = row.u & 1023;
        const uint8_t* top = map + my * alphaMapWidth;
        const uint8_t* bottom = my < alphaMapHeight - 1 ? top + alphaMapWidth : top;
        alphaScaleRow(top, bottom, fy, sx, scaled + y * width, width);
    }
}

// ---------------------------------------------------------------------------------------
// Scaling in strips
//
// The same sums regrouped: the horizontal half of a pixel's sum depends on its column and its
// map row alone, so each map row is blended across the picture width once and every picture
// row is the weighted sum of two blended rows: a map row's blend is made once for all the
// picture rows that read it, where the pixel form works out both halves for every pixel. On
// the AVX2 path, where the machine offers it, a group of eight columns picks its pairs from
// one window of its map row with one shuffle in place of eight loads, and picture rows are
// made 32 columns at a time. The scaling runs once per picture size, in the first render;
// steady fields only read the scaled map.
//
//   pair          the two map values a picture column reads from one map row, m[mx] and the
//                 one to its right (m[mx] again right of column 284), as two adjacent bytes
//   column table  per picture column: the map column of its pair and the pair's two weights
//   blend         (1024 - fx) * left + fx * right of a pair: 0 .. 1024 * 255
//   blended row   one map row's blend for every column of the picture
//   split word    a blend b stored as b & 15 in its low and b >> 4 in its high 16 bits, so
//                 that one multiply-add by the word pair (w, 16 * w) yields w * b in 32 bits
//   strip         16 consecutive columns of a row: one store of the scaled map
//   lane          one column's 16- or 32-bit element of a vector
//   group         AVX2 path: 8 consecutive columns, one register of split words
//   window        AVX2 path: the 16 bytes of a map row a group's pairs are picked from; the
//                 picture must be wide enough (more than about 150 columns) for every group's
//                 pairs to fit one, else the blended rows are made as on the SSE2 path
//
// Every product and sum is the one of alphaScaleRow, so the bytes are the same. The multiply-add
// takes signed 16-bit lanes and adds in 32 bits, and every operand fits: map values up to 255
// with weights up to 1024 give blends below 2^18; a split word's halves stay below 16 and 2^14,
// its weights up to 1024 and 16384, and a vertical sum, 1024 blends at most, below 2^28.

enum {
    alphaStrip = 16,
    alphaGroup = 8,                 // AVX2 path: the columns of one 256-bit register of split words
    alphaWindow = 16,               // AVX2 path: bytes of map row one group's pairs are picked from
    alphaBlendShift = 4,            // split word: b >> 4 above, b & 15 below
    alphaBlendLow = (1 << alphaBlendShift) - 1,
    alphaLastPair = alphaMapWidth - 2,  // map column of the rightmost pair in a map row
};

// Per picture column, padded to whole strips: the strip form's tables, in one block.
// blended[k] holds the blended row of map row blendedRow[k] (-1: none yet).
struct AlphaColumns {
    uint32_t* weights;   // (1024 - fx) | fx << 16, the pair's weights as two 16-bit lanes
    uint16_t* pairAt;    // map column of the pair
    uint32_t* blended[2];
    int32_t blendedRow[2];
    int32_t columns;     // width rounded up to whole strips
    // AVX2 path, per group of alphaGroup columns: the map column its window starts at and the
    // 32 shuffle bytes that pick its pairs from the window, each value zero-extended to 16 bits.
    // windowed: on the AVX2 path, every group's pairs lie within its window (not so where the
    // picture is much narrower than the map); the windows are made only then.
    uint16_t* windowAt;
    uint8_t* picks;
    bool windowed;
    bool avx2;  // the machine offers the AVX2 path
};

// The table entries of a picture column. Right of map column 284 the right value repeats
// the left one, (1024 - fx) * m + fx * m = 1024 * m, which the pair one column to the left
// yields with the weights 0 and 1024.
static void alphaColumnEntry(AlphaColumns* table, int32_t x, uint32_t u)
{
    uint32_t mx = u >> 10, fx = u & 1023;
    if (mx > alphaLastPair) {
        table->pairAt[x] = alphaLastPair;
        table->weights[x] = 1024u << 16;
    } else {
        table->pairAt[x] = static_cast<uint16_t>(mx);
        table->weights[x] = (1024 - fx) | fx << 16;
    }
}

// The AVX2 path's windows and picks; false where a group's pairs span more than one window.
// A window starts at its group's first pair, or further left where it would pass the row's end.
static bool alphaWindowsTake(AlphaColumns* table)
{
    for (int32_t g = 0; g < table->columns / alphaGroup; ++g) {
        const uint16_t* at = table->pairAt + g * alphaGroup;
        const int32_t lastStart = int32_t{alphaMapWidth} - alphaWindow;
        int32_t start = at[0] < lastStart ? at[0] : lastStart;
        if (at[alphaGroup - 1] + 1 - start >= alphaWindow)
            return false;
        table->windowAt[g] = static_cast<uint16_t>(start);
        uint8_t* pick = table->picks + 2 * alphaWindow * g;
        for (int32_t k = 0; k < alphaGroup; ++k) {
            // Column k is the register's 32-bit lane k; both 16-byte halves hold the window.
            uint8_t left = static_cast<uint8_t>(at[k] - start);
            pick[4 * k] = left;
            pick[4 * k + 1] = 0x80;  // shuffle byte with the high bit set: zero
            pick[4 * k + 2] = static_cast<uint8_t>(left + 1);
            pick[4 * k + 3] = 0x80;
        }
    }
    return true;
}

// Takes the tables for a picture of the given width (block: what to pass to free), or false.
// Columns past the width repeat the last one, so that whole strips read within the map; a
// constant there could turn the loop into a call of memset, which the effect object cannot make.
static bool alphaColumnsTake(AlphaColumns* table, void** block, int32_t width)
{
    int32_t columns = (width + alphaStrip - 1) & ~(alphaStrip - 1);
    size_t perColumn = 3 * sizeof(uint32_t) + sizeof(uint16_t);
    size_t perGroup = 2 * alphaWindow + sizeof(uint16_t);
    *block = malloc(static_cast<size_t>(columns) * perColumn +
                    static_cast<size_t>(columns / alphaGroup) * perGroup + alphaStrip - 1);
    if (*block == nullptr)
        return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(*block);
    uintptr_t aligned = (start + alphaStrip - 1) & ~static_cast<uintptr_t>(alphaStrip - 1);
    table->weights = reinterpret_cast<uint32_t*>(aligned);
    table->blended[0] = table->weights + columns;
    table->blended[1] = table->blended[0] + columns;
    table->pairAt = reinterpret_cast<uint16_t*>(table->blended[1] + columns);
    table->picks = reinterpret_cast<uint8_t*>(table->pairAt + columns);
    table->windowAt = reinterpret_cast<uint16_t*>(table->picks + 2 * alphaWindow * (columns / alphaGroup));
    table->blendedRow[0] = table->blendedRow[1] = -1;
    table->columns = columns;
    AlphaStep column;
    alphaStepStart(&column, 1000u * static_cast<uint32_t>(width) / alphaMapWidth);
    for (int32_t x = 0; x < width; ++x, alphaStepNext(&column))
        alphaColumnEntry(table, x, column.u);
    for (int32_t x = width; x < columns; ++x) {
        table->pairAt[x] = table->pairAt[width - 1];
        table->weights[x] = table->weights[width - 1];
    }
    table->avx2 = alphaIsa() == isaAvx2;
    table->windowed = table->avx2 && alphaWindowsTake(table);
    return true;
}

// A pair read as one little-endian 16-bit word at any byte address.
typedef uint16_t __attribute__((may_alias, aligned(1))) AlphaPairWord;

static inline int alphaPair(const uint8_t* row, uint32_t at)
{
    return *reinterpret_cast<const AlphaPairWord*>(row + at);
}

// Eight columns' pairs as eight 16-bit lanes, left value in the low byte.
static inline __m128i alphaGatherPairs(const uint8_t* row, const uint16_t* at)
{
    __m128i v = _mm_cvtsi32_si128(alphaPair(row, at[0]));
    v = _mm_insert_epi16(v, alphaPair(row, at[1]), 1);
    v = _mm_insert_epi16(v, alphaPair(row, at[2]), 2);
    v = _mm_insert_epi16(v, alphaPair(row, at[3]), 3);
    v = _mm_insert_epi16(v, alphaPair(row, at[4]), 4);
    v = _mm_insert_epi16(v, alphaPair(row, at[5]), 5);
    v = _mm_insert_epi16(v, alphaPair(row, at[6]), 6);
    return _mm_insert_epi16(v, alphaPair(row, at[7]), 7);
}

// Four columns' split words from their pairs (bytes in 16-bit lanes) and weights.
static inline __m128i alphaSplitBlends(__m128i pairs, __m128i weights)
{
    __m128i blend = _mm_madd_epi16(pairs, weights);
    __m128i low = _mm_and_si128(blend, _mm_set1_epi32(alphaBlendLow));
    __m128i high = _mm_and_si128(_mm_slli_epi32(blend, 16 - alphaBlendShift),
                                 _mm_set1_epi32(static_cast<int>(0xFFFF0000u)));
    return _mm_or_si128(low, high);
}

// The blended row of one map row, as split words, eight columns at a time.
static void alphaBlendRow(const AlphaColumns* table, const uint8_t* row, uint32_t* blended)
{
    const __m128i zero = _mm_setzero_si128();
    for (int32_t x = 0; x < table->columns; x += 8) {
        __m128i pairs = alphaGatherPairs(row, table->pairAt + x);
        const __m128i* weights = reinterpret_cast<const __m128i*>(table->weights + x);
        __m128i* out = reinterpret_cast<__m128i*>(blended + x);
        _mm_store_si128(out, alphaSplitBlends(_mm_unpacklo_epi8(pairs, zero), weights[0]));
        _mm_store_si128(out + 1, alphaSplitBlends(_mm_unpackhi_epi8(pairs, zero), weights[1]));
    }
}

// The same eight columns at a time in one register: each group's pairs picked from its window
// by one shuffle, ready for the multiply-add without unpacking.
ISA_AVX2 static void alphaAvx2BlendRow(const AlphaColumns* table, const uint8_t* row,
                                         uint32_t* blended)
{
    const uint32_t* weights = table->weights;
    const uint16_t* windowAt = table->windowAt;
    const uint8_t* picks = table->picks;
    const int32_t groups = table->columns / alphaGroup;
    const __m256i low = _mm256_set1_epi32(alphaBlendLow);
    const __m256i high = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    for (int32_t g = 0; g < groups; ++g) {
        __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + windowAt[g]));
        __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 2 * alphaWindow * g));
        __m256i pairs = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(window), pick);
        __m256i blend = _mm256_madd_epi16(
            pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + alphaGroup * g)));
        __m256i split = _mm256_or_si256(_mm256_and_si256(blend, low),
                                        _mm256_and_si256(_mm256_slli_epi32(blend, 16 - alphaBlendShift), high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blended + alphaGroup * g), split);
    }
}

// The blended row of map row my, taken from the two kept or made in place of the one that is
// not map row keep. Picture rows go down the map, so each map row is blended once, or at most
// twice per picture row where the picture has fewer rows than the map.
static const uint32_t* alphaBlendedRow(AlphaColumns* table, const uint8_t* map, int32_t my,
                                       int32_t keep)
{
    for (int k = 0; k < 2; ++k) {
        if (table->blendedRow[k] == my)
            return table->blended[k];
    }
    int k = table->blendedRow[0] == keep ? 1 : 0;
    if (table->windowed)
        alphaAvx2BlendRow(table, map + my * alphaMapWidth, table->blended[k]);
    else
        alphaBlendRow(table, map + my * alphaMapWidth, table->blended[k]);
    table->blendedRow[k] = my;
    return table->blended[k];
}

static inline uint32_t alphaBlendOf(uint32_t split)
{
    return (split >> 16) << alphaBlendShift | (split & alphaBlendLow);
}

// The word pair (w, 16 * w) of one 32-bit lane, and in every lane.
static inline int alphaWordPairBits(uint32_t w)
{
    return static_cast<int>(w | w << (16 + alphaBlendShift));
}

static inline __m128i alphaWordPair(uint32_t w)
{
    return _mm_set1_epi32(alphaWordPairBits(w));
}

// Four columns' scaled values, 0 .. 255 in 32-bit lanes, from their split words in two
// blended rows and the rows' weights as word pairs (w, 16 * w).
static inline __m128i alphaSumOfBlends(__m128i top, __m128i bottom, __m128i weightTop,
                                       __m128i weightBottom)
{
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, weightTop),
                                _mm_madd_epi16(bottom, weightBottom));
    return _mm_srli_epi32(sum, 20);
}

// One picture row: ((1024 - fy) * top + fy * bottom) >> 20 per column, from the split words of
// two blended rows; whole strips in vectors, the columns after the last one singly.
static void alphaRowFromBlends(const uint32_t* top, const uint32_t* bottom, uint32_t fy,
                               uint8_t* out, int32_t begin, int32_t width)
{
    uint32_t wTop = 1024 - fy;
    const __m128i weightTop = alphaWordPair(wTop), weightBottom = alphaWordPair(fy);
    const __m128i* t = reinterpret_cast<const __m128i*>(top + begin);
    const __m128i* b = reinterpret_cast<const __m128i*>(bottom + begin);
    int32_t strips = width & ~(alphaStrip - 1);
    for (int32_t x = begin; x < strips; x += alphaStrip, t += 4, b += 4) {
        __m128i low = _mm_packs_epi32(alphaSumOfBlends(t[0], b[0], weightTop, weightBottom),
                                      alphaSumOfBlends(t[1], b[1], weightTop, weightBottom));
        __m128i high = _mm_packs_epi32(alphaSumOfBlends(t[2], b[2], weightTop, weightBottom),
                                       alphaSumOfBlends(t[3], b[3], weightTop, weightBottom));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    for (int32_t x = strips > begin ? strips : begin; x < width; ++x) {
        uint32_t sum = wTop * alphaBlendOf(top[x]) + fy * alphaBlendOf(bottom[x]);
        out[x] = static_cast<uint8_t>(sum >> 20);
    }
}

// Eight columns' scaled values in 32-bit lanes, as alphaSumOfBlends gives four.
ISA_AVX2 static inline __m256i alphaAvx2SumOfBlends(const uint32_t* top, const uint32_t* bottom,
                                                      __m256i weightTop, __m256i weightBottom)
{
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(t, weightTop), _mm256_madd_epi16(b, weightBottom));
    return _mm256_srli_epi32(sum, 20);
}

// The columns of a picture row 32 at a time, as alphaRowFromBlends computes them; returns the
// first column left for it. AVX2 packs within 16-byte lanes, so the four groups' bytes come out
// as 4-byte pieces in lane order and one permutation puts them in column order.
ISA_AVX2 static int32_t alphaAvx2RowFromBlends(const uint32_t* top, const uint32_t* bottom,
                                                 uint32_t fy, uint8_t* out, int32_t width)
{
    const __m256i wTop = _mm256_set1_epi32(alphaWordPairBits(1024 - fy));
    const __m256i wBottom = _mm256_set1_epi32(alphaWordPairBits(fy));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t x = 0;
    for (; x + 4 * alphaGroup <= width; x += 4 * alphaGroup) {
        const uint32_t *t = top + x, *b = bottom + x;
        __m256i first = _mm256_packs_epi32(alphaAvx2SumOfBlends(t, b, wTop, wBottom),
                                           alphaAvx2SumOfBlends(t + alphaGroup, b + alphaGroup, wTop, wBottom));
        __m256i second = _mm256_packs_epi32(
            alphaAvx2SumOfBlends(t + 2 * alphaGroup, b + 2 * alphaGroup, wTop, wBottom),
            alphaAvx2SumOfBlends(t + 3 * alphaGroup, b + 3 * alphaGroup, wTop, wBottom));
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    }
    return x;
}

// The whole picture in strips, rows stepped as in alphaScaleMapByPixel.
static void alphaScaleMapByStrip(AlphaColumns* table, const uint8_t* map, uint8_t* scaled,
                                 int32_t width, int32_t height)
{
    AlphaStep row;
    alphaStepStart(&row, 1000u * static_cast<uint32_t>(height) / alphaMapHeight);
    for (int32_t y = 0; y < height; ++y, alphaStepNext(&row)) {
        int32_t my = static_cast<int32_t>(row.u >> 10);
        int32_t below = my < alphaMapHeight - 1 ? my + 1 : my;
        const uint32_t* top = alphaBlendedRow(table, map, my, below);
        const uint32_t* bottom = alphaBlendedRow(table, map, below, my);
        uint8_t* out = scaled + y * width;
        int32_t begin = table->avx2 ? alphaAvx2RowFromBlends(top, bottom, row.u & 1023, out, width) : 0;
        alphaRowFromBlends(top, bottom, row.u & 1023, out, begin, width);
    }
}

// In strips, or pixel by pixel when the tables cannot be allocated.
void alphaScaleMap(const uint8_t* map, uint8_t* scaled, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    AlphaColumns table;
    void* block;
    if (!alphaColumnsTake(&table, &block, width)) {
        alphaScaleMapByPixel(map, scaled, width, height);
        return;
    }
    alphaScaleMapByStrip(&table, map, scaled, width, height);
    free(block);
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
    // Whether whole runs of each picture are copied: not where the work picture is that very
    // picture (module main renders in field 0, the outgoing picture), nor past the band in 1.1.
    bool copyBelow, copyAbove;
};

// Pixels begin .. end - 1 one at a time, as the algorithm states them; used where a run of 16
// is not wholly processed. The work picture may be the outgoing picture itself, so a pair's
// chroma is read from both pictures before either of its pixels is written; a pixel's luma is
// read before it is written anyway.
static void alphaPixels(const AlphaPass* shared, int32_t begin, int32_t end)
{
    // A copy of its own: the byte stores below could alias the caller's record, which would
    // make the compiler reload every pointer per pixel.
    const AlphaPass pass = *shared;
    int32_t belowU = 0, belowV = 0, aboveU = 0, aboveV = 0;
    for (int32_t i = begin; i < end; ++i) {
        int32_t m = pass.map[i];
        int32_t c = yuv8ChromaOffset(0, i);
        int32_t v = c + yuv8ChromaVOffset;
        if (i == begin || (i & 1) == 0) {
            belowU = pass.belowC[c];
            belowV = pass.belowC[v];
            aboveU = pass.aboveC[c];
            aboveV = pass.aboveC[v];
        }
        if (m < pass.t) {
            pass.workY[i] = pass.belowY[i];
            pass.workC[c] = static_cast<uint8_t>(belowU);
            pass.workC[v] = static_cast<uint8_t>(belowV);
        } else if (m < pass.tBand) {
            // Sum, then halve with the remainder dropped; only mixed pixels are limited.
            pass.workY[i] = yuv8CropLuma[(pass.belowY[i] + pass.aboveY[i]) >> 1];
            pass.workC[c] = yuv8CropChroma[(belowU + aboveU) >> 1];
            pass.workC[v] = yuv8CropChroma[(belowV + aboveV) >> 1];
        } else if (alphaCopiesOutgoing) {
            pass.workY[i] = pass.aboveY[i];
            pass.workC[c] = static_cast<uint8_t>(aboveU);
            pass.workC[v] = static_cast<uint8_t>(aboveV);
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
// copied whole (or, in 1.1 past the band and wherever the work picture is the picture to copy,
// left alone) without mixing.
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
            if (pass->copyBelow)
                alphaCopyRun(pass->belowY, pass->belowC, pass, i);
            continue;
        }
        if (_mm_movemask_epi8(inBand) == 0) {
            if (alphaCopiesOutgoing && pass->copyAbove)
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

// ---------------------------------------------------------------------------------------
// Per pixel, two runs at a time
//
// Where the processor offers AVX2 the runs go two at a time through 32-byte registers, step
// for step as in alphaRuns; the SSE2 path stays for other machines and for the last run of a
// span. Two adjacent runs own two adjacent chroma groups, so one load reaches both.
//
//   avx2 run  32 pixels from a multiple of 16: two runs, their luma in one register and their
//             two chroma groups in another
//   lane      one 16-byte half of a register: one run, or its chroma group. AVX2 packs within
//             lanes, so the pair masks come out per run in its own lane, as in alphaOddOfPairs
//
// In wipes-bench at 1920 x 1080, side by side with the SSE2-only build and both rendering
// through a work picture, the map plug-ins' medians fall from 1.7 - 2.6 to 0.8 - 1.3 times the
// memory pass.

enum { alphaAvx2Run = 32 };  // two runs of 16


ISA_AVX2 static inline __m256i alphaAvx2Load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ISA_AVX2 static inline void alphaAvx2Store(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The masks are whole bytes of 0x00 or 0xFF, so a byte blend is alphaSelect.
ISA_AVX2 static inline __m256i alphaAvx2Select(__m256i mask, __m256i ifSet, __m256i ifClear)
{
    return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

ISA_AVX2 static inline __m256i alphaAvx2HalfSum(__m256i a, __m256i b)
{
    __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

ISA_AVX2 static inline __m256i alphaAvx2Limit(__m256i v, int low, int high)
{
    return _mm256_min_epu8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(low))),
                           _mm256_set1_epi8(static_cast<char>(high)));
}

ISA_AVX2 static inline __m256i alphaAvx2OddOfPairs(__m256i mask)
{
    __m256i odd = _mm256_srli_epi16(mask, 8);
    return _mm256_packus_epi16(odd, odd);
}

ISA_AVX2 static inline __m256i alphaAvx2EvenOfPairs(__m256i mask)
{
    __m256i even = _mm256_and_si256(mask, _mm256_set1_epi16(0x00FF));
    return _mm256_packus_epi16(even, even);
}

ISA_AVX2 static inline void alphaAvx2CopyRun(const uint8_t* y, const uint8_t* c,
                                               const AlphaPass* pass, int32_t i)
{
    alphaAvx2Store(pass->workY + i, alphaAvx2Load(y + i));
    alphaAvx2Store(pass->workC + i, alphaAvx2Load(c + i));
}

// AVX2 runs from begin (a multiple of 16) while they end by end; the index after the last.
ISA_AVX2 static int32_t alphaAvx2Runs(const AlphaPass* shared, int32_t begin, int32_t end)
{
    const AlphaPass own = *shared;  // as in alphaPixels
    const AlphaPass* pass = &own;
    const AlphaByteThreshold t = alphaByteThreshold(pass->t), tBand = alphaByteThreshold(pass->tBand);
    const __m256i tOffset = _mm256_broadcastsi128_si256(t.offset);
    const __m256i tBeyond = _mm256_broadcastsi128_si256(t.beyond);
    const __m256i bandOffset = _mm256_broadcastsi128_si256(tBand.offset);
    const __m256i bandBeyond = _mm256_broadcastsi128_si256(tBand.beyond);
    const __m256i offset = _mm256_set1_epi8(static_cast<char>(0x80));
    int32_t i = begin;
    for (; end - i >= alphaAvx2Run; i += alphaAvx2Run) {
        __m256i m = _mm256_xor_si256(alphaAvx2Load(pass->map + i), offset);
        __m256i below = _mm256_or_si256(_mm256_cmpgt_epi8(tOffset, m), tBeyond);
        __m256i inBand = _mm256_or_si256(_mm256_cmpgt_epi8(bandOffset, m), bandBeyond);
        if (_mm256_movemask_epi8(below) == -1) {
            if (pass->copyBelow)
                alphaAvx2CopyRun(pass->belowY, pass->belowC, pass, i);
            continue;
        }
        if (_mm256_movemask_epi8(inBand) == 0) {
            if (alphaCopiesOutgoing && pass->copyAbove)
                alphaAvx2CopyRun(pass->aboveY, pass->aboveC, pass, i);
            continue;
        }

        __m256i belowY = alphaAvx2Load(pass->belowY + i), aboveY = alphaAvx2Load(pass->aboveY + i);
        __m256i belowC = alphaAvx2Load(pass->belowC + i), aboveC = alphaAvx2Load(pass->aboveC + i);
        __m256i mixY = alphaAvx2Limit(alphaAvx2HalfSum(belowY, aboveY), 16, 235);
        __m256i mixC = alphaAvx2Limit(alphaAvx2HalfSum(belowC, aboveC), 16, 240);

        __m256i pairBelow = alphaAvx2OddOfPairs(below), pairBand = alphaAvx2OddOfPairs(inBand);
        __m256i restY = aboveY, restC = aboveC;
        if constexpr (!alphaCopiesOutgoing) {
            restY = alphaAvx2Load(pass->workY + i);
            restC = alphaAvx2Load(pass->workC + i);
            pairBelow = alphaAvx2Select(pairBand, pairBelow, alphaAvx2EvenOfPairs(below));
            pairBand = _mm256_or_si256(pairBand, alphaAvx2EvenOfPairs(inBand));
        }
        __m256i y = alphaAvx2Select(below, belowY, alphaAvx2Select(inBand, mixY, restY));
        __m256i c = alphaAvx2Select(pairBelow, belowC, alphaAvx2Select(pairBand, mixC, restC));
        alphaAvx2Store(pass->workY + i, y);
        alphaAvx2Store(pass->workC + i, c);
    }
    return i;
}

// Pixels begin .. end - 1 in increasing index order: single pixels up to the first multiple
// of 16, whole runs (avx2 runs first where the machine has them), single pixels after the
// last one.
static void alphaSpan(const AlphaPass* pass, int32_t begin, int32_t end)
{
    int32_t runsBegin = (begin + 15) & ~15, runsEnd = end & ~15;
    if (runsBegin >= runsEnd) {
        alphaPixels(pass, begin, end);
        return;
    }
    alphaPixels(pass, begin, runsBegin);
    int32_t narrow = alphaIsa() == isaAvx2 ? alphaAvx2Runs(pass, runsBegin, runsEnd) : runsBegin;
    alphaRuns(pass, narrow, runsEnd);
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

// The work picture may be the outgoing picture itself (the same bytes): every path reads a
// pixel, and its chroma pair, from both pictures before it writes it, and a run of 16 owns its
// chroma group; whole runs that would copy the work picture onto itself are left as they are.
// Module main renders that way, in field 0.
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
                            .tBand = t + 255 / n,
                            .copyBelow = below->data != work->data,
                            .copyAbove = alphaCopiesOutgoing && above->data != work->data};
    alphaRegion(&pass, region, work->width);
    return 0;
}
