// edit_timeline.h -- the model of an edit of many clips: the frames each clip gives (from its
// in-point to its out-point), the cuts between neighbours and the frames each cut's transition
// overlaps, and where every clip and cut lands in the output. Plain arithmetic, nothing run.
//
// A cut's transition of T frames mixes the last T frames a clip gives with the first T frames of
// the next, as the two-clip edit does: the output has clip 0's frames up to its transition, the
// transition, clip 1's frames between its two transitions, and so on to the last clip's end.
// A cut of 0 frames is a plain cut.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "edit/edit.h"

// The frames one clip gives: first .. first + count - 1. Frames past the clip's end are its last
// frame held (only when the edit allows it).
struct EditSpan {
    int32_t first = 0;
    int32_t count = 0;
};

struct EditTimeline {
    std::vector<EditSpan> spans;  // one per clip, in the edit's order
    std::vector<int32_t> cuts;    // one per cut, spans.size() - 1 of them: frames of its transition

    // The output frame where clip k's first frame lands.
    int64_t start(size_t clip) const;
    // The output frame where cut k's transition starts.
    int64_t cutStart(size_t cut) const;
    // Frames of the whole edit.
    int64_t total() const;
};

// One clip of a join as the command line gives it.
struct EditClipRequest {
    std::string name;  // for messages
    int32_t frames;    // the clip's frames
    std::string in;    // its in-point as given (a frame number, seconds or timecode); "" for its first frame
    std::string out;   // its out-point, the first frame not used; "" for its end
    int32_t rateNum = 0, rateDen = 0;  // the clip's rate, for seconds and timecode
    std::optional<Timecode> timecode;  // its start timecode, from which timecode in- and out-points count
};

// The timeline of clips joined at cuts of transitions[k] frames. Throws WipesUsage for an in- or
// out-point that is no time, WipesError naming the clip for one past its end, an out-point not
// after the in-point, or a clip too short for the transitions at its two ends; with hold a clip
// shorter than its transitions need gives its last frame again instead.
EditTimeline editJoin(const std::vector<EditClipRequest>& clips, const std::vector<int32_t>& transitions, bool hold);

// The two-clip plan as a timeline: A from frame 0 (from its in-point for the transition alone)
// and B to its end, over one cut.
EditTimeline editTimelineOf(const EditPlan& plan);

// Throws WipesError when the timeline cannot be rendered: a cut's transition longer than a clip
// either side of it, two transitions that overlap inside one clip, or more than the largest
// frame count the program takes. names name the clips.
void editCheckTimeline(const EditTimeline& timeline, const std::vector<std::string>& names);
