// program_seek_test.cpp -- clips decoded from the frame they are first needed from: an in-point
// deep in an intra-only clip and in long-GOP H.264 with B-frames (between its keyframes) gives
// the frames decoding from the start gives, and ffmpeg is asked for none of the frames before it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "program_support.h"

namespace {

const int32_t W = 160, H = 96, Frames = 140;

struct CodedCase {
    const char* label;
    const char* extension;
    std::vector<std::string> coding;  // ffmpeg's options for the clip's video
    bool longGop;                     // keyframes every 50 frames, B-frames between
};

const CodedCase codedCases[] = {
    {"intra-only FFV1", "mkv", {"-c:v", "ffv1", "-g", "1"}, false},
    {"long-GOP H.264 with B-frames", "mp4",
     {"-c:v", "libx264", "-g", "50", "-keyint_min", "50", "-sc_threshold", "0", "-bf", "3", "-pix_fmt", "yuv420p"},
     true},
};

// The edits: render's transition alone and whole edit from A's and B's in-points, and a join
// of A from --in to its end and B from --in on.
enum class Edit { transitionOnly, wholeEdit, join };

struct EditCase {
    const char* label;
    Edit edit;
    int32_t frames;                 // the edit's frames
    bool aSought;                   // whether A is decoded from its in-point
    int32_t aTaken, bTaken;         // the frames A's and B's decoders give from their in-points
};

// In-points between the long-GOP clips' keyframes (0, 50, 100).
const int32_t AtA = 113, FromB = 61, Transition = 26;  // length 25: positions 0 .. 25

const EditCase editCases[] = {
    {"transition only", Edit::transitionOnly, Transition, true, Transition, Transition},
    {"whole edit", Edit::wholeEdit, AtA + Frames - FromB, false, 0, Frames - FromB},
    // A's frames from its in-point, the transition over its last, then B's from its in-point.
    {"join from in-points", Edit::join, Frames - AtA + Frames - FromB - Transition, true, Frames - AtA, Frames - FromB},
};

// One decoder the program started, as the stand-in ffmpeg recorded it: its arguments and the
// frames of the stream it wrote.
struct DecoderRun {
    std::string arguments;
    int32_t frames = 0;
};

class SeekTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)";
        ASSERT_TRUE(realPluginBuilt("wipe_diamond"));
        // A stand-in ffmpeg first on PATH: each decoder's arguments go to a log of its own and
        // the stream it writes to the program is copied beside it; every other run is ffmpeg's.
        ProgramRun which = runProgram({"/bin/sh", "-c", "command -v ffmpeg"});
        ASSERT_EQ(which.status, 0);
        std::string real = which.out.substr(0, which.out.find('\n'));
        mkdir((dir / "bin").c_str(), 0755);
        mkdir((dir / "runs").c_str(), 0755);
        writeFile(dir / "bin/ffmpeg", "#!/bin/bash\n"
                                      "set -o pipefail\n"
                                      "case \" $* \" in *' yuv4mpegpipe - '*)\n"
                                      "  echo \"$*\" > '" + dir / "runs" + "'/$$.args\n"
                                      "  '" + real + "' \"$@\" | tee '" + dir / "runs" + "'/$$.y4m;;\n"
                                      "*) exec '" + real + "' \"$@\";;\n"
                                      "esac\n");
        chmod((dir / "bin/ffmpeg").c_str(), 0755);
        path = dir / "bin" + ":" + getenv("PATH");
    }

    // The decoders started since the last call, forgotten once read.
    std::vector<DecoderRun> decoders()
    {
        std::vector<DecoderRun> runs;
        for (const std::string& name : folderNames(dir / "runs")) {
            if (name.size() < 5 || name.substr(name.size() - 5) != ".args")
                continue;
            const std::string base = dir / "runs" + "/" + name.substr(0, name.size() - 5);
            DecoderRun run;
            run.arguments = readFile(base + ".args");
            // The frames written whole: a 4:2:2 header line, then "FRAME\n" and the planes.
            const std::string stream = readFile(base + ".y4m");
            const size_t header = stream.find('\n');
            if (header != std::string::npos)
                run.frames = static_cast<int32_t>((stream.size() - header - 1) / (6 + W * H * 2));
            runs.push_back(run);
            remove((base + ".args").c_str());
            remove((base + ".y4m").c_str());
        }
        return runs;
    }

    ScratchDir dir;
    std::string path;
};

