// edit_fuzz.cpp -- in-points (frame numbers, seconds, timecode) and the edit's plan over
// arbitrary text, rates and clip lengths.
//
// The input: a rate (two 16-bit words), two clip lengths and a length of the transition (three
// 16-bit words), one flags byte (hold, transition alone, which in-points are given), then the
// two in-points' texts separated by a newline. An in-point is taken or refused with a
// WipesError or a WipesUsage; a plan that is made keeps its frames inside both clips (or held) and its counts
// from going negative.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "edit/edit.h"
#include "wipes_error.h"

namespace {

uint16_t fuzzWord(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void fuzzCheck(const EditPlan& p, const EditRequest& r, int32_t framesA, int32_t framesB)
{
    if (p.at < 0 || p.bFrom < 0 || p.head < 0 || p.tail < 0 || p.transition < 0)
        abort();
    if (p.at >= framesA || p.bFrom >= framesB)
        abort();
    if (!r.hold && (p.at + p.transition > framesA || p.bFrom + p.transition > framesB))
        abort();
    if (r.transitionOnly ? p.head + p.tail != 0 : p.head != p.at)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const size_t fixed = 11;
    if (size < fixed)
        return 0;
    ClipFormat format;
    format.rateNum = fuzzWord(bytes);
    format.rateDen = fuzzWord(bytes + 2);
    const int32_t framesA = fuzzWord(bytes + 4), framesB = fuzzWord(bytes + 6);
    const int32_t transition = fuzzWord(bytes + 8) + 1;
    const uint8_t flags = bytes[10];
    const std::string text(reinterpret_cast<const char*>(bytes + fixed), size - fixed);
    const size_t cut = text.find('\n');
    EditRequest r;
    r.hold = flags & 1;
    r.transitionOnly = flags & 2;
    if (flags & 4)
        r.at = text.substr(0, cut);
    if (flags & 8)
        r.bFrom = cut == std::string::npos ? text : text.substr(cut + 1);
    try {
        fuzzCheck(editPlan(r, format, "a", framesA, "b", framesB, transition), r, framesA, framesB);
    } catch (const WipesError&) {
    } catch (const WipesUsage&) {
    }
    return 0;
}
