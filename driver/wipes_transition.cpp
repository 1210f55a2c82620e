// wipes_transition.cpp -- the render loop of the wipes program over the host libraries.
#include "wipes_transition.h"

#include <algorithm>

#include "wipes_error.h"
#include "wipes_lending.h"

int32_t transitionFrameCount(const TransitionSettings& s)
{
    if (s.fields == FieldOrder::progressive)
        return s.length + 1;
    return (s.length + 2) / 2;
}

// Floor division for a positive divisor.
static int32_t transitionFloorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Picture row r holds frame row first + r * step, so the rectangle's frame rows y .. y + h - 1
// are picture rows ceil((y - first) / step) .. floor((y + h - 1 - first) / step).
CropRect transitionFieldCrop(const CropRect& c, int32_t first, int32_t step)
{
    int32_t top = transitionFloorDiv(c.y - first + step - 1, step);
    int32_t bottom = transitionFloorDiv(c.y + c.height - 1 - first, step) + 1;
    if (top < 0)
        top = 0;
    CropRect f = c;
    f.y = top;
    f.height = bottom > top ? bottom - top : 0;
    return f;
}

void transitionCheckInputs(const FrameSource& a, const FrameSource& b, const TransitionSettings& s)
{
    const ClipFormat& fa = a.format();
    const ClipFormat& fb = b.format();
    if (fa.width != fb.width || fa.height != fb.height)
        throw WipesError(b.name(), "frames of " + fb.sizeText() + " do not match the " + fa.sizeText() + " of " +
                                       a.name() + "; both clips need one size");
    if (!fa.sameRate(fb))
        throw WipesError(b.name(), "has " + fb.rateText() + ", " + a.name() + " has " + fa.rateText() +
                                       "; both clips need one rate");
    if (s.length < 1)
        throw WipesUsage("--length must be at least 1");
    if (s.fields != FieldOrder::progressive && fa.height % 2 != 0)
        throw WipesError(a.name(), "frames of " + fa.sizeText() + " have an odd height and cannot be split into fields");
    if (s.cropped) {
        const CropRect& c = s.crop;
        if (c.width < 1 || c.height < 1 || c.x < 0 || c.y < 0 || c.x + c.width > fa.width || c.y + c.height > fa.height)
            throw WipesError(a.name(), "the crop rectangle " + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                           std::to_string(c.width) + "," + std::to_string(c.height) +
                                           " does not lie inside its " + fa.sizeText() + " frames");
    }
}

namespace {

// One run: the pictures lent to the plug-in at the current position.
class TransitionRun {
public:
    TransitionRun(Plugin& plugin, const TransitionSettings& s)
        : settings_(s),
          cycle_(plugin.path(), s.length,
                 [&plugin](uint16_t action, int32_t length, int32_t position) {
                     return plugin.act(action, length, position);
                 })
    {
    }
    void render(int32_t position, const Frame& a, const Frame& b, int32_t first, int32_t step, Frame& out);
    void open();
    void close();

private:
    const TransitionSettings& settings_;
    LendingCycle cycle_;
    Picture field0_, field1_;
    bool opened_ = false;
};

void TransitionRun::open()
{
    std::string problem = cycle_.open();
    opened_ = true;
    lendingRequire(cycle_, problem);
}

void TransitionRun::close()
{
    if (!opened_)
        return;
    opened_ = false;
    lendingRequire(cycle_, cycle_.close());
}

void TransitionRun::render(int32_t position, const Frame& a, const Frame& b, int32_t first, int32_t step, Frame& out)
{
    RowSet rows{first, step};
    pictureFromFrame(a, rows, field0_);
    pictureFromFrame(b, rows, field1_);
    fxhost::Field field0 = lendingField(field0_.bytes.data(), field0_.width, field0_.height);
    if (settings_.cropped) {
        const CropRect crop = transitionFieldCrop(settings_.crop, first, step);
        field0.cropX = crop.x, field0.cropY = crop.y, field0.cropWidth = crop.width, field0.cropHeight = crop.height;
    }
    cycle_.lend(position, field0, lendingField(field1_.bytes.data(), field1_.width, field1_.height));
    lendingRequire(cycle_, cycle_.render());
    pictureToFrame(field0_, rows, out);
}

// Sends the close action when the run is left early.
struct TransitionCloser {
    TransitionRun& run;
    ~TransitionCloser()
    {
        try {
            run.close();
        } catch (...) {
            // the error that left the run is the one reported
        }
    }
};

// Rows of the temporal field t (0 first, 1 second) of a frame.
int32_t transitionFieldFirstRow(FieldOrder order, int32_t t)
{
    int32_t firstInTime = order == FieldOrder::topFirst ? 0 : 1;
    return t == 0 ? firstInTime : 1 - firstInTime;
}

// Whether frame holds a position that the settings ask for.
bool transitionWanted(const TransitionSettings& s, int32_t frame)
{
    if (s.positions.empty())
        return true;
    const bool fields = s.fields != FieldOrder::progressive;
    const int32_t first = fields ? 2 * frame : frame, last = fields ? std::min(2 * frame + 1, s.length) : frame;
    for (int32_t p : s.positions)
        if (p >= first && p <= last)
            return true;
    return false;
}

}  // namespace

void transitionRun(Plugin& plugin, FrameSource& a, FrameSource& b, const TransitionSettings& s,
                   const FrameConsumer& out, const PositionObserver& rendered)
{
    transitionCheckInputs(a, b, s);
    const ClipFormat& f = a.format();
    Frame result;  // made once the first frames are read: a header alone may promise anything
    TransitionRun run(plugin, s);
    TransitionCloser closer{run};
    run.open();
    const bool fields = s.fields != FieldOrder::progressive;
    const int32_t frames = transitionFrameCount(s);
    for (int32_t frame = 0; frame < frames; frame++) {
        if (!transitionWanted(s, frame))
            continue;
        const Frame& fa = a.frame(frame);
        const Frame& fb = b.frame(frame);
        if (result.bytes.empty())
            result.resize(f.width, f.height);
        if (!fields) {
            run.render(frame, fa, fb, 0, 1, result);
            if (rendered)
                rendered(frame);
        } else {
            for (int32_t t = 0; t < 2; t++) {
                // The field after the last position (an even length) holds the final state.
                int32_t position = 2 * frame + t <= s.length ? 2 * frame + t : s.length;
                run.render(position, fa, fb, transitionFieldFirstRow(s.fields, t), 2, result);
                if (rendered && position == 2 * frame + t)
                    rendered(position);
            }
        }
        out(frame, result);
    }
    run.close();
}
