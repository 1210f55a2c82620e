// yuv8_region_copy_test.cpp -- region, full-row/column, counted-row and whole-image copies.
#include <gtest/gtest.h>

#include "yuv8_test_support.h"
#include "yuv8copyXHLinesDim.h"
#include "yuv8fastcopyfullline.h"
#include "yuv8fastcopyfulllinedim.h"

using namespace yuv8test;

namespace {

// yuv8CopyRegion as defined: one pixel copy per pixel, rows in turn, indices in the source's width.
void refCopyRegion(const Yuv8Buffer* s, const Yuv8Buffer* d, const Yuv8Region* r)
{
    for (int32_t y = r->y0; y < r->y1; ++y)
        for (int32_t x = r->x0; x < r->x1; ++x)
            refCopyPixel(s, y * s->width + x, d, y * s->width + x);
}

TEST(Yuv8CopyRegion, SameAsPixelByPixelOnManySizesAndEdges)
{
    // Widths that are and are not multiples of 16, and odd ones where a chroma pair straddles two
    // rows: at width 17, pixels (16, 0) and (0, 1) are indices 16 and 17, both in pair 8.
    const int32_t sizes[][2] = {{16, 6}, {10, 7}, {17, 5}, {33, 4}, {48, 3}, {1, 9}, {2, 5}};
    for (auto& sz : sizes) {
        int32_t W = sz[0], H = sz[1];
        Picture src(W, H), dst0(W, H);
        pattern(src, 61);
        pattern(dst0, 62);
        // Both ends start equal, so empty regions are included. Above width 8 the steps give even
        // region widths only; odd ones come from the 1 and 2 wide pictures and from the full HD
        // list below.
        for (int32_t x0 = 0; x0 < W; x0 += (W > 8 ? 3 : 1))
            for (int32_t x1 = x0; x1 <= W; x1 += (W > 8 ? 2 : 1))
                for (int32_t y0 = 0; y0 < H; y0 += 2)
                    for (int32_t y1 = y0; y1 <= H; ++y1) {
                        Yuv8Region r = regionIn(W, H, x0, y0, x1 - x0, y1 - y0);
                        Picture dst = dst0, want = dst0, srcBefore = src;
                        yuv8CopyRegion(&src.view, &dst.view, &r);
                        refCopyRegion(&src.view, &want.view, &r);
                        ASSERT_EQ("", diff(dst, want)) << W << "x" << H << " region (" << x0
                                                       << "," << y0 << ")-(" << x1 << "," << y1
                                                       << ")";
                        // The source is compared as well, since a write through the wrong view
                        // would not show in the destination.
                        ASSERT_EQ("", diff(src, srcBefore));
                    }
    }
}

TEST(Yuv8CopyRegion, FullHdRegionsMatchPixelByPixel)
{
    const int32_t W = 1920, H = 12;
    Picture src(W, H), dst0(W, H);
    pattern(src, 63);
    pattern(dst0, 64);
    // Each row is x0, y0, x1, y1 with the ends excluded, turned into width and height for
    // regionIn: the last one is 1489 wide and 1 high, starting at an odd column.
    const int32_t edges[][4] = {{0, 0, 1920, 12}, {1, 1, 1919, 11}, {7, 2, 1913, 9},
                                {960, 0, 961, 12}, {15, 3, 1504, 4}};
    for (auto& e : edges) {
        Yuv8Region r = regionIn(W, H, e[0], e[1], e[2] - e[0], e[3] - e[1]);
        Picture dst = dst0, want = dst0;
        yuv8CopyRegion(&src.view, &dst.view, &r);
        refCopyRegion(&src.view, &want.view, &r);
        EXPECT_EQ("", diff(dst, want)) << "region (" << e[0] << "," << e[1] << ")-(" << e[2]
                                       << "," << e[3] << ")";
    }
}

TEST(Yuv8CopyRegion, OntoItselfAndOntoAnOverlappingView)
{
    const int32_t W = 10, H = 6;
    Yuv8Region r = regionIn(W, H, 1, 1, 7, 4);
    // A block is 60 + 64 = 124 bytes, so the furthest view ends at 157 of 160. At shift 1 each
    // luma write lands on the byte the next pixel reads, so byte 11 is carried through bytes 12 to
    // 18 in the first region row.
    for (int32_t shift : {0, 1, 6, 33}) {
        std::vector<uint8_t> mem0(160);
        pattern(mem0, 65);
        std::vector<uint8_t> got = mem0, want = mem0;
        Yuv8Buffer a = {got.data(), W, H}, b = {got.data() + shift, W, H};
        yuv8CopyRegion(&a, &b, &r);
        // The same two views are moved to the second memory only after the tested copy has run, so
        // both copies see the same geometry and distance.
        a.data = want.data();
        b.data = want.data() + shift;
        refCopyRegion(&a, &b, &r);
        EXPECT_EQ("", diff(got, want, a)) << "views " << shift << " bytes apart";
    }
}

TEST(Yuv8CopyRegion, EmptyRegionCopiesNothing)
{
    Picture src(16, 4), dst(16, 4);
    pattern(src, 1);
    pattern(dst, 2);
    Picture want = dst;
    // One region has x1 equal to x0, the other y1 equal to y0; either alone must stop the copy.
    Yuv8Region noWidth = regionIn(16, 4, 3, 1, 0, 2), noHeight = regionIn(16, 4, 3, 1, 5, 0);
    yuv8CopyRegion(&src.view, &dst.view, &noWidth);
    yuv8CopyRegion(&src.view, &dst.view, &noHeight);
    EXPECT_EQ("", diff(dst, want));
}

// The row and column copies against their definitions, with pictures of different widths where
// the operation uses each picture's own width.
TEST(Yuv8RowColumnCopies, SameAsDefinitions)
{
    Yuv8Region r = regionIn(20, 8, 3, 2, 13, 5);
    for (int32_t sy : {0, 2, 4})
        for (int32_t dy : {0, 1, 4}) {
            // Region rows: each index in its own picture's width.
            Picture src(21, 8), dst(20, 9);
            pattern(src, 71);
            pattern(dst, 72);
            Picture want = dst;
            // Rows count from the region top, and each picture applies its own width: sy 2 with dy
            // 1 starts at 4 * 21 + 3 = 87 in the source and 3 * 20 + 3 = 63 in the destination.
            yuv8CopyRegionRow(&src.view, &dst.view, &r, sy, dy);
            for (int32_t x = r.x0; x < r.x1; ++x)
                refCopyPixel(&src.view, (r.y0 + sy) * 21 + x, &want.view, (r.y0 + dy) * 20 + x);
            EXPECT_EQ("", diff(dst, want)) << "region row " << sy << " onto " << dy;

            // Full rows over the destination's width.
            Picture fdst(17, 9);
            pattern(fdst, 73);
            Picture fwant = fdst;
            // These row numbers are absolute, with no region involved. The destination is 17 wide
            // and the source 21, so the last four source columns stay behind.
            yuv8CopyFullRow(&src.view, &fdst.view, sy + 3, dy + 4);
            for (int32_t x = 0; x < 17; ++x)
                refCopyPixel(&src.view, (sy + 3) * 21 + x, &fwant.view, (dy + 4) * 17 + x);
            EXPECT_EQ("", diff(fdst, fwant)) << "full row " << sy + 3 << " onto " << dy + 4;
        }
    for (int32_t sx : {0, 1, 7})
        for (int32_t dx : {0, 4, 12}) {
            // Columns: both indices in the destination's width, pictures of one size.
            Picture src(20, 8), dst(20, 8);
            pattern(src, 74);
            pattern(dst, 75);
            // Both destinations are cloned before either column copy runs, so the full-column
            // check does not inherit the region-column result.
            Picture want = dst, fwant = dst, fdst = dst;
            // sx and dx count from the region's left edge: dx 12 is column 15, the last one
            // inside. Rows 2 to 6 are copied.
            yuv8CopyRegionColumn(&src.view, &dst.view, &r, sx, dx);
            for (int32_t y = r.y0; y < r.y1; ++y)
                refCopyPixel(&src.view, y * 20 + r.x0 + sx, &want.view, y * 20 + r.x0 + dx);
            EXPECT_EQ("", diff(dst, want)) << "region column " << sx << " onto " << dx;
            // Here the same sx and dx are absolute columns and all eight rows take part.
            yuv8CopyFullColumn(&src.view, &fdst.view, sx, dx);
            for (int32_t y = 0; y < 8; ++y)
                refCopyPixel(&src.view, y * 20 + sx, &fwant.view, y * 20 + dx);
            EXPECT_EQ("", diff(fdst, fwant)) << "full column " << sx << " onto " << dx;
        }
}

TEST(Yuv8RowColumnCopies, FullRowOntoAnotherRowOfTheSamePicture)
{
    // Odd width: the last pixel of row 1 shares its chroma pair with the first of row 2, so the
    // copy of row 1 onto row 2 reads at its end a pair it has already written.
    for (int32_t W : {7, 9, 16}) {
        Picture pic(W, 4);
        pattern(pic, 76);
        Picture want = pic;
        // The four copies build on each other: pic and want both carry their result into the next
        // step, so an early difference would persist into later comparisons.
        for (auto rows : {std::pair<int, int>{1, 2}, {2, 1}, {0, 3}, {3, 0}}) {
            yuv8CopyFullRow(&pic.view, &pic.view, rows.first, rows.second);
            for (int32_t x = 0; x < W; ++x)
                refCopyPixel(&want.view, rows.first * W + x, &want.view, rows.second * W + x);
            EXPECT_EQ("", diff(pic, want))
                << "width " << W << ", row " << rows.first << " onto " << rows.second;
        }
    }
}

TEST(Yuv8CountedRows, RowsDimCopiesWholeRowsFromTheRegionTop)
{
    // count 3, sy 0, dy 5, region top 2: source rows 2, 3, 4 onto rows 7, 8, 9, full width.
    Picture src(12, 12), dst(12, 12);
    label(src);
    pattern(dst, 81);
    Picture want = dst;
    Yuv8Region r = regionIn(12, 12, 3, 2, 6, 9);
    yuv8CopyRowsDim(3, &src.view, 0, &dst.view, 5, &r);
    // The region supplies only its top row; columns outside its 3 to 8 are expected to change too.
    // Both widths are 12, so source and destination pairs line up and each pair is simply set
    // twice.
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t x = 0; x < 12; ++x) {
            want.luma(x, 7 + k) = src.luma(x, 2 + k);
            want.u(x, 7 + k) = src.u(x, 2 + k);
            want.v(x, 7 + k) = src.v(x, 2 + k);
        }
    EXPECT_EQ("", diff(dst, want));
    // Checks a plain number besides the reference: row 8 comes from source row 3, whose label is x
    // + 48, so column 5 must read 53.
    for (int32_t x = 0; x < 12; ++x)
        EXPECT_EQ(x + 16 * 3, dst.luma(x, 8)) << "column " << x;
}

