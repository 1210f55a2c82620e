// edit_render.cpp -- the render of an edit, frame by frame in the edit's order.
#include "edit/edit_render.h"

namespace {

// Frames of a source from an offset on: the transition reads A and B from their in-points.
class OffsetSource : public FrameSource {
public:
    OffsetSource(FrameSource& source, int32_t offset) : source_(source), offset_(offset) {}
    const std::string& name() const override { return source_.name(); }
    const ClipFormat& format() const override { return source_.format(); }
    const Frame& frame(int32_t index) override { return source_.frame(offset_ + index); }

private:
    FrameSource& source_;
    int32_t offset_;
};

}  // namespace

void editRender(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& s, const EditPlan& plan,
                const std::function<void(const Frame&)>& out, const std::function<void(Frame&)>& rendered)
{
    for (int32_t i = 0; i < plan.head; i++)
        out(a.frame(i));
    OffsetSource fromA(a, plan.at), fromB(b, plan.bFrom);
    transitionRun(plugin, fromA, fromB, s, [&](int32_t, Frame& f) { rendered(f); });
    a.finish();
    for (int32_t i = 0; i < plan.tail; i++)
        out(b.frame(plan.bFrom + plan.transition + i));
}
