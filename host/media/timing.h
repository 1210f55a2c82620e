// timing.h -- a clip's frames as a player shows them: the frames its video packets present, in
// the order of their timestamps (those an edit list discards left out), and how they fill the
// frames of a constant rate. Plain arithmetic over ffprobe's packet report, nothing run.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The presentation times of a clip's shown frames, rising, in seconds.
struct TimingFrames {
    std::vector<double> times;
    // Whether every shown frame has a time: a raw stream without timestamps gives none, and its
    // frames are taken one for one.
    bool timed = false;
    int32_t shown = 0;  // frames the decoder gives: the packets no edit list discards
    int32_t discarded = 0;  // packets an edit list discards
    // Whether every packet is a keyframe, so that the stream can be cut before any of them and
    // the pieces joined as they are (footage coded picture by picture).
    bool keyframesOnly = false;
};

// Reads ffprobe's csv report of the video packets' times and flags ("packet,0.021000,K_" a
// line; a 'D' among the flags marks a packet the decoder discards). Lines of other sections and
// malformed ones are passed over; more than timingMostFrames shown frames count as that many.
TimingFrames timingParse(const std::string& report);

enum { timingMostFrames = 999999999 };

// A time in seconds as ffprobe writes it ("0.021000", "-0.021333"); false for "N/A" or anything
// else that is no finite number.
bool timingSeconds(const std::string& text, double& seconds);

// How the shown frames fill frames at a constant rate: the frame taken at each tick of the rate,
// counted from the first shown frame, is the last one whose time rounds to that tick or before
// it, as an editor conforms a clip (a player shows that frame then).
struct TimingConform {
    int32_t frames = 0;           // frames at the rate
    std::vector<int64_t> ticks;   // each shown frame's tick, rising; empty when one for one
    int32_t repeated = 0;         // frames at the rate that repeat the one before
    int32_t dropped = 0;          // shown frames no tick takes
    double start = 0;             // the first shown frame's time, in seconds

    // The shown frame that frame index takes; past the end, the frames after the last.
    int32_t sourceOf(int32_t index) const;
};

// The conform at rateNum / rateDen of frames; one for one when their times are unknown or
// every frame has a tick of its own.
TimingConform timingConform(const TimingFrames& frames, int32_t rateNum, int32_t rateDen);
