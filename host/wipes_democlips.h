// wipes_democlips.h -- the two built-in clips: moving colour bars (clip A) and a moving zone
// plate over a turning colour wheel (clip B), different in luma and in chroma everywhere, each
// frame captioned with its clip's letter and frame number.
#pragma once
#include <stdint.h>

#include <vector>

#include "wipes_picture.h"
#include "wipes_y4m.h"

// 25 frames per second, progressive, square pixels.
Y4mFormat demoFormat(int32_t width, int32_t height);
std::vector<Frame> demoColourBars(int32_t width, int32_t height, int32_t frames);
std::vector<Frame> demoZonePlate(int32_t width, int32_t height, int32_t frames);
