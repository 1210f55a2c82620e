// yuv8_alloc_test.cpp -- picture layout, sizes, the working records and the copy-back.
#include <gtest/gtest.h>

#include <set>

#include "yuv8Alloc.h"
#include "yuv8_test_support.h"

using namespace yuv8test;

namespace {

TEST(Yuv8Layout, ImageSizeIsLumaPlusChromaRoundedToSixteen)
{
    struct Case {
        int line;
        int32_t w, h, size;
    } cases[] = {
        {__LINE__, 720, 288, 2 * 720 * 288},  // N already a multiple of 16
        {__LINE__, 10, 3, 62},                // 30 luma + 32 chroma
        {__LINE__, 1, 1, 17},
        {__LINE__, 16, 1, 32},
        {__LINE__, 17, 1, 17 + 32},
        {__LINE__, 1920, 1080, 2 * 1920 * 1080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, yuv8ImageSize(c.w, c.h)) << "row at line " << c.line;
}

TEST(Yuv8Layout, ChromaFollowsTheLinearIndexAcrossRowEnds)
{
    // 10 x 3 picture: 30 luma bytes, chroma at 30 .. 61.
    EXPECT_EQ(52, yuv8ChromaOffset(30, 29));
    EXPECT_EQ(60, yuv8ChromaOffset(30, 29) + yuv8ChromaVOffset);
    // Pixel (0, 1) is index 10, still in the first run of 16 with row 0.
    EXPECT_EQ(35, yuv8ChromaOffset(30, 10));
    EXPECT_EQ(35, yuv8ChromaOffset(30, 11));
    EXPECT_EQ(30, yuv8ChromaOffset(30, 0));
    EXPECT_EQ(37, yuv8ChromaOffset(30, 15));
    EXPECT_EQ(46, yuv8ChromaOffset(30, 16));  // the second group starts after 8 U and 8 V bytes
}

Yuv8Image image(int16_t w, int16_t h, int16_t cx, int16_t cy, int16_t cw, int16_t ch,
                uint8_t* data = nullptr)
{
    Yuv8Image im;
    im.data = data;
    im.width = w;
    im.height = h;
    im.cropX = cx;
    im.cropY = cy;
    im.cropWidth = cw;
    im.cropHeight = ch;
    return im;
}

TEST(Yuv8Records, BufferTakesDataAndSignedDimensions)
{
    uint8_t byte = 0;
    Yuv8Image im = image(720, 288, 0, 0, 720, 288, &byte);
    Yuv8Buffer b;
    yuv8BufferFromImage(&b, &im);
    EXPECT_EQ(&byte, b.data);
    EXPECT_EQ(720, b.width);
    EXPECT_EQ(288, b.height);
    im.width = -3;  // widened with its sign
    yuv8BufferFromImage(&b, &im);
    EXPECT_EQ(-3, b.width);
}

TEST(Yuv8Records, RegionFieldsAndMargins)
{
    struct Case {
        int line;
        int16_t w, h, cx, cy, cw, ch;
        int32_t expect[12];  // x0 y0 w h x1 y1 left right top bottom marginW marginH
    } cases[] = {
        {__LINE__, 720, 288, 8, 2, 700, 280, {8, 2, 700, 280, 708, 282, 8, 12, 2, 6, 20, 8}},
        {__LINE__, 720, 288, 0, 0, 720, 288, {0, 0, 720, 288, 720, 288, 0, 0, 0, 0, 0, 0}},
        {__LINE__, 10, 3, 3, 1, 0, 2, {3, 1, 0, 2, 3, 3, 3, 7, 1, 0, 10, 1}},
        {__LINE__, 10, 3, 3, 1, 4, 0, {3, 1, 4, 0, 7, 1, 3, 3, 1, 2, 6, 3}},
    };
    for (const Case& c : cases) {
        Yuv8Image im = image(c.w, c.h, c.cx, c.cy, c.cw, c.ch);
        Yuv8Region r;
        yuv8RegionFromImage(&r, &im);
        int32_t got[12] = {r.x0,         r.y0,        r.w,         r.h,
                           r.x1,         r.y1,        r.leftMargin, r.rightMargin,
                           r.topMargin,  r.bottomMargin, r.marginWidth, r.marginHeight};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(c.expect[i], got[i]) << "field " << i + 1 << ", row at line " << c.line;
    }
}

TEST(Yuv8Records, RegionContainsIsHalfOpen)
{
    Yuv8Image im = image(20, 10, 4, 2, 6, 5);
    Yuv8Region r;
    yuv8RegionFromImage(&r, &im);
    struct Case {
        int32_t x, y, in;
    } cases[] = {{4, 2, 1}, {9, 6, 1}, {10, 2, 0}, {4, 7, 0}, {3, 2, 0}, {4, 1, 0}, {6, 4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.in, yuv8RegionContains(&r, c.x, c.y)) << "at (" << c.x << "," << c.y << ")";
}

// Copy-back into a 10 x 3 picture, whose rows share chroma groups. `pairs` lists the chroma
// pairs that must arrive, worked out by hand from the pixels cx, cx + 2, ... of each row.
TEST(Yuv8CopyBack, CopiesRectangleLumaAndTheNamedChromaPairsOnly)
{
    struct Case {
        int line;
        int16_t cx, cy, cw, ch;
        std::set<int32_t> pairs;
    } cases[] = {
        {__LINE__, 2, 0, 4, 2, {1, 2, 6, 7}},
        {__LINE__, 2, 1, 3, 1, {6, 7}},          // odd width: pair 7 also holds pixel 15
        {__LINE__, 3, 1, 4, 2, {6, 7, 11, 12}},  // odd cx: pair 8 (right-most pixel 16) stays
        {__LINE__, 1, 0, 3, 3, {0, 1, 5, 6, 10, 11}},
        {__LINE__, 0, 0, 10, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {__LINE__, 3, 1, 0, 2, {}},
        {__LINE__, 3, 1, 4, 0, {}},
    };
    for (const Case& c : cases) {
        Picture src(10, 3), dst(10, 3);
        label(src);
        pattern(dst, 7);
        Picture want = dst;
        for (int32_t y = c.cy; y < c.cy + c.ch; ++y)
            for (int32_t x = c.cx; x < c.cx + c.cw; ++x)
                want.luma(x, y) = src.luma(x, y);
        for (int32_t m : c.pairs) {
            want.u(2 * m) = src.u(2 * m);
            want.v(2 * m) = src.v(2 * m);
        }
        Yuv8Image im = image(10, 3, c.cx, c.cy, c.cw, c.ch, dst.view.data);
        Picture srcBefore = src;
        yuv8CopyRegionToImage(&src.view, &im);
        EXPECT_EQ("", diff(dst, want)) << "row at line " << c.line;
        EXPECT_EQ("", diff(src, srcBefore)) << "source changed, row at line " << c.line;
    }
}

}  // namespace
