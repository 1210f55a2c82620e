// wipes_library.h -- the operating system's side of loading a plug-in: opening a shared library
// and finding its exports (dlopen on Linux, LoadLibrary on Windows), and where the running
// program's file lies. wipes_library.cpp is the POSIX side, wipes_library_windows.cpp the
// Windows one; paths are UTF-8 on both.
#pragma once
#include <string>

// Loads the library at path, its imports resolved at once; null when it cannot be loaded, and
// why says what the system answered.
void* libraryOpen(const std::string& path, std::string& why);
// The address of the export name of an open library; null when it has none.
void* librarySymbol(void* library, const char* name);
void libraryClose(void* library);

// The running program's file, "" when the system does not say.
std::string libraryProgramPath();
// path with links and "." or ".." resolved when it exists, else as it is.
std::string libraryRealPath(const std::string& path);
