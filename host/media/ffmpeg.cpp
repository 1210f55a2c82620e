// ffmpeg.cpp -- ffmpeg children for decoding inputs and encoding outputs.
#include "media/ffmpeg.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "wipes_error.h"

static const char ffmpegProgram[] = "ffmpeg";

bool ffmpegAvailable()
{
    return !spawnFind(ffmpegProgram).empty();
}

FfmpegProcess::~FfmpegProcess()
{
    abandon();
}

// The arguments every ffmpeg child starts with: no questions, no banner, errors only.
static std::vector<std::string> ffmpegCommon()
{
    return {ffmpegProgram, "-nostdin", "-hide_banner", "-loglevel", "error"};
}

static std::string ffmpegLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ffmpegIsImageExtension(const std::string& ext)
{
    static const char* const known[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "dpx",
                                        "exr", "tga", "ppm", "pgm", "webp"};
    for (const char* k : known)
        if (ext == k)
            return true;
    return false;
}

std::string ffmpegFilePath(const std::string& path)
{
    return path.compare(0, 1, "/") == 0 ? path : "./" + path;
}

std::vector<std::string> ffmpegInputArguments(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {"-i", ffmpegFilePath(path)};
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        throw WipesError(path, "cannot read the folder: " + errorText(errno));
    std::map<std::string, int> byExtension;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        size_t dot = name.rfind('.');
        if (name[0] == '.' || dot == std::string::npos)
            continue;
        std::string ext = ffmpegLower(name.substr(dot + 1));
        if (ffmpegIsImageExtension(ext))
            byExtension[name.substr(dot + 1)]++;
    }
    closedir(dir);
    if (byExtension.empty())
        throw WipesError(path, "folder holds no image files to read as a sequence");
    auto most = std::max_element(byExtension.begin(), byExtension.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    // Glob metacharacters in the folder's own name would be read as a pattern; escape them.
    std::string folder;
    for (char c : ffmpegFilePath(path)) {
        if (strchr("*?[]\\", c))
            folder.push_back('\\');
        folder.push_back(c);
    }
    return {"-f", "image2", "-pattern_type", "glob", "-i", folder + "/*." + most->first};
}

// Opens the read end of a second output: the child's descriptor 3 is the write end.
static FILE* ffmpegSidePipe(int& theirs)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw WipesError("pipe", "cannot be made: " + errorText(errno));
    FILE* ours = fdopen(ends[0], "rb");
    if (ours == nullptr) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        throw WipesError("pipe from ffmpeg", "cannot be opened: " + errorText(error));
    }
    theirs = ends[1];
    return ours;
}

void FfmpegProcess::start(const std::vector<std::string>& argv, bool reading, bool side)
{
    if (!ffmpegAvailable())
        throw WipesError(ffmpegProgram, "not found on PATH");
    log_ = tmpfile();
    if (log_ == nullptr)
        throw WipesError("temporary file", "cannot be made: " + errorText(errno));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw WipesError("pipe", "cannot be made: " + errorText(errno));
    ChildStreams streams;
    streams.error = fileno(log_);
    int ours = reading ? ends[0] : ends[1];
    int theirs = reading ? ends[1] : ends[0];
    (reading ? streams.output : streams.input) = theirs;
    try {
        if (side)
            side_ = ffmpegSidePipe(streams.extra);
        child_ = spawnStart(argv, streams);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        if (streams.extra >= 0)
            close(streams.extra);
        throw;
    }
    close(theirs);
    if (streams.extra >= 0)
        close(streams.extra);
    stream_ = fdopen(ours, reading ? "rb" : "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        close(ours);
        abandon();
        throw WipesError("pipe to ffmpeg", "cannot be opened: " + errorText(error));
    }
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream_, nullptr, _IOFBF, bufferSize);
    if (side_)
        setvbuf(side_, nullptr, _IOFBF, bufferSize);
}

// A plain conversion would interpolate 4:2:0 chroma rows across both fields, giving each
// field colour from the other; interl=1 scales each field's chroma on its own.
std::string ffmpegDecodedFilter(bool fieldAware)
{
    return fieldAware ? "scale=interl=1,format=yuv422p" : "format=yuv422p";
}

