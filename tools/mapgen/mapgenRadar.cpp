// mapgenRadar.cpp -- the radar map: four wedges sweeping clockwise around the centre (column
// 142.5, row 114); the value depends on the angle within the quadrant alone, with a soft edge
// of 4 to 5 pixels at each axis.
#include "mapgen.h"
#include "mapgenField.h"
#include "mapgenMaps.h"

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.14159265358979323846;
const double centreX = 142.5;
const double centreY = 114.0;
const double horizontalSpread = 0.85;
const double verticalSpread = 0.42;

// Mean value per 5 degrees of the angle, 0-5 to 85-90, taken at the middle of each step.
const double table[] = {5, 11, 21, 31, 45, 63, 80, 97, 114, 131, 148, 164, 181, 196, 209, 222, 236, 244};
const int tableCount = 18;

double valueAt(double degrees)
{
    double t = degrees / 5.0 - 0.5;
    if (t <= 0) {
        return table[0] + t * (table[1] - table[0]);
    }
    if (t >= tableCount - 1) {
        return table[tableCount - 1] + (t - (tableCount - 1)) * (table[tableCount - 1] - table[tableCount - 2]);
    }
    int i = (int)t;
    return table[i] + (t - i) * (table[i + 1] - table[i]);
}

// Angle within the quadrant, clockwise from the axis that opens it: 12 o'clock for the top
// right, 3 for the bottom right, 6 for the bottom left, 9 for the top left. Row 114, on the
// horizontal axis, closes the top-right and the bottom-left quadrants.
double quadrantAngle(double dx, double dy)
{
    double a;
    if (dx > 0 && dy <= 0) {
        a = std::atan2(dx, -dy);
    } else if (dx > 0) {
        a = std::atan2(dy, dx);
    } else if (dy >= 0) {
        a = std::atan2(-dx, dy);
    } else {
        a = std::atan2(-dy, -dx);
    }
    return a * 180.0 / pi;
}

// Share of the pixel's own value at distance d from an axis: 1/2 on the axis, rising like the
// Gaussian integral of spread sigma. Across an axis the value then falls from about 250 to about
// 0 over 4 to 5 pixels.
double own(double d, double sigma) { return 0.5 * (1.0 + std::erf(d / sigma)); }

// The pattern: the table's value at the pixel's angle, mixed near an axis with the value of its
// mirror image across that axis (angle 90 - a in the neighbouring quadrant). The vertical axis runs
// between two columns (pixels at 0.5, 1.5, ...), the horizontal one through row 114 (pixels at 0,
// 1, 2, ...); their spreads are chosen so that both edges reach equally far into the quadrants.
double pattern(int x, int y)
{
    double dx = x - centreX, dy = y - centreY;
    double a = quadrantAngle(dx, dy);
    double w = std::fmin(own(std::fabs(dy), horizontalSpread), own(std::fabs(dx), verticalSpread));
    return w * valueAt(a) + (1.0 - w) * valueAt(90.0 - a);
}

}  // namespace

void mapgenRadar(uint8_t* out)
{
    MapgenField field = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            field.at(x, y) = pattern(x, y);
        }
    }

    // The outer two columns on each side do not follow the pattern: smooth noise about mid-grey.
    MapgenRandom random = {0x2AD42};
    MapgenField edge = mapgenFieldNoise(4, mapgenHeight, &random);
    for (int k = 0; k < 4; ++k) {
        for (int y = 0; y < mapgenHeight; ++y) {
            double n = 0.0;
            for (int d = -3; d <= 3; ++d) {
                n += edge.at(k, std::clamp(y + d, 0, mapgenHeight - 1));
            }
            int x = k < 2 ? k : mapgenWidth - 4 + k;
            field.at(x, y) = 0.5 * field.at(x, y) + 0.5 * (122.0 + 30.0 * n);
        }
    }
    // Nor does the last row: values between 59 and 181.
    MapgenField last = mapgenFieldNoise(mapgenWidth, 1, &random);
    mapgenFieldBlur(&last, 2.0);
    mapgenFieldStandardise(&last);
    MapgenFixed fixed[mapgenWidth];
    int lowest = 0, highest = 0;
    for (int x = 0; x < mapgenWidth; ++x) {
        int v = (int)std::lround(120.0 + 24.0 * last.at(x, 0));
        fixed[x] = {x, mapgenHeight - 1, std::clamp(v, 59, 181)};
        lowest = fixed[x].value < fixed[lowest].value ? x : lowest;
        highest = fixed[x].value > fixed[highest].value ? x : highest;
    }
    fixed[lowest].value = 59;
    fixed[highest].value = 181;

    static const MapgenKnot knots[] = {
        {0.0, 0}, {0.025, 3}, {0.05, 10}, {0.25, 60}, {0.5, 122}, {0.75, 184}, {0.95, 237}, {0.975, 246}, {1.0, 250},
    };
    mapgenShapeByKnots(field, knots, 9, 251, nullptr, 0, fixed, mapgenWidth, out);
    // Row 114 lies on the horizontal axis: the middle of its soft edge.
    for (int x = 0; x < mapgenWidth; ++x) {
        uint8_t& v = out[114 * mapgenWidth + x];
        v = (uint8_t)std::clamp((int)v, 112, 128);
    }
}
