// program_encode_test.cpp -- what reaches ffmpeg and what comes back from it: encoder failures
// quote ffmpeg's first line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "program_support.h"

namespace {

class EncodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it through scripts/bootstrap.sh)";
        writeY4m(a, testClip(W, H, 1, 8));
        writeY4m(b, testClip(W, H, 2, 8));
    }
    // The transition alone over 6 frames, replacing target.
    ProgramRun render(const std::string& from, const std::string& to, const std::string& target,
                      std::vector<std::string> extra = {}, const RunOptions& options = {})
    {
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), from, to, "-o", target, "-y",
                                         "--length", "5", "--transition-only", "--at", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runWipes(args, options);
    }

    static const int32_t W = 64, H = 48;
    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m";
};

// An encoder that cannot start says why in ffmpeg's first line, which the message quotes right
// under the program's words.
TEST_F(EncodeTest, EncoderFailuresQuoteFfmpegsFirstLine)
{
    TestClip ai = testClip(320, 240, 1, 8), bi = testClip(320, 240, 2, 8);
    ai.interlace = bi.interlace = 't';
    writeY4m(dir / "ai.y4m", ai);
    writeY4m(dir / "bi.y4m", bi);
    TestClip a12 = testClip(256, 144, 1, 8), b12 = testClip(256, 144, 2, 8);
    a12.rate = b12.rate = "12:1";
    writeY4m(dir / "a12.y4m", a12);
    writeY4m(dir / "b12.y4m", b12);
    const struct {
        const char* label;
        const char* clips;  // prefix of the clips' names
        const char* target;
        std::vector<std::string> options;
        const char* firstLine;
    } cases[] = {
        {"DNxHD without a class", "i", "o.mov", {"--codec", "dnxhd"}, "video parameters incompatible with DNxHD"},
        {"a rate MXF does not take", "12", "o.mxf", {}, "Unsupported frame rate 12/1"},
        {"a profile x264 does not have", "", "o.mkv", {"--codec", "libx264", "--codec-opt", "profile:v=nonsense"},
         "x264 [error]: invalid profile: nonsense"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clipA = dir / (std::string("a") + c.clips + ".y4m");
        const std::string clipB = dir / (std::string("b") + c.clips + ".y4m");
        ProgramRun run = render(clipA, clipB, dir / c.target, c.options);
        EXPECT_EQ(run.status, 1) << run.err;
        const size_t second = run.err.find('\n') + 1;
        EXPECT_EQ(run.err.compare(second, 10, "  ffmpeg: "), 0) << run.err;
        EXPECT_EQ(run.err.find(c.firstLine, second), second + 10) << run.err;
        EXPECT_EQ(folderNames(dir.path()).size(), 6u) << "the clips only";
    }
}

}  // namespace
