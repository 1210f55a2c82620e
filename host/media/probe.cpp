// probe.cpp -- reading ffprobe's report on a clip.
#include "media/probe.h"
#include "media/report.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "media/ffmpeg.h"
#include "wipes_error.h"

// Turns ffprobe's text into a ClipInfo. probeFile fetches a stream report and a packet report;
// probeParse walks the first line by line, gathering key=value lines into one map per section, and
// passes that map on to be read only when the section closes. Fields are read through probeValue,
// so a missing key and one ffprobe calls unknown both become empty text, which the number readers
// then turn into -1 or 0. The packet report is parsed last, and its frame count replaces the one
// from the stream section.
bool ClipInfo::chroma420() const
{
    // A substring test, so yuv420p and yuv420p10le both match; nv12 is 4:2:0 too but does not
    // carry the digits in its name.
    return pixelFormat.find("420") != std::string::npos || pixelFormat.find("nv12") != std::string::npos;
}

namespace {

using Fields = std::map<std::string, std::string>;

// ffprobe writes "unknown" or "N/A" for what a stream does not say.
std::string probeValue(const Fields& f, const std::string& key)
{
    auto it = f.find(key);
    if (it == f.end() || it->second == "unknown" || it->second == "N/A")
        return "";
    return it->second;
}

// A count ffprobe gives: digits only, up to high; -1 for anything else, which reads as
// unknown (a negative, a fraction, a number past what the program counts in).
int64_t probeDigits(const std::string& v, int64_t high = INT32_MAX)
{
    // Eighteen digits always fit in int64_t, so strtoll cannot overflow; a sign, space or point,
    // as in "30.5", gives -1.
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int64_t n = strtoll(v.c_str(), nullptr, 10);
    return n <= high ? n : -1;
}

int64_t probeNumber(const Fields& f, const std::string& key, int64_t high = INT32_MAX)
{
    return probeDigits(probeValue(f, key), high);
}

// As probeNumber, with 0 for unknown.
int32_t probeCount(const Fields& f, const std::string& key)
{
    const int64_t n = probeNumber(f, key);
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

// Bits per sample: the raw sample size where the stream gives it, else the pixel format's
// (yuv422p10le holds 10).
int32_t probeBits(const Fields& f)
{
    const int64_t raw = probeNumber(f, "bits_per_raw_sample", 32);
    if (raw > 0)
        return static_cast<int32_t>(raw);
    const std::string pf = probeValue(f, "pix_fmt");
    // The "p" keeps the digits of the subsampling from matching: yuv420p10le is found by "p10",
    // while yuv420p matches nothing and gets 8.
    for (const char* depth : {"16", "14", "12", "10", "9"})
        if (pf.find(std::string("p") + depth) != std::string::npos)
            return atoi(depth);
    return 8;
}

// A rate "30000/1001" as two positive counts; both 0 for anything else ("0/0", "N/A").
void probeRate(const std::string& text, int32_t& num, int32_t& den)
{
    num = den = 0;
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return;
    // "30000/1001" gives 30000 and 1001; "30/0" fails the test below and leaves both at 0, so num
    // and den are never half set.
    const int64_t n = probeDigits(text.substr(0, slash)), d = probeDigits(text.substr(slash + 1));
    if (n > 0 && d > 0)
        num = static_cast<int32_t>(n), den = static_cast<int32_t>(d);
}

void probeTakeVideo(const Fields& f, ClipInfo& info)
{
    info.codec = probeValue(f, "codec_name");
    info.profile = probeValue(f, "profile");
    info.pixelFormat = probeValue(f, "pix_fmt");
    info.bits = probeBits(f);
    // A bit rate may pass the 32-bit limit that other counts keep; max turns the -1 of an unknown
    // one into 0.
    info.bitRate = std::max<int64_t>(0, probeNumber(f, "bit_rate", INT64_MAX));
    info.primaries = probeValue(f, "color_primaries");
    info.transfer = probeValue(f, "color_transfer");
    info.matrix = probeValue(f, "color_space");
    info.range = probeValue(f, "color_range");
    info.fieldOrder = probeValue(f, "field_order");
    // Unlike the probeCount fields, this and the index stay -1 when unknown.
    info.frames = static_cast<int32_t>(probeNumber(f, "nb_read_packets"));
    info.videoIndex = static_cast<int32_t>(probeNumber(f, "index"));
    probeRate(probeValue(f, "r_frame_rate"), info.baseRateNum, info.baseRateDen);
}

void probeTakeAudio(const Fields& f, ClipInfo& info)
{
    info.audio = true;
    info.audioCodec = probeValue(f, "codec_name");
    info.sampleRate = probeCount(f, "sample_rate");
    info.channels = probeCount(f, "channels");
    info.channelLayout = probeValue(f, "channel_layout");
    // Read only if timingSeconds succeeds; otherwise audioStart keeps its earlier value.
    double start;
    if (timingSeconds(probeValue(f, "start_time"), start))
        info.audioStart = start;
}

// A stream's or the file's timecode tag, whichever case the container gives its key in
// (Matroska's is TIMECODE).
std::string probeTimecode(const Fields& f)
{
    for (const auto& [key, value] : f) {
        std::string k = key;
        for (char& c : k)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (k == "tag:timecode")
            return value;
    }
    return "";
}

}  // namespace

ClipInfo probeParse(const std::string& report)
{
    ClipInfo info;
    bool haveVideo = false;
    std::string videoTimecode, fileTimecode, otherTimecode;
    Fields stream;
    for (const std::string& line : reportLines(report)) {
        if (line == "[STREAM]" || line == "[FORMAT]") {
            // Without this, a key the new section lacks would keep the previous section's value.
            stream.clear();
        } else if (line == "[/FORMAT]") {
            fileTimecode = probeTimecode(stream);
            info.container = probeValue(stream, "format_name");
        } else if (line == "[/STREAM]") {
            const std::string type = probeValue(stream, "codec_type");
            // Only the first video and first audio stream are taken; info.audio, set by
            // probeTakeAudio, closes the second branch.
            if (type == "video" && !haveVideo)
                probeTakeVideo(stream, info), haveVideo = true, videoTimecode = probeTimecode(stream);
            else if (type == "audio" && !info.audio)
                probeTakeAudio(stream, info);
            // Runs for streams of every type, so a timecode held by a data stream is found too.
            if (otherTimecode.empty())
                otherTimecode = probeTimecode(stream);
        } else {
            size_t eq = line.find('=');
            // Splits at the first "=", so a value may contain more of them.
            if (eq != std::string::npos)
                stream[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    info.timecode = !videoTimecode.empty() ? videoTimecode : !fileTimecode.empty() ? fileTimecode : otherTimecode;
    return info;
}

ClipInfo probeFile(const std::string& path, const std::string& shown)
{
    const std::string& name = shown.empty() ? path : shown;
    std::string streams, packets;
    ffmpegProbeReports(path, name, streams, packets);
    ClipInfo info = probeParse(streams);
    // An empty codec means no video stream was taken, or one whose codec ffprobe could not name.
    if (info.codec.empty())
        throw WipesError(name, "has no video stream to read frames from");
    info.shown = timingParse(packets);
    info.frames = info.shown.shown;
    return info;
}
