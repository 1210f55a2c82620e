// program_media_test.cpp -- the media room's pure parts on their own: which --codec-opt options
// may reach ffmpeg, and what ffprobe's report of an encoded file says it holds.
#include <gtest/gtest.h>

#include "media/encode.h"
#include "media/output.h"
#include "media/splice.h"

namespace {

// One --codec-opt and what the filter says: "" for passed, else a part of the reason.
struct OptionCase {
    // Set from __LINE__ in the row itself. The assertions sit in one shared loop, so their own
    // line number would be the same for each row; the trace prints this one instead and leads to
    // the row that failed.
    int line;
    const char* option;
    // Matched as a substring, so a row may quote just the part of the reason that sets its group
    // apart, and the rest of the wording can change without touching the table.
    const char* refusal;
};

// Several rows work as near pairs that mark where the filter draws its line. c:a and acodec pass
// while c:v, c and vcodec are refused; noise_reduction passes while nostdin is refused;
// pix_fmt=yuv422p10le passes while the same key with a '+', a comma or no value is refused;
// x264-params passes with keyint and zones but not with stats, even when the name is quoted,
// escaped, padded with spaces or in capitals. When a rule is loosened or tightened, both sides of
// its pair should still hold.
const OptionCase optionCases[] = {
    // What users document and the tests use.
    {__LINE__, "b:v=120M", ""},
    {__LINE__, "profile:v=3", ""},
    {__LINE__, "profile:v=dnxhr_lb", ""},
    {__LINE__, "pix_fmt=yuv422p10le", ""},
    {__LINE__, "pix_fmt:v=yuv420p", ""},
    {__LINE__, "preset=slow", ""},
    {__LINE__, "crf=18", ""},
    {__LINE__, "g=50", ""},
    {__LINE__, "bf=2", ""},
    {__LINE__, "tune=film", ""},
    {__LINE__, "q:v=2", ""},
    {__LINE__, "level=3", ""},
    {__LINE__, "x264-params=keyint=50:min-keyint=25:no-scenecut:psy-rd=1.0,0.15:zones=0,10,q=20/11,20,b=0.5", ""},
    {__LINE__, "x265-params=log-level=error:no-sao=1:keyint=50", ""},
    {__LINE__, "x264opts=keyint=25:no-cabac", ""},
    {__LINE__, "flags=+ildct+cgop", ""},
    {__LINE__, "metadata=title=a=b", ""},
    {__LINE__, "timecode=10:00:00:00", ""},
    {__LINE__, "c:a=pcm_s24le", ""},
    {__LINE__, "acodec=flac", ""},
    {__LINE__, "ar=48000", ""},
    {__LINE__, "movflags=+faststart", ""},
    {__LINE__, "strict=unofficial", ""},
    {__LINE__, "noise_reduction=100", ""},  // an encoder's option that starts like a negation
    // ffmpeg's own options, by what they reach.
    {__LINE__, "y=in.y4m", "ffmpeg's own option, which names or replaces output files"},
    {__LINE__, "n=1", "names or replaces output files"},
    {__LINE__, "i=in.y4m", "reads inputs"},
    {__LINE__, "progress=F", "writes logs, reports, statistics or progress"},
    {__LINE__, "vstats_file=F", "writes logs"},
    {__LINE__, "vstats=1", "writes logs"},
    {__LINE__, "report=1", "writes logs"},
    {__LINE__, "nostdin=1", "writes logs"},  // a boolean's negation
    {__LINE__, "stats=F", "writes logs"},      // also libx264's statistics file
    {__LINE__, "pass=1", "two-pass files"},
    {__LINE__, "passlogfile=F", "two-pass files"},
    {__LINE__, "fpre=F", "presets"},
    {__LINE__, "f=null", "chooses the muxer and format"},
    {__LINE__, "f=hls", "chooses the muxer"},
    {__LINE__, "ss=10", "seeks or cuts"},
    {__LINE__, "t=1", "seeks or cuts"},
    {__LINE__, "frames:v=3", "seeks or cuts"},
    {__LINE__, "shortest=1", "seeks or cuts"},
    {__LINE__, "r=1", "frame rate"},
    {__LINE__, "fps_mode=vfr", "frame rate"},
    {__LINE__, "vf=movie=in.y4m", "filters"},
    {__LINE__, "filter:v=null", "filters"},
    {__LINE__, "filter_complex_script=F", "filters"},
    {__LINE__, "s=640x480", "filters"},
    {__LINE__, "map=1:v", "maps streams"},
    {__LINE__, "attach=in.y4m", "names or replaces output files"},
    {__LINE__, "dump_attachment:t=F", "reads inputs"},
    {__LINE__, "sdp_file=F", "names or replaces output files"},
    {__LINE__, "enc_stats_pre=F", "writes logs"},
    {__LINE__, "init_hw_device=vaapi", "hardware"},
    {__LINE__, "h=full", "prints information"},
    {__LINE__, "c:v=libx264", "--codec NAME"},
    {__LINE__, "c=ffv1", "--codec NAME"},
    {__LINE__, "vcodec=ffv1", "--codec NAME"},
    // Values that would become part of a filter.
    {__LINE__, "pix_fmt=yuv422p,metadata=mode=print:file=made.txt", "takes the name of a pixel format"},
    {__LINE__, "pix_fmt=yuv422p[x];movie=in.y4m[y];[x][y]overlay", "takes the name of a pixel format"},
    {__LINE__, "pix_fmt=+yuv422p", "takes the name of a pixel format"},
    {__LINE__, "pix_fmt=", "takes the name of a pixel format"},
    // Encoder libraries' lists that name files, however written.
    {__LINE__, "x264-params=stats=F", "'stats' makes the encoder read or write a file"},
    {__LINE__, "x264-params=keyint=50:pass=1", "'pass'"},
    {__LINE__, "x264-params=keyint=50: stats =F", "'stats'"},
    {__LINE__, "x264-params=st\\ats=F", "'stats'"},
    {__LINE__, "x264-params='stats'=F", "'stats'"},
    {__LINE__, "x264-params=a\\:stats=F", "'stats'"},  // x264opts' reading splits at the escaped ':'
    {__LINE__, "x264-params=dump_yuv=F", "'dump_yuv'"},
    {__LINE__, "x264-params=no-stats=F", "'no-stats'"},
    {__LINE__, "x264opts=keyint=25:STATS=F", "'STATS'"},
    {__LINE__, "x265-params=csv=F", "'csv'"},
    {__LINE__, "x265-params=log-level=error:analysis-save=F", "'analysis-save'"},
    {__LINE__, "svtav1-params=fgs-table=F", "'fgs-table'"},
    {__LINE__, "flags=+pass1", "pass1 makes the encoder write or read a two-pass statistics file"},
    {__LINE__, "flags:v=-cgop+pass2", "pass2"},
    // Malformed.
    {__LINE__, "novalue", "takes KEY=VALUE"},
    {__LINE__, "=1", "takes KEY=VALUE"},
    {__LINE__, "-y=1", "KEY is an option's name"},
    {__LINE__, "/vf=F", "KEY is an option's name"},
    {__LINE__, "b:v v=1", "KEY is an option's name"},
};

// A refusal is checked twice: the reason must hold the row's text, and it must also name the
// option, so that a user who gave several can tell which one was turned down.
TEST(CodecOption, PassesWhatShapesTheEncodingOnly)
{
    for (const OptionCase& c : optionCases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.option);
        // The answer is a string in which empty means the option may go to ffmpeg, and anything
        // else is the reason it may not.
        const std::string reason = encodeCheckOption(c.option);
        // Rows that should pass need an exact comparison and must leave the loop here: searching
        // for an empty string succeeds at position 0 of whatever text it is given, so the check
        // below would accept a refusal too.
        if (*c.refusal == 0) {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
        // The reason names the option's key, or quotes the option when it has none.
        const std::string option = c.option;
        // The key ends at the first '=', so "vf=movie=in.y4m" gives "vf". With no '=' find returns
        // npos and substr keeps the whole text, so "novalue" is its own key. "=1" gives an empty
        // key, and the next line then looks for the whole option.
        const std::string key = option.substr(0, option.find('='));
        EXPECT_NE(reason.find(key.empty() ? option : key), std::string::npos) << reason;
    }
}

// NUL bytes cannot come from a command line, but the filter refuses what they could hide;
// lists that end inside an escape or a quote are read to their end.
TEST(CodecOption, BytesOfAnyKindGetAnAnswer)
{
    // The length is passed because a string built from a bare literal would stop at the NUL: here
    // the filter would see just "b" and refuse it for having no value, which proves nothing about
    // the NUL.
    EXPECT_NE(encodeCheckOption(std::string("b\0v=1", 5)), "");
    EXPECT_NE(encodeCheckOption(std::string("pix_fmt=yuv422p\0,movie=F", 25)), "");
    // Cut at the NUL this would be an x264-params with an empty list; the stats entry that must
    // not slip through stands after it.
    EXPECT_NE(encodeCheckOption(std::string("x264-params=\0:stats=F", 21)), "");
    // The list ends in a single backslash with nothing left to escape. Being unfinished is no
    // reason to refuse it, since keyint names no file.
    EXPECT_EQ(encodeCheckOption("x264-params=keyint=5\\"), "");
    EXPECT_EQ(encodeCheckOption("x264-params='unclosed:keyint=5"), "");
    // The opposite of the line above: the quote is never closed and the entry has no value, yet
    // the name read up to the end is stats, so it is refused.
    EXPECT_NE(encodeCheckOption("x264-params=keyint=5:'stats"), "");
}

// ffprobe's compact report of an encoded file and what it says the file holds, at 25 frames
// per second.
struct HoldsCase {
    int line;
    const char* label;
    std::string report;
    // Counts pictures as shown, not packets: a gap between one packet's end and the next one's
    // start adds the frames that would fill it.
    int64_t frames;
    // True as soon as the report lists an audio stream, even one without packets; soundSeconds is
    // then 0.
    bool sound;
    // Length covered by the audio packets, including those before time zero: 48 packets of 1024
    // from -1024 on give 49152 / 48000, not the 48128 / 48000 at which the last one ends.
    double soundSeconds;
};

// Packets point to their stream by index, and the time base gives their numbers a unit. At 1/1000
// and 25 frames per second one frame lasts 40 units, which is the step most rows use.
const std::string videoMs = "stream|index=0|codec_type=video|time_base=1/1000\n";
// One unit is one sample at this time base, so a packet of duration 1024 holds 1024 samples.
const std::string audio48k = "stream|index=1|codec_type=audio|time_base=1/48000\n";

// Writes count packet lines with timestamps from, from + step and so on. The duration is text so
// that a row can pass "N/A", and it is separate from step so that a row can leave gaps.
std::string packets(int stream, int64_t from, int64_t step, int count, const char* duration)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += "packet|stream_index=" + std::to_string(stream) + "|pts=" + std::to_string(from + i * step) +
                "|duration=" + duration + "\n";
    return text;
}

