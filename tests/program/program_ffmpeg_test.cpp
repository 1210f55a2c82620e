// program_ffmpeg_test.cpp -- the ffmpeg bridge: inputs that are not 8-bit 4:2:2 Y4M are decoded
// by an ffmpeg child, outputs that are not .y4m encoded by one, and ffmpeg's own complaint
// reaches the message.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    ProgramRun ffmpeg(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    }
    ProgramRun render(const std::string& from, const std::string& to, const std::string& target,
               std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), from, to, "-o", target,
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
    ProgramRun enc = ffmpeg({"-i", a, "-c:v", "ffv1", "-pix_fmt", "yuv422p", dir / "a.mkv"});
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
    ASSERT_EQ(ffmpeg({"-i", a, "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", dir / "a420.y4m"}).status, 0);
    mkdir((dir / "frames").c_str(), 0777);
    ASSERT_EQ(ffmpeg({"-i", b, dir / "frames/b%03d.png"}).status, 0);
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
    ASSERT_EQ(ffmpeg({"-i", dir / "out.mkv", "-f", "yuv4mpegpipe", "-pix_fmt", "yuv422p", dir / "back.y4m"}).status, 0);
    EXPECT_TRUE(readY4m(dir / "back.y4m").frames == readY4m(dir / "out.y4m").frames);

    ProgramRun mp4 = render(a, b, dir / "out.mp4");
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    ASSERT_EQ(ffmpeg({"-i", dir / "out.mp4", "-f", "yuv4mpegpipe", "-pix_fmt", "yuv422p", dir / "mp4.y4m"}).status, 0);
    TestClip o = readY4m(dir / "mp4.y4m");
    EXPECT_EQ(o.frames.size(), 6u);
    EXPECT_EQ(o.width, W);
    // Nothing but the inputs and outputs is left in the folder.
    for (const std::string& n : dir.names())
        EXPECT_NE(n.compare(0, 7, ".wipes-"), 0) << n;
}

// ffmpeg's complaint ends the line; a failed encode leaves no file.
TEST_F(FfmpegTest, FfmpegFailuresAreReported)
{
    writeFile(dir / "broken.mp4", std::string(4000, 'x'));
    ProgramRun bad = render(dir / "broken.mp4", b, dir / "out.y4m");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("broken.mp4: ffprobe failed: Invalid data found"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;

    ProgramRun codec = render(a, b, dir / "out.mkv", {"--codec", "no-such-codec"});
    EXPECT_EQ(codec.status, 1);
    EXPECT_NE(codec.err.find("out.mkv: ffmpeg failed: "), std::string::npos) << codec.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "broken.mp4"}));

    ProgramRun folder = render(a, dir.path(), dir / "out.y4m");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("folder holds no image files"), std::string::npos) << folder.err;
}

}  // namespace
