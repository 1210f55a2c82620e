// alpha_sphere_stream.cpp -- the globe modules' code (sphere.h) over a stream the test writes,
// under names of its own (streamUnpack, streamMap, ...) beside the real sphere1 and sphere2.
#include <stdint.h>

#define ALPHA_MAP_UNPACKED 1
#define alphaMap streamMap
#define sphereUnpack streamUnpack
#define sphereFree streamFree
#define sphereMapSize streamMapSize
#define spherePacked streamPacked
#define spherePackedSize streamPackedSize

#include "alpha_sphere_stream.h"

uint8_t streamPacked[streamCapacity];
uint32_t streamPackedSize = 0;

#include "sphere.h"
