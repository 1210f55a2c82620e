// program_render_test.cpp -- `wipes render` end to end: the transition alone (from the clips'
// first frames): pictures shown whole where the transition says so (byte-exact through the Y4M
// round trip), fields split and woven back, the crop rectangle, the option by number and by
// name, --hold.
#include <gtest/gtest.h>

#include "program_support.h"

namespace {

const int32_t W = 44, H = 20;  // rows of 44 pixels do not fill whole chroma runs of 16

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeY4m(a, clipA);
        writeY4m(b, clipB);
    }
    // A plug-in by name: test_<fault> of the tests, or a real one (skipping when not built).
    // render() writes the transition alone from both clips' first frames.
    std::string plugin(const std::string& name)
    {
        if (name.compare(0, 5, "test_") == 0)
            return testPlugin(name.substr(5));
        return realPlugin(name);
    }
    ProgramRun render(const std::string& name, std::vector<std::string> extra, const std::string& from = "",
               const std::string& to = "")
    {
        // Each case renders into the same file: -y lets it replace the last one's.
        std::vector<std::string> args = {"--quiet", "render", plugin(name), from.empty() ? a : from,
                                         to.empty() ? b : to, "-o", out, "-y", "--transition-only", "--at", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runWipes(args);
    }

    ScratchDir dir;
    std::string a = dir / "a.y4m", b = dir / "b.y4m", out = dir / "out.y4m";
    TestClip clipA = testClip(W, H, 1, 12), clipB = testClip(W, H, 2, 12);
};

bool skipUnbuilt(const std::string& name)
{
    return name.compare(0, 5, "test_") != 0 && !realPluginBuilt(name);
}

// Where a transition shows one picture whole, the output frame is that input frame byte for
// byte: the Y4M reading, the YUV8 layout and the writing lose nothing.
struct WholeCase {
    const char* plugin;
    const char* option;
    bool firstIsA;  // position 0 shows clip A whole
    bool lastIsB;   // the last position shows clip B whole
};

const WholeCase wholeCases[] = {
    {"test_good", "0", true, true},       {"test_good", "1", true, true},
    {"wipe_flap", "right", true, true},   {"wipe_flap", "down", true, true},
    {"wipe_flap", "up", false, true},     {"wipe_flap", "left", false, true},
    {"wipe_page", "up", true, true},      {"wipe_page", "right", true, true},
    {"wipe_page", "down", true, true},    {"wipe_page", "left", true, true},
    {"wipe_thaw", "slide in", false, true}, {"wipe_thaw", "melt away", true, false},
};

TEST_F(RenderTest, RoundTripIsExactWhereOnePictureShowsWhole)
{
    const int32_t length = 7;
    int tested = 0;
    for (const WholeCase& c : wholeCases) {
        if (skipUnbuilt(c.plugin))
            continue;
        SCOPED_TRACE(std::string(c.plugin) + " --option " + c.option);
        ProgramRun run = render(c.plugin, {"--length", std::to_string(length), "--option", c.option});
        ASSERT_EQ(run.status, 0) << run.err;
        TestClip o = readY4m(out);
        ASSERT_EQ(o.frames.size(), static_cast<size_t>(length + 1));
        EXPECT_EQ(o.width, W);
        EXPECT_EQ(o.height, H);
        EXPECT_EQ(o.rate, "25:1");
        if (c.firstIsA) {
            EXPECT_TRUE(o.frames[0] == clipA.frames[0]) << "position 0 is not clip A's frame 0";
        }
        if (c.lastIsB) {
            EXPECT_TRUE(o.frames[length] == clipB.frames[length]) << "the last position is not clip B's frame";
        }
        // In between the transition shows parts of both.
        EXPECT_FALSE(o.frames[length / 2] == clipA.frames[length / 2]);
        EXPECT_FALSE(o.frames[length / 2] == clipB.frames[length / 2]);
        tested++;
    }
    EXPECT_GT(tested, 0);
    if (!realPluginBuilt("wipe_flap") || !realPluginBuilt("wipe_page") || !realPluginBuilt("wipe_thaw"))
        GTEST_SKIP() << "checked the plug-ins built so far (wipe_flap, wipe_page, wipe_thaw not all built)";
}

