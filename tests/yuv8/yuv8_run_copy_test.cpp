// yuv8_run_copy_test.cpp -- clipped run copies along rows and columns.
#include <gtest/gtest.h>

#include <functional>

#include "yuv8_test_support.h"
#include "yuv8fastcopyline.h"

using namespace yuv8test;

namespace {

struct Window {
    int32_t x0, y0, x1, y1;
};

Window whole(const Yuv8Buffer& b) { return {0, 0, b.width, b.height}; }

// The row run restated pixel by pixel: every i of the run in order, skipped when outside.
void refRowRun(const Yuv8Buffer* s, Window sw, const Yuv8Buffer* d, Window dw, int32_t sx0,
               int32_t sy, int32_t sx1, int32_t dx, int32_t dy, bool descending)
{
    int32_t n = sx1 - sx0 + 1;
    if (n <= 0 || sy < sw.y0 || sy >= sw.y1 || dy < dw.y0 || dy >= dw.y1)
        return;
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = descending ? n - 1 - k : k;
        int32_t sc = sx0 + i, dc = dx + i;
        if (sc < sw.x0 || sc >= sw.x1 || dc < dw.x0 || dc >= dw.x1)
            continue;
        refCopyPixel(s, sy * s->width + sc, d, dy * d->width + dc);
    }
}

void refColumnRun(const Yuv8Buffer* s, const Yuv8Buffer* d, int32_t sx, int32_t sy0, int32_t sy1,
                  int32_t dx, int32_t dy)
{
    int32_t n = sy1 - sy0 + 1;
    if (n <= 0 || sx < 0 || sx >= s->width || dx < 0 || dx >= d->width)
        return;
    for (int32_t i = 0; i < n; ++i) {
        int32_t sr = sy0 + i, dr = dy + i;
        if (sr < 0 || sr >= s->height || dr < 0 || dr >= d->height)
            continue;
        refCopyPixel(s, sr * s->width + sx, d, dr * d->width + dx);
    }
}

TEST(Yuv8RunCopy, ForwardRunLeavesEachPairWithItsRightPixelsChroma)
{
    Picture src(16, 2), dst(16, 2);
    label(src);
    pattern(dst, 1);
    Picture fwd = dst, bwd = dst;
    yuv8CopyLineForward(&src.view, &fwd.view, 1, 0, 4, 0, 0);
    yuv8CopyLineBackward(&src.view, &bwd.view, 1, 0, 4, 0, 0);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(x + 1, fwd.luma(x, 0)) << "forward, column " << x;
        EXPECT_EQ(x + 1, bwd.luma(x, 0)) << "backward, column " << x;
    }
    // Label: U of pair m is m. Forward: the odd pixels 1 and 3 write last, from source 2 and 4.
    EXPECT_EQ(1, fwd.u(0, 0));
    EXPECT_EQ(0x81, fwd.v(0, 0));
    EXPECT_EQ(2, fwd.u(2, 0));
    EXPECT_EQ(0x82, fwd.v(2, 0));
    // Backward: the even pixels 0 and 2 write last, from source 1 and 3.
    EXPECT_EQ(0, bwd.u(0, 0));
    EXPECT_EQ(0x80, bwd.v(0, 0));
    EXPECT_EQ(1, bwd.u(2, 0));
    EXPECT_EQ(0x81, bwd.v(2, 0));
}

TEST(Yuv8RunCopy, CopyLineShiftsRightWithinOneRowWithoutSmearing)
{
    Picture pic(32, 2);
    label(pic);
    Picture before = pic;
    yuv8CopyLine(&pic.view, &pic.view, 10, 1, 20, 12, 1);
    for (int32_t x = 0; x < 32; ++x) {
        uint8_t want = (x >= 12 && x <= 22) ? before.luma(x - 2, 1) : before.luma(x, 1);
        EXPECT_EQ(want, pic.luma(x, 1)) << "column " << x;
    }
    // And to the left, which runs forward.
    Picture left = before;
    yuv8CopyLine(&left.view, &left.view, 12, 0, 22, 10, 0);
    for (int32_t x = 10; x <= 20; ++x)
        EXPECT_EQ(before.luma(x + 2, 0), left.luma(x, 0)) << "column " << x;
}

