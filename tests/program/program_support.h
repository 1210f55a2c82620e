// program_support.h -- what the end-to-end tests of the wipes program share: running the
// program as a child, scratch folders, test clips written and read back with a Y4M codec of
// the tests' own, and the plug-ins built so far.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// One run of the program.
struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    long peakKilobytes = 0;  // the program's largest resident set (its children not counted)
};

struct RunOptions {
    std::string cwd;          // "" keeps the tests' folder
    std::string path;         // PATH for the child; "" keeps the tests' PATH
    bool unprivileged = false;  // without root's right to read any file
    std::string input;          // the standard input through a pipe; "" gives /dev/null
    std::string inputFile;      // the standard input from this file (when input is "")
    long fileSizeLimit = 0;     // bytes a file may grow to (RLIMIT_FSIZE); 0 for no limit
    std::vector<std::string> environment;  // NAME=value settings added for the child
};

// The options of the usual cases: without root's rights, with another PATH.
RunOptions runUnprivileged();
RunOptions runWithPath(const std::string& path);

ProgramRun runWipes(const std::vector<std::string>& args, const RunOptions& options = {});
// Runs any program; used for ffmpeg.
ProgramRun runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});
// Runs ffmpeg quietly on args, answering yes to replacing its output.
ProgramRun runFfmpeg(const std::vector<std::string>& args);
// The first channel of path's sound decoded as 48 kHz samples, in order of play (through the
// scratch file raw); fails the test when ffmpeg cannot decode it.
std::vector<float> decodeSound(const std::string& path, const std::string& raw);

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& path);

// A scratch folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// A planar 8-bit 4:2:2 frame: Y plane, then U, then V (each width / 2 wide).
struct TestFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    uint8_t& y(int32_t x, int32_t row) { return bytes[static_cast<size_t>(row * width + x)]; }
    uint8_t& u(int32_t pair, int32_t row) { return bytes[static_cast<size_t>(width * height + row * width / 2 + pair)]; }
    uint8_t& v(int32_t pair, int32_t row)
    {
        return bytes[static_cast<size_t>(width * height * 3 / 2 + row * width / 2 + pair)];
    }
    bool operator==(const TestFrame& o) const = default;
};

struct TestClip {
    int32_t width = 0, height = 0;
    std::string rate = "25:1";
    char interlace = 'p';
    std::string chroma = "422";
    std::vector<TestFrame> frames;
};

// Frame index of clip seed: every sample differs from its neighbours, from the same sample of
// the next frame and from the other clips' (seeds 1 and 2 are clips A and B).
TestFrame testFrame(int32_t width, int32_t height, int32_t seed, int32_t index);
TestFrame testSolid(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v);
TestClip testClip(int32_t width, int32_t height, int32_t seed, int32_t frames);
void writeY4m(const std::string& path, const TestClip& clip);
// Reads a 4:2:2 Y4M file written by the program; fails the test on anything else.
TestClip readY4m(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Rows first, first + 2, ... of frame, as a frame of half the height, and back.
TestFrame testField(const TestFrame& frame, int32_t first);
void testWeave(TestFrame& frame, const TestFrame& field, int32_t first);

// Plug-ins: the real ones (build/plugins) and the tests' (test_<fault>.so).
std::string realPlugin(const std::string& name);
bool realPluginBuilt(const std::string& name);
std::vector<std::string> realPluginNames();  // all ten, from plugins.table
std::string testPlugin(const std::string& fault);
std::string testPluginDir();
bool haveFfmpeg();
