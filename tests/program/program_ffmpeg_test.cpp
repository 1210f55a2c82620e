// program_ffmpeg_test.cpp -- the ffmpeg bridge: inputs that are not 8-bit 4:2:2 Y4M are decoded
// by an ffmpeg child, outputs that are not .y4m encoded by one, and ffmpeg's own complaint
// reaches the message; names that ffmpeg would read as protocols or options reach it as files.
#include <ftw.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "program_support.h"

namespace {

const int32_t W = 48, H = 24;

class FfmpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it through scripts/bootstrap.sh)";
        writeY4m(a, clipA);
        writeY4m(b, clipB);
    }
    ProgramRun render(const std::string& from, const std::string& to, const std::string& target,
               std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), from, to, "-o", target, "-y",
                                         "--length", "5", "--transition-only", "--at", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runWipes(args);
    }

    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m";
    TestClip clipA = testClip(W, H, 1, 8), clipB = testClip(W, H, 2, 8);
};

// A lossless 4:2:2 file in another container decodes to the same frames as the Y4M itself.
TEST_F(FfmpegTest, DecodesOtherContainersExactly)
{
    ProgramRun enc = runFfmpeg({"-i", a, "-c:v", "ffv1", "-pix_fmt", "yuv422p", dir / "a.mkv"});
    ASSERT_EQ(enc.status, 0) << enc.err;
    ProgramRun direct = render(a, b, dir / "direct.y4m");
    ASSERT_EQ(direct.status, 0) << direct.err;
    ProgramRun bridged = render(dir / "a.mkv", b, dir / "bridged.y4m");
    ASSERT_EQ(bridged.status, 0) << bridged.err;
    EXPECT_TRUE(readY4m(dir / "bridged.y4m").frames == readY4m(dir / "direct.y4m").frames);
}

// Other chroma formats and image sequences (a %d pattern or a folder) come through ffmpeg as
// 4:2:2 frames of the same size.
TEST_F(FfmpegTest, DecodesOtherChromaFormatsAndImageSequences)
{
    ASSERT_EQ(runFfmpeg({"-i", a, "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", dir / "a420.y4m"}).status, 0);
    mkdir((dir / "frames").c_str(), 0777);
    ASSERT_EQ(runFfmpeg({"-i", b, dir / "frames/b%03d.png"}).status, 0);
    struct Case {
        std::string from, to;
    } cases[] = {{dir / "a420.y4m", b}, {a, dir / "frames/b%03d.png"}, {a, dir / "frames"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " " + c.to);
        ProgramRun run = render(c.from, c.to, dir / "out.y4m");
        ASSERT_EQ(run.status, 0) << run.err;
        TestClip o = readY4m(dir / "out.y4m");
        EXPECT_EQ(o.width, W);
        EXPECT_EQ(o.height, H);
        EXPECT_EQ(o.frames.size(), 6u);
    }
    // Position 0 of the good plug-in is clip A whole: the 4:2:0 clip's luma arrives unchanged.
    ASSERT_EQ(render(dir / "a420.y4m", b, dir / "out.y4m").status, 0);
    TestClip o = readY4m(dir / "out.y4m");
    ASSERT_FALSE(o.frames.empty());
    EXPECT_TRUE(std::equal(o.frames[0].bytes.begin(), o.frames[0].bytes.begin() + W * H, clipA.frames[0].bytes.begin()));
}

// Outputs of other formats are encoded by ffmpeg: losslessly with --codec ffv1, so that they
// decode to the .y4m output exactly; with ffmpeg's choice for .mp4.
TEST_F(FfmpegTest, EncodesOtherFormats)
{
    ASSERT_EQ(render(a, b, dir / "out.y4m").status, 0);
    ProgramRun mkv = render(a, b, dir / "out.mkv", {"--codec", "ffv1"});
    ASSERT_EQ(mkv.status, 0) << mkv.err;
    ASSERT_EQ(runFfmpeg({"-i", dir / "out.mkv", "-f", "yuv4mpegpipe", "-pix_fmt", "yuv422p", dir / "back.y4m"}).status, 0);
    EXPECT_TRUE(readY4m(dir / "back.y4m").frames == readY4m(dir / "out.y4m").frames);

    ProgramRun mp4 = render(a, b, dir / "out.mp4");
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    ASSERT_EQ(runFfmpeg({"-i", dir / "out.mp4", "-f", "yuv4mpegpipe", "-pix_fmt", "yuv422p", dir / "mp4.y4m"}).status, 0);
    TestClip o = readY4m(dir / "mp4.y4m");
    EXPECT_EQ(o.frames.size(), 6u);
    EXPECT_EQ(o.width, W);
    // Nothing but the inputs and outputs is left in the folder.
    for (const std::string& n : dir.names())
        EXPECT_NE(n.compare(0, 7, ".wipes-"), 0) << n;
}

