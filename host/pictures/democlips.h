// democlips.h -- the two built-in clips: moving colour bars (clip A) and a moving zone
// plate over a turning colour wheel (clip B), different in luma and in chroma everywhere, each
// frame captioned with its clip's letter and frame number.
#pragma once
#include <stdint.h>

#include <string>

#include "wipes_frames.h"
#include "wipes_picture.h"

// 25 frames per second, progressive, square pixels.
ClipFormat demoFormat(int32_t width, int32_t height);
// Frame index of each clip; every frame is made on its own, so no clip is ever held whole.
Frame demoColourBars(int32_t width, int32_t height, int32_t index);
Frame demoZonePlate(int32_t width, int32_t height, int32_t index);

// A built-in clip of a number of frames, each made when it is asked for.
class DemoClip : public FrameSource {
public:
    using Maker = Frame (*)(int32_t width, int32_t height, int32_t index);
    DemoClip(std::string name, Maker make, int32_t width, int32_t height, int32_t frames)
        : name_(std::move(name)), make_(make), format_(demoFormat(width, height)), frames_(frames)
    {
    }
    const std::string& name() const override { return name_; }
    const ClipFormat& format() const override { return format_; }
    const Frame& frame(int32_t index) override;

private:
    std::string name_;
    Maker make_;
    ClipFormat format_;
    int32_t frames_;
    Frame current_;
    int32_t currentIndex_ = -1;
};
