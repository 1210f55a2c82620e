// wipes_ffmpeg.cpp -- ffmpeg children for decoding inputs and encoding outputs.
#include "wipes_ffmpeg.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "wipes_error.h"
#include "wipes_guard.h"

// Runs ffmpeg as a child with a pipe between it and this program: a decoder delivers Y4M on
// stream(), an encoder takes it from there. The start functions build an argument list and pass it
// to start(), which makes the log, the pipe and the child. A decoder can also be fed by a second,
// forked child that sends it a head and then the rest of an open source. finish() is the regular
// end, which waits and turns the log into an error; abandon() kills the children and is what the
// destructor calls. Both set the pointers they close to null, so nothing is closed twice.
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
    // tolower is undefined for negative values, which the bytes of a non-ASCII name can be as
    // plain char; hence the cast.
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the extension in lower case and without its dot; "PNG" or ".png" would not match.
bool ffmpegIsImageExtension(const std::string& ext)
{
    static const char* const known[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "dpx",
                                        "exr", "tga", "ppm", "pgm", "webp"};
    for (const char* k : known)
        if (ext == k)
            return true;
    return false;
}

std::vector<std::string> ffmpegInputArguments(const std::string& path)
{
    struct stat st;
    // A file, a numbered pattern or a path that does not exist goes to ffmpeg unchanged, and
    // ffmpeg reports what is wrong with it.
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {"-i", path};
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        throw WipesError(path, "cannot read the folder: " + errorText(errno));
    std::map<std::string, int> byExtension;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        size_t dot = name.rfind('.');
        // Leaves out hidden files, "." and "..", and names without an extension.
        if (name[0] == '.' || dot == std::string::npos)
            continue;
        std::string ext = ffmpegLower(name.substr(dot + 1));
        // Lower case only decides whether it is an image; the count is kept under the spelling
        // found, because the glob minds case. Three .PNG and two .png files are two groups, and
        // "*.PNG" is read.
        if (ffmpegIsImageExtension(ext))
            byExtension[name.substr(dot + 1)]++;
    }
    closedir(dir);
    if (byExtension.empty())
        throw WipesError(path, "folder holds no image files to read as a sequence");
    // On a tie max_element keeps the first, and the map is sorted, so five .jpg and five .png
    // files are read as .jpg.
    auto most = std::max_element(byExtension.begin(), byExtension.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    // Glob metacharacters in the folder's own name would be read as a pattern; escape them.
    std::string folder;
    // For example "shots[2]" becomes "shots\[2\]"; unescaped it would match a folder named
    // "shots2".
    for (char c : path) {
        if (strchr("*?[]\\", c))
            folder.push_back('\\');
        folder.push_back(c);
    }
    return {"-f", "image2", "-pattern_type", "glob", "-i", folder + "/*." + most->first};
}

void FfmpegProcess::start(const std::vector<std::string>& argv, bool reading, int childInput)
{
    if (!ffmpegAvailable())
        throw WipesError(ffmpegProgram, "not found on PATH");
    // The file has no name to clean up and vanishes when closed. If a later step throws, log_
    // stays set and abandon() closes it.
    log_ = tmpfile();
    if (log_ == nullptr)
        throw WipesError("temporary file", "cannot be made: " + errorText(errno));
    int ends[2];
    // With close-on-exec no program started later inherits these ends; an encoder holding the
    // write end of its own input would never see it end.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw WipesError("pipe", "cannot be made: " + errorText(errno));
    ChildStreams streams;
    streams.error = fileno(log_);
    // ends[0] is the reading end and ends[1] the writing end, so a decoder writes to ends[1] and
    // we read from ends[0].
    int ours = reading ? ends[0] : ends[1];
    int theirs = reading ? ends[1] : ends[0];
    (reading ? streams.output : streams.input) = theirs;
    // Only a fed decoder has this input; the descriptor stays the caller's to close.
    if (reading && childInput >= 0)
        streams.input = childInput;
    try {
        child_ = spawnStart(argv, streams);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        throw;
    }
    // Our copy of the child's end must go. With it open, reading from a decoder would never reach
    // the end, and writing to a dead encoder would fill the pipe and block instead of failing.
    close(theirs);
    stream_ = fdopen(ours, reading ? "rb" : "wb");
    if (stream_ == nullptr) {
        // Kept now, because close and abandon may change errno.
        const int error = errno;
        close(ours);
        abandon();
        throw WipesError("pipe to ffmpeg", "cannot be opened: " + errorText(error));
    }
    static const size_t bufferSize = 1 << 20;
    // The buffer has to be set before the first read or write on the stream.
    setvbuf(stream_, nullptr, _IOFBF, bufferSize);
}

