// splice.h -- an encoded output joined from pieces as their packets are: stretches of clips
// copied from their files as they were coded, and between them the frames that must be coded
// (a transition's, a clip's that cannot be copied) encoded into temporary pieces with the same
// settings. Footage whose pictures are each coded alone, every packet a keyframe, can be cut
// before any frame and joined again, bit for bit.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media/clip.h"
#include "media/encode.h"
#include "media/output.h"

// Why frames first .. first + count - 1 of clip cannot be copied into an output coded as
// encodeVideoOptions(a, request) codes it, in the program's words; "" when they can: the coding
// is the same (encodeSameCoding), every packet is a keyframe, none is hidden by an edit list,
// the frames are the clip's own as its packets time them (not conformed to another rate, not
// past its end), and the file is one ffmpeg's concat demuxer can take as a piece (its video the
// file's first stream).
std::string spliceRefusal(FileClip& clip, int32_t first, int32_t count, const ClipInfo& a,
                          const EncodeRequest& request);

// The lines of a list for ffmpeg's concat demuxer that take frames first .. first + count - 1
// of a file of shown frames at times (rising, seconds) by its absolute path: the piece starts
// just after the first frame's time and ends just before the time of the frame after the last,
// so that a time rounded to the microsecond in ffprobe's report neither loses a frame nor takes
// one more. A path holding a line break cannot be said; the caller refuses those.
std::string spliceListEntry(const std::string& path, const std::vector<double>& times, int32_t first, int32_t count);

// An output of the pieces given in order: copied stretches of clips and frames encoded with
// pieceOptions (encodeVideoOptions without a timecode). Nothing reaches the target until
// commit, which joins the pieces with options (the sound's inputs, numbered from 1, and filter;
// the timecode), reads the file back and puts it in place.
class SplicedOutput {
public:
    SplicedOutput(const std::string& target, const ClipFormat& format, const std::vector<std::string>& pieceOptions,
                  const std::vector<std::string>& options, bool sound);
    ~SplicedOutput();
    SplicedOutput(const SplicedOutput&) = delete;
    SplicedOutput& operator=(const SplicedOutput&) = delete;

    // Frames first .. first + count - 1 of clip, as they were coded (spliceRefusal said they can
    // be).
    void copy(FileClip& clip, int32_t first, int32_t count);
    // A frame to encode, as VideoOutput::write and writeBehind take it.
    void write(const Frame& frame);
    void writeBehind(Frame& frame);
    void commit();
    const std::string& target() const { return temp_.target(); }
    bool streamed() const { return streamed_; }

private:
    VideoOutput& piece();
    void endPiece();

    TempFile temp_;  // the joined file
    ClipFormat format_;
    std::vector<std::string> pieceOptions_, options_;
    bool sound_;
    bool streamed_ = false;
    std::string pieceTarget_;  // beside the target, or where temporary files go when it is no file
    std::string list_;         // the concat demuxer's list
    int64_t frames_ = 0;       // of the whole output
    std::vector<std::unique_ptr<VideoOutput>> pieces_;  // the encoded ones, kept until the join
    bool open_ = false;        // the last piece takes frames
};
