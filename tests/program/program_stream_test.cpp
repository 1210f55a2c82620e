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
// reach the reader or ffmpeg all the same, and its frames are counted for the whole edit (the
// transition at A's end) as a file's are. The standard input is "-" or any name of a pipe.
// ffmpeg reads the program's copy of it as a file, sought where it needs: a MOV's index at its
// end, where ffmpeg writes it by default, past more bytes than ffmpeg holds to look back in.
TEST_F(StreamTest, PipedClipsAreReadWhole)
{
    const bool ffmpeg = haveFfmpeg();
    if (ffmpeg) {
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a, "-c:v", "ffv1", dir / "a.mkv"}).status,
                  0);
        // Four seconds of sound beside the eight frames, to take the index half a megabyte away.
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a, "-f", "lavfi", "-i",
                              "anoisesrc=duration=4:sample_rate=48000", "-c:v", "ffv1", "-c:a", "pcm_s24le",
                              dir / "a.mov"})
                      .status,
                  0);
    }
    struct Case {
        const char* label;
        std::string clipA, clipB, input, inputFile;
        bool needsFfmpeg;
    } cases[] = {
        {"Y4M as -", "-", b, readFile(a), "", false},
        {"Y4M as /dev/stdin", "/dev/stdin", b, readFile(a), "", false},
        {"Y4M as clip B", a, "-", readFile(b), "", false},
        {"Matroska as -", "-", b, ffmpeg ? readFile(dir / "a.mkv") : "", "", true},
        {"MOV as -", "-", b, ffmpeg ? readFile(dir / "a.mov") : "", "", true},
        {"MOV as - from a file", "-", b, "", dir / "a.mov", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsFfmpeg && !ffmpeg)
            continue;
        RunOptions options;
        options.input = c.input;
        options.inputFile = c.inputFile;
        ProgramRun run =
            runWipes({"--quiet", "render", testPlugin("good"), c.clipA, c.clipB, "-o", out, "-y", "--length", "5"}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(out) == readFile(expected)) << "the piped clip was misread";
    }
    // Y4M of another chroma format goes from the pipe to ffmpeg as a file's does.
    if (ffmpeg) {
        const std::string a420 = dir / "a420.y4m", fromFile = dir / "from_file.y4m";
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a, "-pix_fmt", "yuv420p", a420}).status,
                  0);
        ProgramRun named =
            runWipes({"--quiet", "render", testPlugin("good"), a420, b, "-o", fromFile, "--length", "5"});
        ASSERT_EQ(named.status, 0) << named.err;
        RunOptions options;
        options.input = readFile(a420);
        ProgramRun piped =
            runWipes({"--quiet", "render", testPlugin("good"), "-", b, "-o", out, "-y", "--length", "5"}, options);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(readFile(out) == readFile(fromFile)) << "the piped 4:2:0 clip was misread";
    }
    // A piped clip keeps its sound, which the encoder reads from the same copy: the edit is
    // the one made of the clip as a file, frame for frame and sample for sample.
    if (ffmpeg) {
        auto decoded = [&](const std::string& path) {
            ProgramRun run = runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0", "-f",
                                         "framemd5", "-"});
            EXPECT_EQ(run.status, 0) << run.err;
            return run.out;
        };
        ProgramRun named = runWipes({"--quiet", "render", testPlugin("good"), dir / "a.mov", b, "-o",
                                     dir / "named.mkv", "--length", "5"});
        ASSERT_EQ(named.status, 0) << named.err;
        RunOptions options;
        options.input = readFile(dir / "a.mov");
        ProgramRun run = runWipes({"render", testPlugin("good"), "-", b, "-o", dir / "edit.mkv", "--length", "5"},
                                  options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("wrote " + dir / "edit.mkv" + ": 10 frames"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("with sound"), std::string::npos) << run.out;
        const std::string edit = decoded(dir / "edit.mkv");
        EXPECT_NE(edit.find("\n1,"), std::string::npos) << "no sound in the edit:\n" << edit;
        EXPECT_TRUE(edit == decoded(dir / "named.mkv")) << "the piped clip's edit differs from the file's";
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
    // The whole edit of 8-frame clips: A's 2 frames, the 6 of the transition, B's last 2.
    EXPECT_NE(run.err.find("wrote -: 10 frames"), std::string::npos) << run.err;
    ProgramRun sheet = runWipes({"sheet", testPlugin("good"), "--a", a, "--b", b, "-o", "-", "--length", "4"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "standard output is no PNG";
    EXPECT_NE(sheet.err.find("wrote -: 2 rows"), std::string::npos) << sheet.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "expected.y4m"}));
}

