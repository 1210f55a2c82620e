// maps_generator_test.cpp -- the generator library builds exactly the maps of the build, and its
// PGM files carry them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mapgen.h"
#include "maps_measure.h"

using namespace maps;

namespace {

// The numbers of a file of comma-separated decimals, as the build writes a map to #include.
std::vector<uint8_t> readInc(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        return bytes;
    }
    unsigned value;
    while (std::fscanf(f, "%u", &value) == 1) {
        bytes.push_back((uint8_t)value);
        std::fscanf(f, " ,");
    }
    std::fclose(f);
    return bytes;
}

// name -> the map as the build wrote it for the plug-ins to compile in: the raw table, or the
// packed stream inflated; empty when the build wrote neither.
std::vector<uint8_t> built(const char* name)
{
    std::string base = std::string(MAPS_TEST_DIR) + "/" + name;
    std::vector<uint8_t> raw = readInc(base + ".inc");
    if (!raw.empty()) {
        return raw;
    }
    std::vector<uint8_t> packed = readInc(base + "_packed.inc");
    if (packed.empty()) {
        return packed;
    }
    int result;
    return inflate(packed.data(), (uint32_t)packed.size(), &result);
}

// The whole file; header receives its first 15 bytes (the header of a 285 x 228 PGM), the
// result the bytes after them.
std::vector<uint8_t> readPgm(const std::string& path, std::string* header)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return bytes;
    }
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        bytes.push_back((uint8_t)c);
    }
    std::fclose(f);
    const size_t headerSize = 15;
    size_t n = bytes.size() < headerSize ? bytes.size() : headerSize;
    header->assign((const char*)bytes.data(), n);
    return std::vector<uint8_t>(bytes.begin() + n, bytes.end());
}

// The generator knows the maps of plugins.table's plug-ins, in the table's order.
TEST(Mapgen, NamesAreTheTablesMaps)
{
    std::string names;
    for (int i = 0; i < mapgenCount; ++i) {
        names += i == 0 ? "" : ",";
        names += mapgenNames[i];
    }
    EXPECT_EQ(names, MAPS_TEST_TABLE_MAPS);
}

// Building again gives the bytes of the build's files: the maps are reproducible and the host's
// command writes the same maps.
TEST(Mapgen, RebuildGivesTheBuildsMaps)
{
    static uint8_t map[size];
    for (int i = 0; i < mapgenCount; ++i) {
        SCOPED_TRACE(mapgenNames[i]);
        ASSERT_EQ(mapgenBuild(mapgenNames[i], map), 0);
        std::vector<uint8_t> expected = built(mapgenNames[i]);
        ASSERT_EQ(expected.size(), (size_t)size);
        EXPECT_EQ(std::memcmp(map, expected.data(), size), 0);
    }
}

TEST(Mapgen, UnknownNameLeavesTheBufferAlone)
{
    static uint8_t map[size];
    std::memset(map, 0xA5, size);
    EXPECT_EQ(mapgenBuild("sphere3", map), -1);
    EXPECT_EQ(mapgenBuild("", map), -1);
    for (int i = 0; i < size; ++i) {
        ASSERT_EQ(map[i], 0xA5);
    }
}

// The build's PGMs and those written by mapgenWritePgmDir: P5, 285 x 228, maxval 255, the map.
TEST(Mapgen, PgmFiles)
{
    char dir[] = "/tmp/maps_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(mapgenWritePgmDir(dir), 0);
    for (const char* folder : {(const char*)MAPS_TEST_DIR, (const char*)dir}) {
        for (int i = 0; i < mapgenCount; ++i) {
            std::string path = std::string(folder) + "/" + mapgenNames[i] + ".pgm";
            SCOPED_TRACE(path);
            std::string header;
            std::vector<uint8_t> pixels = readPgm(path, &header);
            EXPECT_EQ(header, "P5\n285 228\n255\n");
            EXPECT_EQ(pixels, built(mapgenNames[i]));
        }
    }
    for (int i = 0; i < mapgenCount; ++i) {
        std::remove((std::string(dir) + "/" + mapgenNames[i] + ".pgm").c_str());
    }
    rmdir(dir);
    EXPECT_EQ(mapgenWritePgmDir("/nonexistent/folder"), -1);
}

}  // namespace
