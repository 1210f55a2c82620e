// frei0r_mix.cpp -- one frame through the bridge.
#include "frei0r_mix.h"

#include <string.h>

#include <chrono>
#include <vector>

#include "frei0r_convert.h"

namespace {

double mixMicroseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace

bool mixRender(Bridge& bridge, const BridgeSettings& settings, int32_t position, const MixFrames& f, MixTimes* times)
{
    using Clock = std::chrono::steady_clock;
    const ConvertMatrix m = convertMatrixFor(f.width);
    if (bridge.field0()) {
        // Clip A's alpha, taken in the pass that converts A, for the way back: a quarter of what
        // reading A again would move. Per thread, as instances on several threads mix at once.
        thread_local std::vector<uint8_t> alpha;
        alpha.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
        auto t0 = Clock::now();
        convertRgbaToYuv8(f.a, f.width, f.height, m, bridge.field0(), alpha.data());
        convertRgbaToYuv8(f.b, f.width, f.height, m, bridge.field1());
        auto t1 = Clock::now();
        bool rendered = bridge.render(settings, position);
        auto t2 = Clock::now();
        if (rendered) {
            convertYuv8ToRgba(bridge.field0(), f.width, f.height, m, alpha.data(), f.out);
            if (times)
                *times = {mixMicroseconds(t0, t1), mixMicroseconds(t1, t2), mixMicroseconds(t2, Clock::now())};
            return true;
        }
    }
    if (f.out != f.a)
        memcpy(f.out, f.a, static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4);
    return false;
}
