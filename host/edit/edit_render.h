// edit_render.h -- the render of an edit: A's head, the transition through a plug-in, B's tail.
#pragma once
#include <functional>

#include "edit/edit.h"
#include "wipes_frames.h"
#include "wipes_transition.h"

// Writes the edit frame by frame: A's head and B's tail, the clips' own frames, to out; the
// transition through plugin (its settings' positions 0 .. length over A from plan.at and B
// from plan.bFrom) to rendered, which may exchange a frame's memory for that of another frame
// of its size (FrameConsumer's contract).
void editRender(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& settings, const EditPlan& plan,
                const std::function<void(const Frame&)>& out, const std::function<void(Frame&)>& rendered);
