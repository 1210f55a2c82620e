// iat_hook.h -- replaces entries of a loaded module's import address table, so a test can watch
// (and forward) the calls that module makes into a system DLL.
#pragma once
#include <windows.h>

// Points `module`'s import of `function` from `library` (case-insensitive) at `replacement`;
// returns the address it held, or null when the module imports no such function.
void* iatReplace(HMODULE module, const char* library, const char* function, void* replacement);
