// convert_test.cpp -- the RGBA <-> YUV8 conversions: reference colours of both matrices, the
// round trip's bound, chroma siting, odd widths and the alpha kept from clip A.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "frei0r_convert.h"
#include "yuv8Alloc.h"

namespace {

struct Yuv {
    int y, u, v;
};

// The pixel's Y, Cb, Cr in a YUV8 picture of width w.
Yuv at(const std::vector<uint8_t>& pic, int w, int h, int x, int yy)
{
    int p = yy * w + x, c = yuv8ChromaOffset(w * h, p);
    return {pic[p], pic[c], pic[c + yuv8ChromaVOffset]};
}

std::vector<uint8_t> flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = a;
    return rgba;
}

// Full-intensity colours in limited range, computed from each matrix's Kr, Kb by hand
// (Y = 16 + 219 Y', Cb = 128 + 224 (B' - Y') / (2 (1 - Kb)), rounded).
const struct {
    const char* name;
    ConvertMatrix matrix;
    uint8_t r, g, b;
    Yuv expect;
} references[] = {
    {"601 black", ConvertMatrix::bt601, 0, 0, 0, {16, 128, 128}},
    {"601 white", ConvertMatrix::bt601, 255, 255, 255, {235, 128, 128}},
    {"601 red", ConvertMatrix::bt601, 255, 0, 0, {81, 90, 240}},
    {"601 green", ConvertMatrix::bt601, 0, 255, 0, {145, 54, 34}},
    {"601 blue", ConvertMatrix::bt601, 0, 0, 255, {41, 240, 110}},
    {"709 red", ConvertMatrix::bt709, 255, 0, 0, {63, 102, 240}},
    {"709 green", ConvertMatrix::bt709, 0, 255, 0, {173, 42, 26}},
    {"709 blue", ConvertMatrix::bt709, 0, 0, 255, {32, 240, 118}},
    {"709 white", ConvertMatrix::bt709, 255, 255, 255, {235, 128, 128}},
};

TEST(Convert, ReferenceColoursBothWays)
{
    for (const auto& c : references) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba = flat(4, 2, c.r, c.g, c.b), pic(yuv8BlockSize(4 * 2));
        convertRgbaToYuv8(rgba.data(), 4, 2, c.matrix, pic.data());
        Yuv got = at(pic, 4, 2, 1, 1);
        EXPECT_EQ(got.y, c.expect.y);
        EXPECT_EQ(got.u, c.expect.u);
        EXPECT_EQ(got.v, c.expect.v);
        std::vector<uint8_t> back(rgba.size()), alpha(4 * 2, 255);
        convertYuv8ToRgba(pic.data(), 4, 2, c.matrix, alpha.data(), back.data());
        EXPECT_NEAR(back[4], c.r, 1);
        EXPECT_NEAR(back[5], c.g, 1);
        EXPECT_NEAR(back[6], c.b, 1);
    }
}

TEST(Convert, MatrixByWidth)
{
    EXPECT_EQ(convertMatrixFor(720), ConvertMatrix::bt601);
    EXPECT_EQ(convertMatrixFor(1279), ConvertMatrix::bt601);
    EXPECT_EQ(convertMatrixFor(1280), ConvertMatrix::bt709);
    EXPECT_EQ(convertMatrixFor(1920), ConvertMatrix::bt709);
}

// A random YUV picture whose every colour, and every mix of neighbouring pairs' chroma, lies
// inside the RGB cube: luma 60 .. 190 and chroma within 18 of 128 keep R, G, B inside 15 .. 240
// for either matrix (the largest chroma weight, 1.8556 x 255/224, moves B by 38 at most).
std::vector<uint8_t> randomPicture(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    const int pw = convertPaddedWidth(w), n = pw * h;
    std::vector<uint8_t> pic(yuv8BlockSize(pw * h));
    for (int p = 0; p < n; p++) {
        pic[p] = static_cast<uint8_t>(60 + rng() % 131);
        if (p % 2 == 0) {
            int c = yuv8ChromaOffset(n, p);
            pic[c] = static_cast<uint8_t>(110 + rng() % 37);
            pic[c + yuv8ChromaVOffset] = static_cast<uint8_t>(110 + rng() % 37);
        }
    }
    return pic;
}

