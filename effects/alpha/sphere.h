// sphere.h -- the code shared by the globe map modules sphere1 and sphere2.
//
// The two modules differ only in their packed map. The including module defines first
//   spherePacked      the map as one zlib stream (bytes), and
//   spherePackedSize  its length in bytes (32-bit unsigned),
// both extern "C", and gets from here the unpacked map pointer alphaMap, sphereMapSize,
// sphereUnpack and sphereFree. Every plug-in carries exactly one of the two modules.
#pragma once
#include <stdlib.h>
#include <zlib.h>

#include "alpha.h"

#if !ALPHA_MAP_UNPACKED
#error "the globe modules need the pointer form of alphaMap (ALPHA_MAP_UNPACKED)"
#endif

// The unpacked map, a heap buffer owned by this module; null while none is installed
// (C linkage from its declaration in alpha.h).
uint8_t* alphaMap = nullptr;

extern "C" const uint32_t sphereMapSize = alphaMapSize;

// Installs the unpacked map unless one is installed already, and returns the installed map
// (null if there is none). The buffer comes from malloc. A stream that does not inflate to
// exactly sphereMapSize bytes, or a decompressor out of memory, installs nothing and releases
// the buffer.
extern "C" uint8_t* sphereUnpack(void)
{
    if (alphaMap != nullptr)
        return alphaMap;
    uLongf length = sphereMapSize;
    uint8_t* map = static_cast<uint8_t*>(malloc(length));
    if (map == nullptr)
        return alphaMap;
    if (uncompress(map, &length, spherePacked, spherePackedSize) != Z_OK ||
        length != sphereMapSize) {
        free(map);
        return alphaMap;
    }
    alphaMap = map;
    return alphaMap;
}

// Releases the installed map, if any; afterwards none is installed.
extern "C" void sphereFree(void)
{
    if (alphaMap != nullptr)
        free(alphaMap);
    alphaMap = nullptr;
}