// Only the frames needed are decoded, so that ffmpeg ends by itself instead of on a pipe
// closed under it.
std::vector<std::string> FfmpegProcess::decoderArguments(const std::vector<std::string>& input, int32_t frames)
{
    // Order counts for ffmpeg: options before an input belong to it, and those after the last
    // input belong to the output.
    std::vector<std::string> argv = ffmpegCommon();
    argv.insert(argv.end(), input.begin(), input.end());
    // "0:v:0" is the first video stream of the first input, so sound and further streams are left
    // out; the frame count must follow "-frames:v" directly.
    for (const char* a : {"-map", "0:v:0", "-frames:v"})
        argv.push_back(a);
    argv.push_back(std::to_string(frames));
    for (const char* a : {"-f", "yuv4mpegpipe", "-pix_fmt", "yuv422p", "-"})
        argv.push_back(a);
    return argv;
}

void FfmpegProcess::startDecoder(const std::string& path, int32_t frames)
{
    start(decoderArguments(ffmpegInputArguments(path), frames), true);
}

// The feeding child: head, then everything source holds, into output; it ends when the
// source ends or ffmpeg closes its end.
static void ffmpegFeed(int source, const std::string& head, int output)
{
    static char buffer[1 << 16];
    bool ok = write(output, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ssize_t n;
    while (ok && (n = read(source, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the feeding just as the end of the source does.
        ok = n > 0;
        // write may take less than it was given: if 4096 of 65536 bytes go, the next round starts
        // at 4096. An interrupted write moves nothing and is tried again.
        for (ssize_t at = 0; ok && at < n;) {
            ssize_t w = write(output, buffer + at, static_cast<size_t>(n - at));
            ok = w > 0 || (w < 0 && errno == EINTR);
            at += w > 0 ? w : 0;
        }
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which are the
    // parent's to run and to flush.
    _exit(0);
}

void FfmpegProcess::startDecoderFed(int source, const std::string& head, int32_t frames)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        // The source belongs to this function from the call on, so it is closed on failure as
        // well.
        close(source);
        throw WipesError("pipe", "cannot be made: " + errorText(errno));
    }
    // Text still buffered at the fork would exist in both processes.
    fflush(nullptr);
    pid_t pid;
    {
        // The hold spans the fork and the recording of the pid, so the two count as one step.
        GuardHold hold;
        pid = fork();
        if (pid == 0) {
            guardForget();
            // Were the feeder to keep the reading end, its writes would never fail after ffmpeg
            // has gone, and it would block on a full pipe.
            close(ends[0]);
            ffmpegFeed(source, head, ends[1]);
        }
        if (pid > 0)
            guardChildAdd(pid);
    }
    // Saved before the closes below can change it.
    const int forkError = errno;
    // The feeder has its own copies. Without closing the writing end here, ffmpeg would not see
    // the end of its input when the feeder ends.
    close(source);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        throw WipesError("feeding process", "cannot be started: " + errorText(forkError));
    }
    // Recorded before start(), so that when it throws, abandon() still finds the feeder and stops
    // it.
    feeder_.pid = pid;
    feeder_.program = "feeder";
    try {
        start(decoderArguments({"-i", "pipe:0"}, frames), true, ends[0]);
    } catch (...) {
        close(ends[0]);
        throw;
    }
    // ffmpeg holds its own copy; ours would keep the feeder's pipe from breaking once ffmpeg ends.
    close(ends[0]);
}

void FfmpegProcess::startEncoder(const std::string& path, const std::string& codec)
{
    std::vector<std::string> argv = ffmpegCommon();
    for (const char* a : {"-f", "yuv4mpegpipe", "-i", "-"})
        argv.push_back(a);
    if (!codec.empty()) {
        argv.push_back("-c:v");
        argv.push_back(codec);
    }
    // The path may already exist, as the temporary file of VideoOutput does, and with -nostdin
    // ffmpeg cannot ask whether to overwrite it.
    argv.push_back("-y");
    argv.push_back(path);
    // Also marks this process as an encoder: finish() then takes any message at all for a failure.
    hidden_ = path;
    start(argv, false);
}

FILE* FfmpegProcess::release()
{
    // With stream_ null, finish() and abandon() leave the pipe alone and deal only with the
    // children; closing it is now up to the caller.
    FILE* s = stream_;
    stream_ = nullptr;
    return s;
}

std::vector<std::string> FfmpegProcess::messages()
{
    std::vector<std::string> lines;
    if (log_ == nullptr)
        return lines;
    // The child writes through the same file offset, so rewinding is right only once it has ended;
    // finish() waits before it calls this.
    fflush(log_);
    rewind(log_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, log_)) > 0)
        text.append(buffer, n);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // "[mp4 @ 0x5555...] " says which part of ffmpeg spoke, nothing a user needs.
        if (line.compare(0, 1, "[") == 0 && line.find(" @ ") != std::string::npos && line.find("] ") != std::string::npos)
            line = line.substr(line.find("] ") + 2);
        // The file ffmpeg writes is our temporary; the user knows it by the target's name.
        for (size_t t; !hidden_.empty() && (t = line.find(hidden_)) != std::string::npos;)
            line.replace(t, hidden_.size(), shown_);
        // Blank lines are dropped, so an empty result means that ffmpeg said nothing.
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