TEST(Yuv8CountedRows, RowPartDimCopiesFromTheRegionOrigin)
{
    // count 4, sx 1, sy 0, dx 0, dy 0, origin (8, 2): pixels (9 .. 12, 2) onto (8 .. 11, 2).
    Picture src(16, 4), dst(16, 4);
    label(src);
    pattern(dst, 82);
    Picture want = dst;
    Yuv8Region r = regionIn(16, 4, 8, 2, 6, 2);
    yuv8CopyRowPartDim(4, &src.view, 1, 0, &dst.view, 0, 0, &r);
    // Source index 41 goes to 40 and so on, an odd shift, so a destination pair receives chroma
    // from two different source pairs and the order of writing decides which stays.
    for (int32_t k = 0; k < 4; ++k)
        refCopyPixel(&src.view, 2 * 16 + 9 + k, &want.view, 2 * 16 + 8 + k);
    EXPECT_EQ("", diff(dst, want));
    // Column 8 must hold the label of source column 9 in row 2, 9 + 32 = 41.
    for (int32_t x = 8; x < 12; ++x)
        EXPECT_EQ(x + 1 + 16 * 2, dst.luma(x, 2)) << "column " << x;
    // The last pixel written (11, odd) decides pair (10, 11): source pixel 12's pair.
    EXPECT_EQ(src.u(12, 2), dst.u(10, 2));
}

