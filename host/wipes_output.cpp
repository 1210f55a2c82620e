// wipes_output.cpp -- temporary files renamed into place, and Y4M or ffmpeg-encoded outputs.
#include "wipes_output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wipes_error.h"
#include "wipes_guard.h"

// Builds each output in a temporary file beside its target and renames it into place on commit, so
// the target changes only once the output is whole. TempFile owns that file and deletes it unless
// it was committed. VideoOutput puts a Y4M writer on its stream or, for other extensions, on the
// pipe to an encoder that writes the file by its path. Frames are written after construction, and
// commit comes last; with an encoder it waits for ffmpeg's result before the rename.
static std::string outputExtension(const std::string& target);

void outputRefuseInputs(const std::string& target, const std::vector<std::string>& inputs)
{
    if (target.find('%') != std::string::npos)
        throw WipesError(target, "image sequences are not written; write a video file or .y4m, "
                                 "and split it with ffmpeg if frames are wanted");
    // Less than two characters covers both "clip", which has no extension, and "clip.", which has
    // only the dot.
    if (outputExtension(target).size() < 2)
        throw WipesError(target, "has no extension to say its format; name it .y4m, .mkv, .mp4, ...");
    struct stat out;
    if (stat(target.c_str(), &out) != 0)
        return;  // a file that does not exist yet is no input
    if (S_ISDIR(out.st_mode))
        throw WipesError(target, "is a folder; name the output file");
    for (const std::string& input : inputs) {
        struct stat in;
        // Device and inode identify the file itself, so another spelling such as "./a.mkv" or a
        // link is recognised too; an input that stat cannot find is passed over.
        if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw WipesError(target, "is one of the inputs; refusing to overwrite it");
    }
}

static std::string outputFolder(const std::string& target)
{
    size_t slash = target.rfind('/');
    // The slash is kept, so "out/a.mkv" gives "out/" and "/a.mkv" gives "/".
    return slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
}

static std::string outputExtension(const std::string& target)
{
    size_t slash = target.rfind('/');
    size_t dot = target.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return target.substr(dot);
}

bool outputNeedsFfmpeg(const std::string& target)
{
    std::string ext = outputExtension(target);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext != ".y4m";
}

TempFile::TempFile(std::string target) : target_(std::move(target))
{
    std::string ext = outputExtension(target_);
    std::string folder = outputFolder(target_);
    // The file lies in the target's folder because rename cannot cross file systems, and keeps the
    // extension because ffmpeg chooses the format by it: "out/a.mkv" gives
    // "out/.wipes-XXXXXX.mkv".
    std::string pattern = (folder == "." ? std::string("") : folder) + ".wipes-XXXXXX" + ext;
    // mkstemps replaces the X's in place, so it needs a writable copy with a closing zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // Held to the end of the constructor, so it covers both the creation of the file and its
    // registration.
    GuardHold hold;
    int fd = mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0)
        throw WipesError(target_, "cannot create a temporary file in " +
                                      (folder == "." ? std::string("the current folder") : folder) + ": " +
                                      errorText(errno));
    path_ = name.data();
    guardTempAdd(path_.c_str());
    // mkstemps makes the file for its owner alone; an output gets the usual permissions.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once; a mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    static const size_t bufferSize = 1 << 20;
    setvbuf(stream_, nullptr, _IOFBF, bufferSize);
}

TempFile::~TempFile()
{
    if (stream_)
        fclose(stream_);
    // This also runs after a failed commit, since committed_ is set only once the rename has
    // succeeded.
    if (!committed_) {
        unlink(path_.c_str());
        guardTempRemove(path_.c_str());
    }
}

void TempFile::close()
{
    if (stream_ == nullptr)
        return;
    FILE* s = stream_;
    // Cleared before fclose, which ends the stream even when it fails, so the destructor cannot
    // close it again.
    stream_ = nullptr;
    // The last buffered data is written here, so a full disk may show only now.
    if (fclose(s) != 0)
        throw WipesError(target_, "cannot write: " + errorText(errno));
}

void TempFile::commit()
{
    // Closing first means that a write error throws before the old target is replaced.
    close();
    if (rename(path_.c_str(), target_.c_str()) != 0)
        throw WipesError(target_, "cannot be put in place: " + errorText(errno));
    committed_ = true;
    guardTempRemove(path_.c_str());
}

VideoOutput::VideoOutput(const std::string& target, const Y4mFormat& format,
                         const std::vector<std::string>& encoderOptions)
    : temp_(target)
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
        writer_ = std::make_unique<Y4mWriter>(temp_.stream(), target);
    }
    try {
        writer_->writeHeader(format);
    } catch (const WipesError&) {
        // If finish throws, its error takes the place of the writer's; if ffmpeg reports none, the
        // writer's own error goes on below.
        if (ffmpeg_)
            ffmpeg_->finish(target);  // ffmpeg's own message says why the pipe broke
        throw;
    }
}

void VideoOutput::write(const Frame& frame)
{
    try {
        writer_->writeFrame(frame);
    } catch (const WipesError&) {
        if (ffmpeg_)
            ffmpeg_->finish(target());
        throw;
    }
}

void VideoOutput::commit()
{
    // A failed encoder throws here, so the rename is not reached and the temporary file is removed
    // with this object.
    if (ffmpeg_)
        ffmpeg_->finish(target());
    temp_.commit();
}
