// program_stream_test.cpp -- inputs and outputs that are not small seekable files: pipes and
// the standard streams (-), files past 2 GiB, and headers that promise more than the stream
// holds; and the memory the program takes, which follows the frame size, not the length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "program_support.h"

namespace {

const int32_t W = 32, H = 16;

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeY4m(a, testClip(W, H, 1, 8));
        writeY4m(b, testClip(W, H, 2, 8));
        ProgramRun reference = runWipes({"--quiet", "render", testPlugin("good"), a, b, "-o", expected, "--length", "5"});
        ASSERT_EQ(reference.status, 0) << reference.err;
    }

    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m", expected = dir / "expected.y4m", out = dir / "out.y4m";
};

// A clip from a pipe is read whole: its first bytes, read to tell Y4M from other formats,
// reach the reader or ffmpeg all the same. The standard input is "-" or any name of a pipe.
TEST_F(StreamTest, PipedClipsAreReadWhole)
{
    const bool ffmpeg = haveFfmpeg();
    if (ffmpeg) {
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a, "-c:v", "ffv1", dir / "a.mkv"}).status,
                  0);
    }
    struct Case {
        const char* label;
        std::string clipA, clipB, input;
        bool needsFfmpeg;
    } cases[] = {
        {"Y4M as -", "-", b, readFile(a), false},
        {"Y4M as /dev/stdin", "/dev/stdin", b, readFile(a), false},
        {"Y4M as clip B", a, "-", readFile(b), false},
        {"Matroska as -", "-", b, ffmpeg ? readFile(dir / "a.mkv") : "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsFfmpeg && !ffmpeg)
            continue;
        RunOptions options;
        options.input = c.input;
        ProgramRun run =
            runWipes({"--quiet", "render", testPlugin("good"), c.clipA, c.clipB, "-o", out, "-y", "--length", "5"}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(out) == readFile(expected)) << "the piped clip was misread";
    }
    ProgramRun both = runWipes({"render", testPlugin("good"), "-", "-", "-o", out, "-y"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("the standard input can be one of the clips, not both"), std::string::npos) << both.err;
}

// -o - writes the Y4M stream (or the sheet's PNG) to the standard output, and the summary
// goes to the messages.
TEST_F(StreamTest, StandardOutput)
{
    ProgramRun run = runWipes({"render", testPlugin("good"), a, b, "-o", "-", "--length", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == readFile(expected)) << "standard output is not the render";
    EXPECT_NE(run.err.find("wrote -: 6 frames"), std::string::npos) << run.err;
    ProgramRun sheet = runWipes({"sheet", testPlugin("good"), "--a", a, "--b", b, "-o", "-", "--length", "4"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "standard output is no PNG";
    EXPECT_NE(sheet.err.find("wrote -: 2 rows"), std::string::npos) << sheet.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "expected.y4m"}));
}

// A clip file past 2 GiB (sparse: its frames first, then a hole) opens and renders; so does a
// sheet over it.
TEST_F(StreamTest, FilesPastTwoGibibytes)
{
    const off_t size = (off_t{5} << 29) + 12345;  // 2.5 GiB and a little
    const std::string big = dir / "big.y4m";
    writeY4m(big, testClip(W, H, 1, 8));
    ASSERT_EQ(truncate(big.c_str(), size), 0);
    ProgramRun run = runWipes({"--quiet", "render", testPlugin("good"), big, b, "-o", out, "--length", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(out) == readFile(expected));
    ProgramRun sheet = runWipes({"--quiet", "sheet", testPlugin("good"), "--a", big, "--b", b, "-o", dir / "s.png",
                                 "--length", "5"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    struct stat st;
    ASSERT_EQ(stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size) << "the input was changed";
}

// A header of a huge frame followed by a few bytes is refused as truncated without taking
// memory for the frame it promises (1 GiB here), from a file and from a pipe.
TEST_F(StreamTest, HugeHeaderOverFewBytesTakesLittleMemory)
{
    const std::string bytes = "YUV4MPEG2 W32766 H16384 F25:1 C422\nFRAME\nabc";
    writeFile(dir / "huge.y4m", bytes);
    writeFile(dir / "b.y4m", "YUV4MPEG2 W32766 H16384 F25:1 C422\n");
    RunOptions piped;
    piped.input = bytes;
    // The sanitizer's shadow memory and quarantine make resident sizes say nothing here.
    const bool measured = !WIPES_SANITIZED;
    const long limitKilobytes = 64 * 1024;
    for (const std::string& clip : {dir / "huge.y4m", std::string("-")}) {
        SCOPED_TRACE(clip);
        ProgramRun run = runWipes({"--quiet", "render", testPlugin("good"), clip, b, "-o", out, "-y", "--length", "2"},
                                  clip == "-" ? piped : RunOptions{});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("truncated Y4M stream: frame 0 has 3 of its 1073676288 bytes"), std::string::npos)
            << run.err;
        if (measured) {
            EXPECT_LT(run.peakKilobytes, limitKilobytes);
        }
    }
}

// Memory follows the frame size, not the length: a sheet and the demo over a long transition
// take about what they take over a short one.
TEST_F(StreamTest, SheetAndDemoMemoryDoesNotGrowWithTheLength)
{
    if (WIPES_SANITIZED)
        GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory: resident sizes grow with any run";
    writeY4m(a, testClip(320, 240, 1, 151));
    writeY4m(b, testClip(320, 240, 2, 151));
    ScratchDir plugins;
    writeFile(plugins / "test_good.so", readFile(testPlugin("good")));
    auto peak = [&](const std::vector<std::string>& args) {
        RunOptions options;
        options.cwd = dir.path();
        ProgramRun run = runWipes(args, options);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.peakKilobytes;
    };
    auto peaks = [&](const char* length) {
        return std::array<long, 3>{
            peak({"--quiet", "sheet", testPlugin("good"), "-o", dir / "s.png", "-y", "--length", length}),
            peak({"--quiet", "sheet", testPlugin("good"), "--a", a, "--b", b, "-o", dir / "s.png", "-y", "--length",
                  length}),
            peak({"--quiet", "--plugins", plugins.path(), "demo", "--length", length}),
        };
    };
    const char* const commands[] = {"sheet of the built-in clips", "sheet of two files", "demo"};
    // 150 frames of the built-in 720 x 576 clips are 120 MiB each, of the 320 x 240 clips 22 MiB.
    const long slack = 12 * 1024;
    const std::array<long, 3> shortRun = peaks("10"), longRun = peaks("150");
    for (int i = 0; i < 3; i++)
        EXPECT_LT(longRun[i], shortRun[i] + slack) << commands[i] << ": " << shortRun[i] << " kB at length 10, "
                                                   << longRun[i] << " kB at length 150";
}

}  // namespace
