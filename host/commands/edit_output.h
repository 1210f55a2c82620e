// edit_output.h -- what `wipes render` and `wipes join` share of their output: its Y4M format
// after the first clip, the encoder's options with the edit's sound, the notes said once about
// what the output loses, and the words of their summaries.
#pragma once
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "edit/edit_timeline.h"
#include "media/clip.h"
#include "media/encode.h"
#include "media/output.h"
#include "media/splice.h"

// What the Y4M stream of the output says: the first clip's size, rate, aspect and range,
// 4:2:2, the fields.
ClipFormat editOutputFormat(FileClip& first, FieldOrder fields);

// The clip's start timecode as its container tags it, at its rate; none when it has none or the
// tag cannot be read.
std::optional<Timecode> editClipTimecode(FileClip& clip);

// The output's start timecode: the first clip's timecode at the first frame the edit takes of
// it; "" when that clip has none.
std::string editOutputTimecode(FileClip& first, const EditTimeline& timeline);

// The output of an edit, frame by frame in the timeline's order: Y4M, or encoded by ffmpeg
// following the first clip with the sound of every clip (unless --no-audio) placed by the
// timeline's frames and the start timecode (none for ""). A clip's own frames (those no
// transition touches) are copied as they were coded where they can be (spliceCopyRefusal) and
// --reencode does not say otherwise, else decoded and encoded by ffmpeg straight from the clip's
// file at the clip's precision where it can (spliceReadRefusal), else handed over like the
// transitions' frames. The notes on what the output loses are said when it is made.
class EditOutput {
public:
    // files: the timeline's clips, null for a gap; sounds: each one's sound; first: the clip
    // the output follows.
    EditOutput(const Arguments& args, FileClip& first, const std::vector<FileClip*>& files,
               const std::vector<SoundSource>& sounds, const EditTimeline& timeline, const ClipFormat& format,
               FieldOrder fields, const std::string& timecode);
    // The timeline's clips (files_'s, or gaps) as the render is to read them: a clip whose frames
    // for the next transition the encoder decodes anyway gets them back from it (SpliceFedClip).
    std::vector<FrameSource*> sources(const std::vector<FrameSource*>& clips);
    void write(const Frame& frame);
    void writeBehind(Frame& frame);
    // What editRenderTimeline asks (EditCopied): whether clip k's own frames first ..
    // first + count - 1 reach the output without the program, so that they need not be read.
    bool pass(size_t clip, int32_t first, int32_t count);
    void commit();
    bool encoded() const { return encoded_; }
    // The summary's words for the coding: "ProRes HQ, yuv422p10le, with sound, timecode ...".
    const std::string& coding() const { return coding_; }
    // The summary's line of what was copied and what encoded ("copied as they were coded:
    // a.mov 0-74 and b.mov 100-174; encoded: 25 frames"); "" for Y4M.
    std::string framesText() const;

private:
    void plan(const Arguments& args, FileClip& first, const EditTimeline& t, const EncodeRequest& request);

    std::vector<FileClip*> files_;
    std::vector<SpliceStretch> stretches_;
    std::vector<int> own_;  // per clip of the timeline: the stretch of its own frames; -1 for none
    std::string coding_, refusal_;  // refusal_: why no frame is copied, for the summary
    bool encoded_ = false;
    std::unique_ptr<VideoOutput> whole_;
    std::unique_ptr<SplicedOutput> spliced_;
    // Frames of the transition drawn from frames the encoder gives back (spliceFeeds) still
    // to be written: each goes at once, as the encoder takes them in turns.
    int32_t turns_ = 0;
    std::vector<std::unique_ptr<SpliceFedClip>> fed_;
    std::vector<std::string> copied_;  // "a.mov 0-74", in order
    int64_t frames_ = 0, copiedFrames_ = 0;
};

// After the render: the clips that decoded to fewer frames than their packets promised.
void editOutputDecodedNotes(const std::vector<FileClip*>& clips);

// Frames first .. first + count - 1 as the summary names them: "14-19", or "none".
std::string editSpanText(int64_t first, int64_t count);
// ", fields top first" and the like for the summary; "" for progressive.
const char* editFieldsText(FieldOrder order);