// With two repeats left out, packets start at 0, 40, 120, 160 and 240 and last 40 each; the holes
// at 80 and 200 add one frame each, so 5 packets make 7 frames. Packets of 1000 that touch leave
// no hole and stay 3. Out of order, 0, 120, 40, 80 must not count as a hole. In the row of largest
// numbers the hole is 1999999999999999997 units, which divided by 40 rounds to 50000000000000000,
// plus the 2 packets. Where durations, time base or numbers are unusable, the count falls back to
// the packets alone.
const HoldsCase holdsCases[] = {
    {__LINE__, "every frame", packets(0, 0, 40, 6, "40") + videoMs, 6, false, 0},
    {__LINE__, "streams before packets", videoMs + packets(0, 0, 40, 6, "40"), 6, false, 0},
    {__LINE__, "two repeats left out, shown on", packets(0, 0, 40, 2, "40") + packets(0, 120, 40, 2, "40") +
                                                  packets(0, 240, 40, 1, "40") + videoMs,
     7, false, 0},
    {__LINE__, "one frame per second: no gaps, few frames", packets(0, 0, 1000, 3, "1000") + videoMs, 3, false, 0},
    {__LINE__, "durations unknown: packets only", packets(0, 0, 80, 4, "N/A") + videoMs, 4, false, 0},
    {__LINE__, "packets in decoding order", "packet|stream_index=0|pts=0|duration=40\npacket|stream_index=0|pts=120|"
                                            "duration=40\npacket|stream_index=0|pts=40|duration=40\npacket|stream_"
                                            "index=0|pts=80|duration=40\n" + videoMs,
     4, false, 0},
    {__LINE__, "no timestamps", "packet|stream_index=0|pts=N/A|duration=N/A\npacket|stream_index=0\n" + videoMs, 2,
     false, 0},
    {__LINE__, "sound with priming before zero", packets(0, 0, 40, 25, "40") + packets(1, -1024, 1024, 48, "1024") +
                                                   videoMs + audio48k,
     25, true, 49152.0 / 48000},
    {__LINE__, "sound cut short", packets(0, 0, 40, 25, "40") + packets(1, 0, 1024, 10, "1024") + videoMs + audio48k,
     25, true, 10240.0 / 48000},
    {__LINE__, "sound stream without packets", packets(0, 0, 40, 3, "40") + videoMs + audio48k, 3, true, 0},
    {__LINE__, "no video stream", packets(0, 0, 40, 3, "40"), 0, false, 0},
    {__LINE__, "the first video stream counts", packets(0, 0, 40, 2, "40") + packets(2, 0, 40, 5, "40") + videoMs +
                                                   "stream|index=2|codec_type=video|time_base=1/1000\n",
     2, false, 0},
    {__LINE__, "time base unknown: packets only", packets(0, 0, 80, 3, "40") + "stream|index=0|codec_type=video\n", 3,
     false, 0},
    {__LINE__, "numbers past any file's", "packet|stream_index=0|pts=9223372036854775807|duration=9223372036854775807\n"
                                          "packet|stream_index=0|pts=4611686018427387904|duration=1\n"
                                          "stream|index=0|codec_type=video|time_base=1/99999999999999999999\n",
     2, false, 0},
    // The largest numbers taken: their sums and gaps stay within 64 bits.
    {__LINE__, "numbers as large as taken",
     "packet|stream_index=0|pts=-999999999999999999|duration=1\n"
     "packet|stream_index=0|pts=999999999999999999|duration=999999999999999999\n" + videoMs,
     2 + 50000000000000000, false, 0},
    {__LINE__, "not a report", "[STREAM]\nindex=0\n|||\npacket\nstream|\n\n", 0, false, 0},
};

