// frei0r_test_support.h -- fixtures of the frei0r tests: RGBA clips and their files, the
// modules' processes, and commands run with their messages.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

using RgbaFrame = std::vector<uint8_t>;  // width x height x 4 bytes, R G B A
using RgbaClip = std::vector<RgbaFrame>;

// A moving test clip: a colour gradient with a bright block that moves one pixel per frame, so
// that every frame and every picture region differs; seed picks the colours.
RgbaClip testClip(int width, int height, int frames, int seed);

// The clip as an RGBA (PNG-coded) QuickTime file, which MLT decodes to RGBA unchanged.
void writeRgbaMov(const std::string& path, const RgbaClip& clip, int width, int height);
// The clip as 8-bit 4:2:2 Y4M, converted with the module's own RGBA -> YUV conversion, so that
// the wipes program reads the very pictures the module hands the plug-in.
void writeY4m(const std::string& path, const RgbaClip& clip, int width, int height);
// The frames of a video file decoded to RGBA by ffmpeg.
RgbaClip readRgba(const std::string& path, int width, int height);
// The frames of an 8-bit 4:2:2 Y4M file, converted to RGBA by the module's own conversion with
// alpha 255.
RgbaClip readY4mAsRgba(const std::string& path, int width, int height);

// text with every from replaced by to.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// Runs a shell command; its exit status, stderr in *err when given.
int runCommand(const std::string& command, std::string* err = nullptr);

// A fresh folder under the test's temporary folder, removed with everything in it at the end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::string path;
};

// The child processes of this process, zombies included.
std::vector<pid_t> childProcesses();
// True while the process exists (a zombie counts).
bool processExists(pid_t pid);

// The largest difference of one channel between two frames; alpha is compared when withAlpha.
int largestDifference(const RgbaFrame& a, const RgbaFrame& b, bool withAlpha = true);
