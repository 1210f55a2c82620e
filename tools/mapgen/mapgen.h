// mapgen.h -- builds the transition maps (285 x 228 grey levels) and writes them as PGM files.
#pragma once
#include <cstdint>

#include "mapgenMaps.h"  // mapgenCount: the maps the plug-ins of plugins.table carry

enum {
    mapgenWidth = 285,
    mapgenHeight = 228,
    mapgenSize = mapgenWidth * mapgenHeight,
};

// The map names in plugins.table's order (sphere1, sphere2, liquid1, ...).
extern const char* const mapgenNames[mapgenCount];

// Fills out with the named map, row by row from the top. Returns 0, or -1 for an unknown name
// (out untouched). Every call gives the same bytes.
int mapgenBuild(const char* name, uint8_t out[mapgenSize]);

// Writes one map as a binary PGM (P5, 285 x 228, maxval 255). Returns 0, or -1 if the file
// cannot be written.
int mapgenWritePgm(const char* path, const uint8_t map[mapgenSize]);

// Builds every map and writes it as DIR/<name>.pgm. Returns 0, or -1 at the first failure.
int mapgenWritePgmDir(const char* dir);
