// spawn.cpp -- starting and waiting for child processes with posix_spawnp.
#include "media/spawn.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "wipes_error.h"
#include "wipes_guard.h"

// Finds programs on PATH, launches them with chosen descriptors, and collects their exit status. A
// launched child's pid is registered with the guard and stays so until the wait has reaped it, so
// each successful start needs a matching wait. The lookup is separate: starting does its own PATH
// search through posix_spawnp.
extern char** environ;

std::string spawnFind(const std::string& program)
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // Using <= lets a trailing colon yield one last empty entry: "/bin:" has size 5, so at = 5
    // still runs and tries the current folder.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st;
        // Folders can pass X_OK too, hence the regular-file test.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return "";
}

Child spawnStart(const std::vector<std::string>& argv, ChildStreams streams)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the vector by this null; the pointers borrow argv's strings,
    // which outlive the call.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[4] = {0, 1, 2, 3};
    const int sources[4] = {streams.input, streams.output, streams.error, streams.extra};
    for (int i = 0; i < 4; i++)
        if (sources[i] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);

    // The child starts with no signal held and SIGPIPE at its default (ours is ignored).
    // SIGXFSZ stays ignored, so that an ffmpeg writing past the file-size limit gets a write
    // error and says so, as it does for a full disk.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the mask and default set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    Child child;
    child.program = argv[0];
    GuardHold hold;
    int rc = posix_spawnp(&child.pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0)
        throw WipesError(argv[0], "cannot be started: " + errorText(rc));
    guardChildAdd(child.pid);
    return child;
}

int spawnWait(Child& child)
{
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        // An interrupted wait is retried; other failures return 127.
        if (errno != EINTR)
            return 127;
    }
    guardChildRemove(child.pid);
    child.pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // For example, SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
