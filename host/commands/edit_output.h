// edit_output.h -- what `wipes render` and `wipes join` share of their output: its Y4M format
// after the first clip, the encoder's options with the edit's sound, the notes said once about
// what the output loses, and the words of their summaries.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "edit/edit_timeline.h"
#include "media/clip.h"
#include "media/encode.h"
#include "media/output.h"

// What the Y4M stream of the output says: the first clip's size, rate, aspect and range,
// 4:2:2, the fields.
ClipFormat editOutputFormat(FileClip& first, FieldOrder fields);

// The clip's start timecode as its container tags it, at its rate; none when it has none or the
// tag cannot be read.
std::optional<Timecode> editClipTimecode(FileClip& clip);

// The output's start timecode: the first clip's timecode at the first frame the edit takes of
// it; "" when that clip has none.
std::string editOutputTimecode(FileClip& first, const EditTimeline& timeline);

// The ffmpeg options of an encoded output following the first clip, with the sound of clips
// (one per clip of timeline; unless --no-audio) placed by the timeline's frames at format's
// rate, and the start timecode (none for ""). coding gets the summary's words for it
// ("ProRes HQ, yuv422p10le, with sound, timecode 01:00:00:00"), and withSound whether sound is
// encoded.
std::vector<std::string> editOutputOptions(const Arguments& args, const ClipInfo& first,
                                           const std::vector<SoundSource>& clips, const EditTimeline& timeline,
                                           const ClipFormat& format, FieldOrder fields, const std::string& timecode,
                                           std::string& coding, bool& withSound);

// Says once what the output loses: depth beyond the plug-ins' 8 bits, transparency, and sound
// a Y4M output cannot hold; and how a variable-rate clip was conformed.
void editOutputNotes(const Arguments& args, const std::vector<FileClip*>& clips, bool encoded);
// Says that out, a pipe, gets its container in the fragmented form.
void editOutputStreamedNote(const VideoOutput& out);
// After the render: the clips that decoded to fewer frames than their packets promised.
void editOutputDecodedNotes(const std::vector<FileClip*>& clips);

// Frames first .. first + count - 1 as the summary names them: "14-19", or "none".
std::string editSpanText(int64_t first, int64_t count);
// ", fields top first" and the like for the summary; "" for progressive.
const char* editFieldsText(FieldOrder order);
