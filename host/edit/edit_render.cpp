// edit_render.cpp -- the render of an edit, frame by frame in the edit's order.
#include "edit/edit_render.h"

#include <algorithm>

namespace {

// Frames of a source from an offset on: the transition reads both clips from where it starts in them.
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

// Black in the format's range: luma 16 (0 at full range), chroma at its middle, 128.
EditGap::EditGap(const std::string& name, const ClipFormat& format) : name_(name), format_(format)
{
    black_.resize(format.width, format.height);
    const uint8_t luma = format.range == "FULL" ? 0 : 16;
    std::fill(black_.bytes.begin(), black_.bytes.begin() + static_cast<std::ptrdiff_t>(black_.lumaSize()), luma);
    std::fill(black_.bytes.begin() + static_cast<std::ptrdiff_t>(black_.lumaSize()), black_.bytes.end(), 128);
}

const Frame& EditGap::frame(int32_t)
{
    return black_;
}

void editRenderTimeline(const std::vector<FrameSource*>& clips, const std::vector<EditCut>& cuts, const EditTimeline& t,
                        const std::function<void(const Frame&)>& out, const std::function<void(Frame&)>& rendered,
                        const EditCopied& copied)
{
    for (size_t k = 0; k < t.spans.size(); k++) {
        const EditSpan& s = t.spans[k];
        const int32_t before = k > 0 ? t.cuts[k - 1] : 0;
        const int32_t after = k < t.cuts.size() ? t.cuts[k] : 0;
        // The frames between the transitions at the clip's two ends are its own.
        const int32_t own = s.count - after - before;
        if (own <= 0 || !copied || !copied(k, s.first + before, own))
            for (int32_t i = before; i < s.count - after; i++)
                out(clips[k]->frame(s.first + i));
        if (after > 0) {
            const EditCut& cut = cuts[k];
            if (cut.option >= 0)
                cut.plugin->setOption(cut.option);
            OffsetSource from(*clips[k], s.first + s.count - after), to(*clips[k + 1], t.spans[k + 1].first);
            transitionRun(*cut.plugin, from, to, cut.settings, [&](int32_t, Frame& f) { rendered(f); });
        }
        clips[k]->finish();
    }
}

void editRender(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& s, const EditPlan& plan,
                const std::function<void(const Frame&)>& out, const std::function<void(Frame&)>& rendered,
                const EditCopied& copied)
{
    EditCut cut;
    cut.plugin = &plugin;
    cut.settings = s;
    editRenderTimeline({&a, &b}, {cut}, editTimelineOf(plan), out, rendered, copied);
}
