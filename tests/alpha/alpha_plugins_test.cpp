// alpha_plugins_test.cpp -- the map-driven plug-ins end to end: rendered through module main
// (their directly linked builds) at field sizes a host uses, the first pixels to show the
// incoming picture lie where each transition's map says they should.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "alpha_test_support.h"
#include "fxhost.h"

namespace {

constexpr uint8_t outgoingLuma = 16, incomingLuma = 235;

struct Size {
    int32_t width, height;
};
const Size sizes[] = {{720, 288}, {1920, 1080}};

// A point of the frame in map coordinates (285 x 228 over the whole frame).
struct MapPoint {
    double x, y;
};

struct Plugin {
    void* lib = nullptr;
    OperatorActionFunction action = nullptr;
    OperatorOption* option = nullptr;  // null in plug-ins without one

    explicit Plugin(const std::string& name)
    {
        std::string path = std::string(WIPES_DIRECT_DIR) + "/" + name + ".so";
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        auto getInfo = reinterpret_cast<OperatorTag* (*)()>(dlsym(lib, "GetOperatorInfo"));
        for (OperatorTag* t = getInfo ? getInfo() : nullptr; t && t->tag != opTagEnd; ++t)
            if (t->tag == opTagAction)
                action = t->value.action;
            else if (t->tag == opTagOption)
                option = static_cast<OperatorOption*>(const_cast<void*>(t->value.pointer));
    }
    ~Plugin()
    {
        if (lib)
            dlclose(lib);
    }
    int32_t send(uint16_t code, int32_t length = 0, int32_t position = 0) const
    {
        OperatorMessage m{};
        m.action = code;
        m.length = length;
        m.position = position;
        return action(&m);
    }
};

// Hands out `out` as field 0 (copied afresh into `field0`, which the render writes) and `in`
// as field 1, both whole-picture fields of `size`.
void serveFields(Size size, const std::vector<uint8_t>& out, std::vector<uint8_t>& in,
                 std::vector<uint8_t>& field0)
{
    fxhost::setSource([size, &out, &in, &field0](int32_t input, int32_t, fxhost::Field& f) {
        if (input == 0)
            field0 = out;
        f.data = input == 0 ? field0.data() : in.data();
        f.width = f.cropWidth = size.width;
        f.height = f.cropHeight = size.height;
        return input == 0 || input == 1;
    });
}

// Renders positions 0, 1, ... of a transition of length 255 (one map level per position, a
// mixing band one level wide) until at least `atLeast` pixels no longer show the outgoing
// picture, and returns those pixels in map coordinates.
std::vector<MapPoint> firstChanged(const Plugin& plugin, Size size, size_t atLeast, int32_t* position)
{
    const int32_t n = yuv8ImageSize(size.width, size.height), luma = size.width * size.height;
    std::vector<uint8_t> out(n), in(n, incomingLuma), field0(n);
    memset(out.data(), outgoingLuma, luma);
    memset(out.data() + luma, 128, n - luma);
    memset(in.data() + luma, 128, n - luma);
    serveFields(size, out, in, field0);
    std::vector<MapPoint> changed;
    plugin.send(opActionOpen);
    for (*position = 0; *position <= 255 && changed.size() < atLeast; ++*position) {
        changed.clear();
        EXPECT_EQ(plugin.send(opActionRender, 255, *position), 0);
        for (int32_t i = 0; i < luma; ++i) {
            if (field0[i] != outgoingLuma) {
                double x = (i % size.width + 0.5) * 285.0 / size.width;
                double y = (i / size.width + 0.5) * 228.0 / size.height;
                changed.push_back({x, y});
            }
        }
    }
    --*position;
    plugin.send(opActionClose);
    EXPECT_TRUE(fxhost::audit().clean());
    fxhost::setSource(nullptr);
    return changed;
}

class FirstChange : public ::testing::TestWithParam<Size> {
protected:
    std::vector<MapPoint> changedIn(const char* name, size_t atLeast = 1)
    {
        Plugin plugin(name);
        EXPECT_NE(plugin.action, nullptr) << name << " is not built";
        if (!plugin.action)
            return {};
        int32_t position = -1;
        return firstChanged(plugin, GetParam(), atLeast, &position);
    }
};

TEST_P(FirstChange, DiamondStartsAtItsCentreLeftOfTheMiddle)
{
    std::vector<MapPoint> changed = changedIn("wipe_diamond");
    ASSERT_FALSE(changed.empty());
    for (const MapPoint& p : changed)
        ASSERT_LT(hypot(p.x - 131.5, p.y - 114.0), 6.0) << "at map point " << p.x << ", " << p.y;
}

// Clockwise angle in degrees from 12 o'clock around the radar's centre.
double clockAngle(const MapPoint& p)
{
    double a = atan2(p.x - 142.5, 114.5 - p.y) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

TEST_P(FirstChange, SweepStartsJustClockwiseOfTheFourAxes)
{
    // The first few hundredths of the frame: the lowest values, at the leading edges.
    const Size size = GetParam();
    std::vector<MapPoint> changed = changedIn("wipe_sweep", size.width * size.height / 200);
    ASSERT_FALSE(changed.empty());
    bool quadrant[4] = {false, false, false, false};
    for (const MapPoint& p : changed) {
        if (p.x < 2 || p.x >= 283 || p.y >= 227)
            continue;  // the map's two outermost columns a side and its last row are no part of the sweep
        double a = clockAngle(p);
        double past = fmod(a, 90.0);
        ASSERT_LT(past, 20.0) << "at map point " << p.x << ", " << p.y << " (" << a << " degrees)";
        quadrant[static_cast<int>(a / 90.0) % 4] = true;
    }
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(quadrant[q]) << "no wedge starts after axis " << q * 3 << " o'clock";
}

TEST_P(FirstChange, Fluid2StartsInTheTopLeftCornerRegion)
{
    std::vector<MapPoint> changed = changedIn("wipe_fluid2");
    ASSERT_FALSE(changed.empty());
    for (const MapPoint& p : changed) {
        ASSERT_LT(p.x, 285.0 / 4) << "at map point " << p.x << ", " << p.y;
        ASSERT_LT(p.y, 228.0 / 2) << "at map point " << p.x << ", " << p.y;
    }
}

// The incoming picture appears everywhere at once: a quarter into the transition, when about
// one pixel in twenty has changed, every eighth of the frame (4 x 2 blocks) holds specks.
TEST_P(FirstChange, Fluid1AppearsScatteredOverTheWholeFrame)
{
    Plugin plugin("wipe_fluid1");
    if (!plugin.action)
        GTEST_SKIP() << "wipe_fluid1 is not built";
    const Size size = GetParam();
    const int32_t n = yuv8ImageSize(size.width, size.height), luma = size.width * size.height;
    std::vector<uint8_t> out(n, outgoingLuma), in(n, incomingLuma), field0(n);
    serveFields(size, out, in, field0);
    ASSERT_EQ(plugin.send(opActionRender, 100, 25), 0);
    int32_t blocks[8] = {};
    for (int32_t i = 0; i < luma; ++i)
        if (field0[i] != outgoingLuma)
            blocks[(i % size.width) * 4 / size.width + 4 * ((i / size.width) * 2 / size.height)]++;
    for (int b = 0; b < 8; ++b)
        EXPECT_GT(blocks[b], 0) << "block " << b;
    plugin.send(opActionClose);
    EXPECT_TRUE(fxhost::audit().clean());
    fxhost::setSource(nullptr);
}

// ---------------------------------------------------------------------------------------
// Rendering in field 0 itself

// The comma-separated byte values of a generated map in the map folder.
std::vector<uint8_t> readMap(const char* name)
{
    std::vector<uint8_t> values;
    FILE* f = fopen((std::string(WIPES_MAP_DIR) + "/" + name).c_str(), "r");
    if (f == nullptr)
        return values;
    int v;
    while (fscanf(f, " %d ,", &v) == 1)
        values.push_back(static_cast<uint8_t>(v));
    fclose(f);
    return values;
}

struct CropCase {
    const char* label;
    int32_t width, height, cropX, cropY, cropWidth, cropHeight;
};

// Module main renders the map plug-ins in field 0 where the copy back would carry every chroma
// pair of the crop, and through a work picture elsewhere: an even-width crop starting at an
// odd pixel, whose last pixel's pair the copy back leaves as field 0 had it.
const CropCase cropCases[] = {
    {"whole even picture", 64, 6, 0, 0, 64, 6},
    {"whole odd picture", 45, 7, 0, 0, 45, 7},
    {"even start, even width", 64, 6, 4, 1, 40, 4},
    {"odd start, odd width", 64, 6, 5, 1, 37, 4},
    {"even start, odd width", 64, 6, 2, 0, 51, 6},
    {"odd start, even width", 64, 6, 3, 1, 40, 5},
    {"odd picture, even start, even width", 45, 7, 2, 1, 34, 5},
    {"odd picture, odd start, odd width", 45, 7, 1, 0, 33, 7},
};

// A map plug-in of each revision, in each order it offers.
struct MapPlugin {
    const char* name;
    const char* map;
    int revision;
    int32_t option;
};
const MapPlugin mapPlugins[] = {
    {"wipe_fluid1", "liquid1.inc", 11, 0},
    {"wipe_fluid2", "liquid2.inc", 12, 0},
    {"wipe_fluid2", "liquid2.inc", 12, 1},
};

// What a render through a work picture leaves in field 0: the work picture filled from field 0
// (which in 1.2 the engine overwrites wholly inside the crop), the reference algorithm applied
// to it and its crop copied back.
Picture throughWorkPicture(const MapPlugin& p, const std::vector<uint8_t>& scaled, const CropCase& c,
                           int32_t length, int32_t position, Picture& in, Picture& out)
{
    Yuv8Region region = makeRegion(c.cropX, c.cropY, c.cropWidth, c.cropHeight, c.width, c.height);
    Picture work = out, field0 = out;
    referenceTransition(p.revision, scaled, 0, length, position, in, out, work, region, p.option);
    Yuv8Buffer source = work.buffer();
    Yuv8Image image = {field0.bytes.data(),
                       static_cast<int16_t>(c.width),
                       static_cast<int16_t>(c.height),
                       static_cast<int16_t>(c.cropX),
                       static_cast<int16_t>(c.cropY),
                       static_cast<int16_t>(c.cropWidth),
                       static_cast<int16_t>(c.cropHeight)};
    yuv8CopyRegionToImage(&source, &image);
    return field0;
}

TEST(InField0, EveryCropLeavesWhatAWorkPictureLeaves)
{
    uint32_t seed = 7;
    for (const MapPlugin& p : mapPlugins) {
        Plugin plugin(p.name);
        ASSERT_NE(plugin.action, nullptr) << p.name << " is not built";
        std::vector<uint8_t> map = readMap(p.map);
        ASSERT_EQ(map.size(), static_cast<size_t>(alphaMapSize)) << p.map;
        if (plugin.option)
            plugin.option->value = p.option;
        for (const CropCase& c : cropCases) {
            SCOPED_TRACE(std::string(p.name) + " option " + std::to_string(p.option) + ": " + c.label);
            std::vector<uint8_t> scaled = referenceScaledMap(map.data(), c.width, c.height);
            Picture in(c.width, c.height), out(c.width, c.height);
            in.randomize(seed++);
            out.randomize(seed++);
            std::vector<uint8_t> field0;
            fxhost::setSource([&](int32_t input, int32_t, fxhost::Field& f) {
                if (input == 0)
                    field0 = out.bytes;
                f.data = input == 0 ? field0.data() : in.bytes.data();
                f.width = c.width;
                f.height = c.height;
                f.cropX = input == 0 ? c.cropX : 0;
                f.cropY = input == 0 ? c.cropY : 0;
                f.cropWidth = input == 0 ? c.cropWidth : c.width;
                f.cropHeight = input == 0 ? c.cropHeight : c.height;
                return input == 0 || input == 1;
            });
            plugin.send(opActionOpen);
            for (int32_t position : {1, 6, 10, 15}) {
                SCOPED_TRACE("position " + std::to_string(position));
                ASSERT_EQ(plugin.send(opActionRender, 20, position), 0);
                ASSERT_EQ(field0, throughWorkPicture(p, scaled, c, 20, position, in, out).bytes);
            }
            plugin.send(opActionClose);
            EXPECT_TRUE(fxhost::audit().clean());
            fxhost::setSource(nullptr);
        }
        if (plugin.option)
            plugin.option->value = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, FirstChange, ::testing::ValuesIn(sizes),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
