// clip.h -- the clips a transition reads, as FrameSources (wipes_frames.h): frames by index
// from a file (Y4M read directly, anything else through ffmpeg) or from memory (the built-in
// demo clips).
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media/ffmpeg.h"
#include "media/prefetch.h"
#include "media/probe.h"
#include "media/y4m.h"
#include "wipes_frames.h"
#include "wipes_picture.h"

// Largest width or height a field record's 16-bit fields hold.
enum { clipMaxSide = 32767 };

// Refuses a format the program cannot hand to the plug-ins: a side beyond 16 bits, an odd width
// (4:2:2 pairs would straddle rows).
void clipCheckFormat(const ClipFormat& format, const std::string& name);

// Starts ffprobe on each of the clips a command is about to open one after another, so that
// their probes run at once; those named .y4m, which are read directly, are left alone.
void clipProbeAhead(const std::vector<std::string>& paths);

// A clip in a file. Frames past the end repeat the last frame when hold is set.
//
// A clip decoded by ffmpeg gives the frames a player shows, by their timestamps: from its first
// shown frame (a stream may start after zero), without those an edit list discards. A clip whose
// frames do not come one a tick at its rate is conformed to a constant rate by those times.
class FileClip : public FrameSource {
public:
    // Opens path ("-": the standard input), reads its header and checks it; framesNeeded is
    // what the transition will ask for (for messages and to tell ffmpeg when to stop; -1 when
    // the clip is read to its end). rateNum / rateDen is the rate a variable-rate clip is
    // conformed to (0: its nominal rate).
    FileClip(const std::string& path, int32_t framesNeeded, bool hold, int32_t rateNum = 0, int32_t rateDen = 0);
    const std::string& name() const override { return name_; }
    // The clip's format, read from its decoder's stream header once it is asked for: the next
    // clip's probes run while this clip's decoder starts.
    const ClipFormat& format() const override
    {
        const_cast<FileClip*>(this)->settleHeader();
        return format_;
    }
    const Frame& frame(int32_t index) override;
    void finish() override;
    // Corrects the frames the transition needs once its field order is known (for messages).
    void setFramesNeeded(int32_t frames) { framesNeeded_ = frames; }
    // The frames the edit reads from the clip's start, so that a decoder started later (one
    // that seeks to the first frame asked for) ends by itself after them; -1 to its end.
    void setReadTo(int32_t frames) { readTo_ = frames; }
    // Whether the clip is decoded by ffmpeg (not read directly as Y4M), resting or not.
    bool throughFfmpeg() const { return ffmpeg_ != nullptr || rested_; }
    // What ffprobe says of the clip, or for Y4M read directly what its header says, with its
    // frames counted.
    const ClipInfo& info();
    // The path ffmpeg reads the clip by (for the encoder, its sound): its own, or for a piped
    // clip its temporary copy's. Valid while the clip lives.
    const std::string& source() const { return source_; }
    // Stops the ffmpeg child of a clip none of whose frames was asked for yet, keeping what is
    // known of the clip; the first frame asked for starts it again. An edit of many clips opens
    // them all to check them, then reads them one after another. A clip read directly stays open.
    void rest();
    // The time ffmpeg seeks to for decoded frame from, between its time and the frame's before
    // it, so that a time rounded in the packets' report neither loses it nor takes the one
    // before; negative when the clip cannot be started there (untimed frames, image
    // sequences, frames sharing a time, MPEG-TS, whose accurate seek lands on a keyframe).
    double seekTime(int32_t from) const;
    // Whether the clip's rate varies, so that its frames were conformed to format()'s rate
    // (info().timing says how many were repeated and dropped).
    bool conformed() const
    {
        const_cast<FileClip*>(this)->settleHeader();
        return conformed_;
    }
    // The frames the clip gave when its decoder ended before the frames its packets promised,
    // its last frame standing for the rest; -1 while it has given all it was asked for.
    int32_t decodedShort() const { return decodedShort_; }

private:
    // head: the bytes already read from stream. A clip of another chroma format goes to
    // ffmpeg, which opens the file by name.
    void openNative(FILE* stream, const std::string& head);
    // A pipe's bytes (head, then the rest of fd) copied into a temporary file first, so that
    // the clip can be counted, probed and read like a file.
    void openSpooled(int fd, const std::string& head, bool y4m);
    // Takes over spool, the temporary copy, for ffmpeg to read as source().
    void keepSpool(int spool);
    // ffprobe and ffmpeg open source() themselves.
    void openThroughFfmpeg(const std::string& why);
    // Starts the ffmpeg child and reads the header of the stream it decodes (or, header false,
    // leaves it to settleHeader), from the clip's first decoded frame or from decoded frame
    // from on (seeking to its time).
    void startDecoding(int32_t from = 0, bool header = true);
    void readHeader();
    // Reads the header the decoder started when the clip was opened gives, sets the clip's
    // timing from it and checks the format; nothing once done.
    void settleHeader();
    [[noreturn]] void failWith(const std::exception& error);
    // Sets the clip's timing from its shown frames once the decoder's rate is known.
    void conformTiming();
    int32_t decodedFor(int32_t frames) const;
    void readUpTo(int32_t wanted);

    // A descriptor closed with its owner.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    std::string name_;
    std::string source_;
    Descriptor spool_;  // a piped clip's temporary copy that ffmpeg reads; -1 else
    int32_t framesNeeded_;
    int32_t readTo_;
    bool hold_;
    int32_t conformNum_, conformDen_;   // the rate asked for a variable-rate clip; 0 for its own
    int32_t takenNum_ = 0, takenDen_ = 0;  // the rate a conformed clip is taken at; 0: the decoder's
    bool conformed_ = false;
    int32_t decodedShort_ = -1;
    ClipFormat format_;
    std::unique_ptr<FfmpegProcess> ffmpeg_;
    std::unique_ptr<Y4mReader> reader_;
    ClipInfo info_;
    bool haveInfo_ = false;
    bool rested_ = false;       // the ffmpeg child is stopped until the first frame is asked for
    bool headerDue_ = false;    // the first decoder's header is still to be read
    int32_t counted_ = -1;  // frames of a spooled Y4M pipe, counted as it was copied; -1 else
    std::unique_ptr<FramePrefetch> prefetch_;  // reads from reader_, so it goes first
    Frame current_;
    int32_t currentIndex_ = -1;  // the decoded frame in current_
    int32_t seekedFrom_ = -1;    // the decoded frame the decoder was started at by seeking; -1 else
    bool ended_ = false;
};

// The frames of another clip at a few indices, held in memory: what a contact sheet shows,
// rendered many times over without reading the clip again.
class PickedClip : public FrameSource {
public:
    // Reads the frames at indices (rising) from source and finishes it.
    PickedClip(FrameSource& source, const std::vector<int32_t>& indices);
    const std::string& name() const override { return name_; }
    const ClipFormat& format() const override { return format_; }
    // Throws WipesError for an index that was not picked.
    const Frame& frame(int32_t index) override;

private:
    std::string name_;
    ClipFormat format_;
    std::vector<int32_t> indices_;
    std::vector<Frame> frames_;
};
