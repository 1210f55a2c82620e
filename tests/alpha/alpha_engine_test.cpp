// alpha_engine_test.cpp -- the alpha-map engine in both revisions: scaling, threshold and band,
// chroma pairs, the scaled-map cache and its failures, against worked values and a plain
// reference of the algorithm.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "alpha_test_heap.h"
#include "alpha_test_support.h"

namespace {

// Luma values that tell the outcome of a pixel apart.
constexpr uint8_t lumaIn = 30, lumaOut = 150, lumaMix = 90, lumaFill = 77;

class EngineTest : public ::testing::TestWithParam<const Engine*> {
protected:
    void SetUp() override
    {
        engine11.freeCache();
        engine12.freeCache();
    }
    void TearDown() override
    {
        engine11.freeCache();
        engine12.freeCache();
        *engine11.map = nullptr;
        *engine12.map = nullptr;
    }
    const Engine& engine() const { return *GetParam(); }
    int32_t run(std::vector<uint8_t>& map, int32_t end, int32_t position, Picture& in,
                Picture& out, Picture& work, const Yuv8Region& region, int32_t option = 0)
    {
        *engine().map = map.data();
        Yuv8Buffer a = in.buffer(), b = out.buffer(), w = work.buffer();
        return engine().transition(0, end, position, &a, &b, &w, &region, option);
    }
};

// The instruction-set paths of the scaling and the runs, each forced in turn; the AVX2 one only where the
// machine offers it (forcing isaFind takes it there).
struct IsaPath {
    const char* name;
    int32_t forced, expected;
};
const IsaPath isaPaths[] = {{"sse2", isaSse2, isaSse2}, {"avx2", isaFind, isaAvx2}};

// Forces one path for the life of the object; false from taken() when the machine lacks it.
class ForcedIsa {
public:
    ForcedIsa(const Engine& engine, const IsaPath& path) : engine_(engine)
    {
        *engine_.isaForced = path.forced;
        taken_ = engine_.isa() == path.expected;
    }
    ~ForcedIsa() { *engine_.isaForced = isaFind; }
    bool taken() const { return taken_; }

private:
    const Engine& engine_;
    bool taken_;
};

// The scaled map the engine built, read back through renders: with a length of 255 the band is
// 1 and T is the position, so a pixel is mixed exactly at the position equal to its value.
// -1 where no position mixed the pixel (or more than one did).
std::vector<int> observeScaledMap(const Engine& engine, std::vector<uint8_t>& map, int32_t width,
                                  int32_t height, const Yuv8Region& region)
{
    Picture in(width, height), out(width, height), work(width, height);
    in.fill(20, 128, 128);
    out.fill(220, 128, 128);
    std::vector<int> seen(static_cast<size_t>(width) * height, -2);
    *engine.map = map.data();
    Yuv8Buffer a = in.buffer(), b = out.buffer(), w = work.buffer();
    for (int32_t p = 0; p <= 255; ++p) {
        work.fill(0, 0, 0);
        EXPECT_EQ(engine.transition(0, 255, p, &a, &b, &w, &region, 0), 0);
        for (int32_t y = region.y0; y < region.y1; ++y) {
            for (int32_t x = region.x0; x < region.x1; ++x) {
                int32_t i = y * width + x;
                if (work.luma(i) == 120)
                    seen[i] = seen[i] == -2 ? p : -1;
            }
        }
    }
    for (int& s : seen)
        s = s == -2 ? -1 : s;
    return seen;
}

Yuv8Region wholePicture(int32_t width, int32_t height)
{
    return makeRegion(0, 0, width, height, width, height);
}

// Index of the first byte of a scaled map (surrounded by one guard byte 0x5A on either side)
// that differs from the expected one; -1 when all do, -2 when a guard byte was overwritten.
long firstDifference(const std::vector<uint8_t>& guarded, const std::vector<uint8_t>& expected)
{
    if (guarded.front() != 0x5A || guarded.back() != 0x5A)
        return -2;
    auto diff = std::mismatch(expected.begin(), expected.end(), guarded.begin() + 1);
    return diff.first == expected.end() ? -1 : diff.first - expected.begin();
}

// At 285 x 228 the scale factors are 1000 and every pixel sits on a map pixel (fractions 0),
// so the scaled map is the map itself.
enum { identityWidth = alphaMapWidth, identityHeight = alphaMapHeight };

// ---------------------------------------------------------------------------------------
// Scaling

TEST_P(EngineTest, WorkedValuesAt720x288)
{
    // Pixel (400, 100): mx 158, fx 361, my 79, fy 180; the weighted sum 46182400 >> 20 = 44.
    // Pixel (719, 287): mx 284, fx 655, my 227, fy 242, at the map's corner, where the missing
    // neighbours repeat the edge value. Pixel (0, 0) reads only the map value at (0, 0).
    std::vector<uint8_t> map = flatMap(255);
    map[79 * 285 + 158] = 0;
    map[79 * 285 + 159] = 100;
    map[80 * 285 + 158] = 50;
    map[80 * 285 + 159] = 150;
    map[227 * 285 + 284] = 200;
    map[227 * 285 + 283] = 0;
    map[226 * 285 + 284] = 0;
    map[0] = 7;
    map[1] = 90;
    map[285] = 90;
    Yuv8Region region = wholePicture(720, 288);
    std::vector<int> scaled = observeScaledMap(engine(), map, 720, 288, region);
    EXPECT_EQ(scaled[100 * 720 + 400], 44);
    EXPECT_EQ(scaled[287 * 720 + 719], 200);
    EXPECT_EQ(scaled[0], 7);
    // A neighbour of (400, 100) in the same map cell has other fractions.
    EXPECT_EQ(scaled[100 * 720 + 401], referenceScaledMap(map.data(), 720, 288)[100 * 720 + 401]);
}

TEST_P(EngineTest, ScaledMapEqualsReferenceAtCommonSizes)
{
    std::vector<uint8_t> map = randomMap(11);
    const struct { int32_t width, height; } sizes[] = {{720, 288}, {720, 576}, {1, 1}, {2, 3},
                                                       {285, 228}, {286, 229}, {17, 300}};
    for (auto size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        engine().freeCache();
        std::vector<uint8_t> expected = referenceScaledMap(map.data(), size.width, size.height);
        std::vector<int> seen = observeScaledMap(engine(), map, size.width, size.height,
                                                 wholePicture(size.width, size.height));
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(seen[i], expected[i]) << "pixel " << i % size.width << ", " << i / size.width;
    }
}

// Every scaling path against the plain algorithm, called directly: widths where each group of
// eight columns picks its pairs from one 16-byte window of a map row and narrower ones where it
// cannot (about 150 columns and fewer), widths that end inside a group of 32 columns, and
// windows pushed left at the map's right edge.
TEST_P(EngineTest, ScalingPathsEqualTheReference)
{
    std::vector<uint8_t> map = randomMap(13);
    const struct { int32_t width, height; } sizes[] = {
        {1920, 1080}, {722, 289}, {4000, 3}, {285, 228}, {170, 9}, {160, 9}, {150, 9},
        {140, 9}, {100, 7}, {33, 5}, {31, 5}};
    bool avx2Taken = false;
    for (const IsaPath& path : isaPaths) {
        ForcedIsa forced(engine(), path);
        if (!forced.taken())
            continue;
        avx2Taken |= path.expected == isaAvx2;
        for (auto size : sizes) {
            SCOPED_TRACE(testing::Message() << path.name << " " << size.width << " x " << size.height);
            std::vector<uint8_t> seen(static_cast<size_t>(size.width) * size.height);
            engine().scaleMap(map.data(), seen.data(), size.width, size.height);
            ASSERT_EQ(seen, referenceScaledMap(map.data(), size.width, size.height));
        }
    }
    if (!avx2Taken)
        GTEST_SKIP() << "this machine offers no AVX2 path; only the SSE2 path was checked";
}

// 1000 * x and 1024000 * x leave 32 bits beyond 4194 pixels; the scaling must stay exact up to
// the largest picture the 16-bit fields allow, in both directions.
TEST_P(EngineTest, ScaledMapExactForWidePicturesAndTallPictures)
{
    std::vector<uint8_t> map = randomMap(12);
    const struct { int32_t width, height; } sizes[] = {
        {3840, 3}, {7680, 2}, {4195, 2}, {32767, 2}, {3, 7680}, {2, 32767}};
    for (auto size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        engine().freeCache();
        std::vector<uint8_t> expected = referenceScaledMap(map.data(), size.width, size.height);
        std::vector<int> seen = observeScaledMap(engine(), map, size.width, size.height,
                                                 wholePicture(size.width, size.height));
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += seen[i] != expected[i];
        EXPECT_EQ(wrong, 0);
    }
}

// All four weights sum to 2^20, so a flat map stays flat at every size, edges included.
TEST_P(EngineTest, FlatMapScalesFlatAtEverySize)
{
    std::vector<uint8_t> map = flatMap(200);
    const struct { int32_t width, height; } sizes[] = {
        {1, 1}, {3, 2}, {285, 228}, {720, 288}, {1920, 1080}, {3840, 16}, {7680, 8}};
    for (auto size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        engine().freeCache();
        Picture in(size.width, size.height), out(size.width, size.height),
            work(size.width, size.height);
        in.fill(20, 128, 128);
        out.fill(220, 128, 128);
        // Length 255, position 200: value 200 is exactly the mixed one.
        ASSERT_EQ(run(map, 255, 200, in, out, work, wholePicture(size.width, size.height)), 0);
        int notMixed = 0;
        for (int32_t i = 0; i < work.lumaSize(); ++i)
            notMixed += work.luma(i) != 120;
        EXPECT_EQ(notMixed, 0);
    }
}

// The map is scaled over the whole picture even when the call that builds it covers only part
// of it, so a later call of the same size with a larger region reads valid values.
TEST_P(EngineTest, ScaledMapCoversWholePictureWhateverTheFirstRegion)
{
    std::vector<uint8_t> map = randomMap(13);
    Picture in(64, 40), out(64, 40), work(64, 40);
    in.randomize(1);
    out.randomize(2);
    work.randomize(3);
    ASSERT_EQ(run(map, 25, 10, in, out, work, makeRegion(5, 7, 3, 2, 64, 40)), 0);
    Yuv8Region all = wholePicture(64, 40);
    std::vector<int> seen = observeScaledMap(engine(), map, 64, 40, all);
    std::vector<uint8_t> expected = referenceScaledMap(map.data(), 64, 40);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(seen[i], expected[i]) << "pixel " << i;
}

// The scaling called directly, in strips and (its tables refused) pixel by pixel, against the
// reference: every byte, at sizes around the strip width of 16, at the common picture sizes and
// at the widest and tallest pictures the 16-bit fields allow. Besides a random map, one of
// alternating 0 and 255 gives the largest differences between neighbours, and a flat 255 map
// the largest sums.
TEST_P(EngineTest, StripScalingEqualsPixelScalingAndReference)
{
    std::vector<uint8_t> alternating(alphaMapSize);
    for (int i = 0; i < alphaMapSize; ++i)
        alternating[i] = (i % alphaMapWidth + i / alphaMapWidth) % 2 != 0 ? 255 : 0;
    const struct {
        const char* name;
        std::vector<uint8_t> values;
    } maps[] = {{"random", randomMap(20)}, {"alternating", alternating}, {"255", flatMap(255)}};
    const struct Size {
        int32_t width, height;
    } sizes[] = {
        {1, 1},       {2, 1},       {1, 2},       {3, 1},        {15, 4},      {16, 1},
        {17, 1},      {31, 2},      {33, 5},      {47, 1},       {1, 7},       {5, 300},
        {100, 50},    {100, 1080},  {1920, 100},  {284, 227},    {285, 228},   {286, 229},
        {571, 457},   {720, 576},   {1919, 1079}, {1920, 1080},  {3840, 2160}, {4195, 7},
        {32767, 1},   {32767, 3},   {32752, 2},   {1, 32767},    {3, 32767},
    };
    int liveBefore = heapLiveBlocks();
    for (const Size& size : sizes) {
        for (const auto& map : maps) {
            SCOPED_TRACE(testing::Message()
                         << size.width << " x " << size.height << ", map " << map.name);
            const size_t bytes = static_cast<size_t>(size.width) * size.height;
            const uint8_t* values = map.values.data();
            std::vector<uint8_t> expected = referenceScaledMap(values, size.width, size.height);
            // One byte past the picture on either side shows stray writes.
            std::vector<uint8_t> strips(bytes + 2, 0x5A), pixels(bytes + 2, 0x5A);
            {
                HeapWatch heap;
                engine().scaleMap(values, strips.data() + 1, size.width, size.height);
                EXPECT_EQ(heap.mallocs(), 1);
                EXPECT_EQ(heap.frees(), 1);
            }
            {
                HeapWatch heap;
                heap.failAt(1);
                engine().scaleMap(values, pixels.data() + 1, size.width, size.height);
                EXPECT_EQ(heap.mallocs(), 1);
            }
            EXPECT_EQ(heapLiveBlocks(), liveBefore);
            EXPECT_EQ(firstDifference(strips, expected), -1) << "in strips";
            EXPECT_EQ(firstDifference(pixels, expected), -1) << "pixel by pixel";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Threshold and band

struct ClassCase {
    int line;
    int32_t length, position, option;
    // Values below belowEnd show the "below" picture (incoming in the normal order, outgoing in
    // the reversed one), values from belowEnd to bandEnd - 1 the mix, the rest the other one.
    int belowEnd, bandEnd;
    bool reversed;
};

const ClassCase classCases[] = {
    {__LINE__, 25, 10, 0, 102, 112, false},  // T = 102, band 10
    {__LINE__, 25, 10, 1, 153, 163, true},   // reversed: T = 153
    {__LINE__, 25, 10, -1, 153, 163, true},  // every non-zero option reverses
    {__LINE__, 25, 0, 0, 0, 10, false},      // at position 0 values below the band are mixed
    {__LINE__, 25, 25, 0, 255, 256, false},  // at position n value 255 is mixed
    {__LINE__, 1, 0, 0, 0, 255, false},      // band 255: all but 255 mixed
    {__LINE__, 1, 1, 0, 255, 256, false},    // all but 255 incoming, 255 mixed
    {__LINE__, 1, 0, 1, 255, 256, true},     // reversed at 0: T = 255
    {__LINE__, 255, 100, 0, 100, 101, false},
    {__LINE__, 256, 0, 0, 0, 0, false},      // band 0: nothing is ever mixed
    {__LINE__, 256, 256, 0, 255, 255, false},
    {__LINE__, 300, 150, 0, 127, 127, false},  // 127.5 truncated
    {__LINE__, 300, 300, 1, 0, 0, true},
    // position * 255 leaves 32 bits although the position lies inside the transition.
    {__LINE__, 100000000, 50000000, 0, 127, 127, false},
    {__LINE__, 100000000, 50000000, 1, 127, 127, true},
    {__LINE__, INT32_MAX, INT32_MAX - 1, 0, 254, 254, false},
    {__LINE__, INT32_MAX, 1, 1, 254, 254, true},
    // Positions outside the transition, up to the 32-bit limits.
    {__LINE__, 25, 26, 0, 256, 256, false},
    {__LINE__, 25, -1, 0, 0, 0, false},
    {__LINE__, 1, -1, 0, 0, 0, false},
    {__LINE__, 25, INT32_MAX, 0, 256, 256, false},
    {__LINE__, 25, INT32_MIN, 0, 0, 0, false},
    {__LINE__, 25, INT32_MAX, 1, 0, 0, true},
    {__LINE__, 25, INT32_MIN, 1, 256, 256, true},
    {__LINE__, 1, INT32_MIN, 0, 0, 0, false},
    {__LINE__, INT32_MAX, INT32_MIN, 1, 256, 256, true},
};

// Map row 0 holds its column number 0 .. 255; a render over those pixels shows each value's
// outcome. Revision 1.1 runs on a work picture filled with a third picture, so that pixels
// it leaves alone are told from copied ones.
TEST_P(EngineTest, ThresholdAndBandByValue)
{
    std::vector<uint8_t> map = flatMap(0);
    for (int c = 0; c < 256; ++c)
        map[c] = static_cast<uint8_t>(c);
    Picture in(identityWidth, identityHeight), out(identityWidth, identityHeight),
        work(identityWidth, identityHeight);
    in.fill(lumaIn, 60, 70);
    out.fill(lumaOut, 180, 190);
    Yuv8Region row = makeRegion(0, 0, 256, 1, identityWidth, identityHeight);
    for (const ClassCase& k : classCases) {
        bool reversed = k.reversed && engine().revision == 12;
        if (k.reversed && engine().revision == 11)
            continue;  // no option in revision 1.1
        SCOPED_TRACE(testing::Message() << "case at line " << k.line);
        work.fill(lumaFill, 100, 110);
        ASSERT_EQ(run(map, k.length, k.position, in, out, work, row, k.option), 0);
        uint8_t below = reversed ? lumaOut : lumaIn, above = reversed ? lumaIn : lumaOut;
        if (engine().revision == 11)
            above = lumaFill;
        for (int m = 0; m < 256; ++m) {
            uint8_t expected = m < k.belowEnd ? below : m < k.bandEnd ? lumaMix : above;
            ASSERT_EQ(work.luma(m), expected) << "value " << m;
        }
    }
}

TEST_P(EngineTest, OptionIsIgnoredByRevision11AndReversesRevision12)
{
    std::vector<uint8_t> map = randomMap(14);
    Picture in(100, 20), out(100, 20), normal(100, 20), withOption(100, 20);
    in.randomize(4);
    out.randomize(5);
    normal.randomize(6);
    withOption = normal;
    Yuv8Region all = wholePicture(100, 20);
    ASSERT_EQ(run(map, 40, 13, in, out, normal, all, 0), 0);
    ASSERT_EQ(run(map, 40, 13, in, out, withOption, all, 1), 0);
    if (engine().revision == 11) {
        EXPECT_EQ(withOption.bytes, normal.bytes);
    } else {
        EXPECT_NE(withOption.bytes, normal.bytes);
        // The reversed order at p is the normal order at n - p with the two pictures exchanged:
        // both give T = ((n - p) * 255) div n with the outgoing picture below the threshold.
        Picture swapped = normal;
        ASSERT_EQ(run(map, 40, 40 - 13, out, in, swapped, all, 0), 0);
        EXPECT_EQ(withOption.bytes, swapped.bytes);
    }
}

// ---------------------------------------------------------------------------------------
// Pixels: mixing, limiting, chroma pairs

TEST_P(EngineTest, MixedPixelIsHalfSumLimited)
{
    struct Mix {
        uint8_t inY, outY, y;  // luma of incoming, outgoing, result
        uint8_t inC, outC, c;  // U and V of incoming, outgoing, result
    };
    const Mix mixes[] = {
        {100, 101, 100, 10, 12, 16},   // 100.5 dropped to 100; chroma 11 limited to 16
        {250, 240, 235, 250, 240, 240},  // 245 limited to 235 and 240
        {0, 0, 16, 0, 1, 16},
        {255, 255, 235, 255, 255, 240},
        {17, 20, 18, 101, 104, 102},
        {235, 236, 235, 240, 241, 240},
        {16, 17, 16, 16, 17, 16},
        {200, 31, 115, 3, 250, 126},
    };
    std::vector<uint8_t> map = flatMap(105);  // length 25, position 10: mixed
    Picture in(identityWidth, identityHeight), out(identityWidth, identityHeight),
        work(identityWidth, identityHeight);
    // Placements on a whole run of 16 and on single pixels.
    for (int32_t x0 : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "first column " << x0);
        in.fill(0, 0, 0);
        out.fill(0, 0, 0);
        work.fill(lumaFill, 99, 99);
        for (int k = 0; k < 8; ++k) {
            for (int32_t i : {x0 + 2 * k, x0 + 2 * k + 1}) {
                in.luma(i) = mixes[k].inY;
                out.luma(i) = mixes[k].outY;
                in.u(i) = in.v(i) = mixes[k].inC;
                out.u(i) = out.v(i) = mixes[k].outC;
            }
        }
        ASSERT_EQ(run(map, 25, 10, in, out, work, makeRegion(x0, 0, 16, 1, identityWidth,
                                                            identityHeight)),
                  0);
        for (int k = 0; k < 8; ++k) {
            int32_t i = x0 + 2 * k;
            EXPECT_EQ(work.luma(i), mixes[k].y) << "mix " << k;
            EXPECT_EQ(work.luma(i + 1), mixes[k].y) << "mix " << k;
            EXPECT_EQ(work.u(i), mixes[k].c) << "mix " << k;
            EXPECT_EQ(work.v(i), mixes[k].c) << "mix " << k;
        }
    }
}

enum Outcome { In, Mix, Out, Fill };

// The outcome of each pixel of a pair and the chroma the pair then shows in each revision:
// 1.2 takes the odd (later) pixel's, 1.1 the later of the pixels it writes, or leaves the pair.
struct PairCase {
    Outcome even, odd, chroma12, chroma11;
};

const PairCase pairCases[] = {
    {In, In, In, In},    {In, Mix, Mix, Mix},  {In, Out, Out, In},
    {Mix, In, In, In},   {Mix, Mix, Mix, Mix}, {Mix, Out, Out, Mix},
    {Out, In, In, In},   {Out, Mix, Mix, Mix}, {Out, Out, Out, Fill},
};

TEST_P(EngineTest, ChromaPairFollowsLastWrittenPixel)
{
    // Length 25, position 10: value 0 incoming, 105 mixed, 200 outgoing.
    const uint8_t valueOf[] = {0, 105, 200};
    struct Expect {
        uint8_t y, u, v;
    };
    const Expect seen[] = {{lumaIn, 60, 70}, {lumaMix, 120, 130}, {lumaOut, 180, 190},
                           {lumaFill, 100, 110}};
    Picture in(identityWidth, identityHeight), out(identityWidth, identityHeight),
        work(identityWidth, identityHeight);
    in.fill(lumaIn, 60, 70);
    out.fill(lumaOut, 180, 190);
    // The nine pairs on single pixels (from column 2), on whole runs (16) and across both (30).
    for (int32_t x0 : {2, 16, 30}) {
        SCOPED_TRACE(testing::Message() << "first column " << x0);
        engine().freeCache();
        std::vector<uint8_t> map = flatMap(200);
        for (int k = 0; k < 9; ++k) {
            map[x0 + 2 * k] = valueOf[pairCases[k].even];
            map[x0 + 2 * k + 1] = valueOf[pairCases[k].odd];
        }
        work.fill(lumaFill, 100, 110);
        ASSERT_EQ(run(map, 25, 10, in, out, work,
                      makeRegion(x0, 0, 18, 1, identityWidth, identityHeight)),
                  0);
        for (int k = 0; k < 9; ++k) {
            int32_t i = x0 + 2 * k;
            const PairCase& p = pairCases[k];
            Outcome chroma = engine().revision == 12 ? p.chroma12 : p.chroma11;
            Outcome evenLuma = engine().revision == 11 && p.even == Out ? Fill : p.even;
            Outcome oddLuma = engine().revision == 11 && p.odd == Out ? Fill : p.odd;
            EXPECT_EQ(work.luma(i), seen[evenLuma].y) << "pair " << k;
            EXPECT_EQ(work.luma(i + 1), seen[oddLuma].y) << "pair " << k;
            EXPECT_EQ(work.u(i), seen[chroma].u) << "pair " << k;
            EXPECT_EQ(work.v(i), seen[chroma].v) << "pair " << k;
        }
    }
}

// A region edge that splits a pair: the one pixel inside decides the pair alone.
TEST_P(EngineTest, PairSplitByRegionEdgeTakesInsidePixel)
{
    std::vector<uint8_t> map = flatMap(200);  // outgoing everywhere
    map[3] = 0;                               // incoming at column 3 (left edge, odd)
    map[36] = 0;                              // incoming at column 36 (right edge, even)
    Picture in(identityWidth, identityHeight), out(identityWidth, identityHeight),
        work(identityWidth, identityHeight);
    in.fill(lumaIn, 60, 70);
    out.fill(lumaOut, 180, 190);
    work.fill(lumaFill, 100, 110);
    ASSERT_EQ(run(map, 25, 10, in, out, work,
                  makeRegion(3, 0, 34, 1, identityWidth, identityHeight)),
              0);
    EXPECT_EQ(work.luma(2), lumaFill);  // outside the region
    EXPECT_EQ(work.u(3), 60);
    EXPECT_EQ(work.u(36), 60);
    EXPECT_EQ(work.luma(37), lumaFill);
    EXPECT_EQ(work.u(20), engine().revision == 12 ? 180 : 100);
}

// ---------------------------------------------------------------------------------------
// The engine against the plain algorithm, every byte of the work picture

struct Shape {
    int32_t width, height;
    int32_t x0, y0, w, h;
};

const Shape shapes[] = {
    {1, 1, 0, 0, 1, 1},       {2, 1, 0, 0, 2, 1},      {2, 1, 1, 0, 1, 1},
    {15, 3, 0, 0, 15, 3},     {16, 2, 0, 0, 16, 2},    {17, 5, 0, 0, 17, 5},
    {17, 5, 1, 1, 15, 3},     {33, 7, 3, 2, 27, 4},    {64, 9, 16, 0, 32, 9},
    {64, 9, 15, 1, 34, 7},    {285, 228, 0, 0, 285, 228}, {285, 228, 7, 3, 200, 100},
    {720, 288, 0, 0, 720, 288}, {720, 288, 8, 16, 704, 256}, {720, 288, 1, 0, 1, 288},
    {50, 50, 10, 10, 0, 5},   {51, 3, 0, 0, 51, 3},
};

struct Timing {
    int32_t start, end, position, option;
};

const Timing timings[] = {
    {0, 25, 10, 0}, {0, 25, 10, 1},  {0, 1, 0, 0},     {0, 1, 1, 0},      {0, 7, 3, 0},
    {0, 7, 3, 5},   {0, 256, 99, 0}, {0, 300, 200, 1}, {0, 50, -3, 0},    {0, 50, 61, 1},
    {5, 30, 12, 0}, {-10, 10, 4, 1}, {0, 2, 1, 0},     {0, 100, 100, -1}, {0, 3, 0, 1},
};

TEST_P(EngineTest, EveryByteMatchesReferenceAlgorithm)
{
    uint32_t seed = 100;
    int32_t pathsTaken = 0;
    for (const Shape& s : shapes) {
        std::vector<uint8_t> map = randomMap(seed++);
        // A smoother map as well, where neighbouring pixels mostly share an outcome.
        std::vector<uint8_t> ramp(alphaMapSize);
        for (int i = 0; i < alphaMapSize; ++i)
            ramp[i] = static_cast<uint8_t>((i % alphaMapWidth) * 255 / (alphaMapWidth - 1));
        for (std::vector<uint8_t>* m : {&map, &ramp}) {
            engine().freeCache();
            std::vector<uint8_t> scaled = referenceScaledMap(m->data(), s.width, s.height);
            Yuv8Region region = makeRegion(s.x0, s.y0, s.w, s.h, s.width, s.height);
            for (const Timing& t : timings) {
                Picture in(s.width, s.height), out(s.width, s.height), before(s.width, s.height);
                in.randomize(seed++);
                out.randomize(seed++);
                before.randomize(seed++);
                Picture expected = before, inBefore = in, outBefore = out;
                referenceTransition(engine().revision, scaled, t.start, t.end, t.position, in,
                                    out, expected, region, t.option);
                *engine().map = m->data();
                for (const IsaPath& path : isaPaths) {
                    ForcedIsa forced(engine(), path);
                    if (!forced.taken())
                        continue;
                    ++pathsTaken;
                    SCOPED_TRACE(testing::Message()
                                 << path.name << " " << s.width << " x " << s.height << " region "
                                 << s.x0 << "," << s.y0 << " " << s.w << " x " << s.h << " span "
                                 << t.start << ".." << t.end << " position " << t.position
                                 << " option " << t.option);
                    Picture work = before;
                    Yuv8Buffer a = in.buffer(), b = out.buffer(), w = work.buffer();
                    ASSERT_EQ(engine().transition(t.start, t.end, t.position, &a, &b, &w, &region,
                                                  t.option),
                              0);
                    ASSERT_EQ(work.bytes, expected.bytes);
                    ASSERT_EQ(in.bytes, inBefore.bytes);
                    ASSERT_EQ(out.bytes, outBefore.bytes);
                }
            }
        }
    }
    if (pathsTaken == 2 * 2 * std::size(shapes) * std::size(timings))
        return;
    EXPECT_EQ(pathsTaken, 2 * std::size(shapes) * std::size(timings)) << "the SSE2 path every time";
    GTEST_SKIP() << "this machine offers no AVX2 path; only the SSE2 path was checked";
}

// Module main renders the first revision in field 0 itself: the work picture is the outgoing
// picture. Every path must then read a pixel and its chroma pair before writing them, so the
// result equals the reference run on a separate work picture that starts as a copy of it.
TEST_P(EngineTest, WorkMayBeTheOutgoingPictureItself)
{
    uint32_t seed = 900;
    for (const Shape& s : shapes) {
        std::vector<uint8_t> map = randomMap(seed++);
        engine().freeCache();
        std::vector<uint8_t> scaled = referenceScaledMap(map.data(), s.width, s.height);
        Yuv8Region region = makeRegion(s.x0, s.y0, s.w, s.h, s.width, s.height);
        for (const Timing& t : timings) {
            Picture in(s.width, s.height), out(s.width, s.height);
            in.randomize(seed++);
            out.randomize(seed++);
            Picture expected = out, inBefore = in, outBefore = out;
            referenceTransition(engine().revision, scaled, t.start, t.end, t.position, in, outBefore,
                                expected, region, t.option);
            *engine().map = map.data();
            for (const IsaPath& path : isaPaths) {
                ForcedIsa forced(engine(), path);
                if (!forced.taken())
                    continue;
                SCOPED_TRACE(testing::Message()
                             << path.name << " " << s.width << " x " << s.height << " region "
                             << s.x0 << "," << s.y0 << " " << s.w << " x " << s.h << " span "
                             << t.start << ".." << t.end << " position " << t.position
                             << " option " << t.option);
                out = outBefore;
                Yuv8Buffer a = in.buffer(), b = out.buffer();
                ASSERT_EQ(engine().transition(t.start, t.end, t.position, &a, &b, &b, &region,
                                              t.option),
                          0);
                ASSERT_EQ(out.bytes, expected.bytes);
                ASSERT_EQ(in.bytes, inBefore.bytes);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The scaled-map cache

TEST_P(EngineTest, CacheIsBuiltOncePerSizeAndReleased)
{
    std::vector<uint8_t> map = randomMap(15);
    // Renders in this order; a size change in either direction releases and rebuilds. A build
    // takes the scaled map, then the scaling's column tables, which it releases at once.
    const struct {
        int32_t width, height, x0, w;
        int mallocs, frees;
    } renders[] = {
        {40, 30, 0, 40, 2, 1},  // first render builds
        {40, 30, 3, 5, 0, 0},   // same size, other region: reused as it is
        {40, 20, 0, 40, 2, 2},  // other height
        {24, 20, 0, 24, 2, 2},  // other width
        {24, 20, 0, 24, 0, 0},
    };
    int liveBefore = heapLiveBlocks();
    for (const auto& r : renders) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        Picture in(r.width, r.height), out(r.width, r.height), work(r.width, r.height);
        HeapWatch heap;
        ASSERT_EQ(run(map, 25, 3, in, out, work, makeRegion(r.x0, 0, r.w, 4, r.width, r.height)),
                  0);
        EXPECT_EQ(heap.mallocs(), r.mallocs);
        EXPECT_EQ(heap.frees(), r.frees);
        if (r.mallocs != 0) {
            EXPECT_EQ(heap.size(1), static_cast<size_t>(r.width) * r.height);
        }
    }
    EXPECT_EQ(heapLiveBlocks(), liveBefore + 1);
    {
        HeapWatch heap;
        engine().freeCache();
        EXPECT_EQ(heap.frees(), 1);
        engine().freeCache();  // empty: nothing happens
        EXPECT_EQ(heap.frees(), 1);
    }
    EXPECT_EQ(heapLiveBlocks(), liveBefore);
    {
        HeapWatch heap;  // after the release the next render scales again
        Picture in(24, 20), out(24, 20), work(24, 20);
        ASSERT_EQ(run(map, 25, 3, in, out, work, wholePicture(24, 20)), 0);
        EXPECT_EQ(heap.mallocs(), 2);
    }
}

TEST_P(EngineTest, FailedAllocationWritesNothingAndLeavesModuleEmpty)
{
    std::vector<uint8_t> map = randomMap(16);
    Picture in(40, 30), out(40, 30), work(40, 30), small(8, 8), smallIn(8, 8), smallOut(8, 8);
    in.randomize(7);
    out.randomize(8);
    work.randomize(9);
    {
        HeapWatch heap;  // the 8 x 8 map, remembered by the heap
        ASSERT_EQ(run(map, 25, 3, smallIn, smallOut, small, wholePicture(8, 8)), 0);
    }
    int liveBefore = heapLiveBlocks();
    Picture untouched = work;
    {
        HeapWatch heap;
        heap.failAt(1);
        EXPECT_EQ(run(map, 25, 12, in, out, work, wholePicture(40, 30)), 1);
        EXPECT_EQ(heap.frees(), 1);  // the 8 x 8 map was released before the attempt
    }
    EXPECT_EQ(work.bytes, untouched.bytes);
    EXPECT_EQ(heapLiveBlocks(), liveBefore - 1);
    {
        HeapWatch heap;  // empty state: the 8 x 8 size is built anew, not taken for cached
        ASSERT_EQ(run(map, 25, 3, smallIn, smallOut, small, wholePicture(8, 8)), 0);
        EXPECT_EQ(heap.mallocs(), 2);
    }
    {
        HeapWatch heap;  // and the failed size renders once the heap gives the block
        ASSERT_EQ(run(map, 25, 12, in, out, work, wholePicture(40, 30)), 0);
        EXPECT_EQ(heap.mallocs(), 2);
    }
    Picture expected = untouched;
    referenceTransition(engine().revision, referenceScaledMap(map.data(), 40, 30), 0, 25, 12, in,
                        out, expected, wholePicture(40, 30), 0);
    EXPECT_EQ(work.bytes, expected.bytes);
}

// Without its column tables the scaling goes pixel by pixel: the render succeeds, the scaled map
// is the same and only the map itself stays allocated.
TEST_P(EngineTest, RefusedTablesScalePixelByPixel)
{
    std::vector<uint8_t> map = randomMap(19);
    const struct { int32_t width, height; } sizes[] = {{1, 1}, {17, 3}, {40, 30}, {301, 229}};
    int liveBefore = heapLiveBlocks();
    for (auto size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        engine().freeCache();
        Picture in(size.width, size.height), out(size.width, size.height),
            work(size.width, size.height);
        in.randomize(25);
        out.randomize(26);
        work.randomize(27);
        Picture expected = work;
        Yuv8Region all = wholePicture(size.width, size.height);
        {
            HeapWatch heap;
            heap.failAt(2);
            ASSERT_EQ(run(map, 25, 12, in, out, work, all), 0);
            EXPECT_EQ(heap.mallocs(), 2);
            EXPECT_EQ(heap.frees(), 0);
        }
        EXPECT_EQ(heapLiveBlocks(), liveBefore + 1);  // the scaled map
        std::vector<uint8_t> scaled = referenceScaledMap(map.data(), size.width, size.height);
        referenceTransition(engine().revision, scaled, 0, 25, 12, in, out, expected, all, 0);
        EXPECT_EQ(work.bytes, expected.bytes);
    }
    engine().freeCache();
    EXPECT_EQ(heapLiveBlocks(), liveBefore);
}

// The engine refuses, touching nothing, what it cannot compute: no map installed (the globe
// plug-ins before their map is unpacked) and spans that are not a length of at least 1.
TEST_P(EngineTest, RefusesMissingMapAndEmptySpan)
{
    Picture in(20, 10), out(20, 10), work(20, 10);
    in.randomize(10);
    out.randomize(11);
    work.randomize(12);
    Picture untouched = work;
    Yuv8Region all = wholePicture(20, 10);
    Yuv8Buffer a = in.buffer(), b = out.buffer(), w = work.buffer();
    HeapWatch heap;
    *engine().map = nullptr;
    EXPECT_EQ(engine().transition(0, 25, 10, &a, &b, &w, &all, 0), 1);
    std::vector<uint8_t> map = flatMap(100);
    *engine().map = map.data();
    const struct { int32_t start, end; } spans[] = {
        {0, 0}, {0, -5}, {10, 3}, {INT32_MIN, INT32_MAX}, {-2, INT32_MAX}, {INT32_MAX, INT32_MIN}};
    for (auto s : spans)
        EXPECT_EQ(engine().transition(s.start, s.end, 0, &a, &b, &w, &all, 0), 1)
            << s.start << ".." << s.end;
    EXPECT_EQ(heap.mallocs(), 0);
    EXPECT_EQ(work.bytes, untouched.bytes);
}

// ---------------------------------------------------------------------------------------
// The two revisions side by side

// Given the driver's fill (outgoing picture copied into the work picture), revision 1.1 gives
// the luma of revision 1.2 in the normal order.
TEST(EngineRevisions, SameLumaGivenDriverFill)
{
    alpha11FreeCache();
    alpha12FreeCache();
    std::vector<uint8_t> map = randomMap(17);
    alpha11Map = alpha12Map = map.data();
    const Shape cases[] = {{720, 288, 0, 0, 720, 288}, {101, 37, 3, 5, 90, 30}};
    for (const Shape& s : cases) {
        alpha11FreeCache();
        alpha12FreeCache();
        Picture in(s.width, s.height), out(s.width, s.height), work11(s.width, s.height),
            work12(s.width, s.height);
        in.randomize(20);
        out.randomize(21);
        Yuv8Region region = makeRegion(s.x0, s.y0, s.w, s.h, s.width, s.height);
        for (int32_t position : {0, 1, 7, 12, 24, 25}) {
            work11 = out;
            work12.randomize(22);
            Yuv8Buffer a = in.buffer(), b = out.buffer(), w11 = work11.buffer(),
                       w12 = work12.buffer();
            ASSERT_EQ(alpha11Transition(0, 25, position, &a, &b, &w11, &region, 0), 0);
            ASSERT_EQ(alpha12Transition(0, 25, position, &a, &b, &w12, &region, 0), 0);
            for (int32_t y = region.y0; y < region.y1; ++y)
                for (int32_t x = region.x0; x < region.x1; ++x)
                    ASSERT_EQ(work11.luma(y * s.width + x), work12.luma(y * s.width + x))
                        << "position " << position << " pixel " << x << ", " << y;
        }
    }
    alpha11FreeCache();
    alpha12FreeCache();
    alpha11Map = alpha12Map = nullptr;
}

// At position 0 revision 1.1 writes only the pixels below the band; the rest, and every pair
// neither of whose pixels is written, keeps the driver's fill.
TEST(EngineRevisions, Revision11LeavesFillAtPositionZero)
{
    alpha11FreeCache();
    std::vector<uint8_t> map = randomMap(18);
    alpha11Map = map.data();
    Picture in(identityWidth, identityHeight), out(identityWidth, identityHeight),
        work(identityWidth, identityHeight);
    in.randomize(23);
    out.randomize(24);
    work = out;
    Yuv8Region all = wholePicture(identityWidth, identityHeight);
    Yuv8Buffer a = in.buffer(), b = out.buffer(), w = work.buffer();
    ASSERT_EQ(alpha11Transition(0, 25, 0, &a, &b, &w, &all, 0), 0);  // band 10
    int kept = 0;
    for (int32_t i = 0; i < identityWidth * identityHeight; ++i) {
        if (map[i] >= 10) {
            ASSERT_EQ(work.luma(i), out.luma(i)) << "pixel " << i;
            ++kept;
        } else {  // T = 0: mixed
            int mixed = std::clamp((in.luma(i) + out.luma(i)) / 2, 16, 235);
            ASSERT_EQ(work.luma(i), mixed) << "pixel " << i;
        }
        int32_t pair = i & ~1;
        if (i == pair && pair + 1 < identityWidth * identityHeight && map[pair] >= 10 &&
            map[pair + 1] >= 10) {
            ASSERT_EQ(work.u(pair), out.u(pair)) << "pair " << pair;
            ASSERT_EQ(work.v(pair), out.v(pair)) << "pair " << pair;
        }
    }
    EXPECT_GT(kept, identityWidth * identityHeight / 2);
    alpha11FreeCache();
    alpha11Map = nullptr;
}

INSTANTIATE_TEST_SUITE_P(BothRevisions, EngineTest, testing::Values(&engine11, &engine12),
                         [](const testing::TestParamInfo<const Engine*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
