// program_timing_test.cpp -- clips taken by their timestamps, as a player shows them: a video
// stream that starts after its sound (an .mkv with AAC among them), a variable-rate clip conformed to its nominal rate or to
// --rate (frames repeated and dropped, with a note), an MP4 cut by stream copy whose edit list
// hides frames it carries, and a clip that decodes to fewer frames than its packets promise.
#include <gtest/gtest.h>
#include <math.h>

#include "program_support.h"

namespace {

const int32_t W = 32, H = 16;

// The sample where the time of seconds starts, at 48 kHz.
int64_t secondsSample(double seconds)
{
    return llround(seconds * 48000);
}

struct TimedCase {
    const char* label;
    std::vector<double> ticks;  // each coded frame's time, in 25ths of a second
    double videoStart;          // the video's delay after the sound, in seconds
    const char* rate;           // --rate, when given; and the rate of the clip joined after it
    int32_t rateNum, rateDen;   // the rate the clip is taken at
    std::vector<int32_t> taken;     // the coded frame each frame of the clip shows
    int32_t clickFrame;             // the coded frame a click sounds on
    const char* note;               // the note's words; "" for none
};

const TimedCase timedCases[] = {
    {"video 0.2 s after its sound", {0, 1, 2, 3, 4, 5, 6, 7}, 0.2, "", 25, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 5, ""},
    // Ticks 3, 7, 8 and 11 have no frame of their own; two frames share tick 6, and the later shows.
    {"variable rate, conformed to its nominal 25", {0, 1, 2, 4, 5, 6, 6, 9, 10, 12}, 0, "", 25, 1,
     {0, 1, 2, 2, 3, 4, 6, 6, 6, 7, 8, 8, 9}, 9,
     "its 10 frames come at a variable rate; conformed to 25:1 frames per second by their timestamps: 13 frames, 4 "
     "repeated and 1 dropped (--rate conforms it to another rate)"},
    // At 25 / 3 a second the ticks are a third as many: 0 0 1 1 2 2 2 3 3 4 (rounded to the nearest).
    {"variable rate, conformed to --rate 25/3", {0, 1, 2, 4, 5, 6, 6, 9, 10, 12}, 0, "25/3", 25, 3, {1, 3, 6, 8, 9}, 9,
     "its 10 frames come at a variable rate; conformed to 25:3 frames per second by their timestamps: 5 frames, 0 "
     "repeated and 5 dropped\n"},
    {"variable rate and video 0.12 s after its sound", {0, 2, 3, 4, 6}, 0.12, "", 25, 1, {0, 0, 1, 2, 3, 3, 4}, 3,
     "conformed to 25:1 frames per second by their timestamps: 7 frames, 2 repeated and 0 dropped"},
};

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)"; }

    // The frames of clip coded into path (FFV1 in Matroska, which keeps them exactly) at the
    // times of ticks, starting videoStart after a sound of seconds that clicks at clickAt
    // (seconds from the sound's start).
    void makeTimed(const std::string& path, const TestClip& clip, const std::vector<double>& ticks, double videoStart,
                   double seconds, double clickAt)
    {
        const std::string y4m = path + ".y4m";
        writeY4m(y4m, clip);
        std::string times = "0";
        for (size_t i = ticks.size(); i-- > 0;)
            times = "if(eq(N," + std::to_string(i) + ")," + std::to_string(ticks[i]) + "," + times + ")";
        const std::string click = "if(eq(n," + std::to_string(secondsSample(clickAt)) + "),0.8,0)";
        ProgramRun made = runFfmpeg(
            {"-i", y4m, "-f", "lavfi", "-i", "aevalsrc='" + click + "':s=48000", "-filter_complex",
             "[0:v]setpts='(" + times + ")/25/TB+" + std::to_string(videoStart) + "/TB'[v];[1:a]atrim=end_sample=" +
                 std::to_string(secondsSample(seconds)) + "[a]",
             "-map", "[v]", "-map", "[a]", "-fps_mode", "passthrough", "-c:v", "ffv1", "-c:a", "pcm_s16le", path});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The pictures of path, decoded as they are coded.
    TestClip picturesOf(const std::string& path)
    {
        const std::string y4m = path + ".y4m";
        ProgramRun run = runFfmpeg({"-i", path, "-map", "0:v", "-fps_mode", "passthrough", "-pix_fmt", "yuv422p", "-f",
                                    "yuv4mpegpipe", y4m});
        EXPECT_EQ(run.status, 0) << run.err;
        return readY4m(y4m);
    }

    ScratchDir dir;
};