// Only the frames needed are decoded, so that ffmpeg ends by itself instead of on a pipe
// closed under it.
std::vector<std::string> FfmpegProcess::decoderArguments(const std::vector<std::string>& input, int32_t frames,
                                                         bool fieldAware, double from)
{
    std::vector<std::string> argv = ffmpegCommon();
    if (from >= 0) {
        // The time is the stream's own (seek_timestamp), not counted from the file's start,
        // which another stream (sound that starts first) may set.
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.6f", from);
        for (const char* a : {"-seek_timestamp", "1", "-ss"})
            argv.push_back(a);
        argv.push_back(seconds);
    }
    argv.insert(argv.end(), input.begin(), input.end());
    // Every decoded frame once, in the order of its timestamp, neither repeated nor dropped to
    // fill a rate: the clip's timing (timing.h) says which frame the edit takes at each tick.
    for (const char* a : {"-map", "0:v:0", "-fps_mode", "passthrough"})
        argv.push_back(a);
    if (frames >= 0) {
        argv.push_back("-frames:v");
        argv.push_back(std::to_string(frames));
    }
    argv.push_back("-vf");
    argv.push_back(ffmpegDecodedFilter(fieldAware));
    for (const char* a : {"-f", "yuv4mpegpipe", "-"})
        argv.push_back(a);
    return argv;
}

void FfmpegProcess::startDecoder(const std::string& path, int32_t frames, bool fieldAware, double from)
{
    hidden_ = ffmpegFilePath(path);
    start(decoderArguments(ffmpegInputArguments(path), frames, fieldAware, from), true);
}

namespace {

// The muxers of the video containers by the extensions that name them, as ffmpeg itself would
// pick them from a file's name (.m4v is the iPod form of MP4).
struct FfmpegMuxer {
    const char* extension;  // lower case, without dot
    const char* name;
    bool seeks;  // goes back at its end to write its index (MOV and MP4's moov): a pipe cannot take it
};

const FfmpegMuxer ffmpegMuxers[] = {
    {"mkv", "matroska", false}, {"webm", "webm", false},  {"mov", "mov", true},     {"mp4", "mp4", true},
    {"m4v", "ipod", true},      {"3gp", "3gp", true},     {"3g2", "3g2", true},     {"f4v", "f4v", true},
    {"mxf", "mxf", false},      {"avi", "avi", false},    {"nut", "nut", false},    {"ts", "mpegts", false},
    {"m2ts", "mpegts", false},  {"mts", "mpegts", false}, {"m2t", "mpegts", false}, {"mpg", "mpeg", false},
    {"mpeg", "mpeg", false},    {"vob", "vob", false},    {"flv", "flv", false},    {"ogv", "ogg", false},
    {"ogg", "ogg", false},      {"asf", "asf", false},    {"wmv", "asf", false},    {"dv", "dv", false},
    {"gif", "gif", false},      {"webp", "webp", false},  {"apng", "apng", false},  {"ivf", "ivf", false},
    {"h264", "h264", false},    {"264", "h264", false},   {"hevc", "hevc", false},  {"h265", "hevc", false},
    {"265", "hevc", false},
};

const FfmpegMuxer* ffmpegMuxerFor(const std::string& target)
{
    const size_t slash = target.rfind('/'), dot = target.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string ext = ffmpegLower(target.substr(dot + 1));
    for (const FfmpegMuxer& m : ffmpegMuxers)
        if (ext == m.extension)
            return &m;
    return nullptr;
}

}  // namespace

bool ffmpegWritesFragmented(const std::string& target, bool pipe)
{
    const FfmpegMuxer* muxer = ffmpegMuxerFor(target);
    return pipe && muxer && muxer->seeks;
}

void FfmpegProcess::startEncoder(const std::string& path, const std::string& target, bool pipe,
                                 const std::vector<std::string>& options, const std::vector<std::string>& side)
{
    startWriter({"-f", "yuv4mpegpipe", "-i", "-"}, path, target, pipe, options, side);
}

void FfmpegProcess::startJoiner(const std::string& list, const std::string& path, const std::string& target, bool pipe,
                                const std::vector<std::string>& options)
{
    // The list names every piece by its absolute path, which the demuxer's safe mode refuses.
    startWriter({"-f", "concat", "-safe", "0", "-i", ffmpegFilePath(list)}, path, target, pipe, options);
}

