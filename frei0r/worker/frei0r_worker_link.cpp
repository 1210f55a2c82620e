// frei0r_worker_link.cpp -- the worker's channel and fields on POSIX: descriptors the module put
// in place before it started the worker.
#include "frei0r_worker_link.h"

#include <errno.h>
#include <malloc.h>
#include <sys/mman.h>
#include <time.h>

#include "frei0r_protocol.h"
#include "wipes_error.h"
#include "wipes_fd.h"

namespace {

// Largest block glibc hands out from the heap before mapping a fresh one (see host/commands/main.cpp:
// the plug-ins' work pictures stay in the heap instead of faulting in anew every frame).
const int linkTrimThreshold = 256 << 20;

}  // namespace

bool linkStart(int, char**, std::string&)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, linkTrimThreshold);
    return true;
}

bool linkRead(void* data, size_t size)
{
    return fdReadAll(frei0rChannelFd, data, size);
}

bool linkWrite(const void* data, size_t size)
{
    return fdWriteAll(frei0rChannelFd, data, size);
}

uint8_t* linkMapFields(size_t bytes, std::string& problem)
{
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, frei0rFramesFd, 0);
    if (m == MAP_FAILED) {
        problem = errorText(errno);
        return nullptr;
    }
    return static_cast<uint8_t*>(m);
}

void linkUnmapFields(uint8_t* fields, size_t bytes)
{
    munmap(fields, bytes);
}

uint64_t linkNowMicroseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}