TEST(EncodedHolds, FramesAndSoundFromTheReport)
{
    for (const HoldsCase& c : holdsCases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.label);
        // The rate is given as a fraction, 25 over 1; it is what turns the length of a gap into a
        // number of frames.
        const OutputHolds h = outputParseHolds(c.report, 25, 1);
        EXPECT_EQ(h.frames, c.frames);
        EXPECT_EQ(h.sound, c.sound);
        // The tolerance only absorbs rounding in the division: one sample at 48 kHz lasts about
        // 0.00002 seconds, so an error of a single sample still fails.
        EXPECT_NEAR(h.soundSeconds, c.soundSeconds, 1e-9);
    }
}

}  // namespace

namespace {

// A clip that differs from ProRes 422 HQ clip A in one respect, and a part of why it cannot be
// copied ("" for: it can).
struct CodingCase {
    int line;
    // Edits a copy of clip A in place. The table's lambdas capture nothing, which is what lets
    // them convert to this plain function pointer.
    void (*change)(ClipInfo&);
    const char* target;
    // The field order asked of the output, not the clip's own, which change sets through ClipInfo.
    FieldOrder fields;
    const char* refusal;
};

// The baseline for the table and for the checks after it. Members not set here, such as the bit
// rate, keep ClipInfo's defaults.
ClipInfo codingClipA()
{
    ClipInfo a;
    a.codec = "prores";
    a.profile = "HQ";
    a.pixelFormat = "yuv422p10le";
    a.primaries = a.transfer = a.matrix = "bt709";
    a.range = "tv";
    a.fieldOrder = "progressive";
    return a;
}

const CodingCase codingCases[] = {
    {__LINE__, [](ClipInfo&) {}, "out.mov", FieldOrder::progressive, ""},
    {__LINE__, [](ClipInfo&) {}, "out.mkv", FieldOrder::progressive, ""},
    {__LINE__, [](ClipInfo& c) { c.fieldOrder = ""; }, "out.mov", FieldOrder::progressive, ""},
    {__LINE__, [](ClipInfo&) {}, "out.mp4", FieldOrder::progressive, "coded as h264"},
    {__LINE__, [](ClipInfo& c) { c.profile = "LT"; }, "out.mov", FieldOrder::progressive, "prores LT"},
    {__LINE__, [](ClipInfo& c) { c.codec = "dnxhd"; }, "out.mov", FieldOrder::progressive, "coded as dnxhd"},
    {__LINE__, [](ClipInfo& c) { c.pixelFormat = "yuv422p12le"; }, "out.mov", FieldOrder::progressive,
     "pixel format is yuv422p12le"},
    {__LINE__, [](ClipInfo& c) { c.range = "pc"; }, "out.mov", FieldOrder::progressive, "colour tags"},
    {__LINE__, [](ClipInfo& c) { c.matrix = ""; }, "out.mov", FieldOrder::progressive, "colour tags"},
    {__LINE__, [](ClipInfo&) {}, "out.mov", FieldOrder::topFirst, "fields are progressive"},
    {__LINE__, [](ClipInfo& c) { c.fieldOrder = "tb"; }, "out.mov", FieldOrder::topFirst, "fields are tb"},
};

TEST(SameCoding, OnlyFramesCodedAsTheOutputIsAreCopied)
{
    const ClipInfo a = codingClipA();
    for (const CodingCase& c : codingCases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        // A fresh copy for each row, so one row's change does not carry over into the next.
        ClipInfo clip = a;
        c.change(clip);
        EncodeRequest r;
        r.target = c.target;
        r.fields = c.fields;
        // The order of the arguments matters: first the clip whose frames might be copied, then
        // clip A, which sets what the output is coded like, then the request.
        const std::string reason = encodeSameCoding(clip, a, r);
        if (*c.refusal == 0)
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
    }
    // A clip with alpha is coded without it, so its frames are not the output's.
    ClipInfo alpha = a;
    alpha.profile = "4444";
    alpha.pixelFormat = "yuva444p12le";
    EncodeRequest r;
    r.target = "out.mov";
    // The clip is compared with itself, so the refusal cannot come from a difference between the
    // two clips.
    EXPECT_NE(encodeSameCoding(alpha, alpha, r), "");
    // Whatever --codec or --codec-opt say, the encoding is theirs.
    r.codecOptions = {"b:v=20M"};
    // Clip A against itself with out.mov is the table's first row, which passes; the added option
    // alone turns the answer into a refusal.
    EXPECT_NE(encodeSameCoding(a, a, r), "");
    // Emptied first, so that the next refusal can only be due to the codec name.
    r.codecOptions.clear();
    r.codec = "prores_ks";
    EXPECT_NE(encodeSameCoding(a, a, r), "");
    // DNxHD keeps its bit rate class.
    ClipInfo dnxhd = a;
    dnxhd.codec = "dnxhd";
    dnxhd.profile = "DNXHD";
    dnxhd.pixelFormat = "yuv422p";
    dnxhd.bitRate = 185000000;
    ClipInfo other = dnxhd;
    other.bitRate = 120000000;
    // Starts from a new request because the codec name set above would make the next check refuse.
    r = EncodeRequest();
    r.target = "out.mxf";
    EXPECT_EQ(encodeSameCoding(dnxhd, dnxhd, r), "");
    // The two clips differ in bit rate alone, 120 against 185 million bits per second.
    EXPECT_NE(encodeSameCoding(other, dnxhd, r), "");
}

// The list names the piece by its path, quoted, with its frames cut a microsecond inside the
// times ffprobe gives.
TEST(SpliceList, CutsJustInsideTheFramesTimes)
{
    // Start times of four frames at 25 per second; there is no entry for the end of the last one.
    const std::vector<double> times = {0, 0.04, 0.08, 0.12};
    // From frame 1, two frames: the entry point is times[1] plus a microsecond, and the exit point
    // is times[3], the start of the first frame left out, less a microsecond. The apostrophe in
    // the path closes the quoting, stands escaped, and opens it again.
    EXPECT_EQ(spliceListEntry("/clips/it's.mov", times, 1, 2),
              "file '/clips/it'\\''s.mov'\ninpoint 0.040001\noutpoint 0.119999\n");
    // Four frames from frame 0 reach the end of the list, where no next frame gives a time, so the
    // entry has no outpoint and the piece runs to its end.
    EXPECT_EQ(spliceListEntry("/a.mov", times, 0, 4), "file '/a.mov'\ninpoint 0.000001\n");
}

}  // namespace
