// edit.h -- where the transition goes in an edit: the in-points in clips A and B (frame
// numbers, seconds or timecode) and the frames of the whole edit they give (A up to the
// transition, the transition, B after it). Plain arithmetic on numbers and text, nothing run.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>

#include "edit/edit_timecode.h"
#include "wipes_frames.h"

// What the command line asks for.
struct EditRequest {
    std::string at;              // --at: A's in-point as given; "" puts the transition at A's end
    std::string bFrom;           // --b-from: B's in-point as given; "" for B's first frame
    bool transitionOnly = false; // --transition-only: the transition alone
    bool hold = false;           // --hold: clips may end before the transition does
};

// The edit in frames.
struct EditPlan {
    int32_t at = 0;          // A's frame where the transition starts
    int32_t bFrom = 0;       // B's frame where it starts
    int32_t transition = 0;  // frames of the transition
    int32_t head = 0;        // A's frames 0 .. head - 1 before it (none for the transition alone)
    int32_t tail = 0;        // B's frames bFrom + transition .. after it
    int32_t total() const { return head + transition + tail; }
};

// The frame that text names at rate rateNum / rateDen frames per second: a frame number
// ("75"), seconds ("3.2", "3s") or timecode HH:MM:SS:FF at the clip's nominal rate (HH:MM:SS;FF
// drop-frame at 29.97 and 59.94), counted from the clip's own start timecode when it has one
// (on a clip whose timecode is drop-frame every timecode counts drop-frame). Throws WipesUsage
// naming option when text is none of these, when it names a frame past 999999999 (the largest
// nine-digit frame number, whatever the form) or a timecode before the clip's start.
int32_t editParseTime(const std::string& option, const std::string& text, int32_t rateNum, int32_t rateDen,
                      const std::optional<Timecode>& start = std::nullopt);

// The plan for clips of framesA and framesB frames (names for messages) and a transition of
// transitionFrames frames. By default the transition covers A's last frames and B's first.
// Throws WipesError when an in-point lies past its clip's end, or when a clip ends before the
// transition does and hold is not set. Timecode in-points count from the clips' start timecodes.
EditPlan editPlan(const EditRequest& request, const ClipFormat& format, const std::string& nameA, int32_t framesA,
                  const std::string& nameB, int32_t framesB, int32_t transitionFrames,
                  const std::optional<Timecode>& timecodeA = std::nullopt,
                  const std::optional<Timecode>& timecodeB = std::nullopt);
