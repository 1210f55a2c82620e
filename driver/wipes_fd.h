// wipes_fd.h -- whole reads and writes on a file descriptor, through short transfers and
// interrupted calls.
#pragma once
#include <stddef.h>

// Reads exactly size bytes into data; false at the end of the stream before them, or on an error
// (errno tells which).
bool fdReadAll(int fd, void* data, size_t size);
// Writes all size bytes of data; false on an error (errno tells which).
bool fdWriteAll(int fd, const void* data, size_t size);
