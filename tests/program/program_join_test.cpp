// program_join_test.cpp -- `wipes join`: a join of two clips is render's edit byte for byte;
// the frames of many clips land where the summary says, every cut's transition is the pair's
// transition rendered alone; the sound of clips carrying clicks on known frames lands on the
// sample of those frames at every cut, at 25 and 29.97 frames per second, over three and six
// clips; what cannot be joined is refused by name.
#include <gtest/gtest.h>
#include <math.h>

#include "program_support.h"

namespace {

const int32_t W = 32, H = 16;

class JoinTest : public ::testing::Test {
protected:
    // Clip k of frames[k] frames, seed k + 1, as dir/cK.y4m.
    std::vector<std::string> writeClips(const std::vector<int32_t>& frames, char interlace = 'p')
    {
        std::vector<std::string> names;
        clips.clear();
        for (size_t k = 0; k < frames.size(); k++) {
            TestClip c = testClip(W, H, static_cast<int32_t>(k) + 1, frames[k]);
            c.interlace = interlace;
            names.push_back(dir / std::string("c").append(std::to_string(k)).append(".y4m"));
            writeY4m(names.back(), c);
            clips.push_back(c);
        }
        return names;
    }

    ScratchDir dir;
    std::vector<TestClip> clips;
};

// render's arguments and the join's that ask for the same edit.
struct SameEditCase {
    const char* label;
    std::vector<std::string> render, join;  // besides the clips and the output
    int32_t framesB = 16;
};

const SameEditCase sameEditCases[] = {
    {"default", {"--length", "5"}, {"--length", "5"}},
    {"in-points", {"--length", "5", "--at", "7", "--b-from", "3"}, {"--length", "5", "OUT_A", "13", "IN_B", "3"}},
    {"seconds and timecode", {"--length", "3", "--at", "0.2", "--b-from", "00:00:00:02"},
     {"--length", "3", "OUT_A", "9", "IN_B", "00:00:00:02"}},
    {"fields", {"--length", "7", "--fields", "tff"}, {"--length", "7", "--fields", "tff"}},
    {"held", {"--length", "5", "--hold"}, {"--length", "5", "--hold"}, 3},
};

// The join of two clips writes render's Y4M file byte for byte, from the same in-points.
TEST_F(JoinTest, AJoinOfTwoIsRendersEdit)
{
    for (const SameEditCase& c : sameEditCases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> names = writeClips({20, c.framesB});
        std::vector<std::string> render = {"--quiet", "render", testPlugin("good"), names[0], names[1], "-o",
                                           dir / "render.y4m", "-y"};
        render.insert(render.end(), c.render.begin(), c.render.end());
        // OUT_A and IN_B stand for the trims, which follow their clip.
        std::vector<std::string> join = {"--quiet", "join", names[0]}, tail;
        for (size_t i = 0; i < c.join.size(); i++) {
            if (c.join[i] == "OUT_A")
                join.insert(join.end(), {"--out", c.join[++i]});
            else if (c.join[i] == "IN_B")
                tail.insert(tail.end(), {"--in", c.join[++i]});
            else
                tail.push_back(c.join[i]);
        }
        join.push_back(names[1]);
        join.insert(join.end(), tail.begin(), tail.end());
        join.insert(join.end(), {"--with", testPlugin("good"), "-o", dir / "join.y4m", "-y"});
        ProgramRun r = runWipes(render), j = runWipes(join);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(j.status, 0) << j.err;
        const std::string rendered = readFile(dir / "render.y4m");
        EXPECT_GT(rendered.size(), 100u);
        EXPECT_TRUE(readFile(dir / "join.y4m") == rendered) << "the join differs from render's edit";
    }
}

// Three clips trimmed and joined: each clip's own frames land after the previous cut's
// transition, each transition is the two clips' transition rendered alone from the same frames,
// and the summary says so clip by clip and cut by cut.
TEST_F(JoinTest, FramesLandWhereTheSummarySays)
{
    const std::vector<std::string> c = writeClips({20, 30, 16});
    ProgramRun run = runWipes({"join", c[0], c[1], "--in", "4", "--out", "00:00:01:00", c[2], "--out", "12", "-o",
                               dir / "join.y4m", "--with", testPlugin("good"), "--with", testPlugin("good"),
                               "--length", "5", "--length", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string good = testPlugin("good");
    const std::string expected =
        "wrote " + dir / "join.y4m" + ": 43 frames of 32x16, 3 clips; Y4M\n"
        "  " + c[0] + " frames 0-13 at 0-13\n"
        "  cut 1 at 14-19: test_good, entry 1000 (label 999, entry 1000), length 5, from " + c[0] + " 14 and " + c[1] + " 4 over 6 frames\n"
        "  " + c[1] + " frames 10-20 at 20-30\n"
        "  cut 2 at 31-34: test_good, entry 1000 (label 999, entry 1000), length 3, from " + c[1] + " 21 and " + c[2] + " 0 over 4 frames\n"
        "  " + c[2] + " frames 4-11 at 35-42\n";
    EXPECT_EQ(run.out, expected);
    const TestClip o = readY4m(dir / "join.y4m");
    ASSERT_EQ(o.frames.size(), 43u) << "the summary's count";
    // Each clip's own frames: clip, its first and last frame, where they land.
    const struct {
        size_t clip;
        int32_t first, last, at;
    } own[] = {{0, 0, 13, 0}, {1, 10, 20, 20}, {2, 4, 11, 35}};
    for (const auto& r : own)
        for (int32_t f = r.first; f <= r.last; f++)
            EXPECT_TRUE(o.frames[static_cast<size_t>(r.at + f - r.first)] == clips[r.clip].frames[f])
                << "output frame " << r.at + f - r.first << " is not frame " << f << " of clip " << r.clip;
    // Each cut: the clips, their frames where the transition starts, its length, where it lands.
    const struct {
        size_t from;
        int32_t at, bFrom, length, lands;
    } cuts[] = {{0, 14, 4, 5, 14}, {1, 21, 0, 3, 31}};
    for (const auto& k : cuts) {
        ProgramRun alone = runWipes({"--quiet", "render", good, c[k.from], c[k.from + 1], "--transition-only", "--at",
                                     std::to_string(k.at), "--b-from", std::to_string(k.bFrom), "--length",
                                     std::to_string(k.length), "-o", dir / "alone.y4m", "-y"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const TestClip t = readY4m(dir / "alone.y4m");
        ASSERT_EQ(t.frames.size(), static_cast<size_t>(k.length + 1));
        for (size_t i = 0; i < t.frames.size(); i++)
            EXPECT_TRUE(o.frames[k.lands + i] == t.frames[i]) << "cut from clip " << k.from << ", frame " << i;
    }
}

// What cannot be joined is refused before anything is written: by the command line (status 2)
// or by the clip that does not fit (status 1).
TEST_F(JoinTest, WhatCannotBeJoinedIsRefusedByName)
{
    const std::string good = testPlugin("good");
    struct Case {
        std::vector<std::string> args;  // ONE, TWO and THREE stand for the clips, OTHER for a clip of another size
        int status;
        std::string message;
    } cases[] = {
        {{"ONE", "TWO"}, 2, "wipes join needs --with PLUGIN[:OPTION] for its cuts"},
        {{"ONE", "--with", good}, 2, "wipes join takes two clips or more"},
        {{"ONE", "TWO", "THREE", "--with", good, "--with", good, "--with", good}, 2,
         "3 clips make 2 cuts: give --with once for all of them or once for each, not 3 times"},
        {{"ONE", "TWO", "THREE", "--with", good, "--length", "3", "--length", "4"}, 2,  // and the --length below
         "3 clips make 2 cuts: give --length once for all of them or once for each, not 3 times"},
        {{"--in", "3", "ONE", "TWO", "--with", good}, 2, "--in trims the clip it follows; give it after that clip"},
        {{"ONE", "--out", "9", "--out", "12", "TWO", "--with", good}, 2, "--out is given twice for"},
        {{"ONE", "TWO", "--with", good, "--at", "3"}, 2, "wipes join takes no option --at"},
        {{"ONE", "TWO", "--with", good + ":"}, 2, "--with takes PLUGIN or PLUGIN:OPTION (or cut), not"},
        {{"ONE", "TWO", "--with", good + ":sideways"}, 1, "has no entry 'sideways'"},
        {{"ONE", "TWO", "--with", "nosuchplugin"}, 1, "nosuchplugin"},
        {{"ONE", "OTHER", "--with", good}, 1, "do not match the 32x16 of"},
        {{"ONE", "TWO", "--in", "2", "--out", "10", "THREE", "--with", good}, 1,
         "c1.y4m: gives 8 frames from frame 2, and the transitions at its start and end need 6 + 6 (give a later --out"},
        {{"ONE", "TWO", "--out", "40", "--with", good}, 1, "c1.y4m: --out 40 lies past its end (it has 20 frames"},
        {{"ONE", "TWO", "--with", good, "--fields", "sideways"}, 2, "--fields takes progressive, tff or bff"},
    };
    const std::vector<std::string> names = writeClips({20, 20, 20});
    writeY4m(dir / "other.y4m", testClip(W + 2, H, 9, 20));
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--quiet", "join"};
        for (const std::string& a : c.args)
            args.push_back(a == "ONE" ? names[0] : a == "TWO" ? names[1] : a == "THREE" ? names[2]
                           : a == "OTHER"                     ? dir / "other.y4m"
                                                              : a);
        args.insert(args.end(), {"--length", "5", "-o", dir / "join.y4m"});
        ProgramRun run = runWipes(args);
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"c0.y4m", "c1.y4m", "c2.y4m", "other.y4m"})) << c.message;
    }
}

// The sample where frame starts at 48 kHz and num / den frames per second.
int64_t frameSample(int64_t frame, int64_t num, int64_t den)
{
    return frame * 48000 * den / num;
}

struct ClickCase {
    const char* label;
    const char* rate;
    int32_t num, den;
    std::vector<int32_t> frames;     // of each clip
    std::vector<int32_t> ins;        // each clip's in-point
    std::vector<std::string> with;   // each cut's plug-in; the test plug-in when empty
    std::vector<int32_t> lengths;    // each cut's length
};

const ClickCase clickCases[] = {
    {"three clips at 25", "25", 25, 1, {20, 24, 18}, {0, 3, 0}, {}, {5, 7}},
    {"three clips at 29.97", "30000/1001", 30000, 1001, {20, 24, 18}, {0, 0, 5}, {}, {5, 7}},
    {"six clips at 25, a transition of its own at every cut", "25", 25, 1, {21, 19, 23, 17, 22, 20},
     {0, 2, 0, 1, 0, 3}, {"diamond", "flap:left", "sweep:reversed", "page:up", "thaw"}, {5, 4, 6, 3, 5}},
    {"six clips at 29.97, a transition of its own at every cut", "30000/1001", 30000, 1001, {21, 19, 23, 17, 22, 20},
     {0, 2, 0, 1, 0, 3}, {"diamond", "flap:left", "sweep:reversed", "page:up", "thaw"}, {5, 4, 6, 3, 5}},
};

// Each clip's sound is silent but for a click on its first and its last frame of its own (just
// after the transition into it and just before the one out of it). In the output every click lies
// within one sample of where its frame starts, whatever the rate, at every cut; the sound is as
// long as the pictures.
TEST_F(JoinTest, SoundLandsOnItsFramesAtEveryCut)
{
    ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)";
    for (const ClickCase& c : clickCases) {
        SCOPED_TRACE(c.label);
        const size_t n = c.frames.size();
        std::vector<int32_t> transition(n - 1);
        for (size_t k = 0; k + 1 < n; k++)
            transition[k] = c.lengths[k] + 1;
        std::vector<std::string> args = {"--quiet", "join"};
        std::vector<int64_t> expected;
        int64_t start = 0;
        for (size_t k = 0; k < n; k++) {
            const int32_t before = k > 0 ? transition[k - 1] : 0, after = k + 1 < n ? transition[k] : 0;
            const int32_t first = c.ins[k] + before, last = c.frames[k] - after - 1;
            const int64_t clickA = frameSample(first, c.num, c.den), clickB = frameSample(last, c.num, c.den);
            const std::string path = dir / std::string("c").append(std::to_string(k)).append(".mkv");
            const std::string click = "if(eq(n," + std::to_string(clickA) + ")+eq(n," + std::to_string(clickB) +
                                      "),0.8,0)";
            // Both streams end by trims of their own: -frames:v would end the sound with the last frame's start.
            ProgramRun made = runFfmpeg(
                {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=" + std::string(c.rate), "-f", "lavfi", "-i",
                 "aevalsrc='" + click + "|" + click + "':s=48000", "-filter_complex",
                 "[0:v]trim=end_frame=" + std::to_string(c.frames[k]) + "[v];[1:a]atrim=end_sample=" +
                     std::to_string(frameSample(c.frames[k], c.num, c.den)) + "[a]",
                 "-map", "[v]", "-map", "[a]", "-c:v", "ffv1", "-c:a", "pcm_s16le", path});
            ASSERT_EQ(made.status, 0) << made.err;
            args.push_back(path);
            if (c.ins[k] > 0)
                args.insert(args.end(), {"--in", std::to_string(c.ins[k])});
            // Where the clicks belong: the starts of the frames they are on, in the output.
            expected.push_back(frameSample(start + first - c.ins[k], c.num, c.den));
            expected.push_back(frameSample(start + last - c.ins[k], c.num, c.den));
            start += c.frames[k] - c.ins[k] - after;
        }
        for (size_t k = 0; k + 1 < n; k++) {
            // The real plug-ins by path, with their option after the path.
            std::string with = testPlugin("good");
            if (!c.with.empty()) {
                const size_t colon = c.with[k].find(':');
                with = realPlugin("wipe_" + c.with[k].substr(0, colon)) +
                       (colon == std::string::npos ? "" : c.with[k].substr(colon));
            }
            args.insert(args.end(), {"--with", with, "--length", std::to_string(c.lengths[k])});
        }
        args.insert(args.end(), {"-o", dir / "join.mkv", "-y"});
        ProgramRun run = runWipes(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<float> sound = decodeSound(dir / "join.mkv", dir / "sound.raw");
        EXPECT_EQ(static_cast<int64_t>(sound.size()), frameSample(start, c.num, c.den))
            << "the sound is as long as the " << start << " frames";
        std::vector<int64_t> found;
        for (size_t i = 0; i < sound.size(); i++)
            if (fabsf(sound[i]) > 0.4f)
                found.push_back(static_cast<int64_t>(i));
        ASSERT_EQ(found.size(), expected.size()) << "one click each side of every cut: found " << testing::PrintToString(found) << ", expected " << testing::PrintToString(expected);
        for (size_t i = 0; i < found.size(); i++)
            EXPECT_LE(llabs(found[i] - expected[i]), 1)
                << "click " << i << " at sample " << found[i] << ", its frame starts at " << expected[i];
    }
}

// Encoded, a join of two clips with sound is render's edit too: the same pictures and the
// same sound, sample for sample.
TEST_F(JoinTest, AJoinOfTwoHasRendersSound)
{
    ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)";
    const std::vector<std::string> level = {"0.5", "-0.3"};
    std::vector<std::string> c;
    for (size_t k = 0; k < 2; k++) {
        c.push_back(dir / std::string("s").append(std::to_string(k)).append(".mkv"));
        ProgramRun made = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                     "aevalsrc=" + level[k] + "*sin(n/9):s=44100:d=1", "-c:v", "ffv1", "-c:a",
                                     "pcm_s16le", c.back()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    ProgramRun r = runWipes({"--quiet", "render", testPlugin("good"), c[0], c[1], "--at", "9", "--b-from", "4",
                             "--length", "7", "-o", dir / "render.mkv"});
    ProgramRun j = runWipes({"--quiet", "join", c[0], "--out", "17", c[1], "--in", "4", "--with", testPlugin("good"),
                             "--length", "7", "-o", dir / "join.mkv"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(j.status, 0) << j.err;
    const std::vector<float> rendered = decodeSound(dir / "render.mkv", dir / "r.raw");
    EXPECT_EQ(rendered.size(), 30u * 48000 / 25) << "A 0-8, the transition of 8 frames and B 12-24";
    EXPECT_TRUE(decodeSound(dir / "join.mkv", dir / "j.raw") == rendered) << "the join's sound differs from render's";
    for (const char* name : {"render", "join"})
        ASSERT_EQ(runFfmpeg({"-i", dir / (std::string(name) + ".mkv"), "-map", "0:v", "-f", "yuv4mpegpipe",
                             dir / (std::string(name) + ".y4m")})
                      .status,
                  0);
    EXPECT_TRUE(readFile(dir / "join.y4m") == readFile(dir / "render.y4m")) << "the join's pictures differ";
}

}  // namespace
