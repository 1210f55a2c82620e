// maps_static_test.cpp -- the four raw maps (liquid1, liquid2, karo, radar) have the geometry, the
// value distribution and the telling values that make each transition look as it should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "maps_measure.h"

using namespace maps;

namespace {

const double pi = 3.14159265358979323846;

// Statistics: range and level count exact; percentiles and median within 1 (the description
// gives them as whole numbers); the mean within meanTolerance.
struct Distribution {
    const char* name;
    const uint8_t* map;
    int min, max;
    double mean, meanTolerance;
    int median, p5, p25, p75, p95;
    int distinct;
};

const Distribution distributions[] = {
    {"liquid1", liquid1, 6, 244, 118.0, 0.5, 118, 61, 95, 141, 176, 237},
    {"liquid2", liquid2, 8, 236, 121.0, 0.5, 122, 57, 97, 148, 183, 227},
    {"karo", karo, 1, 255, 204.5, 0.5, 211, 133, 183, 234, 252, 178},
    {"radar", radar, 0, 250, 121.8, 0.2, 122, 10, 60, 184, 237, 251},
};

TEST(StaticMaps, ValueDistribution)
{
    for (const Distribution& d : distributions) {
        SCOPED_TRACE(d.name);
        Summary s = summarise(d.map);
        EXPECT_EQ(s.min, d.min);
        EXPECT_EQ(s.max, d.max);
        EXPECT_NEAR(s.mean, d.mean, d.meanTolerance);
        EXPECT_NEAR(s.median, d.median, 1);
        EXPECT_NEAR(s.p5, d.p5, 1);
        EXPECT_NEAR(s.p25, d.p25, 1);
        EXPECT_NEAR(s.p75, d.p75, 1);
        EXPECT_NEAR(s.p95, d.p95, 1);
        EXPECT_EQ(s.distinct, d.distinct);
    }
}

struct Point {
    int x, y;
};

// Every pixel holding the value, in row order.
std::vector<std::pair<int, int>> where(const uint8_t* map, int value)
{
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(map, x, y) == value) {
                points.push_back({x, y});
            }
        }
    }
    return points;
}

// An extreme value: how many pixels hold it and points that must be among them.
struct Extreme {
    const char* label;
    const uint8_t* map;
    int value;
    size_t count;
    std::vector<Point> among;
};

TEST(StaticMaps, ExtremesLieWhereDescribed)
{
    const Extreme extremes[] = {
        {"liquid1 minimum at four points", liquid1, 6, 4, {{20, 25}, {43, 34}}},
        {"liquid1 maximum only at (69, 62)", liquid1, 244, 1, {{69, 62}}},
        {"liquid2 minimum at (9, 37) and (9, 38)", liquid2, 8, 2, {{9, 37}, {9, 38}}},
        {"liquid2 maximum at (265, 201)", liquid2, 236, 1, {{265, 201}}},
        {"karo single minimum at (131, 114)", karo, 1, 1, {{131, 114}}},
        {"karo 1575 values of 255", karo, 255, 1575, {{0, 0}, {284, 0}, {0, 227}, {284, 227}}},
    };
    for (const Extreme& e : extremes) {
        SCOPED_TRACE(e.label);
        std::vector<std::pair<int, int>> points = where(e.map, e.value);
        EXPECT_EQ(points.size(), e.count);
        for (Point p : e.among) {
            EXPECT_EQ(at(e.map, p.x, p.y), e.value) << "at (" << p.x << ", " << p.y << ")";
        }
    }
}

struct Telling {
    const char* label;
    const uint8_t* map;
    int x, y;
    int value;
};

TEST(StaticMaps, TellingValues)
{
    const Telling telling[] = {
        {"liquid1 top left", liquid1, 0, 0, 178},
        {"liquid1 top right", liquid1, 284, 0, 195},
        {"liquid1 bottom left", liquid1, 0, 227, 127},
        {"liquid1 bottom right", liquid1, 284, 227, 117},
        {"liquid1 centre", liquid1, 142, 114, 116},
        {"liquid2 top left", liquid2, 0, 0, 98},
        {"liquid2 top right", liquid2, 284, 0, 117},
        {"liquid2 bottom left", liquid2, 0, 227, 95},
        {"liquid2 bottom right", liquid2, 284, 227, 124},
        {"liquid2 centre", liquid2, 142, 114, 76},
        {"karo left of the vertical axis, row 20", karo, 131, 20, 164},
        {"karo right of the vertical axis, row 20", karo, 132, 20, 152},
    };
    for (const Telling& t : telling) {
        EXPECT_EQ(at(t.map, t.x, t.y), t.value) << t.label;
    }
}

