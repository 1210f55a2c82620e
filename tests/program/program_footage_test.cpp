// program_footage_test.cpp -- outputs that keep the footage, read back as a user would with
// ffprobe: codec, profile, pixel format, colour tags and field order following clip A for each
// format; the sound cut and crossfaded sample-accurately over the transition; interlaced 4:2:0
// chroma kept in its field on the way in and out.
#include <gtest/gtest.h>
#include <string.h>

#include <map>

#include "program_support.h"

namespace {

using Stream = std::map<std::string, std::string>;

// The first video and audio streams of path as ffprobe reports them, frames counted.
struct Probe {
    Stream video, audio;
};

Probe probe(const std::string& path)
{
    ProgramRun run = runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                 "stream=codec_type,codec_name,profile,pix_fmt,color_primaries,color_transfer,"
                                 "color_space,color_range,field_order,nb_read_frames,duration,bit_rate",
                                 path});
    EXPECT_EQ(run.status, 0) << run.err;
    Probe p;
    Stream s;
    size_t at = 0;
    while (at < run.out.size()) {
        size_t end = run.out.find('\n', at);
        std::string line = run.out.substr(at, end - at);
        at = end == std::string::npos ? run.out.size() : end + 1;
        if (line == "[/STREAM]") {
            Stream& to = s["codec_type"] == "video" ? p.video : p.audio;
            if (to.empty())
                to = s;
            s.clear();
        } else if (line.find('=') != std::string::npos) {
            s[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return p;
}

const int32_t clipFrames = 15;  // 0.6 seconds at 25 frames per second
const std::string clipSeconds = "0.6";
const int32_t samplesPerFrame = 48000 / 25;
const int32_t lengthProgressive = 5, lengthFields = 11;  // both 6 frames of transition

// A clip of clipFrames frames in bt709 with a steady level of sound (A's 0.5, B's -0.5), made by
// ffmpeg with encode's options; fields "tt" or "bb" make it interlaced.
void makeClip(const std::string& path, int32_t width, int32_t height, const char* fields, bool isA,
              const std::vector<std::string>& encode, bool sound = true, const char* level = nullptr)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> args = {"-f", "lavfi", "-i", std::string(isA ? "testsrc2" : "smptebars") + "=s=" + size +
                                                              ":r=25:d=" + clipSeconds};
    if (sound) {
        const std::string l = level ? level : isA ? "0.5" : "-0.5";
        args.insert(args.end(), {"-f", "lavfi", "-i", "aevalsrc=" + l + "|" + l + ":s=48000:d=" + clipSeconds});
    }
    const std::string mode = std::string(fields) == "tt" ? "tff" : std::string(fields) == "bb" ? "bff" : "prog";
    args.insert(args.end(), {"-vf", "setparams=field_mode=" + mode +
                                        ":color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv"});
    if (mode != "prog")
        args.insert(args.end(), {"-flags", "+ildct+ilme", "-field_order", fields});
    args.insert(args.end(), encode.begin(), encode.end());
    args.push_back(path);
    ProgramRun run = runFfmpeg(args);
    ASSERT_EQ(run.status, 0) << run.err;
}

struct FormatCase {
    const char* label;
    int32_t width, height;
    const char* fields;  // progressive, tt, bb
    std::vector<std::string> encode;
    const char* clipExtension;
    const char* outExtension;
    // What ffprobe reads back from the output.
    const char* codec;
    const char* profile;
    const char* pixelFormat;
    bool sound;      // the output carries sound
    bool allTags;    // primaries, transfer and matrix besides the range (Y4M holds the range only)
    bool fieldsTagged = true;  // the container says the field order (mov says none for DNxHD)
    std::vector<std::string> options = {};  // of wipes render besides --length
};

const FormatCase formatCases[] = {
    {"ProRes HQ interlaced", 128, 96, "tt", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le",
                                             "-c:a", "pcm_s16le"},
     ".mov", ".mov", "prores", "HQ", "yuv422p10le", true, true},
    {"ProRes LT", 128, 96, "progressive", {"-c:v", "prores_ks", "-profile:v", "1", "-pix_fmt", "yuv422p10le"},
     ".mov", ".mov", "prores", "LT", "yuv422p10le", true, true},
    {"DNxHR SQ", 256, 144, "progressive", {"-c:v", "dnxhd", "-profile:v", "dnxhr_sq", "-pix_fmt", "yuv422p",
                                           "-c:a", "pcm_s24le"},
     ".mov", ".mov", "dnxhd", "DNXHR SQ", "yuv422p", true, true, false},
    {"DNxHD 90", 1280, 720, "progressive", {"-c:v", "dnxhd", "-b:v", "90M", "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le"},
     ".mov", ".mov", "dnxhd", "DNXHD", "yuv422p", true, true, false},
    {"FFV1 bottom field first", 64, 48, "bb", {"-c:v", "ffv1", "-pix_fmt", "yuv422p", "-c:a", "flac"}, ".mkv", ".mkv",
     "ffv1", "", "yuv422p", true, true},
    {"H.264 4:2:0", 64, 48, "progressive", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, ".mp4", ".mp4",
     "h264", "High", "yuv420p", true, true},
    {"H.264 4:2:0 interlaced", 64, 48, "tt", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, ".mp4",
     ".mp4", "h264", "High", "yuv420p", true, true},
    {"H.264 to DNxHR LB by --codec and --codec-opt", 256, 144, "progressive",
     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, ".mp4", ".mov", "dnxhd", "DNXHR LB", "yuv422p", true,
     true, false, {"--codec", "dnxhd", "--codec-opt", "profile:v=dnxhr_lb", "--codec-opt", "pix_fmt=yuv422p"}},
    {"ProRes 4444 to ProRes LT by --codec-opt", 64, 48, "progressive",
     {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuv444p10le", "-c:a", "pcm_s16le"}, ".mov", ".mov", "prores",
     "LT", "yuv422p10le", true, true, true, {"--codec-opt", "profile:v=1", "--codec-opt", "pix_fmt=yuv422p10le"}},
    {"Y4M", 64, 48, "tt", {"-pix_fmt", "yuv422p", "-f", "yuv4mpegpipe"}, ".y4m", ".y4m", "rawvideo", "", "yuv422p",
     false, false},
    {"FFV1 with sound to Y4M", 64, 48, "progressive", {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-c:a", "flac"}, ".mkv",
     ".y4m", "rawvideo", "", "yuv422p", false, false},
};

class FootageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(haveFfmpeg()) << "ffmpeg is missing (make test installs it)"; }
    ScratchDir dir;
};

