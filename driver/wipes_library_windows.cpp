// wipes_library_windows.cpp -- shared libraries through LoadLibrary, the program's file from
// GetModuleFileName; UTF-8 paths turned into the system's UTF-16 ones and back.
#include "wipes_library.h"

#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "wipes_windows_text.h"

void* libraryOpen(const std::string& path, std::string& why)
{
    // A plug-in's own imports (the host libraries) are those the program has loaded already;
    // the altered search order looks beside the plug-in, not the current folder, for others.
    // No error box for a file that cannot be read: the caller reports it.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(windowsWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetErrorMode(mode);
    if (library == nullptr) {
        const std::string said = windowsErrorText(error);
        why = "LoadLibrary failed with error " + std::to_string(error) + (said.empty() ? "" : " (" + said + ")");
    }
    return library;
}

void* librarySymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void libraryClose(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string libraryProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return "";
        if (n < path.size())
            return windowsUtf8(path.data());
        path.resize(path.size() * 2);
    }
}

std::string libraryRealPath(const std::string& path)
{
    const std::wstring wide = windowsWide(path);
    wchar_t* full = GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? nullptr : _wfullpath(nullptr, wide.c_str(), 0);
    if (full == nullptr)
        return path;
    std::string resolved = windowsUtf8(full);
    free(full);
    return resolved;
}