// An ffmpeg or ffprobe failure is said in the program's words, naming the file the user named
// (never a temporary), with the tool's own line as a second line; a failed encode leaves no file.
struct FfmpegFailure {
    const char* label;
    std::string clipA;  // "" for the good clip
    std::string target;
    std::vector<std::string> extra;
    const char* message;  // the first line, after "wipes: " and the scratch folder
    const char* tool;     // the tool the second line quotes; null when the message is one line
    const char* toolSays;  // part of the second line
};

TEST_F(FfmpegTest, FfmpegFailuresAreReported)
{
    writeFile(dir / "broken.mp4", std::string(4000, 'x'));
    ASSERT_EQ(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", dir / "sound.wav"}).status, 0);
    const FfmpegFailure cases[] = {
        {"damaged input", dir / "broken.mp4", "out.y4m", {}, "broken.mp4: ffmpeg cannot read it: it is damaged",
         "ffprobe", "Invalid data found"},
        {"audio only", dir / "sound.wav", "out.y4m", {}, "sound.wav: has no video stream", nullptr, ""},
        {"unknown encoder", "", "out.mkv", {"--codec", "no-such-codec"}, "out.mkv: ffmpeg has no encoder of the name",
         "ffmpeg", "Unknown encoder 'no-such-codec'"},
        {"codec the format cannot hold", "", "out.mp4", {"--codec", "rawvideo"},
         "out.mp4: this format cannot hold the codec chosen with --codec", "ffmpeg",
         "Could not find tag for codec rawvideo"},
        {"unknown extension", "", "out.xyz", {}, "out.xyz: the extension names no format ffmpeg can write", "ffmpeg",
         "out.xyz"},
        {"unknown encoder option", "", "out.mkv", {"--codec", "ffv1", "--codec-opt", "no_such_key=1"},
         "out.mkv: ffmpeg takes no option of a name --codec-opt gives", "ffmpeg", "Unrecognized option 'no_such_key'"},
        {"encoder option value refused", "", "out.mkv", {"--codec", "ffv1", "--codec-opt", "level=abc"},
         "out.mkv: the encoder refuses a value --codec-opt gives", "ffmpeg", "Error setting option level to value abc"},
    };
    for (const FfmpegFailure& c : cases) {
        SCOPED_TRACE(c.label);
        ProgramRun run = render(c.clipA.empty() ? a : c.clipA, b, dir / c.target, c.extra);
        EXPECT_EQ(run.status, 1);
        const size_t eol = run.err.find('\n');
        ASSERT_NE(eol, std::string::npos) << run.err;
        const std::string first = "wipes: " + dir / c.message;
        EXPECT_EQ(run.err.compare(0, first.size(), first), 0) << run.err;
        if (c.tool) {
            const std::string quoted = std::string("  ") + c.tool + ": ";
            EXPECT_EQ(run.err.compare(eol + 1, quoted.size(), quoted), 0) << run.err;
            EXPECT_NE(run.err.find(c.toolSays, eol), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(eol, run.err.size() - 1) << run.err;
        }
        EXPECT_EQ(run.err.find(".wipes-"), std::string::npos) << "names the temporary: " << run.err;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "broken.mp4", "sound.wav"}));

    // A folder without images (beside the output: an output inside an input folder is refused).
    ASSERT_EQ(mkdir((dir / "empty").c_str(), 0755), 0);
    ProgramRun folder = render(a, dir / "empty", dir / "out.y4m");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("folder holds no image files"), std::string::npos) << folder.err;
}

