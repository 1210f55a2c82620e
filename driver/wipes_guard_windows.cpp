// wipes_guard_windows.cpp -- a plug-in's crash in a Windows program of the driver: one line
// naming what ran, and the process ends with the exception's code, which its parent reads;
// no error box waits for a user.
#include "wipes_guard.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace {

// What the calling thread's plug-in is doing, as guardContext last set it ("" when nothing).
enum { guardContextMax = 512 };
thread_local char guardNow[guardContextMax];

LONG WINAPI guardCrashed(EXCEPTION_POINTERS* e)
{
    const DWORD code = e && e->ExceptionRecord ? e->ExceptionRecord->ExceptionCode : 0;
    char line[guardContextMax + 64];
    snprintf(line, sizeof line, "%s%sexception 0x%08lx\n", guardNow, guardNow[0] ? ": " : "",
             static_cast<unsigned long>(code));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void guardInstall()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(guardCrashed);
}

void guardContext(const char* text)
{
    if (text == nullptr) {
        guardNow[0] = 0;
        return;
    }
    strncpy(guardNow, text, guardContextMax - 1);
}
