// edit.cpp -- in-points and the plan of an edit.
#include "edit/edit.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "wipes_error.h"

namespace {

// The largest in-point taken, in whichever form it is given: nine digits of frame number.
const int64_t editLastFrame = 999999999;

// The nine-digit cap keeps the value within int32_t, so the atoi in editParseTime cannot overflow:
// 999999999 is below 2147483647. Signs, spaces and the empty string fail.
bool editDigits(const std::string& s)
{
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string editForms(const std::string& option, const std::string& text)
{
    return option + " takes a frame number, seconds (3.2) or timecode HH:MM:SS:FF, not '" + text + "'";
}

// Built and returned, not thrown, so that each caller writes the throw itself and its control flow
// stays visible.
WipesUsage editOutside(const std::string& option, const std::string& text)
{
    return WipesUsage(option + " " + text + " lies outside any clip");
}

// A frame worked out from timecode, refused beyond the frame numbers taken.
int32_t editBounded(const std::string& option, const std::string& text, int64_t frame)
{
    // Compared while still 64 bits wide; narrowing first could wrap a large count into a plausible
    // frame.
    if (frame < 0 || frame > editLastFrame)
        throw editOutside(option, text);
    return static_cast<int32_t>(frame);
}

// Frames are counted from 0, so time t starts frame round(t * rate).
int32_t editSecondsToFrame(const std::string& option, const std::string& text, double seconds, int32_t num, int32_t den)
{
    // Adding 0.5 and flooring rounds to the nearest frame: 3.2 s at 25/1 gives 80, and at
    // 30000/1001 gives 95.9, so 96.
    const double frame = floor(seconds * num / den + 0.5);
    // Written as a negated test so that a NaN is refused too, and made before the cast because
    // converting a double that does not fit an int32_t is undefined.
    if (!(frame >= 0 && frame <= static_cast<double>(editLastFrame)))
        throw editOutside(option, text);
    return static_cast<int32_t>(frame);
}

// A timecode's frame in the clip: the label's count less that of the clip's start timecode,
// whose drop-frame counting the label shares.
int32_t editTimecode(const std::string& option, const std::string& text, int32_t num, int32_t den,
                     const std::optional<Timecode>& start)
{
    if (!timecodeShaped(text))
        throw WipesUsage(editForms(option, text));
    // A semicolon asks for drop-frame counting. Against a start timecode that counts every label,
    // the difference of the two would not be a number of frames, so the mix is refused; without a
    // start there is nothing to clash with.
    if (start && !start->dropFrame && text.find(';') != std::string::npos)
        throw WipesUsage(option + " " + text + " counts drop-frame, but the clip's timecode " +
                         timecodeText(start->frames, num, den, false) + " does not");
    const Timecode t = timecodeRead(option, text, num, den, start && start->dropFrame);
    // With no start timecode the label counts from 0. With a start of 01:00:00:00 at 25 (frame
    // 90000), 01:00:02:00 is 90050 and gives frame 50.
    const int64_t origin = start ? start->frames : 0;
    if (t.frames < origin)
        throw WipesUsage(option + " " + text + " lies before the clip's start timecode " +
                         timecodeText(origin, num, den, start->dropFrame));
    return editBounded(option, text, t.frames - origin);
}

std::string editFrames(int32_t n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// One in-point checked against its clip: inside it, and followed by the transition's frames
// unless hold repeats the last.
void editCheckInPoint(const char* option, int32_t point, const std::string& name, int32_t frames, int32_t transition,
                      bool hold)
{
    // Tested first, since the next message names frame frames - 1 as the last one.
    if (frames < 1)
        throw WipesError(name, "has no frames");
    if (point >= frames)
        throw WipesError(name, std::string(option) + " " + std::to_string(point) + " lies past its end (it has " +
                                   editFrames(frames) + ", the last is frame " + std::to_string(frames - 1) + ")");
    // In a clip of 100 frames a transition of 20 fits from frame 80 (80 + 20 = 100) but not from
    // 81. hold waives this test alone; an in-point past the end is refused above either way.
    if (point + transition > frames && !hold)
        throw WipesError(name, "has " + editFrames(frames) + "; the transition needs " + std::to_string(transition) +
                                   " from frame " + std::to_string(point) +
                                   " (give --hold to repeat its last frame, an earlier in-point or a smaller --length)");
}

}  // namespace

int32_t editParseTime(const std::string& option, const std::string& text, int32_t num, int32_t den,
                      const std::optional<Timecode>& start)
{
    if (num <= 0 || den <= 0)
        num = 25, den = 1;  // the rate Y4M output falls back to
    // Bare digits are a frame number, so this must come before the seconds: "75" is frame 75,
    // "75s" is 75 seconds.
    if (editDigits(text))
        return atoi(text.c_str());
    // Ten digits or more: well formed but too large, so the message speaks of range and not of the
    // accepted forms.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        throw editOutside(option, text);
    if (text.find_first_of(":;") != std::string::npos)
        return editTimecode(option, text, num, den, start);
    std::string seconds = text;
    if (!seconds.empty() && seconds.back() == 's')
        seconds.pop_back();
    char* end = nullptr;
    double v = seconds.empty() ? -1 : strtod(seconds.c_str(), &end);
    // strtod alone would take signs, exponents, hex and "inf"; the character test refuses those,
    // and *end refuses leftovers such as the ".3" of "1.2.3". The empty test comes first because
    // end is still null then.
    if (seconds.empty() || *end != 0 || seconds.find_first_not_of("0123456789.") != std::string::npos)
        throw WipesUsage(editForms(option, text));
    return editSecondsToFrame(option, text, v, num, den);
}

EditPlan editPlan(const EditRequest& r, const ClipFormat& format, const std::string& nameA, int32_t framesA,
                  const std::string& nameB, int32_t framesB, int32_t transitionFrames,
                  const std::optional<Timecode>& timecodeA, const std::optional<Timecode>& timecodeB)
{
    EditPlan p;
    p.transition = transitionFrames;
    if (r.at.empty()) {
        if (framesA < transitionFrames && !r.hold)
            throw WipesError(nameA, "has " + editFrames(framesA) + ", the transition needs " +
                                        std::to_string(transitionFrames) +
                                        " (give --hold to repeat its last frame, or a smaller --length)");
        // 100 frames and a transition of 25 start it at 75. A clip shorter than the transition
        // gets here with hold set and starts at 0.
        p.at = framesA > transitionFrames ? framesA - transitionFrames : 0;
    } else {
        p.at = editParseTime("--at", r.at, format.rateNum, format.rateDen, timecodeA);
    }
    p.bFrom = r.bFrom.empty() ? 0 : editParseTime("--b-from", r.bFrom, format.rateNum, format.rateDen, timecodeB);
    // Both in-points are checked after defaults are filled in, so an empty clip is refused even
    // when no option was given.
    editCheckInPoint("--at", p.at, nameA, framesA, transitionFrames, r.hold);
    editCheckInPoint("--b-from", p.bFrom, nameB, framesB, transitionFrames, r.hold);
    if (!r.transitionOnly) {
        p.head = p.at;
        // B of 100 frames from frame 10 with a transition of 25 leaves 65. Under hold the
        // transition may run past B's end, and then nothing is left.
        p.tail = framesB > p.bFrom + transitionFrames ? framesB - p.bFrom - transitionFrames : 0;
    }
    return p;
}
