// iofloor.cpp -- wipes-iofloor: the input and output that a render of two Y4M clips into a
// third cannot avoid, done alone, for bench/pipeline.sh to time beside `wipes render`.
//
// usage: wipes-iofloor A B OUT BYTES [BLOCK]
// Reads A and B to their ends, one block of each in turn, and writes BYTES bytes to OUT (made
// afresh, as the render makes its output), each written block being the last one read of A.
// Nothing is parsed, converted or rendered: the time is that of the kernel's copies in and
// out of the page cache. BLOCK (default 128 KiB, the size cat uses) sets the block: small
// blocks stay in the processor's cache between the read and the write, which makes this the
// least any reads and writes of these files cost; a block of one frame is what a program
// that holds whole frames pays at the least.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace {

const size_t floorDefaultBlock = 128 << 10;

// Reads up to one block; 0 at the end. Exits on an error.
size_t readBlock(int fd, const char* name, std::vector<char>& block)
{
    size_t got = 0;
    while (got < block.size()) {
        ssize_t n = read(fd, block.data() + got, block.size() - got);
        if (n == 0)
            break;
        if (n < 0 && errno != EINTR) {
            fprintf(stderr, "wipes-iofloor: %s: cannot read: %s\n", name, strerror(errno));
            exit(1);
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return got;
}

void writeAll(int fd, const char* name, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno != EINTR) {
            fprintf(stderr, "wipes-iofloor: %s: cannot write: %s\n", name, strerror(errno));
            exit(1);
        }
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
}

int openOrExit(const char* name, int flags)
{
    int fd = open(name, flags, 0666);
    if (fd < 0) {
        fprintf(stderr, "wipes-iofloor: %s: cannot open: %s\n", name, strerror(errno));
        exit(1);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    char *end = nullptr, *blockEnd = nullptr;
    const long long bytes = argc == 5 || argc == 6 ? strtoll(argv[4], &end, 10) : -1;
    const long block = argc == 6 ? strtol(argv[5], &blockEnd, 10) : static_cast<long>(floorDefaultBlock);
    if (bytes < 0 || *end != 0 || (blockEnd && *blockEnd != 0) || block <= 0) {
        fprintf(stderr, "usage: wipes-iofloor A B OUT BYTES [BLOCK]\n");
        return 2;
    }
    const size_t floorBlock = static_cast<size_t>(block);
    const int a = openOrExit(argv[1], O_RDONLY), b = openOrExit(argv[2], O_RDONLY);
    const int out = openOrExit(argv[3], O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> blockA(floorBlock), blockB(floorBlock);
    unsigned long long left = static_cast<unsigned long long>(bytes);
    bool moreA = true, moreB = true;
    while (moreA || moreB || left > 0) {
        if (moreA)
            moreA = readBlock(a, argv[1], blockA) > 0;
        if (moreB)
            moreB = readBlock(b, argv[2], blockB) > 0;
        const size_t n = left < floorBlock ? static_cast<size_t>(left) : floorBlock;
        writeAll(out, argv[3], blockA.data(), n);
        left -= n;
    }
    if (close(out) != 0) {
        fprintf(stderr, "wipes-iofloor: %s: cannot write: %s\n", argv[3], strerror(errno));
        return 1;
    }
    return 0;
}