// What treeVisit collects into, and the length of the root's name with its slash.
std::vector<std::string>* treePaths;
size_t treeRootLength;

int treeVisit(const char* path, const struct stat*, int type, struct FTW*)
{
    if (strlen(path) > treeRootLength)
        treePaths->push_back(std::string(path + treeRootLength) + (type == FTW_D ? "/" : ""));
    return 0;
}

// Every path below root, relative to it, sorted; folders end in "/".
std::vector<std::string> tree(const std::string& root)
{
    std::vector<std::string> paths;
    treePaths = &paths;
    treeRootLength = root.size() + 1;
    nftw(root.c_str(), treeVisit, 16, FTW_PHYS);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Names that ffmpeg would read as something else -- a protocol (pipe:1 is the standard output,
// concat: joins the files it lists, tcp: and crypto: open connections and ciphers) or an
// option (-d) -- are files to the program, given relative to the current folder as a user
// types them: clips, image folders and sequences, the sound the encoder reads again, outputs.
// Each output gets its whole edit, and nothing else is created anywhere.
TEST_F(FfmpegTest, NamesThatReadAsProtocolsOrOptionsAreFiles)
{
    ASSERT_EQ(runFfmpeg({"-i", a, "-f", "lavfi", "-i", "sine=duration=1", "-shortest", "-c:v", "ffv1", "-c:a", "flac",
                      dir / "a.mkv"}).status,
              0);
    struct Case {
        const char* label;
        std::vector<std::string> folders;
        const char* clip;      // a copy of a.mkv, or with a %d or a folder, PNG frames of a.y4m
        const char* clipA;     // as the command line names clip A
        const char* target;
        bool sound;
    } cases[] = {
        {"output in a folder named pipe:1", {"pipe:1"}, "", "a.y4m", "pipe:1/o.mkv", false},
        {"output in a folder named -d", {"-d"}, "", "a.y4m", "-d/o.mkv", false},
        {"output in a folder named tcp:", {"tcp:"}, "", "a.y4m", "tcp:/o.mkv", false},
        {"output in a folder named crypto:x", {"crypto:x"}, "", "a.y4m", "crypto:x/o.mkv", false},
        {"clip named pipe:0", {}, "pipe:0", "pipe:0", "o.mkv", true},
        {"clip named concat:x.mkv", {}, "concat:x.mkv", "concat:x.mkv", "o.mkv", true},
        {"clip and output in folders named tcp: and -d", {"tcp:", "-d"}, "tcp:/a.mkv", "tcp:/a.mkv", "-d/o.mkv", true},
        {"image folder named pipe:2", {"pipe:2"}, "pipe:2/%03d.png", "pipe:2", "o.mkv", false},
        {"image sequence in a folder named crypto:y", {"crypto:y"}, "crypto:y/%03d.png", "crypto:y/%03d.png",
         "o.mkv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir here;
        for (const std::string& f : c.folders)
            ASSERT_EQ(mkdir((here / f).c_str(), 0755), 0);
        writeY4m(here / "a.y4m", clipA);
        writeY4m(here / "b.y4m", clipB);
        const std::string clip = c.clip;
        if (clip.find('%') != std::string::npos)
            ASSERT_EQ(runFfmpeg({"-i", a, here / clip}).status, 0);
        else if (!clip.empty())
            writeFile(here / clip, readFile(dir / "a.mkv"));
        const std::vector<std::string> before = tree(here.path());
        RunOptions options;
        options.cwd = here.path();
        ProgramRun run = runWipes({"--quiet", "render", testPlugin("good"), c.clipA, "b.y4m", "-o", c.target,
                                   "--length", "5", "--transition-only", "--at", "0"},
                                  options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "") << "the output went to the standard output";
        ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                       "stream=codec_type,nb_read_frames", "-of", "csv=p=0", here / c.target});
        EXPECT_EQ(probe.out.compare(0, 8, "video,6\n"), 0) << probe.out << probe.err;
        EXPECT_EQ(probe.out.find("\naudio,") != std::string::npos, c.sound) << probe.out;
        std::vector<std::string> after = before;
        after.push_back(c.target);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(tree(here.path()), after);
    }
}

}  // namespace
