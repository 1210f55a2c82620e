// worker.h -- one thread of its own that runs the jobs given to it, one at a time, in
// the order given: the reads ahead of a clip, the writes behind of an output.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// Where no thread can be started (no memory for one, the process limit reached), the jobs run
// at once on the caller's thread instead: slower, but the output is the same.
class Worker {
public:
    Worker();
    // Runs the jobs already given, then ends the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs job on the worker's thread (or, lacking one, now); the future gives its result or
    // throws its exception.
    template <typename Job>
    auto run(Job job) -> std::future<decltype(job())>
    {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto done = task->get_future();
        post([task] { (*task)(); });
        return done;
    }

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // declared last: it starts once the rest exists; none when it could not
};
