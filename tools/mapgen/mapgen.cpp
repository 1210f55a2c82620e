// mapgen.cpp -- the list of transition maps, building one by name, and writing maps as PGM files.
#include "mapgen.h"

#include <cstdio>
#include <cstring>
#include <string>

// Looks a map up by name in two parallel tables, lets the matching builder fill the caller's
// buffer, and saves such buffers as PGM files, singly or all in turn.
const char* const mapgenNames[mapgenCount] = {MAPGEN_NAMES};

// Must keep the order of mapgenNames, since a name's index picks its builder.
static void (*const builders[mapgenCount])(uint8_t*) = {MAPGEN_BUILDERS};

int mapgenBuild(const char* name, uint8_t out[mapgenSize])
{
    for (int i = 0; i < mapgenCount; ++i) {
        if (std::strcmp(name, mapgenNames[i]) == 0) {
            builders[i](out);
            return 0;
        }
    }
    return -1;
}

int mapgenWritePgm(const char* path, const uint8_t map[mapgenSize])
{
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return -1;
    }
    bool ok = std::fprintf(file, "P5\n%d %d\n255\n", mapgenWidth, mapgenHeight) > 0 &&
              std::fwrite(map, 1, mapgenSize, file) == (size_t)mapgenSize;
    // fclose comes first so that the file is closed even after a failed write; its own failure,
    // such as an unflushed buffer, also gives -1.
    return (std::fclose(file) == 0 && ok) ? 0 : -1;
}

int mapgenWritePgmDir(const char* dir)
{
    // Static keeps these 285 * 228 = 64980 bytes off the stack, so concurrent calls would share
    // them.
    static uint8_t map[mapgenSize];
    for (int i = 0; i < mapgenCount; ++i) {
        mapgenBuild(mapgenNames[i], map);
        std::string path = std::string(dir) + "/" + mapgenNames[i] + ".pgm";
        // fopen creates no directories, so dir must exist; maps written before a failure stay on
        // disk.
        if (mapgenWritePgm(path.c_str(), map) != 0) {
            return -1;
        }
    }
    return 0;
}
