// wipes_guard.h -- what the program does when it is stopped or a plug-in crashes: temporary
// outputs are removed, and a crash is reported in one line naming the plug-in and position.
//
// The Windows build of the driver (the frei0r worker's) has guardInstall and guardContext alone,
// in wipes_guard_windows.cpp: a crash there ends the process with the exception's code.
#pragma once

#include <stddef.h>

#if !defined(_WIN32)
#include <signal.h>

// The crash handler's stack, in bytes: a plug-in that overflows its thread's stack leaves none
// there for the handler. Several pages over the minimum, for the calls the handler makes.
enum { guardStackSize = 64 * 1024 };

// Holds off the stopping signals while a temporary file or child is made and entered, so that
// none can slip between the two.
class GuardHold {
public:
    GuardHold();
    ~GuardHold();

private:
    sigset_t saved_;
};

// Held by each thread the program starts besides the main one, for as long as it runs: the
// stopping signals stay blocked on it (start it under a GuardHold, so that it begins with them
// blocked), so that they reach the main thread, where GuardHold can hold them off; and the
// crash handler gets a stack of its own on this thread too.
class GuardThread {
public:
    GuardThread();
    ~GuardThread();
    GuardThread(const GuardThread&) = delete;
    GuardThread& operator=(const GuardThread&) = delete;

private:
    char stack_[guardStackSize];
};

#endif  // !_WIN32

// Installs the handlers (SIGINT, SIGTERM, SIGHUP; SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, the crash handler on a stack of its own) and ignores SIGPIPE and SIGXFSZ, so that a
// closed pipe or a file past the size limit shows as a write error. Only SIGKILL can still
// leave a temporary file (.wipes-XXXXXX.EXT beside the output) behind.
void guardInstall();
#if !defined(_WIN32)
// A temporary file to remove if the program is stopped before it is renamed into place.
void guardTempAdd(const char* path);
void guardTempRemove(const char* path);
// A child process to stop (and wait for) before the temporary files are removed, so that
// none of them is written again afterwards.
void guardChildAdd(int pid);
void guardChildRemove(int pid);
// In a child forked from the program: forgets the parent's temporary files and children and
// takes the default actions of all signals back, so that stopping the child touches none of
// them.
void guardForget();
#endif  // !_WIN32
// What the calling thread is doing, for the message of a crash on that thread ("wipe_flap.so:
// rendering position 3"); null when no plug-in code runs.
void guardContext(const char* text);
