// probe_fuzz.cpp -- the reader of ffprobe's stream report over arbitrary text.
//
// Whatever the report says, what is read stays within what the program can use: a frame count
// that is unknown (-1) or not negative, bits per sample from 1 to 32, and counts of bit rate,
// samples and channels that are not negative.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "media/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const ClipInfo info = probeParse(std::string(reinterpret_cast<const char*>(bytes), size));
    if (info.frames < -1 || info.bits < 1 || info.bits > 32 || info.bitRate < 0)
        abort();
    if (info.sampleRate < 0 || info.channels < 0)
        abort();
    if (!info.audio && (info.sampleRate != 0 || info.channels != 0))
        abort();
    return 0;
}
