// program_copy_test.cpp -- frames no transition touches go to the output as the clips' own
// packets, bit for bit, where a clip is coded as the output is; the other frames are encoded as
// --reencode encodes them, the sound is the same, and the joined file decodes cleanly. An edit
// whose pieces cannot be joined leaves nothing behind. Frames that are encoded again keep the
// clip's depth and chroma outside the transition.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "program_support.h"

namespace {

const int32_t W = 160, H = 96, Frames = 40;
const int32_t Transition = 26;  // length 25: positions 0 .. 25

// The clips: ProRes 422 HQ with sound (a, b, c), ProRes LT (lt) and H.264 (h264), all in .mov.
struct MadeClip {
    const char* name;
    const char* picture;  // ffmpeg's lavfi source
    std::vector<std::string> coding;
};

const std::vector<std::string> proresHq = {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"};

const MadeClip madeClips[] = {
    {"a.mov", "testsrc2", proresHq},
    {"b.mov", "testsrc", proresHq},
    {"c.mov", "rgbtestsrc", proresHq},
    {"lt.mov", "smptebars", {"-c:v", "prores_ks", "-profile:v", "1", "-pix_fmt", "yuv422p10le"}},
    {"h264.mov", "smptebars", {"-c:v", "libx264", "-pix_fmt", "yuv422p"}},
};

// A stretch of the output: frames first .. first + count - 1 of a clip copied, or (clip "")
// count frames encoded.
struct Piece {
    std::string clip;
    int32_t first, count;
};

struct CopyCase {
    const char* label;
    std::vector<std::string> edit;  // the command and its clips, without -o
    std::vector<Piece> pieces;
    const char* said;  // the summary's line of what was copied
};

const int32_t Tail = Frames - Transition;  // B's frames after a transition at its start

const CopyCase copyCases[] = {
    {"render at A's end",
     {"render", "wipe_diamond", "a.mov", "b.mov"},
     {{"a.mov", 0, Tail}, {"", 0, Transition}, {"b.mov", Transition, Tail}},
     "  copied as they were coded: a.mov 0-13 and b.mov 26-39; encoded: 26 frames\n"},
    {"render from in-points",
     {"render", "wipe_diamond", "a.mov", "b.mov", "--at", "10", "--b-from", "5"},
     {{"a.mov", 0, 10}, {"", 0, Transition}, {"b.mov", 5 + Transition, Frames - 5 - Transition}},
     "  copied as they were coded: a.mov 0-9 and b.mov 31-39; encoded: 26 frames\n"},
    {"join with a plain cut and trimmed clips",
     {"join", "a.mov", "--in", "4", "b.mov", "--out", "35", "c.mov", "--in", "3", "--with", "wipe_diamond", "--with",
      "cut"},
     {{"a.mov", 4, Tail - 4}, {"", 0, Transition}, {"b.mov", Transition, 35 - Transition}, {"c.mov", 3, Frames - 3}},
     "  copied as they were coded: a.mov 4-13, b.mov 26-34 and c.mov 3-39; encoded: 26 frames\n"},
    {"B in another profile is encoded",
     {"render", "wipe_diamond", "a.mov", "lt.mov"},
     {{"a.mov", 0, Tail}, {"", 0, Transition + Tail}},
     "  copied as they were coded: a.mov 0-13; encoded: 40 frames\n"},
    {"A in another codec: nothing is copied",
     {"render", "wipe_diamond", "h264.mov", "b.mov"},
     {{"", 0, Frames + Tail}},
     "  encoded: all 54 frames (h264.mov: only ProRes and DNxHD frames are copied, and this output is coded as "
     "h264)\n"},
    {"codec options",
     {"render", "wipe_diamond", "a.mov", "b.mov", "--codec-opt", "b:v=20M"},
     {{"", 0, Frames + Tail}},
     "  encoded: all 54 frames (--codec and --codec-opt choose the encoding)\n"},
    {"--reencode",
     {"render", "wipe_diamond", "a.mov", "b.mov", "--reencode"},
     {{"", 0, Frames + Tail}},
     "  encoded: all 54 frames (--reencode)\n"},
};

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)";
        ASSERT_TRUE(realPluginBuilt("wipe_diamond"));
        int tone = 300;
        for (const MadeClip& c : madeClips) {
            std::vector<std::string> args = {"-f", "lavfi", "-i",
                                             std::string(c.picture) + "=size=" + std::to_string(W) + "x" +
                                                 std::to_string(H) + ":rate=25",
                                             "-f", "lavfi", "-i", "sine=f=" + std::to_string(tone += 110),
                                             "-frames:v", std::to_string(Frames), "-shortest"};
            args.insert(args.end(), c.coding.begin(), c.coding.end());
            args.insert(args.end(), {"-c:a", "pcm_s16le", dir / c.name});
            ProgramRun made = runFfmpeg(args);
            ASSERT_EQ(made.status, 0) << made.err;
        }
    }

    // The edit with the plug-in named by its path, run in dir, where the clips are.
    ProgramRun edit(const std::vector<std::string>& edit, const std::string& out, RunOptions options = {})
    {
        std::vector<std::string> args;
        for (const std::string& a : edit)
            args.push_back(a.compare(0, 5, "wipe_") == 0 ? realPlugin(a) : a);
        args.insert(args.end(), {"-o", out});
        options.cwd = dir.path();
        return runWipes(args, options);
    }

    // An H.264 clip of Frames frames of a lavfi picture in 4:2:0, a keyframe every gop frames.
    void makeH264(const std::string& name, const std::string& picture, const std::string& gop)
    {
        ProgramRun made = runFfmpeg({"-f", "lavfi", "-i",
                                     picture + "=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=25",
                                     "-frames:v", std::to_string(Frames), "-c:v", "libx264", "-bf", "3", "-g", gop,
                                     "-pix_fmt", "yuv420p", dir / name});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The MD5 of each video packet of path, in order.
    std::vector<std::string> packets(const std::string& path)
    {
        ProgramRun run = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_packets",
                                     "-show_data_hash", "MD5", "-show_entries", "packet=data_hash", "-of", "csv=p=0",
                                     path});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> hashes;
        size_t at = 0;
        while (at < run.out.size()) {
            const size_t end = run.out.find('\n', at);
            hashes.push_back(run.out.substr(at, end - at));
            at = end == std::string::npos ? run.out.size() : end + 1;
        }
        return hashes;
    }

    ScratchDir dir;
};