void FfmpegProcess::startWriter(const std::vector<std::string>& input, const std::string& path,
                                const std::string& target, bool pipe, const std::vector<std::string>& options,
                                const std::vector<std::string>& side)
{
    std::vector<std::string> argv = ffmpegCommon();
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), options.begin(), options.end());
    // The muxer is named, not guessed from the file's name: a device or pipe written directly
    // has a name of its own (/dev/full behind full.mkv). An extension the table does not know
    // is left to ffmpeg, which guesses from the temporary's name, the target's extension.
    const FfmpegMuxer* muxer = ffmpegMuxerFor(target);
    if (muxer) {
        argv.push_back("-f");
        argv.push_back(muxer->name);
    }
    // Fragments, each with its own index, and an empty index up front, so that nothing is
    // written back into.
    streamed_ = ffmpegWritesFragmented(target, pipe);
    if (streamed_)
        for (const char* a : {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"})
            argv.push_back(a);
    hidden_ = ffmpegFilePath(path);
    argv.push_back("-y");
    argv.push_back(hidden_);
    // Each frame of the second output is flushed to the program as it is made: the program
    // waits for it to draw the frames the encoder waits for.
    if (!side.empty()) {
        argv.insert(argv.end(), side.begin(), side.end());
        for (const char* a : {"-flush_packets", "1", "-f", "yuv4mpegpipe", "pipe:3"})
            argv.push_back(a);
    }
    encoding_ = true;
    start(argv, false, !side.empty());
}

// ffmpeg's lines in text, without their "[part @ address]" prefix (which part of ffmpeg spoke,
// nothing a user needs) and with hidden, the file an encoder writes, named as shown.
static std::vector<std::string> ffmpegLines(const std::string& text, const std::string& hidden,
                                            const std::string& shown)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        while (line.compare(0, 1, "[") == 0 && line.find(" @ ") != std::string::npos &&
               line.find("] ") != std::string::npos)
            line = line.substr(line.find("] ") + 2);
        // The search goes on after each name put in, which may hold the one it replaces.
        for (size_t t = 0; !hidden.empty() && (t = line.find(hidden, t)) != std::string::npos; t += shown.size())
            line.replace(t, hidden.size(), shown);
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

namespace {

// What ffmpeg's messages mean, in the program's words: the first row whose phrase one of the
// lines holds explains the failure, and that line follows as ffmpeg's own.
struct FfmpegExplanation {
    const char* phrase;
    const char* words;
};

const FfmpegExplanation ffmpegExplanations[] = {
    {"matches no streams", "has no video stream to read frames from"},
    {"suitable output format", "the extension names no format ffmpeg can write; name the output .y4m, .mkv, .mp4, ..."},
    {"choose an output format", "the extension names no format ffmpeg can write; name the output .y4m, .mkv, .mp4, ..."},
    {"Could not find tag for codec", "this format cannot hold the codec chosen with --codec; choose another codec or "
                                     "another extension"},
    {"Unknown encoder", "ffmpeg has no encoder of the name --codec gives, or that this output needs "
                        "(ffmpeg -encoders lists those it has)"},
    {"Unrecognized option", "ffmpeg takes no option of a name --codec-opt gives (ffmpeg -h encoder=NAME lists an "
                            "encoder's options)"},
    {"Error setting option", "the encoder refuses a value --codec-opt gives (ffmpeg -h encoder=NAME lists what it "
                             "takes)"},
    {"No space left on device", "ffmpeg could not write the file: No space left on device"},
    {"File too large", "ffmpeg could not write the file: File too large"},
    {"Error writing trailer", "ffmpeg could not write the file"},
    {"Error closing file", "ffmpeg could not write the file"},
    {"Invalid data found when processing input", "ffmpeg cannot read it: it is damaged or of no format ffmpeg knows"},
    {"Error while opening encoder", "the encoder cannot start with these settings (--codec, --codec-opt, or the "
                                    "clips' size, rate or pixel format)"},
    {"Unsupported frame rate", "this format does not take the clips' frame rate (--codec-opt strict=unofficial "
                               "writes it anyway); write .mov or .mkv, or choose the format's rate"},
};

// Throws WipesError(name, ...) for a failed run of program that wrote lines: the first
// explanation that fits (else that program failed), with program's first line after it, which
// names the cause (later lines say what failed for it), and the line the explanation fits
// when that is another.
[[noreturn]] void ffmpegFail(const std::string& name, const char* program, std::vector<std::string> lines, int status)
{
    // ffmpeg's note that it held back copies of a line says nothing of its own.
    auto repeated = [](const std::string& l) { return l.find("Last message repeated") != std::string::npos; };
    lines.erase(std::remove_if(lines.begin(), lines.end(), repeated), lines.end());
    const std::string quote = std::string("\n  ") + program + ": ";
    for (const FfmpegExplanation& e : ffmpegExplanations)
        for (const std::string& line : lines)
            if (line.find(e.phrase) != std::string::npos)
                throw WipesError(name, e.words + quote + lines.front() + (line != lines.front() ? quote + line : ""));
    if (lines.empty())
        throw WipesError(name, std::string(program) + " failed (exit status " + std::to_string(status) + ")");
    throw WipesError(name, std::string(program) + " failed" + quote + lines.front());
}

}  // namespace

static const char ffmpegProbeProgram[] = "ffprobe";

namespace {

// One ffprobe child, its report and complaints going to files, not pipes: ffprobe may write
// more than a pipe holds before it ends, and nothing reads them until then. A child not
// finished is waited for when it is destroyed.
class FfmpegProbeChild {
public:
    FfmpegProbeChild(const std::string& path, const std::string& shown, const std::vector<std::string>& query)
        : path_(path), shown_(shown)
    {
        if (spawnFind(ffmpegProbeProgram).empty())
            throw WipesError(shown, std::string(ffmpegProbeProgram) +
                                        " (part of ffmpeg) is not on PATH to tell what the clip holds");
        std::vector<std::string> argv = {ffmpegProbeProgram, "-hide_banner", "-loglevel", "error"};
        argv.insert(argv.end(), query.begin(), query.end());
        for (const std::string& a : ffmpegInputArguments(path))
            argv.push_back(a);
        out_ = tmpfile();
        err_ = tmpfile();
        if (out_ == nullptr || err_ == nullptr) {
            close();
            throw WipesError("temporary file", "cannot be made: " + errorText(errno));
        }
        ChildStreams streams;
        streams.output = fileno(out_);
        streams.error = fileno(err_);
        try {
            child_ = spawnStart(argv, streams);
        } catch (...) {
            close();
            throw;
        }
    }
    ~FfmpegProbeChild()
    {
        if (child_.pid > 0)
            spawnWait(child_);
        close();
    }
    FfmpegProbeChild(const FfmpegProbeChild&) = delete;
    FfmpegProbeChild& operator=(const FfmpegProbeChild&) = delete;

    FfmpegProbeRun finish()
    {
        FfmpegProbeRun run;
        run.status = spawnWait(child_);
        run.report = readAll(out_);
        // ffprobe starts its complaints with the input's name, which the message names already.
        run.lines = ffmpegLines(readAll(err_), ffmpegFilePath(path_), shown_);
        for (std::string& line : run.lines)
            if (line.compare(0, shown_.size() + 2, shown_ + ": ") == 0)
                line = line.substr(shown_.size() + 2);
        return run;
    }

private:
    static std::string readAll(FILE* f)
    {
        std::string text;
        char buffer[4096];
        size_t n;
        rewind(f);
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        return text;
    }
    void close()
    {
        if (out_)
            fclose(out_);
        if (err_)
            fclose(err_);
        out_ = err_ = nullptr;
    }

    std::string path_, shown_;
    FILE* out_ = nullptr;
    FILE* err_ = nullptr;
    Child child_;
};

const std::vector<std::string> ffmpegStreamQuery = {
    "-show_entries",
    "stream=index,codec_type,codec_name,profile,pix_fmt,bits_per_raw_sample,bit_rate,color_primaries,"
    "color_transfer,color_space,color_range,field_order,r_frame_rate,start_time,sample_rate,"
    "channels,channel_layout:stream_tags=timecode:format=format_name:format_tags=timecode"};
const std::vector<std::string> ffmpegPacketQuery = {"-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                                                    "-of", "csv"};

std::string ffmpegReportOf(FfmpegProbeChild& child, const std::string& shown)
{
    const FfmpegProbeRun run = child.finish();
    if (run.status != 0)
        ffmpegFail(shown, ffmpegProbeProgram, run.lines, run.status);
    return run.report;
}

}  // namespace

FfmpegProbeRun ffmpegProbe(const std::string& path, const std::string& shown, const std::vector<std::string>& query)
{
    FfmpegProbeChild child(path, shown, query);
    return child.finish();
}

std::string ffmpegProbeReport(const std::string& path, const std::string& shown)
{
    FfmpegProbeChild child(path, shown, ffmpegStreamQuery);
    return ffmpegReportOf(child, shown);
}

std::string ffmpegPacketReport(const std::string& path, const std::string& shown)
{
    FfmpegProbeChild child(path, shown, ffmpegPacketQuery);
    return ffmpegReportOf(child, shown);
}

namespace {

// A clip's two ffprobe runs, side by side.
struct FfmpegProbePair {
    FfmpegProbeChild streams, packets;
    FfmpegProbePair(const std::string& path, const std::string& shown)
        : streams(path, shown, ffmpegStreamQuery), packets(path, shown, ffmpegPacketQuery)
    {
    }
};

// The runs started ahead by ffmpegProbeAhead, by path and name, until their clip is opened; any
// left over are waited for when the program ends.
std::map<std::pair<std::string, std::string>, std::unique_ptr<FfmpegProbePair>> ffmpegProbesAhead;

}  // namespace

void ffmpegProbeAhead(const std::string& path, const std::string& shown)
{
    struct stat st;
    const std::pair<std::string, std::string> key(path, shown);
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ffmpegProbesAhead.count(key) != 0 ||
        spawnFind(ffmpegProbeProgram).empty())
        return;
    ffmpegProbesAhead[key] = std::make_unique<FfmpegProbePair>(path, shown);
}

void ffmpegProbeReports(const std::string& path, const std::string& shown, std::string& streams, std::string& packets)
{
    std::unique_ptr<FfmpegProbePair> pair;
    const auto ahead = ffmpegProbesAhead.find(std::make_pair(path, shown));
    if (ahead != ffmpegProbesAhead.end()) {
        pair = std::move(ahead->second);
        ffmpegProbesAhead.erase(ahead);
    } else {
        pair = std::make_unique<FfmpegProbePair>(path, shown);
    }
    streams = ffmpegReportOf(pair->streams, shown);
    packets = ffmpegReportOf(pair->packets, shown);
}

FILE* FfmpegProcess::release()
{
    FILE* s = stream_;
    stream_ = nullptr;
    return s;
}

FILE* FfmpegProcess::releaseSide()
{
    FILE* s = side_;
    side_ = nullptr;
    return s;
}

std::vector<std::string> FfmpegProcess::messages()
{
    if (log_ == nullptr)
        return {};
    fflush(log_);
    rewind(log_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, log_)) > 0)
        text.append(buffer, n);
    // The file ffmpeg reads or writes is named as the user knows it: the target's name for our
    // temporary, a clip's without the "./" it was given behind.
    return ffmpegLines(text, hidden_, shown_);
}

void FfmpegProcess::finish(const std::string& name)
{
    if (stream_) {
        bool failed = fclose(stream_) != 0;
        stream_ = nullptr;
        (void)failed;  // a broken pipe shows in ffmpeg's own result
    }
    if (side_) {
        fclose(side_);
        side_ = nullptr;
    }
    if (child_.pid < 0)
        return;
    shown_ = name;
    int status = spawnWait(child_);
    const std::vector<std::string> lines = messages();
    fclose(log_);
    log_ = nullptr;
    // An encoder that reports an error has not written the whole file, even when it exits 0
    // (as ffmpeg does when the disk fills while it writes the trailer).
    const bool failed = status != 0 || (encoding_ && !lines.empty());
    if (!failed)
        return;
    ffmpegFail(name, "ffmpeg", lines, status);
}

void FfmpegProcess::abandon()
{
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (side_) {
        fclose(side_);
        side_ = nullptr;
    }
    if (child_.pid > 0) {
        kill(child_.pid, SIGTERM);
        spawnWait(child_);
    }
    if (log_) {
        fclose(log_);
        log_ = nullptr;
    }
}
