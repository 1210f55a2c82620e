// alpha_maps_test.cpp -- the map modules: the raw maps carry exactly the generated maps, the
// globe modules unpack their stream into a heap map on demand and release it, and every failed
// unpacking (heap, decompressor, a stream of the wrong length or broken) installs nothing.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "alpha.h"
#include "alpha_sphere_stream.h"
#include "alpha_test_heap.h"

// The modules as the test builds name them (plugin_config.h renames alphaMap and friends).
extern "C" {
extern const uint8_t liquid1Map[alphaMapSize], liquid2Map[alphaMapSize], karoMap[alphaMapSize],
    radarMap[alphaMapSize];
extern const char liquid1Revision[], liquid2Revision[], karoRevision[], radarRevision[],
    sphere1Revision[], sphere2Revision[];
extern uint8_t *sphere1Map, *sphere2Map;
extern const uint32_t sphere1MapSize, sphere2MapSize, sphere1PackedSize, sphere2PackedSize;
extern const uint8_t sphere1Packed[], sphere2Packed[];
uint8_t* sphere1Unpack(void);
uint8_t* sphere2Unpack(void);
void sphere1Free(void);
void sphere2Free(void);
}

namespace {

// The comma-separated byte values of a generated file in the map folder.
std::vector<int> readInc(const std::string& name)
{
    std::vector<int> values;
    FILE* f = fopen((std::string(ALPHA_TEST_MAP_DIR) + "/" + name).c_str(), "r");
    if (f == nullptr)
        return values;
    int v;
    while (fscanf(f, " %d ,", &v) == 1)
        values.push_back(v);
    fclose(f);
    return values;
}

TEST(MapModules, RevisionStrings)
{
    EXPECT_STREQ(liquid1Revision, "$Id: liquid1.cpp,v 1.2 2001/01/22 15:54:30 jkrause Exp $");
    EXPECT_STREQ(liquid2Revision, "$Id: liquid2.cpp,v 1.2 2001/01/22 15:54:31 jkrause Exp $");
    EXPECT_STREQ(karoRevision, "$Id: karo.cpp,v 1.2 2001/01/22 15:54:29 jkrause Exp $");
    EXPECT_STREQ(radarRevision, "$Id: radar.cpp,v 1.2 2001/01/22 15:54:37 jkrause Exp $");
    EXPECT_STREQ(sphere1Revision, "$Id: sphere1.cpp,v 1.2 2001/01/22 15:54:39 jkrause Exp $");
    EXPECT_STREQ(sphere2Revision, "$Id: sphere2.cpp,v 1.2 2001/01/22 15:54:40 jkrause Exp $");
}

// The array is the generated map value for value: a short file would leave the rest of the
// array zero without any complaint from the compiler.
TEST(MapModules, RawMapsAreTheGeneratedMaps)
{
    const struct {
        const char* name;
        const uint8_t* map;
    } maps[] = {{"liquid1", liquid1Map}, {"liquid2", liquid2Map}, {"karo", karoMap},
                {"radar", radarMap}};
    for (auto m : maps) {
        SCOPED_TRACE(m.name);
        std::vector<int> values = readInc(std::string(m.name) + ".inc");
        ASSERT_EQ(values.size(), static_cast<size_t>(alphaMapSize));
        for (int i = 0; i < alphaMapSize; ++i)
            ASSERT_EQ(m.map[i], values[i]) << "column " << i % 285 << ", row " << i / 285;
    }
}

struct Globe {
    const char* name;
    uint8_t* (*unpack)(void);
    void (*release)(void);
    uint8_t** map;
    const uint8_t* packed;
    uint32_t packedSize;
    uint32_t mapSize;
    uint8_t corners[4];  // top left, top right, bottom left, bottom right
};

const Globe globes[] = {
    {"sphere1", sphere1Unpack, sphere1Free, &sphere1Map, sphere1Packed, sphere1PackedSize,
     sphere1MapSize, {249, 252, 4, 3}},
    {"sphere2", sphere2Unpack, sphere2Free, &sphere2Map, sphere2Packed, sphere2PackedSize,
     sphere2MapSize, {6, 252, 251, 3}},
};

class GlobeTest : public ::testing::TestWithParam<const Globe*> {
protected:
    void TearDown() override { GetParam()->release(); }
    const Globe& globe() const { return *GetParam(); }
};

TEST_P(GlobeTest, CarriesGeneratedStreamThatInflatesToOneMap)
{
    std::vector<int> values = readInc(std::string(globe().name) + "_packed.inc");
    ASSERT_EQ(globe().packedSize, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(globe().packed[i], values[i]) << "byte " << i;
    EXPECT_EQ(globe().mapSize, static_cast<uint32_t>(alphaMapSize));
    std::vector<uint8_t> room(alphaMapSize + 100);
    uLongf length = room.size();
    EXPECT_EQ(uncompress(room.data(), &length, globe().packed, globe().packedSize), Z_OK);
    EXPECT_EQ(length, static_cast<uLongf>(alphaMapSize));
}

TEST_P(GlobeTest, UnpackInstallsMapOnceAndFreeReleasesIt)
{
    ASSERT_EQ(*globe().map, nullptr);
    int liveBefore = heapLiveBlocks();
    uint8_t* map;
    {
        HeapWatch heap;
        map = globe().unpack();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(*globe().map, map);
        EXPECT_EQ(heapLiveBlocks(), liveBefore + 1);  // the map; the decompressor's are gone
    }
    std::vector<uint8_t> expected(alphaMapSize);
    uLongf length = expected.size();
    ASSERT_EQ(uncompress(expected.data(), &length, globe().packed, globe().packedSize), Z_OK);
    EXPECT_EQ(memcmp(map, expected.data(), alphaMapSize), 0);
    const uint8_t* m = map;
    EXPECT_EQ(m[0], globe().corners[0]);
    EXPECT_EQ(m[284], globe().corners[1]);
    EXPECT_EQ(m[227 * 285], globe().corners[2]);
    EXPECT_EQ(m[227 * 285 + 284], globe().corners[3]);
    {
        HeapWatch heap;  // a second open keeps the installed map
        EXPECT_EQ(globe().unpack(), map);
        EXPECT_EQ(heap.mallocs(), 0);
    }
    {
        HeapWatch heap;
        globe().release();
        EXPECT_EQ(*globe().map, nullptr);
        EXPECT_EQ(heap.frees(), 1);
        globe().release();  // nothing installed: nothing happens
        EXPECT_EQ(heap.frees(), 1);
    }
    EXPECT_EQ(heapLiveBlocks(), liveBefore);
    // A later open unpacks anew.
    EXPECT_NE(globe().unpack(), nullptr);
}

// Failing the k-th allocation, for every k up to the first unpacking that needs no more: the
// map buffer itself and the decompressor's state and window. Each failure installs nothing and
// keeps nothing.
TEST_P(GlobeTest, FailedAllocationAnywhereInstallsNothing)
{
    int liveBefore = heapLiveBlocks();
    int failures = 0;
    for (int k = 1; k < 20; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
        HeapWatch heap;
        heap.failAt(k);
        uint8_t* map = globe().unpack();
        if (heap.mallocs() < k) {  // this time nothing failed
            EXPECT_NE(map, nullptr);
            break;
        }
        ++failures;
        EXPECT_EQ(map, nullptr);
        EXPECT_EQ(*globe().map, nullptr);
        EXPECT_EQ(heapLiveBlocks(), liveBefore);
    }
    EXPECT_GE(failures, 2);  // the map buffer and at least one inside the decompressor
}

INSTANTIATE_TEST_SUITE_P(Globes, GlobeTest, testing::Values(&globes[0], &globes[1]),
                         [](const testing::TestParamInfo<const Globe*>& info) {
                             return std::string(info.param->name);
                         });

// ---------------------------------------------------------------------------------------
// The same code over streams the test chooses.

std::vector<uint8_t> packed(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(compressBound(data.size()));
    uLongf length = out.size();
    EXPECT_EQ(compress2(out.data(), &length, data.data(), data.size(), 9), Z_OK);
    out.resize(length);
    return out;
}

void useStream(const std::vector<uint8_t>& stream)
{
    ASSERT_LE(stream.size(), static_cast<size_t>(streamCapacity));
    std::copy(stream.begin(), stream.end(), streamPacked);  // memcpy may not take an empty vector's null
    streamPackedSize = static_cast<uint32_t>(stream.size());
}

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 285);
    return data;
}