// The standard output by another name -- a link to /dev/stdout, here a pipe -- is written as
// "-" is: the stream alone, whole (the summary goes with the messages), Y4M by the program,
// Matroska by ffmpeg.
TEST_F(StreamTest, StandardOutputByAnotherName)
{
    struct Case {
        const char* label;
        const char* target;
        bool needsFfmpeg;
    } cases[] = {
        {"Y4M", "out.y4m", false},
        {"Matroska", "out.mkv", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsFfmpeg && !haveFfmpeg())
            continue;
        ScratchDir elsewhere;
        const std::string link = dir / c.target, copy = elsewhere / c.target;
        ASSERT_EQ(symlink("/dev/stdout", link.c_str()), 0);
        ProgramRun run = runProgram({"sh", "-c", "\"$0\" render \"$1\" \"$2\" \"$3\" -o \"$4\" --length 5 | cat > \"$5\"",
                                     WIPES_PROGRAM, testPlugin("good"), a, b, link, copy});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("wrote " + link + ": 10 frames"), std::string::npos) << run.err;
        if (c.needsFfmpeg) {
            ProgramRun back = runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", copy, "-f", "yuv4mpegpipe",
                                          "-pix_fmt", "yuv422p", elsewhere / "back.y4m"});
            EXPECT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(readY4m(elsewhere / "back.y4m").frames, readY4m(expected).frames);
        } else {
            EXPECT_TRUE(readFile(copy) == readFile(expected)) << "the stream is not the render alone";
        }
        unlink(link.c_str());
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "expected.y4m"}));
    }
}

// A clip file past 2 GiB opens, its frames are counted and its last ones, past 2 GiB, render
// as the same frames do from a small file; a sheet opens it too. The file is sparse: 1080p
// frames whose pictures are holes, but for the last few.
TEST_F(StreamTest, FilesPastTwoGibibytes)
{
    const int32_t bigW = 1920, bigH = 1080, frames = 650, last = 6;
    const std::string header = "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422\n", tag = "FRAME\n";
    const off_t frameBytes = static_cast<off_t>(tag.size()) + off_t{bigW} * bigH * 2;
    const off_t size = static_cast<off_t>(header.size()) + frames * frameBytes;
    ASSERT_GT(size, off_t{5} << 29) << "the file is to pass 2.5 GiB";
    const TestClip tail = testClip(bigW, bigH, 1, last);
    const std::string big = dir / "big.y4m", small = dir / "small.y4m", bigB = dir / "b1080.y4m";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    auto put = [&](const void* bytes, size_t n, off_t at) {
        return pwrite(fd, bytes, n, at) == static_cast<ssize_t>(n);
    };
    bool written = put(header.data(), header.size(), 0);
    for (int32_t i = 0; i < frames; i++) {
        const off_t at = static_cast<off_t>(header.size()) + i * frameBytes;
        written = written && put(tag.data(), tag.size(), at);
        if (i >= frames - last) {
            const std::vector<uint8_t>& picture = tail.frames[static_cast<size_t>(i - (frames - last))].bytes;
            written = written && put(picture.data(), picture.size(), at + static_cast<off_t>(tag.size()));
        }
    }
    written = written && ftruncate(fd, size) == 0;
    close(fd);
    ASSERT_TRUE(written);
    writeY4m(small, tail);
    writeY4m(bigB, testClip(bigW, bigH, 2, last));

    const std::string reference = dir / "reference.y4m";
    ProgramRun fromSmall = runWipes({"--quiet", "render", testPlugin("good"), small, bigB, "-o", reference,
                                     "--length", "5", "--transition-only"});
    ASSERT_EQ(fromSmall.status, 0) << fromSmall.err;
    // The transition sits at A's end: frames 644 to 649, the last of them from past 2.5 GiB.
    ProgramRun run = runWipes({"--quiet", "render", testPlugin("good"), big, bigB, "-o", out, "--length", "5",
                               "--transition-only"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(out) == readFile(reference)) << "the frames past 2 GiB were misread";
    ProgramRun sheet = runWipes({"--quiet", "sheet", testPlugin("good"), "--a", big, "--b", bigB, "-o", dir / "s.png",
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