// Each clip joined by a plain cut to a silent clip of its size and rate: the output's first
// frames are the coded frames the clip shows at each tick of its rate, the click lands on the
// frame it sounds with, and the sound is as long as the pictures.
TEST_F(TimingTest, ClipsAreTakenAsAPlayerShowsThem)
{
    for (const TimedCase& c : timedCases) {
        SCOPED_TRACE(c.label);
        TestClip tail = testClip(W, H, 7, 5);
        tail.rate = std::to_string(c.rateNum) + ":" + std::to_string(c.rateDen);
        writeY4m(dir / "tail.y4m", tail);
        const TestClip clip = testClip(W, H, 3, static_cast<int32_t>(c.ticks.size()));
        const double clickAt = c.videoStart + c.ticks[static_cast<size_t>(c.clickFrame)] / 25;
        makeTimed(dir / "timed.mkv", clip, c.ticks, c.videoStart, c.videoStart + (c.ticks.back() + 1) / 25 + 0.5,
                  clickAt);
        std::vector<std::string> args = {"join", dir / "timed.mkv", dir / "tail.y4m", "--with", "cut", "-o",
                                         dir / "out.mkv", "-y"};
        if (*c.rate)
            args.insert(args.end(), {"--rate", c.rate});
        ProgramRun run = runWipes(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (*c.note)
            EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err.find("note"), std::string::npos) << run.err;
        const TestClip out = picturesOf(dir / "out.mkv");
        ASSERT_EQ(out.frames.size(), c.taken.size() + tail.frames.size());
        for (size_t n = 0; n < c.taken.size(); n++)
            EXPECT_TRUE(out.frames[n] == clip.frames[static_cast<size_t>(c.taken[n])])
                << "frame " << n << " is not coded frame " << c.taken[n];
        for (size_t n = 0; n < tail.frames.size(); n++)
            EXPECT_TRUE(out.frames[c.taken.size() + n] == tail.frames[n]) << "the tail's frame " << n;

        auto frameSample = [&](int64_t frame) { return frame * 48000 * c.rateDen / c.rateNum; };
        const std::vector<float> sound = decodeSound(dir / "out.mkv", dir / "sound.raw");
        EXPECT_EQ(static_cast<int64_t>(sound.size()), frameSample(static_cast<int64_t>(out.frames.size())))
            << "as long as the pictures";
        std::vector<int64_t> clicks;
        for (size_t i = 0; i < sound.size(); i++)
            if (fabsf(sound[i]) > 0.4f)
                clicks.push_back(static_cast<int64_t>(i));
        // The click belongs at the start of the first frame that shows its coded frame.
        size_t shown = 0;
        while (shown < c.taken.size() && c.taken[shown] != c.clickFrame)
            shown++;
        ASSERT_LT(shown, c.taken.size()) << "the click's frame is taken";
        ASSERT_EQ(clicks.size(), 1u) << testing::PrintToString(clicks);
        EXPECT_LE(llabs(clicks[0] - frameSample(static_cast<int64_t>(shown))), 1)
            << "the click at sample " << clicks[0] << ", its frame " << shown << " starts at "
            << frameSample(static_cast<int64_t>(shown));
    }
}

