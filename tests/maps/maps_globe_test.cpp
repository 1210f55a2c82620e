// maps_globe_test.cpp -- the globe maps: their zlib streams, the radial ramp g they share, the
// stripe and checkerboard cells, and the balance between the two maps.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <map>
#include <vector>

#include "maps_measure.h"

using namespace maps;

namespace {

const double slope = 255.0 / 185.0;
const int cellStarts[16] = {0, 18, 36, 56, 74, 94, 112, 132, 150, 170, 188, 208, 226, 246, 264, 284};

int band(int y) { return y / 19; }
int cellColumn(int x)
{
    int j = 15;
    while (cellStarts[j] > x) {
        --j;
    }
    return j;
}

struct Globe {
    const char* name;
    const uint8_t* packed;
    uint32_t packedSize;
    uint32_t quotedSize;  // the size of the stream the maps were described from
    bool (*isA)(int x, int y);
};

bool stripeA(int, int y) { return band(y) % 2 == 0; }
bool checkerA(int x, int y) { return (band(y) + cellColumn(x)) % 2 == 1; }

const Globe globes[] = {
    {"sphere1", sphere1Packed, sphere1PackedSize, 12299, stripeA},
    {"sphere2", sphere2Packed, sphere2PackedSize, 17765, checkerA},
};

std::vector<uint8_t> unpacked(const Globe& globe)
{
    int result;
    std::vector<uint8_t> map = inflate(globe.packed, globe.packedSize, &result);
    EXPECT_EQ(result, Z_OK) << globe.name;
    return map;
}

// The ramp behind a map: the value in A cells, 255 less the value in B cells.
int ramp(const Globe& globe, const std::vector<uint8_t>& map, int x, int y)
{
    int v = map[y * width + x];
    return globe.isA(x, y) ? v : 255 - v;
}

double radius(int x, int y) { return std::hypot(x - 141.0, y - 113.0); }

// One zlib stream (RFC 1950): deflate with a 32 KiB window, the maximum-compression flag, no
// dictionary; exactly 64980 bytes inflated; the Adler-32 trailer that of those bytes. The size
// lies within half to twice that of the described streams.
TEST(GlobeMaps, PackedStreams)
{
    for (const Globe& g : globes) {
        SCOPED_TRACE(g.name);
        ASSERT_GT(g.packedSize, 6u);
        EXPECT_EQ(g.packed[0], 0x78);               // deflate, 32 KiB window
        EXPECT_EQ(g.packed[1] >> 6, 3);             // FLEVEL: maximum compression
        EXPECT_EQ(g.packed[1] & 0x20, 0);           // no preset dictionary
        EXPECT_EQ((g.packed[0] * 256 + g.packed[1]) % 31, 0);
        std::vector<uint8_t> map = unpacked(g);
        ASSERT_EQ(map.size(), (size_t)size);
        const uint8_t* t = g.packed + g.packedSize - 4;
        uint32_t trailer = (uint32_t)t[0] << 24 | (uint32_t)t[1] << 16 | (uint32_t)t[2] << 8 | t[3];
        EXPECT_EQ(trailer, adler32(adler32(0, nullptr, 0), map.data(), size));
        EXPECT_GE(g.packedSize, g.quotedSize / 2);
        EXPECT_LE(g.packedSize, g.quotedSize * 2);
    }
}

struct Telling {
    const char* label;
    int x, y;
    int value;
};

// The ramp's listed values, the same in both maps.
TEST(GlobeMaps, RampTellingValues)
{
    const int row113[15] = {0, 0, 2, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18};
    const Telling telling[] = {
        {"middle of the top edge", 141, 0, 156},     {"middle of the bottom edge", 141, 227, 157},
        {"middle of the left edge", 0, 113, 195},    {"middle of the right edge", 284, 113, 198},
        {"top left corner", 0, 0, 249},              {"top right corner", 284, 0, 252},
        {"bottom left corner", 0, 227, 251},         {"bottom right corner", 284, 227, 252},
    };
    for (const Globe& g : globes) {
        SCOPED_TRACE(g.name);
        std::vector<uint8_t> map = unpacked(g);
        ASSERT_EQ(map.size(), (size_t)size);
        for (int r = 0; r <= 14; ++r) {
            EXPECT_EQ(ramp(g, map, 141 + r, 113), row113[r]) << "row 113, r = " << r;
            EXPECT_EQ(ramp(g, map, 141 - r, 113), row113[r]) << "row 113, r = -" << r;
        }
        for (int y = 112; y <= 114; ++y) {
            for (int x = 140; x <= 142; ++x) {
                EXPECT_EQ(ramp(g, map, x, y), 0) << "centre block " << x << ", " << y;
            }
        }
        for (const Telling& t : telling) {
            EXPECT_EQ(ramp(g, map, t.x, t.y), t.value) << t.label;
        }
    }
}

// With the cells as described, the ramp lies within 3 below and 1 above 255 r / 185 at every
// pixel (so every cell is of the right kind: the other kind would be far off). The one listed
// exception is the bottom-left corner, 251 at r = 181.3, 1.07 above.
TEST(GlobeMaps, RampFollowsTheRadius)
{
    for (const Globe& g : globes) {
        SCOPED_TRACE(g.name);
        std::vector<uint8_t> map = unpacked(g);
        ASSERT_EQ(map.size(), (size_t)size);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (x == 0 && y == 227) {
                    continue;
                }
                double off = ramp(g, map, x, y) - slope * radius(x, y);
                ASSERT_GE(off, -3.0 - 1e-9) << x << ", " << y;
                ASSERT_LE(off, 1.0 + 1e-9) << x << ", " << y;
            }
        }
    }
}

