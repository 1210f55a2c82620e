// melt_test.cpp -- the thaw transition: the wave's worked offsets, the column shifts of a
// 720 x 288 region in both variants, the columns that keep outgoing rows at the end, the
// start and end pictures, low regions, chroma pairs of unequal neighbours, and the
// row-ordered drawing against the column copies.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometricIsa.h"
#include "geometric_test_support.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

using namespace geotest;

namespace {

enum { slideIn = 0, meltAway = 1 };

void run(int32_t N, int32_t t, Scene* s, const Yuv8Region* r, int32_t option)
{
    ASSERT_EQ(0, meltEffect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(),
                            r, option));
}

// The field drawn by the library's copies exactly as the transition is defined, 0 <= t <= N,
// with a copy for every column, also those whose shift is the whole height.
void drawByDefinition(int32_t N, int32_t t, Scene* s, const Yuv8Region* r, int32_t option)
{
    int32_t W = r->w, H = r->h;
    Yuv8Buffer* work = s->work.buffer();
    if (option != 0) {
        int32_t S = static_cast<int32_t>(H * 1.25 * t / N);
        yuv8CopyRegion(s->incoming.buffer(), work, r);
        for (int32_t i = 0; i < W; ++i) {
            int32_t d = std::clamp(S + meltWaveOffset(i, H - S, W, H, t), 0, H);
            yuv8CopyColumnDim(s->outgoing.buffer(), work, r, i, 0, H - d - 1, i, d, H - 1);
        }
    } else {
        int32_t P = (H * t) / N;
        yuv8CopyRegion(s->outgoing.buffer(), work, r);
        for (int32_t i = 0; i < W; ++i) {
            int32_t d = std::clamp(H - P - meltWaveOffset(i, P, W, H, t), 0, H);
            yuv8CopyColumnDim(s->incoming.buffer(), work, r, i, d, H - 1, i, 0, H - d - 1);
        }
    }
}

// Rows of one column of a picture coded by row: the leading incoming rows and the trailing
// outgoing rows.
int32_t leadingIncoming(const Picture& p, int32_t x)
{
    int32_t n = 0;
    while (n < p.height() && p.luma(x, n) < 128)
        ++n;
    return n;
}
int32_t trailingOutgoing(const Picture& p, int32_t x)
{
    int32_t n = 0;
    while (n < p.height() && p.luma(x, p.height() - 1 - n) >= 128)
        ++n;
    return n;
}

TEST(Melt, WaveOffsetsOfASevenHundredTwentyWideRegion)
{
    struct Row {
        int32_t i, r, t, offset;
    };
    // Melt-away at t = 25 of 50: S = 180, r = 108 (sums -20.31, -10.56, 23.88, 21.72, -22.88).
    // Slide-in at t = 10 of 50: P = r = 57 (sums -10.85, 36.997, 11.96).
    const Row rows[] = {{0, 108, 25, -20}, {90, 108, 25, -10}, {180, 108, 25, 23},
                        {360, 108, 25, 21}, {540, 108, 25, -22}, {0, 57, 10, -10},
                        {180, 57, 10, 36},  {360, 57, 10, 11}};
    for (const Row& row : rows)
        EXPECT_EQ(row.offset, meltWaveOffset(row.i, row.r, 720, 288, row.t))
            << "column " << row.i << ", r " << row.r << ", t " << row.t;
    // Below 6 rows the amplitude H / 6 is 0 and so is every offset.
    for (int32_t i = 0; i < 720; i += 37)
        EXPECT_EQ(0, meltWaveOffset(i, 3, 720, 5, 17)) << "column " << i;
}

// The wave's sum before truncation, written out from its definition: phase and amp are
// rounded to single precision, every product, weight, argument and partial sum is double.
double waveSum(int32_t i, int32_t r, int32_t W, int32_t H, int32_t t)
{
    const double pi = 3.141592653589793;
    double phase = static_cast<float>((i + i) * pi / W);
    double amp = static_cast<float>(std::cos(r * (pi / 2) / H) * (H / 6));
    double t1 = std::sin(amp * (2 * phase + t / 50.0));
    double t2 = amp * std::sin(5 * phase - t / 40.0);
    double t3 = (amp * 0.5) * std::sin(7 * phase + t / 30.0);
    double t4 = (amp / 3) * std::sin(9 * phase - t / 20.0);
    return ((t1 + t2) + t3) + t4;
}

