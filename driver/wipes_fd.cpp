// wipes_fd.cpp -- whole reads and writes on a file descriptor.
#include "wipes_fd.h"

#include <errno.h>
#include <stdint.h>
#include <unistd.h>

// Moves size bytes at p through step (read or write) until all have gone: a short transfer
// goes on from where it stopped, an interrupted one is tried again. False at the end of the
// stream (a transfer of 0 bytes) or on an error.
template <typename Byte, typename Step>
static bool fdAll(int fd, Byte* p, size_t size, Step step)
{
    while (size > 0) {
        ssize_t n = step(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool fdReadAll(int fd, void* data, size_t size)
{
    return fdAll(fd, static_cast<uint8_t*>(data), size, read);
}

bool fdWriteAll(int fd, const void* data, size_t size)
{
    return fdAll(fd, static_cast<const uint8_t*>(data), size, write);
}