// Rendering interlaced frames field by field equals rendering the sequence of their fields as
// progressive pictures: fields of frame f are positions 2f and 2f + 1, in the order the field
// order gives, and the results are woven back into the rows they came from.
class FieldsTest : public RenderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(FieldsTest, FieldsAreSplitRenderedAndWovenBack)
{
    const std::string name = GetParam();
    if (skipUnbuilt(name))
        GTEST_SKIP() << name << " is not built yet";
    for (const char* order : {"tff", "bff"}) {
        for (int32_t length : {7, 8}) {  // 8 fields, and 9 (one field over in the last frame)
            SCOPED_TRACE(std::string(order) + ", length " + std::to_string(length));
            const int32_t firstRow = std::string(order) == "tff" ? 0 : 1;
            TestClip fieldsA, fieldsB;
            fieldsA.width = fieldsB.width = W;
            fieldsA.height = fieldsB.height = H / 2;
            for (size_t f = 0; f < clipA.frames.size(); f++) {
                for (int32_t first : {firstRow, 1 - firstRow}) {
                    fieldsA.frames.push_back(testField(clipA.frames[f], first));
                    fieldsB.frames.push_back(testField(clipB.frames[f], first));
                }
            }
            writeY4m(dir / "fa.y4m", fieldsA);
            writeY4m(dir / "fb.y4m", fieldsB);
            ProgramRun progressive = render(name, {"--length", std::to_string(length)}, dir / "fa.y4m", dir / "fb.y4m");
            ASSERT_EQ(progressive.status, 0) << progressive.err;
            TestClip rendered = readY4m(out);
            if (length % 2 == 0) {
                // The field after the last position is rendered at the last position.
                const size_t over = static_cast<size_t>(length) + 1;
                fieldsA.frames[over - 1] = fieldsA.frames[over];
                fieldsB.frames[over - 1] = fieldsB.frames[over];
                writeY4m(dir / "fa.y4m", fieldsA);
                writeY4m(dir / "fb.y4m", fieldsB);
                ProgramRun held = render(name, {"--length", std::to_string(length)}, dir / "fa.y4m", dir / "fb.y4m");
                ASSERT_EQ(held.status, 0) << held.err;
                rendered.frames.push_back(readY4m(out).frames[over - 1]);
            }

            ProgramRun interlaced = render(name, {"--length", std::to_string(length), "--fields", order});
            ASSERT_EQ(interlaced.status, 0) << interlaced.err;
            TestClip woven = readY4m(out);
            EXPECT_EQ(woven.interlace, order[0]);
            const size_t frames = static_cast<size_t>(length + 2) / 2;
            ASSERT_EQ(woven.frames.size(), frames);
            for (size_t f = 0; f < frames; f++) {
                TestFrame expected = clipA.frames[f];
                for (int32_t t = 0; t < 2; t++) {
                    int32_t first = t == 0 ? firstRow : 1 - firstRow;
                    testWeave(expected, rendered.frames[2 * f + static_cast<size_t>(t)], first);
                }
                EXPECT_TRUE(woven.frames[f] == expected) << "frame " << f;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, FieldsTest,
                         ::testing::Values("test_good", "wipe_page", "wipe_sweep", "wipe_globe1", "wipe_thaw"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Without --fields the field order is the clips': an interlaced header means fields, and
// clips of different orders are refused unless --fields says how to render both.
TEST_F(RenderTest, FieldOrderFollowsTheClipsHeaders)
{
    clipA.interlace = 'b';
    writeY4m(a, clipA);
    ProgramRun mixed = render("test_good", {"--length", "6"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("b.y4m: is progressive, " + a + " is interlaced bottom field first; give --fields"),
              std::string::npos)
        << mixed.err;
    ProgramRun told = render("test_good", {"--length", "6", "--fields", "bff"});
    EXPECT_EQ(told.status, 0) << "--fields says how to render clips of different orders: " << told.err;
    clipB.interlace = 'b';
    writeY4m(b, clipB);
    ProgramRun byHeader = render("test_good", {"--length", "6"});
    ASSERT_EQ(byHeader.status, 0) << byHeader.err;
    const std::string fromHeader = readFile(out);
    EXPECT_EQ(readY4m(out).frames.size(), 4u);
    ProgramRun explicitOrder = render("test_good", {"--length", "6", "--fields", "bff"});
    ASSERT_EQ(explicitOrder.status, 0) << explicitOrder.err;
    EXPECT_EQ(readFile(out), fromHeader);
    ProgramRun progressive = render("test_good", {"--length", "6", "--fields", "progressive"});
    ASSERT_EQ(progressive.status, 0) << progressive.err;
    EXPECT_EQ(readY4m(out).frames.size(), 7u);
}

// Compares the pixels of o outside rows [y0, y1) x columns [x0, x1) (x0 and x1 even) with a.
::testing::AssertionResult sameOutside(TestFrame o, TestFrame a, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t r = 0; r < o.height; r++)
        for (int32_t x = 0; x < o.width; x++) {
            bool inside = r >= y0 && r < y1 && x >= x0 && x < x1;
            if (inside)
                continue;
            if (o.y(x, r) != a.y(x, r) || o.u(x / 2, r) != a.u(x / 2, r) || o.v(x / 2, r) != a.v(x / 2, r))
                return ::testing::AssertionFailure() << "pixel " << x << "," << r << " outside the rectangle changed";
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameInside(TestFrame o, TestFrame b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t r = y0; r < y1; r++)
        for (int32_t x = x0; x < x1; x++)
            if (o.y(x, r) != b.y(x, r) || o.u(x / 2, r) != b.u(x / 2, r) || o.v(x / 2, r) != b.v(x / 2, r))
                return ::testing::AssertionFailure() << "pixel " << x << "," << r << " inside is not clip B's";
    return ::testing::AssertionSuccess();
}

// The rectangle goes into field 0's record: outside it clip A stays at every position, and at
// the end the rectangle shows clip B. In fields the rectangle's frame rows are split between
// the two fields, an odd top edge and height included.
TEST_F(RenderTest, CropRectangleIsHonoured)
{
    const int32_t x = 6, y = 3, w = 20, h = 9, length = 6;
    const std::string crop = "6,3,20,9";
    struct Case {
        const char* plugin;
        const char* fields;
    } cases[] = {{"test_good", "progressive"}, {"test_good", "tff"}, {"test_good", "bff"},
                 {"wipe_page", "progressive"}, {"wipe_page", "tff"},  {"wipe_flap", "progressive"}};
    for (const Case& c : cases) {
        if (skipUnbuilt(c.plugin))
            continue;
        SCOPED_TRACE(std::string(c.plugin) + " " + c.fields);
        ProgramRun run = render(c.plugin, {"--length", std::to_string(length), "--crop", crop, "--fields", c.fields});
        ASSERT_EQ(run.status, 0) << run.err;
        TestClip o = readY4m(out);
        ASSERT_FALSE(o.frames.empty());
        for (size_t f = 0; f < o.frames.size(); f++)
            EXPECT_TRUE(sameOutside(o.frames[f], clipA.frames[f], x, y, x + w, y + h)) << "frame " << f;
        if (std::string(c.fields) == "progressive") {
            EXPECT_TRUE(sameInside(o.frames[length], clipB.frames[length], x, y, x + w, y + h));
            EXPECT_FALSE(sameInside(o.frames[length / 2], clipB.frames[length / 2], x, y, x + w, y + h));
        } else {
            // Position 6, the last, is the first field of frame 3; its second field, one over the
            // length, holds the last position: both fields show B in the rectangle.
            EXPECT_TRUE(sameInside(o.frames[3], clipB.frames[3], x, y, x + w, y + h));
        }
    }
}

TEST_F(RenderTest, OptionByNumberOrNameChoosesTheSameEntry)
{
    ProgramRun byNumber = render("test_good", {"--length", "4", "--option", "1"});
    ASSERT_EQ(byNumber.status, 0) << byNumber.err;
    std::string first = readFile(out);
    ProgramRun byName = render("test_good", {"--length", "4", "--option", "entry 1001"});
    ASSERT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(readFile(out), first);
    ProgramRun other = render("test_good", {"--length", "4"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(readFile(out), first) << "the default entry 0 wipes from the other side";

    if (realPluginBuilt("wipe_sweep")) {
        ProgramRun reversed = render("wipe_sweep", {"--length", "4", "--option", "Reversed"});
        ASSERT_EQ(reversed.status, 0) << reversed.err;
        std::string byText = readFile(out);
        ProgramRun one = render("wipe_sweep", {"--length", "4", "--option", "1"});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(readFile(out), byText);
    }
    if (realPluginBuilt("wipe_thaw")) {
        ProgramRun melt = render("wipe_thaw", {"--length", "4", "--option", "melt-away"});
        EXPECT_EQ(melt.status, 0) << melt.err;
    }
}

TEST_F(RenderTest, UnknownOptionNamesTheChoices)
{
    ProgramRun run = render("test_good", {"--option", "sideways"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("has no entry 'sideways'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0 entry 1000, 1 entry 1001"), std::string::npos) << run.err;
    ProgramRun range = render("test_good", {"--option", "2"});
    EXPECT_EQ(range.status, 1) << range.err;
}

// --hold repeats the last frame of a clip that ends before the transition does.
TEST_F(RenderTest, HoldRepeatsTheLastFrame)
{
    TestClip shortB = clipB;
    shortB.frames.resize(3);
    writeY4m(b, shortB);
    ProgramRun refused = render("test_good", {"--length", "5"});
    EXPECT_EQ(refused.status, 1);
    ProgramRun held = render("test_good", {"--length", "5", "--hold"});
    ASSERT_EQ(held.status, 0) << held.err;
    TestClip o = readY4m(out);
    ASSERT_EQ(o.frames.size(), 6u);
    EXPECT_TRUE(o.frames[5] == shortB.frames[2]) << "the end shows clip B's last frame, held";
}

// The summary names the output, the frames, the plug-in and its choice.
TEST_F(RenderTest, SummaryLine)
{
    ProgramRun run = runWipes({"render", testPlugin("good"), a, b, "-o", out, "--length", "3", "--option", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole edit: A's 8 frames before the transition's 4, B's 8 after it.
    EXPECT_NE(run.out.find("wrote " + out + ": 20 frames of 44x20, test_good, entry 1001 (label 999, entry 1001), length 3\n"
                           "  A frames 0-7, transition from A 8 and B 0 over 4 frames, B frames 4-11; Y4M\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "") << "no progress bar when stderr is no terminal";
}

// A header without a frame rate and one with F0:0 say the same: the rate is unknown, and the
// output is written at 25 frames per second.
TEST_F(RenderTest, UnknownRateIsTakenAlikeWithoutFOrWithF0)
{
    for (const char* rate : {"", " F0:0"}) {
        SCOPED_TRACE(std::string("header with '") + rate + "'");
        std::string clip = readFile(a);
        const size_t eol = clip.find('\n');
        writeFile(dir / "fa.y4m", "YUV4MPEG2 W44 H20" + std::string(rate) + " Ip C422" + clip.substr(eol));
        clip = readFile(b);
        writeFile(dir / "fb.y4m", "YUV4MPEG2 W44 H20" + std::string(rate) + " Ip C422" + clip.substr(clip.find('\n')));
        ProgramRun run = render("test_good", {"--length", "4"}, dir / "fa.y4m", dir / "fb.y4m");
        ASSERT_EQ(run.status, 0) << run.err;
        TestClip o = readY4m(out);
        EXPECT_EQ(o.rate, "25:1");
        EXPECT_EQ(o.frames.size(), 5u);
    }
}

}  // namespace
