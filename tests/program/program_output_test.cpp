// program_output_test.cpp -- what the program does to the files it writes: an existing output
// is replaced only with -y and keeps its mode, a symbolic link is written through, a named pipe
// or a device gets the whole stream once, no frame of an input sequence or folder is ever
// written, and a full disk, a file-size limit or a crash ends in a message, a non-zero exit and
// no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_support.h"

namespace {

const int32_t W = 32, H = 16;

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeY4m(a, testClip(W, H, 1, 6));
        writeY4m(b, testClip(W, H, 2, 6));
    }
    ProgramRun render(const std::string& plugin, const std::string& target, std::vector<std::string> extra = {},
                      const RunOptions& options = {})
    {
        std::vector<std::string> args = {"--quiet", "render", plugin, a, b, "-o", target, "--length", "5"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runWipes(args, options);
    }
    // The names in the scratch folder that are not the two clips.
    std::vector<std::string> written()
    {
        std::vector<std::string> names;
        for (const std::string& n : dir.names())
            if (n != "a.y4m" && n != "b.y4m")
                names.push_back(n);
        return names;
    }

    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m";
};

mode_t modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An existing output stays as it is unless -y is given; with -y the new file takes the old
// one's mode. A read-only output is refused even with -y.
TEST_F(OutputTest, ExistingOutputIsReplacedOnlyWithOverwrite)
{
    const std::string out = dir / "out.y4m";
    writeFile(out, "the previous output");
    chmod(out.c_str(), 0640);
    ProgramRun refused = render(testPlugin("good"), out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("out.y4m: exists; give -y (--overwrite) to replace it"), std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(out), "the previous output");

    for (const char* flag : {"-y", "--overwrite"}) {
        SCOPED_TRACE(flag);
        ProgramRun replaced = render(testPlugin("good"), out, {flag});
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_EQ(readY4m(out).frames.size(), 6u);
        EXPECT_EQ(modeOf(out), 0640u);
    }

    writeFile(dir / "locked.y4m", "read-only");
    chmod((dir / "locked.y4m").c_str(), 0444);
    ProgramRun locked = render(testPlugin("good"), dir / "locked.y4m", {"-y"}, runUnprivileged());
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find("locked.y4m: exists and is read-only"), std::string::npos) << locked.err;
    EXPECT_EQ(readFile(dir / "locked.y4m"), "read-only");
    EXPECT_EQ(written(), (std::vector<std::string>{"locked.y4m", "out.y4m"}));
}

// A symbolic link as the output is written through: the link stays, the file it names (in
// another folder, by a relative name) gets the render.
TEST_F(OutputTest, SymbolicLinkIsWrittenThrough)
{
    mkdir((dir / "real").c_str(), 0777);
    writeFile(dir / "real/file.y4m", "old");
    ASSERT_EQ(symlink("real/file.y4m", (dir / "link.y4m").c_str()), 0);
    ProgramRun run = render(testPlugin("good"), dir / "link.y4m", {"-y"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readY4m(dir / "real/file.y4m").frames.size(), 6u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "link.y4m", "real"}));
}

// A reader of the named pipe path: a child that copies what it reads into the file copy.
pid_t readPipe(const std::string& path, const std::string& copy)
{
    const pid_t reader = fork();
    if (reader == 0) {
        const int in = open(path.c_str(), O_RDONLY);
        const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[65536];
        ssize_t n;
        while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
            if (write(out, buffer, static_cast<size_t>(n)) != n)
                _exit(1);
        _exit(in >= 0 && out >= 0 ? 0 : 1);
    }
    return reader;
}

// The frames ffprobe counts in path's video.
std::string framesIn(const std::string& path)
{
    ProgramRun run = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                 "stream=nb_read_frames", "-of", "csv=p=0", path});
    return run.status == 0 ? run.out : run.err;
}

// An output that is no regular file is opened once, by whoever writes the stream into it: the
// program for Y4M, ffmpeg for the rest. A named pipe's reader gets the whole stream -- MP4 and
// MOV, which are written back into at their end, in their fragmented form, with a note -- and
// a device takes it as a file would: /dev/null swallows it, /dev/full fails as a full disk,
// reached through a link whose name says the format. Nothing hangs, nothing else is made.
TEST_F(OutputTest, PipesAndDevicesGetTheWholeStreamOnce)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* label;
        const char* target;
        const char* device;  // the target is a link to it; "" makes the target a named pipe
        int status;
        const char* message;  // what the messages hold; "" for nothing
    } cases[] = {
        {"named pipe, Y4M", "fo.y4m", "", 0, ""},
        {"named pipe, Matroska", "fo.mkv", "", 0, ""},
        {"named pipe, MP4", "fo.mp4", "", 0,
         "fo.mp4: a pipe cannot be written back into, so the file is written fragmented"},
        {"named pipe, MOV", "fo.mov", "", 0,
         "fo.mov: a pipe cannot be written back into, so the file is written fragmented"},
        {"link to /dev/null, MP4", "null.mp4", "/dev/null", 0, ""},
        {"link to /dev/full, Matroska", "full.mkv", "/dev/full", 1,
         "full.mkv: ffmpeg could not write the file: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = dir / c.target;
        ScratchDir elsewhere;
        const std::string copy = elsewhere / "read";
        pid_t reader = -1;
        if (*c.device) {
            ASSERT_EQ(symlink(c.device, target.c_str()), 0);
        } else {
            ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
            reader = readPipe(target, copy);
        }
        ProgramRun run = runProgram({"timeout", "60", WIPES_PROGRAM, "--quiet", "render", testPlugin("good"), a, b, "-o",
                                     target, "--length", "5"});
        if (reader > 0) {
            // A reader that no writer ever reached is let go.
            const int wake = open(target.c_str(), O_WRONLY | O_NONBLOCK);
            if (wake >= 0)
                close(wake);
            waitpid(reader, nullptr, 0);
        }
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.message) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        if (reader > 0) {
            EXPECT_EQ(framesIn(copy), "6\n");
        }
        EXPECT_EQ(written(), std::vector<std::string>{c.target});
        unlink(target.c_str());
    }
}

