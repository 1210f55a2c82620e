// mapgenMain.cpp -- wipes-mapgen: writes the transition maps for the build.
//
//   wipes-mapgen build DIR   every map as DIR/<name>.pgm; each raw map as DIR/<name>.inc (the
//                            64980 bytes as comma-separated decimals, to be #included into an
//                            array initialiser), each packed one (the globe plug-ins' maps) as
//                            DIR/<name>_packed.inc (the zlib stream of the map, level 9)
//   wipes-mapgen pgm DIR     every map as DIR/<name>.pgm only
#include "mapgen.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static int writeInc(const std::string& path, const uint8_t* bytes, size_t n)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        return -1;
    }
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
        const char* after = i + 1 == n ? "\n" : (i % 20 == 19 ? ",\n" : ",");
        ok = std::fprintf(file, "%u%s", bytes[i], after) > 0;
    }
    return (std::fclose(file) == 0 && ok) ? 0 : -1;
}

// compress2 at Z_BEST_COMPRESSION writes a zlib stream (RFC 1950) with a 32 KiB window, the
// maximum-compression header flag, no preset dictionary and the Adler-32 trailer.
static int writePacked(const std::string& path, const uint8_t* map)
{
    uLongf size = compressBound(mapgenSize);
    std::vector<Bytef> packed(size);
    if (compress2(packed.data(), &size, map, mapgenSize, Z_BEST_COMPRESSION) != Z_OK) {
        return -1;
    }
    return writeInc(path, packed.data(), size);
}

static int buildAll(const std::string& dir)
{
    static const bool packed[mapgenCount] = {MAPGEN_PACKED};
    static uint8_t map[mapgenSize];
    for (int i = 0; i < mapgenCount; ++i) {
        std::string name = mapgenNames[i];
        mapgenBuild(name.c_str(), map);
        std::string base = dir + "/" + name;
        int result = packed[i] ? writePacked(base + "_packed.inc", map) : writeInc(base + ".inc", map, mapgenSize);
        if (result != 0 || mapgenWritePgm((base + ".pgm").c_str(), map) != 0) {
            std::fprintf(stderr, "wipes-mapgen: cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "build") == 0) {
        return buildAll(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "pgm") == 0) {
        if (mapgenWritePgmDir(argv[2]) != 0) {
            std::fprintf(stderr, "wipes-mapgen: cannot write into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: wipes-mapgen build DIR | pgm DIR\n");
    return 2;
}
