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

// Angle within the quadrant, clockwise from the axis that opens it: 12 o'clock for the top right,
// 3 o'clock for the bottom right, 6 for the bottom left, 9 for the top left.
double quadrantAngle(double dx, double dy)
{
    double a;
    if (dx >= 0 && dy < 0) {
        a = std::atan2(dx, -dy);
    } else if (dx > 0 && dy >= 0) {
        a = std::atan2(dy, dx);
    } else if (dx <= 0 && dy > 0) {
        a = std::atan2(-dx, dy);
    } else {
        a = std::atan2(-dy, -dx);
    }
    return a * 180.0 / pi;
}

// The sharp pattern averaged over 4 x 4 points of each pixel.
double sharp(int x, int y)
{
    double sum = 0.0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            double dx = x + (i - 1.5) / 4.0 - centreX;
            double dy = y + (j - 1.5) / 4.0 - centreY;
            sum += valueAt(quadrantAngle(dx, dy));
        }
    }
    return sum / 16.0;
}

}  // namespace

void mapgenRadar(uint8_t* out)
{
    MapgenField field = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            field.at(x, y) = sharp(x, y);
        }
    }
    // Softens the axes: 250 to 0 over about 4 to 5 pixels.
    mapgenFieldBlur(&field, 1.0);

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
        {0.0, 0}, {0.05, 10}, {0.25, 60}, {0.5, 122}, {0.75, 184}, {0.95, 237}, {1.0, 250},
    };
    mapgenShapeByKnots(field, knots, 7, 251, nullptr, 0, fixed, mapgenWidth, out);
    // Row 114 lies on the horizontal axis: the middle of its soft edge.
    for (int x = 0; x < mapgenWidth; ++x) {
        uint8_t& v = out[114 * mapgenWidth + x];
        v = (uint8_t)std::clamp((int)v, 112, 128);
    }
}
