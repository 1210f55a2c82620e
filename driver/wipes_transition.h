// wipes_transition.h -- one transition rendered through a plug-in as an editor renders it:
// the open action, one render per position from 0 to the length with field 0 from clip A and
// field 1 from clip B, the close action; every record the host libraries lent is checked back.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "wipes_frames.h"
#include "wipes_plugin.h"

// How frames become the fields the plug-in renders. In the interlaced orders every frame is
// split into its two fields and each field is one position: positions count fields, the top
// field holds rows 0, 2, 4, ... and the first field in time is the top one (tff) or the
// bottom one (bff).
enum class FieldOrder { progressive, topFirst, bottomFirst };

struct CropRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct TransitionSettings {
    int32_t length = 25;  // positions 0 .. length are rendered
    FieldOrder fields = FieldOrder::progressive;
    bool cropped = false;
    CropRect crop;  // in frame coordinates; each field takes the rows of it that it holds
    // The positions to render, rising; empty for all. A frame is read and rendered only when
    // one of its positions is among them (a contact sheet shows five).
    std::vector<int32_t> positions;
};

// Frames the transition writes, and reads from each clip: length + 1 positions, one frame
// each, or two fields each. When length + 1 fields leave the last frame's second field over
// (an even length), that field is rendered at the final position too, holding the end.
int32_t transitionFrameCount(const TransitionSettings& settings);

// The crop rectangle's rows in the picture of rows (first, step) of a frame.
CropRect transitionFieldCrop(const CropRect& frameCrop, int32_t first, int32_t step);

// Refuses clips that the transition cannot mix: different sizes or rates, a crop rectangle
// outside the picture, an odd height for fields.
void transitionCheckInputs(const FrameSource& a, const FrameSource& b, const TransitionSettings& settings);

// A consumer may exchange the frame's memory for that of another frame of the same size (to
// write it in the background): every output frame is written over whole.
using FrameConsumer = std::function<void(int32_t index, Frame& frame)>;
using PositionObserver = std::function<void(int32_t position)>;

// Renders the transition through plugin (its option already set) and hands each output frame
// to out in order. Throws WipesError naming the plug-in and the action when an action breaks
// the field-lending contract (wipes_lending.h: a render fails, a record does not come back,
// field 0 is not handed back); the close action is sent on every path once the open action was.
void transitionRun(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& settings,
                   const FrameConsumer& out, const PositionObserver& rendered = nullptr);
