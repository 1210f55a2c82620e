// program_encode_test.cpp -- what reaches ffmpeg and what comes back from it: encoder failures
// quote ffmpeg's first line; --codec-opt options that would reach past the encoding are refused
// and touch no file; the encoded file is read back, and a shortfall of frames or sound fails
// with the target left as it was; outputs that are not one file are refused; MXF takes
// interlaced clips and any sound; transparency is dropped with a note.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
                                 "stream=codec_type,codec_name,profile,pix_fmt,field_order,nb_read_frames,sample_rate",
                                 "-of", "compact=nk=0", path});
    EXPECT_EQ(run.status, 0) << path << ": " << run.err;
    Probe p;
    size_t at = 0;
    while (at < run.out.size()) {
        size_t end = run.out.find('\n', at);
        if (end == std::string::npos)
            end = run.out.size();
        const std::string line = run.out.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 7, "stream|") != 0)
            continue;
        Stream s;
        for (size_t f = line.find('|'); f != std::string::npos;) {
            const size_t next = line.find('|', f + 1);
            const std::string field = line.substr(f + 1, next == std::string::npos ? std::string::npos : next - f - 1);
            if (field.find('=') != std::string::npos)
                s[field.substr(0, field.find('='))] = field.substr(field.find('=') + 1);
            f = next;
        }
        Stream& to = s["codec_type"] == "video" ? p.video : p.audio;
        if (to.empty())
            to = s;
    }
    return p;
}

// Every file below folder with its bytes, to see that nothing but the output was created,
// changed or emptied.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : folderNames(folder))
        files[name] = readFile(folder + "/" + name);
    return files;
}