// ---- liquid1 ----

TEST(Liquid1, UniformOverTheFrame)
{
    for (const auto& row : blockMeans(liquid1)) {
        for (double mean : row) {
            EXPECT_GE(mean, 108.0);
            EXPECT_LE(mean, 127.0);
        }
    }
}

// Roughly bell-shaped: counted in steps of 10 values, the counts rise to one peak, within 10 of
// the median, and fall after it.
TEST(Liquid1, BellShapedDistribution)
{
    int counts[26] = {};
    for (int i = 0; i < size; ++i) {
        ++counts[liquid1[i] / 10];
    }
    int peak = 0;
    for (int k = 1; k < 26; ++k) {
        peak = counts[k] > counts[peak] ? k : peak;
    }
    EXPECT_NEAR(peak * 10 + 5, summarise(liquid1).median, 10);
    for (int k = 1; k <= peak; ++k) {
        EXPECT_GE(counts[k], counts[k - 1]) << "values " << 10 * k;
    }
    for (int k = peak + 1; k < 26; ++k) {
        EXPECT_LE(counts[k], counts[k - 1]) << "values " << 10 * k;
    }
}

// Correlation about 0.5 at 2 pixels (tolerance 0.15), none from 8 pixels on (|r| below 0.1);
// streaks running 20 to 40 degrees below the horizontal, clearly oriented (coherence above 0.15).
TEST(Liquid1, FineStreakyGrain)
{
    std::vector<double> v = values(liquid1);
    EXPECT_NEAR(gridCorrelation(v, 2), 0.5, 0.15);
    for (int lag : {8, 12, 16}) {
        EXPECT_LT(std::fabs(gridCorrelation(v, lag)), 0.1) << "lag " << lag;
    }
    Orientation o = orientation(v);
    EXPECT_GT(o.degrees, 20.0);
    EXPECT_LT(o.degrees, 40.0);
    EXPECT_GT(o.coherence, 0.15);
}

// ---- liquid2 ----

// The plane 47 + 0.31 column + 0.27 row: intercept within 2.5, slopes within 0.02.
TEST(Liquid2, DiagonalRamp)
{
    Plane p = fitPlane(liquid2);
    EXPECT_NEAR(p.a, 47.0, 2.5);
    EXPECT_NEAR(p.b, 0.31, 0.02);
    EXPECT_NEAR(p.c, 0.27, 0.02);
    std::vector<std::vector<double>> blocks = blockMeans(liquid2);
    EXPECT_NEAR(blocks[0][0], 55.0, 5.0);
    EXPECT_NEAR(blocks[5][7], 185.0, 5.0);
    // The corner blocks are the extremes, give or take the ripples (3).
    for (const auto& row : blocks) {
        for (double mean : row) {
            EXPECT_GE(mean, blocks[0][0] - 3.0);
            EXPECT_LE(mean, blocks[5][7] + 3.0);
        }
    }
}

// Ripples about the plane: rms 21 (within 2.5); correlation 0.6 at 4, 0.25 at 8 (within 0.1
// each), none at 16 (below 0.1); a little longer along the rise (top left to bottom right) than
// across it.
TEST(Liquid2, RoundedRipples)
{
    Plane p = fitPlane(liquid2);
    std::vector<double> d = values(liquid2, &p);
    double square = 0.0;
    for (double v : d) {
        square += v * v;
    }
    EXPECT_NEAR(std::sqrt(square / size), 21.0, 2.5);
    EXPECT_NEAR(gridCorrelation(d, 4), 0.6, 0.1);
    EXPECT_NEAR(gridCorrelation(d, 8), 0.25, 0.1);
    EXPECT_LT(std::fabs(gridCorrelation(d, 16)), 0.1);
    EXPECT_GT(correlation(d, 4, 4), correlation(d, 4, -4));
    // The centre lies inside a dark ripple: its neighbourhood sits well below the plane.
    double around = 0.0;
    for (int y = 112; y <= 116; ++y) {
        for (int x = 140; x <= 144; ++x) {
            around += d[y * width + x];
        }
    }
    EXPECT_LT(around / 25.0, -20.0);
}

