// wipes_library.cpp -- shared libraries through dlopen, the program's file from /proc.
#include "wipes_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

void* libraryOpen(const std::string& path, std::string& why)
{
    // dlopen takes a name without '/' as a library to search for; a path is meant here.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        why = dlerror();
    return library;
}

void* librarySymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void libraryClose(void* library)
{
    dlclose(library);
}

std::string libraryProgramPath()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = 0;
    return exe;
}

std::string libraryRealPath(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? real : path;
}