// The sound of path decoded as 48 kHz mono samples: how many there are.
size_t soundSamples(const std::string& path, const std::string& raw)
{
    ProgramRun run = runFfmpeg({"-i", path, "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "s16le", raw});
    EXPECT_EQ(run.status, 0) << run.err;
    return readFile(raw).size() / 2;
}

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
    // A clip of 8 frames from ffmpeg's lavfi source (testsrc2 for A, smptebars for B) at
    // size and rate, interlaced when fields is "tt" or "bb", coded with encode; sound: "" for
    // none, else the sample rate of a steady tone.
    void makeClip(const std::string& path, bool isA, const std::string& size, const std::string& rate,
                  const std::string& fields, const std::vector<std::string>& encode, const std::string& sound = "")
    {
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         std::string(isA ? "testsrc2" : "smptebars") + "=s=" + size + ":r=" + rate};
        if (!sound.empty())
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=" + sound});
        args.insert(args.end(), {"-frames:v", "8", "-shortest"});
        if (fields != "progressive")
            args.insert(args.end(), {"-vf", std::string("setfield=") + (fields == "tt" ? "tff" : "bff"), "-flags",
                                     "+ildct+ilme", "-field_order", fields});
        args.insert(args.end(), encode.begin(), encode.end());
        args.push_back(path);
        ProgramRun run = runFfmpeg(args);
        ASSERT_EQ(run.status, 0) << run.err;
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

// Each --codec-opt that would reach past the encoding (the reported cases among them) is
// refused before anything starts, with a message naming its key: no file is created, changed or
// emptied, the output included.
TEST_F(EncodeTest, OptionsThatReachPastTheEncodingAreRefusedAndTouchNoFile)
{
    writeY4m(dir / "in.y4m", testClip(W, H, 3, 8));
    const struct {
        const char* label;
        std::vector<std::string> options;
        const char* target;
        const char* key;  // the key the message names
    } cases[] = {
        {"y makes an input a second output", {"y=in.y4m"}, "o.mkv", "y"},
        {"progress file", {"progress=F"}, "o.mkv", "progress"},
        {"statistics file", {"vstats_file=F"}, "o.mkv", "vstats_file"},
        {"report", {"report=1"}, "o.mkv", "report"},
        {"pass files", {"pass=1", "passlogfile=F"}, "o.mkv", "pass"},
        {"x264's statistics", {"x264-params=pass=1:stats=F"}, "o.mp4", "x264-params"},
        {"x264's statistics, escaped", {"x264-params=keyint=5:st\\ats=F"}, "o.mp4", "x264-params"},
        {"the encoder's first pass", {"flags=+pass1"}, "o.mp4", "flags"},
        {"a filter written into a file", {"pix_fmt=yuv422p,metadata=mode=print:file=made.txt"}, "o.mkv", "pix_fmt"},
        {"a file drawn into the picture", {"pix_fmt=yuv422p,drawtext=textfile=in.y4m"}, "o.mkv", "pix_fmt"},
        {"a file laid over the picture", {"pix_fmt=yuv422p[x];movie=in.y4m[y];[x][y]overlay"}, "o.mkv", "pix_fmt"},
        {"no muxer", {"f=null"}, "o.mkv", "f"},
        {"a playlist", {"f=hls"}, "o.mkv", "f"},
        {"seeking past the end", {"ss=10"}, "o.mkv", "ss"},
        {"one frame a second", {"r=1"}, "o.mkv", "r"},
        {"a second input", {"i=in.y4m"}, "o.mkv", "i"},
        {"another encoder", {"c:v=libx264"}, "o.mkv", "c:v"},
        {"an attachment", {"attach=in.y4m"}, "o.mkv", "attach"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = snapshot(dir.path());
        std::vector<std::string> args = {"render", testPlugin("good"), "in.y4m", "b.y4m", "-o", c.target};
        for (const std::string& o : c.options)
            args.insert(args.end(), {"--codec-opt", o});
        RunOptions here;
        here.cwd = dir.path();
        ProgramRun run = runWipes(args, here);
        EXPECT_EQ(run.status, 2) << run.err;
        const std::string says = std::string("wipes: --codec-opt ") + c.key + ": ";
        EXPECT_EQ(run.err.compare(0, says.size(), says), 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was created, changed or emptied";
    }
}

// What users document and the README shows keeps working, and shapes the file as asked.
TEST_F(EncodeTest, DocumentedOptionsShapeTheEncoding)
{
    writeY4m(dir / "a1080.y4m", testClip(1920, 1080, 1, 6));
    writeY4m(dir / "b1080.y4m", testClip(1920, 1080, 2, 6));
    const struct {
        const char* label;
        bool large;  // 1920 x 1080 clips, which DNxHD's classes need
        const char* target;
        std::vector<std::string> options;
        const char* codec;
        const char* profile;
        const char* pixelFormat;
    } cases[] = {
        {"DNxHD by its bit rate", true, "o.mov", {"--codec", "dnxhd", "--codec-opt", "b:v=120M"}, "dnxhd", "DNXHD",
         "yuv422p"},
        {"ProRes by its profile", false, "o.mov", {"--codec", "prores_ks", "--codec-opt", "profile:v=3"}, "prores",
         "HQ", "yuv422p10le"},
        {"a pixel format", false, "o.mov", {"--codec", "prores_ks", "--codec-opt", "profile:v=1", "--codec-opt",
                                            "pix_fmt=yuv422p10le"},
         "prores", "LT", "yuv422p10le"},
        {"x264 tuning", false, "o.mp4",
         {"--codec", "libx264", "--codec-opt", "x264-params=keyint=4:min-keyint=2:ref=2", "--codec-opt", "preset=fast",
          "--codec-opt", "crf=20", "--codec-opt", "tune=film", "--codec-opt", "g=4", "--codec-opt", "bf=1",
          "--codec-opt", "pix_fmt=yuv420p"},
         "h264", "High", "yuv420p"},
        {"x265 tuning", false, "o.mkv", {"--codec", "libx265", "--codec-opt", "x265-params=log-level=error:keyint=4",
                                         "--codec-opt", "preset=fast"},
         "hevc", "Rext", "yuv422p"},
        {"the container's metadata", false, "o.mkv", {"--codec", "ffv1", "--codec-opt", "metadata=title=edit"}, "ffv1",
         "unknown", "yuv422p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = dir / c.target;
        ProgramRun run = c.large ? render(dir / "a1080.y4m", dir / "b1080.y4m", out, c.options)
                                 : render(a, b, out, c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        Probe p = probe(out);
        EXPECT_EQ(p.video["codec_name"], c.codec);
        EXPECT_EQ(p.video["profile"], c.profile);
        EXPECT_EQ(p.video["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(p.video["nb_read_frames"], "6");
    }
}

// ffmpeg that ends well but leaves pictures or sound out (given options through a wrapper on
// PATH, as an option that passed could): the render fails, names the shortfall, and the target
// keeps what it held; nothing else is left.
TEST_F(EncodeTest, AnEncodingThatLeavesFramesOrSoundOutIsNotPutInPlace)
{
    ProgramRun which = runProgram({"sh", "-c", "command -v ffmpeg"});
    ASSERT_EQ(which.status, 0);
    const std::string real = which.out.substr(0, which.out.find('\n'));
    mkdir((dir / "bin").c_str(), 0755);
    // Options go before the output, the last argument; decoders (writing to -) run as they are.
    writeFile(dir / "bin/ffmpeg", "#!/bin/bash\nif [ \"${@: -1}\" = - ]; then exec " + real +
                                      " \"$@\"; fi\nexec " + real + " \"${@:1:$#-1}\" $WRAP_EXTRA \"${@: -1}\"\n");
    chmod((dir / "bin/ffmpeg").c_str(), 0755);
    // A folder with ffmpeg and without ffprobe, which reads the output back.
    mkdir((dir / "alone").c_str(), 0755);
    ASSERT_EQ(symlink(real.c_str(), (dir / "alone/ffmpeg").c_str()), 0);
    makeClip(dir / "sa.mkv", true, "64x48", "25", "progressive", {"-c:v", "ffv1", "-c:a", "pcm_s16le"}, "48000");
    makeClip(dir / "sb.mkv", false, "64x48", "25", "progressive", {"-c:v", "ffv1", "-c:a", "pcm_s16le"}, "48000");
    const struct {
        const char* label;
        const char* extra;
        bool sound;
        const char* message;  // after "wipes: <target>: "
        const char* bin = "bin";  // the folder before PATH
    } cases[] = {
        {"one picture a second", "-r 1", false,
         "the encoded file holds only 1 of the 6 frames written, so it was not put in place"},
        {"no file written", "-f null", false,
         "the encoded file cannot be read back to count its frames, so it was not put in place"},
        // Two blocks of AAC: the sound's encoder's frames are what -frames:a counts.
        {"sound cut", "-c:a aac -frames:a 2", true, "s of sound for 0.24 s of pictures, so it was not put in place"},
        {"no ffprobe to read it back", "", false,
         "ffprobe (part of ffmpeg) is not on PATH to read the encoded file back, so it was not put in place", "alone"},
        {"nothing left out", "", true, nullptr},
    };
    const std::string target = dir / "o.mkv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(target, "what the target held");
        RunOptions wrapped;
        wrapped.path = std::string(c.bin) == "bin" ? (dir / "bin") + ":" + getenv("PATH") : dir / c.bin;
        wrapped.environment = {std::string("WRAP_EXTRA=") + c.extra};
        const auto before = snapshot(dir.path());
        ProgramRun run = c.sound ? render(dir / "sa.mkv", dir / "sb.mkv", target, {}, wrapped)
                                 : render(a, b, target, {}, wrapped);
        if (c.message == nullptr) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(probe(target).video["nb_read_frames"], "6");
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string first = "wipes: " + target + ": ";
        EXPECT_EQ(run.err.compare(0, first.size(), first), 0) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(snapshot(dir.path()) == before) << "the target or another file changed";
    }
}

// Outputs that are not one file saying its frames are refused before anything is written:
// raw samples, which no reader can count, and playlists, whose segments would be files of
// their own beside the target.
TEST_F(EncodeTest, OutputsThatAreNotOneFileAreRefused)
{
    const struct {
        const char* target;
        const char* message;  // after "wipes: <folder>/"
    } cases[] = {
        {"o.yuv", "o.yuv: a .yuv file is raw samples, with nothing to say their size, format or frames; write .y4m"},
        {"o.m3u8", "o.m3u8: a .m3u8 file is a playlist whose segments would be written as files beside it"},
        {"o.mpd", "o.mpd: a .mpd file is a manifest whose segments would be written as files beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto before = snapshot(dir.path());
        ProgramRun run = render(a, b, dir / c.target);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.find("wipes: " + dir / c.message), 0u) << run.err;
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

// MXF as real clips come: interlaced (DNxHD in the class of the size and rate, as DNxHR is never
// interlaced) and with sound of any kind (MXF holds PCM at 48 kHz only), as long as the pictures.
TEST_F(EncodeTest, MxfTakesInterlacedClipsAndAnySound)
{
    const std::vector<std::string> prores = {"-c:v", "prores_ks", "-profile:v", "3", "-c:a", "aac"};
    const struct {
        const char* label;
        const char* size;
        const char* rate;
        const char* fields;
        std::vector<std::string> encode;
        const char* clipExtension;
        const char* sampleRate;
        std::vector<std::string> options;
        const char* codec;
        const char* profile;
        const char* audioCodec;
    } cases[] = {
        {"1080i50 ProRes with AAC", "1920x1080", "25", "tt", prores, ".mov", "48000", {}, "dnxhd", "DNXHD",
         "pcm_s24le"},
        {"1080i59.94, AAC at 44.1 kHz", "1920x1080", "30000/1001", "tt", prores, ".mov", "44100", {}, "dnxhd", "DNXHD",
         "pcm_s24le"},
        {"1440x1080i50", "1440x1080", "25", "tt", prores, ".mov", "48000", {}, "dnxhd", "DNXHD", "pcm_s24le"},
        {"progressive H.264 with AAC at 44.1 kHz", "256x144", "25", "progressive",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, ".mp4", "44100", {}, "dnxhd", "DNXHR HQ",
         "pcm_s24le"},
        {"16-bit PCM kept", "256x144", "25", "progressive", {"-c:v", "ffv1", "-c:a", "pcm_s16le"}, ".mkv", "48000", {},
         "dnxhd", "DNXHR HQ", "pcm_s16le"},
        {"interlaced SD by --codec mpeg2video", "320x240", "25", "tt", {"-c:v", "ffv1", "-c:a", "flac"}, ".mkv",
         "48000", {"--codec", "mpeg2video"}, "mpeg2video", "4:2:2", "pcm_s24le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clipA = dir / (std::string("ma") + c.clipExtension);
        const std::string clipB = dir / (std::string("mb") + c.clipExtension);
        makeClip(clipA, true, c.size, c.rate, c.fields, c.encode, c.sampleRate);
        makeClip(clipB, false, c.size, c.rate, c.fields, c.encode, c.sampleRate);
        std::vector<std::string> args = {"--quiet", "render", testPlugin("good"), clipA, clipB, "-o", dir / "o.mxf",
                                         "-y", "--length", std::string(c.fields) == "progressive" ? "5" : "11"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runWipes(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Probe p = probe(dir / "o.mxf");
        EXPECT_EQ(p.video["codec_name"], c.codec);
        EXPECT_EQ(p.video["profile"], c.profile);
        EXPECT_EQ(p.video["field_order"], std::string(c.fields) == "progressive" ? "progressive" : c.fields);
        EXPECT_EQ(p.video["nb_read_frames"], "10");  // 8 + 8 frames, 6 of them mixed
        EXPECT_EQ(p.audio["codec_name"], c.audioCodec);
        EXPECT_EQ(p.audio["sample_rate"], "48000");
        const double seconds = 10 * (std::string(c.rate) == "25" ? 1.0 / 25 : 1001.0 / 30000);
        EXPECT_NEAR(static_cast<double>(soundSamples(dir / "o.mxf", dir / "sound.raw")), seconds * 48000, 1)
            << "the sound is as long as the pictures";
    }
}

// Interlaced MXF that DNxHD cannot code (no class at the size, or fields bottom first, which
// MXF's DNxHD cannot say) is refused before anything starts, naming --codec; nothing is
// written.
TEST_F(EncodeTest, InterlacedMxfThatDnxhdCannotCodeIsRefusedNamingCodec)
{
    const struct {
        const char* label;
        int32_t width, height;
        char fields;
        const char* message;  // after "wipes: <folder>/"
    } cases[] = {
        {"no class at the size", 320, 240, 't',
         "o.mxf: DNxHD, which this output is coded in, is interlaced only at 1920x1080 or 1440x1080 and 25 or 29.97 "
         "fps (DNxHR never is), not at 320x240, 25 fps; give --codec"},
        {"bottom field first", 1920, 1080, 'b',
         "o.mxf: MXF's DNxHD says no field order, which readers take as top field first, and these clips are bottom "
         "field first; give --codec mpeg2video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestClip ai = testClip(c.width, c.height, 1, 6), bi = testClip(c.width, c.height, 2, 6);
        ai.interlace = bi.interlace = c.fields;
        writeY4m(a, ai);
        writeY4m(b, bi);
        const auto before = folderNames(dir.path());
        ProgramRun run = render(a, b, dir / "o.mxf");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.find("wipes: " + dir / c.message), 0u) << run.err;
        EXPECT_EQ(folderNames(dir.path()), before);
    }
}

// A transparent clip A: the plug-ins draw opaque pictures, so the output follows A's format
// without its alpha plane (instead of an alpha plane opaque everywhere), and one note says so.
TEST_F(EncodeTest, TransparencyIsDroppedWithOneNote)
{
    const std::string halfClear =
        "format=yuva444p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,W/2),0,255)'";
    const struct {
        const char* label;
        std::vector<std::string> encodeA, encodeB;
        const char* extension;
        const char* pixelFormat;  // of the output
        const char* profile;
    } cases[] = {
        {"ProRes 4444", {"-vf", halfClear, "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"},
         {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuv444p10le"}, ".mov", "yuv444p12le", "4444"},
        {"FFV1", {"-vf", halfClear, "-c:v", "ffv1", "-pix_fmt", "yuva422p"}, {"-c:v", "ffv1", "-pix_fmt", "yuv422p"},
         ".mkv", "yuv422p", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clipA = dir / (std::string("ta") + c.extension);
        const std::string clipB = dir / (std::string("tb") + c.extension);
        makeClip(clipA, true, "64x48", "25", "progressive", c.encodeA);
        makeClip(clipB, false, "64x48", "25", "progressive", c.encodeB);
        const std::string out = dir / (std::string("o") + c.extension);
        ProgramRun run = render(clipA, clipB, out);
        ASSERT_EQ(run.status, 0) << run.err;
        Probe p = probe(out);
        EXPECT_EQ(p.video["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(p.video["profile"], c.profile);
        const std::string note = "wipes: note: " + clipA + " (";
        const size_t at = run.err.find(note);
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::string says = ") carries transparency; the plug-ins draw opaque pictures, so the output is opaque\n";
        EXPECT_NE(run.err.find(says, at), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("transparency", run.err.find("transparency") + 1), std::string::npos) << "one note";
    }
}

}  // namespace
