// prefetch.cpp -- reading a clip one frame ahead on a thread of its own.
//
// Reading a frame is the kernel's copy out of the page cache (or a pipe): at 1920 x 1080 1 to
// 2 ms of each clip's frame, as long as the render of the frame itself. Each clip's reads
// run on a thread of its own, each started when the previous frame is handed out, so at most
// one frame is in flight per clip; the two frames' memory is swapped, never copied.
#include "media/prefetch.h"

#include <utility>

FramePrefetch::~FramePrefetch()
{
    if (pending_.valid())
        pending_.wait();
}

bool FramePrefetch::next(Frame& frame, bool ahead)
{
    // get() rethrows the error of the read in flight, here, at the frame it was reading.
    const bool got = pending_.valid() ? pending_.get() : reader_.readFrame(spare_);
    if (!got)
        return false;
    std::swap(frame, spare_);
    // The spare's memory is taken here, on the caller's thread, from the heap that keeps large
    // blocks for reuse; the read then only fills it.
    spare_.resize(frame.width, frame.height);
    if (ahead)
        pending_ = worker_.run([this] { return reader_.readFrame(spare_); });
    return true;
}