// YUV8 -> RGBA -> YUV8 brings back every luma sample and every pair's chroma within 1: the
// pair's chroma travels in the even pixel, and RGBA rounds each channel by at most half a step,
// which moves Y by at most 0.5 (219/255) and Cb, Cr by at most 0.5 (224/255) (|weights| sum to
// 1 for each), as long as no channel is clipped: the odd pixel's interpolated colour must lie
// inside the cube too, which real pictures' smooth chroma keeps and randomPicture ensures. The frame sizes cover widths across 16-pixel chroma groups and row ends, the
// BT.709 size and an odd width (the padding column is not compared).
TEST(Convert, RoundTripWithinOne)
{
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {18, 5}, {1280, 4}, {33, 7}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        ConvertMatrix m = convertMatrixFor(s.w);
        int pw = convertPaddedWidth(s.w);
        std::vector<uint8_t> pic = randomPicture(s.w, s.h, static_cast<unsigned>(s.w));
        std::vector<uint8_t> rgba(static_cast<size_t>(s.w) * s.h * 4), alpha(static_cast<size_t>(s.w) * s.h, 255);
        std::vector<uint8_t> again(pic.size());
        convertYuv8ToRgba(pic.data(), s.w, s.h, m, alpha.data(), rgba.data());
        convertRgbaToYuv8(rgba.data(), s.w, s.h, m, again.data());
        int worst = 0;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++) {
                Yuv a = at(pic, pw, s.h, x, y), b = at(again, pw, s.h, x, y);
                worst = std::max({worst, abs(a.y - b.y), abs(a.u - b.u), abs(a.v - b.v)});
            }
        EXPECT_LE(worst, 1);
    }
}

// Chroma is the even pixel's own on the way in; on the way out the odd pixel takes the mean of
// its pair's chroma and the next pair's, the last pair its own.
TEST(Convert, ChromaCoSitedWithTheEvenPixel)
{
    std::vector<uint8_t> rgba = flat(4, 1, 128, 128, 128);
    rgba[0] = 255, rgba[1] = 0, rgba[2] = 0;  // pixel 0 red, pixel 1 grey
    std::vector<uint8_t> pic(yuv8BlockSize(4 * 1));
    convertRgbaToYuv8(rgba.data(), 4, 1, ConvertMatrix::bt601, pic.data());
    EXPECT_EQ(at(pic, 4, 1, 0, 0).v, 240) << "the pair takes the even pixel's chroma";
    EXPECT_EQ(at(pic, 4, 1, 2, 0).v, 128);
    // pair 0: Cr 240, pair 1: Cr 128 -> pixel 1 gets Cr 184, pixel 3 keeps 128.
    std::vector<uint8_t> out(rgba.size()), alpha(4, 255);
    convertYuv8ToRgba(pic.data(), 4, 1, ConvertMatrix::bt601, alpha.data(), out.data());
    EXPECT_GT(out[4], out[5]) << "pixel 1 is reddish: between its pair and the next";
    EXPECT_EQ(out[12], out[13]) << "pixel 3, the last, is grey";
}

