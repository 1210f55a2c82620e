// yuv8_crop_test.cpp -- the limiting tables and the limited pixel writes.
#include <gtest/gtest.h>

#include "yuv8Crop.h"
#include "yuv8_test_support.h"

using namespace yuv8test;

namespace {

// Works out the expected entry by comparison alone, independent of the tables. The limits
// themselves pass: 235 between 16 and 235 stays 235.
int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

TEST(Yuv8Crop, TablesClampEveryValue)
{
    // One entry per possible byte. The two tables part only above 235: for 238 luma gives 235
    // while chroma keeps 238.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(clampTo(i, 16, 235), yuv8CropLuma[i]) << "luma entry " << i;
        EXPECT_EQ(clampTo(i, 16, 240), yuv8CropChroma[i]) << "chroma entry " << i;
    }
}

TEST(Yuv8Crop, PutPixelCropLimitsEachByte)
{
    // Values sit on, next to and far beyond the limits; `line` records where a row is written so
    // that a failure names it.
    struct Case {
        int line;
        Yuv8Pixel in, out;
    } cases[] = {
        {__LINE__, {0, 250, 128}, {16, 240, 128}},
        {__LINE__, {255, 5, 16}, {235, 16, 16}},
        {__LINE__, {16, 16, 240}, {16, 16, 240}},
        {__LINE__, {235, 240, 17}, {235, 240, 17}},
        {__LINE__, {236, 241, 15}, {235, 240, 16}},
    };
    for (const Case& c : cases) {
        Picture pic(10, 3);
        pattern(pic, 9);
        Picture want = pic;
        // Index 13 is odd and shares its chroma pair with pixel 12, so the expected change reaches
        // pixel 12's colour too, but not its luma byte.
        want.bytes[13] = c.out.y;
        want.u(13) = c.out.u;
        want.v(13) = c.out.v;
        yuv8PutPixelCrop(&pic.view, 13, &c.in);
        EXPECT_EQ("", diff(pic, want)) << "row at line " << c.line;
    }
}

TEST(Yuv8Crop, CopyPixelCropLimitsWhatCopyPixelPassesUnchanged)
{
    Picture src(16, 2), plain(32, 2);
    pattern(src, 2);
    pattern(plain, 3);
    // All three source values break a limit, so the limited and the plain copy must differ in
    // luma, U and V.
    src.bytes[7] = 255;
    src.u(7) = 0;
    src.v(7) = 241;
    Picture cropped = plain;
    Picture wantPlain = plain, wantCropped = plain;
    wantPlain.bytes[20] = 255;
    wantPlain.u(20) = 0;
    wantPlain.v(20) = 241;
    wantCropped.bytes[20] = 235;
    wantCropped.u(20) = 16;
    wantCropped.v(20) = 240;
    yuv8CopyPixel(&src.view, 7, &plain.view, 20);
    yuv8CopyPixelCrop(&src.view, 7, &cropped.view, 20);
    EXPECT_EQ("", diff(plain, wantPlain));
    EXPECT_EQ("", diff(cropped, wantCropped));
}

TEST(Yuv8Crop, LumaAndChromaWritesLeaveTheOtherAlone)
{
    Picture pic(10, 3);
    pattern(pic, 4);
    Picture want = pic;
    yuv8PutLumaCrop(&pic.view, 21, 250);
    want.bytes[21] = 235;
    EXPECT_EQ("", diff(pic, want));
    yuv8PutLumaCrop(&pic.view, 22, 3);
    want.bytes[22] = 16;
    EXPECT_EQ("", diff(pic, want));

    // Luma 21 must keep the 235 written above, which a stray write of this Y, raw or raised to 16,
    // would replace.
    Yuv8Pixel chroma = {0, 255, 100};  // Y is not read
    yuv8PutChromaCrop(&pic.view, 21, &chroma);
    want.u(21) = 240;
    want.v(21) = 100;
    EXPECT_EQ("", diff(pic, want));
}

}  // namespace