// The two outermost columns on each side and the last row are rougher than the rest: at least
// twice the mean neighbour difference of any line further in.
TEST(Liquid2, RoughBorder)
{
    double inner = 0.0;
    for (int x = 2; x < width - 2; ++x) {
        inner = std::fmax(inner, roughness(liquid2, x, 0, 0, 1, height));
    }
    for (int y = 0; y < height - 1; ++y) {
        inner = std::fmax(inner, roughness(liquid2, 0, y, 1, 0, width));
    }
    for (int x : {0, 1, width - 2, width - 1}) {
        EXPECT_GT(roughness(liquid2, x, 0, 0, 1, height), 2.0 * inner) << "column " << x;
    }
    EXPECT_GT(roughness(liquid2, 0, height - 1, 1, 0, width), 2.0 * inner);
}

// ---- karo ----

double nearestCorner(int x, int y)
{
    double dx = std::min(x, width - 1 - x), dy = std::min(y, height - 1 - y);
    return std::hypot(dx, dy);
}

// The 255s form quarter discs at the corners: radius about 25 (a quarter disc of 491 pixels;
// 400 to 600 accepted) at three corners, about 6 (28 pixels; 10 to 60) at the bottom right.
TEST(Karo, TopValueInCornerDiscs)
{
    const struct {
        const char* label;
        int x, y;
        int low, high;
    } corners[] = {
        {"top left", 0, 0, 400, 600},
        {"top right", 284, 0, 400, 600},
        {"bottom left", 0, 227, 400, 600},
        {"bottom right", 284, 227, 10, 60},
    };
    for (const auto& c : corners) {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                count += at(karo, x, y) == 255 && std::hypot(x - c.x, y - c.y) < 40.0;
            }
        }
        EXPECT_GE(count, c.low) << c.label;
        EXPECT_LE(count, c.high) << c.label;
    }
    for (auto p : where(karo, 255)) {
        EXPECT_LE(nearestCorner(p.first, p.second), 30.0) << p.first << ", " << p.second;
    }
}

// Columns 0 to 130 mirror exactly about row 114; the right part only nearly (mean difference
// below 2, but not zero).
TEST(Karo, MirrorSymmetry)
{
    double rightDifference = 0.0;
    int n = 0;
    for (int r = 1; r <= 113; ++r) {
        for (int x = 0; x <= 130; ++x) {
            ASSERT_EQ(at(karo, x, r), at(karo, x, 228 - r)) << "column " << x << ", rows " << r;
        }
        for (int x = 131; x < width; ++x) {
            rightDifference += std::abs(at(karo, x, r) - at(karo, x, 228 - r));
            ++n;
        }
    }
    EXPECT_GT(rightDifference / n, 0.0);
    EXPECT_LT(rightDifference / n, 2.0);
}

// The diamond's axes: in every row the lowest value is found at column 131 or 132, in every
// column at row 114 or 115 (away from the centre, where the four arcs meet); across columns 131
// to 132 the values drop by about 12 (mean over the rows away from the centre, 6 to 18 accepted).
TEST(Karo, DiamondAxes)
{
    for (int y = 0; y < height; ++y) {
        if (std::abs(y - 114) < 6) {
            continue;
        }
        int lowest = 255;
        for (int x = 0; x < width; ++x) {
            lowest = std::min(lowest, at(karo, x, y));
        }
        EXPECT_EQ(std::min(at(karo, 131, y), at(karo, 132, y)), lowest) << "row " << y;
    }
    for (int x = 0; x < width; ++x) {
        if (std::abs(x - 131.5) < 12) {
            continue;
        }
        int lowest = 255;
        for (int y = 0; y < height; ++y) {
            lowest = std::min(lowest, at(karo, x, y));
        }
        EXPECT_EQ(std::min(at(karo, x, 114), at(karo, x, 115)), lowest) << "column " << x;
    }
    double drop = 0.0;
    int n = 0;
    for (int y = 0; y < height; ++y) {
        if (std::abs(y - 114) >= 12) {
            drop += at(karo, 131, y) - at(karo, 132, y);
            ++n;
        }
    }
    EXPECT_NEAR(drop / n, 12.0, 6.0);
}

