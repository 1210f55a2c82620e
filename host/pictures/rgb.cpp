// rgb.cpp -- BT.601 conversion and thumbnails.
#include "pictures/rgb.h"

#include <string.h>

// Fills and copies 8-bit RGB pixels and turns 4:2:2 video frames into small RGB pictures. An image
// is one unpadded byte run, so the pixel at (x, y) starts at (y * width + x) * 3, and fillRect,
// place and rgbThumbnail all compute their addresses that way. A thumbnail averages in YUV first
// and passes one averaged triple per output pixel through rgbFromYuv.
RgbImage::RgbImage(int32_t w, int32_t h, Rgb fill) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3)
{
    fillRect(0, 0, w, h, fill);
}

void RgbImage::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c)
{
    // The rectangle becomes half-open edges cut to the image: x = -5 with w = 10 fills columns 0
    // to 4. A rectangle wholly outside leaves the loops empty.
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    for (int32_t row = y0; row < y1; row++) {
        uint8_t* p = bytes.data() + (static_cast<size_t>(row) * width + x0) * 3;
        for (int32_t col = x0; col < x1; col++, p += 3) {
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

void RgbImage::place(const RgbImage& pic, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < pic.height; row++) {
        int32_t ty = y + row;
        if (ty < 0 || ty >= height)
            continue;
        // Columns c0 up to c1 of the picture are the visible ones. With x = -3 and a picture 10
        // wide, columns 3 to 9 land at image columns 0 to 6.
        int32_t c0 = x < 0 ? -x : 0, c1 = x + pic.width > width ? width - x : pic.width;
        if (c1 <= c0)
            continue;
        memcpy(bytes.data() + (static_cast<size_t>(ty) * width + x + c0) * 3,
               pic.bytes.data() + (static_cast<size_t>(row) * pic.width + c0) * 3, static_cast<size_t>(c1 - c0) * 3);
    }
}

static uint8_t rgbClamp(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Studio range: Y 16..235 and chroma 16..240 around 128 span full-range R'G'B'. The factors are
// BT.601's (1.164, 1.596, 0.813, 0.391, 2.018) in 1/256, rounded.
Rgb rgbFromYuv(int32_t y, int32_t u, int32_t v)
{
    // The 128 added here rounds all three shifts by 8, since each sum starts from c. White, Y 235
    // with neutral chroma, gives 65390 >> 8 = 255.
    int32_t c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    return Rgb{rgbClamp((c + 409 * e) >> 8), rgbClamp((c - 100 * d - 208 * e) >> 8), rgbClamp((c + 516 * d) >> 8)};
}

RgbImage rgbThumbnail(const Frame& frame, int32_t width, int32_t height)
{
    RgbImage out(width, height, Rgb{0, 0, 0});
    const int32_t fw = frame.width, fh = frame.height, half = fw / 2;
    for (int32_t ty = 0; ty < height; ty++) {
        // Neighbouring boxes share an edge, so no row is skipped or counted twice: 1080 rows into
        // 144 gives rows 0-6, then 7-14.
        int32_t y0 = ty * fh / height, y1 = (ty + 1) * fh / height;
        // When the thumbnail is larger than the frame a box can come out empty; one row is forced
        // so that n is never 0 in the divisions below.
        if (y1 <= y0)
            y1 = y0 + 1;
        for (int32_t tx = 0; tx < width; tx++) {
            int32_t x0 = tx * fw / width, x1 = (tx + 1) * fw / width;
            if (x1 <= x0)
                x1 = x0 + 1;
            int64_t sy = 0, su = 0, sv = 0, n = 0;
            for (int32_t r = y0; r < y1; r++) {
                const uint8_t* yr = frame.y() + static_cast<size_t>(r) * fw;
                const uint8_t* ur = frame.u() + static_cast<size_t>(r) * half;
                const uint8_t* vr = frame.v() + static_cast<size_t>(r) * half;
                for (int32_t c = x0; c < x1; c++) {
                    sy += yr[c];
                    // Two neighbouring pixels share a chroma sample, so a sample counts once for
                    // each of its pixels inside the box.
                    su += ur[c / 2];
                    sv += vr[c / 2];
                    n++;
                }
            }
            Rgb p = rgbFromYuv(static_cast<int32_t>((sy + n / 2) / n), static_cast<int32_t>((su + n / 2) / n),
                               static_cast<int32_t>((sv + n / 2) / n));
            uint8_t* o = out.bytes.data() + (static_cast<size_t>(ty) * width + tx) * 3;
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
        }
    }
    return out;
}
