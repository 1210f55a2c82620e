// frei0r_bridge.cpp -- starting, driving and ending the worker of one frei0r instance, over the
// system's processes, channel and shared memory (frei0r_platform.h).
#include "frei0r_bridge.h"

#include <string.h>

#include "frei0r_protocol.h"
#include "yuv8Alloc.h"

namespace {

// How long a worker asked to close may take before it is killed.
const int32_t bridgeCloseWaitMs = 1000;

// Copies text into a fixed field, NUL-terminated; false when it does not fit.
bool bridgeCopyText(char* field, size_t size, const std::string& text)
{
    // Equality fails too, as the NUL needs a byte: a field of 8 holds at most 7 characters.
    if (text.size() >= size)
        return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

Bridge::Bridge(int32_t width, int32_t height) : width_(width), height_(height)
{
    if (width < 2 || width % 2 != 0 || width > frei0rMaxSide || height < 1 || height > frei0rMaxSide) {
        problem_ = "no fields of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels: a field is 2 to " + std::to_string(frei0rMaxSide) + " pixels wide (even) and 1 to " +
                   std::to_string(frei0rMaxSide) + " high";
        return;
    }
    // Within those sides the pixel count and the block size fit in 32 bits.
    fieldBytes_ = static_cast<size_t>(yuv8BlockSize(width * height));
    fields_ = std::make_unique<PlatformFields>(2 * fieldBytes_);
    frames_ = fields_->data();
    if (!frames_)
        problem_ = fields_->problem();
}

Bridge::~Bridge()
{
    stop(true);
}

// Always returns false, so callers can return its result directly.
bool Bridge::fail(const std::string& problem)
{
    problem_ = problem;
    stop(false);
    return false;
}

// The worker's end, once it has ended: by a signal or with an exit status.
std::string Bridge::endedHow()
{
    const std::string how = worker_.awaitEnd(bridgeCloseWaitMs);
    return how.empty() ? "the worker stopped answering" : how;
}

// Ends the worker: a close request first when politely (the plug-in gets its close action),
// then a kill if it has not ended within the wait; it is always waited for.
void Bridge::stop(bool politely)
{
    if (politely && worker_.running()) {
        Frei0rRequest r{};
        r.kind = frei0rClose;
        if (worker_.send(&r, sizeof r, bridgeCloseWaitMs) == PlatformWorker::Transfer::done)
            worker_.awaitEnd(bridgeCloseWaitMs);
    }
    worker_.kill();
}

bool Bridge::start(const std::string& worker)
{
    std::string problem;
    if (!worker_.start(worker, *fields_, problem))
        return fail(problem);
    opened_ = false;
    return true;
}

// Sends one request and waits for its reply within the timeout.
bool Bridge::request(uint32_t kind, const BridgeSettings& s, int32_t position)
{
    using Transfer = PlatformWorker::Transfer;
    Frei0rRequest r{};
    r.kind = kind;
    r.width = width_, r.height = height_, r.length = s.length, r.position = position;
    if (!bridgeCopyText(r.path, sizeof r.path, s.plugin))
        return fail("the plug-in's path is longer than " + std::to_string(frei0rPathBytes - 1) + " bytes");
    if (!bridgeCopyText(r.option, sizeof r.option, s.option))
        return fail("the option " + s.option.substr(0, 16) + "... is longer than any option's name");
    const std::string noAnswer = "the worker gave no answer within " + std::to_string(waitMs_) + " ms";
    Transfer sent = worker_.send(&r, sizeof r, waitMs_);
    if (sent != Transfer::done)
        return fail(sent == Transfer::timedOut ? noAnswer : endedHow());

    Frei0rReply reply;
    Transfer got = worker_.receive(&reply, sizeof reply, waitMs_);
    if (got != Transfer::done)
        return fail(got == Transfer::timedOut ? noAnswer : endedHow());
    if (reply.kind != kind)
        return fail("the worker answered another request");
    if (reply.status != frei0rDone) {
        reply.message[frei0rMessageBytes - 1] = 0;
        return fail(reply.message);
    }
    renderMicroseconds_ = reply.microseconds;
    return true;
}

bool Bridge::render(const BridgeSettings& s, int32_t position)
{
    if (!frames_)
        return false;
    if (!worker_.running() && !start(s.worker))
        return false;
    waitMs_ = s.timeoutMs;
    const bool same = opened_ && s.length == openedWith_.length && s.option == openedWith_.option &&
                      s.plugin == openedWith_.plugin;
    if (!same) {
        if (!request(frei0rOpen, s, 0))
            return false;
        opened_ = true;
        openedWith_ = s;
    }
    if (request(frei0rRender, s, position))
        return true;
    // The worker names the plug-in in its own messages; a worker that died or hung cannot.
    if (problem_.compare(0, s.plugin.size(), s.plugin) != 0)
        problem_ = s.plugin + ": the render at position " + std::to_string(position) + ": " + problem_;
    return false;
}
