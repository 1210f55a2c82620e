// probe.h -- what a clip is, beyond the frames the transition reads: its length, how it
// is coded, its colour tags, its field order and its sound, as ffprobe reports them (or, for
// Y4M read directly, as its header says and its frames count).
#pragma once
#include <stdint.h>

#include <string>

#include "media/timing.h"

struct ClipInfo {
    int32_t frames = -1;          // video frames the edit takes; -1 when unknown
    std::string container;        // ffmpeg's name of the file's format: mov,mp4,m4a,3gp,3g2,mj2, mpegts, ...
    int32_t videoIndex = -1;      // the video stream's index in the file; -1 when not said
    std::string codec;            // ffmpeg's name: prores, dnxhd, ffv1, h264, hevc, rawvideo, ...
    std::string profile;          // ffprobe's profile name ("HQ", "DNXHR HQ", "High 4:2:2"), or ""
    std::string pixelFormat;      // yuv422p10le, yuv420p, ...; "" when unknown
    int32_t bits = 8;             // bits per sample
    int64_t bitRate = 0;          // bits per second, 0 when unknown
    // Colour tags by ffmpeg's names (bt709, smpte170m, tv, pc, ...); "" when not tagged.
    std::string primaries, transfer, matrix, range;
    std::string fieldOrder;       // progressive, tt, bb, tb, bt, or "" when not said
    std::string timecode;         // the start timecode the container tags ("01:00:00;00"), or ""
    int32_t baseRateNum = 0, baseRateDen = 0;  // the rate all its frame times fall on; 0 when unknown
    TimingFrames shown;           // the frames a player shows, by their times
    TimingConform timing;         // how they fill the clip's rate (the clip sets it)
    bool audio = false;           // the first audio stream, if any:
    std::string audioCodec;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    std::string channelLayout;
    double audioStart = 0;        // the time of its first sample, in seconds

    // 4:2:0 chroma (one chroma row per two picture rows).
    bool chroma420() const;
    bool interlaced() const { return fieldOrder != "" && fieldOrder != "progressive" && fieldOrder != "unknown"; }
};

// Asks ffprobe about path (a file, an image-sequence pattern or a folder of images) and its
// video packets, whose shown frames give the frames; throws WipesError(shown, ffprobe's
// message) when it cannot tell. shown is the name the user knows the clip by ("" for path
// itself).
ClipInfo probeFile(const std::string& path, const std::string& shown = "");
// Parses ffprobe's "[STREAM] key=value ... [/STREAM]" report: the first video and the first
// audio stream count; the timecode is the video stream's tag, else the file's ([FORMAT]), else
// that of another stream (a QuickTime timecode track).
ClipInfo probeParse(const std::string& report);