// No output may fall on a frame that an input reads: a file of a %d sequence or of a folder
// read as images (the glob of its pictures), reached by any name; the frame stays as it was.
TEST_F(OutputTest, FramesOfInputSequencesAreNeverOverwritten)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    mkdir((dir / "fa").c_str(), 0777);
    mkdir((dir / "fb").c_str(), 0777);
    for (const char* folder : {"fa", "fb"})
        for (int i = 1; i <= 6; i++) {
            char name[32];
            snprintf(name, sizeof name, "%s/%04d.png", folder, i);
            ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a, "-frames:v", "1",
                                  dir / name}).status, 0);
        }
    const std::string frame3 = readFile(dir / "fa/0003.png");
    struct Case {
        const char* label;
        std::vector<std::string> args;
    } cases[] = {
        {"sheet over folders", {"sheet", testPlugin("good"), "--a", dir / "fa", "--b", dir / "fb", "-o",
                                dir / "fa/0003.png", "-y", "--length", "4"}},
        {"render of a pattern", {"render", testPlugin("good"), dir / "fa/%04d.png", dir / "fb/%04d.png", "-o",
                                 dir / "fa/0003.png", "-y", "--length", "1", "--fields", "tff"}},
        {"pattern by another path", {"render", testPlugin("good"), dir / "fa/%04d.png", dir / "fb/%04d.png", "-o",
                                     dir / "fb/../fa/0003.png", "-y", "--length", "3"}},
        {"render of a folder", {"render", testPlugin("good"), dir / "fa", b, "-o", dir / "fa/0003.png", "-y",
                                "--length", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runWipes(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("0003.png: is a frame of the input"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir / "fa/0003.png"), frame3);
    }
    // Beside the sequence, in a folder of its own, the same render is fine.
    ProgramRun beside = runWipes({"--quiet", "render", testPlugin("good"), dir / "fa/%04d.png", dir / "fb/%04d.png",
                                  "-o", dir / "out.y4m", "--length", "3"});
    EXPECT_EQ(beside.status, 0) << beside.err;
}

// Outputs that cannot be completed: the disk fills (a file-size limit stands in for it, for
// ffmpeg and for the program alike), or the plug-in crashes in ways that leave the program
// little to work with. Each ends in a message and its exit status, and leaves nothing.
struct FailCase {
    const char* label;
    const char* plugin;  // test plug-in
    const char* target;
    const char* codec;   // --codec for an encoded target; "" for the coding that follows clip A
    long fileSizeLimit;
    int status;
    const char* message;
};

const FailCase failCases[] = {
    {"size limit, Y4M", "good", "out.y4m", "", 4096, 1, "out.y4m: cannot write: File too large"},
    // Room for the header and five of the six 320 x 240 frames: the last write, still in flight
    // in the background when the render ends, fails, and the finish must see it.
    {"size limit at the last frame, Y4M", "good", "out.y4m", "", 5 * (320 * 240 * 2 + 6) + 1000, 1,
     "out.y4m: cannot write: File too large"},
    {"size limit, ffmpeg", "good", "out.mkv", "ffv1", 4096, 1, "out.mkv: ffmpeg could not write the file"},
    {"size limit, ffmpeg, ProRes by default", "good", "out.mov", "", 4096, 1,
     "out.mov: ffmpeg could not write the file"},
    {"stack overflow, Y4M", "overflow_stack", "out.y4m", "", 0, 3, "crashed (segmentation fault)"},
    {"stack overflow, ffmpeg", "overflow_stack", "out.mkv", "ffv1", 0, 3, "crashed (segmentation fault)"},
    {"breakpoint, Y4M", "trap", "out.y4m", "", 0, 3, "crashed (breakpoint trap)"},
    {"breakpoint, ffmpeg", "trap", "out.mkv", "ffv1", 0, 3, "crashed (breakpoint trap)"},
};

class OutputFails : public OutputTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(OutputFails, MessageStatusAndNothingLeft)
{
    const FailCase& c = GetParam();
    if (std::string(c.target) != "out.y4m" && !haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    writeY4m(a, testClip(320, 240, 1, 6));
    writeY4m(b, testClip(320, 240, 2, 6));
    RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    ProgramRun run = render(testPlugin(c.plugin), dir / c.target,
                            *c.codec ? std::vector<std::string>{"--codec", c.codec} : std::vector<std::string>{}, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.compare(0, 7, "wipes: "), 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(written(), std::vector<std::string>{}) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFails, ::testing::ValuesIn(failCases),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; p++)
                                 name.push_back(isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// A real full file system, where one can be made: a tiny tmpfs (root only).
TEST_F(OutputTest, FullDiskUnderFfmpegIsAFailure)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "a small file system needs root to mount; the file-size limit cases stand in for it";
    const std::string small = dir / "small";
    mkdir(small.c_str(), 0777);
    writeY4m(a, testClip(320, 240, 1, 6));
    writeY4m(b, testClip(320, 240, 2, 6));
    // Clips with sound: the encoder then reads them too, and writes the sound beside the pictures.
    const std::string soundA = dir / "a.mkv", soundB = dir / "b.mkv";
    for (const auto& [from, to] : {std::pair{a, soundA}, std::pair{b, soundB}})
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", from, "-f", "lavfi", "-i",
                              "sine=duration=1", "-shortest", "-c:v", "ffv1", "-c:a", "flac", to})
                      .status,
                  0);
    if (runProgram({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small}).status != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Case {
        const char* label;
        std::string clipA, clipB, target;
        std::vector<std::string> extra;
    } cases[] = {
        {"--codec ffv1", a, b, "o.mkv", {"--codec", "ffv1"}},
        {"ProRes, as .mov takes by default", a, b, "o.mov", {}},
        {"with sound", soundA, soundB, "o.mkv", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), c.clipA, c.clipB,
                                         "-o", small + "/" + c.target, "--length", "5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramRun run = runWipes(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.target + ": ffmpeg could not write the file"), std::string::npos) << run.err;
        EXPECT_EQ(folderNames(small), std::vector<std::string>{});
    }
    runProgram({"umount", small});
}

// Every allocation of the program can fail: for each of a spread of allocations (all of the
// first ones, then evenly over the run) a run where that one fails either completes (the
// failure was one the program or the C library works around) with the whole output, or ends
// in a message and exit status 1, with no output and no temporary file. Never a crash.
TEST_F(OutputTest, EveryFailedAllocationEndsInAMessageAndLeavesNothing)
{
    if (WIPES_SANITIZED)
        GTEST_SKIP() << "the sanitizer's allocator must come first; it cannot be preloaded over";
    struct Case {
        const char* label;
        std::vector<std::string> args;  // OUT stands for the output
        const char* target;
        bool needsFfmpeg;
    } cases[] = {
        {"render to Y4M", {"render", testPlugin("good"), a, b, "-o", "OUT", "--length", "5"}, "out.y4m", false},
        // AVI and FFV1 make the same bytes every time (Matroska gives each file an id of its own).
        {"render through ffmpeg", {"render", testPlugin("good"), a, b, "-o", "OUT", "--length", "5", "--codec", "ffv1"},
         "out.avi", true},
        {"sheet", {"sheet", testPlugin("good"), "--a", a, "--b", b, "-o", "OUT", "--length", "4"}, "out.png", false},
    };
    const std::string log = dir / "allocations";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsFfmpeg && !haveFfmpeg())
            continue;
        std::vector<std::string> args = {"--quiet"};
        for (const std::string& arg : c.args)
            args.push_back(arg == "OUT" ? dir / c.target : arg);
        RunOptions counting;
        counting.environment = {"LD_PRELOAD=" WIPES_FAILING_MALLOC, "WIPES_TEST_ALLOC_LOG=" + log};
        ProgramRun whole = runWipes(args, counting);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string complete = readFile(dir / c.target);
        const long total = atol(readFile(log).c_str());
        ASSERT_GT(total, 0) << "the allocator counted nothing";
        unlink((dir / c.target).c_str());
        unlink(log.c_str());

        const long first = 40, spread = 40;
        for (long k = 0; k < first + spread; k++) {
            const long n = k < first ? k + 1 : first + 1 + (k - first) * (total - first) / spread;
            if (n > total)
                break;
            RunOptions failing;
            failing.environment = {"LD_PRELOAD=" WIPES_FAILING_MALLOC, "WIPES_TEST_FAIL_ALLOC=" + std::to_string(n)};
            ProgramRun run = runWipes(args, failing);
            const std::string at = "allocation " + std::to_string(n) + " of " + std::to_string(total) + ": ";
            if (run.status == 0) {
                EXPECT_TRUE(readFile(dir / c.target) == complete) << at << "a complete run wrote another output";
            } else {
                EXPECT_EQ(run.status, 1) << at << run.err;
                EXPECT_EQ(run.err.compare(0, 7, "wipes: "), 0) << at << run.err;
            }
            const std::vector<std::string> expected =
                run.status == 0 ? std::vector<std::string>{c.target} : std::vector<std::string>{};
            EXPECT_EQ(written(), expected) << at << run.err;
            unlink((dir / c.target).c_str());
        }
    }
}

}  // namespace
