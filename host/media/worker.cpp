// worker.cpp -- a thread that runs jobs in order.
//
// One thread for the life of a clip or an output rather than one per frame: starting a thread
// costs tens of microseconds, a fair part of a 720 x 576 frame's whole input and output.
#include "media/worker.h"

#include <new>
#include <system_error>

#include "wipes_guard.h"

Worker::Worker()
{
    // The thread begins with the stopping signals blocked and keeps them so (GuardThread).
    GuardHold hold;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

Worker::~Worker()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Worker::post(std::function<void()> job)
{
    if (!thread_.joinable()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Worker::loop()
{
    GuardThread guard;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();  // a packaged task: what it throws goes to its future
    }
}