// Value against the distance d from the nearest corner: the mean over 2.5 pixels either side of
// each listed d within 8 of the listed value (the listed curve and the listed percentiles differ
// by about that much around d = 150, where the 5 % percentile 133 falls); at least 94 % of single values within 15 of the
// curve (the diamond's centre, where the value falls to 1, lies outside it).
TEST(Karo, CornerDistanceProfile)
{
    const double d[] = {0, 20, 50, 75, 100, 125, 150, 165, 175};
    const double v[] = {255, 255, 244, 230, 209, 180, 138, 102, 83};
    const int n = 9;
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (std::fabs(nearestCorner(x, y) - d[k]) <= 2.5) {
                    sum += at(karo, x, y);
                    ++count;
                }
            }
        }
        EXPECT_NEAR(sum / count, v[k], 8.0) << "d = " << d[k];
    }
    int within = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double dist = nearestCorner(x, y);
            int k = 0;
            while (k + 2 < n && dist > d[k + 1]) {
                ++k;
            }
            double t = std::fmin(1.0, (dist - d[k]) / (d[k + 1] - d[k]));
            double curve = v[k] + t * (v[k + 1] - v[k]);
            within += std::fabs(at(karo, x, y) - curve) <= 15.0;
        }
    }
    EXPECT_GE(within, 0.94 * size);
}

// The points reach the top and bottom edges first (lowest 153), the left edge at 195, the right
// edge at 205.
TEST(Karo, EdgeMinima)
{
    const struct {
        const char* label;
        int x0, y0, dx, dy, length, lowest;
    } edges[] = {
        {"top row", 0, 0, 1, 0, width, 153},
        {"bottom row", 0, height - 1, 1, 0, width, 153},
        {"left column", 0, 0, 0, 1, height, 195},
        {"right column", width - 1, 0, 0, 1, height, 205},
    };
    for (const auto& e : edges) {
        int lowest = 255;
        for (int i = 0; i < e.length; ++i) {
            lowest = std::min(lowest, at(karo, e.x0 + i * e.dx, e.y0 + i * e.dy));
        }
        EXPECT_EQ(lowest, e.lowest) << e.label;
    }
}

// ---- radar ----

const double radarCentreX = 142.5, radarCentreY = 114.0;
const double radarTable[18] = {5, 11, 21, 31, 45, 63, 80, 97, 114, 131, 148, 164, 181, 196, 209, 222, 236, 244};

// Quadrant 0 top right (angle clockwise from 12 o'clock), 1 bottom right (from 3), 2 bottom left
// (from 6), 3 top left (from 9).
struct Angle {
    int quadrant;
    double degrees;
};

Angle radarAngle(int x, int y)
{
    double dx = x - radarCentreX, dy = y - radarCentreY, a;
    int q;
    if (dx > 0 && dy <= 0) {
        q = 0, a = std::atan2(dx, -dy);
    } else if (dx > 0) {
        q = 1, a = std::atan2(dy, dx);
    } else if (dy >= 0) {
        q = 2, a = std::atan2(-dx, dy);
    } else {
        q = 3, a = std::atan2(-dy, -dx);
    }
    return {q, a * 180.0 / pi};
}

// The pixels that follow the pattern: not the outer two columns on each side, not the last row,
// not row 114 on the horizontal axis itself.
bool followsPattern(int x, int y) { return x >= 2 && x <= 282 && y < 227 && y != 114; }

// The table, linear between the middles of its 5-degree steps.
double radarCurve(double degrees)
{
    double t = std::clamp(degrees / 5.0 - 0.5, 0.0, 17.0);
    int i = std::min((int)t, 16);
    return radarTable[i] + (t - i) * (radarTable[i + 1] - radarTable[i]);
}

