// geometric_bounds_test.cpp -- what every geometric entry shares: any position, however far
// outside the transition, reads and writes only inside the pictures and shows the nearest
// end; huge lengths scale without overflow; the position is not taken relative to the start;
// empty regions and lengths of 0 or less draw nothing.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometric_test_support.h"

using namespace geotest;

namespace {

// One entry with its option, called as the render cycle calls it; the entries without a
// result answer 0.
struct Entry {
    const char* name;
    int32_t (*call)(int32_t start, int32_t end, int32_t t, Scene* s, const Yuv8Region* r);
    bool wholeRows;  // writes whole picture rows, also beside the region
    bool hasResult;  // refuses a field without a span
    bool linear;     // its geometry is linear in t / N
};

template <int32_t option>
int32_t flupp(int32_t start, int32_t end, int32_t t, Scene* s, const Yuv8Region* r)
{
    return fluppEffect(start, end, t, s->incoming.buffer(), s->outgoing.buffer(),
                       s->work.buffer(), r, option);
}

template <int32_t option>
int32_t melt(int32_t start, int32_t end, int32_t t, Scene* s, const Yuv8Region* r)
{
    return meltEffect(start, end, t, s->incoming.buffer(), s->outgoing.buffer(),
                      s->work.buffer(), r, option);
}

template <void (*entry)(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                        const Yuv8Buffer*, const Yuv8Region*, int32_t)>
int32_t procedure(int32_t start, int32_t end, int32_t t, Scene* s, const Yuv8Region* r)
{
    entry(start, end, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(), r, 0);
    return 0;
}

const Entry entries[] = {
    {"flupp 0", flupp<0>, false, true, false},
    {"flupp 1", flupp<1>, false, true, false},
    {"flupp 2", flupp<2>, false, true, false},
    {"flupp 3", flupp<3>, false, true, false},
    {"flupp 4", flupp<4>, false, true, false},
    {"melt 0", melt<0>, false, true, false},
    {"melt 1", melt<1>, false, true, false},
    {"turnoverFromBottom", procedure<turnoverFromBottom>, true, false, false},
    {"turnoverFromLeft", procedure<turnoverFromLeft>, false, false, false},
    {"turnoverFromTop", procedure<turnoverFromTop>, true, false, false},
    {"turnoverFromRight", procedure<turnoverFromRight>, false, false, false},
    {"stretchFromBottom", procedure<stretchFromBottom>, false, false, true},
    {"stretchFromLeft", procedure<stretchFromLeft>, false, false, true},
    {"stretchFromTop", procedure<stretchFromTop>, false, false, true},
    {"stretchFromRight", procedure<stretchFromRight>, false, false, true},
};

// Pictures and regions for these checks: both ways of drawing, regions that touch the
// picture's edges and regions inside it, rows enough for the melt wave.
const Case cases[] = {{32, 24, 0, 0, 32, 24}, {32, 24, 3, 2, 25, 19}, {48, 13, 5, 3, 1, 9},
                      {17, 9, 3, 1, 13, 7},   {24, 30, 0, 0, 24, 30}, {720, 8, 1, 1, 718, 6}};

// Success when the work picture changed only inside the region (inside its rows for the
// entries that move whole rows) and the sources and every guard zone are untouched.
::testing::AssertionResult stayedInside(const Scene& before, const Scene& after, const Case& c,
                                        bool wholeRows)
{
    if (!after.incoming.sameBytes(before.incoming) || !after.outgoing.sameBytes(before.outgoing))
        return ::testing::AssertionFailure() << "a source picture changed";
    if (!after.incoming.guardsIntact() || !after.outgoing.guardsIntact() ||
        !after.work.guardsIntact())
        return ::testing::AssertionFailure() << "a write beyond a picture";
    for (int32_t y = 0; y < c.H; ++y) {
        for (int32_t x = 0; x < c.W; ++x) {
            bool inRows = y >= c.y0 && y < c.y0 + c.h;
            bool inside = inRows && (wholeRows || (x >= c.x0 && x < c.x0 + c.w));
            if (!inside && after.work.luma(x, y) != before.work.luma(x, y))
                return ::testing::AssertionFailure()
                       << "work luma (" << x << ", " << y << ") outside the region changed";
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<int32_t> positionsAround(int32_t N)
{
    if (N == INT32_MAX)
        return {INT32_MIN, -2, -1, 0, 1, N / 2, N - 1, N};
    return {INT32_MIN, INT32_MIN + 1, -N - 1, -2, -1, 0, 1, N / 2,
            N - 1,     N,             N + 1,  N + 2, INT32_MAX - 1, INT32_MAX};
}

// Run once under AddressSanitizer too (guards are then off and the blocks exact).
TEST(Geometric, AnyPositionStaysInsideThePictures)
{
    for (const Case& c : cases) {
        for (int32_t N : {1, 4, 50, INT32_MAX}) {
            for (int32_t t : positionsAround(N)) {
                for (const Entry& e : entries) {
                    Scene s(c.W, c.H);
                    s.randomise(static_cast<uint32_t>(N) + static_cast<uint32_t>(t));
                    Scene before = s;
                    Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                    EXPECT_EQ(0, e.call(0, N, t, &s, &r)) << e.name;
                    ASSERT_TRUE(stayedInside(before, s, c, e.wholeRows))
                        << e.name << ", " << describe(c) << ", N " << N << ", t " << t;
                }
            }
        }
    }
}

TEST(Geometric, PositionsOutsideTheTransitionShowItsNearestEnd)
{
    for (const Case& c : cases) {
        for (int32_t N : {1, 4, 50}) {
            for (const Entry& e : entries) {
                Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                Scene start(c.W, c.H), end(c.W, c.H);
                start.randomise(1);
                end.randomise(1);
                e.call(0, N, 0, &start, &r);
                e.call(0, N, N, &end, &r);
                for (int32_t t : {INT32_MIN, -N - 1, -1, N + 1, 2 * N, INT32_MAX}) {
                    Scene s(c.W, c.H);
                    s.randomise(1);
                    e.call(0, N, t, &s, &r);
                    ASSERT_TRUE(samePicture(t < 0 ? start.work : end.work, s.work))
                        << e.name << ", " << describe(c) << ", N " << N << ", t " << t;
                }
            }
        }
    }
}

// With the longest span the products of the length and the position exceed 32 bits; the
// fields still follow the exact fraction t / N. At a quarter and at half of it the fields
// equal those of a short transition: L t / N truncates alike, and the tangent of the flap and
// the angle of the page (rounded to single precision) agree. Next to the end only the linear
// split of the pull can be matched. Melt's wave depends on t itself; it is checked on a
// region too low for a wave.
TEST(Geometric, HugeLengthsScaleWithoutOverflow)
{
    struct Pair {
        int32_t N, t, n, u;  // (0, N, t) draws as (0, n, u)
        bool linearOnly;
    };
    const int32_t big = INT32_MAX;
    const Pair pairs[] = {
        {big, 1 << 30, 2, 1, false}, {big, 1 << 29, 4, 1, false}, {big, big - 1, 16, 15, true}};
    for (const Pair& p : pairs) {
        for (const Entry& e : entries) {
            if (e.call == melt<0> || e.call == melt<1> || (p.linearOnly && !e.linear))
                continue;
            Scene a(16, 16), b(16, 16);
            a.randomise(2);
            b.randomise(2);
            Yuv8Region r = wholeRegion(16, 16);
            e.call(0, p.N, p.t, &a, &r);
            e.call(0, p.n, p.u, &b, &r);
            EXPECT_TRUE(samePicture(b.work, a.work)) << e.name << ", t " << p.t;
        }
    }
    // Melt on a 5-row region has no wave: the slide-in edge lies at H - (H t) / N, the
    // melt-away edge at trunc(1.25 H t / N).
    for (auto call : {melt<0>, melt<1>}) {
        Scene a(16, 5), b(16, 5);
        a.randomise(4);
        b.randomise(4);
        Yuv8Region r = wholeRegion(16, 5);
        call(0, big, 1 << 30, &a, &r);
        call(0, 2, 1, &b, &r);
        EXPECT_TRUE(samePicture(b.work, a.work));
    }
}

// The span is end - start, but the position enters unchanged.
TEST(Geometric, PositionIsNotTakenRelativeToTheStart)
{
    for (const Entry& e : entries) {
        for (int32_t t = 0; t <= 4; ++t) {
            Scene a(32, 24), b(32, 24);
            a.randomise(6);
            b.randomise(6);
            Yuv8Region r = regionOf(32, 24, 3, 2, 25, 19);
            e.call(10, 14, t, &a, &r);
            e.call(0, 4, t, &b, &r);
            ASSERT_TRUE(samePicture(b.work, a.work)) << e.name << ", t " << t;
        }
    }
}

TEST(Geometric, EmptyRegionsAndSpansDrawNothing)
{
    struct Run {
        Case c;
        int32_t start, end;
    };
    const Run runs[] = {{{32, 24, 3, 2, 0, 19}, 0, 4},  {{32, 24, 3, 2, 25, 0}, 0, 4},
                        {{32, 24, 0, 0, 0, 0}, 0, 4},   {{17, 9, 16, 8, 0, 1}, 0, 4},
                        {{32, 24, 3, 2, 25, 19}, 0, 0}, {{32, 24, 3, 2, 25, 19}, 5, 2},
                        {{17, 9, 0, 0, 17, 9}, 0, -3},  {{32, 24, 3, 2, 25, 19}, INT32_MIN, INT32_MAX},
                        {{32, 24, 0, 0, 32, 24}, -5, INT32_MAX}, {{32, 24, 0, 0, 32, 24}, INT32_MAX, INT32_MIN}};
    for (const Run& run : runs) {
        int64_t span = static_cast<int64_t>(run.end) - run.start;
        bool noSpan = span <= 0 || span > INT32_MAX;  // beyond 32 bits counts as none
        for (const Entry& e : entries) {
            for (int32_t t : {-1, 0, 2, 4, 5}) {
                Scene s(run.c.W, run.c.H);
                s.randomise(7);
                Scene before = s;
                Yuv8Region r = regionOf(run.c.W, run.c.H, run.c.x0, run.c.y0, run.c.w, run.c.h);
                int32_t result = e.call(run.start, run.end, t, &s, &r);
                ASSERT_TRUE(samePicture(before.work, s.work))
                    << e.name << ", " << describe(run.c) << ", span " << run.start << " .. "
                    << run.end << ", t " << t;
                ASSERT_TRUE(stayedInside(before, s, run.c, false)) << e.name;
                // Without a span the effects with a result refuse the field.
                EXPECT_EQ(noSpan && e.hasResult ? 1 : 0, result) << e.name;
            }
        }
    }
}

}  // namespace
