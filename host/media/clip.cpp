// clip.cpp -- clips read from files, natively or through ffmpeg, and clips in memory.
#include "media/clip.h"
#include "media/output.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

#include "wipes_error.h"
#include "wipes_fd.h"

static const char clipHowToConvert[] =
    "; install ffmpeg, or convert it to 8-bit 4:2:2 Y4M first "
    "(for instance: ffmpeg -i INPUT -pix_fmt yuv422p OUTPUT.y4m)";

void clipCheckFormat(const ClipFormat& f, const std::string& name)
{
    if (f.width > clipMaxSide || f.height > clipMaxSide)
        throw WipesError(name, "frames of " + f.sizeText() + " are too large: a field record holds at most " +
                                   std::to_string(clipMaxSide) + " pixels a side");
    if (f.width % 2 != 0)
        throw WipesError(name, "frames of " + f.sizeText() +
                                   " have an odd width, which 4:2:2 chroma pairs cannot cover");
}

// ffmpeg reads the rate of a stream timed in milliseconds (Matroska, WebM) as a near fraction,
// 19001/317 for 59.94: a rate within a ten-thousandth of a rate of 1001 parts is taken as that
// rate, so that it matches the other clips', counts drop-frame timecode and places sound at it.
static void clipStandardRate(ClipFormat& f)
{
    static const int32_t thousandths[] = {24000, 30000, 48000, 60000, 120000};
    if (f.rateNum <= 0 || f.rateDen <= 0 || f.rateDen == 1001)
        return;
    const double rate = static_cast<double>(f.rateNum) / f.rateDen;
    for (int32_t num : thousandths)
        if (fabs(rate * 1001 / num - 1) < 1e-4)
            f.rateNum = num, f.rateDen = 1001;
}

static std::string clipNotNative(const ClipFormat& format)
{
    return "is Y4M with chroma format " + format.chroma + ", not 8-bit 4:2:2";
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
// reads on (our reader, or the temporary copy of a pipe) can be given them and the rest whole.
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

// Done with a pipe read to its end. The standard input is not closed but pointed at /dev/null:
// a free descriptor 0 would be taken by the next file opened, which children would then get
// as their standard input.
static void clipRelease(int fd)
{
    if (fd != STDIN_FILENO) {
        close(fd);
        return;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
}

static const char clipStandardInput[] = "standard input";

FileClip::Descriptor::~Descriptor()
{
    if (fd >= 0)
        close(fd);
}

void clipProbeAhead(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (!clipEndsWith(path, ".y4m"))
            ffmpegProbeAhead(path, path);
}

FileClip::FileClip(const std::string& path, int32_t framesNeeded, bool hold, int32_t rateNum, int32_t rateDen)
    : name_(path == "-" ? clipStandardInput : path), source_(path), framesNeeded_(framesNeeded),
      readTo_(framesNeeded), hold_(hold),
      conformNum_(rateNum), conformDen_(rateDen)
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
        clipRelease(fd);
        throw;
    }
    struct stat st;
    const bool named = path != "-" && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool y4m = head == signature || clipEndsWith(path, ".y4m");
    if (!named) {
        openSpooled(fd, head, y4m);
        return;
    }
    if (!y4m) {
        close(fd);  // ffmpeg opens the file itself, and may seek in it
        openThroughFfmpeg("is not a Y4M file");
        return;
    }
    FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        throw WipesError(name_, "cannot read: " + errorText(error));
    }
    openNative(stream, head);
}

// A file without a name in the temporary folder (TMPDIR, else /tmp), so that it goes with the
// program whatever ends it: made nameless where the file system can (O_TMPFILE), else named
// and removed at once.
static int clipSpoolFile(const std::string& name)
{
    const std::string folder = outputTemporaryFolder();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string path = folder + "/.wipes-XXXXXX";
        fd = mkostemp(&path[0], O_CLOEXEC);
        if (fd >= 0)
            unlink(path.c_str());
    }
    if (fd < 0)
        throw WipesError(name, "cannot be copied into a temporary file in " + folder + ": " + errorText(errno));
    return fd;
}

