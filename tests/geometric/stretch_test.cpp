// stretch_test.cpp -- the pull transition: the worked rows of an 8-wide region and their
// column twins, the split of a 720-wide one, chroma pairs, and the row-ordered drawing
// against the resampling copies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometric_test_support.h"
#include "yuv8copylinedim.h"

using namespace geotest;

namespace {

typedef void (*Variant)(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                        const Yuv8Buffer*, const Yuv8Region*, int32_t);

struct Named {
    const char* name;
    Variant entry;
    bool vertical;
    bool entersAtZero;  // the incoming picture enters at the top or left edge
};

const Named variants[] = {
    {"stretchFromBottom", stretchFromBottom, true, false},
    {"stretchFromLeft", stretchFromLeft, false, true},
    {"stretchFromTop", stretchFromTop, true, true},
    {"stretchFromRight", stretchFromRight, false, false},
};

void run(const Named& v, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    v.entry(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(), r, 0);
}

// The field drawn by the library's copies exactly as the transition is defined, 0 <= t <= N.
void drawByDefinition(const Named& v, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    int32_t W = r->w, H = r->h, L = v.vertical ? H : W;
    int32_t split = v.entersAtZero ? (L * t) / N : L - (L * t) / N;
    const Yuv8Buffer* first = v.entersAtZero ? s->incoming.buffer() : s->outgoing.buffer();
    const Yuv8Buffer* second = v.entersAtZero ? s->outgoing.buffer() : s->incoming.buffer();
    Yuv8Buffer* work = s->work.buffer();
    if (v.vertical) {
        for (int32_t x = 0; x < W; ++x) {
            yuv8CopyColumnDim(first, work, r, x, 0, H - 1, x, 0, split);
            yuv8CopyColumnDim(second, work, r, x, 0, H - 1, x, split, H);
        }
    } else {
        for (int32_t y = 0; y < H; ++y) {
            yuv8CopyLineDim(first, work, r, 0, y, W - 1, 0, y, split);
            yuv8CopyLineDim(second, work, r, 0, y, W - 1, split, y, W);
        }
    }
}


struct Worked {
    int line;
    bool entersAtZero;  // left (and its twin top) or right (and bottom)
    int32_t t;          // N = 4, W = 8
    const char* samples;
};

// At t = 0 and t = N one picture fills the region displaced by one position: the second band
// starts at 0 or the first band ends one past the region.
const Worked workedEight[] = {
    {__LINE__, true, 0, "o0 o0 o1 o2 o3 o4 o5 o6"},
    {__LINE__, true, 2, "i0 i1 i3 i4 o0 o1 o3 o4"},
    {__LINE__, true, 4, "i0 i0 i1 i2 i3 i4 i5 i6"},
    {__LINE__, false, 0, "o0 o0 o1 o2 o3 o4 o5 o6"},
    {__LINE__, false, 1, "o0 o1 o2 o3 o4 o5 i0 i2"},
    {__LINE__, false, 4, "i0 i0 i1 i2 i3 i4 i5 i6"},
};

// The region alone, and an 8 x 8 region at two places in a 16-wide picture.
const Case smallCases[] = {{8, 8, 0, 0, 8, 8}, {16, 8, 0, 0, 8, 8}, {16, 8, 8, 0, 8, 8}};

TEST(Stretch, WorkedRowsOfAnEightWideRegionAndTheirColumnTwins)
{
    for (const Worked& w : workedEight) {
        for (const Named& v : variants) {
            if (v.entersAtZero != w.entersAtZero)
                continue;
            for (const Case& c : smallCases) {
                Scene s(c.W, c.H);
                s.code(byCell);
                Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                run(v, 4, w.t, &s, &r);
                std::vector<int> along = parseSamples(w.samples);
                for (int32_t k = 0; k < 8; ++k) {
                    for (int32_t j = 0; j < 8; ++j) {
                        int tag = along[j] & 128, p = along[j] & 127;
                        int expected = tag + (v.vertical ? 8 * p + k : 8 * k + p);
                        int32_t x = c.x0 + (v.vertical ? k : j), y = c.y0 + (v.vertical ? j : k);
                        ASSERT_EQ(lumaName(expected), lumaName(s.work.luma(x, y)))
                            << "row " << w.line << ", " << v.name << ", t " << w.t << ", "
                            << describe(c) << ", region position " << j;
                    }
                }
            }
        }
    }
}

// W = 720, N = 50, t = 1: the split lies at 14 entering from the left and at 706 entering
// from the right; the split position shows the second band's first column.
TEST(Stretch, SplitOfASevenHundredTwentyWideRegion)
{
    for (int32_t W : {720, 728}) {
        struct Row {
            const Named* v;
            int32_t split;
            int firstTag, secondTag;
        };
        const Row rows[] = {{&variants[1], 14, 0, 128}, {&variants[3], 706, 128, 0}};
        for (const Row& row : rows) {
            Scene s(W, 2);
            s.code(byColumn);
            Yuv8Region r = regionOf(W, 2, 0, 0, 720, 2);
            run(*row.v, 50, 1, &s, &r);
            for (int32_t x = 0; x < 720; ++x) {
                int tag = x < row.split ? row.firstTag : row.secondTag;
                ASSERT_EQ(tag, s.work.luma(x, 1) & 128) << row.v->name << ", column " << x;
            }
            EXPECT_EQ(lumaName(row.secondTag), lumaName(s.work.luma(row.split, 0))) << row.v->name;
            EXPECT_EQ(lumaName(row.firstTag), lumaName(s.work.luma(0, 0))) << row.v->name;
        }
    }
}

// Rows are written left to right, so a pair takes the chroma of the source pixel shown at its
// odd column; at t = 0 that is the even source column of the same pair and the outgoing
// chroma is shown undisplaced. Columns are written left to right too, and in every row the
// odd column's source row decides the pair.
TEST(Stretch, PairsTakeTheOddColumnsChroma)
{
    for (const Named& v : variants) {
        for (int32_t t = 0; t <= 6; ++t) {
            Scene s(32, 16);
            s.code(v.vertical ? byRow : byColumn);
            Yuv8Region r = regionOf(32, 16, 2, 0, 28, 16);
            run(v, 6, t, &s, &r);
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 3; x < 30; x += 2) {
                    uint8_t odd = s.work.luma(x, y);
                    if (v.vertical) {
                        ASSERT_EQ(lumaName(odd), lumaName(s.work.v(x, y)))
                            << v.name << ", t " << t << ", pair of column " << x << ", row " << y;
                    } else {
                        int expected = (odd & 128) + ((odd & 127) >> 1);
                        ASSERT_EQ(expected, s.work.u(x, y))
                            << v.name << ", t " << t << ", pair of column " << x << ", row " << y;
                    }
                }
            }
            if (t == 0 && !v.vertical) {
                for (int32_t x = 2; x < 30; x += 2)
                    EXPECT_EQ(128 + x / 2, s.work.u(x, 0)) << v.name << ", pair of column " << x;
            }
        }
    }
}

