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
// has the first two.
enum ParamsIndex : int { paramsProgress, paramsLength, paramsOption, paramsCount };

enum : int32_t {
    paramsDefaultLength = 100,
    // As the wipes program takes --length.
    paramsMaxLength = 1000000,
    paramsDefaultTimeoutMs = 10000,
    // poll() takes the wait in int milliseconds: about 24.8 days.
    paramsMaxTimeoutMs = INT32_MAX,
};

// What an instance holds, each value inside its bounds.
struct ParamsValues {
    double progress = 0;                   // 0 .. 1
    int32_t length = paramsDefaultLength;  // 1 .. paramsMaxLength
    std::string option;                    // at most frei0rOptionBytes bytes; empty: the default
};

// Takes what f0r_set_param_value hands for parameter index of a module with count parameters:
// value points to a double for progress and length, to a char pointer (which may be null) for
// the option. An index outside 0 .. count - 1 changes nothing. Progress is held inside 0 .. 1
// and length rounded into 1 .. paramsMaxLength; NaN sets either's default. Of the option at
// most frei0rOptionBytes bytes are read, so that one longer than any name is refused whole
// when the plug-in opens, however long it was.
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