// An odd width: the padding column repeats the last pixel (so its pair's chroma is the last
// pixel's own), the output has the frame's width and every pixel's alpha comes from clip A.
TEST(Convert, OddWidthPaddedAndCroppedAlphaFromA)
{
    const int w = 5, h = 3, pw = convertPaddedWidth(w);
    ASSERT_EQ(pw, 6);
    std::vector<uint8_t> a = flat(w, h, 0, 0, 255, 77);
    for (int y = 0; y < h; y++)
        a[(y * w + 4) * 4 + 0] = 255, a[(y * w + 4) * 4 + 2] = 0, a[(y * w + 4) * 4 + 3] = static_cast<uint8_t>(y);
    std::vector<uint8_t> pic(yuv8BlockSize(pw * h)), alpha(w * h);
    convertRgbaToYuv8(a.data(), w, h, ConvertMatrix::bt601, pic.data(), alpha.data());
    for (int y = 0; y < h; y++) {
        EXPECT_EQ(at(pic, pw, h, 5, y).y, at(pic, pw, h, 4, y).y) << "row " << y;
        EXPECT_EQ(at(pic, pw, h, 4, y).v, 240) << "row " << y;
    }
    std::vector<uint8_t> out(a.size() + 4, 0xEE);  // one pixel more: nothing is written past the frame
    convertYuv8ToRgba(pic.data(), w, h, ConvertMatrix::bt601, alpha.data(), out.data());
    for (int p = 0; p < w * h; p++) {
        EXPECT_EQ(alpha[p], a[p * 4 + 3]) << "alpha taken from pixel " << p;
        EXPECT_EQ(out[p * 4 + 3], a[p * 4 + 3]) << "alpha of pixel " << p;
    }
    EXPECT_EQ(out[w * h * 4], 0xEE);
    EXPECT_NEAR(out[(2 * w + 4) * 4 + 0], 255, 1) << "the last column keeps its colour";
}

// The formula the conversions compute, pixel by pixel, written out from the matrices' Kr and
// Kb: every vector path must give its bytes exactly, on frames of every colour (the way out
// from any bytes, so that the clamps are reached), for sizes with no whole group, with a row
// end inside a group, odd widths and a 1080p frame.
struct Reference {
    int yr, yg, yb, ur, ug, ub, vr, vg, vb, ry, rv, gu, gv, bu;
};

int fixed(double x)
{
    return static_cast<int>(x * 65536 + (x < 0 ? -0.5 : 0.5));
}

Reference referenceOf(ConvertMatrix m)
{
    const double kr = m == ConvertMatrix::bt709 ? 0.2126 : 0.299, kb = m == ConvertMatrix::bt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb, ys = 219.0 / 255, cs = 224.0 / 255, ru = 2 * (1 - kb), rv = 2 * (1 - kr);
    return {fixed(ys * kr), fixed(ys * kg), fixed(ys * kb), fixed(-cs * kr / ru), fixed(-cs * kg / ru),
            fixed(cs * (1 - kb) / ru), fixed(cs * (1 - kr) / rv), fixed(-cs * kg / rv), fixed(-cs * kb / rv),
            fixed(255.0 / 219), fixed(255.0 / 224 * rv), fixed(-255.0 / 224 * 2 * kb * (1 - kb) / kg),
            fixed(-255.0 / 224 * 2 * kr * (1 - kr) / kg), fixed(255.0 / 224 * ru)};
}

int rounded(int v)
{
    return (v + 32768) >> 16;  // arithmetic shift: the nearest integer, for negative sums too
}

std::vector<uint8_t> referenceIn(const std::vector<uint8_t>& rgba, int w, int h, ConvertMatrix m)
{
    const Reference k = referenceOf(m);
    const int pw = convertPaddedWidth(w), n = pw * h;
    std::vector<uint8_t> pic(yuv8BlockSize(n), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < pw; x++) {
            const uint8_t* q = &rgba[(static_cast<size_t>(y) * w + std::min(x, w - 1)) * 4];
            pic[y * pw + x] = static_cast<uint8_t>(16 + rounded(k.yr * q[0] + k.yg * q[1] + k.yb * q[2]));
            if (x % 2 == 0) {
                int c = yuv8ChromaOffset(n, y * pw + x);
                pic[c] = static_cast<uint8_t>(128 + rounded(k.ur * q[0] + k.ug * q[1] + k.ub * q[2]));
                pic[c + yuv8ChromaVOffset] = static_cast<uint8_t>(128 + rounded(k.vr * q[0] + k.vg * q[1] + k.vb * q[2]));
            }
        }
    return pic;
}

