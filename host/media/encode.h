// encode.h -- how an output encoded by ffmpeg follows the footage: the encoder, profile,
// pixel format, colour tags and field coding taken from clip A (or asked for with --codec and
// --codec-opt), and the sound of the edit: each clip's up to its cut, crossfaded over the cut's
// transition into the next clip's.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "edit/edit_timeline.h"
#include "media/probe.h"
#include "wipes_transition.h"

struct EncodeRequest {
    std::string target;                     // the output file; its extension names the container
    std::string codec;                      // --codec; "" follows clip A
    std::vector<std::string> codecOptions;  // --codec-opt KEY=VALUE, in order
    FieldOrder fields = FieldOrder::progressive;
    int32_t width = 0, height = 0;          // the output's frame size
    int32_t rateNum = 0, rateDen = 0;       // and frame rate; 0:0 when unknown
    std::string timecode;                   // the output's start timecode ("01:00:00;00"); "" for none
};

// The video part of the ffmpeg command after its inputs: -map, -c:v and the encoder's options,
// the pixel format (through a field-aware conversion for interlaced 4:2:0), colour tags and
// interlaced coding with its field order, the start timecode (which MOV, MP4, MXF and Matroska
// hold). described gets "ProRes HQ (prores_ks, yuv422p10le)"
// or the like for the summary. A's pixel format is followed without its alpha plane: the
// plug-ins' pictures have no transparency to give. Throws WipesUsage for a --codec-opt that
// encodeCheckOption refuses, and WipesError(target, ...) for interlaced output that the
// container's codec cannot code at this size and rate (DNxHD in .mxf), before anything starts.
std::vector<std::string> encodeVideoOptions(const ClipInfo& a, const EncodeRequest& request, std::string& described);

// The same in its parts, for a filter graph of ffmpeg's own that gives the encoder its frames.
struct EncodeVideo {
    std::string pixelFormat;  // the encoder's; "" leaves it to ffmpeg
    std::string conversion;   // the filters that convert frames to it ("scale=interl=1,format=yuv420p"); ""
    std::string tags;         // the filter that tags the frames' colour ("setparams=..."); ""
    std::vector<std::string> options;  // the encoder and its options, without -map and filters
};
EncodeVideo encodeVideo(const ClipInfo& a, const EncodeRequest& request, std::string& described);
// The options encodeVideoOptions gives for parts video: the encoder's, with its filters as -vf.
std::vector<std::string> encodeVideoOptions(const EncodeVideo& video);

// Whether the frames of clip, as they are coded, are what encodeVideoOptions(a, request) codes:
// the same codec (ProRes or DNxHD, whose pictures are each coded alone), profile, DNxHD bit rate
// class, pixel format, colour tags and field coding, with no --codec or --codec-opt to change
// them. "" when they are, else why not, in the program's words.
std::string encodeSameCoding(const ClipInfo& clip, const ClipInfo& a, const EncodeRequest& request);

// Whether one --codec-opt KEY=VALUE may be handed to ffmpeg as -KEY VALUE, where it may only
// shape the encoding: "" when it may, else the reason, naming the key, in the program's words.
// Refused are ffmpeg's own options (those of its command line, not the encoder's) that name
// inputs or outputs, map streams, filter, choose the muxer, seek or cut, change the frame rate,
// write logs, reports, statistics, pass files or progress, or attach files, and every option
// of ffmpeg's that takes no value (the value would become an output file); the video encoder
// is --codec's. Values that become part of a filter (pix_fmt) must be plain names, and the
// lists of *-params and x264opts, and flags, may not name files or two-pass statistics.
// Encoder options and ffmpeg's that shape the coded streams (b:v, profile:v, pix_fmt, q:v,
// crf, g, bf, preset, tune, tag, aspect, ar, ac, metadata, timecode ...) pass. Pure and total:
// any bytes get an answer, and nothing is read, written or started.
std::string encodeCheckOption(const std::string& option);
// Throws WipesUsage with encodeCheckOption's reason for the first of options it refuses.
void encodeCheckOptions(const std::vector<std::string>& options);

// Whether pixelFormat (ffmpeg's name) holds an alpha plane: yuva444p12le, gbrap10le, rgba, ...
bool encodeHasAlpha(const std::string& pixelFormat);

// One clip's sound in the edit: the file it is read from and what ffprobe says of it (whether
// it has sound); a clip without sound (or a gap, with no info) is silence.
struct SoundSource {
    std::string path;
    const ClipInfo* info = nullptr;
};

// The sound part of the ffmpeg command: the clips with sound as further inputs (numbered from
// firstInput, after the pictures' inputs), and as output options the filter that cuts each clip's sound to
// the samples of its frames in timeline at rateNum / rateDen, crossfades it with the next
// clip's over exactly the frames of their cut's transition (or joins them at a plain cut), its
// map and the audio encoder (in .mxf, PCM at 48 kHz, the only sound it holds). Every stretch
// starts on the sample where its first frame starts in the output, so that no cut adds drift.
// Both empty when no clip has sound.
struct SoundOptions {
    std::vector<std::string> inputs, outputs;
};
SoundOptions encodeSoundOptions(const std::vector<SoundSource>& clips, const EditTimeline& timeline, int32_t rateNum,
                                int32_t rateDen, const std::string& target, int firstInput = 1);

// The sample where frame starts, at sampleRate samples and rateNum / rateDen frames per second.
int64_t encodeFrameSample(int64_t frame, int32_t sampleRate, int32_t rateNum, int32_t rateDen);