// The amplitude argument r of a field: H - S in melt-away, P in slide-in.
int32_t amplitudeArgument(int32_t option, int32_t H, int32_t N, int32_t t)
{
    return option == meltAway ? H - static_cast<int32_t>(H * 1.25 * t / N) : (H * t) / N;
}

TEST(Melt, WaveFollowsItsDefinitionInEveryColumn)
{
    struct Size {
        int32_t W, H;
    };
    for (Size z : {Size{720, 288}, Size{1920, 1080}, Size{90, 50}})
        for (int32_t N : {4, 25})
            for (int32_t option : {slideIn, meltAway})
                for (int32_t t = 0; t <= N; t += 2) {
                    int32_t r = amplitudeArgument(option, z.H, N, t);
                    for (int32_t i = 0; i < z.W; ++i)
                        ASSERT_EQ(static_cast<int32_t>(waveSum(i, r, z.W, z.H, t)),
                                  meltWaveOffset(i, r, z.W, z.H, t))
                            << z.W << " x " << z.H << ", N " << N << ", option " << option
                            << ", t " << t << ", column " << i;
                }
}

// Fields where forming the harmonic products and amp / 3 in single precision would truncate
// the sum to the next integer towards zero: the double-precision sums lie just beyond it.
TEST(Melt, WaveProductsAreFormedInDoublePrecision)
{
    struct Row {
        int32_t W, H, N, t, option, column, offset;  // single-precision products give offset +- 1
    };
    const Row rows[] = {{720, 288, 50, 33, meltAway, 689, -41},       // -41.000016 (-40.99997)
                        {1920, 1080, 4, 2, meltAway, 1286, 59},       // 59.000025 (58.99993)
                        {1920, 1080, 25, 3, slideIn, 1482, -130}};    // -130.00022 (-129.9999999)
    for (const Row& row : rows) {
        int32_t r = amplitudeArgument(row.option, row.H, row.N, row.t);
        EXPECT_EQ(row.offset, meltWaveOffset(row.column, r, row.W, row.H, row.t))
            << row.W << " x " << row.H << ", column " << row.column;
    }
    // The rendered column shows it: melt-away at 33 of 50 sinks by S = 237, so column 689's
    // outgoing rows start at d = 237 - 41 = 196.
    Scene s(720, 288);
    s.code(byRow);
    Yuv8Region r = wholeRegion(720, 288);
    run(50, 33, &s, &r, meltAway);
    EXPECT_EQ(196, leadingIncoming(s.work, 689));
}

TEST(Melt, ColumnShiftsOfASevenHundredTwentyByTwoHundredEightyEightRegion)
{
    struct Row {
        int32_t option, t, column, d;
    };
    const Row rows[] = {{meltAway, 25, 0, 160},  {meltAway, 25, 90, 170}, {meltAway, 25, 180, 203},
                        {meltAway, 25, 360, 201}, {meltAway, 25, 540, 158}, {slideIn, 10, 0, 241},
                        {slideIn, 10, 180, 195},  {slideIn, 10, 360, 220}};
    // The region alone, and inside a 728-wide picture drawn by the copies.
    for (int32_t W : {720, 728}) {
        for (const Row& row : rows) {
            Scene s(W, 288);
            s.code(byRow);
            Yuv8Region r = regionOf(W, 288, 0, 0, 720, 288);
            run(50, row.t, &s, &r, row.option);
            int32_t x = row.column, d = row.d;
            if (row.option == meltAway) {
                // Incoming rows 0 .. d - 1, then outgoing rows 0 .. H - d - 1.
                EXPECT_EQ(d, leadingIncoming(s.work, x)) << "column " << x << ", W " << W;
                EXPECT_EQ(lumaName(128), lumaName(s.work.luma(x, d))) << "column " << x;
                EXPECT_EQ(lumaName(128 + ((287 - d) & 127)), lumaName(s.work.luma(x, 287)))
                    << "column " << x;
            } else {
                // Incoming rows d .. H - 1 on top, then the outgoing rows H - d .. H - 1.
                EXPECT_EQ(288 - d, leadingIncoming(s.work, x)) << "column " << x << ", W " << W;
                EXPECT_EQ(lumaName(d & 127), lumaName(s.work.luma(x, 0))) << "column " << x;
                EXPECT_EQ(lumaName(128 + ((288 - d) & 127)), lumaName(s.work.luma(x, 288 - d)))
                    << "column " << x;
            }
        }
    }
}

