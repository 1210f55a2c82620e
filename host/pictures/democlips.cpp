// democlips.cpp -- synthesising the built-in clips.
#include "pictures/democlips.h"

#include <math.h>
#include <stdio.h>

#include "pictures/text.h"
#include "wipes_error.h"

namespace {

struct Yuv {
    uint8_t y, u, v;
};

// 75 % EBU colour bars in studio-range BT.601: white, yellow, cyan, green, magenta, red, blue,
// black.
const Yuv demoBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// Bars move this many pixels to the left per frame; zone-plate rings this many radians outward.
const int32_t demoBarSpeed = 8;
const double demoRingSpeed = 0.9;
const double demoWheelSpeed = 0.12;
const double demoPi = 3.14159265358979323846;

uint8_t demoClamp(double v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : lround(v));
}

// A rectangle in one colour; chroma pairs are set for every pixel pair the rectangle touches.
void demoFill(Frame& f, int32_t x, int32_t y, int32_t w, int32_t h, Yuv c)
{
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + w > f.width ? f.width : x + w, y1 = y + h > f.height ? f.height : y + h;
    const int32_t half = f.width / 2;
    for (int32_t r = y0; r < y1; r++) {
        for (int32_t col = x0; col < x1; col++)
            f.y()[static_cast<size_t>(r) * f.width + col] = c.y;
        for (int32_t k = x0 / 2; k <= (x1 - 1) / 2 && x1 > x0; k++) {
            f.u()[static_cast<size_t>(r) * half + k] = c.u;
            f.v()[static_cast<size_t>(r) * half + k] = c.v;
        }
    }
}

// "A 07" in white on a black box, centred, tall enough to read on a thumbnail.
void demoCaption(Frame& f, char letter, int32_t index)
{
    char text[16];
    snprintf(text, sizeof text, "%c %02d", letter, index);
    int32_t scale = f.height / 48 > 1 ? f.height / 48 : 1;
    int32_t tw = textWidth(text, scale), th = textHeight(scale);
    int32_t pad = 2 * scale;
    int32_t x = (f.width - tw) / 2, y = (f.height - th) / 2;
    demoFill(f, x - pad, y - pad, tw + 2 * pad, th + 2 * pad, Yuv{16, 128, 128});
    textDraw(text, x, y, scale, [&](int32_t bx, int32_t by, int32_t bw, int32_t bh) {
        demoFill(f, bx, by, bw, bh, Yuv{235, 128, 128});
    });
}

}  // namespace

ClipFormat demoFormat(int32_t width, int32_t height)
{
    ClipFormat f;
    f.width = width;
    f.height = height;
    f.rateNum = 25;
    f.rateDen = 1;
    f.aspectNum = 1;
    f.aspectDen = 1;
    f.interlace = 'p';
    f.chroma = "422";
    return f;
}

// Bars fill the upper three quarters; below them a luma ramp from black to white with a
// marker running along it.
Frame demoColourBars(int32_t width, int32_t height, int32_t index)
{
    Frame f;
    f.resize(width, height);
    const int32_t barsHeight = height * 3 / 4;
    for (int32_t x = 0; x < width; x += 2) {
        int32_t shifted = (x + index * demoBarSpeed) % width;
        demoFill(f, x, 0, 2, barsHeight, demoBars[shifted * 8 / width]);
        uint8_t ramp = static_cast<uint8_t>(16 + 219 * x / (width > 2 ? width - 2 : 1));
        demoFill(f, x, barsHeight, 2, height - barsHeight, Yuv{ramp, 128, 128});
    }
    int32_t marker = (index * demoBarSpeed * 2) % width;
    demoFill(f, marker, barsHeight, 4, height - barsHeight, Yuv{81, 90, 240});
    demoCaption(f, 'A', index);
    return f;
}

// Luma: a circular zone plate whose rings travel outward, its highest frequency kept below
// the Nyquist limit at the corners. Chroma: a colour wheel around the centre, turning.
Frame demoZonePlate(int32_t width, int32_t height, int32_t index)
{
    Frame f;
    f.resize(width, height);
    const double cx = width / 2.0, cy = height / 2.0;
    const double rmax = sqrt(cx * cx + cy * cy);
    // The phase k r^2 / 2 has the local frequency k r / (2 pi): 0.4 cycles per pixel at the corners.
    const double k = 0.8 * demoPi / rmax;
    const int32_t half = width / 2;
    for (int32_t y = 0; y < height; y++) {
        double dy = y + 0.5 - cy;
        for (int32_t x = 0; x < width; x++) {
            double dx = x + 0.5 - cx;
            double phase = k * (dx * dx + dy * dy) / 2 - demoRingSpeed * index;
            f.y()[static_cast<size_t>(y) * width + x] = demoClamp(126 + 90 * cos(phase));
        }
        for (int32_t p = 0; p < half; p++) {
            double dx = 2 * p + 1 - cx;
            double angle = atan2(dy, dx) + demoWheelSpeed * index;
            f.u()[static_cast<size_t>(y) * half + p] = demoClamp(128 + 100 * cos(angle));
            f.v()[static_cast<size_t>(y) * half + p] = demoClamp(128 + 100 * sin(angle));
        }
    }
    demoCaption(f, 'B', index);
    return f;
}

const Frame& DemoClip::frame(int32_t index)
{
    if (index >= frames_)
        throw WipesError(name_, "has " + std::to_string(frames_) + " frames, not " + std::to_string(index + 1));
    if (index != currentIndex_) {
        current_ = make_(format_.width, format_.height, index);
        currentIndex_ = index;
    }
    return current_;
}
