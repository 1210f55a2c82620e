// encode.cpp -- choosing ffmpeg's encoder, its options and the sound filter for an output, and
// which --codec-opt options may reach it.
//
// Without --codec the output is coded as clip A is, where the output's container can hold A's
// codec: ProRes keeps its profile, DNxHR its profile and DNxHD its bit rate class, FFV1,
// H.264 and HEVC their pixel format (so 4:2:0 stays 4:2:0). Otherwise the container's default
// below applies.
#include "media/encode.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "media/ffmpeg.h"
#include "wipes_error.h"

namespace {

// What a container holds of the codecs the program follows, and what it gets when clip A's
// codec is not among them.
struct Container {
    const char* extension;
    std::vector<std::string> follows;  // A's codecs kept in this container
    const char* fallback;              // A's codec name taken as the default; "" lets ffmpeg choose
};

const Container encodeContainers[] = {
    {".mov", {"prores", "dnxhd", "h264", "hevc"}, "prores"},
    {".mp4", {"h264", "hevc"}, "h264"},
    {".m4v", {"h264", "hevc"}, "h264"},
    {".mkv", {"prores", "dnxhd", "ffv1", "h264", "hevc"}, "ffv1"},
    {".mxf", {"dnxhd"}, "dnxhd"},
    {".avi", {"ffv1", "dnxhd", "h264"}, "ffv1"},
};

// ffprobe's ProRes profile names and prores_ks's numbers for them.
const struct {
    const char* name;
    const char* number;
} encodeProresProfiles[] = {
    {"Proxy", "0"}, {"LT", "1"}, {"Standard", "2"}, {"HQ", "3"}, {"4444", "4"}, {"XQ", "5"}, {"4444 XQ", "5"},
};

// ffprobe's DNxHR profile names and the dnxhd encoder's for them.
const struct {
    const char* name;
    const char* profile;
} encodeDnxhrProfiles[] = {
    {"DNXHR LB", "dnxhr_lb"}, {"DNXHR SQ", "dnxhr_sq"},   {"DNXHR HQ", "dnxhr_hq"},
    {"DNXHR HQX", "dnxhr_hqx"}, {"DNXHR 444", "dnxhr_444"},
};

// DNxHD is coded at fixed bit rates per frame size and rate (in Mb/s, as the encoder takes
// them); the rate a file measures (frame sizes times the frame rate) lies a little above its
// class, so the class is the nearest of these.
const int32_t encodeDnxhdRates[] = {36,  45,  50,  60,  63,  75,  80,  84,  90,  100, 110,
                                    115, 120, 145, 175, 180, 185, 220, 240, 290, 365, 440};

std::string encodeExtension(const std::string& target)
{
    size_t slash = target.rfind('/');
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = target.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
}

const Container* encodeContainer(const std::string& target)
{
    const std::string ext = encodeExtension(target);
    for (const Container& c : encodeContainers)
        if (ext == c.extension)
            return &c;
    return nullptr;
}

// A pixel format without its alpha plane (yuva444p12le gives yuv444p12le), "" for one that
// has no plain twin: the plug-ins' pictures are opaque, and an alpha plane would claim a
// transparency the output does not have.
std::string encodeOpaque(const std::string& pf)
{
    static const struct {
        const char* with;
        const char* without;
    } twins[] = {{"yuva", "yuv"}, {"gbrap", "gbrp"}};
    for (const auto& t : twins)
        if (pf.compare(0, strlen(t.with), t.with) == 0)
            return t.without + pf.substr(strlen(t.with));
    return encodeHasAlpha(pf) ? "" : pf;
}

// The pixel format for an encoder of codec following A: A's own (without alpha) where the
// encoder codes it, else A's chroma in 8 bits (10 for ProRes, which has no 8-bit form).
std::string encodePixelFormat(const std::string& codec, const ClipInfo& a)
{
    const std::string pf = encodeOpaque(a.pixelFormat);
    if (codec == "prores")
        return a.codec == "prores" && !pf.empty() ? pf : "yuv422p10le";
    if (codec == "dnxhd")
        return a.codec == "dnxhd" && !pf.empty() ? pf : "yuv422p";
    static const char* const planar[] = {"yuv420p", "yuv422p", "yuv444p", "yuv420p10le", "yuv422p10le", "yuv444p10le"};
    for (const char* p : planar)
        if (pf == p)
            return pf;
    if (codec == "ffv1" && !pf.empty())
        return pf;
    return a.chroma420() ? "yuv420p" : "yuv422p";
}

std::string encodeDnxhdRate(int64_t bitRate)
{
    int32_t best = 120;  // the 1080i50 class, for a clip that gives no rate
    if (bitRate > 0) {
        double mbits = static_cast<double>(bitRate) / 1e6;
        for (int32_t r : encodeDnxhdRates)
            if (fabs(log(r / mbits)) < fabs(log(best / mbits)))
                best = r;
    }
    return std::to_string(best) + "M";
}

// The encoder and its options for codec (an ffmpeg codec name), following A's profile and rate
// class where A has that codec.
std::vector<std::string> encodeFollow(const std::string& codec, const ClipInfo& a, std::string& described)
{
    const bool same = a.codec == codec;
    if (codec == "prores") {
        std::string number = "3", name = "HQ";
        for (const auto& p : encodeProresProfiles)
            if (same && a.profile == p.name)
                number = p.number, name = p.name;
        described = "ProRes " + name;
        return {"-c:v", "prores_ks", "-profile:v", number};
    }
    if (codec == "dnxhd") {
        for (const auto& p : encodeDnxhrProfiles)
            if (same && a.profile == p.name) {
                described = p.name;
                return {"-c:v", "dnxhd", "-profile:v", p.profile};
            }
        if (same && a.profile == "DNXHD") {
            const std::string rate = encodeDnxhdRate(a.bitRate);
            described = "DNxHD " + rate.substr(0, rate.size() - 1);
            return {"-c:v", "dnxhd", "-profile:v", "dnxhd", "-b:v", rate};
        }
        described = "DNXHR HQ";
        return {"-c:v", "dnxhd", "-profile:v", "dnxhr_hq"};
    }
    if (codec == "ffv1") {
        described = "FFV1";
        return {"-c:v", "ffv1", "-level", "3"};
    }
    if (codec == "h264") {
        described = "H.264";
        return {"-c:v", "libx264", "-crf", "18"};
    }
    if (codec == "hevc") {
        described = "HEVC";
        return {"-c:v", "libx265", "-crf", "20", "-x265-params", "log-level=error"};
    }
    described = "ffmpeg's choice for the container";
    return {};
}

// DNxHR codes no interlaced pictures, and DNxHD only in these classes: the highest 8-bit class
// for each frame size and rate, named by its bit rate at that rate as the encoder takes it.
const struct {
    int32_t width, height, rateNum, rateDen;
    const char* rate;  // Mb/s
} encodeDnxhdInterlaced[] = {
    {1920, 1080, 25, 1, "185"},
    {1920, 1080, 30000, 1001, "220"},
    {1440, 1080, 25, 1, "120"},
    {1440, 1080, 30000, 1001, "145"},
};

// "25", "29.97", "23.976".
std::string encodeRateText(int32_t num, int32_t den)
{
    if (num <= 0 || den <= 0)
        return "an unknown rate";
    char text[32];
    snprintf(text, sizeof text, "%.3f", static_cast<double>(num) / den);
    std::string t = text;
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

// The DNxHD class for interlaced output of the request's size and rate; throws
// WipesError(target, ...) naming --codec when there is none, or when the output is MXF and
// bottom field first: ffmpeg's MXF muxer gives DNxHD no field order, which readers then take
// as top first, so the fields would play swapped.
std::vector<std::string> encodeDnxhdFields(const EncodeRequest& r, std::string& described)
{
    if (r.fields == FieldOrder::bottomFirst && encodeExtension(r.target) == ".mxf")
        throw WipesError(r.target, "MXF's DNxHD says no field order, which readers take as top field first, and these "
                                   "clips are bottom field first; give --codec mpeg2video (its MXF keeps the order), "
                                   "or write .mkv");
    for (const auto& c : encodeDnxhdInterlaced)
        if (c.width == r.width && c.height == r.height &&
            static_cast<int64_t>(c.rateNum) * r.rateDen == static_cast<int64_t>(r.rateNum) * c.rateDen) {
            described = std::string("DNxHD ") + c.rate;
            return {"-c:v", "dnxhd", "-profile:v", "dnxhd", "-b:v", std::string(c.rate) + "M"};
        }
    throw WipesError(r.target, "DNxHD, which this output is coded in, is interlaced only at 1920x1080 or 1440x1080 "
                               "and 25 or 29.97 fps (DNxHR never is), not at " + std::to_string(r.width) + "x" +
                               std::to_string(r.height) + ", " + encodeRateText(r.rateNum, r.rateDen) +
                               " fps; give --codec to choose another encoder (mpeg2video codes interlaced 4:2:2, "
                               "in .mxf too), or render the frames whole with --fields progressive");
}

// Whether A is interlaced DNxHD whose class the output can keep.
bool encodeKeepsDnxhdFields(const ClipInfo& a)
{
    return a.codec == "dnxhd" && a.profile == "DNXHD" && a.interlaced() && a.bitRate > 0;
}

// "-KEY VALUE" for each --codec-opt KEY=VALUE (checked first); pix_fmt is taken out for the
// conversion.
std::vector<std::string> encodeUserOptions(const std::vector<std::string>& options, std::string& pixelFormat)
{
    encodeCheckOptions(options);
    std::vector<std::string> out;
    for (const std::string& o : options) {
        const size_t eq = o.find('=');
        const std::string key = o.substr(0, eq), value = o.substr(eq + 1);
        if (key.substr(0, key.find(':')) == "pix_fmt")
            pixelFormat = value;
        else
            out.push_back("-" + key), out.push_back(value);
    }
    return out;
}

void encodeAppend(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

struct EncodeTag {
    const char* option;  // the encoder's option
    const char* param;   // the setparams filter's
    std::string value;
};

// A's colour tags, by the names both take: ffprobe's transfer names gamma22 and gamma28 are
// the filter's bt470m and bt470bg.
std::vector<EncodeTag> encodeTags(const ClipInfo& a)
{
    std::string transfer = a.transfer == "gamma22" ? "bt470m" : a.transfer == "gamma28" ? "bt470bg" : a.transfer;
    const EncodeTag all[] = {{"-color_primaries", "color_primaries", a.primaries},
                             {"-color_trc", "color_trc", transfer},
                             {"-colorspace", "colorspace", a.matrix},
                             {"-color_range", "range", a.range}};
    std::vector<EncodeTag> tags;
    for (const EncodeTag& t : all)
        if (!t.value.empty() && t.value != "reserved")
            tags.push_back(t);
    return tags;
}

// The codec an output of the container target's extension gets without --codec: A's where
// the container holds it, else the container's default ("" lets ffmpeg choose).
std::string encodeContainerCodec(const ClipInfo& a, const std::string& target)
{
    const Container* c = encodeContainer(target);
    std::string codec = c ? c->fallback : "";
    if (c)
        for (const std::string& f : c->follows)
            if (f == a.codec)
                codec = f;
    return codec;
}

// The field order ffprobe names for order.
const char* encodeFieldName(FieldOrder order)
{
    return order == FieldOrder::topFirst ? "tt" : order == FieldOrder::bottomFirst ? "bb" : "progressive";
}

}  // namespace

std::string encodeSameCoding(const ClipInfo& clip, const ClipInfo& a, const EncodeRequest& r)
{
    if (!r.codec.empty() || !r.codecOptions.empty())
        return "--codec and --codec-opt choose the encoding";
    const std::string codec = encodeContainerCodec(a, r.target);
    if (codec != "prores" && codec != "dnxhd")
        return "only ProRes and DNxHD frames are copied, and this output is coded " +
               (codec.empty() ? std::string("as ffmpeg chooses") : "as " + codec);
    if (a.codec != codec)
        return "the output is coded as " + codec + ", not as " + a.codec;
    if (clip.codec != a.codec || clip.profile != a.profile)
        return "it is coded as " + clip.codec + (clip.profile.empty() ? "" : " " + clip.profile) + ", the output as " +
               a.codec + (a.profile.empty() ? "" : " " + a.profile);
    if (codec == "dnxhd" && a.profile == "DNXHD" && encodeDnxhdRate(clip.bitRate) != encodeDnxhdRate(a.bitRate))
        return "its DNxHD class is " + encodeDnxhdRate(clip.bitRate) + "b/s, the output's " +
               encodeDnxhdRate(a.bitRate) + "b/s";
    const std::string pixelFormat = encodePixelFormat(codec, a);
    if (clip.pixelFormat != pixelFormat)
        return "its pixel format is " + clip.pixelFormat + ", the output's " + pixelFormat;
    if (clip.primaries != a.primaries || clip.transfer != a.transfer || clip.matrix != a.matrix ||
        clip.range != a.range)
        return "its colour tags differ from the output's";
    const std::string fields = clip.fieldOrder.empty() || clip.fieldOrder == "unknown" ? "progressive" : clip.fieldOrder;
    if (fields != encodeFieldName(r.fields))
        return "its fields are " + fields + ", the output's " + encodeFieldName(r.fields);
    if (codec == "dnxhd" && r.fields != FieldOrder::progressive && !encodeKeepsDnxhdFields(a))
        return "the output's interlaced DNxHD class is chosen for its size and rate";
    return "";
}

EncodeVideo encodeVideo(const ClipInfo& a, const EncodeRequest& r, std::string& described)
{
    EncodeVideo v;
    std::vector<std::string>& out = v.options;
    const bool interlaced = r.fields != FieldOrder::progressive;
    if (!r.codec.empty()) {
        encodeAppend(out, {"-c:v", r.codec});
        described = r.codec;
    } else {
        const std::string codec = encodeContainerCodec(a, r.target);
        if (codec == "dnxhd" && interlaced && !encodeKeepsDnxhdFields(a)) {
            encodeAppend(out, encodeDnxhdFields(r, described));
            v.pixelFormat = "yuv422p";
        } else {
            encodeAppend(out, encodeFollow(codec, a, described));
            if (!codec.empty())
                v.pixelFormat = encodePixelFormat(codec, a);
        }
    }
    encodeAppend(out, encodeUserOptions(r.codecOptions, v.pixelFormat));
    if (!v.pixelFormat.empty()) {
        // 4:2:0 chroma rows of an interlaced frame belong to one field each: the conversion
        // from 4:2:2 keeps them apart.
        v.conversion = interlaced && v.pixelFormat.find("420") != std::string::npos ? "scale=interl=1," : "";
        v.conversion += "format=" + v.pixelFormat;
        described += ", " + v.pixelFormat;
    }
    // Some encoders (prores_ks) take the tags from the frames only, others (libx264) from
    // their options: both say them.
    for (const auto& [option, param, value] : encodeTags(a)) {
        encodeAppend(out, {option, value});
        v.tags += (v.tags.empty() ? "setparams=" : ":") + std::string(param) + "=" + value;
    }
    // ffmpeg would tag frames that arrive interlaced as coded top first but shown bottom first
    // ("tb"), and leave some codecs' progressive frames untagged: the field order is said
    // outright.
    if (interlaced) {
        const bool top = r.fields == FieldOrder::topFirst;
        encodeAppend(out, {"-flags", "+ildct+ilme", "-top", top ? "1" : "0", "-field_order", top ? "tt" : "bb"});
        described += top ? ", interlaced top field first" : ", interlaced bottom field first";
    } else {
        encodeAppend(out, {"-field_order", "progressive"});
    }
    if (!r.timecode.empty())
        encodeAppend(out, {"-timecode", r.timecode});
    return v;
}

std::vector<std::string> encodeVideoOptions(const ClipInfo& a, const EncodeRequest& r, std::string& described)
{
    return encodeVideoOptions(encodeVideo(a, r, described));
}

std::vector<std::string> encodeVideoOptions(const EncodeVideo& v)
{
    std::vector<std::string> out = {"-map", "0:v"};
    encodeAppend(out, v.options);
    const std::string chain = v.conversion + (v.conversion.empty() || v.tags.empty() ? "" : ",") + v.tags;
    if (!chain.empty())
        encodeAppend(out, {"-vf", chain});
    return out;
}

int64_t encodeFrameSample(int64_t frame, int32_t sampleRate, int32_t rateNum, int32_t rateDen)
{
    return frame * sampleRate * rateDen / rateNum;
}

namespace {

// MXF holds PCM sound at 48 kHz only.
const char encodeMxf[] = ".mxf";
const int32_t encodeMxfSampleRate = 48000;

// The audio encoder: A's (or B's) own where it is PCM, FLAC, ALAC or AAC and the container
// takes it (mp4 takes AAC and ALAC, MXF 16- and 24-bit PCM), else the container's default.
std::vector<std::string> encodeSoundCodec(const std::string& codec, const std::string& target)
{
    const std::string ext = encodeExtension(target);
    const bool pcm = codec.compare(0, 4, "pcm_") == 0;
    if (ext == encodeMxf)
        return {"-c:a", codec == "pcm_s16le" ? "pcm_s16le" : "pcm_s24le"};
    if (ext == ".mp4" || ext == ".m4v")
        return {"-c:a", codec == "alac" ? "alac" : "aac"};
    if (pcm || codec == "flac" || codec == "alac" || codec == "aac")
        return {"-c:a", codec};
    return {};
}

// One clip's part of the sound: samples from..from + count of input n's first audio stream,
// converted to the edit's rate and layout and padded with silence where the clip ends early (or,
// for a from before the stream's first sample, starts late); silence of that length for a clip
// without sound. Samples are counted from the stream's first, not read off each packet's
// timestamps, which containers round (Matroska to the millisecond).
std::string encodeSoundPart(int input, int64_t from, int64_t count, int32_t sampleRate, const std::string& layout,
                            const std::string& label)
{
    const std::string rate = std::to_string(sampleRate), end = std::to_string(count);
    std::string part;
    if (input < 0) {
        part = "anullsrc=r=";
        part += rate + ":cl=" + layout + ",atrim=end_sample=" + end;
    } else {
        part = "[";
        part += std::to_string(input) + ":a:0]aresample=" + rate + ",aformat=sample_fmts=fltp:channel_layouts=" +
                layout + ",asetpts=N/SR/TB," +
                (from < 0 ? "adelay=delays=" + std::to_string(-from) + "S:all=1,atrim=start_sample=0"
                          : "atrim=start_sample=" + std::to_string(from)) +
                ",asetpts=PTS-STARTPTS,apad,atrim=end_sample=" +
                end;
    }
    return part + "[" + label + "]";
}

// The samples of a clip's sound before its first frame, as a player plays them: its first frame
// shows at its time and its first sample plays at its own (negative when the sound starts late).
int64_t encodeSoundLead(const SoundSource& clip, int32_t sampleRate)
{
    if (clip.info == nullptr)
        return 0;
    return llround((clip.info->timing.start - clip.info->audioStart) * sampleRate);
}

}  // namespace

SoundOptions encodeSoundOptions(const std::vector<SoundSource>& clips, const EditTimeline& t, int32_t rateNum,
                                int32_t rateDen, const std::string& target, int firstInput)
{
    const SoundSource* lead = nullptr;
    for (const SoundSource& c : clips)
        if (lead == nullptr && c.info && c.info->audio)
            lead = &c;
    if (lead == nullptr)
        return {};
    const int32_t sampleRate = encodeExtension(target) == encodeMxf ? encodeMxfSampleRate
                               : lead->info->sampleRate > 0         ? lead->info->sampleRate
                                                                    : 48000;
    std::string layout = lead->info->channelLayout;
    if (layout.empty())
        layout = lead->info->channels > 0 ? std::to_string(lead->info->channels) + "c" : "stereo";
    auto sample = [&](int64_t frame) { return encodeFrameSample(frame, sampleRate, rateNum, rateDen); };
    SoundOptions out;
    std::string graph;
    int next = firstInput;
    const size_t last = t.spans.size() - 1;
    auto label = [&](size_t k) { return last == 0 ? std::string("sound") : std::string("p").append(std::to_string(k)); };
    // Clip k fills output frames start .. start + count, its transitions included.
    for (size_t k = 0; k < t.spans.size(); k++) {
        int input = -1;
        if (clips[k].info && clips[k].info->audio) {
            encodeAppend(out.inputs, ffmpegInputArguments(clips[k].path));
            input = next++;
        }
        const int64_t start = t.start(k), end = start + t.spans[k].count;
        graph += encodeSoundPart(input, sample(t.spans[k].first) + encodeSoundLead(clips[k], sampleRate),
                                 sample(end) - sample(start), sampleRate, layout, label(k)) +
                 ";";
    }
    // Each cut mixes the samples of its transition's frames, where both clips overlap.
    std::string joined = label(0);
    for (size_t k = 0; k < t.cuts.size(); k++) {
        const int64_t from = t.cutStart(k);
        const int64_t overlap = sample(from + t.cuts[k]) - sample(from);
        const std::string result = k + 1 == last ? std::string("sound") : std::string("j").append(std::to_string(k + 1));
        graph += "[" + joined + "][" + label(k + 1) + "]" +
                 (overlap > 0 ? "acrossfade=ns=" + std::to_string(overlap) + ":c1=tri:c2=tri"
                              : std::string("concat=n=2:v=0:a=1")) +
                 "[" + result + "];";
        joined = result;
    }
    graph.pop_back();
    encodeAppend(out.outputs, {"-filter_complex", graph, "-map", "[sound]"});
    encodeAppend(out.outputs, encodeSoundCodec(lead->info->audioCodec, target));
    return out;
}

// --codec-opt: options that may only shape the encoding.
//
// Each --codec-opt becomes "-KEY VALUE" among ffmpeg's output options, where ffmpeg takes
// either an option of its own command line or, failing that, one of the encoder's, muxer's or
// scaler's AVOptions. Its own options reach past the encoding: they name further inputs and
// outputs, map, filter, seek, cut and retime the streams, write logs and statistics; one that
// takes no value leaves VALUE to be read as another output file, which ffmpeg then empties.
// So those are refused by name; the few of them that only set what the coded streams are
// pass, and so does every AVOption (an encoder's options are its own business), except for
// the values ffmpeg or an encoder library reads as file names.
namespace {

// ffmpeg 5.1's own options (and the file-writing ones later versions added), by what they do;
// not listed, and so passed: ab b aq q qscale profile pix_fmt tag vtag atag aspect top
// force_key_frames intra_matrix inter_matrix chroma_intra_matrix rc_override
// bits_per_raw_sample ar ac sample_fmt ch_layout channel_layout metadata timecode disposition
// max_muxing_queue_size muxing_queue_data_threshold acodec.
const struct {
    const char* does;
    const char* names;  // separated by single blanks
} encodeOwnOptions[] = {
    {"reads inputs", "i re readrate stream_loop itsoffset itsscale thread_queue_size find_stream_info accurate_seek "
                     "seek_timestamp sseof isync guess_layout_max discard recast_media ignore_unknown copy_unknown "
                     "max_error_rate autorotate canvas_size fix_sub_duration fix_sub_duration_heartbeat "
                     "dump_attachment apply_cropping display_rotation display_hflip display_vflip"},
    {"names or replaces output files", "y n attach sdp_file fs"},
    {"maps streams", "map map_metadata map_chapters map_channel program stream_group streamid vn an sn dn "
                     "scodec dcodec stag copyinkf copypriorss"},
    {"filters the pictures or the sound", "vf af filter filter_script filter_complex filter_complex_script lavfi s "
                                          "autoscale reinit_filter filter_threads filter_complex_threads "
                                          "auto_conversion_filters bsf absf vbsf vol apad"},
    {"chooses the muxer and format", "f target muxdelay muxpreload bitexact"},
    {"seeks or cuts", "ss t to frames vframes aframes dframes timestamp timelimit shortest"},
    {"sets the frame rate and timing", "r fpsmax force_fps vsync fps_mode async adrift_threshold "
                                       "frame_drop_threshold time_base enc_time_base copyts copytb start_at_zero "
                                       "dts_delta_threshold dts_error_threshold"},
    {"writes logs, reports, statistics or progress",
     "loglevel v report stats stats_period progress benchmark benchmark_all debug_ts dump hex psnr qphist vstats "
     "vstats_file vstats_version hide_banner xerror abort_on stdin max_alloc cpuflags cpucount enc_stats_pre "
     "enc_stats_post mux_stats enc_stats_pre_fmt enc_stats_post_fmt mux_stats_fmt print_graphs print_graphs_file "
     "print_graphs_format"},
    {"reads or writes two-pass files or presets", "pass passlogfile pre fpre vpre apre spre"},
    {"uses hardware devices", "hwaccel hwaccel_device hwaccel_output_format init_hw_device filter_hw_device "
                              "vaapi_device qsv_device"},
    {"prints information", "h help ? L version buildconf formats muxers demuxers devices codecs decoders encoders "
                           "bsfs protocols filters pix_fmts layouts sample_fmts dispositions colors sources sinks "
                           "hwaccels"},
};

// Options whose values are lists of "key=value:key=value" for an encoder library, and the
// keys in them that make the library read or write a file (x264, x265, libaom, SVT-AV1 and
// kvazaar between them), or keep statistics across passes in one.
const char encodeFileParams[] =
    "stats pass cqmfile dump-yuv opencl-clbin qpfile tcfile-in tcfile-out log-file csv analysis-save analysis-load "
    "analysis-reuse-file analysis-file multi-pass-opt-analysis multi-pass-opt-distortion zonefile scaling-list "
    "lambda-file recon recon-y4m-exec dhdr10-info dolby-vision-rpu film-grain abr-ladder input output "
    "film-grain-table partition-info-path vmaf-model-path fpf fgs-table input-stat-file output-stat-file "
    "roi-map-file roi fast-coeff-table debug";

// The flags (of -flags) that make an encoder write or read its two-pass statistics file.
const char* const encodePassFlags[] = {"pass1", "pass2"};

bool encodeInList(const char* list, const std::string& word)
{
    for (const char* at = list; *at;) {
        const char* end = strchr(at, ' ');
        const size_t n = end ? static_cast<size_t>(end - at) : strlen(at);
        if (word.size() == n && word.compare(0, n, at, n) == 0)
            return true;
        at += n + (end ? 1 : 0);
    }
    return false;
}

// What ffmpeg's own option name does, or null when it is none of those refused. A boolean of
// ffmpeg's is also said as "no" + name (-nostdin).
const char* encodeOwnOption(const std::string& name)
{
    for (const auto& group : encodeOwnOptions)
        if (encodeInList(group.names, name) ||
            (name.compare(0, 2, "no") == 0 && encodeInList(group.names, name.substr(2))))
            return group.does;
    return nullptr;
}

bool encodeIsNameChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A plain name: letters, digits and _, as ffmpeg's pixel formats are.
bool encodePlainName(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), encodeIsNameChar);
}

// One token of a list as ffmpeg's dictionary parser reads it (av_get_token): blanks before it
// skipped, a backslash taking the next character as it is, text between single quotes taken
// as it is, and blanks after it dropped; it ends before any character of stops.
std::string encodeListToken(const std::string& s, size_t& at, const char* stops)
{
    static const char blanks[] = " \n\t\r";
    while (at < s.size() && s[at] && strchr(blanks, s[at]))
        at++;
    std::string out;
    size_t kept = 0;  // out's length up to its last escaped or quoted character
    while (at < s.size() && s[at] && !strchr(stops, s[at])) {
        const char c = s[at++];
        if (c == '\\' && at < s.size() && s[at]) {
            out.push_back(s[at++]);
            kept = out.size();
        } else if (c == '\'') {
            while (at < s.size() && s[at] && s[at] != '\'')
                out.push_back(s[at++]);
            if (at < s.size() && s[at] == '\'')
                at++, kept = out.size();
        } else {
            out.push_back(c);
        }
    }
    while (out.size() > kept && strchr(blanks, out.back()))
        out.pop_back();
    return out;
}

// A key of a library's list as x264 and x265 compare it: lower case, '_' as '-', without the
// "no-" or "no" that negates a boolean.
std::string encodeParamName(std::string key)
{
    for (char& c : key)
        c = c == '_' ? '-' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (key.compare(0, 3, "no-") == 0)
        return key.substr(3);
    if (key.compare(0, 2, "no") == 0)
        return key.substr(2);
    return key;
}

// The first key of list that names a file, read both as ffmpeg's dictionary parser reads
// *-params (keys end at '=', values at ':', with escapes and quotes) and as libx264 reads
// x264opts (split at every ':'), so that neither reading can hide one; "" when none does.
std::string encodeFileParam(const std::string& list)
{
    std::vector<std::string> keys;
    for (size_t at = 0; at < list.size() && list[at];) {
        keys.push_back(encodeListToken(list, at, "="));
        if (at < list.size() && list[at] == '=')
            at++;
        encodeListToken(list, at, ":");
        if (at < list.size() && list[at] == ':')
            at++;
        else
            break;
    }
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string pair = list.substr(at, end - at);
        keys.push_back(pair.substr(0, pair.find('=')));
        at = end + 1;
    }
    for (const std::string& key : keys)
        if (encodeInList(encodeFileParams, encodeParamName(key)))
            return key;
    return "";
}

