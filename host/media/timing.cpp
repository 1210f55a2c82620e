// timing.cpp -- the shown frames of a clip's packets and their conform to a constant rate.
#include "media/timing.h"
#include "media/report.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// The fields of one csv line.
std::vector<std::string> timingFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (true) {
        const size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return fields;
        at = comma + 1;
    }
}

}  // namespace

bool timingSeconds(const std::string& text, double& seconds)
{
    if (text.empty() || text.size() > 24 || text.find_first_not_of("+-.0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    seconds = strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && isfinite(seconds);
}

TimingFrames timingParse(const std::string& report)
{
    TimingFrames f;
    bool untimed = false, keyframes = true;
    for (const std::string& line : reportLines(report)) {
        const std::vector<std::string> fields = timingFields(line);
        if (fields.size() < 3 || fields[0] != "packet")
            continue;
        keyframes = keyframes && fields[2].find('K') != std::string::npos;
        if (fields[2].find('D') != std::string::npos) {
            f.discarded += f.discarded < timingMostFrames;
            continue;
        }
        if (f.shown == timingMostFrames)
            continue;
        f.shown++;
        double t;
        if (timingSeconds(fields[1], t))
            f.times.push_back(t);
        else
            untimed = true;
    }
    f.timed = !untimed && !f.times.empty();
    f.keyframesOnly = keyframes && f.shown > 0;
    if (!f.timed)
        f.times.clear();
    // Packets come in decoding order; frames are shown in the order of their times.
    std::sort(f.times.begin(), f.times.end());
    return f;
}

int32_t TimingConform::sourceOf(int32_t index) const
{
    if (ticks.empty() || index < 0)
        return index;
    if (index >= frames)
        return static_cast<int32_t>(ticks.size()) - 1 + (index - frames + 1);
    // The last shown frame whose tick is at or before index; the first has tick 0.
    const auto after = std::upper_bound(ticks.begin(), ticks.end(), static_cast<int64_t>(index));
    return static_cast<int32_t>(after - ticks.begin()) - 1;
}

TimingConform timingConform(const TimingFrames& f, int32_t num, int32_t den)
{
    TimingConform c;
    c.frames = f.shown;
    if (!f.timed || num <= 0 || den <= 0 || f.times.size() != static_cast<size_t>(f.shown))
        return c;
    c.start = f.times.front();
    // Each frame's tick, rounded to the nearest: timestamps a container rounds (Matroska's
    // milliseconds) stay on their own tick.
    const double rate = static_cast<double>(num) / den;
    std::vector<int64_t> ticks;
    ticks.reserve(f.times.size());
    bool oneForOne = true;
    int32_t distinct = 0;
    for (size_t i = 0; i < f.times.size(); i++) {
        const int64_t tick = std::min<int64_t>(llround((f.times[i] - c.start) * rate), timingMostFrames - 1);
        oneForOne = oneForOne && tick == static_cast<int64_t>(i);
        distinct += ticks.empty() || tick != ticks.back();
        ticks.push_back(tick);
    }
    if (oneForOne)
        return c;
    c.frames = static_cast<int32_t>(ticks.back() + 1);
    c.ticks = std::move(ticks);
    // Of frames sharing a tick only the last is shown; a tick without a frame of its own shows
    // the one before again.
    c.dropped = f.shown - distinct;
    c.repeated = c.frames - distinct;
    return c;
}
