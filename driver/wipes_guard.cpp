// wipes_guard.cpp -- signal handlers that clean up temporary files and report crashes.
//
// The handlers use only async-signal-safe calls (kill, waitpid, unlink, write, _exit) on static
// buffers.
#include "wipes_guard.h"

#include <signal.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

enum { guardSlots = 16, guardPathMax = 4096 };

// The signals that stop the program, and those that mean it (or a plug-in) crashed.
static const int guardStops[] = {SIGINT, SIGTERM, SIGHUP};
static const int guardCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
static const int guardSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGXFSZ};
// The crash handler's own stack: a plug-in that overflows the main stack leaves none there
// for the handler. Several pages over the minimum, for the calls the handler makes.
static const size_t guardStackSize = 64 * 1024;
static char guardStack[guardStackSize];

static char guardTemps[guardSlots][guardPathMax];
static volatile int guardChildren[guardSlots];
static char guardNow[guardPathMax];

void guardTempAdd(const char* path)
{
    for (auto& slot : guardTemps) {
        if (slot[0] == 0) {
            strncpy(slot, path, guardPathMax - 1);
            return;
        }
    }
}

void guardTempRemove(const char* path)
{
    for (auto& slot : guardTemps)
        if (strcmp(slot, path) == 0)
            slot[0] = 0;
}

void guardChildAdd(int pid)
{
    for (auto& slot : guardChildren) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void guardChildRemove(int pid)
{
    for (auto& slot : guardChildren)
        if (slot == pid)
            slot = 0;
}

void guardContext(const char* text)
{
    if (text == nullptr) {
        guardNow[0] = 0;
        return;
    }
    strncpy(guardNow, text, guardPathMax - 1);
}

static void guardSay(const char* text)
{
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

static void guardRemoveTemps()
{
    for (auto& slot : guardChildren) {
        if (slot > 0) {
            kill(slot, SIGKILL);
            waitpid(slot, nullptr, 0);
        }
    }
    for (auto& slot : guardTemps)
        if (slot[0] != 0)
            unlink(slot);
}

static void guardStop(int signal)
{
    guardRemoveTemps();
    _exit(128 + signal);
}

static const char* guardSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic exception";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
    case SIGTRAP: return "breakpoint trap";
    default: return "signal";
    }
}

static void guardCrash(int signal)
{
    guardRemoveTemps();
    guardSay("wipes: ");
    guardSay(guardNow[0] ? guardNow : "internal error");
    guardSay(": crashed (");
    guardSay(guardSignalName(signal));
    guardSay(")\n");
    _exit(3);
}

GuardHold::GuardHold()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : guardStops)
        sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, &saved_);
}

GuardHold::~GuardHold()
{
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void guardInstall()
{
    stack_t stack = {};
    stack.ss_sp = guardStack;
    stack.ss_size = guardStackSize;
    sigaltstack(&stack, nullptr);
    struct sigaction stop = {}, crash = {};
    stop.sa_handler = guardStop;
    crash.sa_handler = guardCrash;
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
    // A stop arriving while a crash is handled (or the other way round) waits for the handler.
    for (struct sigaction* a : {&stop, &crash}) {
        sigemptyset(&a->sa_mask);
        for (int s : guardStops)
            sigaddset(&a->sa_mask, s);
    }
    for (int s : guardStops)
        sigaction(s, &stop, nullptr);
    for (int s : guardCrashes)
        sigaction(s, &crash, nullptr);
    // A closed pipe and a file grown past the size limit show as write errors, which the
    // program reports (and cleans up after) like any other.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void guardForget()
{
    for (auto& slot : guardTemps)
        slot[0] = 0;
    for (auto& slot : guardChildren)
        slot = 0;
    for (int s : guardSignals)
        signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
