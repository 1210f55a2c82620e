// wipes_fd.cpp -- whole reads and writes on a file descriptor.
#include "wipes_fd.h"

#include <errno.h>
#include <stdint.h>
#include <unistd.h>

// Loops until the whole count has been moved, since read and write may transfer less than asked; a
// size of 0 succeeds without a call.
bool fdReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the stream, for which read sets no errno.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool fdWriteAll(int fd, const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