// At the end of melt-away S = 360 and r = -72; only columns whose offset falls below
// H - S = -72 keep outgoing rows, at the bottom.
TEST(Melt, ColumnsThatKeepOutgoingRowsAtTheEnd)
{
    struct Row {
        int32_t N, first, last, fewest, most;  // first > last: no column keeps any
    };
    const Row rows[] = {{25, 1, 0, 0, 0}, {50, 562, 575, 2, 8}, {100, 442, 445, 1, 2}};
    for (const Row& row : rows) {
        Scene s(720, 288);
        s.code(byRow);
        Yuv8Region r = wholeRegion(720, 288);
        run(row.N, row.N, &s, &r, meltAway);
        for (int32_t x = 0; x < 720; ++x) {
            int32_t kept = trailingOutgoing(s.work, x);
            if (x < row.first || x > row.last) {
                ASSERT_EQ(0, kept) << "N " << row.N << ", column " << x;
            } else {
                EXPECT_GE(kept, row.fewest) << "N " << row.N << ", column " << x;
                EXPECT_LE(kept, row.most) << "N " << row.N << ", column " << x;
            }
            EXPECT_EQ(288 - kept, leadingIncoming(s.work, x)) << "N " << row.N << ", column " << x;
        }
    }
}

TEST(Melt, StartAndEndPictures)
{
    // Melt-away at t = 0 and slide-in at t = N show one picture unchanged.
    for (int32_t option : {meltAway, slideIn}) {
        Scene s(720, 288);
        s.randomise(3);
        Yuv8Region r = regionOf(720, 288, 16, 8, 688, 272);
        Picture expected = s.work;
        yuv8CopyRegion(option == meltAway ? s.outgoing.buffer() : s.incoming.buffer(),
                       expected.buffer(), &r);
        run(50, option == meltAway ? 0 : 50, &s, &r, option);
        EXPECT_TRUE(samePicture(expected, s.work)) << "option " << option;
    }
    // Slide-in at t = 0: the amplitude is at its largest, H / 6 = 48; a column shows the
    // bottom off(i) rows of the incoming picture where its offset is positive.
    Scene s(720, 288);
    s.code(byRow);
    Yuv8Region r = wholeRegion(720, 288);
    run(50, 0, &s, &r, slideIn);
    int32_t highest = 0, none = 0;
    for (int32_t x = 0; x < 720; ++x) {
        int32_t shown = leadingIncoming(s.work, x);
        EXPECT_EQ(std::max(0, meltWaveOffset(x, 0, 720, 288, 0)), shown) << "column " << x;
        highest = std::max(highest, shown);
        none += shown == 0;
    }
    EXPECT_GE(highest, 78);
    EXPECT_LE(highest, 86);
    EXPECT_GT(none, 720 * 2 / 5);
    EXPECT_LT(none, 720 * 3 / 5);
}

// Below 6 rows the edge is straight: d = H - P, or min(S, H).
TEST(Melt, LowRegionsHaveAStraightEdge)
{
    for (int32_t option : {meltAway, slideIn}) {
        for (int32_t t = 0; t <= 10; ++t) {
            Scene s(32, 5);
            s.code(byRow);
            Yuv8Region r = wholeRegion(32, 5);
            run(10, t, &s, &r, option);
            int32_t d = option == meltAway ? std::min(static_cast<int32_t>(5 * 1.25 * t / 10), 5)
                                           : 5 - (5 * t) / 10;
            int32_t incomingRows = option == meltAway ? d : 5 - d;
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(incomingRows, leadingIncoming(s.work, x))
                    << "option " << option << ", t " << t << ", column " << x;
        }
    }
}

