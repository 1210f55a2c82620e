// wipes_clip.h -- the clips a transition reads, as FrameSources (wipes_frames.h): frames by index
// from a file (Y4M read directly, anything else through ffmpeg) or from memory (the built-in
// demo clips).
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "wipes_ffmpeg.h"
#include "wipes_frames.h"
#include "wipes_picture.h"
#include "wipes_probe.h"
#include "wipes_y4m.h"

// Largest width or height a field record's 16-bit fields hold.
enum { clipMaxSide = 32767 };

// Refuses a format the program cannot hand to the plug-ins: a side beyond 16 bits, an odd width
// (4:2:2 pairs would straddle rows).
void clipCheckFormat(const Y4mFormat& format, const std::string& name);

// A clip in a file. Frames past the end repeat the last frame when hold is set.
class FileClip : public FrameSource {
public:
    // Opens path, reads its header and checks it; framesNeeded is what the transition will ask
    // for (for messages and to tell ffmpeg when to stop; -1 when the clip is read to its end).
    FileClip(const std::string& path, int32_t framesNeeded, bool hold);
    const std::string& name() const override { return name_; }
    const Y4mFormat& format() const override { return format_; }
    const Frame& frame(int32_t index) override;
    void finish() override;
    // Corrects the frames the transition needs once its field order is known (for messages).
    void setFramesNeeded(int32_t frames) { framesNeeded_ = frames; }
    bool throughFfmpeg() const { return ffmpeg_ != nullptr; }
    // What ffprobe says of the clip, or for Y4M read directly what its header says, with its
    // frames counted.
    const ClipInfo& info();

private:
    void openNative(FILE* stream);
    void openThroughFfmpeg(const std::string& why);
    [[noreturn]] void failWith(const std::exception& error);

    std::string name_;
    int32_t framesNeeded_;
    bool hold_;
    Y4mFormat format_;
    std::unique_ptr<FfmpegProcess> ffmpeg_;
    std::unique_ptr<Y4mReader> reader_;
    ClipInfo info_;
    bool haveInfo_ = false;
    Frame current_;
    int32_t currentIndex_ = -1;
    bool ended_ = false;
};

// A clip held in memory; its frames must be of one size.
class MemoryClip : public FrameSource {
public:
    MemoryClip(std::string name, Y4mFormat format, std::vector<Frame> frames)
        : name_(std::move(name)), format_(std::move(format)), frames_(std::move(frames))
    {
    }
    const std::string& name() const override { return name_; }
    const Y4mFormat& format() const override { return format_; }
    const Frame& frame(int32_t index) override;
    const std::vector<Frame>& frames() const { return frames_; }

private:
    std::string name_;
    Y4mFormat format_;
    std::vector<Frame> frames_;
};
