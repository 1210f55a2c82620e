// prefetch.h -- a clip's next frame read in the background while the current one is
// rendered, so that the reads of both clips overlap the conversions, the render and the write.
#pragma once
#include <future>

#include "media/worker.h"
#include "media/y4m.h"
#include "wipes_picture.h"

// Reads the frames of one Y4mReader one ahead. The reader is used by nothing else while a
// FramePrefetch reads from it, and outlives it.
class FramePrefetch {
public:
    explicit FramePrefetch(Y4mReader& reader) : reader_(reader) {}
    // Waits for a read in flight; what it read (or its error) is dropped.
    ~FramePrefetch();
    FramePrefetch(const FramePrefetch&) = delete;
    FramePrefetch& operator=(const FramePrefetch&) = delete;

    // The stream's next frame, as Y4mReader::readFrame gives it (false at the end, errors
    // thrown at the frame they belong to). frame's memory becomes the spare of the next read;
    // with ahead set that read starts now, in the background.
    bool next(Frame& frame, bool ahead);

private:
    Y4mReader& reader_;
    Frame spare_;
    std::future<bool> pending_;
    Worker worker_;  // declared last: it ends, finishing a read in flight, before spare_ goes
};