TEST(Stretch, DrawsEveryFieldAsTheCopiesDo)
{
    for (const Case& c : comparisonCases()) {
        for (int32_t N : {4, 50}) {
            for (const Named& v : variants) {
                for (int32_t t = 0; t <= N; ++t) {
                    ASSERT_TRUE(drawsAsReference(
                        c, static_cast<uint32_t>(t + 5 * N),
                        [&](Scene* e, const Yuv8Region* r) { drawByDefinition(v, N, t, e, r); },
                        [&](Scene* s, const Yuv8Region* r) { run(v, N, t, s, r); }))
                        << describe(c) << ", N " << N << ", " << v.name << ", t " << t;
                }
            }
        }
    }
}

// Every variant in the outgoing picture itself, as the render cycle has them draw where its
// copy back would carry every pair: the picture ends as the field drawn into a work picture
// and copied back.
TEST(Stretch, DrawsInTheOutgoingPictureAsThroughAWorkPicture)
{
    int32_t checked = 0;
    auto reference = [](const Named& v, int32_t N, int32_t t, Scene* e, const Yuv8Region* r) {
        drawByDefinition(v, N, t, e, r);
    };
    ASSERT_TRUE(entriesDrawInPlaceAsReference(variants, {4, 50}, 5, reference, &checked));
    EXPECT_GT(checked, 0);
}

}  // namespace
