// wipes_transition.cpp -- the render loop of the wipes program over the host libraries.
#include "wipes_transition.h"

#include <algorithm>

#include "fxhost.h"
#include "wipes_error.h"
#include "wipes_guard.h"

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
    const Y4mFormat& fa = a.format();
    const Y4mFormat& fb = b.format();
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

// One run: the pictures lent to the plug-in at the current position and what came back.
class TransitionRun {
public:
    TransitionRun(Plugin& plugin, const TransitionSettings& s) : plugin_(plugin), settings_(s) {}
    // The host libraries keep no way back to this run's pictures.
    ~TransitionRun()
    {
        fxhost::setSource(nullptr);
        fxhost::setSink(nullptr);
    }
    void render(int32_t position, const Frame& a, const Frame& b, int32_t first, int32_t step, Frame& out);
    void open();
    void close();

private:
    void settle(const std::string& when);
    [[noreturn]] void fail(const std::string& problem);

    Plugin& plugin_;
    const TransitionSettings& settings_;
    Picture field0_, field1_;
    CropRect crop_;
    int32_t position_ = 0;
    int32_t handedBack_ = 0;
    const uint8_t* handedBackData_ = nullptr;
    bool opened_ = false;
};

void TransitionRun::fail(const std::string& problem)
{
    throw WipesError(plugin_.path(), problem);
}

// Ends an accounting period of the host libraries; a record not given back exactly once is
// the plug-in's fault.
void TransitionRun::settle(const std::string& when)
{
    fxhost::Audit audit = fxhost::audit();
    if (audit.clean())
        return;
    std::string more = audit.problems.size() > 1
                           ? " (and " + std::to_string(audit.problems.size() - 1) + " more record problems)"
                           : "";
    fail(when + ": " + audit.problems.front() + more);
}

void TransitionRun::open()
{
    fxhost::audit();  // a fresh accounting period
    fxhost::setSource([](int32_t, int32_t, fxhost::Field&) { return false; });
    std::string context = plugin_.path() + ": open action";
    guardContext(context.c_str());
    plugin_.act(opActionOpen, settings_.length, 0);
    guardContext(nullptr);
    opened_ = true;
    settle("at the open action");
}

void TransitionRun::close()
{
    if (!opened_)
        return;
    opened_ = false;
    fxhost::setSource([](int32_t, int32_t, fxhost::Field&) { return false; });
    std::string context = plugin_.path() + ": close action";
    guardContext(context.c_str());
    plugin_.act(opActionClose, settings_.length, settings_.length);
    guardContext(nullptr);
    settle("at the close action");
}

void TransitionRun::render(int32_t position, const Frame& a, const Frame& b, int32_t first, int32_t step, Frame& out)
{
    RowSet rows{first, step};
    pictureFromFrame(a, rows, field0_);
    pictureFromFrame(b, rows, field1_);
    position_ = position;
    crop_ = settings_.cropped ? transitionFieldCrop(settings_.crop, first, step)
                              : CropRect{0, 0, field0_.width, field0_.height};
    handedBack_ = 0;
    handedBackData_ = nullptr;

    fxhost::setSource([this](int32_t input, int32_t pos, fxhost::Field& f) {
        if (pos != position_ || (input != 0 && input != 1))
            return false;
        Picture& p = input == 0 ? field0_ : field1_;
        f.data = p.bytes.data();
        f.width = p.width;
        f.height = p.height;
        if (input == 0) {
            f.cropX = crop_.x, f.cropY = crop_.y, f.cropWidth = crop_.width, f.cropHeight = crop_.height;
        } else {
            f.cropX = 0, f.cropY = 0, f.cropWidth = p.width, f.cropHeight = p.height;
        }
        return true;
    });
    fxhost::setSink([this](const fxhost::Field& f) {
        handedBack_++;
        handedBackData_ = f.data;
        return 0;
    });

    std::string at = "the render at position " + std::to_string(position);
    std::string context = plugin_.path() + ": " + at;
    guardContext(context.c_str());
    int32_t result = plugin_.act(opActionRender, settings_.length, position);
    guardContext(nullptr);
    fxhost::setSink(nullptr);

    settle(at);
    if (result == -1)
        fail(at + " failed (the plug-in answered -1)");
    if (handedBack_ == 0)
        fail(at + " answered " + std::to_string(result) + " without handing back a field");
    if (handedBackData_ != field0_.bytes.data())
        fail(at + " handed back field 1 instead of field 0");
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
    const Y4mFormat& f = a.format();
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
