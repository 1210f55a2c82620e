// params_fuzz.cpp -- a frei0r module's parameter handling (frei0r_params.h) over arbitrary
// frame sizes, parameter indices and values, option texts and WIPES_FREI0R_TIMEOUT texts.
//
// The input: the frame's width and height (two 32-bit words), then records of one byte each
// naming a parameter index (any, in -128 .. 127, so that indices a module does not have come
// too) followed by its value: eight bytes of a double for the numbers, or for the option a
// length byte and that many bytes of text. The whole input, cut at its first NUL, is also the
// timeout's text. Checked besides the sanitizers: a size is refused exactly when it lies
// outside what the plug-ins and the conversions take, and an accepted one's field fits 32 bits;
// every value held lies inside its range, equals a value that was inside it, and names a
// position inside the transition; a timeout is a wait poll can keep, refused exactly when its
// text is no positive number.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frei0r_params.h"
#include "frei0r_protocol.h"
#include "yuv8Alloc.h"

namespace {

uint32_t fuzzWord(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void fuzzCheckSize(uint32_t w, uint32_t h)
{
    const int64_t padded = static_cast<int64_t>(w) + (w & 1);
    const bool takes = w > 0 && h > 0 && padded <= frei0rMaxSide && h <= static_cast<uint32_t>(frei0rMaxSide) &&
                       padded * h <= paramsMaxPixels;
    if (paramsFrameProblem(w, h).empty() != takes)
        abort();
    if (paramsFrameBytes(w, h) != static_cast<uint64_t>(w) * h * 4)
        abort();
    // The bridge's field: its block size formed in 64 bits must fit yuv8BlockSize's int32.
    if (takes && 2 * padded * h + 16 > INT32_MAX)
        abort();
    if (takes && yuv8BlockSize(static_cast<int32_t>(padded * h)) <= 0)
        abort();
}

void fuzzCheckValues(const ParamsValues& v)
{
    if (!(v.progress >= 0 && v.progress <= 1))
        abort();
    if (v.frames < paramsMinFrames || v.frames > paramsMaxFrames || paramsLength(v) != v.frames - 1)
        abort();
    const double duration = paramsDurationValue(v);
    if (!(duration > 0 && duration <= 1))
        abort();
    if (v.option.size() > frei0rOptionBytes)
        abort();
    const int32_t p = paramsPosition(v.progress, paramsLength(v));
    if (p < 0 || p > paramsLength(v))
        abort();
}

// What the value set should leave held, for a value inside its range.
void fuzzCheckSet(const ParamsValues& before, const ParamsValues& after, int index, double value, int count)
{
    if (index < 0 || index >= count) {
        if (after.progress != before.progress || after.frames != before.frames || after.option != before.option)
            abort();
        return;
    }
    if (index == paramsProgress && value >= 0 && value <= 1 && after.progress != value)
        abort();
    if (index == paramsProgress && isnan(value) && after.progress != 0)
        abort();
    // A duration inside the range is held to the nearest whole frame, and read back as that.
    const double frames = value * paramsDurationScale;
    if (index == paramsDuration && frames >= paramsMinFrames && frames <= paramsMaxFrames &&
        (after.frames != lround(frames) || lround(paramsDurationValue(after) * paramsDurationScale) != after.frames))
        abort();
    if (index == paramsDuration && isnan(value) && after.frames != paramsDefaultFrames)
        abort();
}

void fuzzCheckTimeout(const char* text)
{
    const ParamsTimeout t = paramsTimeout(text);
    if (t.ms < 1 || t.ms > paramsMaxTimeoutMs)
        abort();
    char* end = nullptr;
    const double seconds = *text ? strtod(text, &end) : 0;
    const bool positive = *text && end != text && *end == 0 && seconds > 0;
    if (t.problem.empty() != (!*text || positive))
        abort();
    if (!t.problem.empty() && t.ms != paramsDefaultTimeoutMs)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string whole(reinterpret_cast<const char*>(bytes), size);
    fuzzCheckTimeout(whole.c_str());
    if (size < 8)
        return 0;
    fuzzCheckSize(fuzzWord(bytes), fuzzWord(bytes + 4));

    ParamsValues v;
    const int count = bytes[0] & 1 ? paramsCount : paramsOption;  // with or without an option
    size_t at = 8;
    while (at < size) {
        const int index = static_cast<int8_t>(bytes[at++]);
        const ParamsValues before = v;
        if (index == paramsOption) {
            const size_t n = at < size ? bytes[at++] : 0;
            const std::string text(reinterpret_cast<const char*>(bytes + at), n <= size - at ? n : size - at);
            at += text.size();
            const char* c = text.c_str();
            paramsSet(v, index, &c, count);
            if (index < count && v.option != text.substr(0, strnlen(c, frei0rOptionBytes)))
                abort();
            const char* none = nullptr;
            paramsSet(v, index, &none, count);
            if (index < count && !v.option.empty())
                abort();
            paramsSet(v, index, &c, count);
        } else {
            double value = 0;
            memcpy(&value, bytes + at, size - at < sizeof value ? size - at : sizeof value);
            at += sizeof value;
            paramsSet(v, index, &value, count);
            fuzzCheckSet(before, v, index, value, count);
        }
        fuzzCheckValues(v);
    }
    return 0;
}