TEST_F(CopyTest, UntouchedFramesAreTheClipsPackets)
{
    std::map<std::string, std::vector<std::string>> source;
    for (const MadeClip& c : madeClips)
        source[c.name] = packets(dir / c.name);
    for (const CopyCase& c : copyCases) {
        SCOPED_TRACE(c.label);
        remove((dir / "out.mov").c_str());
        remove((dir / "again.mov").c_str());
        ProgramRun run = edit(c.edit, "out.mov");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        std::vector<std::string> again = c.edit;
        again.push_back("--reencode");
        ProgramRun whole = edit(again, "again.mov");
        ASSERT_EQ(whole.status, 0) << whole.err;

        const std::vector<std::string> out = packets(dir / "out.mov"), encoded = packets(dir / "again.mov");
        int32_t total = 0;
        for (const Piece& p : c.pieces)
            total += p.count;
        ASSERT_EQ(out.size(), static_cast<size_t>(total));
        ASSERT_EQ(encoded.size(), out.size());
        size_t at = 0;
        for (const Piece& p : c.pieces)
            for (int32_t i = 0; i < p.count; i++, at++) {
                // A copied frame is the clip's packet; an encoded one what encoding the whole
                // edit gives at that frame, the same pictures through the same encoder.
                const std::string& expected = p.clip.empty() ? encoded[at] : source[p.clip][p.first + i];
                EXPECT_EQ(out[at], expected) << "output frame " << at;
            }
        ProgramRun decode = runProgram({"ffmpeg", "-v", "error", "-xerror", "-i", dir / "out.mov", "-f", "null", "-"});
        EXPECT_EQ(decode.status, 0) << decode.err;
        EXPECT_EQ(decode.err, "");
        EXPECT_EQ(decodeSound(dir / "out.mov", dir / "out.raw"), decodeSound(dir / "again.mov", dir / "again.raw"));
    }
}

