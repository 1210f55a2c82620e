// golden_pattern.h -- the two clips the golden renders read: fixed-seed noise in every luma and
// chroma byte, a different seed per clip and a different picture per frame, so that any pixel a
// transition takes from the wrong clip, frame or place changes the field it hands back.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "wipes_frames.h"

// Seeds of the outgoing (field 0) and incoming (field 1) clips.
enum : uint32_t { patternSeedOutgoing = 0x2545F491u, patternSeedIncoming = 0x9E3779B9u };
// Bytes between the starts of two consecutive frames in the noise block: a prime, so that no
// two frames of a transition's clip line up on whole rows at any of the sizes rendered.
enum { patternFrameShift = 4099 };

// A progressive 25 frames per second clip of `frames` frames of width x height (even width).
// Frame k is the window of one noise block that starts k * patternFrameShift bytes in, which
// costs a copy per frame instead of a fresh draw and still moves every plane from one frame to
// the next.
class PatternClip : public FrameSource {
public:
    PatternClip(std::string name, uint32_t seed, int32_t width, int32_t height, int32_t frames);
    const std::string& name() const override { return name_; }
    const ClipFormat& format() const override { return format_; }
    // Throws WipesError naming the clip for an index outside 0 .. frames - 1.
    const Frame& frame(int32_t index) override;

private:
    std::string name_;
    ClipFormat format_;
    int32_t frames_;
    std::vector<uint8_t> noise_;
    Frame current_;
};
