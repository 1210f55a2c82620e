// maps_measure.h -- the generated maps as compiled into the tests, and the measurements the
// property tests make on them.
#pragma once
#include <cstdint>
#include <vector>

namespace maps {

constexpr int width = 285;
constexpr int height = 228;
constexpr int size = width * height;

extern const uint8_t liquid1[size];
extern const uint8_t liquid2[size];
extern const uint8_t karo[size];
extern const uint8_t radar[size];
extern const uint8_t sphere1Packed[];
extern const uint32_t sphere1PackedSize;
extern const uint8_t sphere2Packed[];
extern const uint32_t sphere2PackedSize;

inline int at(const uint8_t* map, int x, int y) { return map[y * width + x]; }

// Distribution of all 64980 values. Percentiles by nearest rank: the value at sorted index
// floor(p * 64980); the median is the one at index 32490.
struct Summary {
    int min;
    int max;
    double mean;
    int median;
    int p5, p25, p75, p95;
    int distinct;
    uint32_t histogram[256];
};
Summary summarise(const uint8_t* map);

// Means of the 8 x 6 grid of blocks: columns split at i * 285 / 8, rows at j * 38.
// Index [j][i], j the block row.
std::vector<std::vector<double>> blockMeans(const uint8_t* map);

// Least-squares plane value = a + b * column + c * row.
struct Plane {
    double a, b, c;
};
Plane fitPlane(const uint8_t* map);

// Map values (optionally less a plane) as real numbers, row by row.
std::vector<double> values(const uint8_t* map, const Plane* minus = nullptr);

// Correlation of a field with itself shifted by (dx, dy), over the overlap.
double correlation(const std::vector<double>& field, int dx, int dy);

// Mean of the horizontal and the vertical correlation at one lag.
double gridCorrelation(const std::vector<double>& field, int lag);

// Direction of the streaks, in degrees below the horizontal (0 to 180), and how strongly the
// local gradients agree on it (0 none, 1 all alike): from the structure tensor of the map.
struct Orientation {
    double degrees;
    double coherence;
};
Orientation orientation(const std::vector<double>& field);

// Mean absolute difference between neighbours along a line of pixels.
double roughness(const uint8_t* map, int x0, int y0, int dx, int dy, int length);

// The globe maps, inflated with zlib's uncompress.
std::vector<uint8_t> inflate(const uint8_t* packed, uint32_t packedSize, int* result);

}  // namespace maps
