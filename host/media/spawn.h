// spawn.h -- child processes started from an argument vector (never through a shell),
// with their standard streams connected to pipes or files of the wipes program.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A running child. Descriptors the caller gets are the caller's to close.
struct Child {
    pid_t pid = -1;
    std::string program;
};

// Where one of the child's standard streams goes: -1 leaves it as the program's own. extra,
// when set, becomes the child's descriptor 3 (a second output, named pipe:3 to ffmpeg).
struct ChildStreams {
    int input = -1, output = -1, error = -1, extra = -1;
};

// Full path of program found on PATH, or "" when there is none.
std::string spawnFind(const std::string& program);
// Starts argv[0] (looked up on PATH) with the given streams; throws WipesError on failure.
Child spawnStart(const std::vector<std::string>& argv, ChildStreams streams);
// Waits for the child; its exit status, or 128 + signal when a signal ended it.
int spawnWait(Child& child);
