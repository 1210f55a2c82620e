// mapgenField.cpp -- random source, real-valued fields and histogram shaping for the map generator.
#include "mapgenField.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Steps the state by a fixed odd constant and hashes a copy of it, returning the upper 32 bits.
// The hash is not fed back, so the seed and the number of earlier draws alone decide a result; an
// added or removed draw changes everything generated after it.
uint32_t mapgenRandomNext(MapgenRandom* random)
{
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (uint32_t)((z ^ (z >> 31)) >> 32);
}

double mapgenRandomUniform(MapgenRandom* random)
{
    // Dividing by 2^32 is exact in a double, so the largest draw gives 1 - 2^-32 and 1.0 is not
    // reached.
    return mapgenRandomNext(random) * (1.0 / 4294967296.0);
}

// The sum of 12 uniform values has variance 1; the fields are filtered afterwards, which makes
// them Gaussian whatever the source.
double mapgenRandomGauss(MapgenRandom* random)
{
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        sum += mapgenRandomUniform(random);
    }
    // Twelve uniform values average 6 in total, so this centres the result on 0; it lies within
    // [-6, 6).
    return sum - 6.0;
}

int mapgenRandomBelow(MapgenRandom* random, int n)
{
    // Scales the draw by n and keeps the upper half: with n = 10, a draw of 2^31 gives 5. n must
    // be positive.
    return (int)(((uint64_t)mapgenRandomNext(random) * (uint64_t)n) >> 32);
}

MapgenField mapgenFieldMake(int width, int height, double value)
{
    MapgenField field;
    field.width = width;
    field.height = height;
    field.v.assign((size_t)width * height, value);
    return field;
}

MapgenField mapgenFieldNoise(int width, int height, MapgenRandom* random)
{
    MapgenField field = mapgenFieldMake(width, height, 0.0);
    for (double& value : field.v) {
        value = mapgenRandomGauss(random);
    }
    return field;
}

static std::vector<double> gaussKernel(double sigma)
{
    // Three sigmas each side: sigma 1.5 gives radius 5 and 11 weights. Sigma must be above zero,
    // since at zero the single weight would be 0/0.
    int radius = (int)std::ceil(3.0 * sigma);
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(double)(i * i) / (2.0 * sigma * sigma));
        sum += kernel[i + radius];
    }
    // Scaling the cut-off weights to sum 1 keeps a flat field at its level.
    for (double& k : kernel) {
        k /= sum;
    }
    return kernel;
}

// One pass along rows (step 1) or columns (step width); the edge sample stands in for those
// beyond the border.
static void blurPass(MapgenField* field, const std::vector<double>& kernel, bool alongRows)
{
    int radius = (int)kernel.size() / 2;
    int lines = alongRows ? field->height : field->width;
    int length = alongRows ? field->width : field->height;
    int step = alongRows ? 1 : field->width;
    int lineStep = alongRows ? field->width : 1;
    // Each line is copied before filtering because the results overwrite it in place; reading from
    // base would mix blurred samples into later sums.
    std::vector<double> line(length);
    for (int l = 0; l < lines; ++l) {
        double* base = &field->v[(size_t)l * lineStep];
        for (int i = 0; i < length; ++i) {
            line[i] = base[(size_t)i * step];
        }
        for (int i = 0; i < length; ++i) {
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                int j = std::clamp(i + k, 0, length - 1);
                sum += kernel[k + radius] * line[j];
            }
            base[(size_t)i * step] = sum;
        }
    }
}

void mapgenFieldBlur(MapgenField* field, double sigma)
{
    // A two-dimensional Gaussian is the product of two one-dimensional ones, so a row pass
    // followed by a column pass gives the full blur at far lower cost.
    std::vector<double> kernel = gaussKernel(sigma);
    blurPass(field, kernel, true);
    blurPass(field, kernel, false);
}

static int wrapIndex(int i, int n)
{
    // The remainder takes the sign of i, so -1 % 5 is -1 and needs n added to become 4.
    int m = i % n;
    return m < 0 ? m + n : m;
}

double mapgenFieldSampleWrap(const MapgenField& field, double x, double y)
{
    // floor, unlike a cast, rounds negatives down and keeps tx and ty in [0, 1). At width 285, x =
    // -0.25 gives fx = -1 and tx = 0.75, which blends a quarter of column 284 with three quarters
    // of column 0.
    double fx = std::floor(x);
    double fy = std::floor(y);
    double tx = x - fx;
    double ty = y - fy;
    int x0 = wrapIndex((int)fx, field.width);
    int y0 = wrapIndex((int)fy, field.height);
    int x1 = wrapIndex(x0 + 1, field.width);
    int y1 = wrapIndex(y0 + 1, field.height);
    double top = field.at(x0, y0) * (1.0 - tx) + field.at(x1, y0) * tx;
    double bottom = field.at(x0, y1) * (1.0 - tx) + field.at(x1, y1) * tx;
    return top * (1.0 - ty) + bottom * ty;
}

