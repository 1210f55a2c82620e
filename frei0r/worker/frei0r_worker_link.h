// frei0r_worker_link.h -- the worker's ends of what its module handed it: the channel of
// requests and replies and the shared fields (frei0r_protocol.h). frei0r_worker_link.cpp takes
// them as the POSIX module hands them (descriptors frei0rChannelFd and frei0rFramesFd),
// frei0r_worker_link_windows.cpp as the Windows module does (a pipe and a file mapping named on
// the command line).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// Takes the channel from the process's start (its arguments, argc and argv as main has them)
// and sets the process up for rendering; false, with problem saying why, when the module handed
// it nothing usable.
bool linkStart(int argc, char** argv, std::string& problem);

// Reads one whole record of size bytes; false when the module's end is gone (or the read fails).
bool linkRead(void* data, size_t size);
// Writes one whole record; false when it cannot be written.
bool linkWrite(const void* data, size_t size);

// The shared fields, the first bytes of them mapped: null with problem saying why when they
// cannot be mapped. linkUnmapFields gives a mapping back.
uint8_t* linkMapFields(size_t bytes, std::string& problem);
void linkUnmapFields(uint8_t* fields, size_t bytes);

// A steady clock, for the times the replies report.
uint64_t linkNowMicroseconds();
