// y4m_fuzz.cpp -- the Y4M reader over a stream in memory.
//
// A stream is read or refused with a WipesError; the header gives a positive size and every
// frame read has the bytes of a 4:2:2 frame of that size. Frames are read only up to a size
// cap, so one run stays fast.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "media/y4m.h"
#include "wipes_error.h"

static const uint64_t fuzzMaxPixels = 1 << 16;
static const int fuzzMaxFrames = 8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FILE* stream = fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
    if (stream == nullptr)
        return 0;  // an empty buffer: fmemopen takes none
    Y4mReader reader(stream, "fuzz.y4m");
    try {
        const ClipFormat& format = reader.readHeader();
        if (format.width <= 0 || format.height <= 0 || format.rateNum < 0 || format.rateDen < 0)
            abort();
        // Worked out in 64 bits: the reader's own size arithmetic is what is checked.
        const uint64_t pixels = static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height);
        if (!format.native() || pixels > fuzzMaxPixels)
            return 0;
        Frame frame;
        for (int i = 0; i < fuzzMaxFrames && reader.readFrame(frame); i++)
            if (frame.width != format.width || frame.height != format.height || frame.bytes.size() != 2 * pixels)
                abort();
    } catch (const WipesError&) {
    }
    return 0;
}