void mapgenFieldStandardise(MapgenField* field)
{
    double n = (double)field->v.size();
    double mean = std::accumulate(field->v.begin(), field->v.end(), 0.0) / n;
    double square = 0.0;
    for (double value : field->v) {
        square += (value - mean) * (value - mean);
    }
    // A constant field has no spread to divide by; scale 1 then leaves it all zero.
    double scale = square > 0.0 ? 1.0 / std::sqrt(square / n) : 1.0;
    for (double& value : field->v) {
        value = (value - mean) * scale;
    }
}

void mapgenFieldBump(MapgenField* field, double cx, double cy, double radius, double amount)
{
    // Beyond four radii the weight is under exp(-8), about 0.0003, so the work is limited to a box
    // around the centre, clipped to the field.
    int reach = (int)std::ceil(4.0 * radius);
    for (int y = std::max(0, (int)cy - reach); y <= std::min(field->height - 1, (int)cy + reach); ++y) {
        for (int x = std::max(0, (int)cx - reach); x <= std::min(field->width - 1, (int)cx + reach); ++x) {
            double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            field->at(x, y) += amount * std::exp(-d2 / (2.0 * radius * radius));
        }
    }
}

static std::vector<double> sortedValues(const MapgenField& field)
{
    std::vector<double> sorted = field.v;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The sorted field values of the pixels that are not fixed.
static std::vector<double> freeValues(const MapgenField& field, const MapgenFixed* fixed, int fixedCount)
{
    std::vector<uint8_t> skip(field.v.size(), 0);
    for (int i = 0; i < fixedCount; ++i) {
        skip[(size_t)fixed[i].y * field.width + fixed[i].x] = 1;
    }
    std::vector<double> values;
    values.reserve(field.v.size());
    for (size_t k = 0; k < field.v.size(); ++k) {
        if (!skip[k]) {
            values.push_back(field.v[k]);
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

static double quantileOfSorted(const std::vector<double>& sorted, double p)
{
    size_t n = sorted.size();
    // With ten values, p = 0.25 picks index 2, the third smallest. p = 1 would give index n, hence
    // the limit to the last entry. The list must not be empty.
    size_t i = (size_t)std::floor(p * (double)n);
    return sorted[std::min(i, n - 1)];
}

double mapgenFieldQuantile(const MapgenField& field, double p)
{
    return quantileOfSorted(sortedValues(field), p);
}

// Piecewise-linear transfer from field values (at the knots' quantiles) to map values.
static double transfer(const std::vector<double>& from, const MapgenKnot* knots, int knotCount,
                       double value)
{
    if (value <= from[0]) {
        return knots[0].value;
    }
    // Takes the first segment whose upper end reaches the value, so the knots must be in ascending
    // order of p. With from = {-1, 0, 2} and knot values 10, 100, 200, a field value of 1 lies
    // halfway along the second segment and yields 150.
    for (int i = 1; i < knotCount; ++i) {
        if (value <= from[i]) {
            double span = from[i] - from[i - 1];
            double t = span > 0.0 ? (value - from[i - 1]) / span : 1.0;
            return knots[i - 1].value + t * (knots[i].value - knots[i - 1].value);
        }
    }
    return knots[knotCount - 1].value;
}

// Moves counts between neighbouring kept levels until every kept level holds at least one;
// the histogram stays a histogram of ranks in the same order.
static void fillEmptyLevels(MapgenHistogram* h, const bool* keep, int lo, int hi)
{
    for (int v = lo; v <= hi; ++v) {
        if (!keep[v] || h->count[v] > 0) {
            continue;
        }
        for (int d = 1; d <= 255; ++d) {
            int up = v + d;
            int down = v - d;
            // A donor must hold more than one pixel, or filling this level would empty that one.
            // At equal distance the higher level gives first.
            if (up <= hi && keep[up] && h->count[up] > 1) {
                --h->count[up];
                break;
            }
            if (down >= lo && keep[down] && h->count[down] > 1) {
                --h->count[down];
                break;
            }
        }
        h->count[v] = 1;
    }
}

MapgenHistogram mapgenHistogramFromKnots(const MapgenField& field, const MapgenKnot* knots,
                                         int knotCount, const bool* keep, const MapgenFixed* fixed,
                                         int fixedCount)
{
    // Quantiles come from the free pixels alone, so a fixed pixel's field value does not bend the
    // transfer.
    std::vector<double> sorted = freeValues(field, fixed, fixedCount);
    std::vector<double> from(knotCount);
    for (int i = 0; i < knotCount; ++i) {
        from[i] = quantileOfSorted(sorted, knots[i].p);
    }
    // The end knots set the range, and levels index 256-entry tables, so knot values must round to
    // 0..255.
    int lo = (int)std::lround(knots[0].value);
    int hi = (int)std::lround(knots[knotCount - 1].value);
    bool all[256];
    for (int v = 0; v < 256; ++v) {
        all[v] = v >= lo && v <= hi;
    }
    if (!keep) {
        keep = all;
    }
    MapgenHistogram h = {};
    for (double value : sorted) {
        int level = (int)std::lround(transfer(from, knots, knotCount, value));
        // A dropped level gives its pixels to the nearest kept level.
        for (int d = 0; d <= 255; ++d) {
            // Upwards is tried first: if 11 is dropped while 10 and 12 are kept, its pixels go to
            // 12.
            if (level + d <= hi && keep[level + d]) {
                level += d;
                break;
            }
            if (level - d >= lo && keep[level - d]) {
                level -= d;
                break;
            }
        }
        ++h.count[level];
    }
    // Fixed pixels were left out of the sorted values; adding them here brings the total back to
    // the whole map, which the subtraction in mapgenShape expects.
    for (int i = 0; i < fixedCount; ++i) {
        ++h.count[fixed[i].value];
    }
    fillEmptyLevels(&h, keep, lo, hi);
    return h;
}

void mapgenShape(const MapgenField& field, const MapgenHistogram& target, const MapgenFixed* fixed,
                 int fixedCount, uint8_t* out)
{
    size_t n = field.v.size();
    std::vector<uint8_t> isFixed(n, 0);
    // Signed, because taking out the fixed pixels can push a level below zero when the target
    // holds fewer of them; such a level then offers no ranks.
    int64_t remaining[256];
    for (int v = 0; v < 256; ++v) {
        remaining[v] = target.count[v];
    }
    for (int i = 0; i < fixedCount; ++i) {
        size_t k = (size_t)fixed[i].y * field.width + fixed[i].x;
        isFixed[k] = 1;
        out[k] = (uint8_t)fixed[i].value;
        --remaining[fixed[i].value];
    }
    std::vector<uint32_t> order;
    order.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        if (!isFixed[k]) {
            order.push_back((uint32_t)k);
        }
    }
    // Sorting puts equal field values side by side, which the search for runs below relies on. The
    // field must hold no NaN, as that would break the ordering.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return field.v[a] < field.v[b]; });
    // cumulative[v] = number of free ranks below level v + 1.
    int64_t cumulative[256];
    int64_t total = 0;
    for (int v = 0; v < 256; ++v) {
        total += std::max<int64_t>(remaining[v], 0);
        cumulative[v] = total;
    }
    size_t start = 0;
    while (start < order.size()) {
        size_t end = start + 1;
        while (end < order.size() && field.v[order[end]] == field.v[order[start]]) {
            ++end;
        }
        // A run of equal values takes the level of its middle rank. For ranks 4 to 7 the middle is
        // 5; with cumulative counts 3 and 6 for levels 0 and 1, all four pixels get level 1.
        int64_t middle = (int64_t)(start + (end - 1 - start) / 2);
        int level = 0;
        while (level < 255 && cumulative[level] <= middle) {
            ++level;
        }
        for (size_t i = start; i < end; ++i) {
            out[order[i]] = (uint8_t)level;
        }
        start = end;
    }
}

// Sets a level's count; the difference is given to, or taken from, the kept levels on the inner
// side (towards mid-range), nearest first, leaving each of them at least one.
static void setLevelCount(MapgenHistogram* h, const bool* keep, int value, uint32_t count)
{
    int64_t diff = (int64_t)h->count[value] - (int64_t)count;
    h->count[value] = count;
    int dir = value < 128 ? 1 : -1;
    for (int v = value + dir; diff != 0 && v >= 0 && v <= 255; v += dir) {
        if (!keep[v]) {
            continue;
        }
        // A surplus goes whole to the first kept level, while a shortage takes from each level all
        // but one pixel until it is covered. Raising level 0 from 10 to 14 with 3 pixels in level
        // 1 and 9 in level 2 takes two from each, leaving 1 and 7.
        int64_t moved = diff > 0 ? diff : std::max(diff, 1 - (int64_t)h->count[v]);
        h->count[v] = (uint32_t)((int64_t)h->count[v] + moved);
        diff -= moved;
    }
}

void mapgenShapeByKnots(const MapgenField& field, const MapgenKnot* knots, int knotCount,
                        int distinct, const MapgenLevelCount* counts, int countCount,
                        const MapgenFixed* fixed, int fixedCount, uint8_t* out)
{
    int lo = (int)std::lround(knots[0].value);
    int hi = (int)std::lround(knots[knotCount - 1].value);
    bool keep[256];
    bool protect[256];
    for (int v = 0; v < 256; ++v) {
        keep[v] = v >= lo && v <= hi;
        // Both ends stay protected, so the search for a kept level near a dropped one finds a
        // target within the range.
        protect[v] = v == lo || v == hi;
    }
    for (int i = 0; i < knotCount; ++i) {
        protect[(int)std::lround(knots[i].value)] = true;
    }
    for (int i = 0; i < fixedCount; ++i) {
        protect[fixed[i].value] = true;
    }
    for (int i = 0; i < countCount; ++i) {
        protect[counts[i].value] = true;
    }
    MapgenHistogram h = mapgenHistogramFromKnots(field, knots, knotCount, keep, fixed, fixedCount);
    int levels = hi - lo + 1;
    // One level goes per pass and the histogram is rebuilt, since the dropped level's pixels swell
    // a neighbour and may change which level is rarest. Every pass sorts the free values again.
    while (levels > distinct) {
        int rarest = -1;
        for (int v = lo; v <= hi; ++v) {
            if (keep[v] && !protect[v] && (rarest < 0 || h.count[v] < h.count[rarest])) {
                rarest = v;
            }
        }
        // With nothing but protected levels left the loop stops, and the map may then hold more
        // levels than distinct.
        if (rarest < 0) {
            break;
        }
        keep[rarest] = false;
        --levels;
        h = mapgenHistogramFromKnots(field, knots, knotCount, keep, fixed, fixedCount);
    }
    // Set after the last rebuild, which would discard these counts. Each call may alter levels
    // further in, so on either side of mid-range list outer levels before inner ones.
    for (int i = 0; i < countCount; ++i) {
        setLevelCount(&h, keep, counts[i].value, counts[i].count);
    }
    mapgenShape(field, h, fixed, fixedCount, out);
}

void mapgenPullTowards(MapgenField* field, const MapgenHistogram& histogram, const MapgenFixed& fixed,
                       double radius)
{
    uint64_t below = 0;
    for (int v = 0; v < fixed.value; ++v) {
        below += histogram.count[v];
    }
    // Aims at the middle of the value's ranks: 100 pixels below and 20 at the value, out of 1000,
    // give p = 0.11.
    double p = ((double)below + 0.5 * histogram.count[fixed.value]) / (double)field->v.size();
    double wanted = mapgenFieldQuantile(*field, p);
    double amount = wanted - field->at(fixed.x, fixed.y);
    // The bump has weight 1 at its centre, so the pixel itself moves by the full amount and its
    // neighbours by less. A later bump within reach shifts it again.
    mapgenFieldBump(field, fixed.x, fixed.y, radius, amount);
}

int mapgenDistinct(const uint8_t* map, int size)
{
    bool seen[256] = {};
    int n = 0;
    for (int i = 0; i < size; ++i) {
        if (!seen[map[i]]) {
            seen[map[i]] = true;
            ++n;
        }
    }
    return n;
}

void mapgenLimitLevels(uint8_t* map, int size, int distinct, const bool* keep)
{
    while (mapgenDistinct(map, size) > distinct) {
        uint32_t count[256] = {};
        for (int i = 0; i < size; ++i) {
            ++count[map[i]];
        }
        int rarest = -1;
        for (int v = 0; v < 256; ++v) {
            // Ties go to the lowest level. keep is read without a null check here, unlike in
            // mapgenHistogramFromKnots.
            if (count[v] > 0 && !keep[v] && (rarest < 0 || count[v] < count[rarest])) {
                rarest = v;
            }
        }
        if (rarest < 0) {
            return;
        }
        // Into the neighbouring present level on the side of mid-range.
        int dir = rarest < 128 ? 1 : -1;
        int into = rarest + dir;
        // Absent levels are passed over so that each merge removes one level without creating
        // another: with 11 empty, level 10 goes into 12.
        while (into >= 0 && into <= 255 && count[into] == 0) {
            into += dir;
        }
        // No present level lies on that side, so the merging ends here, even if more than distinct
        // levels remain.
        if (into < 0 || into > 255) {
            return;
        }
        for (int i = 0; i < size; ++i) {
            if (map[i] == rarest) {
                map[i] = (uint8_t)into;
            }
        }
    }
}