TEST(Yuv8CountedRows, RowPartDimAgainstDefinitionAcrossShifts)
{
    // Turnover shifts row parts by every amount, so cover all shifts and parities.
    Yuv8Region r = regionIn(40, 3, 5, 1, 30, 2);
    Picture src(40, 3), dst0(40, 3);
    pattern(src, 83);
    pattern(dst0, 84);
    // Count 0 must change nothing, and count 30 fills the region's width, leaving only shift 0 on
    // both sides. The limits on sx and dx keep each run inside the region.
    for (int32_t count = 0; count <= 30; count += 3)
        for (int32_t sx = 0; sx + count <= 30; ++sx)
            for (int32_t dx = 0; dx + count <= 30; dx += 1) {
                Picture dst = dst0, want = dst0;
                // Row offsets 1 and 0 from top 1 mean source row 2 onto row 1, so the first
                // indices are 85 + sx and 45 + dx.
                yuv8CopyRowPartDim(count, &src.view, sx, 1, &dst.view, dx, 0, &r);
                for (int32_t k = 0; k < count; ++k)
                    refCopyPixel(&src.view, 2 * 40 + 5 + sx + k, &want.view, 1 * 40 + 5 + dx + k);
                ASSERT_EQ("", diff(dst, want)) << "count " << count << " sx " << sx << " dx " << dx;
            }
}

TEST(Yuv8CopyImage, MovesExactlyTheSourceBlock)
{
    Picture src(10, 3), dst(12, 3);
    pattern(src, 91);
    pattern(dst, 92);
    Picture want = dst;
    // The source block is 30 luma bytes plus two chroma groups of 16, 62 in all. It moves as raw
    // bytes, not by pixel: the destination has 36 luma bytes, so source chroma bytes 30 to 35 land
    // in its luma, and bytes from 62 on stay as they were.
    for (int32_t i = 0; i < 62; ++i)
        want.bytes[i] = src.bytes[i];
    yuv8CopyImage(&src.view, &dst.view);
    EXPECT_EQ("", diff(dst, want));
}

}  // namespace
