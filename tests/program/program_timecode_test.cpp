// program_timecode_test.cpp -- timecode as editors keep it: in-points given in timecode count
// from each clip's own start timecode (drop-frame at 29.97 and 59.94 included), and the output
// of render and join carries the first clip's timecode at the first frame it takes, in MOV,
// MP4, Matroska and MXF.
#include <gtest/gtest.h>

#include "program_support.h"

namespace {

struct TimecodeCase {
    const char* label;
    const char* extension;
    std::vector<std::string> encode;
    const char* rate;
    int32_t framesPerSecond;  // nominal
    const char* timecodeA;
    const char* timecodeB;
    const char* atA;     // A's in-point (render's --at), 30 frames after its start
    const char* fromB;   // B's in-point, 10 frames after its start
    const char* inA;     // the join's in-point on A, 12 frames after its start
    const char* joined;  // the join's timecode: A's at inA
};

const TimecodeCase timecodeCases[] = {
    {"MOV ProRes at 25", ".mov", {"-c:v", "prores_ks", "-c:a", "pcm_s16le"}, "25", 25, "10:00:00:00", "02:00:00:00",
     "10:00:01:05", "02:00:00:10", "10:00:00:12", "10:00:00:12"},
    {"MP4 H.264 at 29.97, drop-frame", ".mp4", {"-c:v", "libx264", "-c:a", "aac"}, "30000/1001", 30, "01:00:59;28",
     "00:09:59;28", "01:01:01;00", "00:10:00;08", "01:01:00;12", "01:01:00;12"},
    {"Matroska FFV1 at 59.94, drop-frame", ".mkv", {"-c:v", "ffv1", "-c:a", "pcm_s16le"}, "60000/1001", 60,
     "00:00:59;50", "00:00:00;00", "00:01:00;24", "00:00:00;10", "00:01:00;06", "00:01:00;06"},
    {"MXF DNxHR at 25", ".mxf", {"-c:v", "dnxhd", "-profile:v", "dnxhr_sq", "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le"},
     "25", 25, "00:59:59:20", "23:00:00:00", "01:00:01:00", "23:00:00:10", "01:00:00:07", "01:00:00:07"},
};

class TimecodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)"; }

    // A clip of frames frames at 256 x 144 with sound, tagged with timecode.
    void makeClip(const std::string& path, const TimecodeCase& c, const char* timecode, int32_t frames)
    {
        // Both streams end by trims of their own: ending the output on its pictures (-frames:v,
        // -shortest) cuts some muxers' streams short.
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=s=256x144:r=" + std::string(c.rate), "-f",
                                         "lavfi", "-i", "sine=r=48000", "-filter_complex",
                                         "[0:v]trim=end_frame=" + std::to_string(frames) +
                                             "[v];[1:a]atrim=end_sample=" + std::to_string(frames * 48000 / c.framesPerSecond) + "[a]",
                                         "-map", "[v]", "-map", "[a]", "-timecode", timecode};
        args.insert(args.end(), c.encode.begin(), c.encode.end());
        args.push_back(path);
        ProgramRun run = runFfmpeg(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // The timecode ffprobe reads in path: the video stream's tag, else the file's.
    std::string timecodeOf(const std::string& path)
    {
        ProgramRun run = runProgram({"ffprobe", "-v", "error", "-show_entries", "stream_tags=timecode:format_tags=timecode",
                                     "-of", "default=nw=1:nk=1", path});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }

    // Frames of path's video, counted by decoding.
    int32_t framesOf(const std::string& path)
    {
        ProgramRun run = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                     "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
        EXPECT_EQ(run.status, 0) << run.err;
        return atoi(run.out.c_str());
    }

    ScratchDir dir;
};

// render: --at and --b-from in timecode name frames 30 and 10 of their clips, and the output
// starts with A's timecode; join: --in in timecode trims A to frame 12, whose timecode the
// output carries.
TEST_F(TimecodeTest, InPointsCountFromEachClipsTimecodeAndTheOutputCarriesAs)
{
    const int32_t frames = 50, length = 5, transition = length + 1;
    for (const TimecodeCase& c : timecodeCases) {
        SCOPED_TRACE(c.label);
        const std::string a = dir / (std::string("a") + c.extension), b = dir / (std::string("b") + c.extension);
        const std::string out = dir / (std::string("out") + c.extension);
        makeClip(a, c, c.timecodeA, frames);
        makeClip(b, c, c.timecodeB, frames);
        ASSERT_EQ(timecodeOf(a), c.timecodeA);

        ProgramRun render = runWipes({"--quiet", "render", testPlugin("good"), a, b, "--at", c.atA, "--b-from", c.fromB,
                                      "--length", std::to_string(length), "-o", out, "-y"});
        ASSERT_EQ(render.status, 0) << render.err;
        EXPECT_EQ(timecodeOf(out), c.timecodeA) << "render's output starts at A's frame 0";
        EXPECT_EQ(framesOf(out), 30 + frames - 10) << "A's frames 0-29, then B's from frame 10";

        ProgramRun join = runWipes({"join", a, "--in", c.inA, b, "--in", c.fromB, "--with", testPlugin("good"),
                                    "--length", std::to_string(length), "-o", out, "-y"});
        ASSERT_EQ(join.status, 0) << join.err;
        EXPECT_EQ(timecodeOf(out), c.joined) << "the join starts at A's frame 12";
        EXPECT_EQ(framesOf(out), frames - 12 + frames - 10 - transition);
        EXPECT_NE(join.out.find(std::string(", timecode ") + c.joined + "\n"), std::string::npos) << join.out;
    }
}

// Timecode that the clip's counting cannot name is refused by the option that gives it.
TEST_F(TimecodeTest, TimecodeOutsideTheClipsCountingIsRefused)
{
    const TimecodeCase& ntsc = timecodeCases[1];
    const TimecodeCase& pal = timecodeCases[0];
    makeClip(dir / "ntsc.mp4", ntsc, ntsc.timecodeA, 40);
    makeClip(dir / "pal.mov", pal, pal.timecodeA, 40);
    makeClip(dir / "plain.mov", pal, "01:00:00:00", 40);
    struct Case {
        std::string clip;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"ntsc.mp4", {"--at", "01:01:00;01"}, "--at 01:01:00;01 is no drop-frame timecode"},
        {"ntsc.mp4", {"--at", "01:00:59;27"}, "--at 01:00:59;27 lies before the clip's start timecode 01:00:59;28"},
        {"pal.mov", {"--at", "10:00:00;10"}, "--at 10:00:00;10 counts drop-frame, but the clip's timecode 10:00:00:00"},
        {"plain.mov", {"--b-from", "00:59:59:00"}, "lies before the clip's start timecode 01:00:00:00"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), dir / c.clip, dir / c.clip,
                                         "--length", "5", "-o", dir / "out.y4m"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runWipes(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
