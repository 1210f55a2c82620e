// yuv8_pixel_test.cpp -- single-pixel read, write and copy, and runs of pixel copies by index.
#include <gtest/gtest.h>

#include "yuv8_test_support.h"
#include "yuv8fastcopyline.h"

using namespace yuv8test;

namespace {

TEST(Yuv8Pixel, OddIndexReadsThePairOfItsEvenNeighbour)
{
    // Thirty pixels make fifteen pairs, so the loop ends at indices 28 and 29 and passes from the
    // first group of eight U bytes into the second.
    Picture pic(10, 3);
    label(pic);
    for (int32_t k = 0; k < 15; ++k) {
        Yuv8Pixel even, odd;
        yuv8GetPixel(&pic.view, 2 * k, &even);
        yuv8GetPixel(&pic.view, 2 * k + 1, &odd);
        EXPECT_EQ(pic.bytes[2 * k], even.y) << "pair " << k;
        EXPECT_EQ(pic.bytes[2 * k + 1], odd.y) << "pair " << k;
        // The label puts the pair number in U and the same number with the top bit set in V, so
        // swapped bytes would show: pair 9 reads 9 and 0x89.
        EXPECT_EQ(k, even.u) << "pair " << k;
        EXPECT_EQ(0x80 | k, even.v) << "pair " << k;
        EXPECT_EQ(even.u, odd.u) << "pair " << k;
        EXPECT_EQ(even.v, odd.v) << "pair " << k;
    }
}

TEST(Yuv8Pixel, PutWritesLumaAndPairOnly_LaterWriteDecidesThePair)
{
    Picture pic(10, 3);
    pattern(pic, 1);
    Picture want = pic;
    Yuv8Pixel a = {50, 100, 110}, b = {60, 120, 130};
    // Both pixels belong to pair 6. Each put stores its own luma, but for chroma the order of the
    // calls decides: 100 and 110 are replaced by 120 and 130.
    yuv8PutPixel(&pic.view, 12, &a);
    yuv8PutPixel(&pic.view, 13, &b);
    want.bytes[12] = 50;
    want.bytes[13] = 60;
    want.u(12) = 120;
    want.v(12) = 130;
    EXPECT_EQ("", diff(pic, want));

    // Index 29 of the 10 x 3 picture: U byte 52, V byte 60.
    Yuv8Pixel c = {1, 2, 3};
    // Pair 14 has offset 6 in the second chroma group: 30 luma bytes + 16 + 6 = 52, and its V byte
    // follows 8 later.
    yuv8PutPixel(&pic.view, 29, &c);
    want.bytes[29] = 1;
    want.bytes[52] = 2;
    want.bytes[60] = 3;
    EXPECT_EQ("", diff(pic, want));
}

TEST(Yuv8Pixel, CopyInterpretsEachIndexInItsOwnPicture)
{
    // Index 5 of a 32 x 2 picture into index 5 of a 48 x 2 picture.
    Picture src(32, 2), dst(48, 2);
    pattern(src, 3);
    pattern(dst, 4);
    Picture want = dst, srcBefore = src;
    // Chroma starts after the luma block, at 64 in the source and 96 in the destination. Index 5
    // is pair 2 in both, so only the base differs.
    want.bytes[5] = src.bytes[5];
    want.bytes[96 + 2] = src.bytes[64 + 2];
    want.bytes[96 + 2 + 8] = src.bytes[64 + 2 + 8];
    yuv8CopyPixel(&src.view, 5, &dst.view, 5);
    EXPECT_EQ("", diff(dst, want));
    EXPECT_EQ("", diff(src, srcBefore));
}

TEST(Yuv8Pixel, CopyRelAddsTheOriginInEachPicturesWidth)
{
    Yuv8Region region = {};
    region.x0 = 8;
    region.y0 = 2;
    Picture src(20, 4), dst(24, 4);
    pattern(src, 5);
    pattern(dst, 6);
    struct Case {
        // A relative index may run past its row: 13 from origin (8, 2) at width 20 is 48 + 13 =
        // 61, pixel (1, 3); 17 at width 24 is 56 + 17 = 73, also (1, 3).
        int32_t sp, dp;      // relative indices
        int32_t sx, sy, dx, dy;  // the pixels they name
    } cases[] = {{0, 0, 8, 2, 8, 2}, {3, 1, 11, 2, 9, 2}, {13, 17, 1, 3, 1, 3}};
    for (const Case& c : cases) {
        // The reference starts from the destination as the earlier cases left it, because dst is
        // not reset between rows.
        Picture want = dst;
        refCopyPixel(&src.view, src.index(c.sx, c.sy), &want.view, want.index(c.dx, c.dy));
        yuv8CopyPixelRel(&src.view, c.sp, &dst.view, c.dp, &region);
        EXPECT_EQ("", diff(dst, want)) << "sp " << c.sp << " dp " << c.dp;
    }
}

// yuv8CopyPixelRun against one yuv8CopyPixel per pixel. Cases cover both parities of source
// and destination start and end, shifts by multiples of 8 pairs (block path) and others, runs
// crossing chroma groups and row ends of widths that are not multiples of 16.
TEST(Yuv8PixelRun, SameAsPixelByPixelInSeparatePictures)
{
    struct Dim {
        int32_t w, h;
    } dims[][2] = {{{16, 4}, {16, 4}}, {{10, 7}, {10, 7}}, {{33, 5}, {21, 9}}, {{48, 3}, {40, 4}}};
    for (auto& d : dims) {
        Picture src(d[0].w, d[0].h), dst0(d[1].w, d[1].h);
        pattern(src, 11);
        pattern(dst0, 12);
        int32_t sN = d[0].w * d[0].h, dN = d[1].w * d[1].h;
        for (int32_t count = 1; count <= 40; count += 3)
            for (int32_t sp = 0; sp + count <= sN; sp += 5)
                for (int32_t dp = 0; dp + count <= dN; dp += 7) {
                    Picture dst = dst0, want = dst0;
                    // Ascending order matters even without overlap: with sp 5 and dp 0,
                    // destination pixels 0 and 1 bring source pairs 2 and 3, and their shared pair
                    // keeps the later one.
                    for (int32_t k = 0; k < count; ++k)
                        refCopyPixel(&src.view, sp + k, &want.view, dp + k);
                    yuv8CopyPixelRun(&src.view, sp, &dst.view, dp, count);
                    std::string bad = diff(dst, want);
                    ASSERT_EQ("", bad) << d[0].w << "x" << d[0].h << " onto " << d[1].w << "x"
                                       << d[1].h << ", sp " << sp << " dp " << dp << " count "
                                       << count;
                }
    }
}

TEST(Yuv8PixelRun, SameAsPixelByPixelWithinOneMemory)
{
    // One picture onto itself at every shift, and two views whose blocks overlap.
    const int32_t w = 10, h = 6, n = w * h;
    // A 10 x 6 block takes 60 luma and 64 chroma bytes, so the view 40 bytes on still ends at 164
    // of 200, and its luma lies partly over the first view's chroma.
    for (int32_t viewShift : {0, 3, 17, 40}) {
        std::vector<uint8_t> mem0(200);
        pattern(mem0, 21);
        Yuv8Buffer a = {nullptr, w, h}, b = {nullptr, w, h};
        for (int32_t count : {1, 2, 9, 16, 23})
            for (int32_t sp = 0; sp + count <= n; sp += 3)
                for (int32_t dp = 0; dp + count <= n; dp += 5) {
                    std::vector<uint8_t> got = mem0, want = mem0;
                    a.data = got.data();
                    b.data = got.data() + viewShift;
                    yuv8CopyPixelRun(&a, sp, &b, dp, count);
                    a.data = want.data();
                    b.data = want.data() + viewShift;
                    // Where the runs overlap, a later step reads bytes an earlier one wrote. The
                    // run must reproduce that, not act as if the source had been saved first.
                    for (int32_t k = 0; k < count; ++k)
                        refCopyPixel(&a, sp + k, &b, dp + k);
                    ASSERT_EQ("", diff(got, want, a)) << "view shift " << viewShift << ", sp "
                                                      << sp << " dp " << dp << " count " << count;
                }
    }
}

TEST(Yuv8PixelRun, EmptyRunTouchesNothing)
{
    Picture src(16, 2), dst(16, 2);
    pattern(src, 1);
    pattern(dst, 2);
    Picture want = dst;
    yuv8CopyPixelRun(&src.view, 3, &dst.view, 4, 0);
    // A negative count must change as little as zero does; the one comparison after both calls
    // covers the two.
    yuv8CopyPixelRun(&src.view, 3, &dst.view, 4, -5);
    EXPECT_EQ("", diff(dst, want));
}

}  // namespace
