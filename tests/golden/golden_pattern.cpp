// golden_pattern.cpp -- fixed-seed noise clips.
#include "golden_pattern.h"

#include <string.h>

#include "wipes_error.h"

// Numerical Recipes' 32-bit linear congruential generator; its top byte is the sample, since
// the low bits of such a generator repeat with short periods.
static uint8_t patternNext(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
}

PatternClip::PatternClip(std::string name, uint32_t seed, int32_t width, int32_t height, int32_t frames)
    : name_(std::move(name)), frames_(frames)
{
    format_.width = width;
    format_.height = height;
    format_.rateNum = 25;
    format_.rateDen = 1;
    format_.aspectNum = format_.aspectDen = 1;
    format_.interlace = 'p';
    format_.chroma = "422";
    current_.resize(width, height);
    noise_.resize(current_.bytes.size() + static_cast<size_t>(frames > 0 ? frames - 1 : 0) * patternFrameShift);
    uint32_t state = seed;
    for (uint8_t& b : noise_)
        b = patternNext(state);
}

const Frame& PatternClip::frame(int32_t index)
{
    if (index < 0 || index >= frames_)
        throw WipesError(name_, "has " + std::to_string(frames_) + " frames, not " + std::to_string(index + 1));
    memcpy(current_.bytes.data(), noise_.data() + static_cast<size_t>(index) * patternFrameShift, current_.bytes.size());
    return current_;
}
