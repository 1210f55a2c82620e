// turnover_test.cpp -- the page transition: the worked row sequences, the displacement over a
// 288-row region, the two halves, thin regions, whole-row moves, chroma pairs at the
// boundary, and the direct row moves against the pixel copies.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometric_test_support.h"
#include "yuv8copyXHLinesDim.h"

using namespace geotest;

namespace {

typedef void (*Variant)(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                        const Yuv8Buffer*, const Yuv8Region*, int32_t);

struct Named {
    const char* name;
    Variant entry;
    bool vertical;
    bool entersAtZero;
};

const Named variants[] = {
    {"turnoverFromBottom", turnoverFromBottom, true, false},
    {"turnoverFromLeft", turnoverFromLeft, false, true},
    {"turnoverFromTop", turnoverFromTop, true, true},
    {"turnoverFromRight", turnoverFromRight, false, false},
};

void run(const Named& v, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    v.entry(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(), r, 0);
}

// The field drawn by the library's copies exactly as the transition is defined, 0 <= t <= N.
void drawByDefinition(const Named& v, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    int32_t L = v.vertical ? r->h : r->w;
    float theta = (t * 180.0) / N;
    int32_t h = static_cast<int32_t>(sin(3.141592653589793 * theta / 180.0) * (L / 2));
    bool first = theta < 90.0f;
    const Yuv8Buffer* in = s->incoming.buffer();
    const Yuv8Buffer* out = s->outgoing.buffer();
    struct Copy {
        int32_t count;
        const Yuv8Buffer* src;
        int32_t from, to;
    } copies[2];
    if (v.entersAtZero && first) {
        copies[0] = {h, in, h, 0};
        copies[1] = {L - h, out, 0, h};
    } else if (v.entersAtZero) {
        copies[0] = {L - h, in, h, 0};
        copies[1] = {h, out, 2 * ((L / 2) - h), L - h};
    } else if (first) {
        copies[0] = {L - h, out, h, 0};
        copies[1] = {h, in, L - 2 * h, L - h};
    } else {
        copies[0] = {h, out, h, 0};
        copies[1] = {L - h, in, 0, h};
    }
    if (v.vertical) {
        for (const Copy& c : copies)
            yuv8CopyRowsDim(c.count, c.src, c.from, s->work.buffer(), c.to, r);
    } else {
        for (int32_t y = 0; y < r->h; ++y)
            for (const Copy& c : copies)
                yuv8CopyRowPartDim(c.count, c.src, c.from, y, s->work.buffer(), c.to, y, r);
    }
}

struct Sequence {
    int line;
    bool entersAtZero;  // top (and its twin left) or bottom (and right)
    int32_t L, t;       // N = 4
    const char* samples;
};

const Sequence sequences[] = {
    {__LINE__, true, 8, 0, "o0 o1 o2 o3 o4 o5 o6 o7"},
    {__LINE__, true, 8, 1, "i2 i3 o0 o1 o2 o3 o4 o5"},
    {__LINE__, true, 8, 2, "i4 i5 i6 i7 o0 o1 o2 o3"},
    {__LINE__, true, 8, 3, "i2 i3 i4 i5 i6 i7 o4 o5"},
    {__LINE__, true, 8, 4, "i0 i1 i2 i3 i4 i5 i6 i7"},
    {__LINE__, false, 8, 1, "o2 o3 o4 o5 o6 o7 i4 i5"},
    {__LINE__, false, 8, 2, "o4 o5 o6 o7 i0 i1 i2 i3"},
    {__LINE__, false, 8, 3, "o2 o3 i0 i1 i2 i3 i4 i5"},
    // Odd extent: t = N / 2 is the second half, whose outgoing rows start at 2 * (4 - h).
    {__LINE__, true, 9, 2, "i4 i5 i6 i7 i8 o0 o1 o2 o3"},
    {__LINE__, true, 9, 3, "i2 i3 i4 i5 i6 i7 i8 o4 o5"},
    {__LINE__, false, 9, 1, "o2 o3 o4 o5 o6 o7 o8 i5 i6"},
};

// Region placements for an extent L along the motion: alone, and inside larger pictures
// whose width is a multiple of 16, at the origin and shifted.
std::vector<Case> placements(bool vertical, int32_t L)
{
    std::vector<Case> cases = {{vertical ? 8 : L, vertical ? L : 8, 0, 0, vertical ? 8 : L,
                                vertical ? L : 8},
                               {16, vertical ? L : 6, 0, 0, vertical ? 16 : L, vertical ? L : 6},
                               {vertical ? 16 : 32, vertical ? L + 3 : 7, vertical ? 4 : 3,
                                vertical ? 2 : 1, vertical ? 8 : L, vertical ? L : 5}};
    return cases;
}

TEST(Turnover, WorkedRowSequencesAndTheirColumnTwins)
{
    for (const Sequence& q : sequences) {
        for (const Named& v : variants) {
            if (v.entersAtZero != q.entersAtZero)
                continue;
            for (const Case& c : placements(v.vertical, q.L)) {
                Scene s(c.W, c.H);
                s.code(v.vertical ? byRow : byColumn);
                Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                run(v, 4, q.t, &s, &r);
                std::vector<int> along = parseSamples(q.samples);
                int32_t origin = v.vertical ? c.y0 : c.x0;
                for (int32_t k = 0; k < (v.vertical ? c.w : c.h); ++k) {
                    for (int32_t j = 0; j < q.L; ++j) {
                        int expected = (along[j] & 128) + origin + (along[j] & 127);
                        int32_t x = v.vertical ? c.x0 + k : c.x0 + j;
                        int32_t y = v.vertical ? c.y0 + j : c.y0 + k;
                        ASSERT_EQ(lumaName(expected), lumaName(s.work.luma(x, y)))
                            << "row " << q.line << ", " << v.name << ", t " << q.t << ", "
                            << describe(c) << ", region position " << j;
                    }
                }
            }
        }
    }
}

// The displacement h, read off the picture: the count of leading incoming rows in the first
// half, of trailing outgoing rows in the second. Rows are coded by row number.
int32_t displacement(const Picture& work, bool firstHalf)
{
    int32_t H = work.height(), n = 0;
    if (firstHalf) {
        while (n < H && work.luma(0, n) < 128)
            ++n;
    } else {
        while (n < H && work.luma(0, H - 1 - n) >= 128)
            ++n;
    }
    return n;
}

TEST(Turnover, DisplacementOverTwoHundredEightyEightRows)
{
    struct Row {
        int32_t N, t, h;
        bool firstHalf;
    };
    const Row rows[] = {{50, 1, 9, true},     {50, 5, 44, true},   {50, 10, 84, true},
                        {50, 20, 136, true},  {50, 24, 143, true}, {50, 25, 144, false},
                        {50, 26, 143, false}, {50, 49, 9, false},  {50, 50, 0, false},
                        {49, 24, 143, true},  {49, 25, 143, false}};
    for (const Row& row : rows) {
        Scene s(16, 288);
        s.code(byRow);
        Yuv8Region r = wholeRegion(16, 288);
        turnoverFromTop(0, row.N, row.t, s.incoming.buffer(), s.outgoing.buffer(),
                        s.work.buffer(), &r, 2);
        EXPECT_EQ(row.h, displacement(s.work, row.firstHalf)) << "N " << row.N << ", t " << row.t;
        // The rows at the boundary: incoming row h on top; below it, outgoing row 0 in the
        // first half and outgoing row H - 2h in the second.
        EXPECT_EQ(row.h & 127, s.work.luma(0, 0) & 127) << "N " << row.N << ", t " << row.t;
        int32_t below = row.firstHalf ? row.h : 288 - row.h;
        int32_t shown = row.firstHalf ? 0 : 288 - 2 * row.h;
        if (below < 288) {
            EXPECT_EQ(lumaName(128 + (shown & 127)), lumaName(s.work.luma(0, below)))
                << "N " << row.N << ", t " << row.t;
        }
    }
}

// With an extent below 2, h stays 0: the outgoing picture until half time, the incoming one
// from then on.
TEST(Turnover, ThinRegionsSwitchAtHalfTime)
{
    for (const Named& v : variants) {
        for (int32_t t = 0; t <= 6; ++t) {
            Case c = v.vertical ? Case{16, 5, 2, 2, 9, 1} : Case{16, 5, 3, 1, 1, 3};
            Scene s(c.W, c.H);
            s.randomise(static_cast<uint32_t>(t));
            Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
            run(v, 6, t, &s, &r);
            const Picture& shown = t < 3 ? s.outgoing : s.incoming;
            for (int32_t y = c.y0; y < c.y0 + c.h; ++y)
                for (int32_t x = c.x0; x < c.x0 + c.w; ++x)
                    ASSERT_EQ(shown.luma(x, y), s.work.luma(x, y))
                        << v.name << ", t " << t << ", (" << x << ", " << y << ")";
        }
    }
}

// Top and bottom move whole picture rows, also left and right of the region; the rows above
// and below it keep the work picture's bytes.
TEST(Turnover, TopAndBottomMoveWholeRows)
{
    for (const Named& v : variants) {
        if (!v.vertical)
            continue;
        Scene s(32, 12);
        s.code(byRow);
        Picture before = s.work;
        Yuv8Region r = regionOf(32, 12, 8, 2, 8, 8);
        run(v, 4, 1, &s, &r);  // h = 2, first half
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                if (y < 2 || y >= 10) {
                    ASSERT_EQ(before.luma(x, y), s.work.luma(x, y)) << v.name;
                } else {
                    ASSERT_EQ(s.work.luma(8, y), s.work.luma(x, y)) << v.name << ", row " << y;
                }
            }
        }
    }
}

