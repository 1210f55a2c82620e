// edit_timecode.cpp -- timecode labels to frames and back, drop-frame included.
#include "edit/edit_timecode.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "wipes_error.h"

namespace {

// Label fields: hours, minutes, seconds, frames.
enum { timecodeFields = 4 };

// Frames a second a label counts: the rate rounded (30 for 29.97); below one frame per second
// every second still has its frame 0.
int64_t timecodeNominal(int32_t num, int32_t den)
{
    return std::max<int64_t>(1, llround(static_cast<double>(num) / den));
}

// Labels drop-frame skips at the start of a minute: 2 at 29.97, 4 at 59.94, none elsewhere.
int64_t timecodeDropped(int32_t num, int32_t den)
{
    if (den != 1001)
        return 0;
    return num == 30000 ? 2 : num == 60000 ? 4 : 0;
}

// The fields of a shaped label, and whether a ';' marks it drop-frame.
bool timecodeFieldsOf(const std::string& text, int64_t fields[timecodeFields], bool& semicolon)
{
    semicolon = false;
    size_t at = 0;
    for (int i = 0; i < timecodeFields; i++) {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            end++;
        if (end == at || end - at > 2)
            return false;
        fields[i] = atoi(text.substr(at, end - at).c_str());
        if (i == timecodeFields - 1)
            return end == text.size();
        if (end == text.size() || (text[end] != ':' && text[end] != ';'))
            return false;
        semicolon = semicolon || text[end] == ';';
        at = end + 1;
    }
    return false;
}

// The frames a label counts: every second has its nominal frames, less, in drop-frame, the
// labels skipped at each minute that is no tenth.
int64_t timecodeCount(const int64_t f[timecodeFields], int64_t nominal, int64_t dropped)
{
    const int64_t minutes = f[0] * 60 + f[1];
    return (minutes * 60 + f[2]) * nominal + f[3] - dropped * (minutes - minutes / 10);
}

}  // namespace

bool timecodeShaped(const std::string& text)
{
    int64_t fields[timecodeFields];
    bool semicolon;
    return timecodeFieldsOf(text, fields, semicolon);
}

Timecode timecodeRead(const std::string& option, const std::string& text, int32_t num, int32_t den, bool dropFrame)
{
    int64_t f[timecodeFields];
    bool semicolon = false;
    if (!timecodeFieldsOf(text, f, semicolon))
        throw WipesUsage(option + " takes timecode HH:MM:SS:FF (or HH:MM:SS;FF, drop-frame), not '" + text + "'");
    if (num <= 0 || den <= 0)
        num = 25, den = 1;
    const int64_t nominal = timecodeNominal(num, den);
    if (f[1] > 59 || f[2] > 59 || f[3] >= nominal)
        throw WipesUsage(option + " " + text + " is no timecode at " + std::to_string(nominal) +
                         " frames per second (minutes and seconds below 60, frames below " + std::to_string(nominal) +
                         ")");
    Timecode t;
    t.dropFrame = semicolon || dropFrame;
    const int64_t dropped = t.dropFrame ? timecodeDropped(num, den) : 0;
    if (t.dropFrame && dropped == 0)
        throw WipesUsage(option + " " + text + " counts drop-frame, which only 29.97 and 59.94 frames per second have");
    if (f[2] == 0 && f[3] < dropped && f[1] % 10 != 0)
        throw WipesUsage(option + " " + text + " is no drop-frame timecode: drop-frame skips frames " +
                         (dropped == 2 ? "00 and 01" : "00 to 03") + " at the start of every minute but each tenth");
    t.frames = timecodeCount(f, nominal, dropped);
    return t;
}

std::string timecodeText(int64_t frames, int32_t num, int32_t den, bool dropFrame)
{
    if (num <= 0 || den <= 0)
        num = 25, den = 1;
    const int64_t nominal = timecodeNominal(num, den);
    const int64_t dropped = dropFrame ? timecodeDropped(num, den) : 0;
    frames = std::max<int64_t>(0, frames);
    if (dropped > 0) {
        // Put back the labels skipped before this frame: each ten minutes skips 9 times, the
        // minutes begun in the current ten skip once each after the first.
        const int64_t perMinute = nominal * 60 - dropped, perTen = nominal * 600 - 9 * dropped;
        const int64_t tens = frames / perTen, rest = frames % perTen;
        frames += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
    }
    const int64_t seconds = frames / nominal;
    char text[32];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(seconds / 3600 % 24),
             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), dropped ? ';' : ':',
             static_cast<long long>(frames % nominal));
    return text;
}

bool timecodeParseTag(const std::string& tag, int32_t num, int32_t den, Timecode& timecode)
{
    try {
        timecode = timecodeRead("timecode", tag, num, den);
        return true;
    } catch (const WipesUsage&) {
        return false;
    }
}
