// wipes_ffmpeg.h -- the bridge to ffmpeg for what the program does not read or write itself:
// any input is decoded by an ffmpeg child into an 8-bit 4:2:2 Y4M stream on a pipe, and a Y4M
// stream written to an ffmpeg child is encoded into any output format ffmpeg knows.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "wipes_spawn.h"

// Whether an ffmpeg program is on PATH.
bool ffmpegAvailable();

// One ffmpeg child with a pipe to or from it; its messages go to a file of their own so that a
// chatty ffmpeg can never block on them.
class FfmpegProcess {
public:
    FfmpegProcess() = default;
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Decodes the first frames (at most; -1 for all) of path (a file, an image-sequence
    // pattern with %d, or a folder of images) to 8-bit 4:2:2 Y4M. fieldAware converts 4:2:0
    // chroma field by field, for interlaced clips.
    void startDecoder(const std::string& path, int32_t frames, bool fieldAware);
    // Encodes the Y4M written to stream() into path; options go between the inputs and the
    // output (further inputs, filters, maps, codecs, tags); none lets ffmpeg choose by extension.
    void startEncoder(const std::string& path, const std::vector<std::string>& options);

    // Our end of the pipe: read the Y4M stream from a decoder, write it to an encoder. The
    // caller may take it over (release) to close it itself.
    FILE* stream() const { return stream_; }
    FILE* release();
    // Closes our end, waits and throws WipesError(name, ffmpeg's last message) when it failed.
    void finish(const std::string& name);
    // Stops the child without waiting for its result.
    void abandon();

private:
    void start(const std::vector<std::string>& argv, bool reading);
    std::string lastMessage();

    Child child_;
    FILE* stream_ = nullptr;
    FILE* log_ = nullptr;
};

// ffprobe's report on the streams of path (with the video's packets counted); throws
// WipesError(path, ffprobe's message) when ffprobe fails.
std::string ffmpegProbeReport(const std::string& path);

// The input arguments ffmpeg needs for path: a folder of images becomes a glob of the image
// files in it (of the extension most of them share); everything else is given as it is.
std::vector<std::string> ffmpegInputArguments(const std::string& path);
