// frei0r_mix.h -- one frame of a frei0r instance: both RGBA frames into the plug-in's fields,
// the render in the worker, the result back into RGBA with clip A's alpha.
#pragma once
#include <stdint.h>

#include "frei0r_bridge.h"

struct MixFrames {
    const uint8_t* a;  // clip A's RGBA frame, width x height
    const uint8_t* b;  // clip B's
    uint8_t* out;      // the result; may be a
    int32_t width, height;
};

// Where the time of one mix went, in microseconds.
struct MixTimes {
    double toYuv = 0;    // both frames into the fields
    double render = 0;   // the render request, from sending it to its reply
    double toRgba = 0;   // the result back to RGBA
};

// Renders position into f.out; false when the bridge failed (bridge.problem() says why), and
// then f.out holds clip A's frame.
bool mixRender(Bridge& bridge, const BridgeSettings& settings, int32_t position, const MixFrames& f,
               MixTimes* times = nullptr);