// The coded clip's frames decoded from its start as the program converts them, as Y4M.
void decodeWhole(const std::string& coded, const std::string& y4m)
{
    ProgramRun run = runFfmpeg({"-i", coded, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf", "format=yuv422p",
                                "-f", "yuv4mpegpipe", y4m});
    ASSERT_EQ(run.status, 0) << run.err;
}

// Whether the frame shown at index is coded as a keyframe, and whether any frame is coded
// after one shown later (B-frames), from the packets' times and flags in decoding order.
void codedShape(const std::string& coded, int32_t index, bool& keyframe, bool& reordered)
{
    ProgramRun run = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=pts_time,flags", "-of", "csv=p=0", coded});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<double, bool>> packets;
    size_t at = 0;
    while (at < run.out.size()) {
        const size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        at = end == std::string::npos ? run.out.size() : end + 1;
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            packets.push_back({atof(line.c_str()), line.find('K', comma) != std::string::npos});
    }
    reordered = false;
    for (size_t i = 1; i < packets.size(); i++)
        reordered = reordered || packets[i].first < packets[i - 1].first;
    std::sort(packets.begin(), packets.end());
    ASSERT_LT(static_cast<size_t>(index), packets.size());
    keyframe = packets[static_cast<size_t>(index)].second;
}

TEST_F(SeekTest, InPointsDeepInAClipDecodeOnlyFromThere)
{
    for (const CodedCase& c : codedCases) {
        SCOPED_TRACE(c.label);
        const std::string a = dir / (std::string("a.") + c.extension), b = dir / (std::string("b.") + c.extension);
        for (const auto& [coded, seed] : {std::pair<std::string, int32_t>{a, 1}, {b, 2}}) {
            writeY4m(dir / "plain.y4m", testClip(W, H, seed, Frames));
            std::vector<std::string> args = {"-i", dir / "plain.y4m"};
            args.insert(args.end(), c.coding.begin(), c.coding.end());
            args.push_back(coded);
            ProgramRun made = runFfmpeg(args);
            ASSERT_EQ(made.status, 0) << made.err;
        }
        // The fixture is what it claims: the in-points are no keyframes of the long-GOP clip.
        for (const auto& [coded, index] : {std::pair<std::string, int32_t>{a, AtA}, {b, FromB}}) {
            bool keyframe = false, reordered = false;
            codedShape(coded, index, keyframe, reordered);
            EXPECT_EQ(keyframe, !c.longGop) << coded << " frame " << index;
            EXPECT_EQ(reordered, c.longGop) << coded;
        }
        decodeWhole(a, dir / "a.y4m");
        decodeWhole(b, dir / "b.y4m");

        for (const EditCase& e : editCases) {
            SCOPED_TRACE(e.label);
            auto render = [&](const std::string& from, const std::string& to, const std::string& out) {
                std::vector<std::string> args = {"render", realPlugin("wipe_diamond"), from, to, "--at",
                                                 std::to_string(AtA), "--b-from", std::to_string(FromB)};
                if (e.edit == Edit::join)
                    args = {"join", from, "--in", std::to_string(AtA), to, "--in", std::to_string(FromB), "--with",
                            realPlugin("wipe_diamond")};
                if (e.edit == Edit::transitionOnly)
                    args.push_back("--transition-only");
                args.insert(args.end(), {"-o", out, "-y", "--quiet"});
                ProgramRun run = runWipes(args, runWithPath(path));
                EXPECT_EQ(run.status, 0) << run.err;
            };
            render(dir / "a.y4m", dir / "b.y4m", dir / "expected.y4m");
            decoders();
            render(a, b, dir / "sought.y4m");
            const TestClip expected = readY4m(dir / "expected.y4m"), sought = readY4m(dir / "sought.y4m");
            ASSERT_EQ(sought.frames.size(), expected.frames.size());
            ASSERT_EQ(expected.frames.size(), static_cast<size_t>(e.frames));
            for (size_t n = 0; n < expected.frames.size(); n++)
                EXPECT_TRUE(sought.frames[n] == expected.frames[n]) << "frame " << n;

            // Each clip sought is decoded by one child that starts at its in-point and gives the
            // frames the edit takes from there; the child that read its header gives far fewer
            // frames than lie before the in-point. A clip not sought is decoded from its start.
            struct Expected {
                std::string clip;
                int32_t inPoint;
                bool sought;
                int32_t fromInPoint;
            };
            const Expected clips[] = {{a, AtA, e.aSought, e.aTaken}, {b, FromB, true, e.bTaken}};
            const std::vector<DecoderRun> runs = decoders();
            for (const Expected& x : clips) {
                SCOPED_TRACE(x.clip);
                int32_t others = 0, seeking = 0;
                for (const DecoderRun& r : runs) {
                    if (r.arguments.find(" " + x.clip + " ") == std::string::npos)
                        continue;
                    if (r.arguments.find("-ss ") == std::string::npos) {
                        others += r.frames;
                        continue;
                    }
                    seeking++;
                    EXPECT_EQ(r.frames, x.fromInPoint) << r.arguments;
                }
                EXPECT_EQ(seeking, x.sought ? 1 : 0);
                if (x.sought)
                    EXPECT_LT(others, x.inPoint / 2);
                else
                    EXPECT_GE(others, x.inPoint + Transition) << "decoded from its start";
            }
        }
    }
}

