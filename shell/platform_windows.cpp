// platform_windows.cpp -- the plug-in DLL's entry point. On Windows the memory services are the
// kernel's own (platform.h includes windows.h), so what remains is the handler Windows calls
// as the library attaches to and detaches from the process.
#include "platform.h"
#include "shell.h"

// The DLL is linked without the C runtime's start-up code, so this is the entry point itself
// (shell/windows.cmake): nothing runs before it, and no constructor or exit handler exists to
// run. On process detach the code block and then the data block are decommitted; every other
// reason does nothing. Loading never fails.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        shellUnload();
    return TRUE;
}