// g is a function of the distance: pixels at the same distance share one value, except the few
// that balance the two maps' histograms, which stay within the bounds above. At least 97 % of the
// pixels hold the most common value of their distance.
TEST(GlobeMaps, RampIsRadial)
{
    for (const Globe& g : globes) {
        SCOPED_TRACE(g.name);
        std::vector<uint8_t> map = unpacked(g);
        ASSERT_EQ(map.size(), (size_t)size);
        std::map<int, std::map<int, int>> rings;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int q = (x - 141) * (x - 141) + (y - 113) * (y - 113);
                ++rings[q][ramp(g, map, x, y)];
            }
        }
        int common = 0;
        for (auto& ring : rings) {
            int most = 0;
            for (auto& entry : ring.second) {
                most = std::max(most, entry.second);
            }
            common += most;
        }
        EXPECT_GE(common, 0.97 * size);
    }
}

// Inside every cell the value rises with the distance in A cells and falls in B cells: the
// stripes of sphere1 (top band A) and the checkerboard of sphere2 (top-left cell B).
TEST(GlobeMaps, CellLayout)
{
    for (const Globe& g : globes) {
        SCOPED_TRACE(g.name);
        std::vector<uint8_t> map = unpacked(g);
        ASSERT_EQ(map.size(), (size_t)size);
        for (int k = 0; k < 12; ++k) {
            for (int j = 0; j < 16; ++j) {
                int x1 = j == 15 ? width : cellStarts[j + 1];
                double sr = 0, sv = 0, srv = 0, srr = 0, n = 0;
                for (int y = 19 * k; y < 19 * (k + 1); ++y) {
                    for (int x = cellStarts[j]; x < x1; ++x) {
                        double r = radius(x, y), v = map[y * width + x];
                        sr += r, sv += v, srv += r * v, srr += r * r, n += 1;
                    }
                }
                // Least-squares slope of value against distance: about +-1.38 (the flat centre
                // block lowers it in the middle cells); its sign tells the kind.
                double rise = (srv - sr * sv / n) / (srr - sr * sr / n);
                bool a = g.isA(cellStarts[j], 19 * k);
                EXPECT_GT(a ? rise : -rise, 0.4) << "cell band " << k << ", column " << j;
            }
        }
    }
}

// Full range (0 only at columns 140 to 142 of row 114, 255 only there in rows 112 and 113),
// mean 127.5 (within 0.1), median 128; the two maps equal or summing to 255 everywhere and
// with identical histograms.
TEST(GlobeMaps, BalancedPair)
{
    std::vector<uint8_t> one = unpacked(globes[0]);
    std::vector<uint8_t> two = unpacked(globes[1]);
    ASSERT_EQ(one.size(), (size_t)size);
    ASSERT_EQ(two.size(), (size_t)size);
    for (const std::vector<uint8_t>* m : {&one, &two}) {
        Summary s = summarise(m->data());
        EXPECT_EQ(s.min, 0);
        EXPECT_EQ(s.max, 255);
        EXPECT_EQ(s.histogram[0], 3u);
        EXPECT_EQ(s.histogram[255], 6u);
        for (int x = 140; x <= 142; ++x) {
            EXPECT_EQ((*m)[114 * width + x], 0);
            EXPECT_EQ((*m)[113 * width + x], 255);
            EXPECT_EQ((*m)[112 * width + x], 255);
        }
        EXPECT_NEAR(s.mean, 127.5, 0.1);
        EXPECT_EQ(s.median, 128);
    }
    for (int i = 0; i < size; ++i) {
        ASSERT_TRUE(one[i] == two[i] || one[i] + two[i] == 255) << "column " << i % width << ", row " << i / width;
    }
    Summary a = summarise(one.data()), b = summarise(two.data());
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(a.histogram[v], b.histogram[v]) << "value " << v;
    }
}

// The corner values of the two maps (which cell kind lies where).
TEST(GlobeMaps, Corners)
{
    const struct {
        int x, y;
        int one, two;
    } corners[] = {{0, 0, 249, 6}, {284, 0, 252, 252}, {0, 227, 4, 251}, {284, 227, 3, 3}};
    std::vector<uint8_t> one = unpacked(globes[0]);
    std::vector<uint8_t> two = unpacked(globes[1]);
    ASSERT_EQ(one.size(), (size_t)size);
    ASSERT_EQ(two.size(), (size_t)size);
    for (const auto& c : corners) {
        EXPECT_EQ(one[c.y * width + c.x], c.one) << c.x << ", " << c.y;
        EXPECT_EQ(two[c.y * width + c.x], c.two) << c.x << ", " << c.y;
    }
}

}  // namespace
