// mapgenSphere.cpp -- the globe maps sphere1 and sphere2: one radial ramp g around column 141,
// row 113, shown as g in the A cells and as 255 - g in the B cells (stripes or checkerboard).
#include "mapgen.h"
#include "mapgenField.h"
#include "mapgenMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const int centreX = 141;
const int centreY = 113;
const double slope = 255.0 / 185.0;  // g rises by 255 over 185 map pixels
const int bandRows = 19;             // 12 bands of 19 rows
const int cellStarts[] = {0, 18, 36, 56, 74, 94, 112, 132, 150, 170, 188, 208, 226, 246, 264, 284};

// Prescribed ramp values, keyed by the squared distance from the centre.
struct Anchor {
    int dx;
    int dy;
    int value;
};
const Anchor anchors[] = {
    {0, 0, 0},     {1, 0, 0},     {1, 1, 0},     {2, 0, 2},     {3, 0, 3},     {4, 0, 4},
    {5, 0, 6},     {6, 0, 7},     {7, 0, 8},     {8, 0, 9},     {9, 0, 11},    {10, 0, 12},
    {11, 0, 14},   {12, 0, 15},   {13, 0, 17},   {14, 0, 18},   {0, 113, 156}, {0, 114, 157},
    {141, 0, 195}, {143, 0, 198}, {141, 113, 249}, {143, 113, 252}, {141, 114, 251}, {143, 114, 252},
};

int cellColumn(int x)
{
    int j = 0;
    while (j + 1 < (int)(sizeof cellStarts / sizeof cellStarts[0]) && cellStarts[j + 1] <= x) {
        ++j;
    }
    return j;
}

int band(int y) { return y / bandRows; }

// sphere1 and sphere2 differ exactly in the even cell columns: there one shows g where the other
// shows 255 - g. Their histograms agree when, over those columns, the ramp values under even
// bands (A in sphere1) and under odd bands balance value for value against their mirror 255 - v.
bool differing(int x) { return cellColumn(x) % 2 == 0; }
int bandSign(int y) { return band(y) % 2 == 0 ? 1 : -1; }

struct Ring {
    int q;        // squared distance
    int lo, hi;   // allowed values: 255 r / 185 - 3 <= g <= 255 r / 185 + 1
    int value;
    int weight;   // sum of bandSign over the ring's pixels in differing columns
};

struct Ramp {
    std::vector<int> ringOf;  // per pixel
    std::vector<Ring> rings;
    std::vector<int> g;       // per pixel
};

int lowBound(double r) { return std::max(1, (int)std::ceil(slope * r - 3.0)); }
int highBound(double r) { return (int)std::floor(slope * r + 1.0); }

// The ramp is first laid out on whole radii n = floor(r) (rings of one pixel width compress far
// better than a ramp that follows r exactly): the deviation of the anchors from 255 n / 185,
// interpolated between them, gives the value of each whole radius.
double anchorDeviation(double n)
{
    std::map<double, double> points;
    for (const Anchor& a : anchors) {
        double an = std::floor(std::sqrt((double)(a.dx * a.dx + a.dy * a.dy)));
        points[an] = a.value - slope * an;
    }
    double r = n;
    auto above = points.lower_bound(r);
    if (above == points.end()) {
        return std::prev(above)->second;
    }
    if (above == points.begin() || above->first == r) {
        return above->second;
    }
    auto below = std::prev(above);
    double t = (r - below->first) / (above->first - below->first);
    return below->second + t * (above->second - below->second);
}

void buildRings(Ramp* ramp)
{
    std::map<int, int> index;
    ramp->ringOf.assign(mapgenSize, 0);
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            int q = (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
            index.emplace(q, 0);
        }
    }
    for (auto& entry : index) {
        entry.second = (int)ramp->rings.size();
        double r = std::sqrt((double)entry.first);
        Ring ring = {entry.first, lowBound(r), highBound(r), 0, 0};
        double whole = std::floor(r);
        double ideal = slope * whole + anchorDeviation(whole);
        ring.value = std::clamp((int)std::floor(ideal + 0.5), ring.lo, ring.hi);
        ramp->rings.push_back(ring);
    }
    for (const Anchor& a : anchors) {
        Ring& ring = ramp->rings[index[a.dx * a.dx + a.dy * a.dy]];
        ring.value = a.value;
        ring.lo = ring.hi = a.value;
    }
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            int q = (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
            int k = index[q];
            ramp->ringOf[y * mapgenWidth + x] = k;
            if (differing(x)) {
                ramp->rings[k].weight += bandSign(y);
            }
        }
    }
}

// Balance: D(u) = F(u) - F(255 - u) with F(v) the signed count of value v over the differing
// columns; the histograms agree when every D(u) is 0. Values move only by small steps, so the
// work left is measured by the running sums C(u) = D(0) + ... + D(u).
struct Balance {
    int F[256];
    int C[128];
    void sums()
    {
        int c = 0;
        for (int u = 0; u < 128; ++u) {
            c += F[u] - F[255 - u];
            C[u] = c;
        }
    }
};

