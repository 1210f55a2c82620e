// splice.h -- encoded outputs made of stretches: frames of clips copied from their files as they
// were coded, frames ffmpeg decodes from the clips' files itself at their own precision, and
// frames the program hands over (the transitions', gaps, clips it decodes itself). One ffmpeg run
// encodes what is not copied, its own frames and the program's joined in one filter graph; where
// frames are copied, footage whose pictures are each coded alone (every packet a keyframe), the
// encoded pieces and the copied stretches are joined as their packets are, bit for bit.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media/clip.h"
#include "media/encode.h"
#include "media/output.h"

// A stretch of an output, in the timeline's order.
struct SpliceStretch {
    enum Kind {
        copied,  // frames first .. first + count - 1 of the file at path, their packets as they are
        read,    // the same frames decoded by the encoding ffmpeg from the file itself
        handed,  // count frames the program writes
    };
    Kind kind = handed;
    std::string path;           // copied and read: the clip's file
    std::vector<double> times;  // copied: the clip's shown frames' times
    double from = -1;           // read: the time to seek to for frame first (FileClip::seekTime); -1 for none
    int32_t first = 0, count = 0;
    // read: the clip's frames after the stretch, first + count .. first + count + fed - 1, that
    // the encoding ffmpeg gives back to the program for the transition that follows (see
    // spliceFeeds), so that the clip is decoded once; fieldAware as for
    // FfmpegProcess::startDecoder.
    int32_t fed = 0;
    bool fieldAware = false;
};

// Why frames first .. first + count - 1 of clip cannot be copied into an output coded as
// encodeVideoOptions(a, request) codes it, in the program's words; "" when they can: the coding
// is the same (encodeSameCoding), every packet is a keyframe, none is hidden by an edit list,
// the file is one ffmpeg's concat demuxer can take as a piece (its video the file's first
// stream), and the frames can be read by ffmpeg as they are (spliceReadRefusal).
std::string spliceCopyRefusal(FileClip& clip, int32_t first, int32_t count, const ClipInfo& a,
                              const EncodeRequest& request);

// Why ffmpeg cannot decode frames first .. first + count - 1 of clip from its file itself and
// give the frames the clip gives: "" when it can: the clip is a regular file that ffmpeg decodes
// (not Y4M read directly, an image sequence or a folder), its frames carry times and are not
// conformed to another rate, and the stretch lies inside its frames (no frame held past its end).
std::string spliceReadRefusal(FileClip& clip, int32_t first, int32_t count);

// The stretch of frames first .. first + count - 1 of clip, copied or read.
SpliceStretch spliceClipStretch(SpliceStretch::Kind kind, FileClip& clip, int32_t first, int32_t count);

// The lines of a list for ffmpeg's concat demuxer that take frames first .. first + count - 1
// of a file of shown frames at times (rising, seconds) by its absolute path: the piece starts
// just after the first frame's time and ends just before the time of the frame after the last,
// so that a time rounded to the microsecond in ffprobe's report neither loses a frame nor takes
// one more. A path holding a line break cannot be said; the caller refuses those.
std::string spliceListEntry(const std::string& path, const std::vector<double>& times, int32_t first, int32_t count);

// What makes one ffmpeg run encode stretches (none copied), given as options after its input 0,
// the program's Y4M stream of the handed stretches' frames in order: each read stretch an input
// of its own (seeked to its first frame where it can be); every stretch cut to its frames,
// converted as video converts (field by field when fields is interlaced) and given the aspect
// sar ("16/15"); all joined into one stream of a frame a tick at rateNum / rateDen, tagged as
// video tags, as "[v]"; where spliceFeeds, the fed frames converted as a clip's decoder converts
// them, as "[f]". inputs then holds the further inputs, filter the graph, and the sound's
// inputs are numbered from nextInput.
struct SpliceGraph {
    std::vector<std::string> inputs;
    std::string filter;
    int nextInput = 1;
};
SpliceGraph spliceGraph(const std::vector<SpliceStretch>& stretches, const EncodeVideo& video, FieldOrder fields,
                        const std::string& sar, int32_t rateNum, int32_t rateDen);

