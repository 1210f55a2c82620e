// mapgenKaro.cpp -- the diamond map karo: the value falls with the distance from the nearest
// corner of the frame, so that every threshold cuts a four-pointed diamond with concave sides
// (arcs around the corners) out of the middle, centred at column 131.5, row 114.
#include "mapgen.h"
#include "mapgenField.h"
#include "mapgenMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Value against distance from the nearest corner, as averaged over the frame; beyond the
// outermost points it goes on falling into the diamond's centre.
const double profileD[] = {0, 20, 50, 75, 100, 125, 150, 165, 175, 185};
const double profileV[] = {260, 256, 244, 230, 209, 180, 138, 102, 83, 55};
const int profileCount = 10;

// Monotone cubic (Fritsch-Carlson) through the profile points.
double profile(double d)
{
    static double slopes[profileCount];
    static bool ready = false;
    if (!ready) {
        double secant[profileCount - 1];
        for (int i = 0; i + 1 < profileCount; ++i) {
            secant[i] = (profileV[i + 1] - profileV[i]) / (profileD[i + 1] - profileD[i]);
        }
        slopes[0] = secant[0];
        slopes[profileCount - 1] = secant[profileCount - 2];
        for (int i = 1; i + 1 < profileCount; ++i) {
            slopes[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
            double limit = 3 * std::fmin(std::fabs(secant[i - 1]), std::fabs(secant[i]));
            slopes[i] = std::copysign(std::fmin(std::fabs(slopes[i]), limit), slopes[i]);
        }
        ready = true;
    }
    if (d >= profileD[profileCount - 1]) {
        return profileV[profileCount - 1] + slopes[profileCount - 1] * (d - profileD[profileCount - 1]);
    }
    int i = 0;
    while (d > profileD[i + 1]) {
        ++i;
    }
    double h = profileD[i + 1] - profileD[i];
    double t = (d - profileD[i]) / h;
    double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * profileV[i] + (t3 - 2 * t2 + t) * h * slopes[i] +
           (-2 * t3 + 3 * t2) * profileV[i + 1] + (t3 - t2) * h * slopes[i + 1];
}

// A tiny, position-bound tie breaker (below 1e-6), so that the ranking is total and reproducible.
double jitter(int x, int y)
{
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFF) * 1e-11;
}

const double axisColumn = 131.5;

// The left part (columns 0 to 131) measures from the corners (0, 0) and (0, 228), so that it is
// mirror-symmetric about row 114, with distances stretched by 3.5 % across. The right part
// measures from (284, 0) and (284, 229), so that its axis lies between rows 114 and 115, with the
// horizontal distance compressed towards the axis (the wider right half reaches its point at
// nearly the same threshold); it is lifted at the middle of the right edge and lowered around
// the bottom-right corner.
double raw(int x, int y)
{
    if (x < axisColumn) {
        double dy = std::min(y, 228 - y);
        return profile(std::hypot(1.035 * x, dy)) + jitter(x, (int)dy);
    }
    double u = 284 - x;
    double dx = u * (1.0 - 0.055 * (u / 152.0) * (u / 152.0));
    double dy = std::min(y, 229 - y);
    double value = profile(std::hypot(dx, dy));
    double edge = std::exp(-u / 30.0) * (dy / 114.0) * (dy / 114.0);
    double corner = std::exp(-std::hypot(u, 227.0 - y) / 25.0);
    // The bottom-right corner keeps its own small quarter disc of the highest value.
    double disc = std::hypot(u, 227.0 - y) <= 6.2 ? 10.0 : 0.0;
    return value + 12.0 * edge - 6.0 * corner + disc + jitter(x, y);
}

// Raises every value of a line below the minimum to it and makes the lowest point equal it.
void lineMinimum(uint8_t* out, int x0, int y0, int dx, int dy, int length, int minimum)
{
    int lowest = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t* p = &out[(y0 + i * dy) * mapgenWidth + x0 + i * dx];
        if (*p < out[(y0 + lowest * dy) * mapgenWidth + x0 + lowest * dx]) {
            lowest = i;
        }
    }
    for (int i = 0; i < length; ++i) {
        uint8_t* p = &out[(y0 + i * dy) * mapgenWidth + x0 + i * dx];
        if (*p < minimum || i == lowest) {
            *p = (uint8_t)minimum;
        }
    }
}

// Makes the number of top values exactly `wanted`: the shaping keeps mirror pairs together and
// may miss by one. Only pixels of the right part (which has no exact mirror) are changed: the
// highest-ranked values below the top go up, or the lowest-ranked top values go down a level.
void exactTopCount(uint8_t* out, const MapgenField& field, int wanted)
{
    int below = 0;  // the level next to the top
    for (int i = 0; i < mapgenSize; ++i) {
        below = out[i] < 255 && out[i] > below ? out[i] : below;
    }
    for (;;) {
        int count = 0;
        for (int i = 0; i < mapgenSize; ++i) {
            count += out[i] == 255;
        }
        if (count == wanted) {
            return;
        }
        int best = -1;
        for (int y = 0; y < mapgenHeight; ++y) {
            for (int x = 132; x < mapgenWidth; ++x) {
                int i = y * mapgenWidth + x;
                bool candidate = count < wanted ? out[i] < 255 : out[i] == 255;
                if (!candidate) {
                    continue;
                }
                bool better = best < 0 || (count < wanted ? field.v[i] > field.v[best] : field.v[i] < field.v[best]);
                best = better ? i : best;
            }
        }
        if (best < 0) {
            return;
        }
        out[best] = count < wanted ? 255 : below;
    }
}

}  // namespace

void mapgenKaro(uint8_t* out)
{
    MapgenField field = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            field.at(x, y) = raw(x, y);
        }
    }
    static const MapgenKnot knots[] = {
        {0.0, 1}, {0.003, 83}, {0.0187, 102}, {0.05, 133}, {0.25, 183}, {0.5, 211}, {0.75, 234},
        {0.95, 252}, {1.0, 255},
    };
    static const MapgenFixed fixed[] = {{131, 114, 1}, {131, 20, 164}, {132, 20, 152}};
    static const MapgenLevelCount counts[] = {{1, 1}, {255, 1575}};
    mapgenShapeByKnots(field, knots, 9, 180, counts, 2, fixed, 3, out);
    exactTopCount(out, field, 1575);
    lineMinimum(out, 0, 0, 1, 0, mapgenWidth, 153);
    lineMinimum(out, 0, mapgenHeight - 1, 1, 0, mapgenWidth, 153);
    lineMinimum(out, 0, 0, 0, 1, mapgenHeight, 195);
    lineMinimum(out, mapgenWidth - 1, 0, 0, 1, mapgenHeight, 205);
    bool keep[256] = {};
    for (int v : {1, 133, 152, 153, 164, 183, 195, 205, 211, 234, 252, 255}) {
        keep[v] = true;
    }
    mapgenLimitLevels(out, mapgenSize, 178, keep);
}
