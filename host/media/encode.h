// encode.h -- how an output encoded by ffmpeg follows the footage: the encoder, profile,
// pixel format, colour tags and field coding taken from clip A (or asked for with --codec and
// --codec-opt), and the sound of the edit: A's up to the transition, a crossfade over it, B's
// after it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "edit/edit.h"
#include "media/probe.h"
#include "wipes_transition.h"

struct EncodeRequest {
    std::string target;                     // the output file; its extension names the container
    std::string codec;                      // --codec; "" follows clip A
    std::vector<std::string> codecOptions;  // --codec-opt KEY=VALUE, in order
    FieldOrder fields = FieldOrder::progressive;
    int32_t width = 0, height = 0;          // the output's frame size
    int32_t rateNum = 0, rateDen = 0;       // and frame rate; 0:0 when unknown
};

// The video part of the ffmpeg command after its inputs: -map, -c:v and the encoder's options,
// the pixel format (through a field-aware conversion for interlaced 4:2:0), colour tags and
// interlaced coding with its field order. described gets "ProRes HQ (prores_ks, yuv422p10le)"
// or the like for the summary. A's pixel format is followed without its alpha plane: the
// plug-ins' pictures have no transparency to give. Throws WipesUsage for a --codec-opt that
// encodeCheckOption refuses, and WipesError(target, ...) for interlaced output that the
// container's codec cannot code at this size and rate (DNxHD in .mxf), before anything starts.
std::vector<std::string> encodeVideoOptions(const ClipInfo& a, const EncodeRequest& request, std::string& described);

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

// The clips whose sound the edit carries.
struct SoundSource {
    std::string path;
    const ClipInfo* info;
};

// The sound part of the ffmpeg command: the clips with sound as further inputs (numbered from 1,
// after the pictures' pipe), and as output options the filter that cuts and crossfades them
// sample-accurately against the frames of plan at rateNum / rateDen, its map and the audio
// encoder (in .mxf, PCM at 48 kHz, the only sound it holds). Both empty when neither clip has
// sound.
struct SoundOptions {
    std::vector<std::string> inputs, outputs;
};
SoundOptions encodeSoundOptions(const SoundSource& a, const SoundSource& b, const EditPlan& plan,
                                            int32_t rateNum, int32_t rateDen, const std::string& target);

// The sample where frame starts, at sampleRate samples and rateNum / rateDen frames per second.
int64_t encodeFrameSample(int64_t frame, int32_t sampleRate, int32_t rateNum, int32_t rateDen);
