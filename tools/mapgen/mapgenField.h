// mapgenField.h -- the generator's working tools: its random source, real-valued fields,
// filters, and the shaping of a field into a map with a given value histogram.
#pragma once
#include <cstdint>
#include <vector>

// splitmix64: a fixed, seedable sequence, so every build yields the same maps.
struct MapgenRandom {
    uint64_t state;
};
uint32_t mapgenRandomNext(MapgenRandom* random);
double mapgenRandomUniform(MapgenRandom* random);      // [0, 1)
double mapgenRandomGauss(MapgenRandom* random);        // mean 0, variance 1 (Irwin-Hall of 12)
int mapgenRandomBelow(MapgenRandom* random, int n);    // 0 .. n-1

// A real-valued picture, row by row.
struct MapgenField {
    int width;
    int height;
    std::vector<double> v;
    double& at(int x, int y) { return v[y * width + x]; }
    double at(int x, int y) const { return v[y * width + x]; }
};
MapgenField mapgenFieldMake(int width, int height, double value);
MapgenField mapgenFieldNoise(int width, int height, MapgenRandom* random);
// Separable Gaussian blur; samples beyond the border repeat the edge.
void mapgenFieldBlur(MapgenField* field, double sigma);
// Bilinear sample at real coordinates, wrapping around the field's edges.
double mapgenFieldSampleWrap(const MapgenField& field, double x, double y);
// Shifts and scales to mean 0 and standard deviation 1.
void mapgenFieldStandardise(MapgenField* field);
// Adds amount * exp(-d^2 / (2 radius^2)) around (cx, cy).
void mapgenFieldBump(MapgenField* field, double cx, double cy, double radius, double amount);

// A pixel whose map value is prescribed.
struct MapgenFixed {
    int x;
    int y;
    int value;
};

// A target histogram: count[v] pixels of value v, summing to the map size.
struct MapgenHistogram {
    uint32_t count[256];
};

// One point of a value distribution: the fraction p of values lies below value.
struct MapgenKnot {
    double p;
    double value;
};

// Builds a histogram whose quantiles follow the distribution of the field's free pixels (those
// not fixed), bent piecewise linearly so that the quantile at each knot's p is the knot's value
// (first and last knots: p = 0 and p = 1, the range); the fixed pixels add their own values.
// Only the levels named in keep (a 256-entry flag table, or nullptr for every level of the
// range) receive pixels; each kept level receives at least one.
MapgenHistogram mapgenHistogramFromKnots(const MapgenField& field, const MapgenKnot* knots,
                                         int knotCount, const bool* keep, const MapgenFixed* fixed,
                                         int fixedCount);

// Assigns the map levels by rank: the fixed pixels get their values, the others are sorted by
// field value and handed out in order so that the whole map has the target histogram. Pixels
// of equal field value get the same level (so symmetric fields give symmetric maps); then the
// histogram is met only approximately.
void mapgenShape(const MapgenField& field, const MapgenHistogram& target, const MapgenFixed* fixed,
                 int fixedCount, uint8_t* out);

// Value at which a fraction p of the field's values lies below (nearest rank).
double mapgenFieldQuantile(const MapgenField& field, double p);

// A level with a prescribed number of pixels (the extremes of a map, for instance).
struct MapgenLevelCount {
    int value;
    uint32_t count;
};

// The usual way from a field to a map: histogram from the knots with exactly distinct levels
// (the rarest inner levels, never a protected one, are left out), the prescribed level counts
// (the difference goes to the nearest kept inner level), then the rank assignment with the fixed
// pixels. protect lists levels that must stay (knot values, fixed values), protectCount entries.
void mapgenShapeByKnots(const MapgenField& field, const MapgenKnot* knots, int knotCount,
                        int distinct, const MapgenLevelCount* counts, int countCount,
                        const MapgenFixed* fixed, int fixedCount, uint8_t* out);

// Pulls the field towards the rank that a fixed pixel's value has in the histogram: adds a
// bump of the given radius so that the pixel's field value becomes that of the wanted rank.
void mapgenPullTowards(MapgenField* field, const MapgenHistogram& histogram, const MapgenFixed& fixed,
                       double radius);

// Merges the rarest levels of a finished map into their neighbours until it holds exactly
// distinct levels; levels flagged in keep (256 entries) are never merged away.
void mapgenLimitLevels(uint8_t* map, int size, int distinct, const bool* keep);

// Number of distinct values in a map.
int mapgenDistinct(const uint8_t* map, int size);
