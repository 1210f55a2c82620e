// output.cpp -- temporary files renamed into place, and Y4M or ffmpeg-encoded outputs.
#include "media/output.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wipes_error.h"
#include "wipes_guard.h"

static std::string outputExtension(const std::string& target);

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
        path = link[0] == '/' || outputFolder(path) == "." ? std::string(link) : outputFolder(path) + link;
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

static std::string outputExtension(const std::string& target)
{
    size_t slash = target.rfind('/');
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return target.substr(dot);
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

TempFile::TempFile(std::string target) : target_(std::move(target))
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
        openDirect(resolved);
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

void TempFile::openDirect(const std::string& where)
{
    stream_ = fopen(where.c_str(), "wb");
    if (stream_ == nullptr)
        throw WipesError(target_, "cannot open for writing: " + errorText(errno));
    path_ = where;
    direct_ = true;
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
    return target;
}

VideoOutput::VideoOutput(const std::string& target, const ClipFormat& format,
                         const std::vector<std::string>& encoderOptions)
    : temp_(outputVideoTarget(target))
{
    if (outputNeedsFfmpeg(target)) {
        if (!ffmpegAvailable())
            throw WipesError(target, "only .y4m is written without ffmpeg, which is not installed; "
                                     "write a .y4m file, or install ffmpeg");
        temp_.close();  // ffmpeg writes the temporary file itself
        ffmpeg_ = std::make_unique<FfmpegProcess>();
        ffmpeg_->startEncoder(temp_.path(), encoderOptions);
        writer_ = std::make_unique<Y4mWriter>(ffmpeg_->stream(), target + " (the pipe to ffmpeg)");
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

void VideoOutput::write(const Frame& frame)
{
    settle();
    try {
        writer_->writeFrame(frame);
    } catch (const WipesError&) {
        if (ffmpeg_)
            ffmpeg_->finish(target());
        throw;
    }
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

void VideoOutput::commit()
{
    settle();
    if (ffmpeg_)
        ffmpeg_->finish(target());
    temp_.commit();
}