TEST(GlobeStreams, OnlyStreamOfExactlyOneMapIsInstalled)
{
    std::vector<uint8_t> good = packed(pattern(alphaMapSize));
    std::vector<uint8_t> corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5A;
    std::vector<uint8_t> badTrailer = good;
    badTrailer.back() ^= 1;  // Adler-32 of the map no longer matches
    std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        bool installed;
    } streams[] = {
        {"one map", good, true},
        {"shorter map", packed(pattern(alphaMapSize - 1)), false},
        {"100 bytes", packed(pattern(100)), false},
        {"longer map", packed(pattern(alphaMapSize + 1)), false},
        {"corrupt", corrupt, false},
        {"bad trailer", badTrailer, false},
        {"cut short", cut, false},
        {"empty", {}, false},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        useStream(s.stream);
        int liveBefore = heapLiveBlocks();
        HeapWatch heap;
        uint8_t* map = streamUnpack();
        EXPECT_EQ(map != nullptr, s.installed);
        EXPECT_EQ(streamMap, map);
        if (s.installed) {
            EXPECT_EQ(memcmp(map, pattern(alphaMapSize).data(), alphaMapSize), 0);
            EXPECT_EQ(heapLiveBlocks(), liveBefore + 1);
            streamFree();
        }
        EXPECT_EQ(heapLiveBlocks(), liveBefore);
        EXPECT_EQ(streamMap, nullptr);
    }
}

}  // namespace