bool isListedPixel(int x, int y)
{
    if (y >= 112 && y <= 114 && x >= 140 && x <= 142) {
        return true;
    }
    if (y == centreY && x >= centreX - 14 && x <= centreX + 14) {
        return true;
    }
    return (x == 0 || x == 284 || x == centreX) && (y == 0 || y == 227 || y == centreY);
}

// Folded position of a value: u for the low half, 255 - u for the high half.
int folded(int v) { return v < 128 ? v : 255 - v; }

// Balances the histograms pixel by pixel: at each link u -> u + 1 of the folded values, as long as
// C(u) is not 0, moves one pixel of the differing columns from folded position u outwards (as far
// as its allowed values and the signs of the following C permit), picking the pixel whose new
// value lies nearest its ideal 255 r / 185 - 1. A pixel may also step back from u + 1 to u.
// Whole rings stay as laid out: moving them would cost far more of the packed size.
void balancePixels(Ramp* ramp, Balance* balance)
{
    std::vector<int> candidates;
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            if (differing(x) && !isListedPixel(x, y)) {
                candidates.push_back(y * mapgenWidth + x);
            }
        }
    }
    for (int u = 0; u < 128; ++u) {
        balance->sums();
        while (balance->C[u] != 0) {
            int need = balance->C[u] > 0 ? -1 : 1;  // wanted change of C(u)
            int best = -1, bestTo = 0, bestReach = 0;
            double bestMiss = 1e9;
            for (int k : candidates) {
                int y = k / mapgenWidth;
                int v = ramp->g[k];
                if (folded(v) != u && (u == 127 || folded(v) != u + 1)) {
                    continue;
                }
                int s = bandSign(y);
                double r = std::sqrt((double)ramp->rings[ramp->ringOf[k]].q);
                int lo = lowBound(r), hi = highBound(r);
                int reach = 0, to = v;
                if (u == 127) {
                    // 127 <-> 128 changes D(127) by 2 s.
                    int next = v == 127 ? 128 : 127;
                    int change = v == 127 ? -2 * s : 2 * s;
                    if (next < lo || next > hi || change * need <= 0 || std::abs(balance->C[u]) < 2) {
                        continue;
                    }
                    reach = 1;
                    to = next;
                } else if (folded(v) == u + 1) {
                    // One step inwards, from u + 1 back to u: the opposite change of C(u).
                    int change = v < 128 ? s : -s;
                    int next = v < 128 ? v - 1 : v + 1;
                    if (change != need || next < lo || next > hi) {
                        continue;
                    }
                    reach = 1;
                    to = next;
                } else {
                    // Low half moving up lowers C by s; high half moving down raises it by s.
                    int change = v < 128 ? -s : s;
                    if (change != need) {
                        continue;
                    }
                    for (int d = 1; u + d <= 127; ++d) {
                        int next = v < 128 ? v + d : v - d;
                        if (next < lo || next > hi || balance->C[u + d - 1] * need >= 0) {
                            break;
                        }
                        reach = d;
                        to = next;
                    }
                }
                if (reach == 0) {
                    continue;
                }
                double miss = std::fabs(to - (slope * r - 1.0));
                if (reach > bestReach || (reach == bestReach && miss < bestMiss)) {
                    best = k, bestTo = to, bestReach = reach, bestMiss = miss;
                }
            }
            if (best < 0) {
                return;  // cannot balance further; the property test reports it
            }
            int s = bandSign(best / mapgenWidth);
            balance->F[ramp->g[best]] -= s;
            balance->F[bestTo] += s;
            ramp->g[best] = bestTo;
            balance->sums();
        }
    }
}

Ramp buildRamp()
{
    Ramp ramp;
    buildRings(&ramp);
    Balance balance = {};
    for (const Ring& ring : ramp.rings) {
        balance.F[ring.value] += ring.weight;
    }
    ramp.g.resize(mapgenSize);
    for (int k = 0; k < mapgenSize; ++k) {
        ramp.g[k] = ramp.rings[ramp.ringOf[k]].value;
    }
    balancePixels(&ramp, &balance);
    return ramp;
}

// A cells show g, B cells 255 - g.
void paint(uint8_t* out, bool (*isA)(int x, int y))
{
    Ramp ramp = buildRamp();
    for (int y = 0; y < mapgenHeight; ++y) {
        for (int x = 0; x < mapgenWidth; ++x) {
            int g = ramp.g[y * mapgenWidth + x];
            out[y * mapgenWidth + x] = (uint8_t)(isA(x, y) ? g : 255 - g);
        }
    }
}

bool stripeIsA(int, int y) { return band(y) % 2 == 0; }
bool checkerIsA(int x, int y) { return (band(y) + cellColumn(x)) % 2 == 1; }

}  // namespace

void mapgenSphere1(uint8_t* out) { paint(out, stripeIsA); }
void mapgenSphere2(uint8_t* out) { paint(out, checkerIsA); }
