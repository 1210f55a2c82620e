// ffmpeg.h -- the bridge to ffmpeg for what the program does not read or write itself:
// any input is decoded by an ffmpeg child into an 8-bit 4:2:2 Y4M stream on a pipe, and a Y4M
// stream written to an ffmpeg child is encoded into any output format ffmpeg knows.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "media/spawn.h"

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
    // chroma field by field, for interlaced clips. from (seconds, a presentation time as the
    // clip's packets state it; negative for none) starts at the first frame shown at or after
    // it: ffmpeg seeks to the keyframe before it and decodes the frames between without giving
    // them, so that the frames are those decoding from the start gives.
    void startDecoder(const std::string& path, int32_t frames, bool fieldAware, double from = -1);
    // Encodes the Y4M written to stream() into path (a temporary, or the target itself when it
    // is written directly) in the container target's extension names; options go between the
    // inputs and the output (further inputs, filters, maps, codecs, tags); none lets ffmpeg
    // choose by extension. On a pipe (which cannot be sought) a container that goes back to
    // write its index at the end is written in its fragmented form instead.
    // side, when given, are the options of a second output, an 8-bit 4:2:2 Y4M stream of
    // frames the encoder's graph gives back, read from side().
    void startEncoder(const std::string& path, const std::string& target, bool pipe,
                      const std::vector<std::string>& options, const std::vector<std::string>& side = {});
    // Writes path as startEncoder does, from the pieces that list (a file of ffmpeg's concat
    // demuxer) names, joined as their packets are, instead of from a stream; options as for
    // startEncoder, their input 0 the joined pieces.
    void startJoiner(const std::string& list, const std::string& path, const std::string& target, bool pipe,
                     const std::vector<std::string>& options);
    // Whether startEncoder or startJoiner chose the fragmented form.
    bool streamed() const { return streamed_; }

    // Our end of the pipe: read the Y4M stream from a decoder, write it to an encoder. The
    // caller may take it over (release) to close it itself.
    FILE* stream() const { return stream_; }
    FILE* release();
    // Our end of the encoder's second output, for the caller to take over; null for none.
    FILE* releaseSide();
    // Closes our end, waits and throws WipesError(name, ...) when it failed: what went wrong
    // in the program's words where ffmpeg's messages say, with ffmpeg's line after it. An
    // encoder that reports an error has failed whatever its exit status.
    void finish(const std::string& name);
    // Stops the child without waiting for its result.
    void abandon();

private:
    void start(const std::vector<std::string>& argv, bool reading, bool side = false);
    void startWriter(const std::vector<std::string>& input, const std::string& path, const std::string& target,
                     bool pipe, const std::vector<std::string>& options, const std::vector<std::string>& side = {});
    std::vector<std::string> decoderArguments(const std::vector<std::string>& input, int32_t frames, bool fieldAware,
                                              double from);
    // ffmpeg's lines, without their "[part @ address]" prefix and with the file an encoder
    // writes named as the target.
    std::vector<std::string> messages();

    Child child_;
    FILE* stream_ = nullptr;
    FILE* side_ = nullptr;
    FILE* log_ = nullptr;
    std::string hidden_, shown_;  // the file as ffmpeg is given it, and the name shown for it
    bool encoding_ = false;
    bool streamed_ = false;
};

// Whether an output named target, written into a pipe (pipe) where it cannot go back, gets its
// container in the fragmented form (MOV and MP4, whose index is written at the end otherwise).
// The filters that turn a clip's decoded frames into the program's 8-bit 4:2:2 pictures, as a
// decoder (startDecoder) and an encoder's graph giving clips' frames back both apply them;
// fieldAware as for startDecoder.
std::string ffmpegDecodedFilter(bool fieldAware);

bool ffmpegWritesFragmented(const std::string& target, bool pipe);

// Whether ext (lower case, without dot) names a still-image format that ffmpeg reads.
bool ffmpegIsImageExtension(const std::string& ext);

// One run of ffprobe over path with query (the options that say what to report): its exit
// status, its report and its lines of complaint, naming the input as shown (without that name
// before them). Throws WipesError(shown, ...) only when ffprobe cannot be started.
struct FfmpegProbeRun {
    int status = -1;
    std::string report;
    std::vector<std::string> lines;
};
FfmpegProbeRun ffmpegProbe(const std::string& path, const std::string& shown, const std::vector<std::string>& query);

// ffprobe's report on the streams of path; throws
// WipesError(shown, ffprobe's message) when ffprobe fails. shown is the name the user knows
// the clip by, path the one it is read by.
std::string ffmpegProbeReport(const std::string& path, const std::string& shown);
// ffprobe's csv report on the first video stream's packets, a line each: "packet,TIME,FLAGS"
// (timingParse reads it). Fails as ffmpegProbeReport does.
std::string ffmpegPacketReport(const std::string& path, const std::string& shown);
// Both reports, from two ffprobe runs side by side; fails as the first that fails.
void ffmpegProbeReports(const std::string& path, const std::string& shown, std::string& streams, std::string& packets);
// Starts both runs of ffmpegProbeReports(path, shown) now, for a file that a command will open
// after others, so that every clip's probes run at once; the call for it takes their reports.
// Nothing for what is no regular file, or when ffprobe is missing (the call says so).
void ffmpegProbeAhead(const std::string& path, const std::string& shown);

// The input arguments ffmpeg needs for path: a folder of images becomes a glob of the image
// files in it (of the extension most of them share); everything else is given as a file path.
std::vector<std::string> ffmpegInputArguments(const std::string& path);

// path as ffmpeg and ffprobe are given it: an absolute path as it is, any other behind "./".
// Either way it starts with a character that ends a protocol's name and starts no option, so
// that ffmpeg opens a file named pipe:1, concat:a.mp4 or tcp:, or a folder named -d, as the file
// it is.
std::string ffmpegFilePath(const std::string& path);
