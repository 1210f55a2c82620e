// frei0r_worker_link_windows.cpp -- the worker's channel and fields on Windows: the module starts
// it as `wipes-frei0r-worker.exe PIPE MAPPING`, naming the pipe its requests and replies travel
// on and the file mapping holding the fields (frei0r_protocol.h). Both are opened by name, so
// that the worker inherits no handle of its module, nor of another instance's worker.
#include "frei0r_worker_link.h"

#include <windows.h>

#include "wipes_guard.h"

namespace {

HANDLE linkChannel = INVALID_HANDLE_VALUE;
HANDLE linkMapping = nullptr;

std::string linkSystemError(const char* what)
{
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

bool linkStart(int argc, char** argv, std::string& problem)
{
    // A plug-in that crashes ends the process with the exception's code, without an error box.
    guardInstall();
    if (argc != 3) {
        problem = "started without the pipe and the file mapping of its module";
        return false;
    }
    linkChannel = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (linkChannel == INVALID_HANDLE_VALUE) {
        problem = linkSystemError(("cannot open the pipe " + std::string(argv[1])).c_str());
        return false;
    }
    linkMapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, argv[2]);
    if (linkMapping == nullptr) {
        problem = linkSystemError(("cannot open the file mapping " + std::string(argv[2])).c_str());
        return false;
    }
    return true;
}

bool linkRead(void* data, size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(linkChannel, at, static_cast<DWORD>(size), &got, nullptr) || got == 0)
            return false;
        at += got, size -= got;
    }
    return true;
}

bool linkWrite(const void* data, size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(linkChannel, at, static_cast<DWORD>(size), &put, nullptr) || put == 0)
            return false;
        at += put, size -= put;
    }
    return true;
}

uint8_t* linkMapFields(size_t bytes, std::string& problem)
{
    void* m = MapViewOfFile(linkMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes);
    if (m == nullptr)
        problem = linkSystemError("MapViewOfFile failed");
    return static_cast<uint8_t*>(m);
}

void linkUnmapFields(uint8_t* fields, size_t)
{
    UnmapViewOfFile(fields);
}

uint64_t linkNowMicroseconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(now.QuadPart / frequency.QuadPart * 1000000 +
                                 now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}