// Row order decides when a log holds several phrases: with both "No space left on device" and
// "Error closing file", the full disk is reported because its row comes first. Keep the specific
// rows above the general ones.
const FfmpegExplanation ffmpegExplanations[] = {
    {"matches no streams", "has no video stream to read frames from"},
    {"suitable output format", "the extension names no format ffmpeg can write; name the output .y4m, .mkv, .mp4, ..."},
    {"choose an output format", "the extension names no format ffmpeg can write; name the output .y4m, .mkv, .mp4, ..."},
    {"Could not find tag for codec", "this format cannot hold the codec chosen with --codec; choose another codec or "
                                     "another extension"},
    {"Unknown encoder", "ffmpeg has no encoder of the name --codec gives (ffmpeg -encoders lists them)"},
    {"No space left on device", "ffmpeg could not write the file: No space left on device"},
    {"File too large", "ffmpeg could not write the file: File too large"},
    {"Error writing trailer", "ffmpeg could not write the file"},
    {"Error closing file", "ffmpeg could not write the file"},
    {"Invalid data found when processing input", "ffmpeg cannot read it: it is damaged or of no format ffmpeg knows"},
};

}  // namespace

void FfmpegProcess::finish(const std::string& name)
{
    // The pipe is closed before the wait, because an encoder reads until its input ends and would
    // otherwise never exit.
    if (stream_) {
        bool failed = fclose(stream_) != 0;
        stream_ = nullptr;
        (void)failed;  // a broken pipe shows in ffmpeg's own result
    }
    if (child_.pid < 0)
        return;
    // messages() puts this name in place of the temporary path, so it is set before the log is
    // read.
    shown_ = name;
    int status = spawnWait(child_);
    if (feeder_.pid > 0) {
        kill(feeder_.pid, SIGTERM);  // the rest of its source is not needed
        spawnWait(feeder_);
    }
    const std::vector<std::string> lines = messages();
    // Closed before any of the throws below; the lines have been copied out by now.
    fclose(log_);
    log_ = nullptr;
    // An encoder that reports an error has not written the whole file, even when it exits 0
    // (as ffmpeg does when the disk fills while it writes the trailer).
    const bool failed = status != 0 || (!hidden_.empty() && !lines.empty());
    if (!failed)
        return;
    for (const FfmpegExplanation& e : ffmpegExplanations)
        for (const std::string& line : lines)
            if (line.find(e.phrase) != std::string::npos)
                throw WipesError(name, std::string(e.words) + "\n  ffmpeg: " + line);
    if (lines.empty())
        throw WipesError(name, "ffmpeg failed (exit status " + std::to_string(status) + ")");
    // With no matching row the last line stands for the failure.
    throw WipesError(name, "ffmpeg failed: " + lines.back());
}

void FfmpegProcess::abandon()
{
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    for (Child* c : {&child_, &feeder_}) {
        // The test matters beyond skipping idle entries: kill with 0 signals the whole process
        // group, and with -1 every process it may reach. The wait after it collects the child, so
        // that no zombie stays.
        if (c->pid > 0) {
            kill(c->pid, SIGTERM);
            spawnWait(*c);
        }
    }
    if (log_) {
        fclose(log_);
        log_ = nullptr;
    }
}