// The whole edit has A's frames before the transition, the transition and B's after it, coded
// as A is, tagged bt709 and limited range, with A's field order, and with sound as long as the
// pictures.
TEST_F(FootageTest, OutputFollowsClipA)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.label);
        const std::string a = dir / (std::string("a") + c.clipExtension), b = dir / (std::string("b") + c.clipExtension);
        const std::string out = dir / (std::string("edit") + c.outExtension);
        makeClip(a, c.width, c.height, c.fields, true, c.encode);
        makeClip(b, c.width, c.height, c.fields, false, c.encode);
        const bool interlaced = std::string(c.fields) != "progressive";
        const int32_t length = interlaced ? lengthFields : lengthProgressive;
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), a, b, "-o", out, "-y", "--length",
                                         std::to_string(length)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runWipes(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Probe in = probe(a), p = probe(out);
        EXPECT_EQ(p.video["codec_name"], c.codec);
        EXPECT_EQ(p.video["profile"], *c.profile ? c.profile : "unknown");
        EXPECT_EQ(p.video["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(p.video["field_order"], !c.fieldsTagged ? "unknown" : interlaced ? c.fields : "progressive");
        EXPECT_EQ(p.video["color_range"], "tv");
        for (const char* tag : {"color_primaries", "color_transfer", "color_space"})
            EXPECT_EQ(p.video[tag], c.allTags ? "bt709" : "unknown") << tag;
        EXPECT_EQ(p.video["nb_read_frames"], std::to_string(2 * clipFrames - 6));
        if (std::string(c.codec) == "dnxhd" && std::string(c.profile) == "DNXHD") {
            EXPECT_EQ(p.video["bit_rate"], in.video["bit_rate"]) << "the bit rate class";
        }
        if (!c.sound) {
            EXPECT_TRUE(p.audio.empty());
            const bool noted = run.err.find("Y4M holds no sound, so the clips' sound is dropped") != std::string::npos;
            EXPECT_EQ(noted, !in.audio.empty()) << run.err;
            continue;
        }
        ASSERT_FALSE(p.audio.empty()) << "no sound";
        // AAC codes whole blocks of 1024 samples: the last block may run over.
        const size_t slack = p.audio["codec_name"] == "aac" ? 1024 : 0;
        const size_t samples = decodeSound(out, dir / "sound.raw").size();
        const size_t pictures = static_cast<size_t>(std::stoi(p.video["nb_read_frames"]) * samplesPerFrame);
        EXPECT_GE(samples, pictures) << "the sound is shorter than the pictures";
        EXPECT_LE(samples, pictures + slack) << "the sound is longer than the pictures";
    }
}

// The output's sound, its left channel decoded as 48 kHz samples: A's level until the transition, a
// straight crossfade over exactly its frames, B's level after it; a silent clip fades.
TEST_F(FootageTest, SoundCrossfadesOverTheTransition)
{
    const int32_t perFrame = samplesPerFrame, T = lengthProgressive + 1;
    struct Case {
        const char* label;
        bool soundA, soundB;
        std::vector<std::string> extra;
        int32_t head;  // A's frames before the transition
        double levelA, levelB;
    } cases[] = {
        {"both", true, true, {}, clipFrames - T, 0.5, -0.5},
        {"B silent", true, false, {}, clipFrames - T, 0.5, 0},
        {"A silent", false, true, {}, clipFrames - T, 0, -0.5},
        {"the transition alone", true, true, {"--transition-only", "--at", "3"}, 0, 0.5, -0.5},
        {"no audio", true, true, {"--no-audio"}, clipFrames - T, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> ffv1 = {"-c:v", "ffv1", "-c:a", "pcm_s16le"};
        makeClip(dir / "a.mkv", 64, 48, "progressive", true, ffv1, c.soundA);
        makeClip(dir / "b.mkv", 64, 48, "progressive", false, ffv1, c.soundB);
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), dir / "a.mkv", dir / "b.mkv",
                                         "-o", dir / "edit.mkv", "-y", "--length", std::to_string(lengthProgressive)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramRun run = runWipes(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Probe p = probe(dir / "edit.mkv");
        if (!c.extra.empty() && c.extra[0] == "--no-audio") {
            EXPECT_TRUE(p.audio.empty());
            continue;
        }
        const std::vector<float> s = decodeSound(dir / "edit.mkv", dir / "sound.raw");
        const int32_t frames = std::stoi(probe(dir / "edit.mkv").video["nb_read_frames"]);
        ASSERT_EQ(s.size(), static_cast<size_t>(frames * perFrame)) << "the sound is as long as the pictures";
        const size_t fadeIn = static_cast<size_t>(c.head * perFrame), fadeOut = fadeIn + T * perFrame;
        const double eps = 1e-3;
        if (c.head > 0) {
            EXPECT_NEAR(s[fadeIn - 1], c.levelA, eps) << "A's sound right up to the transition";
        }
        // Half a frame into the crossfade A has faded by 1 / (2 T), half a frame before its end
        // B has come up to all but that.
        const double g = 1.0 / (2 * T);
        EXPECT_NEAR(s[fadeIn + perFrame / 2], c.levelA * (1 - g) + c.levelB * g, 0.01);
        EXPECT_NEAR(s[fadeOut - perFrame / 2], c.levelA * g + c.levelB * (1 - g), 0.01);
        if (fadeOut < s.size()) {
            EXPECT_NEAR(s[fadeOut], c.levelB, eps) << "B's sound from the end of the transition";
        }
    }
}

// A 4:2:0 interlaced frame whose top field is red and bottom field blue: chroma rows
// alternate between the fields. Read in, each 4:2:2 row keeps its own field's colour; written
// out to 4:2:0 again, the chroma rows still alternate.
TEST_F(FootageTest, InterlacedChromaStaysInItsField)
{
    const int32_t w = 64, h = 48;
    const uint8_t red[2] = {90, 240}, blue[2] = {240, 110};  // U, V of each field
    TestClip clip;
    clip.width = w;
    clip.height = h;
    clip.interlace = 't';
    clip.chroma = "420mpeg2";
    TestFrame f;
    f.width = w;
    f.height = h;
    f.bytes.assign(static_cast<size_t>(w * h), 110);
    for (int plane = 0; plane < 2; plane++)
        for (int32_t row = 0; row < h / 2; row++)
            f.bytes.insert(f.bytes.end(), static_cast<size_t>(w / 2), row % 2 == 0 ? red[plane] : blue[plane]);
    clip.frames.assign(6, f);
    writeY4m(dir / "a.y4m", clip);
    writeY4m(dir / "b.y4m", clip);
    const std::vector<std::string> render = {"--quiet", "render", testPlugin("good"), dir / "a.y4m", dir / "b.y4m",
                                             "--length", "5", "-o"};

    std::vector<std::string> in = render;
    in.push_back(dir / "edit.y4m");
    ProgramRun run = runWipes(in);
    ASSERT_EQ(run.status, 0) << run.err;
    TestClip o = readY4m(dir / "edit.y4m");
    ASSERT_FALSE(o.frames.empty());
    for (int32_t row = 0; row < h; row++) {
        const uint8_t* want = row % 2 == 0 ? red : blue;
        EXPECT_NEAR(o.frames[0].u(w / 4, row), want[0], 2) << "row " << row;
        EXPECT_NEAR(o.frames[0].v(w / 4, row), want[1], 2) << "row " << row;
    }

    std::vector<std::string> out = render;
    out.push_back(dir / "edit.mkv");
    run = runWipes(out);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(probe(dir / "edit.mkv").video["pix_fmt"], "yuv420p");
    ASSERT_EQ(runFfmpeg({"-i", dir / "edit.mkv", "-frames:v", "1", "-f", "rawvideo", dir / "edit.yuv"}).status, 0);
    const std::string back = readFile(dir / "edit.yuv");
    ASSERT_EQ(back.size(), static_cast<size_t>(w * h * 3 / 2));
    for (int plane = 0; plane < 2; plane++)
        for (int32_t row = 0; row < h / 2; row++) {
            const uint8_t* want = row % 2 == 0 ? red : blue;
            const size_t at = static_cast<size_t>(w * h + plane * (w / 2) * (h / 2) + row * (w / 2) + w / 4);
            EXPECT_NEAR(static_cast<uint8_t>(back[at]), want[plane], 2) << "plane " << plane << ", chroma row " << row;
        }
}

}  // namespace