// The options of an ffmpeg run after its input 0 (the program's Y4M stream of format) that
// encode stretches, none copied, with video and sound (its inputs numbered from
// spliceSoundInput(stretches)).
std::vector<std::string> spliceOptions(const std::vector<SpliceStretch>& stretches, const EncodeVideo& video,
                                       FieldOrder fields, const ClipFormat& format, const SoundOptions& sound = {});
int spliceSoundInput(const std::vector<SpliceStretch>& stretches);
// Whether such a run gives frames back: only the first stretch's, read, to the transition that
// follows it and takes as many. ffmpeg decodes a clip only for the output that asks for its
// frames: fed frames of a later clip would have it decode that clip's frames ahead of the
// stretches before them, and hold them all.
bool spliceFeeds(const std::vector<SpliceStretch>& stretches);
// The options of the second output of such a run, the frames fed back; none when none are.
std::vector<std::string> spliceFedOptions(const std::vector<SpliceStretch>& stretches);

// A clip of an edit whose frames from first on (count of them) the encoder gives back
// (SpliceStretch::fed), read in their order; those before first come from the clip itself.
class SpliceFedClip : public FrameSource {
public:
    SpliceFedClip(FrameSource& clip, VideoOutput& encoder, int32_t first, int32_t count)
        : clip_(clip), encoder_(encoder), first_(first), count_(count)
    {
    }
    const std::string& name() const override { return clip_.name(); }
    const ClipFormat& format() const override { return clip_.format(); }
    const Frame& frame(int32_t index) override;
    // Reads the fed frames not asked for, which the next fed clip's would follow.
    void finish() override;

private:
    FrameSource& clip_;
    VideoOutput& encoder_;
    int32_t first_, count_;
    int32_t read_ = 0;  // fed frames read
    Frame current_;
};
// Writes the frame that input 0 of such a run starts with, which no stretch takes, first thing
// after the output is made.
void spliceWriteLead(VideoOutput& out, const ClipFormat& format);

// An output of stretches some of which are copied: each run of stretches between copied ones
// is encoded by one ffmpeg run (spliceGraph) into a piece beside the target, with video's
// encoder and no sound; nothing reaches the target until commit, which joins the pieces and
// the copied stretches with options (the sound's inputs, numbered from 1, and filter; the
// timecode), reads the file back and puts it in place.
class SplicedOutput {
public:
    SplicedOutput(const std::string& target, const ClipFormat& format, const EncodeVideo& video, FieldOrder fields,
                  const std::vector<SpliceStretch>& stretches, const std::vector<std::string>& options, bool sound);
    ~SplicedOutput();
    SplicedOutput(const SplicedOutput&) = delete;
    SplicedOutput& operator=(const SplicedOutput&) = delete;

    // The next stretch, copied or read, is passed: it needs no frames.
    void pass();
    // A frame of the handed stretches, as VideoOutput::write and writeBehind take it.
    void write(const Frame& frame);
    void writeBehind(Frame& frame);
    void commit();
    const std::string& target() const { return temp_.target(); }
    bool streamed() const { return streamed_; }

private:
    // Starts the piece of the run of stretches from next_ when one is due.
    void startPiece();
    VideoOutput& handedPiece();
    void endPiece();

    TempFile temp_;  // the joined file
    ClipFormat format_;
    EncodeVideo video_;
    FieldOrder fields_;
    std::vector<SpliceStretch> stretches_;
    std::vector<std::string> options_;
    bool sound_;
    bool streamed_ = false;
    std::string pieceTarget_;  // beside the target, or where temporary files go when it is no file
    std::string list_;         // the concat demuxer's list
    int64_t frames_ = 0;       // of the whole output
    size_t next_ = 0;          // the stretch that comes next
    int32_t handed_ = 0;       // frames of the handed stretch next_ still to come
    std::vector<std::unique_ptr<VideoOutput>> pieces_;  // the encoded ones, kept until the join
    bool open_ = false;        // the last piece takes frames
};
