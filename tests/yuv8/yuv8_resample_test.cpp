// yuv8_resample_test.cpp -- resampling copies of column and row segments (nearest-lower sampling).
#include <gtest/gtest.h>

#include <utility>

#include "yuv8_test_support.h"
#include "yuv8copylinedim.h"

using namespace yuv8test;

namespace {

// The resampling rule restated literally: one product and one division per destination step,
// the product in 32-bit arithmetic. `column` selects yuv8CopyColumnDim's geometry.
void refResample(bool column, const Yuv8Buffer* s, const Yuv8Buffer* d, const Yuv8Region* r,
                 int32_t sFixed, int32_t s0, int32_t s1, int32_t dFixed, int32_t d0, int32_t d1)
{
    int32_t nS = (s1 > s0 ? s1 - s0 : s0 - s1) + 1;
    int32_t nD = (d1 > d0 ? d1 - d0 : d0 - d1) + 1;
    int32_t stepS = s0 < s1 ? 1 : -1, stepD = d0 < d1 ? 1 : -1;
    // Along the segment: origin and per-picture limit; across it: the fixed coordinate.
    int32_t along = column ? r->y0 : r->x0, across = column ? r->x0 : r->y0;
    int32_t sLim = column ? s->height - r->bottomMargin : s->width - r->rightMargin;
    int32_t dLim = column ? d->height - r->bottomMargin : d->width - r->rightMargin;
    int32_t sAcrossLim = column ? s->width - r->rightMargin : s->height - r->bottomMargin;
    int32_t dAcrossLim = column ? d->width - r->rightMargin : d->height - r->bottomMargin;
    int32_t sF = sFixed + across, dF = dFixed + across;
    if (sF < across || sF >= sAcrossLim || dF < across || dF >= dAcrossLim)
        return;
    for (int32_t j = 0; j < nD; ++j) {
        int64_t dc = int64_t(d0) + along + int64_t(j) * stepD;
        uint32_t product = uint32_t(j) * uint32_t(nS) * uint32_t(stepS);
        int64_t sc = int64_t(s0) + along + int32_t(product) / nD;
        if (dc < along || dc >= dLim || sc < along || sc >= sLim)
            continue;
        int32_t sp = column ? int32_t(sc) * s->width + sF : sF * s->width + int32_t(sc);
        int32_t dp = column ? int32_t(dc) * d->width + dF : dF * d->width + int32_t(dc);
        refCopyPixel(s, sp, d, dp);
    }
}

void callResample(bool column, const Yuv8Buffer* s, const Yuv8Buffer* d, const Yuv8Region* r,
                  int32_t sFixed, int32_t s0, int32_t s1, int32_t dFixed, int32_t d0, int32_t d1)
{
    if (column)
        yuv8CopyColumnDim(s, d, r, sFixed, s0, s1, dFixed, d0, d1);
    else
        yuv8CopyLineDim(s, d, r, s0, sFixed, s1, d0, dFixed, d1);
}

// Hand-worked cases. Row geometry: a 12 x 4 picture with region (2, 1) 8 x 2; column geometry
// is the same transposed: a 4 x 12 picture with region (1, 2) 2 x 8. `moves` lists, in order,
// which relative source position lands on which relative destination position.
struct Case {
    int line;
    int32_t sFixed, s0, s1, dFixed, d0, d1;
    std::vector<std::pair<int32_t, int32_t>> moves;  // (destination, source)
};

const Case kCases[] = {
    {__LINE__, 0, 0, 3, 0, 0, 7, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
    {__LINE__, 0, 0, 7, 0, 0, 3, {{0, 0}, {1, 2}, {2, 4}, {3, 6}}},
    {__LINE__, 0, 0, 3, 0, 3, 0, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},  // mirror
    {__LINE__, 0, 1, 6, 0, 1, 6, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
    {__LINE__, 1, 0, 7, 0, 0, 7,
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
    {__LINE__, 0, 5, 2, 0, 4, 4, {{4, 5}}},  // one destination position: sample s0 only
    // One past the region: nD = 9, position 8 is skipped, the others sample j * 4 / 9.
    {__LINE__, 0, 0, 3, 0, 0, 8,
     {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}}},
    // Source starting left of the region: its first two samples are skipped.
    {__LINE__, 0, -2, 5, 0, 0, 7, {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}}},
    // Destination starting before the region: steps still count from d0.
    {__LINE__, 0, 0, 7, 0, -2, 5, {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}}},
    {__LINE__, 0, 7, 0, 0, 0, 3, {{0, 7}, {1, 5}, {2, 3}, {3, 1}}},  // source read backwards
    {__LINE__, 0, 0, 3, 2, 0, 7, {}},   // destination fixed coordinate in the bottom/right margin
    {__LINE__, 2, 0, 3, 0, 0, 7, {}},   // source fixed coordinate in the margin
    {__LINE__, 0, 0, 3, -1, 0, 7, {}},  // destination fixed coordinate before the region
};

TEST(Yuv8Resample, HandWorkedSampling)
{
    for (bool column : {false, true}) {
        int32_t W = column ? 4 : 12, H = column ? 12 : 4;
        Yuv8Region r = column ? regionIn(W, H, 1, 2, 2, 8) : regionIn(W, H, 2, 1, 8, 2);
        for (const Case& c : kCases) {
            Picture src(W, H), dst(W, H);
            label(src);
            pattern(dst, 5);
            Picture want = dst, srcBefore = src;
            auto at = [&](int32_t fixed, int32_t pos) {
                return column ? (pos + r.y0) * W + fixed + r.x0 : (fixed + r.y0) * W + pos + r.x0;
            };
            for (auto& m : c.moves)
                refCopyPixel(&src.view, at(c.sFixed, m.second), &want.view, at(c.dFixed, m.first));
            callResample(column, &src.view, &dst.view, &r, c.sFixed, c.s0, c.s1, c.dFixed, c.d0,
                         c.d1);
            EXPECT_EQ("", diff(dst, want)) << (column ? "column" : "row") << ", case at line "
                                           << c.line;
            EXPECT_EQ("", diff(src, srcBefore));
        }
    }
}

// Against the literal rule over many segments, reversed and partly outside, between pictures of
// different sizes (so each picture's own limit applies) and within one picture.
TEST(Yuv8Resample, SameAsLiteralRule)
{
    const int32_t ends[] = {-9, -1, 0, 1, 3, 6, 7, 10, 15, 22};
    for (bool column : {false, true}) {
        // Region made from a 20 x 18 picture; the source is smaller, the destination larger.
        Yuv8Region r = regionIn(20, 18, 3, 2, 13, 12);
        Picture src0(17, 15), dst0(22, 19), one0(20, 18);
        pattern(src0, 41);
        pattern(dst0, 42);
        pattern(one0, 43);
        for (int32_t fixed : {0, 5, 12})
            for (int32_t s0 : ends)
                for (int32_t s1 : ends)
                    for (int32_t d0 : ends)
                        for (int32_t d1 : ends) {
                            Picture src = src0, dst = dst0, ws = src0, wd = dst0;
                            callResample(column, &src.view, &dst.view, &r, fixed, s0, s1,
                                         fixed + (d0 & 1), d0, d1);
                            refResample(column, &ws.view, &wd.view, &r, fixed, s0, s1,
                                        fixed + (d0 & 1), d0, d1);
                            ASSERT_EQ("", diff(dst, wd))
                                << (column ? "column" : "row") << " fixed " << fixed << " source "
                                << s0 << ".." << s1 << " destination " << d0 << ".." << d1;
                            ASSERT_EQ("", diff(src, ws));

                            Picture one = one0, wo = one0;
                            callResample(column, &one.view, &one.view, &r, fixed, s0, s1, fixed,
                                         d0, d1);
                            refResample(column, &wo.view, &wo.view, &r, fixed, s0, s1, fixed, d0,
                                        d1);
                            ASSERT_EQ("", diff(one, wo))
                                << (column ? "column" : "row") << " within one picture, fixed "
                                << fixed << " source " << s0 << ".." << s1 << " destination "
                                << d0 << ".." << d1;
                        }
    }
}

// Segments so long that j * nS leaves 32 bits: the product wraps as in 32-bit arithmetic.
// The sources of the first three are placed where the wrapped samples fall inside the region
// (the true quotients lie some 40000 positions away), so the wrap decides what is copied.
TEST(Yuv8Resample, LongSegmentsWrapTheProductLikeTheLiteralRule)
{
    struct Long {
        int32_t s0, s1, d0, d1;
        bool copies;
    } cases[] = {
        {-6981, 43019, -100000, 1000, true},
        {6983, -43017, -100000, 1000, true},
        {15740, 85740, -100000, 1000, true},
        {0, 50000, -100000, 1000, false},
        {-70000, 70000, 1000, -70000, false},
        {3, 4, -3000000, 5, true},
    };
    for (bool column : {false, true}) {
        Yuv8Region r = regionIn(24, 24, 2, 2, 20, 20);
        for (const Long& c : cases) {
            Picture src(24, 24), dst(24, 24);
            pattern(src, 51);
            pattern(dst, 52);
            Picture ws = src, wd = dst, before = dst;
            callResample(column, &src.view, &dst.view, &r, 4, c.s0, c.s1, 5, c.d0, c.d1);
            refResample(column, &ws.view, &wd.view, &r, 4, c.s0, c.s1, 5, c.d0, c.d1);
            EXPECT_EQ("", diff(dst, wd)) << (column ? "column" : "row") << " source " << c.s0
                                         << ".." << c.s1 << " destination " << c.d0 << ".."
                                         << c.d1;
            EXPECT_EQ(c.copies, diff(dst, before) != "")
                << "whether anything lands, source " << c.s0 << ".." << c.s1;
        }
    }
}

}  // namespace
