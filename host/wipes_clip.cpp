// wipes_clip.cpp -- clips read from files, natively or through ffmpeg, and clips in memory.
#include "wipes_clip.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "wipes_error.h"

static const char clipHowToConvert[] =
    "; install ffmpeg, or convert it to 8-bit 4:2:2 Y4M first "
    "(for instance: ffmpeg -i INPUT -pix_fmt yuv422p OUTPUT.y4m)";

void clipCheckFormat(const Y4mFormat& f, const std::string& name)
{
    if (f.width > clipMaxSide || f.height > clipMaxSide)
        throw WipesError(name, "frames of " + f.sizeText() + " are too large: a field record holds at most " +
                                   std::to_string(clipMaxSide) + " pixels a side");
    if (f.width % 2 != 0)
        throw WipesError(name, "frames of " + f.sizeText() +
                                   " have an odd width, which 4:2:2 chroma pairs cannot cover");
}

static bool clipEndsWith(const std::string& s, const char* suffix)
{
    size_t n = strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The first bytes of the stream on fd, read without buffering beyond them, so that whoever
// reads on (our reader, or ffmpeg through a feeder) can be given them and the rest whole.
static std::string clipSniff(int fd, size_t count, const std::string& name)
{
    std::string head(count, 0);
    size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, &head[got], count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw WipesError(name, "cannot read: " + errorText(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head;
}

static const char clipStandardInput[] = "standard input";

FileClip::FileClip(const std::string& path, int32_t framesNeeded, bool hold)
    : name_(path == "-" ? clipStandardInput : path), framesNeeded_(framesNeeded), hold_(hold)
{
    // A pattern such as frames/%04d.png names no file of its own: ffmpeg resolves it.
    if (path.find('%') != std::string::npos) {
        openThroughFfmpeg("is an image sequence");
        return;
    }
    int fd = 0;
    if (path != "-") {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            throw WipesError(path, "cannot open: " + errorText(errno));
        if (S_ISDIR(st.st_mode)) {
            ffmpegInputArguments(path);  // refuses a folder without images before ffmpeg is needed
            openThroughFfmpeg("is a folder of images");
            return;
        }
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw WipesError(path, "cannot open: " + errorText(errno));
    }
    static const char signature[] = "YUV4MPEG2";
    std::string head;
    try {
        head = clipSniff(fd, sizeof signature - 1, name_);
    } catch (...) {
        close(fd);
        throw;
    }
    struct stat st;
    const bool named = path != "-" && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (head == signature || clipEndsWith(path, ".y4m")) {
        FILE* stream = fdopen(fd, "rb");
        if (stream == nullptr) {
            const int error = errno;
            close(fd);
            throw WipesError(name_, "cannot read: " + errorText(error));
        }
        openNative(stream, head, named);
        return;
    }
    if (named) {
        close(fd);  // ffmpeg opens the file itself, and may seek in it
        openThroughFfmpeg("is not a Y4M file");
        return;
    }
    openThroughFfmpeg("is not a Y4M stream", fd, head);
}

void FileClip::openNative(FILE* stream, const std::string& head, bool seekable)
{
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream, nullptr, _IOFBF, bufferSize);
    reader_ = std::make_unique<Y4mReader>(stream, name_, head);
    format_ = reader_->readHeader();
    if (!format_.native()) {
        // ffmpeg opens a file by name again; the bytes of a pipe are gone into our buffer.
        const std::string why = "is Y4M with chroma format " + format_.chroma + ", not 8-bit 4:2:2";
        reader_.reset();
        if (!seekable)
            throw WipesError(name_, why + "; from a pipe only 8-bit 4:2:2 Y4M is read" + clipHowToConvert);
        openThroughFfmpeg(why);
        return;
    }
    clipCheckFormat(format_, name_);
}

void FileClip::openThroughFfmpeg(const std::string& why, int source, const std::string& head)
{
    if (!ffmpegAvailable()) {
        if (source >= 0)
            close(source);
        throw WipesError(name_, why + ", and ffmpeg is not installed to decode it" + clipHowToConvert);
    }
    ffmpeg_ = std::make_unique<FfmpegProcess>();
    if (source >= 0)
        ffmpeg_->startDecoderFed(source, head, framesNeeded_);
    else
        ffmpeg_->startDecoder(name_, framesNeeded_);
    reader_ = std::make_unique<Y4mReader>(ffmpeg_->release(), name_ + " (decoded by ffmpeg)");
    try {
        format_ = reader_->readHeader();
    } catch (const WipesError& e) {
        failWith(e);
    }
    clipCheckFormat(format_, name_);
}

// An error in the stream from ffmpeg usually means ffmpeg failed: its own message says why.
void FileClip::failWith(const std::exception& error)
{
    if (ffmpeg_) {
        reader_.reset();
        ffmpeg_->finish(name_);
    }
    throw WipesError("", error.what());
}

const Frame& FileClip::frame(int32_t index)
{
    while (currentIndex_ < index && !ended_) {
        bool got;
        try {
            got = reader_->readFrame(current_);
        } catch (const std::bad_alloc&) {
            throw WipesError(name_, "not enough memory for frames of " + format_.sizeText());
        } catch (const WipesError& e) {
            failWith(e);
        }
        if (got)
            currentIndex_++;
        else
            ended_ = true;
    }
    if (currentIndex_ < index) {
        finish();
        if (currentIndex_ < 0)
            throw WipesError(name_, "has no frames");
        if (!hold_)
            throw WipesError(name_, "has " + std::to_string(currentIndex_ + 1) + " frames, the transition needs " +
                                        std::to_string(framesNeeded_) +
                                        " (give --hold to repeat its last frame, or a smaller --length)");
    }
    return current_;
}

// A clip read to its end reports how ffmpeg ended; one left early needs nothing more from it.
void FileClip::finish()
{
    if (!ffmpeg_)
        return;
    reader_.reset();
    if (ended_)
        ffmpeg_->finish(name_);
    else
        ffmpeg_->abandon();
    ffmpeg_.reset();
}

PickedClip::PickedClip(FrameSource& source, const std::vector<int32_t>& indices)
    : name_(source.name()), format_(source.format()), indices_(indices)
{
    for (int32_t index : indices_)
        frames_.push_back(source.frame(index));
    source.finish();
}

const Frame& PickedClip::frame(int32_t index)
{
    for (size_t i = 0; i < indices_.size(); i++)
        if (indices_[i] == index)
            return frames_[i];
    throw WipesError(name_, "frame " + std::to_string(index) + " was not read");
}
