// frei0r_frames.h -- a frei0r host over the module files of one system (dlopen on Linux,
// LoadLibrary on Windows) that drives a module as editors do (construct, parameters, frames,
// destruct) over fixed patterned RGBA clips and writes one line per frame: its size and CRC-32.
// Built from the same source in the Linux and the x64 Windows tree, so that the two builds of a
// module can be compared frame by frame.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// One plug-in and the option it is rendered with: its second choice where it has one.
struct FramesCase {
    const char* plugin;
    const char* option;
};
extern const FramesCase framesCases[];
extern const size_t framesCaseCount;

struct FramesSize {
    int width, height;
};
// 64 x 48; 65 x 49 (an odd width, padded and cropped); 1280 x 6 (the BT.709 matrix).
extern const FramesSize framesSizes[];
extern const size_t framesSizeCount;
// Frames per size: progress 0, 1/24, ... 1.
constexpr int framesSteps = 24;

// The RGBA frame (R, G, B, A bytes, alpha varying too) of clip 0 or 1 at frame.
std::vector<uint8_t> framesClip(int clip, int frame, const FramesSize& size);

// Loads the module file, renders every size's frames for c with one instance per size, and
// appends a line per frame ("wipe_sweep option reversed 65x49 frame 3 crc 0123abcd"); false
// with a reason in error when the module cannot be loaded or lacks an entry point or parameter.
bool framesRender(const std::string& moduleFile, const FramesCase& c, std::vector<std::string>& lines,
                  std::string& error);

// CRC-32 of size bytes, as zlib computes it.
uint32_t framesCrc32(const uint8_t* bytes, size_t size);
