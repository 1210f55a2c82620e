// output.cpp -- temporary files renamed into place, and Y4M or ffmpeg-encoded outputs, the
// encoded ones read back before they are.
#include "media/output.h"
#include "media/report.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "wipes_error.h"
#include "wipes_guard.h"


const char outputStandard[] = "-";

// The longest chain of symbolic links followed, as the kernel's own limit.
enum { outputLinkHops = 40 };

static std::string outputFolder(const std::string& target);

std::string outputResolve(const std::string& target)
{
    std::string path = target;
    for (int hop = 0; hop < outputLinkHops; hop++) {
        char link[4096];
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0)
            return path;
        link[n] = 0;
        // A relative link is read from the folder the link lies in.
        std::string next = link[0] == '/' || outputFolder(path) == "." ? std::string(link) : outputFolder(path) + link;
        // A link of /proc (/dev/stdout's /proc/self/fd/1) that the kernel follows although its
        // text names no file ("pipe:[1234]") is written through by its own name.
        struct stat st;
        if (lstat(next.c_str(), &st) != 0 && stat(path.c_str(), &st) == 0)
            return path;
        path = next;
    }
    throw WipesError(target, "has too many levels of symbolic links");
}

static std::string outputBaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool outputSameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether name is one that the printf-style pattern (%d, %04d, %%) makes for some number.
static bool outputMatchesSequence(const char* pattern, const char* name)
{
    while (*pattern) {
        if (pattern[0] == '%' && pattern[1] == '%') {
            if (*name++ != '%')
                return false;
            pattern += 2;
            continue;
        }
        if (pattern[0] == '%') {
            const char* end = pattern + 1;
            while (isdigit(static_cast<unsigned char>(*end)))
                end++;
            if (*end != 'd')
                return false;  // no number the image reader would take
            if (!isdigit(static_cast<unsigned char>(*name)))
                return false;
            // Any run of digits may be the number; try each length.
            for (const char* n = name; isdigit(static_cast<unsigned char>(*n)); n++)
                if (outputMatchesSequence(end + 1, n + 1))
                    return true;
            return false;
        }
        if (*pattern++ != *name++)
            return false;
    }
    return *name == 0;
}

// Whether the target (resolved) is a file that the input reads: the input itself, a name its
// %d pattern makes in its folder, or any file of a folder read as images (ffmpeg takes the
// glob of the folder's pictures).
static bool outputInsideInput(const std::string& target, const std::string& input)
{
    const std::string base = outputBaseName(target);
    if (input.find('%') != std::string::npos)
        return outputSameFile(outputFolder(input), outputFolder(target)) &&
               outputMatchesSequence(outputBaseName(input).c_str(), base.c_str());
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && S_ISDIR(in.st_mode))
        return outputSameFile(input, outputFolder(target));
    return outputSameFile(input, target);
}

