// frei0r_params.cpp -- a module's parameters, frame size and environment, bounded.
#include "frei0r_params.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "frei0r_protocol.h"

namespace {

// value held inside low .. high; NaN gives fallback. Every comparison is made on doubles, so
// that nothing out of range is ever converted.
double paramsClamp(double value, double low, double high, double fallback)
{
    if (isnan(value))
        return fallback;
    return value < low ? low : value > high ? high : value;
}

}  // namespace

void paramsSet(ParamsValues& v, int index, const void* value, int count)
{
    if (index < 0 || index >= count || !value)
        return;
    switch (index) {
    case paramsProgress:
        v.progress = paramsClamp(*static_cast<const double*>(value), 0, 1, 0);
        break;
    case paramsDuration: {
        // Held in frames before it is rounded, so that no value out of range is converted.
        const double frames = paramsClamp(*static_cast<const double*>(value) * paramsDurationScale, paramsMinFrames,
                                          paramsMaxFrames, paramsDefaultFrames);
        v.frames = static_cast<int32_t>(lround(frames));
        break;
    }
    case paramsOption: {
        const char* text = *static_cast<const char* const*>(value);
        v.option.assign(text ? text : "", text ? strnlen(text, frei0rOptionBytes) : 0);
        break;
    }
    }
}

int32_t paramsPosition(double progress, int32_t length)
{
    const int32_t l = length < 1 ? 1 : length;
    return static_cast<int32_t>(lround(paramsClamp(progress, 0, 1, 0) * l));
}

std::string paramsFrameProblem(uint32_t width, uint32_t height)
{
    const std::string size = "a frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0)
        return size + " has none to render";
    const int64_t padded = static_cast<int64_t>(width) + (width & 1);
    if (padded > frei0rMaxSide || static_cast<int64_t>(height) > frei0rMaxSide || padded * height > paramsMaxPixels)
        return size + " is larger than the plug-ins take: at most " + std::to_string(frei0rMaxSide) +
               " a side (an odd width is padded by one column) and " + std::to_string(paramsMaxPixels) +
               " in all";
    return "";
}

uint64_t paramsFrameBytes(uint32_t width, uint32_t height)
{
    return static_cast<uint64_t>(width) * height * 4;
}

ParamsTimeout paramsTimeout(const char* text)
{
    ParamsTimeout t;
    if (!text || !*text)
        return t;
    char* end = nullptr;
    const double seconds = strtod(text, &end);
    if (end == text || *end != 0 || !(seconds > 0)) {
        t.problem = "WIPES_FREI0R_TIMEOUT=" + std::string(text, strnlen(text, 40)) +
                    " is no positive number of seconds; waiting " + std::to_string(paramsDefaultTimeoutMs / 1000) + " s";
        return t;
    }
    // An infinite wait is held at the longest one, as any other beyond it.
    const double ms = ceil(seconds * 1000);
    t.ms = ms >= static_cast<double>(paramsMaxTimeoutMs) ? paramsMaxTimeoutMs : static_cast<int32_t>(ms);
    return t;
}
