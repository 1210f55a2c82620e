// flupp_test.cpp -- the flap transition: the worked rows of an 8-wide region and of a 720-wide
// one, the end state, unknown options, and the row-ordered drawing against the copies.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometric_test_support.h"
#include "yuv8copylinedim.h"
#include "yuv8fastcopyfulllinedim.h"

using namespace geotest;

namespace {

// The field drawn by the library's copies exactly as the transition is defined, for
// 0 <= t <= N: the incoming region, then one resampling copy per column or row.
void drawByDefinition(int32_t N, int32_t t, Scene* s, const Yuv8Region* r, int32_t option)
{
    yuv8CopyRegion(s->incoming.buffer(), s->work.buffer(), r);
    if (option < 0 || option > 3)
        return;
    int32_t W = r->w, H = r->h;
    int32_t L = option % 2 == 0 ? H : W;
    int32_t c = (L * t) / N;
    int32_t f = static_cast<int32_t>((tan((t * 1.550798993) / N) / 50) * L);
    const Yuv8Buffer* out = s->outgoing.buffer();
    Yuv8Buffer* work = s->work.buffer();
    for (int32_t k = 0; k < (option % 2 == 0 ? W : H); ++k) {
        switch (option) {
        case 0: yuv8CopyColumnDim(out, work, r, k, c, H - 1, k, 0, H - f); break;
        case 1: yuv8CopyLineDim(out, work, r, 0, k, W - c, f, k, W); break;
        case 2: yuv8CopyColumnDim(out, work, r, k, 0, H - c, k, f, H); break;
        case 3: yuv8CopyLineDim(out, work, r, c, k, W - 1, 0, k, W - f); break;
        }
    }
}


// The pictures the 8 x 8 worked cases run on: the region alone, and an 8 x 8 region at two
// places in a 16-wide picture.
const Case smallCases[] = {{8, 8, 0, 0, 8, 8}, {16, 8, 0, 0, 8, 8}, {16, 8, 8, 0, 8, 8}};

struct Worked {
    int line;
    int32_t option;  // horizontal; the vertical variant with the same segments is also run
    int32_t t;
    const char* samples;  // region positions 0 .. 7 along the motion
};

// W = 8, N = 4. Pulled left (3): the content slides left and the edge stays until the end.
// Pulled right (1): shown unchanged at t = 0, then magnified from the left edge.
const Worked workedEight[] = {
    {__LINE__, 3, 0, "o0 o0 o1 o2 o3 o4 o5 o6"},
    {__LINE__, 3, 2, "o4 o4 o4 o5 o5 o6 o6 o7"},
    {__LINE__, 3, 3, "o6 o6 o6 o6 o6 o7 o7 o7"},
    {__LINE__, 3, 4, "i0 i1 i2 i3 i4 i5 i6 i7"},
    {__LINE__, 1, 0, "o0 o1 o2 o3 o4 o5 o6 o7"},
    {__LINE__, 1, 2, "o0 o0 o1 o1 o2 o2 o3 o3"},
    {__LINE__, 1, 3, "o0 o0 o0 o1 o1 o1 o2 o2"},
    {__LINE__, 1, 4, "i0 i1 i2 i3 i4 i5 i6 i7"},
};

TEST(Flupp, WorkedRowsOfAnEightWideRegionAndTheirColumnTwins)
{
    for (const Worked& w : workedEight) {
        // Left (3) and top (0) share their segments, as do right (1) and bottom (2).
        for (int32_t option : {w.option, w.option == 3 ? 0 : 2}) {
            bool vertical = option % 2 == 0;
            for (const Case& c : smallCases) {
                Scene s(c.W, c.H);
                s.code(byCell);
                Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                ASSERT_EQ(0, fluppEffect(0, 4, w.t, s.incoming.buffer(), s.outgoing.buffer(),
                                         s.work.buffer(), &r, option));
                std::vector<int> along = parseSamples(w.samples);
                for (int32_t k = 0; k < 8; ++k) {      // across the motion
                    for (int32_t j = 0; j < 8; ++j) {  // along it
                        int tag = along[j] & 128, p = along[j] & 127;
                        int expected = tag + (vertical ? 8 * p + k : 8 * k + p);
                        int32_t x = c.x0 + (vertical ? k : j), y = c.y0 + (vertical ? j : k);
                        ASSERT_EQ(lumaName(expected), lumaName(s.work.luma(x, y)))
                            << "row " << w.line << ", option " << option << ", t " << w.t
                            << ", " << describe(c) << ", region position " << j << " of "
                            << (vertical ? "column " : "row ") << k;
                    }
                }
            }
        }
    }
}

// Work columns j0 .. j1 of row 0 show outgoing columns s0 .. s1, in order, each column the
// same as the one before or the next (magnified, never squeezed). Luma holds x & 127.
::testing::AssertionResult spreads(const Picture& work, int32_t j0, int32_t j1, int32_t s0,
                                   int32_t s1)
{
    int32_t shown = s0;
    for (int32_t j = j0; j <= j1; ++j) {
        uint8_t v = work.luma(j, 0);
        if (v < 128)
            return ::testing::AssertionFailure() << "work column " << j << " shows " << lumaName(v);
        int32_t code = v & 127;
        if (j > j0 && code == ((shown + 1) & 127))
            ++shown;
        else if (code != (shown & 127))
            return ::testing::AssertionFailure() << "work column " << j << " shows " << lumaName(v)
                                                 << " after outgoing column " << shown;
    }
    if (shown != s1)
        return ::testing::AssertionFailure() << "the band ends at outgoing column " << shown;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult incomingFrom(const Picture& work, int32_t j0, int32_t j1)
{
    for (int32_t j = j0; j <= j1; ++j) {
        if (work.luma(j, 0) != (j & 127))
            return ::testing::AssertionFailure()
                   << "work column " << j << " shows " << lumaName(work.luma(j, 0));
    }
    return ::testing::AssertionSuccess();
}

struct Wide {
    int line;
    int32_t option, t;
    int32_t j0, j1, s0, s1;  // work columns j0 .. j1 show outgoing columns s0 .. s1
    int32_t i0, i1;          // work columns i0 .. i1 show the incoming picture (none: i0 > i1)
};

// W = 720, N = 50: c = 14, f = 0 at t = 1; c = 360, f = 14 at t = 25; c = 705, f = 282 at 49.
// Pulled right at t = 25 the segment is outgoing 0 .. 360 onto work 14 .. 720; its last
// sample, column 360, falls on position 720 beyond the region and is not drawn.
const Wide workedWide[] = {
    {__LINE__, 3, 25, 0, 706, 360, 719, 707, 719},
    {__LINE__, 1, 25, 14, 719, 0, 359, 0, 13},
    {__LINE__, 3, 49, 0, 438, 705, 719, 439, 719},
    {__LINE__, 3, 1, 0, 719, 14, 718, 1, 0},
};

TEST(Flupp, WorkedRowsOfASevenHundredTwentyWideRegion)
{
    // 720 wide and, through the copies, a 720-wide region of a 728-wide picture.
    for (int32_t W : {720, 728}) {
        for (const Wide& w : workedWide) {
            Scene s(W, 2);
            s.code(byColumn);
            Yuv8Region r = regionOf(W, 2, 0, 0, 720, 2);
            ASSERT_EQ(0, fluppEffect(0, 50, w.t, s.incoming.buffer(), s.outgoing.buffer(),
                                     s.work.buffer(), &r, w.option));
            EXPECT_TRUE(spreads(s.work, w.j0, w.j1, w.s0, w.s1)) << "row " << w.line << ", W " << W;
            EXPECT_TRUE(incomingFrom(s.work, w.i0, w.i1)) << "row " << w.line << ", W " << W;
        }
    }
    // At t = 1 the band starts with source column 14 twice.
    Scene s(720, 2);
    s.code(byColumn);
    Yuv8Region r = wholeRegion(720, 2);
    fluppEffect(0, 50, 1, s.incoming.buffer(), s.outgoing.buffer(), s.work.buffer(), &r, 3);
    EXPECT_EQ(128 + 14, s.work.luma(0, 0));
    EXPECT_EQ(128 + 14, s.work.luma(1, 0));
    EXPECT_EQ(128 + 15, s.work.luma(2, 0));
}

// The region shows the incoming picture and the rest of the work picture is untouched: at the
// end for every direction, and at every position for values that name no direction.
TEST(Flupp, EndAndUnknownOptionsShowTheIncomingPicture)
{
    struct Run {
        int32_t option, t;
    };
    std::vector<Run> runs;
    for (int32_t option = 0; option < 4; ++option)
        runs.push_back({option, 7});
    for (int32_t option : {4, -1, 5, 100, INT32_MIN, INT32_MAX})
        for (int32_t t = -2; t <= 9; ++t)
            runs.push_back({option, t});
    for (const Case& c : comparisonCases()) {
        for (const Run& run : runs) {
            Scene s(c.W, c.H);
            s.randomise(5);
            Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
            Picture expected = s.work;
            yuv8CopyRegion(s.incoming.buffer(), expected.buffer(), &r);
            ASSERT_EQ(0, fluppEffect(0, 7, run.t, s.incoming.buffer(), s.outgoing.buffer(),
                                     s.work.buffer(), &r, run.option));
            ASSERT_TRUE(samePicture(expected, s.work))
                << describe(c) << ", option " << run.option << ", t " << run.t;
        }
    }
}

// Whatever way the effect draws a field, it leaves the work picture exactly as the copies
// do, inputs untouched: every size and region, every direction and position.
TEST(Flupp, DrawsEveryFieldAsTheCopiesDo)
{
    for (const Case& c : comparisonCases()) {
        for (int32_t N : {4, 50}) {
            for (int32_t option = 0; option < 4; ++option) {
                for (int32_t t = 0; t <= N; ++t) {
                    ASSERT_TRUE(drawsAsReference(
                        c, static_cast<uint32_t>(t + 7 * option),
                        [&](Scene* e, const Yuv8Region* r) { drawByDefinition(N, t, e, r, option); },
                        [&](Scene* s, const Yuv8Region* r) {
                            fluppEffect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(),
                                        s->work.buffer(), r, option);
                        }))
                        << describe(c) << ", N " << N << ", option " << option << ", t " << t;
                }
            }
        }
    }
}

// Every edge in the outgoing picture itself wherever the render cycle asks it to (the band's
// samples on one side of their places): the picture ends as the field drawn into a work
// picture and copied back. Toward the bottom and the right edge the samples always lie behind;
// toward the top and the left they lie ahead, except in early fields, where the band is
// magnified over the whole region and its samples cross: those go through a work picture.
TEST(Flupp, DrawsInTheOutgoingPictureAsThroughAWorkPicture)
{
    std::vector<Case> cases = comparisonCases();
    cases.push_back({1920, 20, 0, 0, 1920, 20});
    int32_t inPlace[4] = {}, through[4] = {};
    for (const Case& c : cases) {
        if (!drawnInPlace(c))
            continue;
        Scene probe(c.W, c.H);
        Yuv8Region region = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
        for (int32_t N : {4, 50}) {
            for (int32_t option = 0; option < 4; ++option) {
                for (int32_t t = 0; t <= N; ++t) {
                    if (fluppEffectInField0(0, N, t, probe.incoming.buffer(), probe.outgoing.buffer(), &region,
                                            option) == 0) {
                        ++through[option];
                        continue;
                    }
                    ++inPlace[option];
                    ASSERT_TRUE(drawsInPlaceAsReference(
                        c, static_cast<uint32_t>(t + 7 * option + 3 * N),
                        [&](Scene* e, const Yuv8Region* r) { drawByDefinition(N, t, e, r, option); },
                        [&](Scene* s, const Yuv8Region* r) {
                            ASSERT_EQ(0, fluppEffect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(),
                                                     s->outgoing.buffer(), r, option));
                        }))
                        << describe(c) << ", N " << N << ", option " << option << ", t " << t;
                }
            }
        }
    }
    for (int32_t option = 0; option < 4; ++option) {
        EXPECT_GT(inPlace[option], 0) << "option " << option;
        EXPECT_EQ(through[option] > 0, option == 0 || option == 3) << "option " << option;
    }
}

}  // namespace