bool outputIsStandard(const std::string& target)
{
    if (target == outputStandard)
        return true;
    struct stat out, named;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(target.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
           out.st_ino == named.st_ino;
}

void outputRefuseInputs(const std::string& target, const std::vector<std::string>& inputs, bool replace)
{
    if (target == outputStandard)
        return;
    if (target.find('%') != std::string::npos)
        throw WipesError(target, "image sequences are not written; write a video file or .y4m, "
                                 "and split it with ffmpeg if frames are wanted");
    if (outputExtension(target).size() < 2)
        throw WipesError(target, "has no extension to say its format; name it .y4m, .mkv, .mp4, ...");
    const std::string resolved = outputResolve(target);
    for (const std::string& input : inputs)
        if (!input.empty() && input != outputStandard && outputInsideInput(resolved, input))
            throw WipesError(target, outputSameFile(input, resolved)
                                         ? "is one of the inputs; refusing to overwrite it"
                                         : "is a frame of the input " + input + "; refusing to overwrite it");
    struct stat out;
    if (stat(resolved.c_str(), &out) != 0)
        return;  // a file that does not exist yet is no input
    if (S_ISDIR(out.st_mode))
        throw WipesError(target, "is a folder; name the output file");
    if (!S_ISREG(out.st_mode))
        return;  // a device or a named pipe is written to, not replaced
    if ((out.st_mode & 0222) == 0 || access(resolved.c_str(), W_OK) != 0)
        throw WipesError(target, "exists and is read-only; refusing to replace it");
    if (!replace)
        throw WipesError(target, "exists; give -y (--overwrite) to replace it");
}

static std::string outputFolder(const std::string& target)
{
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
}

std::string outputExtension(const std::string& target)
{
    size_t slash = target.rfind('/');
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return target.substr(dot);
}

std::string outputTemporaryFolder()
{
    const char* tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

bool outputNeedsFfmpeg(const std::string& target)
{
    if (target == outputStandard)
        return false;
    std::string ext = outputExtension(target);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext != ".y4m";
}

TempFile::TempFile(std::string target, bool opened) : target_(std::move(target))
{
    if (target_ == outputStandard) {
        path_ = target_;
        stream_ = stdout;
        direct_ = true;
        return;
    }
    const std::string resolved = outputResolve(target_);
    struct stat existing;
    const bool exists = stat(resolved.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        path_ = resolved;
        direct_ = true;
        pipe_ = S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode);
        if (opened)
            openDirect();
        return;
    }
    std::string ext = outputExtension(resolved);
    std::string folder = outputFolder(resolved);
    std::string pattern = (folder == "." ? std::string("") : folder) + ".wipes-XXXXXX" + ext;
    // Everything that takes memory comes before the file exists, so that no failure can leave
    // it behind: path_ gets its length now and mkstemps' name written over it.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    path_ = pattern;
    // The rename puts the temporary where a link points, so that the link itself stays.
    place_ = resolved;
    GuardHold hold;
    int fd = mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0)
        throw WipesError(target_, "cannot create a temporary file in " +
                                      (folder == "." ? std::string("the current folder") : folder) + ": " +
                                      errorText(errno));
    memcpy(&path_[0], name.data(), path_.size());
    guardTempAdd(path_.c_str());
    // mkstemps makes the file for its owner alone; an output gets the mode of the file it
    // replaces, or the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? existing.st_mode & 07777 : 0666 & ~mask);
    if (!opened) {
        ::close(fd);
        return;
    }
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        unlink(path_.c_str());
        guardTempRemove(path_.c_str());
        throw WipesError(target_, "cannot write a temporary file: " + errorText(error));
    }
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream_, nullptr, _IOFBF, bufferSize);
}

void TempFile::openDirect()
{
    stream_ = fopen(path_.c_str(), "wb");
    if (stream_ == nullptr)
        throw WipesError(target_, "cannot open for writing: " + errorText(errno));
}

TempFile::~TempFile()
{
    if (stream_ && stream_ != stdout)
        fclose(stream_);
    if (!committed_ && !direct_) {
        unlink(path_.c_str());
        guardTempRemove(path_.c_str());
    }
}

void TempFile::close()
{
    if (stream_ == nullptr)
        return;
    FILE* s = stream_;
    stream_ = nullptr;
    if ((s == stdout ? fflush(s) : fclose(s)) != 0)
        throw WipesError(target_, "cannot write: " + errorText(errno));
}

void TempFile::commit()
{
    close();
    if (!direct_ && rename(path_.c_str(), place_.c_str()) != 0)
        throw WipesError(target_, "cannot be put in place: " + errorText(errno));
    committed_ = true;
    guardTempRemove(path_.c_str());
}

void outputWriteFile(const std::string& target, const std::string& bytes)
{
    TempFile temp(target);
    if (fwrite(bytes.data(), 1, bytes.size(), temp.stream()) != bytes.size())
        throw WipesError(target, "cannot write: " + errorText(errno));
    temp.commit();
}

