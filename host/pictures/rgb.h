// rgb.h -- RGB pictures for the contact sheet: BT.601 conversion from 4:2:2 frames,
// box-filtered thumbnails, filled rectangles and placing one picture in another.
#pragma once
#include <stdint.h>

#include <vector>

#include "wipes_picture.h"

struct Rgb {
    uint8_t r, g, b;
};

struct RgbImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;  // r, g, b per pixel, rows top to bottom

    RgbImage() = default;
    RgbImage(int32_t w, int32_t h, Rgb fill);
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb colour);  // clipped to the image
    void place(const RgbImage& picture, int32_t x, int32_t y);              // clipped to the image
};

// One pixel of studio-range BT.601 Y'CbCr as R'G'B'.
Rgb rgbFromYuv(int32_t y, int32_t u, int32_t v);
// frame shrunk to width x height: each thumbnail pixel averages Y, U and V over the box of
// frame pixels it covers, then converts.
RgbImage rgbThumbnail(const Frame& frame, int32_t width, int32_t height);
