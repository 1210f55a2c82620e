// frei0r_platform.cpp -- a module's file, shared fields and worker on POSIX: the fields in a
// memfd, the worker started by posix_spawn with a socket pair's end and the memfd on the
// descriptors frei0r_protocol.h names.
#include "frei0r_platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "frei0r_protocol.h"

// Finds the worker's folder, gives the worker shared memory and a stream socket, and turns its
// replies, its silence or its end into results. The PlatformFields come first, since start()
// passes their descriptor to the child; frame data then lies in the mapping while records cross
// the channel. A positive pid means a worker is held: kill(), or an awaitEnd() that saw the end,
// reaps it, zeroes pid and closes the channel, and start() expects that state because it
// overwrites both.
extern char** environ;

const char platformWorkerPath[] = "/bin/wipes-frei0r-worker";
const char platformPluginFolder[] = "/plugins";
const char platformSeparator[] = "/";
const char platformPluginSuffix[] = ".so";

namespace {

// Where the worker's descriptors wait during the spawn: above frei0rChannelFd and
// frei0rFramesFd.
const int platformSpawnFdBase = 10;

std::string platformErrno(const std::string& what, int error)
{
    return what + ": " + strerror(error);
}

// Monotonic, so that setting the system's clock neither shortens nor stretches a wait: 5 s and
// 250000000 ns give 5250.
int64_t platformNowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

std::string platformModuleFolder()
{
    Dl_info info;
    // Looks up the loaded object that contains this very function, which gives the module's file
    // and not the host's program.
    if (dladdr(reinterpret_cast<void*>(&platformModuleFolder), &info) == 0 || !info.dli_fname)
        return ".";
    char resolved[PATH_MAX];
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string platformModuleSide()
{
    const std::string folder = platformModuleFolder();
    // The order decides when both folders hold an executable worker: wipes-i386 wins. For a module
    // in /b/frei0r the second try is /b/frei0r/..
    for (const char* side : {"/wipes-i386", "/.."})
        if (access((folder + side + platformWorkerPath).c_str(), X_OK) == 0)
            return folder + side;
    return folder + "/wipes-i386";
}

struct PlatformFields::System {
    int fd = -1;
};

PlatformFields::PlatformFields(size_t bytes) : system_(std::make_unique<System>()), bytes_(bytes)
{
    system_->fd = memfd_create("wipes-frei0r-fields", MFD_CLOEXEC);
    // A new memfd is empty; without this length, touching the mapped pages would raise SIGBUS.
    if (system_->fd < 0 || ftruncate(system_->fd, static_cast<off_t>(bytes)) != 0) {
        problem_ = platformErrno("cannot make the shared fields", errno);
        return;
    }
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, system_->fd, 0);
    if (m == MAP_FAILED) {
        problem_ = platformErrno("cannot map the shared fields", errno);
        return;
    }
    // Set only once both steps have succeeded, so data_ stays null after either failure and the
    // destructor unmaps nothing.
    data_ = static_cast<uint8_t*>(m);
}

PlatformFields::~PlatformFields()
{
    if (data_)
        munmap(data_, bytes_);
    if (system_->fd >= 0)
        close(system_->fd);
}

struct PlatformWorker::System {
    pid_t pid = 0;
    int channel = -1;
    void closeChannel()
    {
        if (channel >= 0)
            close(channel);
        // Forgetting the number makes a second call harmless; the host may since have been given
        // the same descriptor for something else.
        channel = -1;
    }
};

PlatformWorker::PlatformWorker() : system_(std::make_unique<System>()) {}

PlatformWorker::~PlatformWorker()
{
    kill();
}

bool PlatformWorker::running() const
{
    return system_->pid > 0;
}

int64_t PlatformWorker::id() const
{
    return system_->pid;
}

bool PlatformWorker::start(const std::string& program, const PlatformFields& fields, std::string& problem)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        problem = platformErrno("cannot make the worker's channel", errno);
        return false;
    }
    // The worker's ends first go to descriptors above every target, so that no dup2 of the
    // spawn replaces one of them before it has been moved into place.
    const int channel = fcntl(pair[1], F_DUPFD_CLOEXEC, platformSpawnFdBase);
    const int frames = fcntl(fields.system().fd, F_DUPFD_CLOEXEC, platformSpawnFdBase);
    close(pair[1]);
    if (channel < 0 || frames < 0) {
        // Kept before the closes below, which may change errno.
        const int error = errno;
        for (int fd : {channel, frames, pair[0]})
            if (fd >= 0)
                close(fd);
        problem = platformErrno("cannot hand the worker its descriptors", error);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on its target, so these two survive the exec while the
    // high-numbered originals close.
    posix_spawn_file_actions_adddup2(&actions, channel, frei0rChannelFd);
    posix_spawn_file_actions_adddup2(&actions, frames, frei0rFramesFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Sends what the worker prints to standard error, keeping it out of the host's own standard
    // output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number and does not report it through errno.
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the worker's end left open, recv would never see end of file when the
    // worker goes.
    close(channel);
    close(frames);
    if (error != 0) {
        close(pair[0]);
        problem = platformErrno("cannot start the worker " + program, error);
        return false;
    }
    system_->pid = pid;
    system_->channel = pair[0];
    return true;
}

// MSG_NOSIGNAL turns a write to a vanished worker into an error; the SIGPIPE it would otherwise
// raise ends the host by default.
PlatformWorker::Transfer PlatformWorker::send(const void* data, size_t size, int32_t)
{
    // The records are far smaller than the socket's buffer: a send does not wait.
    if (::send(system_->channel, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return Transfer::ended;
    return Transfer::done;
}

PlatformWorker::Transfer PlatformWorker::receive(void* data, size_t size, int32_t ms)
{
    size_t got = 0;
    // One deadline covers the whole record: of 100 ms, a first piece arriving after 60 leaves 40
    // for the rest.
    const int64_t until = platformNowMs() + ms;
    while (got < size) {
        int64_t left = until - platformNowMs();
        pollfd p{system_->channel, POLLIN, 0};
        // Once the time is up poll is skipped, as a negative timeout would make it wait without
        // end.
        int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return Transfer::timedOut;
        ssize_t k = recv(system_->channel, static_cast<char*>(data) + got, size - got, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return Transfer::ended;
        got += static_cast<size_t>(k);
    }
    return Transfer::done;
}

std::string PlatformWorker::awaitEnd(int32_t ms)
{
    if (system_->pid <= 0)
        return "the worker has ended";
    int status = 0;
    pid_t r;
    const int64_t until = platformNowMs() + ms;
    // Checks at least once, even with ms 0, then about every millisecond until the deadline.
    while ((r = waitpid(system_->pid, &status, WNOHANG)) == 0 && platformNowMs() < until)
        usleep(1000);
    if (r != system_->pid)
        return "";
    // The process is reaped and its id may be reused, so kill() must not signal it any more.
    system_->pid = 0;
    system_->closeChannel();
    if (WIFSIGNALED(status))
        return "the worker ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "the worker ended with status " + std::to_string(WEXITSTATUS(status));
}

void PlatformWorker::kill()
{
    if (system_->pid > 0) {
        int status;
        ::kill(system_->pid, SIGKILL);
        // Reaps the killed process, which would otherwise stay as a zombie for as long as the host
        // runs.
        waitpid(system_->pid, &status, 0);
        system_->pid = 0;
    }
    system_->closeChannel();
}