// Left and right: each pair of the work picture takes the chroma of the source pixel shown
// at its odd column, also the pair that straddles an odd boundary column.
TEST(Turnover, HorizontalPairsTakeTheOddColumnsChroma)
{
    for (const Named& v : variants) {
        if (v.vertical)
            continue;
        for (int32_t t = 0; t <= 8; ++t) {
            Scene s(32, 2);
            s.code(byColumn);
            Yuv8Region r = regionOf(32, 2, 0, 0, 30, 2);
            run(v, 8, t, &s, &r);
            for (int32_t x = 1; x < 30; x += 2) {
                uint8_t odd = s.work.luma(x, 0);
                int expected = (odd & 128) + ((odd & 127) >> 1);
                ASSERT_EQ(expected, s.work.u(x, 0))
                    << v.name << ", t " << t << ", pair of column " << x;
            }
        }
    }
    // W = 16, t = 1 of 4: h = 5; the pair of columns 4 and 5 shows incoming column 9 and
    // outgoing column 0 and takes the outgoing picture's pair 0.
    Scene s(16, 1);
    s.code(byColumn);
    Yuv8Region r = wholeRegion(16, 1);
    turnoverFromLeft(0, 4, 1, s.incoming.buffer(), s.outgoing.buffer(), s.work.buffer(), &r, 1);
    EXPECT_EQ(lumaName(9), lumaName(s.work.luma(4, 0)));
    EXPECT_EQ(lumaName(128), lumaName(s.work.luma(5, 0)));
    EXPECT_EQ(128, s.work.u(4, 0));
}

TEST(Turnover, DrawsEveryFieldAsThePixelCopiesDo)
{
    for (const Case& c : comparisonCases()) {
        for (int32_t N : {4, 7, 50}) {
            for (const Named& v : variants) {
                for (int32_t t = 0; t <= N; ++t) {
                    ASSERT_TRUE(drawsAsReference(
                        c, static_cast<uint32_t>(t + 3 * N),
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
TEST(Turnover, DrawsInTheOutgoingPictureAsThroughAWorkPicture)
{
    int32_t checked = 0;
    auto reference = [](const Named& v, int32_t N, int32_t t, Scene* e, const Yuv8Region* r) {
        drawByDefinition(v, N, t, e, r);
    };
    ASSERT_TRUE(entriesDrawInPlaceAsReference(variants, {4, 7, 50}, 3, reference, &checked));
    EXPECT_GT(checked, 0);
}

}  // namespace
