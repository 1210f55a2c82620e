// command_maps.cpp -- `wipes maps DIR`: the six transition maps as PGM files, each named
// after the plug-in that carries it.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "commands/commands.h"
#include "mapgen.h"
#include "media/output.h"
#include "wipes_error.h"

// A binary PGM: "P5", width, height, the largest value, then the rows.
static void mapsWritePgm(const std::string& target, const uint8_t* map)
{
    TempFile temp(target);
    std::string header = "P5\n" + std::to_string(mapgenWidth) + " " + std::to_string(mapgenHeight) + "\n255\n";
    if (fwrite(header.data(), 1, header.size(), temp.stream()) != header.size() ||
        fwrite(map, 1, mapgenSize, temp.stream()) != static_cast<size_t>(mapgenSize))
        throw WipesError(target, "cannot write: " + errorText(errno));
    temp.commit();
}

// The plug-in carrying map (from plugins.table, as "map=plug-in,..."); the map's own name when
// no plug-in carries it.
static std::string mapsPluginOf(const std::string& map)
{
    const std::string table = std::string(",") + WIPES_MAP_PLUGINS + ",";
    const std::string key = "," + map + "=";
    size_t at = table.find(key);
    if (at == std::string::npos)
        return map;
    at += key.size();
    return table.substr(at, table.find(',', at) - at);
}

int commandMaps(const Arguments& args)
{
    if (args.positional.size() != 1)
        throw WipesUsage("wipes maps takes one folder");
    const std::string& dir = args.positional[0];
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw WipesError(dir, "cannot create the folder: " + errorText(errno));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw WipesError(dir, "is not a folder");
    static uint8_t map[mapgenSize];
    for (const char* name : mapgenNames) {
        if (mapgenBuild(name, map) != 0)
            throw WipesError(name, "the map generator does not know this map");
        const std::string target = dir + "/" + mapsPluginOf(name) + ".pgm";
        mapsWritePgm(target, map);
        if (!args.quiet)
            printf("wrote %s (%dx%d)\n", target.c_str(), mapgenWidth, mapgenHeight);
    }
    return 0;
}
