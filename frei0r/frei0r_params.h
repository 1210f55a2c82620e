// frei0r_params.h -- a module's parameters, frame size and environment as a host hands them,
// each bounded or refused before it becomes a number the bridge and the worker use.
//
// A frei0r host may pass any double (NaN, infinities, huge values), any frame size and any
// string; the environment may hold any text. Everything here is a pure function of what it is
// given, so that every value can be tried (frei0r/tests/fuzz).
#pragma once
#include <stdint.h>

#include <string>

// The parameters, in the order f0r_get_param_info numbers them; a plug-in without an option
// has the first two. Both numbers are doubles in 0 .. 1, as frei0r defines its double type,
// so that every host can set them (GStreamer clamps to that range, MLT describes it):
//   progress  how far the transition has gone, 0 (clip A) .. 1 (clip B)
//   duration  the transition's duration in frames divided by paramsDurationScale
//             (0.0025: 25 frames); progress 0 .. 1 runs over that many frames, so that the
//             plug-in is told the length duration - 1 and frame i of the transition, at
//             progress i / (duration - 1), is its position i
enum ParamsIndex : int { paramsProgress, paramsDuration, paramsOption, paramsCount };

// One frame is 1 / paramsDurationScale of the duration's range: 0.0001 per frame, up to
// 10000 frames (400 s at 25 frames a second).
constexpr int32_t paramsDurationScale = 10000;
constexpr int32_t paramsDefaultFrames = 25;
// The fewest frames a transition has: its first and last position.
constexpr int32_t paramsMinFrames = 2;
constexpr int32_t paramsMaxFrames = paramsDurationScale;

enum : int32_t {
    paramsDefaultTimeoutMs = 10000,
    // poll() takes the wait in int milliseconds: about 24.8 days.
    paramsMaxTimeoutMs = INT32_MAX,
};

// What an instance holds, each value inside its bounds.
struct ParamsValues {
    double progress = 0;                   // 0 .. 1
    int32_t frames = paramsDefaultFrames;  // paramsMinFrames .. paramsMaxFrames
    std::string option;                    // at most frei0rOptionBytes bytes; empty: the default
};

// The transition's length the plug-in is told for a duration of frames: its positions run
// 0 .. frames - 1.
inline int32_t paramsLength(const ParamsValues& v) { return v.frames - 1; }

// The duration's double as f0r_get_param_value hands it back.
inline double paramsDurationValue(const ParamsValues& v) { return static_cast<double>(v.frames) / paramsDurationScale; }

// Takes what f0r_set_param_value hands for parameter index of a module with count parameters:
// value points to a double for progress and duration, to a char pointer (which may be null)
// for the option. An index outside 0 .. count - 1 changes nothing. Progress is held inside
// 0 .. 1; the duration is rounded to whole frames (value x paramsDurationScale) and held inside
// paramsMinFrames .. paramsMaxFrames; NaN sets either's default. Of the option at most
// frei0rOptionBytes bytes are read, so that one longer than any name is refused whole when the
// plug-in opens, however long it was.
void paramsSet(ParamsValues& values, int index, const void* value, int count);

// The position progress names within a transition of length: round(progress x length), in
// 0 .. length.
int32_t paramsPosition(double progress, int32_t length);

// Empty when frames of width x height can be rendered; else why not, in one sentence. A frame
// needs at least one pixel, its picture (an odd width padded by one column) at most
// frei0rMaxSide pixels a side, and at most paramsMaxPixels pixels, as the conversions address
// a frame's RGBA bytes with 32-bit offsets.
std::string paramsFrameProblem(uint32_t width, uint32_t height);
enum : int64_t { paramsMaxPixels = INT32_MAX / 4 };

// The bytes of an RGBA frame of width x height, in 64 bits.
uint64_t paramsFrameBytes(uint32_t width, uint32_t height);

// The longest wait for one reply from WIPES_FREI0R_TIMEOUT (seconds; text may be null): the
// default when it is unset or empty; a positive number of seconds is rounded up to whole
// milliseconds and held at paramsMaxTimeoutMs (infinity too). Anything else takes the default, and problem
// says why.
struct ParamsTimeout {
    int32_t ms = paramsDefaultTimeoutMs;
    std::string problem;
};
ParamsTimeout paramsTimeout(const char* text);
