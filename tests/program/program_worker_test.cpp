// program_worker_test.cpp -- the thread that reads a clip ahead or writes an output behind:
// jobs run in the order given, results and errors come back through their futures, the jobs
// given are run before the thread ends, and the thread is one the crash guard covers.
#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <vector>

#include "media/worker.h"

TEST(Worker, RunsJobsInOrderOnItsOwnThread)
{
    Worker worker;
    std::vector<int> order;  // touched only by the worker until the last future is ready
    std::vector<std::future<std::thread::id>> done;
    for (int i = 0; i < 50; i++)
        done.push_back(worker.run([&order, i] {
            order.push_back(i);
            return std::this_thread::get_id();
        }));
    for (auto& d : done)
        EXPECT_NE(d.get(), std::this_thread::get_id());
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(Worker, ErrorsComeBackThroughTheFutureAndLaterJobsStillRun)
{
    Worker worker;
    auto failed = worker.run([]() -> bool { throw std::runtime_error("frame 3 is truncated"); });
    auto next = worker.run([] { return 7; });
    try {
        failed.get();
        ADD_FAILURE() << "the job's error was not thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "frame 3 is truncated");
    }
    EXPECT_EQ(next.get(), 7);
}

TEST(Worker, EndsOnlyAfterTheJobsGiven)
{
    int ran = 0;
    {
        Worker worker;
        for (int i = 0; i < 10; i++)
            worker.run([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ran++;
            });
    }
    EXPECT_EQ(ran, 10);
}

// A stop sent to the program must reach the main thread, where GuardHold can hold it off while
// a temporary file is made; a stack overflow on the worker needs a handler stack of its own.
TEST(Worker, ThreadLeavesStopsToTheMainThreadAndHasACrashStack)
{
    struct Seen {
        sigset_t mask;
        stack_t stack;
    };
    Worker worker;
    Seen seen = worker
                    .run([] {
                        Seen s;
                        pthread_sigmask(SIG_BLOCK, nullptr, &s.mask);
                        sigaltstack(nullptr, &s.stack);
                        return s;
                    })
                    .get();
    for (int stop : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_TRUE(sigismember(&seen.mask, stop)) << strsignal(stop);
    EXPECT_FALSE(seen.stack.ss_flags & SS_DISABLE);
    EXPECT_GE(seen.stack.ss_size, static_cast<size_t>(MINSIGSTKSZ));

    // The thread that started the worker has its mask as it was.
    sigset_t here;
    pthread_sigmask(SIG_BLOCK, nullptr, &here);
    EXPECT_FALSE(sigismember(&here, SIGINT));
}