// MPEG-TS is read from its start: ffmpeg's accurate seek there lands on the keyframe after the
// time asked for, which would give later frames.
TEST_F(SeekTest, MpegTsIsReadFromItsStart)
{
    const std::string a = dir / "a.ts", b = dir / "b.ts";
    for (const auto& [coded, seed] : {std::pair<std::string, int32_t>{a, 1}, {b, 2}}) {
        writeY4m(dir / "plain.y4m", testClip(W, H, seed, Frames));
        ProgramRun made = runFfmpeg({"-i", dir / "plain.y4m", "-c:v", "libx264", "-g", "50", "-keyint_min", "50",
                                     "-sc_threshold", "0", "-bf", "3", "-pix_fmt", "yuv420p", coded});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    decodeWhole(a, dir / "a.y4m");
    decodeWhole(b, dir / "b.y4m");
    auto render = [&](const std::string& from, const std::string& to, const std::string& out) {
        ProgramRun run = runWipes({"render", realPlugin("wipe_diamond"), from, to, "--at", std::to_string(AtA),
                                   "--b-from", std::to_string(FromB), "--transition-only", "-o", out, "-y", "--quiet"},
                                  runWithPath(path));
        EXPECT_EQ(run.status, 0) << run.err;
    };
    render(dir / "a.y4m", dir / "b.y4m", dir / "expected.y4m");
    decoders();
    render(a, b, dir / "ts.y4m");
    const TestClip expected = readY4m(dir / "expected.y4m"), ts = readY4m(dir / "ts.y4m");
    ASSERT_EQ(ts.frames.size(), expected.frames.size());
    for (size_t n = 0; n < expected.frames.size(); n++)
        EXPECT_TRUE(ts.frames[n] == expected.frames[n]) << "frame " << n;
    for (const DecoderRun& r : decoders())
        EXPECT_EQ(r.arguments.find("-ss "), std::string::npos) << r.arguments;
}

}  // namespace