// Video outputs that are not one file that says its frames: raw samples (ffmpeg's rawvideo
// muxer), whose frames no reader can count, and streaming playlists, whose segments ffmpeg
// writes as files of their own beside the target.
static const struct {
    const char* extension;
    const char* why;
} outputNotOneFile[] = {
    {".yuv", "raw samples, with nothing to say their size, format or frames; write .y4m, the same samples with a "
             "header that says them"},
    {".rgb", "raw samples, with nothing to say their size, format or frames; write .y4m, the same samples with a "
             "header that says them"},
    {".m3u8", "a playlist whose segments would be written as files beside it; write one file (.mp4, .mkv, .ts) and "
              "segment that with ffmpeg"},
    {".mpd", "a manifest whose segments would be written as files beside it; write one file (.mp4, .mkv) and "
             "segment that with ffmpeg"},
};

// A video's target, refused when its extension names a still-image format: ffmpeg would write
// the first frame and fail on the second. WebP is written animated (the demo's previews).
static std::string outputVideoTarget(const std::string& target)
{
    std::string ext = outputExtension(target);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext.size() > 1 && ext != ".webp" && ffmpegIsImageExtension(ext.substr(1)))
        throw WipesError(target, "a " + ext + " file holds one picture, not a video; write a video file or .y4m "
                                 "(ffmpeg -i OUT.y4m frames/%04d" + ext + " splits one into pictures)");
    for (const auto& r : outputNotOneFile)
        if (ext == r.extension)
            throw WipesError(target, "a " + ext + " file is " + r.why);
    return target;
}

VideoOutput::VideoOutput(const std::string& target, const ClipFormat& format,
                         const std::vector<std::string>& encoderOptions, bool sound,
                         const std::vector<std::string>& sideOptions)
    : temp_(outputVideoTarget(target), !outputNeedsFfmpeg(target)), rateNum_(format.rateNum), rateDen_(format.rateDen),
      sound_(sound)
{
    // ffmpeg reads a Y4M stream that says no rate as 25 frames per second.
    if (rateNum_ <= 0 || rateDen_ <= 0)
        rateNum_ = 25, rateDen_ = 1;
    if (outputNeedsFfmpeg(target)) {
        if (!ffmpegAvailable())
            throw WipesError(target, "only .y4m is written without ffmpeg, which is not installed; "
                                     "write a .y4m file, or install ffmpeg");
        // ffmpeg opens the file itself; the program never has.
        ffmpeg_ = std::make_unique<FfmpegProcess>();
        ffmpeg_->startEncoder(temp_.path(), target, temp_.pipe(), encoderOptions, sideOptions);
        writer_ = std::make_unique<Y4mWriter>(ffmpeg_->stream(), target + " (the pipe to ffmpeg)");
        if (FILE* side = ffmpeg_->releaseSide())
            side_ = std::make_unique<Y4mReader>(side, target + " (the frames ffmpeg gives back)");
    } else {
        writer_ = std::make_unique<Y4mWriter>(temp_.stream(), target == outputStandard ? "standard output" : target);
    }
    try {
        writer_->writeHeader(format);
    } catch (const WipesError&) {
        if (ffmpeg_)
            ffmpeg_->finish(target);  // ffmpeg's own message says why the pipe broke
        throw;
    }
}

void VideoOutput::write(const Frame& frame, bool counted)
{
    settle();
    try {
        writer_->writeFrame(frame);
    } catch (const WipesError&) {
        if (ffmpeg_)
            ffmpeg_->finish(target());
        throw;
    }
    written_ += counted;
}

// Writing a frame is mostly the kernel's copy into the page cache or a pipe: at 1920 x 1080
// about 1.5 ms, more than the render of the frame. The writes run on a thread of their own,
// one in flight, while the next frame is rendered; the frames' memory is swapped, never copied.
void VideoOutput::writeBehind(Frame& frame)
{
    settle();
    if (spare_.width != frame.width || spare_.height != frame.height)
        spare_.resize(frame.width, frame.height);
    std::swap(frame, spare_);
    if (!worker_)
        worker_ = std::make_unique<Worker>();
    pending_ = worker_->run([this] { writer_->writeFrame(spare_); });
    written_++;  // a write that fails is thrown before the count is used
}