TEST(Melt, EveryNonZeroOptionMeltsAway)
{
    Scene base(48, 30);
    base.randomise(8);
    Yuv8Region r = regionOf(48, 30, 3, 2, 41, 25);
    Scene one = base;
    run(20, 9, &one, &r, 1);
    for (int32_t option : {2, -1, INT32_MIN, INT32_MAX}) {
        Scene other = base;
        run(20, 9, &other, &r, option);
        EXPECT_TRUE(samePicture(one.work, other.work)) << "option " << option;
    }
}

// In every row a pair takes the chroma of its odd column where that column draws the moving
// picture, else of its even column where that one does, else the background's. The chroma's
// V byte names the row it came from.
TEST(Melt, PairsOfUnequalNeighboursTakeTheOddColumnsChroma)
{
    for (int32_t W : {720, 728}) {
        Scene s(W, 288);
        s.code(byRow);
        Yuv8Region r = regionOf(W, 288, 0, 0, 720, 288);
        run(50, 25, &s, &r, meltAway);
        int32_t unequal = 0;
        for (int32_t e = 0; e < 720; e += 2) {
            int32_t de = leadingIncoming(s.work, e), dodd = leadingIncoming(s.work, e + 1);
            unequal += de != dodd;
            for (int32_t y = 0; y < 288; ++y) {
                int expected = y >= dodd ? 128 + ((y - dodd) & 127)
                               : y >= de ? 128 + ((y - de) & 127)
                                         : (y & 127);
                ASSERT_EQ(lumaName(expected), lumaName(s.work.v(e, y)))
                    << "W " << W << ", pair of columns " << e << " and " << e + 1 << ", row " << y;
            }
        }
        EXPECT_GT(unequal, 100) << "W " << W;
    }
}

TEST(Melt, DrawsEveryFieldAsTheColumnCopiesDo)
{
    std::vector<Case> cases = comparisonCases();
    // Regions of 6 rows and more, where the wave has an amplitude; the widest cross two batches.
    const Case tall[] = {{48, 24, 0, 0, 48, 24}, {32, 36, 3, 2, 25, 30}, {40, 30, 1, 1, 37, 28},
                         {1040, 30, 5, 0, 1031, 30}, {720, 48, 2, 3, 717, 44}};
    cases.insert(cases.end(), std::begin(tall), std::end(tall));
    for (const Case& c : cases) {
        for (int32_t N : {4, 50}) {
            for (int32_t option : {slideIn, meltAway}) {
                for (int32_t t = 0; t <= N; ++t) {
                    ASSERT_TRUE(drawsAsReference(
                        c, static_cast<uint32_t>(t + 11 * option),
                        [&](Scene* e, const Yuv8Region* r) { drawByDefinition(N, t, e, r, option); },
                        [&](Scene* s, const Yuv8Region* r) { run(N, t, s, r, option); }))
                        << describe(c) << ", N " << N << ", option " << option << ", t " << t;
                }
            }
        }
    }
}

