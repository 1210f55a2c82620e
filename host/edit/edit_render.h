// edit_render.h -- the render of an edit: each clip's own frames as they are, and each cut's
// transition through its plug-in.
#pragma once
#include <functional>
#include <vector>

#include "edit/edit.h"
#include "edit/edit_timeline.h"
#include "wipes_frames.h"
#include "wipes_transition.h"

// What renders one cut: the plug-in, the option entry to set before it (-1: none) and the
// transition's settings, whose frames (transitionFrameCount) are the cut's in the timeline. A
// plain cut of 0 frames needs no plug-in.
struct EditCut {
    Plugin* plugin = nullptr;
    int32_t option = -1;
    TransitionSettings settings;
};

// A gap in the edit: black frames of a clip's format, as many as are asked for.
class EditGap : public FrameSource {
public:
    EditGap(const std::string& name, const ClipFormat& format);
    const std::string& name() const override { return name_; }
    const ClipFormat& format() const override { return format_; }
    const Frame& frame(int32_t index) override;

private:
    std::string name_;
    ClipFormat format_;
    Frame black_;
};

// Writes the edit frame by frame in its order: the clips' own frames to out; each cut's
// transition (positions 0 .. length over the last frames of the clip before it and the first of
// the clip after it) to rendered, which may exchange a frame's memory for that of another frame
// of its size (FrameConsumer's contract). clips and cuts follow the timeline's; each clip is
// finished once its last frame is read. copied, where given, is asked before each clip's own
// frames (clip k of the timeline, its frames first .. first + count - 1) whether it took them as
// they are, without their being read; those it takes go to neither out nor rendered.
using EditCopied = std::function<bool(size_t clip, int32_t first, int32_t count)>;
void editRenderTimeline(const std::vector<FrameSource*>& clips, const std::vector<EditCut>& cuts,
                        const EditTimeline& timeline, const std::function<void(const Frame&)>& out,
                        const std::function<void(Frame&)>& rendered, const EditCopied& copied = nullptr);

// The two-clip edit of plan: A's head, the transition through plugin, B's tail.
void editRender(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& settings, const EditPlan& plan,
                const std::function<void(const Frame&)>& out, const std::function<void(Frame&)>& rendered,
                const EditCopied& copied = nullptr);