uint8_t clamped(int v)
{
    return static_cast<uint8_t>(std::clamp(v >> 16, 0, 255));
}

std::vector<uint8_t> referenceOut(const std::vector<uint8_t>& pic, int w, int h, ConvertMatrix m,
                                  const std::vector<uint8_t>& alpha)
{
    const Reference k = referenceOf(m);
    const int pw = convertPaddedWidth(w), n = pw * h;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int own = yuv8ChromaOffset(n, y * pw + (x & ~1));
            int u = pic[own] - 128, v = pic[own + yuv8ChromaVOffset] - 128;
            if (x % 2 == 1 && x + 1 < pw) {  // the odd pixel: the mean with the next pair in its row
                const int next = yuv8ChromaOffset(n, y * pw + x + 1);
                u = (u + pic[next] - 128 + 1) >> 1, v = (v + pic[next + yuv8ChromaVOffset] - 128 + 1) >> 1;
            }
            const int yy = k.ry * (pic[y * pw + x] - 16) + 32768;
            uint8_t* q = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            q[0] = clamped(yy + k.rv * v);
            q[1] = clamped(yy + k.gu * u + k.gv * v);
            q[2] = clamped(yy + k.bu * u);
            q[3] = alpha[static_cast<size_t>(y) * w + x];
        }
    return rgba;
}

std::vector<uint8_t> randomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

const char* pathName(ConvertPath p)
{
    return p == ConvertPath::sse2 ? "sse2" : p == ConvertPath::avx2 ? "avx2" : "avx512";
}

TEST(Convert, EveryPathGivesTheFormulasBytes)
{
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 1}, {3, 2}, {8, 2}, {16, 1}, {18, 3}, {24, 5}, {33, 7}, {64, 48}, {1282, 3}, {1920, 1080}};
    const ConvertPath paths[] = {ConvertPath::sse2, ConvertPath::avx2, ConvertPath::avx512};
    for (ConvertPath path : paths) {
        if (!convertPathRuns(path)) {
            printf("the %s path is not tested: this processor lacks its instructions\n", pathName(path));
            continue;
        }
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(pathName(path)) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const ConvertMatrix m = convertMatrixFor(s.w);
            const int pw = convertPaddedWidth(s.w);
            const size_t pixels = static_cast<size_t>(s.w) * s.h;
            const std::vector<uint8_t> rgba = randomBytes(pixels * 4, static_cast<unsigned>(s.w * 7 + s.h));
            std::vector<uint8_t> pic(yuv8BlockSize(pw * s.h), 0), alpha(pixels);
            convertRgbaToYuv8(rgba.data(), s.w, s.h, m, pic.data(), alpha.data(), path);
            EXPECT_TRUE(pic == referenceIn(rgba, s.w, s.h, m)) << "RGBA to YUV8";
            bool alphaKept = true;
            for (size_t p = 0; p < pixels; p++)
                alphaKept = alphaKept && alpha[p] == rgba[p * 4 + 3];
            EXPECT_TRUE(alphaKept) << "the alpha taken on the way in";

            const std::vector<uint8_t> any = randomBytes(pic.size(), static_cast<unsigned>(s.w + s.h * 13));
            std::vector<uint8_t> out(pixels * 4 + 4, 0xEE);
            convertYuv8ToRgba(any.data(), s.w, s.h, m, alpha.data(), out.data(), path);
            EXPECT_EQ(out.back(), 0xEE) << "nothing written past the frame";
            out.resize(pixels * 4);
            EXPECT_TRUE(out == referenceOut(any, s.w, s.h, m, alpha)) << "YUV8 to RGBA";
        }
    }
}

}  // namespace
