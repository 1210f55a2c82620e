// wipes_library_windows.cpp -- shared libraries through LoadLibrary, the program's file from
// GetModuleFileName; UTF-8 paths turned into the system's UTF-16 ones and back.
#include "wipes_library.h"

#include <stdlib.h>
#include <windows.h>

#include <vector>

namespace {

std::wstring libraryWide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string libraryUtf8(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return "";
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

}  // namespace

void* libraryOpen(const std::string& path, std::string& why)
{
    // A plug-in's own imports (the host libraries) are those the program has loaded already;
    // the altered search order looks beside the plug-in, not the current folder, for others.
    // No error box for a file that cannot be read: the caller reports it.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(libraryWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetErrorMode(mode);
    if (library == nullptr) {
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        why = text ? libraryUtf8(text) : "";
        LocalFree(text);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
            why.pop_back();
        why = "LoadLibrary failed with error " + std::to_string(error) + (why.empty() ? "" : " (" + why + ")");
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
            return libraryUtf8(path.data());
        path.resize(path.size() * 2);
    }
}

std::string libraryRealPath(const std::string& path)
{
    const std::wstring wide = libraryWide(path);
    wchar_t* full = GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? nullptr : _wfullpath(nullptr, wide.c_str(), 0);
    if (full == nullptr)
        return path;
    std::string resolved = libraryUtf8(full);
    free(full);
    return resolved;
}
