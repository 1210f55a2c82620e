// splice.cpp -- outputs joined from copied and encoded pieces by ffmpeg's concat demuxer.
#include "media/splice.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wipes_error.h"

namespace {

// A path ffmpeg can open from anywhere: the list's own folder is not the current one.
std::string spliceAbsolute(const std::string& path)
{
    if (path.compare(0, 1, "/") == 0)
        return path;
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr)
        throw WipesError(path, "cannot tell the current folder: " + errorText(errno));
    return std::string(folder) + "/" + path;
}

// A value of the list in single quotes, a quote inside written as the demuxer reads it back.
std::string spliceQuoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string spliceSeconds(double seconds)
{
    char text[48];
    snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string spliceExtension(const std::string& target)
{
    const size_t slash = target.rfind('/'), dot = target.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : target.substr(dot);
}

// One microsecond: the finest time the demuxer's in and out points take.
const double spliceMicrosecond = 1e-6;

}  // namespace

std::string spliceRefusal(FileClip& clip, int32_t first, int32_t count, const ClipInfo& a,
                          const EncodeRequest& request)
{
    const ClipInfo& info = clip.info();
    const std::string coding = encodeSameCoding(info, a, request);
    if (!coding.empty())
        return coding;
    if (!clip.throughFfmpeg() || !info.shown.timed)
        return "its frames carry no times to cut them by";
    if (!info.shown.keyframesOnly)
        return "not every packet of it is a keyframe";
    if (info.shown.discarded > 0)
        return "an edit list hides some of its packets";
    if (clip.conformed())
        return "its frames are conformed to a constant rate";
    if (first < 0 || count < 1 || static_cast<int64_t>(first) + count > info.shown.shown)
        return "its frames end before the stretch does";
    if (info.videoIndex != 0)
        return "its video is not the file's first stream";
    struct stat st;
    if (stat(clip.source().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "it is no regular file";
    if (clip.source().find_first_of("\r\n") != std::string::npos)
        return "its name holds a line break";
    // Frames closer than the two microseconds around each cut cannot be told apart.
    const std::vector<double>& t = info.shown.times;
    for (int64_t i = first > 0 ? first - 1 : 0; i + 1 < static_cast<int64_t>(t.size()) && i <= first + count; i++)
        if (t[static_cast<size_t>(i) + 1] - t[static_cast<size_t>(i)] < 3 * spliceMicrosecond)
            return "its frames' times lie too close together to cut between";
    return "";
}

std::string spliceListEntry(const std::string& path, const std::vector<double>& times, int32_t first, int32_t count)
{
    std::string entry = "file " + spliceQuoted(path) + "\n";
    entry += "inpoint " + spliceSeconds(times[static_cast<size_t>(first)] + spliceMicrosecond) + "\n";
    const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
    if (end < times.size())
        entry += "outpoint " + spliceSeconds(times[end] - spliceMicrosecond) + "\n";
    return entry;
}

SplicedOutput::SplicedOutput(const std::string& target, const ClipFormat& format,
                             const std::vector<std::string>& pieceOptions, const std::vector<std::string>& options,
                             bool sound)
    : temp_(target, false), format_(format), pieceOptions_(pieceOptions), options_(options), sound_(sound)
{
    if (!ffmpegAvailable())
        throw WipesError(target, "ffmpeg, which joins the pieces of this output, is not installed");
    if (format_.rateNum <= 0 || format_.rateDen <= 0)
        format_.rateNum = 25, format_.rateDen = 1;
    streamed_ = ffmpegWritesFragmented(target, temp_.pipe());
    // The encoded pieces lie beside the output, on the disk chosen for it; an output that is
    // no file (a pipe, a device) has them where temporary files go.
    pieceTarget_ = target;
    if (temp_.direct()) {
        const char* folder = getenv("TMPDIR");
        pieceTarget_ = std::string(folder && *folder ? folder : "/tmp") + "/wipes-piece" + spliceExtension(target);
    }
    list_ = "ffconcat version 1.0\n";
}

SplicedOutput::~SplicedOutput() = default;

VideoOutput& SplicedOutput::piece()
{
    if (!open_) {
        pieces_.push_back(std::make_unique<VideoOutput>(pieceTarget_, format_, pieceOptions_, false));
        open_ = true;
    }
    return *pieces_.back();
}

void SplicedOutput::endPiece()
{
    if (!open_)
        return;
    open_ = false;
    VideoOutput& p = *pieces_.back();
    p.finish();
    list_ += "file " + spliceQuoted(spliceAbsolute(p.path())) + "\n";
}

void SplicedOutput::copy(FileClip& clip, int32_t first, int32_t count)
{
    endPiece();
    list_ += spliceListEntry(spliceAbsolute(clip.source()), clip.info().shown.times, first, count);
    frames_ += count;
}

void SplicedOutput::write(const Frame& frame)
{
    piece().write(frame);
    frames_++;
}

void SplicedOutput::writeBehind(Frame& frame)
{
    piece().writeBehind(frame);
    frames_++;
}

void SplicedOutput::commit()
{
    endPiece();
    TempFile list(pieceTarget_ + ".ffconcat");
    if (fwrite(list_.data(), 1, list_.size(), list.stream()) != list_.size())
        throw WipesError(list.path(), "cannot write: " + errorText(errno));
    list.close();
    FfmpegProcess join;
    join.startJoiner(list.path(), temp_.path(), target(), temp_.pipe(), options_);
    join.finish(target());
    if (!temp_.direct())
        outputCheckEncoded(temp_.path(), target(), frames_, format_.rateNum, format_.rateDen, sound_);
    temp_.commit();
}
