// fd_test.cpp -- whole reads and writes through a pipe whose transfers come short and are
// interrupted by a signal, and the two ways they end early.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "wipes_fd.h"

namespace {

std::vector<uint8_t> patternBytes(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

volatile sig_atomic_t interruptions = 0;
void countInterruption(int)
{
    interruptions = interruptions + 1;
}

// A timer whose signal, caught without SA_RESTART, interrupts this thread's blocked reads and
// writes every half millisecond: they return EINTR, or the bytes moved so far.
class Interrupter {
public:
    Interrupter()
    {
        struct sigaction a = {};
        a.sa_handler = countInterruption;
        sigemptyset(&a.sa_mask);
        sigaction(SIGALRM, &a, &saved_);
        itimerval t = {{0, 500}, {0, 500}};
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~Interrupter()
    {
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }

private:
    struct sigaction saved_;
};

// The helper thread leaves the timer's signal to the thread under test.
void blockAlarm()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        for (int e : ends)
            if (e >= 0)
                close(e);
    }
    void closeEnd(int i)
    {
        close(ends[i]);
        ends[i] = -1;
    }
};

// A closed pipe shows as a write error (EPIPE), so that a side left alone by a failing test
// ends instead of waiting, and the write test below sees the error.
class Fd : public testing::Test {
protected:
    void SetUp() override { saved_ = signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { signal(SIGPIPE, saved_); }

private:
    void (*saved_)(int) = SIG_DFL;
};

TEST_F(Fd, ReadsAWholeBlockThatArrivesInPiecesWhileInterrupted)
{
    const std::vector<uint8_t> sent = patternBytes(1 << 20);
    Pipe p;
    std::thread writer([&] {
        blockAlarm();
        for (size_t at = 0; at < sent.size(); at += 7777) {
            size_t n = std::min<size_t>(7777, sent.size() - at);
            if (write(p.ends[1], sent.data() + at, n) != static_cast<ssize_t>(n))
                return;  // the reader gave up
            usleep(20);
        }
    });
    std::vector<uint8_t> got(sent.size());
    interruptions = 0;
    bool whole;
    {
        Interrupter timer;
        whole = fdReadAll(p.ends[0], got.data(), got.size());
    }
    p.closeEnd(0);
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(got, sent);
    EXPECT_GT(interruptions, 0) << "the reads were never interrupted";
}

TEST_F(Fd, WritesAWholeBlockThatGoesOutInPiecesWhileInterrupted)
{
    const std::vector<uint8_t> sent = patternBytes(8 << 20);  // many times a pipe's buffer
    Pipe p;
    std::vector<uint8_t> got;
    std::thread reader([&] {
        blockAlarm();
        uint8_t buffer[5000];
        ssize_t n;
        while ((n = read(p.ends[0], buffer, sizeof buffer)) > 0) {
            got.insert(got.end(), buffer, buffer + n);
            usleep(5);
        }
    });
    interruptions = 0;
    bool whole;
    {
        Interrupter timer;
        whole = fdWriteAll(p.ends[1], sent.data(), sent.size());
    }
    p.closeEnd(1);
    reader.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(got, sent);
    EXPECT_GT(interruptions, 0) << "the writes were never interrupted";
}

TEST_F(Fd, ReadIsFalseWhenTheStreamEndsBeforeTheBlock)
{
    Pipe p;
    const std::vector<uint8_t> sent = patternBytes(10);
    ASSERT_EQ(write(p.ends[1], sent.data(), sent.size()), 10);
    p.closeEnd(1);
    std::vector<uint8_t> got(20, 0xEE);
    errno = 0;
    EXPECT_FALSE(fdReadAll(p.ends[0], got.data(), got.size()));
    EXPECT_EQ(errno, 0) << "the end of the stream is no error";
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin())) << "the bytes that came are kept";
    EXPECT_TRUE(fdReadAll(p.ends[0], got.data(), 0)) << "nothing to read is whole";
}

TEST_F(Fd, WriteIsFalseWithErrnoWhenNothingReads)
{
    Pipe p;
    p.closeEnd(0);
    const std::vector<uint8_t> sent = patternBytes(100);
    errno = 0;
    EXPECT_FALSE(fdWriteAll(p.ends[1], sent.data(), sent.size()));
    EXPECT_EQ(errno, EPIPE);
}

}  // namespace
