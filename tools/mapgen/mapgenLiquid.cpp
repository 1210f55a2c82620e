// mapgenLiquid.cpp -- the liquid maps: liquid1, a fine marbled texture of short curling streaks,
// and liquid2, smooth rippling liquid laid over a diagonal ramp.
#include "mapgen.h"
#include "mapgenField.h"
#include "mapgenMaps.h"

#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

// Smooth displacement field in map pixels: two independent blurred noises, each of unit spread.
struct Warp {
    MapgenField dx;
    MapgenField dy;
};

Warp makeWarp(MapgenRandom* random, int size, double sigma)
{
    Warp warp = {mapgenFieldNoise(size, size, random), mapgenFieldNoise(size, size, random)};
    mapgenFieldBlur(&warp.dx, sigma);
    mapgenFieldBlur(&warp.dy, sigma);
    mapgenFieldStandardise(&warp.dx);
    mapgenFieldStandardise(&warp.dy);
    return warp;
}

// Samples an isotropic noise through a displacement (the swirl), a rotation to the streak
// direction and a stretch along it: features become `stretch` times longer along `angle`.
MapgenField anisotropic(const MapgenField& noise, const Warp& warp, double warpScale, double warpAmount,
                        double angle, double stretch)
{
    MapgenField out = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    double c = std::cos(angle), s = std::sin(angle);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            double wx = x + warpAmount * mapgenFieldSampleWrap(warp.dx, x * warpScale, y * warpScale);
            double wy = y + warpAmount * mapgenFieldSampleWrap(warp.dy, x * warpScale, y * warpScale);
            double along = (wx * c + wy * s) / stretch;
            double across = -wx * s + wy * c;
            out.at(x, y) = mapgenFieldSampleWrap(noise, along + 128.0, across + 256.0);
        }
    }
    return out;
}

// Removes what varies over more than about `sigma` pixels.
void highPass(MapgenField* field, double sigma)
{
    MapgenField low = *field;
    mapgenFieldBlur(&low, sigma);
    for (size_t i = 0; i < field->v.size(); ++i) {
        field->v[i] -= low.v[i];
    }
}

// The field's lowest (sign -1) or highest (sign +1) value.
double extremeOf(const MapgenField& field, int sign)
{
    double extreme = field.v[0];
    for (double value : field.v) {
        extreme = sign > 0 ? std::fmax(extreme, value) : std::fmin(extreme, value);
    }
    return extreme;
}

// Makes (x, y) the bottom (sign -1) or top (sign +1) of a small dip or peak that reaches a little
// beyond the given extreme value.
void pullToExtreme(MapgenField* field, int x, int y, int sign, double extreme, double radius)
{
    double amount = extreme - field->at(x, y) + sign * 0.3;
    mapgenFieldBump(field, x, y, radius, amount);
}

void pullAll(MapgenField* field, const MapgenKnot* knots, int knotCount, const MapgenFixed* fixed,
             int fixedCount, double radius)
{
    MapgenHistogram guess = mapgenHistogramFromKnots(*field, knots, knotCount, nullptr, fixed, fixedCount);
    for (int i = 0; i < fixedCount; ++i) {
        mapgenPullTowards(field, guess, fixed[i], radius);
    }
}

}  // namespace

// liquid1: values 6 to 244, bell-shaped around 118; streaks about 3 to 6 pixels wide running
// about 30 degrees below the horizontal, stretched 2 : 1 and swirled.
void mapgenLiquid1(uint8_t* out)
{
    MapgenRandom random = {0x11901D01};
    MapgenField noise = mapgenFieldNoise(512, 512, &random);
    mapgenFieldBlur(&noise, 1.0);
    mapgenFieldStandardise(&noise);
    Warp warp = makeWarp(&random, 128, 3.0);
    MapgenField field = anisotropic(noise, warp, 0.25, 5.0, 30.0 * pi / 180.0, 2.0);
    highPass(&field, 10.0);
    mapgenFieldStandardise(&field);

    static const MapgenKnot knots[] = {
        {0.0, 6}, {0.05, 61}, {0.25, 95}, {0.5, 118}, {0.75, 141}, {0.95, 176}, {1.0, 244},
    };
    static const MapgenFixed telling[] = {
        {0, 0, 178}, {284, 0, 195}, {0, 227, 127}, {284, 227, 117}, {142, 114, 116},
    };
    static const MapgenFixed extremes[] = {
        {20, 25, 6}, {43, 34, 6}, {191, 143, 6}, {248, 57, 6}, {69, 62, 244},
    };
    pullAll(&field, knots, 7, telling, 5, 1.2);
    double low = extremeOf(field, -1), high = extremeOf(field, 1);
    for (const MapgenFixed& e : extremes) {
        pullToExtreme(&field, e.x, e.y, e.value > 128 ? 1 : -1, e.value > 128 ? high : low, 1.5);
    }
    MapgenFixed fixed[10];
    int n = 0;
    for (const MapgenFixed& f : telling) {
        fixed[n++] = f;
    }
    for (const MapgenFixed& f : extremes) {
        fixed[n++] = f;
    }
    static const MapgenLevelCount counts[] = {{6, 4}, {244, 1}};
    mapgenShapeByKnots(field, knots, 7, 237, counts, 2, fixed, n, out);
}