// An .mkv with AAC sound, as the program writes one, starts its video after its sound (ffmpeg
// moves the sound's priming samples to 0): the clip's first frame is its first, not a copy of it,
// and its sound stays on its frames (within Matroska's millisecond and the coding's smear).
TEST_F(TimingTest, AnMkvWithAacSoundKeepsItsFramesAndItsSync)
{
    const TestClip clip = testClip(W, H, 5, 20);
    writeY4m(dir / "clip.y4m", clip);
    const std::string click = "if(eq(n," + std::to_string(secondsSample(8 / 25.0)) + "),0.9,0)";
    ProgramRun made = runFfmpeg({"-i", dir / "clip.y4m", "-f", "lavfi", "-i", "aevalsrc='" + click + "':s=48000:d=0.8",
                                 "-map", "0:v", "-map", "1:a", "-c:v", "ffv1", "-c:a", "aac", dir / "aac.mkv"});
    ASSERT_EQ(made.status, 0) << made.err;
    ProgramRun probed = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=start_time", "-of", "csv=p=0", dir / "aac.mkv"});
    ASSERT_GT(atof(probed.out.c_str()), 0.01) << "the video starts after the sound: " << probed.out;
    TestClip tail = testClip(W, H, 7, 5);
    writeY4m(dir / "tail.y4m", tail);

    ProgramRun run = runWipes({"--quiet", "join", dir / "aac.mkv", dir / "tail.y4m", "--with", "cut", "-o",
                               dir / "out.y4m"});
    ASSERT_EQ(run.status, 0) << run.err;
    const TestClip out = readY4m(dir / "out.y4m");
    ASSERT_EQ(out.frames.size(), 25u) << "the clip's 20 frames, none doubled, then the tail's 5";
    for (size_t n = 0; n < 20; n++)
        EXPECT_TRUE(out.frames[n] == clip.frames[n]) << "frame " << n;

    // MP4 keeps AAC's priming in its edit list, so the output's sound plays from its first sample.
    run = runWipes({"--quiet", "join", dir / "aac.mkv", dir / "tail.y4m", "--with", "cut", "-o", dir / "out.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> sound = decodeSound(dir / "out.mp4", dir / "sound.raw");
    size_t loudest = 0;
    for (size_t i = 0; i < sound.size(); i++)
        if (fabsf(sound[i]) > fabsf(sound[loudest]))
            loudest = i;
    EXPECT_GT(fabsf(sound[loudest]), 0.3f);
    EXPECT_LE(llabs(static_cast<int64_t>(loudest) - secondsSample(8 / 25.0)), 64)
        << "the click at sample " << loudest << ", its frame 8 starts at " << secondsSample(8 / 25.0);
}

// An MP4 cut by stream copy at a frame that is no keyframe starts at the keyframe before it and
// carries an edit list that hides the frames before the cut: the clip is the frames a player
// shows, as many as ffprobe counts by decoding, not as many as it has packets.
TEST_F(TimingTest, AnEditListedMp4GivesTheFramesItShows)
{
    ProgramRun made = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=4", "-c:v", "libx264", "-g", "25",
                                 "-bf", "2", dir / "whole.mp4"});
    ASSERT_EQ(made.status, 0) << made.err;
    made = runFfmpeg({"-ss", "1.52", "-i", dir / "whole.mp4", "-c", "copy", dir / "cut.mp4"});
    ASSERT_EQ(made.status, 0) << made.err;
    ProgramRun counted = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                     "-count_packets", "-show_entries", "stream=nb_read_frames,nb_read_packets", "-of",
                                     "csv=p=0", dir / "cut.mp4"});
    ASSERT_EQ(counted.status, 0) << counted.err;
    const int32_t frames = atoi(counted.out.c_str());
    const int32_t packets = atoi(counted.out.substr(counted.out.find(',') + 1).c_str());
    ASSERT_GT(packets, frames) << "the cut carries frames its edit list hides: " << counted.out;

    // The cut, whole, then a clip of its size joined by a plain cut.
    writeY4m(dir / "tail.y4m", testClip(64, 48, 5, 4));
    ProgramRun run = runWipes({"join", dir / "cut.mp4", dir / "tail.y4m", "--with", "cut", "-o", dir / "out.y4m"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "the cut's frames come one a tick: nothing to conform";
    const TestClip out = readY4m(dir / "out.y4m");
    ASSERT_EQ(out.frames.size(), static_cast<size_t>(frames + 4));
    // ffmpeg's own decoding of the cut, converted as the program converts it.
    const TestClip shown = picturesOf(dir / "cut.mp4");
    ASSERT_EQ(shown.frames.size(), static_cast<size_t>(frames));
    for (size_t n = 0; n < shown.frames.size(); n++)
        EXPECT_TRUE(out.frames[n] == shown.frames[n]) << "frame " << n << " is not the one a player shows";

    // A transition at its end reads its last frames, which a count of packets would put past its end.
    run = runWipes({"--quiet", "render", testPlugin("good"), dir / "cut.mp4", dir / "tail.y4m", "--length", "3", "-o",
                    dir / "edit.y4m"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readY4m(dir / "edit.y4m").frames.size(), static_cast<size_t>(frames));
}

// A clip whose last frame cannot be decoded (its slice checksum broken) is taken as it decodes:
// its last decoded frame stands for the missing one, and a note says so.
TEST_F(TimingTest, AClipThatDecodesShortIsTakenAsItDecodes)
{
    const TestClip clip = testClip(W, H, 4, 10);
    writeY4m(dir / "clip.y4m", clip);
    // One keyframe: the encoder reads such a clip's transition frames for the program below.
    ProgramRun made = runFfmpeg({"-i", dir / "clip.y4m", "-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-slices",
                                 "4", "-g", "10", dir / "broken.mkv"});
    ASSERT_EQ(made.status, 0) << made.err;
    ProgramRun packets = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "packet=pos,size", "-of", "csv=p=0", dir / "broken.mkv"});
    ASSERT_EQ(packets.status, 0) << packets.err;
    const std::string last = packets.out.substr(packets.out.rfind('\n', packets.out.size() - 2) + 1);
    // ffprobe writes a packet's size before its position.
    const long size = atol(last.c_str()), pos = atol(last.substr(last.find(',') + 1).c_str());
    std::string bytes = readFile(dir / "broken.mkv");
    ASSERT_GT(size, 8);
    for (long i = pos + 4; i < pos + size - 4; i++)
        bytes[static_cast<size_t>(i)] = static_cast<char>(bytes[static_cast<size_t>(i)] ^ 0x5a);
    writeFile(dir / "broken.mkv", bytes);

    writeY4m(dir / "head.y4m", testClip(W, H, 6, 3));
    ProgramRun run = runWipes({"join", dir / "head.y4m", dir / "broken.mkv", "--with", "cut", "-o", dir / "out.y4m"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("broken.mkv decodes to 9 frames where its packets promised 10; it was taken as it decodes, "
                           "its last frame standing for the 1 missing"),
              std::string::npos)
        << run.err;
    const TestClip out = readY4m(dir / "out.y4m");
    ASSERT_EQ(out.frames.size(), 13u);
    for (size_t n = 0; n < 9; n++)
        EXPECT_TRUE(out.frames[3 + n] == clip.frames[n]) << "frame " << n;
    EXPECT_TRUE(out.frames[12] == clip.frames[8]) << "the last decoded frame stands for the missing one";

    // Encoded, the clip's frames before the transition are decoded by the encoder, which also
    // gives the program the transition's: the run ends on the encoder's error, not waiting for
    // the frame that never comes, and leaves nothing behind.
    const std::vector<std::string> before = dir.names();
    run = runWipes({"--quiet", "render", testPlugin("good"), dir / "broken.mkv", dir / "head.y4m", "--length", "2",
                    "-o", dir / "out.mkv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("slice CRC mismatch"), std::string::npos) << run.err;
    EXPECT_EQ(dir.names(), before);
}

// --rate takes frames a second in the forms an editor writes them, and nothing else.
TEST_F(TimingTest, RatesOutsideItsFormsAreRefused)
{
    writeY4m(dir / "a.y4m", testClip(W, H, 1, 8));
    const struct {
        const char* rate;
        const char* message;
    } cases[] = {
        {"27.5", "--rate takes frames a second: 25, 29.97, 59.94 or a fraction such as 30000/1001, not '27.5'"},
        {"fast", "--rate takes frames a second"},
        {"30000/", "--rate takes frames a second"},
        {"0", "--rate must be from 1 to 240 frames a second, not 0"},
        {"1/2", "--rate must be from 1 to 240 frames a second, not 1/2"},
        {"241", "--rate must be from 1 to 240 frames a second"},
        {"25/0", "--rate must be from 1 to 240 frames a second"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runWipes({"join", dir / "a.y4m", dir / "a.y4m", "--with", "cut", "--rate", c.rate, "-o",
                                   dir / "out.y4m"});
        EXPECT_EQ(run.status, 2) << c.rate;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.y4m"});
}

}  // namespace
