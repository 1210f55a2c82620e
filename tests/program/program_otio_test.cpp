// program_otio_test.cpp -- `wipes join EDIT.otio`: an OpenTimelineIO edit list of clips made in
// the test, with source ranges, a gap and transitions reaching into the clips' handles, renders
// each clip's frames and sound where the list puts them, black and silence in the gap and each
// transition as the two clips' transition rendered alone from their handles; what cannot be
// rendered is refused by name; and the README's example renders as the README says.
#include <gtest/gtest.h>
#include <math.h>

#include <nlohmann/json.hpp>

#include "program_support.h"

namespace {

using Json = nlohmann::json;

const int32_t W = 32, H = 16;

Json rt(double value)
{
    return {{"OTIO_SCHEMA", "RationalTime.1"}, {"value", value}, {"rate", 25}};
}

Json range(double start, double duration)
{
    return {{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", rt(start)}, {"duration", rt(duration)}};
}

Json clip(const std::string& url, double start, double duration)
{
    return {{"OTIO_SCHEMA", "Clip.1"},
            {"name", url},
            {"source_range", range(start, duration)},
            {"media_reference", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", url}}}};
}

Json transition(const std::string& name, double in, double out, const std::string& plugin = "")
{
    Json t = {{"OTIO_SCHEMA", "Transition.1"},
              {"name", name},
              {"transition_type", "SMPTE_Dissolve"},
              {"in_offset", rt(in)},
              {"out_offset", rt(out)}};
    if (!plugin.empty())
        t["metadata"] = {{"wipes", {{"plugin", plugin}}}};
    return t;
}

Json timeline(const Json& children)
{
    return {{"OTIO_SCHEMA", "Timeline.1"},
            {"tracks",
             {{"OTIO_SCHEMA", "Stack.1"},
              {"children", {{{"OTIO_SCHEMA", "Track.1"}, {"kind", "Video"}, {"children", children}}}}}}};
}

// The samples where frame starts, at 48 kHz and 25 frames a second.
int64_t frameSample(int64_t frame)
{
    return frame * 1920;
}

class OtioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)"; }

    // clip's frames in dir/name (FFV1 in Matroska, which keeps them exactly) with a quiet tone
    // that clicks on frame click.
    void makeClip(const std::string& name, const TestClip& clip, int32_t click)
    {
        writeY4m(dir / (name + ".y4m"), clip);
        const std::string at = std::to_string(frameSample(click));
        ProgramRun made = runFfmpeg(
            {"-i", dir / (name + ".y4m"), "-f", "lavfi", "-i", "aevalsrc='if(eq(n," + at + "),0.8,0.1*sin(n/7))':s=48000",
             "-filter_complex",
             "[1:a]atrim=end_sample=" + std::to_string(frameSample(static_cast<int64_t>(clip.frames.size()))) + "[a]",
             "-map", "0:v", "-map", "[a]", "-c:v", "ffv1", "-c:a", "pcm_s16le", dir / name});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The pictures of path, decoded.
    TestClip picturesOf(const std::string& path)
    {
        ProgramRun run = runFfmpeg({"-i", path, "-map", "0:v", "-f", "yuv4mpegpipe", dir / "pictures.y4m"});
        EXPECT_EQ(run.status, 0) << run.err;
        return readY4m(dir / "pictures.y4m");
    }

    ScratchDir dir;
};

// a 5-24, a transition of 3 + 2 frames, b 10-24, a gap of 6, a transition of 2 + 3 out of the
// gap, c 8-19: 53 frames, the clips' own frames and the transitions where OTIO puts them.
TEST_F(OtioTest, AnEditListRendersItsClipsGapsAndTransitions)
{
    const TestClip a = testClip(W, H, 1, 40), b = testClip(W, H, 2, 40), c = testClip(W, H, 3, 40);
    makeClip("a.mkv", a, 10);
    makeClip("b.mkv", b, 20);
    makeClip("c.mkv", c, 15);
    const std::string good = testPlugin("good");
    const Json gap = {{"OTIO_SCHEMA", "Gap.1"}, {"source_range", range(0, 6)}};
    writeFile(dir / "edit.otio", timeline({clip("a.mkv", 5, 20), transition("one", 3, 2, good), clip("b.mkv", 10, 15),
                                           gap, transition("Dissolve", 2, 3), clip("c.mkv", 8, 12)})
                                     .dump(2));
    ProgramRun run = runWipes({"join", dir / "edit.otio", "-o", dir / "out.mkv", "--with", good});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(": 53 frames of 32x16, 3 clips, 1 gap; FFV1"), std::string::npos) << run.out;
    const TestClip out = picturesOf(dir / "out.mkv");
    ASSERT_EQ(out.frames.size(), 53u) << "the track's length: 20 + 15 + 6 + 12";

    // Each clip's own frames: clip, its first and last, where they land.
    const struct {
        const TestClip* clip;
        int32_t first, last, at;
    } own[] = {{&a, 5, 21, 0}, {&b, 12, 24, 22}, {&c, 11, 19, 44}};
    for (const auto& o : own)
        for (int32_t f = o.first; f <= o.last; f++)
            EXPECT_TRUE(out.frames[static_cast<size_t>(o.at + f - o.first)] == o.clip->frames[static_cast<size_t>(f)])
                << "output frame " << o.at + f - o.first << " is not the clip's frame " << f;
    const TestFrame black = testSolid(W, H, 16, 128, 128);
    for (size_t n = 35; n < 39; n++)
        EXPECT_TRUE(out.frames[n] == black) << "the gap's frame " << n << " is not black";

    // Each transition: the pair's transition alone, from where it reaches into their handles.
    writeY4m(dir / "black.y4m", [&] {
        TestClip k = testClip(W, H, 9, 10);
        for (TestFrame& f : k.frames)
            f = black;
        return k;
    }());
    const struct {
        std::string from, to;
        int32_t at, bFrom, lands;
    } cuts[] = {{"a.mkv", "b.mkv", 22, 7, 17}, {"black.y4m", "c.mkv", 0, 6, 39}};
    for (const auto& k : cuts) {
        ProgramRun alone = runWipes({"--quiet", "render", good, dir / k.from, dir / k.to, "--transition-only", "--at",
                                     std::to_string(k.at), "--b-from", std::to_string(k.bFrom), "--length", "4", "-o",
                                     dir / "alone.y4m", "-y"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const TestClip t = readY4m(dir / "alone.y4m");
        ASSERT_EQ(t.frames.size(), 5u);
        for (size_t i = 0; i < t.frames.size(); i++)
            EXPECT_TRUE(out.frames[static_cast<size_t>(k.lands) + i] == t.frames[i])
                << "the transition from " << k.from << ", frame " << i;
    }

    // The clicks land on their frames; the gap is silent, the clips' own stretches are not.
    const std::vector<float> sound = decodeSound(dir / "out.mkv", dir / "sound.raw");
    ASSERT_EQ(static_cast<int64_t>(sound.size()), frameSample(53));
    std::vector<int64_t> clicks;
    for (size_t i = 0; i < sound.size(); i++)
        if (fabsf(sound[i]) > 0.4f)
            clicks.push_back(static_cast<int64_t>(i));
    const std::vector<int64_t> expected = {frameSample(5), frameSample(30), frameSample(48)};
    ASSERT_EQ(clicks.size(), expected.size()) << testing::PrintToString(clicks);
    for (size_t i = 0; i < clicks.size(); i++)
        EXPECT_LE(llabs(clicks[i] - expected[i]), 1) << "click " << i;
    auto loudest = [&](int64_t from, int64_t to) {
        float m = 0;
        for (int64_t i = frameSample(from); i < frameSample(to); i++)
            m = std::max(m, fabsf(sound[static_cast<size_t>(i)]));
        return m;
    };
    EXPECT_LT(loudest(35, 39), 0.001f) << "the gap is silent";
    for (const auto& [from, to] : {std::pair{10, 16}, std::pair{23, 29}, std::pair{49, 52}})
        EXPECT_GT(loudest(from, to), 0.05f) << "frames " << from << "-" << to << " carry their clip's tone";
}

// What the edit list cannot give is refused before anything is written: by the command line
// (status 2) or naming the file and what in it does not fit (status 1).
TEST_F(OtioTest, WhatCannotBeRenderedIsRefusedByName)
{
    writeY4m(dir / "a.y4m", testClip(W, H, 1, 30));
    writeY4m(dir / "b.y4m", testClip(W, H, 2, 30));
    const Json plain = timeline({clip("a.y4m", 5, 10), transition("Cross Dissolve", 2, 2), clip("b.y4m", 5, 10)});
    Json newer = plain;
    newer["tracks"]["children"][0]["children"][2]["OTIO_SCHEMA"] = "Clip.3";
    const Json missing = timeline({clip("a.y4m", 5, 10), clip("nothere.y4m", 0, 5)});
    const Json longer = timeline({clip("a.y4m", 5, 10), transition("flap", 2, 12), clip("b.y4m", 0, 15)});
    const struct {
        std::string text;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {plain.dump(), {}, 1,
         "edit.otio: transition 'Cross Dissolve' (SMPTE_Dissolve) names no plug-in: name one in its metadata"},
        {newer.dump(), {}, 1, "edit.otio: item 3 of the video track ('b.y4m') is of schema Clip.3, which this program"},
        {missing.dump(), {}, 1, "nothere.y4m: cannot open"},
        {longer.dump(), {}, 1, "the transition before clip 'b.y4m' (b.y4m) reaches 2 frames before its in-point"},
        {"[1, 2", {}, 1, "edit.otio: is no JSON"},
        {plain.dump(), {"--length", "5"}, 2, "--length does not go with an edit list"},
        {plain.dump(), {"--with", "cut", "--with", "cut"}, 2, "with an edit list --with is given once"},
        {plain.dump(), {"--with", "cut"}, 2, "--with cut cannot render an edit list's transitions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeFile(dir / "edit.otio", c.text);
        std::vector<std::string> args = {"join", dir / "edit.otio", "-o", dir / "out.y4m"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runWipes(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.y4m", "b.y4m", "edit.otio"}));
    }
}

// The README's edit list, over clips of its description, renders as its summary says.
TEST_F(OtioTest, TheReadmesExampleRenders)
{
    const std::string readme = readFile(WIPES_README);
    const size_t section = readme.find("### Editing: an edit list from OpenTimelineIO");
    ASSERT_NE(section, std::string::npos);
    const size_t json = readme.find("```json\n", section), jsonEnd = readme.find("```\n", json + 8);
    const size_t summary = readme.find("```\n", jsonEnd + 4), summaryEnd = readme.find("```\n", summary + 4);
    ASSERT_NE(summaryEnd, std::string::npos);
    writeFile(dir / "edit.otio", readme.substr(json + 8, jsonEnd - json - 8));
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) {
        ProgramRun made = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=4", "-f", "lavfi", "-i",
                                     "sine=r=48000:d=4", "-c:v", "prores_ks", "-c:a", "pcm_s16le", dir / name});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::string plugins = realPlugin("wipe_diamond").substr(0, realPlugin("wipe_diamond").rfind('/'));
    RunOptions inDir;
    inDir.cwd = dir.path();
    ProgramRun run = runWipes({"--plugins", plugins, "join", "edit.otio", "-o", "edit.mov"}, inDir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The summary after its first line, which names the README's frame size.
    std::string said = readme.substr(summary + 4, summaryEnd - summary - 4);
    said = said.substr(said.find('\n') + 1);
    ASSERT_NE(run.out.find('\n'), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), said);
    EXPECT_NE(run.out.find("165 frames of 64x36, 3 clips, 1 gap; ProRes HQ, yuv422p10le, with sound, timecode "
                           "01:00:00:00"),
              std::string::npos)
        << run.out;
}

}  // namespace
