// frei0r_bridge.cpp -- starting, driving and ending the worker of one frei0r instance.
#include "frei0r_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "frei0r_protocol.h"
#include "yuv8Alloc.h"

extern char** environ;

namespace {

// How long a worker asked to close may take before it is killed.
const int32_t bridgeCloseWaitMs = 1000;

// Where the worker's descriptors wait during the spawn: above frei0rChannelFd and
// frei0rFramesFd.
const int bridgeSpawnFdBase = 10;

std::string bridgeErrno(const char* what, int error)
{
    return std::string(what) + ": " + strerror(error);
}

int64_t bridgeNowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Copies text into a fixed field, NUL-terminated; false when it does not fit.
bool bridgeCopyText(char* field, size_t size, const std::string& text)
{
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
    framesFd_ = memfd_create("wipes-frei0r-fields", MFD_CLOEXEC);
    if (framesFd_ < 0 || ftruncate(framesFd_, static_cast<off_t>(2 * fieldBytes_)) != 0) {
        problem_ = bridgeErrno("cannot make the shared fields", errno);
        return;
    }
    void* m = mmap(nullptr, 2 * fieldBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, framesFd_, 0);
    if (m == MAP_FAILED) {
        problem_ = bridgeErrno("cannot map the shared fields", errno);
        return;
    }
    frames_ = static_cast<uint8_t*>(m);
}

Bridge::~Bridge()
{
    stop(true);
    if (frames_)
        munmap(frames_, 2 * fieldBytes_);
    if (framesFd_ >= 0)
        close(framesFd_);
}

bool Bridge::fail(const std::string& problem)
{
    problem_ = problem;
    stop(false);
    return false;
}

// The worker's end, once it has ended: by a signal or with an exit status.
std::string Bridge::endedHow()
{
    int status = 0;
    pid_t r;
    int64_t until = bridgeNowMs() + bridgeCloseWaitMs;
    while ((r = waitpid(pid_, &status, WNOHANG)) == 0 && bridgeNowMs() < until)
        usleep(1000);
    if (r != pid_)
        return "the worker stopped answering";
    pid_ = 0;
    if (WIFSIGNALED(status))
        return "the worker ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "the worker ended with status " + std::to_string(WEXITSTATUS(status));
}

// Ends the worker: a close request first when politely (the plug-in gets its close action),
// then a kill if it has not ended within the wait; it is always waited for.
void Bridge::stop(bool politely)
{
    if (pid_ > 0) {
        if (politely && channel_ >= 0) {
            Frei0rRequest r{};
            r.kind = frei0rClose;
            send(channel_, &r, sizeof r, MSG_NOSIGNAL);
            pollfd p{channel_, POLLIN, 0};
            int64_t until = bridgeNowMs() + bridgeCloseWaitMs;
            int status;
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (bridgeNowMs() >= until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                poll(&p, 1, 10);
                char drain[sizeof(Frei0rReply)];
                if (p.revents & POLLIN)
                    recv(channel_, drain, sizeof drain, MSG_DONTWAIT);
            }
        } else {
            int status;
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }
    if (channel_ >= 0)
        close(channel_);
    channel_ = -1;
}

bool Bridge::start(const std::string& worker)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return fail(bridgeErrno("cannot make the worker's channel", errno));
    // The worker's ends first go to descriptors above every target, so that no dup2 of the
    // spawn replaces one of them before it has been moved into place.
    const int channel = fcntl(pair[1], F_DUPFD_CLOEXEC, bridgeSpawnFdBase);
    const int frames = fcntl(framesFd_, F_DUPFD_CLOEXEC, bridgeSpawnFdBase);
    close(pair[1]);
    if (channel < 0 || frames < 0) {
        const int error = errno;
        for (int fd : {channel, frames, pair[0]})
            if (fd >= 0)
                close(fd);
        return fail(bridgeErrno("cannot hand the worker its descriptors", error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel, frei0rChannelFd);
    posix_spawn_file_actions_adddup2(&actions, frames, frei0rFramesFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(worker.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, worker.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel);
    close(frames);
    if (error != 0) {
        close(pair[0]);
        return fail(bridgeErrno(("cannot start the worker " + worker).c_str(), error));
    }
    pid_ = pid;
    channel_ = pair[0];
    opened_ = false;
    return true;
}

// Sends one request and waits for its reply within the timeout.
bool Bridge::request(uint32_t kind, const BridgeSettings& s, int32_t position)
{
    Frei0rRequest r{};
    r.kind = kind;
    r.width = width_, r.height = height_, r.length = s.length, r.position = position;
    if (!bridgeCopyText(r.path, sizeof r.path, s.plugin))
        return fail("the plug-in's path is longer than " + std::to_string(frei0rPathBytes - 1) + " bytes");
    if (!bridgeCopyText(r.option, sizeof r.option, s.option))
        return fail("the option " + s.option.substr(0, 16) + "... is longer than any option's name");
    if (send(channel_, &r, sizeof r, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof r))
        return fail(endedHow());

    Frei0rReply reply;
    size_t got = 0;
    const int64_t until = bridgeNowMs() + waitMs_;
    while (got < sizeof reply) {
        int64_t left = until - bridgeNowMs();
        pollfd p{channel_, POLLIN, 0};
        int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return fail("the worker gave no answer within " + std::to_string(waitMs_) + " ms");
        ssize_t k = recv(channel_, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return fail(endedHow());
        got += static_cast<size_t>(k);
    }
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
    if (pid_ == 0 && !start(s.worker))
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