// Regions tall enough that the AVX-512 path draws them in two strips of columns (their lanes
// are sized by the height), through a work picture and in the outgoing picture itself, on
// both of its paths. The second picture's rows are whole lines of memory, which the AVX-512 path
// streams four chunks at a time where they show the moving picture alone.
TEST(Melt, DrawsAcrossStripsAsTheColumnCopiesDo)
{
    const Case cases[] = {{1040, 600, 5, 3, 1031, 590}, {1280, 600, 37, 3, 1203, 590}};
    const int32_t N = 50;
    for (const IsaPath& path : isaPaths()) {
        if (path.isa != isaAvx512)
            continue;  // strips are the AVX-512 path's
        ForcedIsa forced(path.isa, path.streamed);
        for (const Case& c : cases) {
            ASSERT_TRUE(drawnInPlace(c));
            for (int32_t option : {slideIn, meltAway}) {
                for (int32_t t : {0, 7, 19, 25, 38, 50}) {
                    auto reference = [&](Scene* e, const Yuv8Region* r) {
                        drawByDefinition(N, t, e, r, option);
                    };
                    uint32_t seed = static_cast<uint32_t>(t + 5 * option);
                    ASSERT_TRUE(drawsAsReference(c, seed, reference, [&](Scene* s, const Yuv8Region* r) {
                        run(N, t, s, r, option);
                    })) << path.name << ", " << describe(c) << ", option " << option << ", t " << t;
                    ASSERT_TRUE(drawsInPlaceAsReference(c, seed, reference, [&](Scene* s, const Yuv8Region* r) {
                        ASSERT_EQ(0, meltEffect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(),
                                                s->outgoing.buffer(), r, option));
                    })) << "in place, " << path.name << ", " << describe(c) << ", option " << option
                        << ", t " << t;
                }
            }
        }
    }
}

// Either variant in the outgoing picture itself, as the render cycle has it draw where its copy
// back would carry every pair: the picture ends as the field drawn into a work picture and
// copied back, on every path (the SSE2 path draws a melt-away from the bottom up).
TEST(Melt, DrawsInTheOutgoingPictureAsThroughAWorkPicture)
{
    std::vector<Case> cases = comparisonCases();
    const Case tall[] = {{48, 24, 0, 0, 48, 24}, {1040, 30, 5, 0, 1031, 30}, {720, 48, 2, 3, 716, 44},
                         {1920, 64, 0, 0, 1920, 64}};
    cases.insert(cases.end(), std::begin(tall), std::end(tall));
    int32_t checked = 0;
    for (const Case& c : cases) {
        if (!drawnInPlace(c))
            continue;
        for (int32_t N : {4, 50}) {
            for (int32_t option : {slideIn, meltAway}) {
                for (int32_t t = 0; t <= N; ++t) {
                    ASSERT_TRUE(drawsInPlaceAsReference(
                        c, static_cast<uint32_t>(t + 7 * N + 3 * option),
                        [&](Scene* e, const Yuv8Region* r) { drawByDefinition(N, t, e, r, option); },
                        [&](Scene* s, const Yuv8Region* r) {
                            ASSERT_EQ(0, meltEffect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(),
                                                    s->outgoing.buffer(), r, option));
                        }))
                        << describe(c) << ", N " << N << ", option " << option << ", t " << t;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Which options and pictures the render cycle may hand the outgoing picture as the work
// picture: the slide-in wherever the pictures allow, the melt-away only on the AVX-512 path.
TEST(Melt, TheMeltAwayDrawsInTheOutgoingPictureOnlyOnTheAvx512Path)
{
    Scene s(48, 24);
    Yuv8Region whole = regionOf(48, 24, 0, 0, 48, 24);
    for (const IsaPath& path : isaPaths()) {
        ForcedIsa forced(path.isa, path.streamed);
        bool avx512 = path.isa == isaAvx512;
        EXPECT_NE(0, meltEffectInField0(0, 50, 25, s.incoming.buffer(), s.outgoing.buffer(), &whole, slideIn))
            << path.name;
        EXPECT_EQ(avx512, meltEffectInField0(0, 50, 25, s.incoming.buffer(), s.outgoing.buffer(), &whole, meltAway) != 0)
            << path.name;
        for (int32_t option : {slideIn, meltAway}) {
            EXPECT_EQ(0, meltEffectInField0(0, 50, 25, s.outgoing.buffer(), s.outgoing.buffer(), &whole, option))
                << path.name << ": the incoming picture is the outgoing one";
            Scene narrow(40, 24);  // a width that is not a multiple of 16
            Yuv8Region all = regionOf(40, 24, 0, 0, 40, 24);
            EXPECT_EQ(0, meltEffectInField0(0, 50, 25, narrow.incoming.buffer(), narrow.outgoing.buffer(), &all, option))
                << path.name;
        }
    }
}

}  // namespace
