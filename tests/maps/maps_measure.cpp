// maps_measure.cpp -- the generated maps compiled in from the build's map folder, and the
// measurements of the property tests.
#include "maps_measure.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace maps {

// The explicit bound makes an include with too many values fail to compile, while one with too few
// compiles and leaves zeros at the end.
const uint8_t liquid1[size] = {
#include "liquid1.inc"
};
const uint8_t liquid2[size] = {
#include "liquid2.inc"
};
const uint8_t karo[size] = {
#include "karo.inc"
};
const uint8_t radar[size] = {
#include "radar.inc"
};
const uint8_t sphere1Packed[] = {
#include "sphere1_packed.inc"
};
// Taken here because the header declares the array without a bound, so sizeof works only where the
// initialiser is visible.
const uint32_t sphere1PackedSize = sizeof sphere1Packed;
const uint8_t sphere2Packed[] = {
#include "sphere2_packed.inc"
};
const uint32_t sphere2PackedSize = sizeof sphere2Packed;

Summary summarise(const uint8_t* map)
{
    // The empty braces zero the histogram and the distinct count, which are only incremented
    // below.
    Summary s = {};
    std::vector<uint8_t> sorted(map, map + size);
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        ++s.histogram[map[i]];
        sum += map[i];
    }
    for (uint32_t count : s.histogram) {
        s.distinct += count > 0;
    }
    // p must stay below 1, since p = 1 would index one past the end. For p = 0.25 the index is
    // 16245.
    auto rank = [&](double p) { return (int)sorted[(size_t)std::floor(p * size)]; };
    s.min = sorted.front();
    s.max = sorted.back();
    s.mean = sum / size;
    // The count is even, so this is the upper of the two middle values, not their average.
    s.median = sorted[size / 2];
    s.p5 = rank(0.05);
    s.p25 = rank(0.25);
    s.p75 = rank(0.75);
    s.p95 = rank(0.95);
    return s;
}

std::vector<std::vector<double>> blockMeans(const uint8_t* map)
{
    std::vector<std::vector<double>> means(6, std::vector<double>(8));
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 8; ++i) {
            double sum = 0.0;
            int n = 0;
            for (int y = j * 38; y < (j + 1) * 38; ++y) {
                // Multiplying before dividing lets neighbouring blocks share a boundary, with no
                // gap or overlap: the splits fall at 0, 35, 71, 106 and so on up to 285. Blocks
                // are therefore 35 or 36 columns wide, which is why n is counted.
                for (int x = i * width / 8; x < (i + 1) * width / 8; ++x) {
                    sum += at(map, x, y);
                    ++n;
                }
            }
            means[j][i] = sum / n;
        }
    }
    return means;
}

Plane fitPlane(const uint8_t* map)
{
    // Columns and rows are uncorrelated over the full grid, so the normal equations separate.
    double mx = (width - 1) / 2.0, my = (height - 1) / 2.0, mean = 0.0;
    double sxx = 0.0, syy = 0.0, sxv = 0.0, syv = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double v = at(map, x, y);
            mean += v;
            sxx += (x - mx) * (x - mx);
            syy += (y - my) * (y - my);
            // v needs no centring, because the offsets x - mx sum to zero over each row.
            sxv += (x - mx) * v;
            syv += (y - my) * v;
        }
    }
    mean /= size;
    Plane p;
    p.b = sxv / sxx;
    p.c = syv / syy;
    // Moves the intercept from the grid's centre (142, 113.5) to column 0, row 0.
    p.a = mean - p.b * mx - p.c * my;
    return p;
}

std::vector<double> values(const uint8_t* map, const Plane* minus)
{
    std::vector<double> v(size);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double plane = minus ? minus->a + minus->b * x + minus->c * y : 0.0;
            v[y * width + x] = at(map, x, y) - plane;
        }
    }
    return v;
}

// Mean and variance come from the whole field, not the overlap. A constant field gives 0 / 0, and
// a shift as large as the grid leaves no pairs to average.
double correlation(const std::vector<double>& field, int dx, int dy)
{
    double mean = 0.0, var = 0.0;
    for (double v : field) {
        mean += v;
    }
    mean /= field.size();
    for (double v : field) {
        var += (v - mean) * (v - mean);
    }
    var /= field.size();
    double sum = 0.0;
    int n = 0;
    // The bounds keep both pixels of a pair inside the grid for either sign: dy = -4 starts at row
    // 4, and dx = 4 stops after column 280.
    for (int y = std::max(0, -dy); y < height - std::max(0, dy); ++y) {
        for (int x = std::max(0, -dx); x < width - std::max(0, dx); ++x) {
            sum += (field[y * width + x] - mean) * (field[(y + dy) * width + x + dx] - mean);
            ++n;
        }
    }
    return sum / n / var;
}

double gridCorrelation(const std::vector<double>& field, int lag)
{
    return (correlation(field, lag, 0) + correlation(field, 0, lag)) / 2.0;
}

Orientation orientation(const std::vector<double>& field)
{
    double jxx = 0.0, jyy = 0.0, jxy = 0.0;
    // The border pixels are skipped because central differences need a neighbour on both sides.
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            double gx = (field[y * width + x + 1] - field[y * width + x - 1]) / 2.0;
            double gy = (field[(y + 1) * width + x] - field[(y - 1) * width + x]) / 2.0;
            jxx += gx * gx;
            jyy += gy * gy;
            jxy += gx * gy;
        }
    }
    // The gradients point across the streaks; the streaks run 90 degrees from their mean
    // direction. Rows grow downwards, so a positive angle runs below the horizontal.
    const double pi = 3.14159265358979323846;
    // Halving the angle makes opposite gradients count as one direction. Purely horizontal
    // gradients give across = 0 and so along = 90, vertical streaks.
    double across = 0.5 * std::atan2(2.0 * jxy, jxx - jyy) * 180.0 / pi;
    double along = across + 90.0;
    along = along >= 180.0 ? along - 180.0 : (along < 0.0 ? along + 180.0 : along);
    // Difference of the tensor's eigenvalues over their sum; a flat field has no gradients and
    // divides zero by zero.
    double coherence = std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy) / (jxx + jyy);
    return {along, coherence};
}

// length counts pixels, so it must be at least 2, and the last pixel read is length - 1 steps from
// the start.
double roughness(const uint8_t* map, int x0, int y0, int dx, int dy, int length)
{
    double sum = 0.0;
    for (int i = 1; i < length; ++i) {
        sum += std::abs(at(map, x0 + i * dx, y0 + i * dy) - at(map, x0 + (i - 1) * dx, y0 + (i - 1) * dy));
    }
    return sum / (length - 1);
}

std::vector<uint8_t> inflate(const uint8_t* packed, uint32_t packedSize, int* result)
{
    std::vector<uint8_t> out(size + 64);  // room to notice a longer stream
    // Passed in as the buffer's capacity and overwritten by uncompress with the number of bytes
    // produced, so the resize leaves a size that callers can compare with the expected one.
    uLongf length = out.size();
    *result = uncompress(out.data(), &length, packed, packedSize);
    out.resize(length);
    return out;
}

}  // namespace maps