// Each frame of path decoded at pixelFormat, as MD5s.
std::vector<std::string> decodedFrames(const std::string& path, const std::string& pixelFormat)
{
    ProgramRun run = runProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-pix_fmt", pixelFormat, "-f",
                                 "framemd5", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> hashes;
    size_t at = 0;
    while (at < run.out.size()) {
        const size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        at = end == std::string::npos ? run.out.size() : end + 1;
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
}

struct PrecisionCase {
    const char* label;
    const char* a;  // clips made by SetUp
    const char* b;
    const char* pixelFormat;  // theirs, which the lossless output keeps
};

const PrecisionCase precisionCases[] = {
    {"10-bit ProRes", "a.mov", "b.mov", "yuv422p10le"},
    {"4:2:0 H.264", "h264_420.mov", "h264_420b.mov", "yuv420p"},
};

TEST_F(CopyTest, EncodedFramesOutsideTheTransitionKeepTheClipsPrecision)
{
    ASSERT_NO_FATAL_FAILURE(makeH264("h264_420.mov", "testsrc2", "12"));
    ASSERT_NO_FATAL_FAILURE(makeH264("h264_420b.mov", "testsrc", "12"));
    for (const PrecisionCase& c : precisionCases) {
        SCOPED_TRACE(c.label);
        remove((dir / "out.mkv").c_str());
        remove((dir / "t.y4m").c_str());
        // A lossless encoder shows the frames as they reach it.
        ProgramRun run = edit({"render", "wipe_diamond", c.a, c.b, "--at", "10", "--b-from", "3", "--codec", "ffv1",
                               "--codec-opt", std::string("pix_fmt=") + c.pixelFormat},
                              "out.mkv");
        ASSERT_EQ(run.status, 0) << run.err;
        ProgramRun alone = edit({"render", "wipe_diamond", c.a, c.b, "--at", "10", "--b-from", "3",
                                 "--transition-only"},
                                "t.y4m");
        ASSERT_EQ(alone.status, 0) << alone.err;
        const std::vector<std::string> out = decodedFrames(dir / "out.mkv", c.pixelFormat),
                                       a = decodedFrames(dir / c.a, c.pixelFormat),
                                       b = decodedFrames(dir / c.b, c.pixelFormat),
                                       t = decodedFrames(dir / "t.y4m", c.pixelFormat);
        ASSERT_EQ(out.size(), static_cast<size_t>(10 + Frames - 3));
        ASSERT_EQ(t.size(), static_cast<size_t>(Transition));
        for (size_t n = 0; n < out.size(); n++) {
            const std::string& expected = n < 10                ? a[n]
                                          : n < 10 + Transition ? t[n - 10]
                                                                : b[n - 10 - Transition + 3 + Transition];
            EXPECT_EQ(out[n], expected) << "output frame " << n;
        }
    }
}

// The encoder decodes the first clip's frames for the transition after it once, for itself and
// for the program: the join's transitions hold the frames the program draws from its own
// decoding (a Y4M output, which no encoder reads), and an MP4 output shows every frame.
TEST_F(CopyTest, FramesTheEncoderGivesBackAreTheClipsOwn)
{
    ASSERT_NO_FATAL_FAILURE(makeH264("x.mp4", "testsrc2", "250"));
    ASSERT_NO_FATAL_FAILURE(makeH264("y.mp4", "testsrc", "250"));
    // x's frames 0-33, a transition of 6 into y, y's 6-23 (out at 30), one into x again, its 6-39.
    const int32_t cut = 6;
    const std::vector<std::string> join = {"join", "x.mp4", "y.mp4", "--out", "30", "x.mp4", "--with",
                                           "wipe_diamond", "--with", "wipe_diamond", "--length", "5"};
    std::vector<std::string> lossless = join;
    lossless.insert(lossless.end(), {"--codec", "ffv1", "--codec-opt", "pix_fmt=yuv420p"});
    ProgramRun run = edit(lossless, "out.mkv");
    ASSERT_EQ(run.status, 0) << run.err;
    ProgramRun own = edit(join, "own.y4m");
    ASSERT_EQ(own.status, 0) << own.err;
    const std::vector<std::string> out = decodedFrames(dir / "out.mkv", "yuv420p"),
                                   drawn = decodedFrames(dir / "own.y4m", "yuv420p");
    ASSERT_EQ(out.size(), static_cast<size_t>(Frames + 30 + Frames - 2 * cut));
    ASSERT_EQ(drawn.size(), out.size());
    for (int32_t at : {Frames - cut, Frames + 30 - 2 * cut})
        for (int32_t n = at; n < at + cut; n++)
            EXPECT_EQ(out[static_cast<size_t>(n)], drawn[static_cast<size_t>(n)]) << "output frame " << n;

    run = edit({"render", "wipe_diamond", "x.mp4", "y.mp4"}, "out.mp4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decodedFrames(dir / "out.mp4", "yuv420p").size(), static_cast<size_t>(2 * Frames - Transition))
        << "a frame the container's edit list hides";
}

TEST_F(CopyTest, AJoinThatFailsLeavesTheOutputAsItWas)
{
    // A stand-in ffmpeg that fails to join the pieces, and does everything else as ffmpeg.
    ProgramRun which = runProgram({"/bin/sh", "-c", "command -v ffmpeg"});
    ASSERT_EQ(which.status, 0);
    const std::string real = which.out.substr(0, which.out.find('\n'));
    mkdir((dir / "bin").c_str(), 0755);
    writeFile(dir / "bin/ffmpeg", "#!/bin/sh\n"
                                  "case \" $* \" in *' -f concat '*) echo 'concat: Operation not permitted' >&2; "
                                  "exit 1;; esac\n"
                                  "exec '" + real + "' \"$@\"\n");
    chmod((dir / "bin/ffmpeg").c_str(), 0755);
    const RunOptions path = runWithPath(dir / "bin" + ":" + getenv("PATH"));
    writeFile(dir / "out.mov", "the old output");
    const std::vector<std::string> before = dir.names();

    ProgramRun run = edit({"render", "wipe_diamond", "a.mov", "b.mov", "-y"}, "out.mov", path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("wipes: out.mov: ffmpeg failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Operation not permitted"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir / "out.mov"), "the old output");
    EXPECT_EQ(dir.names(), before) << "no piece or list is left behind";
}

}  // namespace