TEST(Yuv8RunCopy, ChromaFollowsTheLinearIndexInNarrowPictures)
{
    // In a 10 x 3 picture pixel (0, 1) is index 10, whose U byte is 35, not 30 + 16.
    Picture src(10, 3), dst(10, 3);
    pattern(src, 2);
    pattern(dst, 3);
    Picture want = dst;
    want.luma(0, 1) = src.luma(0, 1);
    want.bytes[35] = src.bytes[35];
    want.bytes[43] = src.bytes[43];
    yuv8CopyLineForward(&src.view, &dst.view, 0, 1, 0, 0, 1);
    EXPECT_EQ("", diff(dst, want));
}

TEST(Yuv8RunCopy, NothingForEmptyRunsOrRowsOutside)
{
    Picture src(16, 4), dst(16, 4);
    pattern(src, 5);
    pattern(dst, 6);
    Picture want = dst;
    yuv8CopyLineForward(&src.view, &dst.view, 5, 0, 4, 0, 0);   // sx1 < sx0
    yuv8CopyLineBackward(&src.view, &dst.view, 5, 0, 4, 0, 0);
    yuv8CopyLineForward(&src.view, &dst.view, 0, 0, 7, 0, 4);   // dy past the bottom
    yuv8CopyLineForward(&src.view, &dst.view, 0, 0, 7, 0, -1);
    yuv8CopyLineForward(&src.view, &dst.view, 0, -1, 7, 0, 0);  // sy above the top
    yuv8CopyLineForward(&src.view, &dst.view, 0, 0, 7, 16, 0);  // all columns right of dst
    yuv8CopyColumn(&src.view, &dst.view, 3, 3, 2, 3, 0);        // sy1 < sy0
    yuv8CopyColumn(&src.view, &dst.view, 16, 0, 3, 3, 0);       // sx outside
    yuv8CopyColumn(&src.view, &dst.view, 3, 0, 3, -1, 0);       // dx outside
    EXPECT_EQ("", diff(dst, want));
}

TEST(Yuv8RunCopy, ColumnsOutsideAreSkippedOneByOne)
{
    // Source 8 wide, destination 6 wide: run over source columns -2 .. 9 onto dx = -1.
    Picture src(8, 2), dst(6, 2);
    label(src);
    pattern(dst, 7);
    Picture want = dst;
    yuv8CopyLineForward(&src.view, &dst.view, -2, 1, 9, -1, 0);
    // i = 0 .. 11: source column i - 2, destination column i - 1; both inside for i = 2 .. 6.
    for (int32_t i = 2; i <= 6; ++i) {
        want.luma(i - 1, 0) = src.luma(i - 2, 1);
        want.u(i - 1, 0) = src.u(i - 2, 1);
        want.v(i - 1, 0) = src.v(i - 2, 1);
    }
    EXPECT_EQ("", diff(dst, want));
}

// Every run operation against its pixel-by-pixel statement, on pictures of different sizes and
// on one picture onto itself (overlapping runs), comparing both pictures whole.
struct RunArgs {
    int32_t a, b, c, d, e;  // sx0 sy sx1 dx dy for rows; sx sy0 sy1 dx dy for columns
};

const RunArgs kRunArgs[] = {
    {0, 0, 9, 0, 0},    {1, 2, 4, 0, 2},    {0, 1, 15, 3, 1},    {3, 3, 12, 1, 0},
    {-3, 1, 5, 2, 2},   {5, 0, 30, -4, 3},  {0, 4, 4, 0, 4},     {2, -1, 6, 2, 0},
    {7, 2, 7, 7, 2},    {10, 1, 20, 12, 1}, {12, 1, 22, 10, 1},  {1, 0, 16, 2, 0},
    {-5, 2, -1, 0, 2},  {0, 0, 17, 1, 1},   {6, 3, 2, 0, 0},     {4, 1, 13, 5, 2},
    {3, 1, 9, 3, 2},    {2, 3, 10, 2, 1},   // same columns, other row: the direction decides
};

struct RunOp {
    const char* name;
    std::function<void(const Yuv8Buffer*, const Yuv8Buffer*, const RunArgs&)> impl, ref;
};

Yuv8Region testRegion()
{
    Yuv8Region r = {};
    r.x0 = 2;
    r.y0 = 1;
    r.w = 11;
    r.h = 2;
    r.x1 = 13;
    r.y1 = 3;
    return r;
}