// Mean per 5 degrees within 3 of the table, the four quadrants within 1 of each other.
TEST(Radar, AngleTable)
{
    double sum[4][18] = {}, count[4][18] = {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!followsPattern(x, y)) {
                continue;
            }
            Angle a = radarAngle(x, y);
            int bin = std::min(17, (int)(a.degrees / 5.0));
            sum[a.quadrant][bin] += at(radar, x, y);
            count[a.quadrant][bin] += 1;
        }
    }
    for (int bin = 0; bin < 18; ++bin) {
        double all = 0.0, n = 0.0, low = 1e9, high = -1e9;
        for (int q = 0; q < 4; ++q) {
            all += sum[q][bin];
            n += count[q][bin];
            low = std::fmin(low, sum[q][bin] / count[q][bin]);
            high = std::fmax(high, sum[q][bin] / count[q][bin]);
        }
        EXPECT_NEAR(all / n, radarTable[bin], 3.0) << "degrees " << 5 * bin << " to " << 5 * bin + 5;
        EXPECT_LE(high - low, 1.0) << "degrees " << 5 * bin << " to " << 5 * bin + 5;
    }
}

// Along each ray the value stays with the angle: away from the axes (3 pixels and more) every
// value lies within 6 of the table's curve.
TEST(Radar, ValueDependsOnAngleAlone)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!followsPattern(x, y) || std::fabs(x - radarCentreX) < 3 || std::fabs(y - radarCentreY) < 3) {
                continue;
            }
            EXPECT_NEAR(at(radar, x, y), radarCurve(radarAngle(x, y).degrees), 6.0) << x << ", " << y;
        }
    }
}

// At each axis the value falls from about 250 (at least 225) to about 0 (at most 25) within 5
// pixels, across the vertical axis above and below the centre and across the horizontal axis
// left and right of it; row 114 itself holds 112 to 128 over its full width.
TEST(Radar, SoftLeadingEdges)
{
    for (int y = 0; y < height - 1; ++y) {
        if (std::fabs(y - radarCentreY) < 20) {
            continue;
        }
        // Above the centre the top-left quadrant ends at column 142; below it the bottom-right.
        int high = y < radarCentreY ? at(radar, 140, y) : at(radar, 145, y);
        int low = y < radarCentreY ? at(radar, 145, y) : at(radar, 140, y);
        EXPECT_GE(high, 225) << "row " << y;
        EXPECT_LE(low, 25) << "row " << y;
    }
    for (int x = 2; x < width - 2; ++x) {
        if (std::fabs(x - radarCentreX) < 20) {
            continue;
        }
        int high = x > radarCentreX ? at(radar, x, 112) : at(radar, x, 116);
        int low = x > radarCentreX ? at(radar, x, 116) : at(radar, x, 112);
        EXPECT_GE(high, 225) << "column " << x;
        EXPECT_LE(low, 25) << "column " << x;
    }
    for (int x = 0; x < width; ++x) {
        EXPECT_GE(at(radar, x, 114), 112) << "column " << x;
        EXPECT_LE(at(radar, x, 114), 128) << "column " << x;
    }
}

// The outer columns and the last row do not follow the pattern (mean distance from the curve
// above 15, against below 3 for the columns next to them); the last row holds 59 to 181.
TEST(Radar, IrregularBorder)
{
    auto missColumn = [](int x) {
        double sum = 0.0;
        for (int y = 0; y < height - 1; ++y) {
            if (y != 114) {
                sum += std::fabs(at(radar, x, y) - radarCurve(radarAngle(x, y).degrees));
            }
        }
        return sum / (height - 2);
    };
    for (int x : {0, 1, 283, 284}) {
        EXPECT_GT(missColumn(x), 15.0) << "column " << x;
    }
    for (int x : {2, 3, 281, 282}) {
        EXPECT_LT(missColumn(x), 3.0) << "column " << x;
    }
    int low = 255, high = 0;
    double miss = 0.0;
    for (int x = 0; x < width; ++x) {
        low = std::min(low, at(radar, x, height - 1));
        high = std::max(high, at(radar, x, height - 1));
        miss += std::fabs(at(radar, x, height - 1) - radarCurve(radarAngle(x, height - 1).degrees));
    }
    EXPECT_EQ(low, 59);
    EXPECT_EQ(high, 181);
    EXPECT_GT(miss / width, 15.0);
}

}  // namespace
