// recording_platform.h -- the shell tests' platform interface (tests/shell/fake_platform.h) over the
// real Windows memory services: the calls a module makes through its import table are logged
// and passed on to the kernel, and an allocation can be refused on request. Installed in this
// program at start; recordingInstall puts it under a loaded plug-in DLL as well.
#pragma once
#include <windows.h>

#include <vector>

#include "fake_platform.h"

namespace recording {

// What fake::Call leaves out, at the same index as the call in fake::calls().
struct Detail {
    DWORD allocationType;   // alloc: the type asked for
    HANDLE flushProcess;    // flush: the process handle given
    bool oldProtectionGiven;// protect: a variable for the old protection was passed
    DWORD oldProtection;    // protect: what the kernel reported
    BOOL result;            // the kernel's answer (non-zero / non-null for success)
};
const std::vector<Detail>& details();

// Hooks the five services in `module`'s imports from kernel32; false unless all were found.
bool install(HMODULE module);

// Whether the hooks went into this program at start.
bool installedHere();

}  // namespace recording