// Copies head and then the rest of source into spool, leaving spool at its start.
static void clipCopy(int source, const std::string& head, int spool, const std::string& name)
{
    static const size_t chunk = 1 << 16;
    std::vector<char> buffer(chunk);
    bool written = fdWriteAll(spool, head.data(), head.size());
    ssize_t n;
    while (written && (n = read(source, buffer.data(), chunk)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw WipesError(name, "cannot read: " + errorText(errno));
        written = fdWriteAll(spool, buffer.data(), static_cast<size_t>(n));
    }
    if (!written)
        throw WipesError(name, "cannot be copied into a temporary file: " + errorText(errno));
    if (lseek(spool, 0, SEEK_SET) != 0)
        throw WipesError(name, "cannot read its temporary copy: " + errorText(errno));
}

// The header of the Y4M file open on fd (at its start), and its frames, stepped over in a
// stream of its own when they are 8-bit 4:2:2 (-1 else: ffmpeg reads the others); fd is left
// at its start.
static int32_t clipCountFrames(int fd, const std::string& name, ClipFormat& format)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* stream = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        if (copy >= 0)
            close(copy);
        throw WipesError(name, "cannot read its temporary copy: " + errorText(error));
    }
    int32_t frames = -1;
    {
        Y4mReader counter(stream, name);
        format = counter.readHeader();
        if (format.native()) {
            while (counter.skipFrame()) {
            }
            frames = counter.framesRead();
        }
    }
    if (lseek(fd, 0, SEEK_SET) != 0)
        throw WipesError(name, "cannot read its temporary copy: " + errorText(errno));
    return frames;
}

// A pipe can be read once, but the edit needs the clip's length before its first frame (the
// transition sits at A's end) and ffprobe needs a look of its own: the clip is spooled into a
// temporary file and read from there like a file.
void FileClip::openSpooled(int fd, const std::string& head, bool y4m)
{
    int spool = -1;
    try {
        spool = clipSpoolFile(name_);
        clipCopy(fd, head, spool, name_);
    } catch (...) {
        clipRelease(fd);
        if (spool >= 0)
            close(spool);
        throw;
    }
    clipRelease(fd);
    if (!y4m) {
        keepSpool(spool);
        openThroughFfmpeg("is not a Y4M stream");
        return;
    }
    ClipFormat format;
    try {
        counted_ = clipCountFrames(spool, name_, format);
    } catch (...) {
        close(spool);
        throw;
    }
    if (!format.native()) {
        keepSpool(spool);
        openThroughFfmpeg(clipNotNative(format));
        return;
    }
    FILE* stream = fdopen(spool, "rb");
    if (stream == nullptr) {
        const int error = errno;
        close(spool);
        throw WipesError(name_, "cannot read its temporary copy: " + errorText(error));
    }
    openNative(stream, "");
}

void FileClip::openNative(FILE* stream, const std::string& head)
{
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream, nullptr, _IOFBF, bufferSize);
    reader_ = std::make_unique<Y4mReader>(stream, name_, head);
    format_ = reader_->readHeader();
    if (!format_.native()) {
        reader_.reset();
        openThroughFfmpeg(clipNotNative(format_));  // ffmpeg opens the file by name again
        return;
    }
    clipCheckFormat(format_, name_);
}

// /proc names every open file of the program, the nameless copy of a pipe too; each opening
// of that name is a file of its own, read from its start and sought as ffmpeg needs (MOV's
// index at its end), where a pipe handed over as a standard input is read once, forward only.
void FileClip::keepSpool(int spool)
{
    spool_.fd = spool;
    source_ = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(spool);
}

void FileClip::openThroughFfmpeg(const std::string& why)
{
    if (!ffmpegAvailable())
        throw WipesError(name_, why + ", and ffmpeg is not installed to decode it" + clipHowToConvert);
    // The decoder starts beside the probes: its header, which the edit waits for, takes longer
    // than they do. Begun before they say the clip is interlaced 4:2:0, whose chroma is
    // converted field by field, it starts again for one.
    startDecoding(0, false);
    info_ = probeFile(source_, name_);
    haveInfo_ = true;
    if (info_.interlaced() && info_.chroma420()) {
        reader_.reset();
        ffmpeg_->abandon();
        startDecoding(0, false);
    }
    headerDue_ = true;
}