void VideoOutput::flush()
{
    settle();
    if (ffmpeg_ && fflush(ffmpeg_->stream()) != 0) {
        side_.reset();
        ffmpeg_->finish(target());
        throw WipesError(target(), "the pipe to ffmpeg broke: " + errorText(errno));
    }
}

bool VideoOutput::sideFrame(Frame& frame)
{
    if (!side_)
        throw WipesError(target(), "its encoder gives no frames back");
    try {
        if (!sideHeader_)
            side_->readHeader();
        sideHeader_ = true;
        if (side_->readFrame(frame))
            return true;
    } catch (const WipesError&) {
        // A stream that ends inside a frame or a header means ffmpeg failed: its message says why.
        side_.reset();
        ffmpeg_->finish(target());
        throw;
    }
    side_.reset();
    ffmpeg_->finish(target());
    return false;
}

// Waits for the write in flight and throws its error, as write would have.
void VideoOutput::settle()
{
    if (!pending_.valid())
        return;
    try {
        pending_.get();
    } catch (const WipesError&) {
        if (ffmpeg_)
            ffmpeg_->finish(target());
        throw;
    }
}

void VideoOutput::finish()
{
    settle();
    // ffmpeg cannot end while a frame it gives back waits to be read.
    side_.reset();
    if (ffmpeg_)
        ffmpeg_->finish(target());
    temp_.close();
}

void VideoOutput::commit()
{
    finish();
    // A device or pipe written directly is gone to its reader: there is nothing to read back.
    if (ffmpeg_ && !temp_.direct())
        outputCheckEncoded(temp_.path(), target(), written_, rateNum_, rateDen_, sound_);
    temp_.commit();
}