std::vector<RunOp> runOps()
{
    static const Yuv8Region region = testRegion();
    auto rowRef = [](bool desc) {
        return [desc](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
            refRowRun(s, whole(*s), d, whole(*d), r.a, r.b, r.c, r.d, r.e, desc);
        };
    };
    return {
        {"forward",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyLineForward(s, d, r.a, r.b, r.c, r.d, r.e);
         },
         rowRef(false)},
        {"backward",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyLineBackward(s, d, r.a, r.b, r.c, r.d, r.e);
         },
         rowRef(true)},
        {"line",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyLine(s, d, r.a, r.b, r.c, r.d, r.e);
         },
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             refRowRun(s, whole(*s), d, whole(*d), r.a, r.b, r.c, r.d, r.e, r.a < r.d);
         }},
        {"rel",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyLineRel(s, d, &region, r.a, r.b, r.c, r.d, r.e);
         },
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             int32_t l = region.x0, t = region.y0;
             refRowRun(s, whole(*s), d, whole(*d), r.a + l, r.b + t, r.c + l, r.d + l, r.e + t,
                       r.a < r.d);
         }},
        {"region",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyLineRegion(s, d, &region, r.a, r.b, r.c, r.d, r.e);
         },
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             int32_t l = region.x0, t = region.y0;
             Window w = {region.x0, region.y0, region.x1, region.y1};
             refRowRun(s, w, d, w, r.a + l, r.b + t, r.c + l, r.d + l, r.e + t, false);
         }},
        {"column",
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             yuv8CopyColumn(s, d, r.a, r.b, r.c, r.d, r.e);
         },
         [](const Yuv8Buffer* s, const Yuv8Buffer* d, const RunArgs& r) {
             refColumnRun(s, d, r.a, r.b, r.c, r.d, r.e);
         }},
    };
}

TEST(Yuv8RunCopy, SameAsPixelByPixelStatement)
{
    for (const RunOp& op : runOps())
        for (const RunArgs& r : kRunArgs) {
            // Separate pictures of different sizes (the source narrower and shorter), with odd
            // widths so that a row's pairs are not those of the row above.
            Picture src(13, 4), dst(17, 5);
            pattern(src, 31);
            pattern(dst, 32);
            Picture wantSrc = src, wantDst = dst;
            op.impl(&src.view, &dst.view, r);
            op.ref(&wantSrc.view, &wantDst.view, r);
            EXPECT_EQ("", diff(dst, wantDst)) << op.name << " (" << r.a << "," << r.b << ","
                                              << r.c << "," << r.d << "," << r.e << ")";
            EXPECT_EQ("", diff(src, wantSrc)) << op.name << " changed its source";

            // One picture onto itself.
            Picture one(17, 5);
            pattern(one, 33);
            Picture wantOne = one;
            op.impl(&one.view, &one.view, r);
            op.ref(&wantOne.view, &wantOne.view, r);
            EXPECT_EQ("", diff(one, wantOne)) << op.name << " within one picture (" << r.a << ","
                                              << r.b << "," << r.c << "," << r.d << "," << r.e
                                              << ")";
        }
}

TEST(Yuv8RunCopy, ExtremeCoordinatesStayInsideThePictures)
{
    Picture src(16, 4), dst(16, 4);
    pattern(src, 8);
    pattern(dst, 9);
    Picture want = dst;
    const int32_t big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    yuv8CopyLineForward(&src.view, &dst.view, small, 1, big, 0, 1);
    // Source columns 0 .. 15 are reached only at i near -small, where every destination column
    // lies far right of the picture.
    EXPECT_EQ("", diff(dst, want));
    yuv8CopyLineForward(&src.view, &dst.view, -1000000, 1, 1000000, -1000000, 2);
    // A run of two million pixels whose columns coincide: only the picture's row is copied.
    for (int32_t x = 0; x < 16; ++x) {
        want.luma(x, 2) = src.luma(x, 1);
        want.u(x, 2) = src.u(x, 1);
        want.v(x, 2) = src.v(x, 1);
    }
    EXPECT_EQ("", diff(dst, want));
    yuv8CopyColumn(&src.view, &dst.view, 0, small, big, 0, big);
    EXPECT_EQ("", diff(dst, want));
}

}  // namespace