// The stream specifier's characters: v, a:0, p:1:v, #0x1011 and the like.
bool encodeSpecifierChar(char c)
{
    return encodeIsNameChar(c) || c == ':' || c == '#' || c == '.';
}

std::string encodeQuoted(const std::string& s)
{
    return "'" + s + "'";
}

}  // namespace

std::string encodeCheckOption(const std::string& option)
{
    const size_t eq = option.find('=');
    if (eq == std::string::npos || eq == 0)
        return "--codec-opt takes KEY=VALUE (as ffmpeg's -KEY VALUE), not " + encodeQuoted(option);
    const std::string key = option.substr(0, eq), value = option.substr(eq + 1);
    const size_t colon = key.find(':');
    const std::string name = key.substr(0, colon);
    const std::string specifier = colon == std::string::npos ? "" : key.substr(colon + 1);
    const bool nameOk = !name.empty() && encodeIsNameChar(name[0]) &&
                        std::all_of(name.begin(), name.end(), [](char c) { return encodeIsNameChar(c) || c == '-'; });
    if (!nameOk || !std::all_of(specifier.begin(), specifier.end(), encodeSpecifierChar))
        return "--codec-opt " + encodeQuoted(key) + ": KEY is an option's name (letters, digits, _ and -), with a "
               "stream specifier after ':' if need be (b:v)";
    const std::string prefix = "--codec-opt " + key + ": ";
    if (const char* does = encodeOwnOption(name))
        return prefix + "ffmpeg's own option, which " + does + ", not the encoder's; --codec-opt passes only "
               "options that shape the encoding";
    // The video encoder is --codec's; c:a (acodec) chooses the sound's.
    if ((name == "c" || name == "codec" || name == "vcodec") && (name == "vcodec" || specifier.compare(0, 1, "a") != 0))
        return prefix + "the video encoder is chosen with --codec NAME (and the sound's with c:a)";
    if (name == "pix_fmt" && !encodePlainName(value))
        return prefix + "takes the name of a pixel format (yuv422p10le, yuv420p, ...), not " + encodeQuoted(value);
    const bool list = name == "x264opts" || (name.size() > 7 && name.compare(name.size() - 7, 7, "-params") == 0);
    if (list) {
        const std::string file = encodeFileParam(value);
        if (!file.empty())
            return prefix + encodeQuoted(file) + " makes the encoder read or write a file of its own; --codec-opt "
                   "takes tuning without file names or two-pass statistics";
    }
    if (name == "flags")
        for (const char* flag : encodePassFlags)
            if (value.find(flag) != std::string::npos)
                return prefix + std::string(flag) + " makes the encoder write or read a two-pass statistics file, "
                       "which --codec-opt does not allow";
    return "";
}

void encodeCheckOptions(const std::vector<std::string>& options)
{
    for (const std::string& o : options) {
        const std::string reason = encodeCheckOption(o);
        if (!reason.empty())
            throw WipesUsage(reason);
    }
}

bool encodeHasAlpha(const std::string& pf)
{
    for (const char* prefix : {"yuva", "gbrap", "ya"})
        if (pf.compare(0, strlen(prefix), prefix) == 0)
            return true;
    for (const char* part : {"rgba", "bgra", "argb", "abgr"})
        if (pf.find(part) != std::string::npos)
            return true;
    return false;
}
