// picture_test.cpp -- the vector conversions between planar frames and YUV8 pictures,
// byte for byte against the layouts restated pixel by pixel, on random pictures.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wipes_picture.h"

namespace {

// The YUV8 layout written out again: U of pixel pair m (pixels 2m and 2m + 1 by linear index)
// at luma size + 16 * (m / 8) + m % 8, its V 8 bytes later; the block rounds the chroma up to
// whole groups of 16.
size_t refBlockSize(int32_t w, int32_t h)
{
    const size_t n = static_cast<size_t>(w) * h;
    return n + (n + 15) / 16 * 16;
}
size_t refU(int32_t w, int32_t h, size_t pair)
{
    return static_cast<size_t>(w) * h + 16 * (pair / 8) + pair % 8;
}

Frame randomFrame(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 random(seed);
    Frame f;
    f.resize(w, h);
    for (uint8_t& b : f.bytes)
        b = static_cast<uint8_t>(random());
    return f;
}

// Picture row r is frame row first + r * step; every sample taken one at a time.
std::vector<uint8_t> refPicture(const Frame& f, RowSet rows)
{
    const int32_t w = f.width, h = rows.count(f.height), half = w / 2;
    std::vector<uint8_t> out(refBlockSize(w, h), 0);
    for (int32_t r = 0; r < h; r++) {
        const size_t src = static_cast<size_t>(rows.first + r * rows.step);
        for (int32_t x = 0; x < w; x++)
            out[static_cast<size_t>(r) * w + x] = f.bytes[src * w + x];
        for (int32_t k = 0; k < half; k++) {
            const size_t pair = static_cast<size_t>(r) * half + k;
            out[refU(w, h, pair)] = f.bytes[f.lumaSize() + src * half + k];
            out[refU(w, h, pair) + 8] = f.bytes[f.lumaSize() + f.lumaSize() / 2 + src * half + k];
        }
    }
    return out;
}

// The picture's rows written into a copy of frame, one sample at a time.
Frame refFrame(const std::vector<uint8_t>& picture, int32_t w, int32_t h, RowSet rows, Frame frame)
{
    const int32_t half = w / 2;
    for (int32_t r = 0; r < h; r++) {
        const size_t dst = static_cast<size_t>(rows.first + r * rows.step);
        for (int32_t x = 0; x < w; x++)
            frame.bytes[dst * w + x] = picture[static_cast<size_t>(r) * w + x];
        for (int32_t k = 0; k < half; k++) {
            const size_t pair = static_cast<size_t>(r) * half + k;
            frame.bytes[frame.lumaSize() + dst * half + k] = picture[refU(w, h, pair)];
            frame.bytes[frame.lumaSize() + frame.lumaSize() / 2 + dst * half + k] = picture[refU(w, h, pair) + 8];
        }
    }
    return frame;
}

// The first byte where two blocks differ, for the message.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", not " + std::to_string(want[i]);
    return "";
}

struct Case {
    int32_t width, height;
    RowSet rows;
    const char* why;
};

// Widths by what the vector loops see: fewer pairs than a group, rows of part-groups (spans
// starting inside a group), exact pairs of groups, long rows with a tail; odd heights end the
// chroma inside a group; fields take every second row from either parity.
const Case cases[] = {
    {2, 1, {0, 1}, "one pair"},
    {6, 5, {0, 1}, "three pairs a row, chroma ends inside a group"},
    {14, 3, {0, 1}, "seven pairs a row"},
    {16, 4, {0, 1}, "one group a row"},
    {18, 7, {0, 1}, "nine pairs a row: every row starts at another slot"},
    {32, 2, {0, 1}, "two groups a row"},
    {34, 9, {0, 1}, "seventeen pairs a row"},
    {722, 289, {0, 1}, "a PAL frame and a column pair, odd height"},
    {1920, 36, {0, 1}, "HD rows"},
    {18, 7, {0, 2}, "top field of an odd height"},
    {18, 7, {1, 2}, "bottom field of an odd height"},
    {722, 288, {1, 2}, "bottom field, rows of 361 pairs"},
    {1920, 36, {0, 2}, "top field of HD rows"},
    {46, 6, {2, 1}, "rows 2 onwards"},
};

std::string label(const Case& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " rows " + std::to_string(c.rows.first) +
           "+" + std::to_string(c.rows.step) + "n (" + c.why + ")";
}

TEST(PictureConversion, FromFrameMatchesTheLayoutSampleBySample)
{
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const Frame frame = randomFrame(c.width, c.height, seed++);
        // A picture that held another one of the same size before: padding must be cleared again.
        Picture picture;
        picture.width = c.width;
        picture.height = c.rows.count(c.height);
        picture.bytes.assign(refBlockSize(picture.width, picture.height), 0xEE);
        pictureFromFrame(frame, c.rows, picture);
        EXPECT_EQ(picture.width, c.width) << label(c);
        EXPECT_EQ(picture.height, c.rows.count(c.height)) << label(c);
        EXPECT_EQ(firstDifference(picture.bytes, refPicture(frame, c.rows)), "") << label(c);
    }
}

TEST(PictureConversion, ToFrameWritesOnlyItsRowsSampleBySample)
{
    uint32_t seed = 100;
    for (const Case& c : cases) {
        const int32_t h = c.rows.count(c.height);
        std::vector<uint8_t> picture = refPicture(randomFrame(c.width, h, seed++), RowSet{0, 1});
        const Frame before = randomFrame(c.width, c.height, seed++);
        Picture p;
        p.width = c.width;
        p.height = h;
        p.bytes = picture;
        Frame got = before;
        pictureToFrame(p, c.rows, got);
        const Frame want = refFrame(picture, c.width, h, c.rows, before);
        EXPECT_EQ(firstDifference(got.bytes, want.bytes), "") << label(c);
    }
}

TEST(PictureConversion, FieldsOfAFrameComeBackWhole)
{
    const Frame frame = randomFrame(722, 289, 7);
    Frame back;
    back.resize(722, 289);
    for (int32_t first : {0, 1}) {
        Picture field;
        pictureFromFrame(frame, RowSet{first, 2}, field);
        pictureToFrame(field, RowSet{first, 2}, back);
    }
    EXPECT_EQ(firstDifference(back.bytes, frame.bytes), "");
}

}  // namespace
