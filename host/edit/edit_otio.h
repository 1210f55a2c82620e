// edit_otio.h -- an edit list from OpenTimelineIO, the interchange format editing applications
// export: the first video track of a timeline, its clips (media and source ranges), gaps and
// transitions, read from the JSON of an .otio file; and the timeline of the edit it describes,
// once its clips' frames and rates are known. Plain reading and arithmetic, nothing opened.
//
// OTIO's meaning of a transition is kept: it sits between two items, reaching in_offset into
// the one before its cut and out_offset into the one after, so that the outgoing clip runs on
// into its handle (the media after its source range) and the incoming one starts early in its
// own (the media before its range); the track's length does not change.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "edit/edit_timecode.h"
#include "edit/edit_timeline.h"

// The schemas read, by name and version; anything else in the file is refused by name.
extern const char* const otioSchemas[];
extern const size_t otioSchemaCount;

// A RationalTime: value units at rate units a second.
struct OtioTime {
    double value = 0, rate = 0;
};

struct OtioItem {
    enum Kind { clip, gap, transition };
    Kind kind = clip;
    std::string schema;  // "Clip.2", "Gap.1", "Transition.1"
    std::string name;
    // A clip's media: the file its external reference names (a path or a file:// URL, as
    // written), the media's first time where the reference says it (its available range).
    std::string target;
    std::optional<OtioTime> mediaStart;
    // A clip's or gap's source range; a clip without one takes its whole media.
    std::optional<OtioTime> start, duration;
    // A transition's reach before and after its cut, its type, and the plug-in and option its
    // metadata names ("wipes": {"plugin": ..., "option": ...}); "" where it names none.
    OtioTime inOffset, outOffset;
    std::string transitionType, plugin, option;
};

struct OtioTimeline {
    std::string name;
    std::optional<OtioTime> globalStart;  // the timeline's first time (its start timecode)
    std::vector<OtioItem> items;          // of the first video track, in order
};

// Reads an .otio file's text; file names it in messages. Throws WipesError(file, ...) for text
// that is no JSON, a schema not among otioSchemas (named), a timeline without a video track, a
// clip whose media is no external reference, effects on a clip (which would change its frames),
// nested stacks, and times that are no numbers.
OtioTimeline otioRead(const std::string& text, const std::string& file);

// What the edit needs to know of each clip item's media once it is opened.
struct OtioMedia {
    std::string name;                  // for messages
    int32_t frames = 0;                // the media's frames
    std::optional<Timecode> timecode;  // its start timecode
};

// The edit of timeline at rateNum / rateDen frames a second: one span per clip or gap (media[k]
// for the k-th clip item; a gap gives as many black frames as its transitions need) and one
// cut per two neighbours, of the frames its transition covers (0 for a plain cut). Clip times
// count from the media's own start (its available range's start, else its start timecode when
// the time lies at or after it, else frame 0). cutItems gets, per cut, the index in
// timeline.items of its transition, or -1. Throws WipesError(file, ...) naming the item for a
// transition at the track's start or end or next to another, a source range past the media's
// frames (a transition reaching beyond its handles included, unless hold lets the last frame
// stand in), or an edit that cannot be rendered.
EditTimeline otioPlan(const OtioTimeline& timeline, const std::vector<OtioMedia>& media, int32_t rateNum,
                      int32_t rateDen, bool hold, const std::string& file, std::vector<int32_t>& cutItems);

// The file a clip's target names: a path, or a file: URL (file:///x, file://localhost/x, or
// file:x for a relative path; its %XX escapes decoded), relative to the folder of file, the
// .otio file, unless absolute. Throws WipesError(file, ...) for a URL
// of another scheme (http:, ...), which names no file here.
std::string otioMediaPath(const std::string& target, const std::string& file);

// Frames of t at rateNum / rateDen, rounded to the nearest, held within a million million
// either way. A time at a rate within 0.2 % of rateNum / rateDen (24 for 23.976) counts its
// frames as they are.
int64_t otioFrames(const OtioTime& t, int32_t rateNum, int32_t rateDen);

// The item for messages: "clip 'a' (a.mov)", "the gap after clip 'a'", "transition 'Dissolve'".
std::string otioItemText(const OtioTimeline& timeline, size_t item);
