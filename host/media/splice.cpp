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

// One microsecond: the finest time the demuxer's in and out points take.
const double spliceMicrosecond = 1e-6;

}  // namespace

std::string spliceReadRefusal(FileClip& clip, int32_t first, int32_t count)
{
    const ClipInfo& info = clip.info();
    if (!clip.throughFfmpeg() || !info.shown.timed)
        return "its frames carry no times to cut them by";
    if (clip.conformed())
        return "its frames are conformed to a constant rate";
    if (first < 0 || count < 1 || static_cast<int64_t>(first) + count > info.shown.shown)
        return "its frames end before the stretch does";
    struct stat st;
    if (stat(clip.source().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || clip.source().find('%') != std::string::npos)
        return "it is no regular file";
    return "";
}

std::string spliceCopyRefusal(FileClip& clip, int32_t first, int32_t count, const ClipInfo& a,
                              const EncodeRequest& request)
{
    const ClipInfo& info = clip.info();
    const std::string coding = encodeSameCoding(info, a, request);
    if (!coding.empty())
        return coding;
    const std::string read = spliceReadRefusal(clip, first, count);
    if (!read.empty())
        return read;
    if (!info.shown.keyframesOnly)
        return "not every packet of it is a keyframe";
    if (info.shown.discarded > 0)
        return "an edit list hides some of its packets";
    if (info.videoIndex != 0)
        return "its video is not the file's first stream";
    if (clip.source().find_first_of("\r\n") != std::string::npos)
        return "its name holds a line break";
    // Frames closer than the two microseconds around each cut cannot be told apart.
    const std::vector<double>& t = info.shown.times;
    for (int64_t i = first > 0 ? first - 1 : 0; i + 1 < static_cast<int64_t>(t.size()) && i <= first + count; i++)
        if (t[static_cast<size_t>(i) + 1] - t[static_cast<size_t>(i)] < 3 * spliceMicrosecond)
            return "its frames' times lie too close together to cut between";
    return "";
}

SpliceStretch spliceClipStretch(SpliceStretch::Kind kind, FileClip& clip, int32_t first, int32_t count)
{
    SpliceStretch s;
    s.kind = kind;
    s.path = spliceAbsolute(clip.source());
    s.first = first;
    s.count = count;
    if (kind == SpliceStretch::copied)
        s.times = clip.info().shown.times;
    if (kind == SpliceStretch::read && first > 0)
        s.from = clip.seekTime(first);
    return s;
}

// How many fed frames ffmpeg decodes ahead of the transition's frame it wants: the program
// draws that many while ffmpeg encodes, fewer than ffmpeg's queue of frames read from a pipe
// holds (8).
const int32_t spliceFedLead = 4;

SpliceGraph spliceGraph(const std::vector<SpliceStretch>& stretches, const EncodeVideo& video, FieldOrder fields,
                        const std::string& sar, int32_t rateNum, int32_t rateDen)
{
    // Each stretch's frames converted as the encoder takes them, field by field where the
    // output is interlaced, whatever the chroma either side.
    std::string convert = video.conversion;
    if (fields != FieldOrder::progressive && convert.compare(0, 5, "scale") != 0)
        convert = "scale=interl=1" + (convert.empty() ? "" : "," + convert);
    const std::string each = ",setpts=PTS-STARTPTS,setsar=" + sar + (convert.empty() ? "" : "," + convert);
    const std::string timeBase = "settb=" + std::to_string(rateDen) + "/" + std::to_string(rateNum);
    SpliceGraph g;
    std::string chains, joined;
    // Input 0 starts with a lead frame of no stretch's (spliceWriteLead).
    int32_t handed = 0, handedFrames = 1;
    for (const SpliceStretch& s : stretches)
        handed += s.kind == SpliceStretch::handed;
    if (handed > 1) {
        chains = "[0:v]split=" + std::to_string(handed);
        for (int32_t h = 0; h < handed; h++)
            chains += "[h" + std::to_string(h) + "]";
        chains += ";";
    }
    const bool feeds = spliceFeeds(stretches);
    int32_t h = 0;
    for (size_t k = 0; k < stretches.size(); k++) {
        const SpliceStretch& s = stretches[k];
        const std::string label = "[s" + std::to_string(k) + "]";
        if (s.kind == SpliceStretch::handed) {
            // The program's frames come one stream for all: each handed stretch takes its part.
            chains += (handed > 1 ? "[h" + std::to_string(h++) + "]" : std::string("[0:v]")) +
                      "trim=start_frame=" + std::to_string(handedFrames) +
                      ":end_frame=" + std::to_string(handedFrames + s.count) + each;
            if (feeds && k == 1) {
                // The transition's frames take turns with the fed frames they are drawn from
                // (those at even ticks, these at odd ones, spliceFedLead turns behind), so that
                // ffmpeg decodes each fed frame as a frame drawn from one a few before it is
                // wanted: it never waits for a frame the program can only draw from it, finds
                // the program's frames drawn when it wants them, and runs no further ahead
                // than the pipes hold (the program would stop reading, ffmpeg writing).
                chains += "," + timeBase + ",setpts=2*N+" + std::to_string(2 * spliceFedLead + 1) +
                          "[t];[i][t]interleave,select='mod(round(t*" + std::to_string(rateNum) + "/" +
                          std::to_string(rateDen) + "),2)'";
            }
            chains += label + ";";
            handedFrames += s.count;
        } else {
            // The seek starts the input at the first frame; without one it is decoded from its
            // start and cut. Each seek's time is the next input's own.
            if (s.from >= 0)
                g.inputs.insert(g.inputs.end(), {"-seek_timestamp", "1", "-ss", spliceSeconds(s.from)});
            g.inputs.insert(g.inputs.end(), {"-i", ffmpegFilePath(s.path)});
            const int32_t start = s.from >= 0 ? 0 : s.first;
            // Built a piece at a time: GCC 12 warns wrongly of overlapping copies in "[" + text.
            std::string input = "[";
            input += std::to_string(g.nextInput++);
            input += ":v:0]";
            if (feeds && k == 0) {
                // The frames after the stretch go back to the program ([f], as its decoder gives
                // them; timed at their place in the output, which ffmpeg feeds first where it
                // lies furthest behind) and, converted as the transition's are, to take turns
                // with them ([i]).
                // A clip that decodes to fewer frames than its packets promise has its last
                // frame stand for the missing ones (tpad): the program waits for every fed frame.
                const int32_t end = start + s.count + s.fed;
                chains += input + "split[r][b];[b]tpad=stop=" + std::to_string(end) +
                          ":stop_mode=clone,trim=start_frame=" + std::to_string(start + s.count) +
                          ":end_frame=" + std::to_string(end) + ",split[bf][bi];[bf]" +
                          ffmpegDecodedFilter(s.fieldAware) + ",setpts=PTS-STARTPTS," + timeBase + ",setpts=N+" +
                          std::to_string(s.count) + "[f];[bi]" + each.substr(1) + "," + timeBase +
                          ",setpts=2*N[i];";
                input = "[r]";
            }
            chains += input + "trim=start_frame=" + std::to_string(start) +
                      ":end_frame=" + std::to_string(start + s.count) + each + label + ";";
        }
        joined += label;
    }
    // One frame a tick from the first on: the pieces' own timestamps count for nothing.
    g.filter = chains + joined + "concat=n=" + std::to_string(stretches.size()) + ":v=1:a=0," + timeBase +
               ",setpts=N" + (video.tags.empty() ? "" : "," + video.tags) + "[v]";
    return g;
}

bool spliceFeeds(const std::vector<SpliceStretch>& stretches)
{
    return stretches.size() > 1 && stretches[0].kind == SpliceStretch::read && stretches[0].fed > 0 &&
           stretches[1].kind == SpliceStretch::handed && stretches[1].count == stretches[0].fed;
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

SplicedOutput::SplicedOutput(const std::string& target, const ClipFormat& format, const EncodeVideo& video,
                             FieldOrder fields, const std::vector<SpliceStretch>& stretches,
                             const std::vector<std::string>& options, bool sound)
    : temp_(target, false), format_(format), video_(video), fields_(fields), stretches_(stretches), options_(options),
      sound_(sound)
{
    if (!ffmpegAvailable())
        throw WipesError(target, "ffmpeg, which joins the pieces of this output, is not installed");
    if (format_.rateNum <= 0 || format_.rateDen <= 0)
        format_.rateNum = 25, format_.rateDen = 1;
    streamed_ = ffmpegWritesFragmented(target, temp_.pipe());
    // The encoded pieces lie beside the output, on the disk chosen for it; an output that is
    // no file (a pipe, a device) has them where temporary files go.
    pieceTarget_ = target;
    if (temp_.direct())
        pieceTarget_ = outputTemporaryFolder() + "/wipes-piece" + outputExtension(target);
    list_ = "ffconcat version 1.0\n";
}

SplicedOutput::~SplicedOutput() = default;

void SplicedOutput::startPiece()
{
    if (open_)
        return;
    std::vector<SpliceStretch> run;
    for (size_t k = next_; k < stretches_.size() && stretches_[k].kind != SpliceStretch::copied; k++)
        run.push_back(stretches_[k]);
    pieces_.push_back(
        std::make_unique<VideoOutput>(pieceTarget_, format_, spliceOptions(run, video_, fields_, format_), false));
    spliceWriteLead(*pieces_.back(), format_);
    open_ = true;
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

void SplicedOutput::pass()
{
    if (next_ >= stretches_.size() || stretches_[next_].kind == SpliceStretch::handed || handed_ > 0)
        throw WipesError(target(), "was given a stretch of frames out of its order");
    const SpliceStretch& s = stretches_[next_];
    frames_ += s.count;
    if (s.kind == SpliceStretch::copied) {
        endPiece();
        list_ += spliceListEntry(s.path, s.times, s.first, s.count);
        next_++;
        return;
    }
    startPiece();
    next_++;
    pieces_.back()->taken(s.count);
}

// The frame goes to the handed stretch that is due.
VideoOutput& SplicedOutput::handedPiece()
{
    if (handed_ == 0) {
        if (next_ >= stretches_.size() || stretches_[next_].kind != SpliceStretch::handed)
            throw WipesError(target(), "was given a frame where its stretches have none");
        startPiece();
        handed_ = stretches_[next_++].count;
    }
    handed_--;
    frames_++;
    return *pieces_.back();
}

void SplicedOutput::write(const Frame& frame)
{
    handedPiece().write(frame);
}

void SplicedOutput::writeBehind(Frame& frame)
{
    handedPiece().writeBehind(frame);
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

int spliceSoundInput(const std::vector<SpliceStretch>& stretches)
{
    int input = 1;
    for (const SpliceStretch& s : stretches)
        input += s.kind == SpliceStretch::read;
    return input;
}

std::vector<std::string> spliceOptions(const std::vector<SpliceStretch>& stretches, const EncodeVideo& video,
                                       FieldOrder fields, const ClipFormat& format, const SoundOptions& sound)
{
    // The program's frames say the aspect of the output; unknown is 0.
    const std::string sar = format.aspectNum > 0 && format.aspectDen > 0
                                ? std::to_string(format.aspectNum) + "/" + std::to_string(format.aspectDen)
                                : "0";
    const SpliceGraph g = spliceGraph(stretches, video, fields, sar, format.rateNum > 0 ? format.rateNum : 25,
                                      format.rateDen > 0 ? format.rateDen : 1);
    std::vector<std::string> options = g.inputs;
    options.insert(options.end(), sound.inputs.begin(), sound.inputs.end());
    options.insert(options.end(), {"-filter_complex", g.filter, "-map", "[v]"});
    options.insert(options.end(), video.options.begin(), video.options.end());
    // Every frame of the graph once, as it numbered them.
    options.insert(options.end(), {"-fps_mode", "passthrough"});
    // Frames taken in turns come at no rate the graph can tell: the output's is said, or a
    // container would give its last frame no duration (MP4's edit list then hides it).
    if (spliceFeeds(stretches))
        options.insert(options.end(), {"-r", std::to_string(format.rateNum > 0 ? format.rateNum : 25) + "/" +
                                                 std::to_string(format.rateDen > 0 ? format.rateDen : 1)});
    options.insert(options.end(), sound.outputs.begin(), sound.outputs.end());
    return options;
}

std::vector<std::string> spliceFedOptions(const std::vector<SpliceStretch>& stretches)
{
    if (!spliceFeeds(stretches))
        return {};
    return {"-map", "[f]", "-fps_mode", "passthrough"};
}

const Frame& SpliceFedClip::frame(int32_t index)
{
    if (index < first_)
        return clip_.frame(index);
    if (index >= first_ + count_ || index - first_ < read_ - 1)
        throw WipesError(name(), "was asked for frame " + std::to_string(index) + " out of the order its frames come in");
    while (read_ <= index - first_) {
        if (!encoder_.sideFrame(current_))
            throw WipesError(encoder_.target(), "ffmpeg gave back " + std::to_string(read_) + " of the " +
                                                    std::to_string(count_) + " frames of " + name() +
                                                    " it decodes for the program");
        read_++;
    }
    return current_;
}

void SpliceFedClip::finish()
{
    clip_.finish();
    if (read_ < count_)
        frame(first_ + count_ - 1);
}

// ffmpeg starts its filter graph once every input has given a frame: without the lead it would
// wait, encoding nothing, until the program's first frame of a transition is drawn, which may
// take decoding a long group of pictures first.
void spliceWriteLead(VideoOutput& out, const ClipFormat& format)
{
    Frame lead;
    lead.resize(format.width, format.height);
    out.write(lead, false);
    out.flush();
}
