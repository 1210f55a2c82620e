// alpha_test_support.cpp -- pictures, regions, engine table and the plain reference algorithm.
#include "alpha_test_support.h"

#include <algorithm>
#include <random>

// Builds test pictures, regions and maps, and works out the expected result without calling the
// engine. referenceScaledMap stretches a map to picture size; referenceTransition compares each
// scaled value with a threshold that moves with position, and copies or mixes pixels into work.
// The engine tables let the same test code drive either revision.
uint8_t* alpha11Map = nullptr;
uint8_t* alpha12Map = nullptr;

const Engine engine11 = {"rev11",     11,          alpha11Transition, alpha11FreeCache,
                         alpha11ScaleMap, &alpha11Map, &alpha11IsaForced, alpha11Isa};
const Engine engine12 = {"rev12",     12,          alpha12Transition, alpha12FreeCache,
                         alpha12ScaleMap, &alpha12Map, &alpha12IsaForced, alpha12Isa};

Picture::Picture(int32_t w, int32_t h) : width(w), height(h)
{
    int32_t n = w * h;
    // Luma takes n bytes, chroma n rounded up to a multiple of 16: 45 x 7 gives 315 + 320 = 635.
    bytes.assign(static_cast<size_t>(n + ((n + 15) & ~15)), 0);
}

void Picture::fill(uint8_t y, uint8_t uValue, uint8_t vValue)
{
    for (int32_t i = 0; i < lumaSize(); ++i) {
        luma(i) = y;
        u(i) = uValue;
        v(i) = vValue;
    }
}

void Picture::randomize(uint32_t seed)
{
    std::mt19937 random(seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
}

Yuv8Region makeRegion(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t width, int32_t height)
{
    // x1 and y1 lie one past the rectangle: x0 4 and w 40 in width 64 give x1 44, rightMargin 20,
    // marginWidth 24.
    return {.x0 = x0,
            .y0 = y0,
            .w = w,
            .h = h,
            .x1 = x0 + w,
            .y1 = y0 + h,
            .leftMargin = x0,
            .rightMargin = width - (x0 + w),
            .topMargin = y0,
            .bottomMargin = height - (y0 + h),
            .marginWidth = width - w,
            .marginHeight = height - h};
}

std::vector<uint8_t> flatMap(uint8_t value)
{
    return std::vector<uint8_t>(alphaMapSize, value);
}

std::vector<uint8_t> randomMap(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> map(alphaMapSize);
    for (uint8_t& b : map)
        b = static_cast<uint8_t>(random());
    return map;
}

std::vector<uint8_t> referenceScaledMap(const uint8_t* map, int32_t width, int32_t height)
{
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * height);
    int64_t sx = 1000LL * width / alphaMapWidth, sy = 1000LL * height / alphaMapHeight;
    auto at = [map](int64_t c, int64_t r) -> int64_t {
        return map[std::min<int64_t>(r, alphaMapHeight - 1) * alphaMapWidth +
                   std::min<int64_t>(c, alphaMapWidth - 1)];
    };
    for (int64_t y = 0; y < height; ++y) {
        int64_t v = 1024000LL * y / sy, my = v / 1024, fy = v % 1024;
        for (int64_t x = 0; x < width; ++x) {
            // Map position in 1/1024 columns. At width 720 sx is 2526, so x 719 gives u 291471:
            // column 284, fraction 655. Its right neighbour would be column 285, which at() holds
            // to 284.
            int64_t u = 1024000LL * x / sx, mx = u / 1024, fx = u % 1024;
            int64_t sum = (1024 - fy) * ((1024 - fx) * at(mx, my) + fx * at(mx + 1, my)) +
                          fy * ((1024 - fx) * at(mx, my + 1) + fx * at(mx + 1, my + 1));
            // The four weights add up to 1024 * 1024, hence the shift by 20; it rounds down.
            scaled[y * width + x] = static_cast<uint8_t>(sum >> 20);
        }
    }
    return scaled;
}

static void referenceCopy(Picture& from, int32_t i, Picture& to)
{
    to.luma(i) = from.luma(i);
    to.u(i) = from.u(i);
    to.v(i) = from.v(i);
}

static void referenceMix(Picture& a, Picture& b, int32_t i, Picture& to)
{
    // The mean is rounded down, then held in video range: 10 and 15 give 12, stored as 16. Copied
    // pixels are not clamped.
    to.luma(i) = static_cast<uint8_t>(std::clamp((a.luma(i) + b.luma(i)) / 2, 16, 235));
    to.u(i) = static_cast<uint8_t>(std::clamp((a.u(i) + b.u(i)) / 2, 16, 240));
    to.v(i) = static_cast<uint8_t>(std::clamp((a.v(i) + b.v(i)) / 2, 16, 240));
}

void referenceTransition(int revision, const std::vector<uint8_t>& scaled, int32_t start,
                         int32_t end, int32_t position, Picture& incoming, Picture& outgoing,
                         Picture& work, const Yuv8Region& region, int32_t option)
{
    int64_t n = int64_t{end} - start;
    // Length 20 gives a band of 12 levels; beyond 255 the band is 0 and nothing is mixed.
    int64_t band = 255 / n;
    Picture* below = &incoming;
    Picture* above = &outgoing;
    int64_t t = int64_t{position} * 255 / n;
    if (revision == 12 && option != 0) {
        std::swap(below, above);
        // The threshold now falls, so the incoming picture appears first at the highest map
        // values: position 6 of 20 gives 178, and values from 190 up show it.
        t = (n - position) * 255 / n;
    }
    for (int32_t y = region.y0; y < region.y1; ++y) {
        for (int32_t x = region.x0; x < region.x1; ++x) {
            int32_t i = y * work.width + x;
            int64_t m = scaled[i];
            // Without the option, position 6 of 20 gives t 76: values below 76 copy, 76 to 87 mix.
            // From 88 up revision 11 leaves work alone, so work must hold the outgoing picture
            // beforehand.
            if (m < t)
                referenceCopy(*below, i, work);
            else if (m < t + band)
                referenceMix(*below, *above, i, work);
            else if (revision == 12)
                referenceCopy(*above, i, work);
        }
    }
}
