// output.h -- output files that never overwrite an input and are never left half
// written: everything is written under a temporary name in the target's folder and renamed
// into place only when complete.
#pragma once
#include <stdio.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "media/ffmpeg.h"
#include "media/worker.h"
#include "media/y4m.h"
#include "wipes_picture.h"

// The name that stands for the standard output (and, as an input, the standard input).
extern const char outputStandard[];

// Whether target is the standard output: "-", or a name for the file the standard output is
// (a link to /dev/stdout, the pipe's /proc name), where the program's own lines must not go.
bool outputIsStandard(const std::string& target);

// Throws WipesError(target, ...) when target is a folder, the same file as one of inputs, a
// frame an input's image-sequence pattern, folder or glob would read, or a file that exists
// already and replace is false (or that is read-only).
void outputRefuseInputs(const std::string& target, const std::vector<std::string>& inputs, bool replace);

// Where an output goes: a symbolic link is written through to the file it names.
std::string outputResolve(const std::string& target);

// A file under a temporary name beside its target, keeping the target's extension (so that
// ffmpeg picks the same format) and the mode of the file it replaces. Removed unless committed.
// A target that is no regular file (the standard output "-", a device, a named pipe) is
// written directly: there is nothing to rename into place.
class TempFile {
public:
    // opened false leaves the file closed for a child (ffmpeg) to open: a target written
    // directly is then not opened at all, so that a named pipe's reader meets one writer, the
    // one that writes the stream, and a device is opened once.
    explicit TempFile(std::string target, bool opened = true);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // The file written: the temporary, or the target itself when it is written directly.
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }
    bool direct() const { return direct_; }
    // Whether the file is written directly into a pipe (a named pipe or a socket), which cannot
    // be sought.
    bool pipe() const { return pipe_; }
    // The open temporary file; null once closed.
    FILE* stream() const { return stream_; }
    // Closes the stream (reporting a failed write) without renaming.
    void close();
    // Closes and renames the file into place.
    void commit();

private:
    void openDirect();

    std::string target_, path_, place_;  // place_: the file the temporary is renamed to
    FILE* stream_ = nullptr;
    bool committed_ = false;
    bool direct_ = false;
    bool pipe_ = false;
};

// The extension of target's file name, with its dot and as written ("" for none).
std::string outputExtension(const std::string& target);
// The folder for temporary files that belong with no output: TMPDIR, else /tmp.
std::string outputTemporaryFolder();

// Writes bytes to target through a TempFile: the whole file appears, or none.
void outputWriteFile(const std::string& target, const std::string& bytes);

// A video output: .y4m written directly, any other name encoded by an ffmpeg child given
// encoderOptions (media/encode.h; none lets ffmpeg choose by the extension). An encoded file
// is read back before it is put in place: it must hold every frame written and, where sound
// is encoded beside them, sound as long as they last. Targets that are not one file that says
// its frames are refused: raw .yuv samples, .m3u8 and .mpd playlists with segment files.
class VideoOutput {
public:
    // sideOptions: a second output of the encoder, frames its graph gives back (sideFrame).
    VideoOutput(const std::string& target, const ClipFormat& format,
                const std::vector<std::string>& encoderOptions = {}, bool sound = false,
                const std::vector<std::string>& sideOptions = {});
    // counted false: a frame the encoder's options drop, not one of the output's.
    void write(const Frame& frame, bool counted = true);
    // Writes frame in the background and gives frame the memory of an earlier frame of the
    // same size in exchange, to be written over. An error of the write is thrown by the next
    // write or by commit.
    void writeBehind(Frame& frame);
    // Hands ffmpeg every frame written so far (they wait in the pipe's buffer otherwise).
    void flush();
    // The next frame of the encoder's second output, as Y4mReader::readFrame reads it; an
    // ffmpeg that ended early throws its own message.
    bool sideFrame(Frame& frame);
    // Finishes the file, checks an encoded one and renames it into place; throws
    // WipesError(target, ...) when ffmpeg failed or left frames or sound out, leaving the
    // target as it was.
    void commit();
    // Counts frames that ffmpeg takes from further inputs of encoderOptions, not from the
    // program, for the read back.
    void taken(int64_t frames) { written_ += frames; }
    // Finishes the file as commit does, but leaves it under its temporary name (path()), to be
    // removed with the output, and unread: a piece of a larger output, which is read back whole.
    void finish();
    const std::string& path() const { return temp_.path(); }
    const std::string& target() const { return temp_.target(); }
    // Whether the target is a pipe that gets its container in the fragmented form, which
    // needs no going back (ffmpeg.h).
    bool streamed() const { return ffmpeg_ && ffmpeg_->streamed(); }

private:
    void settle();

    TempFile temp_;
    int32_t rateNum_, rateDen_;
    bool sound_;
    int64_t written_ = 0;  // frames handed to write and writeBehind
    std::unique_ptr<FfmpegProcess> ffmpeg_;
    std::unique_ptr<Y4mWriter> writer_;
    std::unique_ptr<Y4mReader> side_;
    bool sideHeader_ = false;
    Frame spare_;
    std::future<void> pending_;      // the write in flight, of spare_
    std::unique_ptr<Worker> worker_;  // declared last: it ends, finishing that write, first
};

// Reads back path, an encoded file that is to become target, and throws WipesError(target, ...)
// when it holds fewer than frames frames at rateNum / rateDen, or, where sound is set, sound
// that ends before them.
void outputCheckEncoded(const std::string& path, const std::string& target, int64_t frames, int32_t rateNum,
                        int32_t rateDen, bool sound);

// What an encoded file holds as ffmpeg reads it back, from ffprobe's compact report of its
// streams ("stream|index=0|codec_type=video|time_base=1/12800") and packets
// ("packet|stream_index=0|pts=512|duration=512"), for a video of rateNum / rateDen frames per
// second. Pure and total: any text gives an answer.
struct OutputHolds {
    // The first video stream's pictures: its packets, and the frames shown on over a gap
    // after a packet that has a duration (a coder may leave out a picture that repeats the
    // one before, as libtheora does).
    int64_t frames = 0;
    bool sound = false;       // an audio stream
    double soundSeconds = 0;  // the first audio stream's, from its first packet to its last's end
};
OutputHolds outputParseHolds(const std::string& report, int32_t rateNum, int32_t rateDen);

// The milliseconds an animated WebP file lasts (the sum of its frames' durations; 0 when the
// bytes are no WebP file), and in still whether it holds a still picture. ffmpeg reads an
// animated WebP as one picture.
int64_t outputWebpMilliseconds(FILE* file, bool& still);

// Whether target will be encoded by ffmpeg (its name does not end in .y4m, and it is not the
// standard output, which gets Y4M).
bool outputNeedsFfmpeg(const std::string& target);
