// wipes_frames.h -- the frames a transition reads: a clip's format, and the source that hands
// out its frames by index.
#pragma once
#include <stdint.h>

#include <string>

#include "wipes_picture.h"

// A clip's format as the program uses it, whatever the clip is read from: the parameters a
// Y4M header carries (and that an ffmpeg-decoded clip is described by, in the same terms).
struct ClipFormat {
    int32_t width = 0, height = 0;
    int32_t rateNum = 0, rateDen = 0;      // frame rate; 0:0 when the header gives none
    int32_t aspectNum = 0, aspectDen = 0;  // pixel aspect ratio; 0:0 when unknown
    char interlace = '?';                  // p progressive, t top field first, b bottom first, m mixed
    std::string chroma = "420jpeg";        // the C tag; Y4M's default when absent
    std::string range;                     // XCOLORRANGE: LIMITED, FULL, or "" when not given

    // 8-bit 4:2:2, which the program reads and writes itself.
    bool native() const { return chroma == "422"; }
    bool sameRate(const ClipFormat& other) const;
    std::string sizeText() const;
    std::string rateText() const;
};

// Frames of one clip, asked for in rising order of index (the same index again is allowed).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual const std::string& name() const = 0;
    virtual const ClipFormat& format() const = 0;
    // Frame index; throws WipesError naming the clip when it has no such frame.
    virtual const Frame& frame(int32_t index) = 0;
    // Called when no more frames are needed; reports a failure of the process behind the clip.
    virtual void finish() {}
};