// liquid2: the plane 47 + 0.31 column + 0.27 row plus rounded ripples of about 21 rms, cells
// 10 to 20 pixels across, slightly longer in the direction in which the plane rises.
void mapgenLiquid2(uint8_t* out)
{
    MapgenRandom random = {0x11901D02};
    MapgenField fine = mapgenFieldNoise(512, 512, &random);
    mapgenFieldBlur(&fine, 2.2);
    mapgenFieldStandardise(&fine);
    MapgenField coarse = mapgenFieldNoise(512, 512, &random);
    mapgenFieldBlur(&coarse, 4.5);
    mapgenFieldStandardise(&coarse);
    MapgenField rims = mapgenFieldNoise(512, 512, &random);
    mapgenFieldBlur(&rims, 3.5);
    mapgenFieldStandardise(&rims);
    Warp warp = makeWarp(&random, 128, 3.0);
    double angle = std::atan2(0.27, 0.31);
    MapgenField a = anisotropic(fine, warp, 0.2, 3.0, angle, 1.3);
    MapgenField b = anisotropic(coarse, warp, 0.2, 3.0, angle, 1.3);
    MapgenField c = anisotropic(rims, warp, 0.2, 3.0, angle, 1.3);
    MapgenField ripple = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    for (size_t i = 0; i < ripple.v.size(); ++i) {
        // Bright rims where the third noise crosses zero give the cells their rounded edges.
        double rim = 1.0 - 2.0 * std::fabs(c.v[i]);
        ripple.v[i] = 0.6 * a.v[i] + 0.5 * b.v[i] + 0.35 * rim;
    }
    mapgenFieldStandardise(&ripple);
    // A dark ripple at the centre.
    mapgenFieldBump(&ripple, 142, 114, 4.0, -2.2 - ripple.at(142, 114));

    MapgenRandom rough = {0x11901D03};
    MapgenField field = mapgenFieldMake(mapgenWidth, mapgenHeight, 0.0);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            double value = 47.0 + 0.31 * x + 0.27 * y + 21.0 * ripple.at(x, y);
            // The outermost two columns on each side and the last row carry extra grain.
            if (x < 2 || x > mapgenWidth - 3 || y == mapgenHeight - 1) {
                value += 14.0 * mapgenRandomGauss(&rough);
            }
            field.at(x, y) = value;
        }
    }
    static const MapgenKnot knots[] = {
        {0.0, 8}, {0.05, 57}, {0.1, 70}, {0.25, 97}, {0.4, 111}, {0.5, 122}, {0.6, 130},
        {0.75, 148}, {0.9, 168}, {0.95, 183}, {1.0, 236},
    };
    static const MapgenFixed fixed[] = {
        {0, 0, 98}, {284, 0, 117}, {0, 227, 95}, {284, 227, 124}, {142, 114, 76},
        {9, 37, 8}, {9, 38, 8}, {265, 201, 236},
    };
    pullAll(&field, knots, 11, fixed, 4, 0.8);
    double low = extremeOf(field, -1), high = extremeOf(field, 1);
    pullToExtreme(&field, 9, 37, -1, low, 1.5);
    pullToExtreme(&field, 9, 38, -1, low, 1.5);
    pullToExtreme(&field, 265, 201, 1, high, 1.5);
    static const MapgenLevelCount counts[] = {{8, 2}, {236, 1}};
    mapgenShapeByKnots(field, knots, 11, 227, counts, 2, fixed, 8, out);
}
