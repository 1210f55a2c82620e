// program_edit_test.cpp -- where `wipes render` puts the transition: the whole edit (A up to
// the transition, the transition, B after it) with the in-points by default, by frame, seconds
// and timecode, in fields, held, and the transition alone; in-points that do not fit; the
// sheet counting a length as render does.
#include <gtest/gtest.h>

#include "program_support.h"

namespace {

const int32_t W = 32, H = 16;
const int32_t framesA = 20, framesB = 16;

struct EditCase {
    const char* label;
    std::vector<std::string> args;  // besides --length
    int32_t length;
    int32_t at, bFrom;   // the in-points the edit should have
    int32_t transition;  // frames of the transition
    bool whole;          // A's head and B's tail around it
};

// At 25 frames per second: 0.4 s is frame 10, 00:00:00:12 frame 12.
const EditCase editCases[] = {
    {"default: A's last frames, B's first", {}, 5, framesA - 6, 0, 6, true},
    {"frame numbers", {"--at", "5", "--b-from", "3"}, 5, 5, 3, 6, true},
    {"seconds", {"--at", "0.4", "--b-from", "0.08s"}, 5, 10, 2, 6, true},
    {"timecode", {"--at", "00:00:00:12"}, 5, 12, 0, 6, true},
    {"fields: in-points in frames, length in fields", {"--fields", "tff", "--at", "7"}, 7, 7, 0, 4, true},
    {"fields by default at A's end", {"--fields", "bff"}, 9, framesA - 5, 0, 5, true},
    {"the transition alone at A's end", {"--transition-only"}, 5, framesA - 6, 0, 6, false},
    {"the transition alone from frames 0", {"--transition-only", "--at", "0"}, 5, 0, 0, 6, false},
};

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeY4m(a, clipA);
        writeY4m(b, clipB);
    }
    ProgramRun render(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), a, b, "-o", out, "-y"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runWipes(args);
    }

    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m", out = dir / "out.y4m", alone = dir / "alone.y4m";
    TestClip clipA = testClip(W, H, 1, framesA), clipB = testClip(W, H, 2, framesB);
};

// The frames before and after the transition are A's and B's byte for byte, and the frames in
// between are the transition rendered alone from the same in-points.
TEST_F(EditTest, TheEditIsAsHeadTheTransitionAndBsTail)
{
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--length", std::to_string(c.length)});
        ProgramRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const TestClip o = readY4m(out);
        const int32_t head = c.whole ? c.at : 0;
        const int32_t tail = c.whole ? framesB - c.bFrom - c.transition : 0;
        ASSERT_EQ(o.frames.size(), static_cast<size_t>(head + c.transition + tail));
        for (int32_t i = 0; i < head; i++)
            EXPECT_TRUE(o.frames[i] == clipA.frames[i]) << "frame " << i << " is not A's";
        for (int32_t i = 0; i < tail; i++)
            EXPECT_TRUE(o.frames[head + c.transition + i] == clipB.frames[c.bFrom + c.transition + i])
                << "frame " << head + c.transition + i << " is not B's frame " << c.bFrom + c.transition + i;

        std::vector<std::string> only = {"--quiet", "render", testPlugin("good"), a, b, "-o", alone, "-y", "--transition-only",
                                         "--at", std::to_string(c.at), "--b-from", std::to_string(c.bFrom),
                                         "--length", std::to_string(c.length)};
        for (size_t i = 0; i < c.args.size(); i++)
            if (c.args[i] == "--fields")
                only.insert(only.end(), {"--fields", c.args[i + 1]});
        ProgramRun transition = runWipes(only);
        ASSERT_EQ(transition.status, 0) << transition.err;
        const TestClip t = readY4m(alone);
        ASSERT_EQ(t.frames.size(), static_cast<size_t>(c.transition));
        for (int32_t i = 0; i < c.transition; i++)
            EXPECT_TRUE(o.frames[head + i] == t.frames[i]) << "transition frame " << i;
        // The good plug-in's position 0 is A whole: the transition starts on A's in-point.
        if (c.args.empty() || c.args[0] != "--fields") {
            EXPECT_TRUE(t.frames[0] == clipA.frames[c.at]) << "the transition does not start at A's frame " << c.at;
        }
    }
}

