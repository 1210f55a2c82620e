// edit_timecode.h -- timecode labels and the frames they count: HH:MM:SS:FF at a clip's nominal
// rate (25 for 25, 30 for 29.97), and drop-frame HH:MM:SS;FF at 29.97 and 59.94, which skips
// the labels of frames 0 and 1 (0 to 3 at 59.94) at the start of every minute but each tenth so
// that its hours keep pace with the clock.
#pragma once
#include <stdint.h>

#include <string>

// A label read: the frames counted from 00:00:00:00 and whether it counts drop-frame.
struct Timecode {
    int64_t frames = 0;
    bool dropFrame = false;
};

// Whether text has the shape of a label: four fields of digits, split by ':' or ';'.
bool timecodeShaped(const std::string& text);

// The frames text counts at rateNum / rateDen. text counts drop-frame when it has a ';', or when
// dropFrame says the clip's own timecode does. Throws WipesUsage naming option when text is no
// label at that rate: minutes or seconds past 59, frames past the rate's, drop-frame away from
// 29.97 and 59.94, or a label drop-frame skips.
Timecode timecodeRead(const std::string& option, const std::string& text, int32_t rateNum, int32_t rateDen,
                      bool dropFrame = false);

// The label of frames counted from 00:00:00:00 (drop-frame with ';' when dropFrame), hours
// wrapping at 24 as a timecode clock does.
std::string timecodeText(int64_t frames, int32_t rateNum, int32_t rateDen, bool dropFrame);

// A clip's start timecode as its container tags it, read leniently: an unreadable tag is no
// timecode (false), never an error.
bool timecodeParseTag(const std::string& tag, int32_t rateNum, int32_t rateDen, Timecode& timecode);