void FileClip::settleHeader()
{
    if (!headerDue_)
        return;
    headerDue_ = false;
    readHeader();
    conformTiming();
    clipCheckFormat(format_, name_);
}

// A rate given as rateNum / rateDen, or below one frame a second or past 240 (no rate a camera
// records at, but what a stream timed in fine ticks may report), is none.
static bool clipPlausibleRate(int32_t num, int32_t den)
{
    return num > 0 && den > 0 && static_cast<int64_t>(num) >= den && static_cast<int64_t>(num) <= 240LL * den;
}

// Frames taken one for one where each shown frame has a tick of its own at the rate the decoder
// states. Otherwise the clip's rate varies, and it is conformed by its frames' times to the rate
// asked for, else to its nominal rate: the rate its frame times fall on, where ffprobe gives a
// plausible one, else the decoder's.
void FileClip::conformTiming()
{
    TimingConform c = timingConform(info_.shown, format_.rateNum, format_.rateDen);
    if (!c.ticks.empty()) {
        ClipFormat rate = format_;
        if (clipPlausibleRate(conformNum_, conformDen_))
            rate.rateNum = conformNum_, rate.rateDen = conformDen_;
        else if (clipPlausibleRate(info_.baseRateNum, info_.baseRateDen))
            rate.rateNum = info_.baseRateNum, rate.rateDen = info_.baseRateDen;
        clipStandardRate(rate);
        c = timingConform(info_.shown, rate.rateNum, rate.rateDen);
        takenNum_ = rate.rateNum, takenDen_ = rate.rateDen;
        format_.rateNum = takenNum_, format_.rateDen = takenDen_;
        conformed_ = true;
    }
    info_.timing = c;
    info_.frames = c.frames;
}

// The decoded frames that the clip's first frames frames take: all when frames is -1.
int32_t FileClip::decodedFor(int32_t frames) const
{
    return frames <= 0 ? frames : info_.timing.sourceOf(frames - 1) + 1;
}

