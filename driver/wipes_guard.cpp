// wipes_guard.cpp -- signal handlers that clean up temporary files and report crashes.
//
// The handlers use only async-signal-safe calls (kill, waitpid, unlink, write, _exit, pause)
// on static buffers. The program's other threads (a clip's reads, an output's writes) keep the
// stopping signals blocked, so those arrive on the main thread; a crash is handled on the
// thread that crashed, and the first thread to end the program does it alone.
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
static char guardStack[guardStackSize];  // the main thread's; other threads' are in GuardThread

static char guardTemps[guardSlots][guardPathMax];
static volatile int guardChildren[guardSlots];
// Each thread's own: a crash on a reading or writing thread is not the plug-in's.
static thread_local char guardNow[guardPathMax];
// Set by the first handler that ends the program; a crash or stop on another thread meanwhile
// waits for that handler's _exit instead of racing it.
static volatile int guardEnding = 0;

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

// Whether the calling handler is the first to end the program; any other waits for that one.
static void guardEndAlone()
{
    if (__atomic_exchange_n(&guardEnding, 1, __ATOMIC_SEQ_CST) == 0)
        return;
    for (;;)
        pause();
}

static void guardStop(int signal)
{
    guardEndAlone();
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
    guardEndAlone();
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

static void guardUseStack(char* stack, size_t size)
{
    stack_t alternate = {};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
}

GuardThread::GuardThread()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : guardStops)
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    guardUseStack(stack_, sizeof stack_);
}

GuardThread::~GuardThread()
{
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

void guardInstall()
{
    guardUseStack(guardStack, sizeof guardStack);
    struct sigaction stop = {}, crash = {};
    stop.sa_handler = guardStop;
    crash.sa_handler = guardCrash;
    crash.sa_flags = SA_ONSTACK;
    // A stop arriving while a crash is handled (or the other way round) waits for the handler.
    // A crash in the crash handler itself, its signal blocked there, ends the program at once.
    for (struct sigaction* a : {&stop, &crash}) {
        sigemptyset(&a->sa_mask);
        for (int s : guardStops)
            sigaddset(&a->sa_mask, s);
    }
    for (int s : guardCrashes)
        sigaddset(&crash.sa_mask, s);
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
