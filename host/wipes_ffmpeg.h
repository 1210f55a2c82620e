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

    // Decodes the first frames (at most) of path (a file, an image-sequence pattern with %d,
    // or a folder of images) to Y4M.
    void startDecoder(const std::string& path, int32_t frames);
    // The same for a stream that cannot be opened again by name (a pipe, the standard input):
    // a feeding child hands ffmpeg head, the bytes already read from source, then the rest of
    // source. Takes over source.
    void startDecoderFed(int source, const std::string& head, int32_t frames);
    // Encodes the Y4M written to stream() into path; codec "" lets ffmpeg choose by extension.
    void startEncoder(const std::string& path, const std::string& codec);

    // Our end of the pipe: read the Y4M stream from a decoder, write it to an encoder. The
    // caller may take it over (release) to close it itself.
    FILE* stream() const { return stream_; }
    FILE* release();
    // Closes our end, waits and throws WipesError(name, ...) when it failed: what went wrong
    // in the program's words where ffmpeg's messages say, with ffmpeg's line after it. An
    // encoder that reports an error has failed whatever its exit status.
    void finish(const std::string& name);
    // Stops the child without waiting for its result.
    void abandon();

private:
    void start(const std::vector<std::string>& argv, bool reading, int childInput = -1);
    std::vector<std::string> decoderArguments(const std::vector<std::string>& input, int32_t frames);
    // ffmpeg's lines, without their "[part @ address]" prefix and with the file an encoder
    // writes named as the target.
    std::vector<std::string> messages();

    Child child_;
    Child feeder_;  // the child feeding a decoder's standard input; pid -1 when none
    FILE* stream_ = nullptr;
    FILE* log_ = nullptr;
    std::string hidden_, shown_;  // the encoder's file (a temporary) and the name shown for it
};

// Whether ext (lower case, without dot) names a still-image format that ffmpeg reads.
bool ffmpegIsImageExtension(const std::string& ext);

// The input arguments ffmpeg needs for path: a folder of images becomes a glob of the image
// files in it (of the extension most of them share); everything else is given as it is.
std::vector<std::string> ffmpegInputArguments(const std::string& path);