double FileClip::seekTime(int32_t from) const
{
    const std::vector<double>& times = info_.shown.times;
    if (from <= 0 || !info_.shown.timed || static_cast<size_t>(from) >= times.size() ||
        source_.find('%') != std::string::npos || info_.container == "mpegts")
        return -1;
    struct stat st;
    if (stat(source_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const double before = times[static_cast<size_t>(from) - 1], at = times[static_cast<size_t>(from)];
    // Times a microsecond apart or less cannot be told apart at the microseconds ffmpeg is given.
    if (at - before < 2e-6)
        return -1;
    return (before + at) / 2;
}

void FileClip::startDecoding(int32_t from, bool header)
{
    const int32_t needed = decodedFor(readTo_);
    ffmpeg_ = std::make_unique<FfmpegProcess>();
    ffmpeg_->startDecoder(source_, needed < 0 ? needed : std::max(needed - from, 1),
                          info_.interlaced() && info_.chroma420(), from > 0 ? seekTime(from) : -1);
    reader_ = std::make_unique<Y4mReader>(ffmpeg_->release(), name_ + " (decoded by ffmpeg)");
    if (header)
        readHeader();
}

void FileClip::readHeader()
{
    try {
        format_ = reader_->readHeader();
    } catch (const WipesError& e) {
        failWith(e);
    }
    clipStandardRate(format_);
    if (takenNum_ > 0)
        format_.rateNum = takenNum_, format_.rateDen = takenDen_;
}

void FileClip::rest()
{
    settleHeader();
    if (!ffmpeg_ || currentIndex_ >= 0 || prefetch_)
        return;
    reader_.reset();
    ffmpeg_->abandon();
    ffmpeg_.reset();
    rested_ = true;
}

// A Y4M file read directly says only its range and field order; its frames are counted by
// stepping over them in a stream of its own (a spooled pipe's were counted when it was copied).
const ClipInfo& FileClip::info()
{
    settleHeader();
    if (haveInfo_)
        return info_;
    info_.codec = "rawvideo";
    info_.pixelFormat = "yuv422p";
    info_.range = format_.range == "FULL" ? "pc" : format_.range == "LIMITED" ? "tv" : "";
    info_.fieldOrder = format_.interlace == 't' ? "tt" : format_.interlace == 'b' ? "bb"
                       : format_.interlace == 'p' ? "progressive" : "";
    info_.frames = counted_;
    if (info_.frames < 0) {
        FILE* stream = fopen(name_.c_str(), "rb");
        if (stream == nullptr)
            throw WipesError(name_, "cannot open: " + errorText(errno));
        Y4mReader counter(stream, name_);
        counter.readHeader();
        while (counter.skipFrame()) {
        }
        info_.frames = counter.framesRead();
    }
    haveInfo_ = true;
    return info_;
}

// An error in the stream from ffmpeg usually means ffmpeg failed: its own message says why.
void FileClip::failWith(const std::exception& error)
{
    if (ffmpeg_) {
        prefetch_.reset();
        reader_.reset();
        ffmpeg_->finish(name_);
    }
    throw WipesError("", error.what());
}

// Reads decoded frames until frame wanted is current or the decoder ends.
void FileClip::readUpTo(int32_t wanted)
{
    const int32_t needed = decodedFor(framesNeeded_);
    while (currentIndex_ < wanted && !ended_) {
        bool got;
        try {
            if (!prefetch_)
                prefetch_ = std::make_unique<FramePrefetch>(*reader_);
            // Only frames the transition will ask for are read ahead.
            got = prefetch_->next(current_, currentIndex_ + 2 < needed);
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
}

const Frame& FileClip::frame(int32_t index)
{
    settleHeader();
    // The decoded frame this frame shows: a conformed clip repeats some and passes over others.
    const int32_t wanted = info_.timing.sourceOf(index);
    // A clip first asked for a frame after its first is decoded from that frame: the child
    // started to read the clip's header (or none, for a rested clip) gives way to one that
    // seeks there, so that the frames before it are neither decoded into the pipe nor read.
    if (currentIndex_ < 0 && !ended_ && (ffmpeg_ != nullptr || rested_) && seekTime(wanted) >= 0) {
        prefetch_.reset();
        reader_.reset();
        if (ffmpeg_)
            ffmpeg_->abandon();
        rested_ = false;
        startDecoding(wanted);
        currentIndex_ = wanted - 1;
        seekedFrom_ = wanted;
    }
    if (rested_) {
        rested_ = false;
        startDecoding();
    }
    readUpTo(wanted);
    // A seek that gave no frame at all (a stream whose times ffmpeg reads otherwise than its
    // packets state) is given up for decoding from the start, which the frames then count.
    if (currentIndex_ < wanted && seekedFrom_ >= 0 && currentIndex_ == seekedFrom_ - 1) {
        finish();
        ended_ = false;
        currentIndex_ = -1;
        seekedFrom_ = -1;
        startDecoding();
        readUpTo(wanted);
    }
    if (currentIndex_ < wanted) {
        finish();
        if (currentIndex_ < 0)
            throw WipesError(name_, "has no frames");
        // A clip that decodes to fewer frames than its packets promised is taken as it
        // decodes: its last frame stands for those missing, and the program says so.
        if (wanted < info_.shown.shown) {
            if (decodedShort_ < 0)
                decodedShort_ = currentIndex_ + 1;
        } else if (!hold_) {
            throw WipesError(name_, "has " + std::to_string(currentIndex_ + 1) + " frames, the transition needs " +
                                        std::to_string(framesNeeded_) +
                                        " (give --hold to repeat its last frame, or a smaller --length)");
        }
    }
    return current_;
}

// A clip read to its end reports how ffmpeg ended; one left early needs nothing more from it.
void FileClip::finish()
{
    prefetch_.reset();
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