// --hold lets the transition run past a clip's end on its last frame; the edit then has no
// tail of B.
TEST_F(EditTest, HoldCarriesAShortClip)
{
    clipB.frames.resize(3);
    writeY4m(b, clipB);
    ProgramRun refused = render({"--length", "5"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("b.y4m: has 3 frames; the transition needs 6 from frame 0 (give --hold"),
              std::string::npos)
        << refused.err;
    ProgramRun held = render({"--length", "5", "--hold"});
    ASSERT_EQ(held.status, 0) << held.err;
    const TestClip o = readY4m(out);
    ASSERT_EQ(o.frames.size(), static_cast<size_t>(framesA));
    EXPECT_TRUE(o.frames.back() == clipB.frames[2]) << "the end shows B's last frame, held";
}

// The summary names an empty head or tail as none: a held transition longer than both clips
// has neither.
TEST_F(EditTest, SummarySaysNoneForAnEmptyHeadOrTail)
{
    ProgramRun run = runWipes({"render", testPlugin("good"), a, b, "-o", out, "--length", "40", "--hold"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  A frames none, transition from A 0 and B 0 over 41 frames, B frames none; Y4M"),
              std::string::npos)
        << run.out;
    ProgramRun cut = runWipes({"render", testPlugin("good"), a, b, "-o", out, "-y", "--length", "5", "--at", "4"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.out.find("  A frames 0-3, transition from A 4 and B 0 over 6 frames, B frames 6-15; Y4M"),
              std::string::npos)
        << cut.out;
}

TEST_F(EditTest, InPointsThatDoNotFitAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--at", "20"}, 1, "a.y4m: --at 20 lies past its end (it has 20 frames, the last is frame 19)"},
        {{"--at", "15"}, 1, "a.y4m: has 20 frames; the transition needs 6 from frame 15 (give --hold"},
        {{"--b-from", "00:00:00:16"}, 1, "b.y4m: --b-from 16 lies past its end (it has 16 frames"},
        {{"--at", "3x"}, 2, "--at takes a frame number, seconds (3.2) or timecode HH:MM:SS:FF, not '3x'"},
        {{"--at", "00:00:01:25"}, 2, "--at 00:00:01:25 is no timecode at 25 frames per second"},
        {{"--at", "-5"}, 2, "--at takes a frame number, seconds (3.2) or timecode HH:MM:SS:FF, not '-5'"},
        {{"--at", "1000000000"}, 2, "--at 1000000000 lies outside any clip"},
        {{"--at", ""}, 2, "--at needs a value, not an empty one"},
        {{"--b-from="}, 2, "--b-from needs a value, not an empty one"},
        {{"--option", ""}, 2, "--option needs a value, not an empty one"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--length", "5"});
        ProgramRun run = render(args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m"})) << c.message;
    }
}

// A length counts fields on interlaced clips, for the sheet as for render: length 8 takes five
// interlaced frames, nine progressive ones.
TEST_F(EditTest, SheetCountsTheLengthAsRenderDoes)
{
    for (char interlace : {'t', 'p'}) {
        SCOPED_TRACE(interlace);
        clipA.interlace = clipB.interlace = interlace;
        clipA.frames.resize(5);
        clipB.frames.resize(5);
        writeY4m(a, clipA);
        writeY4m(b, clipB);
        ProgramRun sheet = runWipes({"--quiet", "sheet", testPlugin("good"), "--a", a, "--b", b, "--length", "8", "-o",
                                     dir / "sheet.png", "-y"});
        ProgramRun edit = render({"--length", "8", "--transition-only"});
        EXPECT_EQ(sheet.status, interlace == 't' ? 0 : 1) << sheet.err;
        EXPECT_EQ(edit.status, sheet.status) << edit.err;
    }
}

}  // namespace