namespace {

// Packets' times beyond this are taken as unknown, so that sums of two cannot overflow.
const int64_t outputTimeLimit = int64_t(1) << 62;

struct OutputStream {
    int64_t index = -1;
    std::string type;
    int64_t tbNum = 0, tbDen = 0;  // the time base, seconds per tick; 0 when not said
};

struct OutputPacket {
    int64_t stream = -1, pts = 0, duration = 0;
    bool timed = false;  // pts known
};

// The fields of one compact line: "section|key=value|key=value".
std::map<std::string, std::string> outputFields(const std::string& line, std::string& section)
{
    std::map<std::string, std::string> fields;
    size_t at = line.find('|');
    section = line.substr(0, at);
    while (at != std::string::npos) {
        const size_t next = line.find('|', at + 1);
        const std::string field = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t eq = field.find('=');
        if (eq != std::string::npos)
            fields[field.substr(0, eq)] = field.substr(eq + 1);
        at = next;
    }
    return fields;
}

// A decimal integer below outputTimeLimit in size, as ffprobe writes them; false for anything
// else ("N/A").
bool outputInteger(const std::string& text, int64_t& value)
{
    const size_t at0 = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == at0 || text.size() - at0 > 18)  // 18 digits stay below the limit
        return false;
    size_t at = at0;
    int64_t v = 0;
    for (; at < text.size(); at++) {
        if (!isdigit(static_cast<unsigned char>(text[at])))
            return false;
        v = v * 10 + (text[at] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return v < outputTimeLimit;
}

void outputTakeStream(const std::map<std::string, std::string>& f, std::vector<OutputStream>& streams)
{
    OutputStream s;
    auto get = [&](const char* key) {
        auto it = f.find(key);
        return it == f.end() ? std::string() : it->second;
    };
    if (!outputInteger(get("index"), s.index))
        return;
    s.type = get("codec_type");
    const std::string tb = get("time_base");
    const size_t slash = tb.find('/');
    if (slash == std::string::npos || !outputInteger(tb.substr(0, slash), s.tbNum) ||
        !outputInteger(tb.substr(slash + 1), s.tbDen) || s.tbNum <= 0 || s.tbDen <= 0)
        s.tbNum = s.tbDen = 0;
    streams.push_back(s);
}

void outputTakePacket(const std::map<std::string, std::string>& f, std::vector<OutputPacket>& packets)
{
    OutputPacket p;
    auto it = f.find("stream_index");
    if (it == f.end() || !outputInteger(it->second, p.stream))
        return;
    it = f.find("pts");
    p.timed = it != f.end() && outputInteger(it->second, p.pts);
    it = f.find("duration");
    if (it == f.end() || !outputInteger(it->second, p.duration) || p.duration < 0)
        p.duration = 0;
    packets.push_back(p);
}

// The first stream of type, or null.
const OutputStream* outputFirst(const std::vector<OutputStream>& streams, const char* type)
{
    const OutputStream* first = nullptr;
    for (const OutputStream& s : streams)
        if (s.type == type && (first == nullptr || s.index < first->index))
            first = &s;
    return first;
}

// The video's pictures: its packets, and over each gap after a packet with a duration the
// frames of the gap at the written rate.
int64_t outputFrames(const std::vector<OutputPacket>& packets, const OutputStream& video, int32_t rateNum,
                     int32_t rateDen)
{
    std::vector<std::pair<int64_t, int64_t>> timed;  // pts, duration
    int64_t frames = 0;
    for (const OutputPacket& p : packets)
        if (p.stream == video.index) {
            frames++;
            if (p.timed)
                timed.emplace_back(p.pts, p.duration);
        }
    if (video.tbDen == 0 || rateNum <= 0 || rateDen <= 0)
        return frames;
    const double frameTicks = static_cast<double>(video.tbDen) * rateDen / (static_cast<double>(video.tbNum) * rateNum);
    std::sort(timed.begin(), timed.end());
    double held = 0;
    for (size_t i = 0; i + 1 < timed.size(); i++) {
        const int64_t end = timed[i].first + timed[i].second;
        if (timed[i].second > 0 && timed[i + 1].first > end)
            held += floor(static_cast<double>(timed[i + 1].first - end) / frameTicks + 0.5);
    }
    return frames + static_cast<int64_t>(std::min(held, static_cast<double>(outputTimeLimit)));
}

// The sound's seconds from its first packet to the end of its last.
double outputSoundSeconds(const std::vector<OutputPacket>& packets, const OutputStream& audio)
{
    bool any = false;
    int64_t first = 0, end = 0;
    for (const OutputPacket& p : packets)
        if (p.stream == audio.index && p.timed) {
            first = any ? std::min(first, p.pts) : p.pts;
            end = any ? std::max(end, p.pts + p.duration) : p.pts + p.duration;
            any = true;
        }
    if (!any || audio.tbDen == 0)
        return 0;
    return (static_cast<double>(end) - static_cast<double>(first)) * static_cast<double>(audio.tbNum) /
           static_cast<double>(audio.tbDen);
}

uint32_t outputLittle32(const unsigned char* b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

OutputHolds outputParseHolds(const std::string& report, int32_t rateNum, int32_t rateDen)
{
    std::vector<OutputStream> streams;
    std::vector<OutputPacket> packets;
    for (const std::string& line : reportLines(report)) {
        std::string section;
        const std::map<std::string, std::string> fields = outputFields(line, section);
        if (section == "stream")
            outputTakeStream(fields, streams);
        else if (section == "packet")
            outputTakePacket(fields, packets);
    }
    OutputHolds holds;
    if (const OutputStream* video = outputFirst(streams, "video"))
        holds.frames = outputFrames(packets, *video, rateNum, rateDen);
    if (const OutputStream* audio = outputFirst(streams, "audio")) {
        holds.sound = true;
        holds.soundSeconds = outputSoundSeconds(packets, *audio);
    }
    return holds;
}

// RIFF chunks: a four-letter tag and a little-endian size, the data padded to an even length;
// an animation frame (ANMF) gives its duration in milliseconds in 24 bits after its position
// and size.
int64_t outputWebpMilliseconds(FILE* file, bool& still)
{
    still = false;
    unsigned char head[12];
    if (fread(head, 1, sizeof head, file) != sizeof head || memcmp(head, "RIFF", 4) != 0 ||
        memcmp(head + 8, "WEBP", 4) != 0)
        return 0;
    enum { frameHead = 16, durationAt = 12 };
    int64_t milliseconds = 0;
    unsigned char chunk[8 + frameHead];
    while (fread(chunk, 1, 8, file) == 8) {
        uint32_t size = outputLittle32(chunk + 4);
        if (memcmp(chunk, "ANMF", 4) == 0 && size >= frameHead) {
            if (fread(chunk + 8, 1, frameHead, file) != frameHead)
                break;
            const unsigned char* d = chunk + 8 + durationAt;
            milliseconds += d[0] | d[1] << 8 | d[2] << 16;
            size -= frameHead;
        } else if (memcmp(chunk, "VP8 ", 4) == 0 || memcmp(chunk, "VP8L", 4) == 0) {
            still = true;
        }
        if (fseeko(file, static_cast<off_t>(size) + (size & 1), SEEK_CUR) != 0)
            break;
    }
    return milliseconds;
}

// Reads the encoded temporary back and throws when it holds fewer frames than were written,
// or sound shorter than the pictures by more than a frame (where sound was encoded): an
// option ffmpeg took, or a fault of its, may have cut them while it still reported success.
void outputCheckEncoded(const std::string& path, const std::string& target, int64_t written, int32_t rateNum,
                        int32_t rateDen, bool sound)
{
    const std::string kept = ", so it was not put in place";
    OutputHolds holds;
    if (outputExtension(path) == ".webp") {
        // Its encoder joins repeated pictures into one that lasts longer: the frames are counted
        // by the time they last.
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr)
            throw WipesError(target, "the encoded file cannot be read back: " + errorText(errno));
        bool still;
        const int64_t ms = outputWebpMilliseconds(f, still);
        fclose(f);
        const double frames = floor(static_cast<double>(ms) * rateNum / (1000.0 * rateDen) + 0.5);
        holds.frames = still && ms == 0 ? 1 : static_cast<int64_t>(frames);
    } else {
        if (spawnFind("ffprobe").empty())
            throw WipesError(target, "ffprobe (part of ffmpeg) is not on PATH to read the encoded file back" + kept);
        static const char entries[] = "stream=index,codec_type,time_base:packet=stream_index,pts,duration";
        const FfmpegProbeRun run = ffmpegProbe(path, target, {"-show_entries", entries, "-of", "compact"});
        if (run.status != 0)
            throw WipesError(target, "the encoded file cannot be read back to count its frames" + kept +
                                           (run.lines.empty() ? "" : "\n  ffprobe: " + run.lines.front()));
        holds = outputParseHolds(run.report, rateNum, rateDen);
    }
    if (holds.frames < written)
        throw WipesError(target, "the encoded file holds only " + std::to_string(holds.frames) + " of the " +
                                       std::to_string(written) + " frames written" + kept);
    if (!sound)
        return;
    if (!holds.sound)
        throw WipesError(target, "the encoded file holds no sound, though the edit has it" + kept);
    const double frame = static_cast<double>(rateDen) / rateNum;
    const double pictures = static_cast<double>(written) * frame;
    if (holds.soundSeconds + frame < pictures) {
        char text[96];
        snprintf(text, sizeof text, "the encoded file holds %.2f s of sound for %.2f s of pictures", holds.soundSeconds,
                 pictures);
        throw WipesError(target, text + kept);
    }
}
