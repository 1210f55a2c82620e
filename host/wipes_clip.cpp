// wipes_clip.cpp -- clips read from files, natively or through ffmpeg, and clips in memory.
#include "wipes_clip.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "wipes_error.h"

// Hands out a clip's frames by index, from a file or from memory. FileClip's constructor picks the
// route: 8-bit 4:2:2 Y4M goes straight to a Y4mReader, the rest through an ffmpeg process whose
// output another Y4mReader parses, so frame() works alike for both. It holds one frame and moves
// forward only, which means callers must ask for indexes that do not decrease. finish() comes
// last, as it drops the reader of an ffmpeg clip.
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
    // The suffix must be given in lower case, since only the name's letters are folded.
    size_t n = strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

FileClip::FileClip(const std::string& path, int32_t framesNeeded, bool hold)
    : name_(path), framesNeeded_(framesNeeded), hold_(hold)
{
    // A pattern such as frames/%04d.png names no file of its own: ffmpeg resolves it.
    if (path.find('%') != std::string::npos) {
        // Tested before stat, which would fail on a pattern.
        openThroughFfmpeg("is an image sequence");
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw WipesError(path, "cannot open: " + errorText(errno));
    if (S_ISDIR(st.st_mode)) {
        ffmpegInputArguments(path);  // refuses a folder without images before ffmpeg is needed
        openThroughFfmpeg("is a folder of images");
        return;
    }
    FILE* stream = fopen(path.c_str(), "rb");
    if (stream == nullptr)
        throw WipesError(path, "cannot open: " + errorText(errno));
    static const char signature[] = "YUV4MPEG2";
    char head[sizeof signature - 1];
    size_t got = fread(head, 1, sizeof head, stream);
    bool y4m = got == sizeof head && memcmp(head, signature, sizeof head) == 0;
    // Either the signature or the extension is enough for the native route, so a damaged .y4m file
    // is not passed to ffmpeg.
    if (!y4m && !clipEndsWith(path, ".y4m")) {
        fclose(stream);
        openThroughFfmpeg("is not a Y4M file");
        return;
    }
    // The signature was consumed by the test above, and the reader needs it again.
    rewind(stream);
    openNative(stream);
}

void FileClip::openNative(FILE* stream)
{
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream, nullptr, _IOFBF, bufferSize);
    reader_ = std::make_unique<Y4mReader>(stream, name_);
    format_ = reader_->readHeader();
    // The chroma format is known only once the header is read, so the switch to ffmpeg can still
    // happen here. format_ is then replaced by the header of the decoded stream.
    if (!format_.native()) {
        reader_.reset();
        openThroughFfmpeg("is Y4M with chroma format " + format_.chroma + ", not 8-bit 4:2:2");
        return;
    }
    clipCheckFormat(format_, name_);
}

void FileClip::openThroughFfmpeg(const std::string& why)
{
    if (!ffmpegAvailable())
        throw WipesError(name_, why + ", and ffmpeg is not installed to decode it" + clipHowToConvert);
    info_ = probeFile(name_);
    haveInfo_ = true;
    ffmpeg_ = std::make_unique<FfmpegProcess>();
    ffmpeg_->startDecoder(name_, framesNeeded_, info_.interlaced() && info_.chroma420());
    // The reader takes over the decoder's output stream, while ffmpeg_ stays to report how the
    // process ended.
    reader_ = std::make_unique<Y4mReader>(ffmpeg_->release(), name_ + " (decoded by ffmpeg)");
    try {
        format_ = reader_->readHeader();
    } catch (const WipesError& e) {
        failWith(e);
    }
    clipCheckFormat(format_, name_);
}

// A Y4M file read directly says only its range and field order; its frames are counted by
// stepping over them in a stream of its own.
const ClipInfo& FileClip::info()
{
    // Probing or counting happens once; later calls return the stored result.
    if (haveInfo_)
        return info_;
    info_.codec = "rawvideo";
    info_.pixelFormat = "yuv422p";
    // Header words are translated to the names ffprobe uses, so callers can treat both routes
    // alike. Unknown values become empty.
    info_.range = format_.range == "FULL" ? "pc" : format_.range == "LIMITED" ? "tv" : "";
    info_.fieldOrder = format_.interlace == 't' ? "tt" : format_.interlace == 'b' ? "bb"
                       : format_.interlace == 'p' ? "progressive" : "";
    FILE* stream = fopen(name_.c_str(), "rb");
    if (stream == nullptr)
        throw WipesError(name_, "cannot open: " + errorText(errno));
    // Counting on a second stream leaves reader_ where it is, so info() may be called between
    // frames.
    Y4mReader counter(stream, name_);
    counter.readHeader();
    while (counter.skipFrame()) {
    }
    info_.frames = counter.framesRead();
    haveInfo_ = true;
    return info_;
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
    // Frames before index are read and dropped. An index at or before the current one reads
    // nothing and returns the frame held.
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
    // Reached when the clip ended too early. finish() runs first so that a failure of ffmpeg can
    // be reported instead of a short clip.
    if (currentIndex_ < index) {
        finish();
        if (currentIndex_ < 0)
            throw WipesError(name_, "has no frames");
        // With hold set, control falls through to the last frame read, so current_ has to survive
        // the read that found the end.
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
    // The reader goes before the process is ended, as in failWith.
    reader_.reset();
    if (ended_)
        ffmpeg_->finish(name_);
    else
        ffmpeg_->abandon();
    ffmpeg_.reset();
}

const Frame& MemoryClip::frame(int32_t index)
{
    // Clips in memory have no hold: an index past the end is refused. The index must not be
    // negative.
    if (index >= static_cast<int32_t>(frames_.size()))
        throw WipesError(name_, "has " + std::to_string(frames_.size()) + " frames, not " + std::to_string(index + 1));
    return frames_[static_cast<size_t>(index)];
}
