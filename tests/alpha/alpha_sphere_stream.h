// alpha_sphere_stream.h -- the test's own instance of the globe modules' code: a stream buffer
// the test fills and the unpack and release functions reading it.
#pragma once
#include <stdint.h>

enum { streamCapacity = 100000 };

extern "C" {
extern uint8_t streamPacked[streamCapacity];
extern uint32_t streamPackedSize;
extern uint8_t* streamMap;
uint8_t* streamUnpack(void);
void streamFree(void);
}
