// globe_lifecycle_test.cpp -- a globe plug-in's map across open, render and close: module
// main of wipe_globe1 with its engine and map module, over the reference host libraries and
// a heap that counts blocks and fails on demand (zlib linked statically, so its allocations
// count too).
#include "plugin_config.h"  // wipe_globe1's: the map is a pointer set on open

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "alpha.h"
#include "alpha_test_heap.h"
#include "fxhost.h"
#include "main.h"

namespace {

constexpr int32_t W = 64, H = 32;

class GlobeLifecycle : public ::testing::Test {
protected:
    std::vector<uint8_t> pictures[2] = {std::vector<uint8_t>(yuv8ImageSize(W, H), 40),
                                        std::vector<uint8_t>(yuv8ImageSize(W, H), 200)};

    void SetUp() override
    {
        send(opActionClose);  // every case starts with no map and no scaled map
        fxhost::audit();
        fxhost::setSource([this](int32_t input, int32_t, fxhost::Field& f) {
            if (input != 0 && input != 1)
                return false;
            f.data = pictures[input].data();
            f.width = f.cropWidth = W;
            f.height = f.cropHeight = H;
            return true;
        });
        fxhost::setSink([](const fxhost::Field&) { return 0; });
    }

    void TearDown() override
    {
        send(opActionClose);
        fxhost::Audit a = fxhost::audit();
        EXPECT_TRUE(a.clean()) << (a.problems.empty() ? "" : a.problems[0]);
        fxhost::setSource(nullptr);
        fxhost::setSink(nullptr);
    }

    static int32_t send(uint16_t action, int32_t position = 12)
    {
        OperatorMessage m{};
        m.action = action;
        m.length = 25;
        m.position = position;
        return mainAction(&m);
    }
};

TEST_F(GlobeLifecycle, OpenInstallsTheMapAndCloseReleasesMapAndScaledMap)
{
    HeapWatch heap;
    EXPECT_EQ(send(opActionOpen), 0);
    ASSERT_NE(alphaMap, nullptr);
    const uint8_t* installed = alphaMap;
    int live = heapLiveBlocks();
    EXPECT_EQ(live, 1) << "the map alone (the decompressor's state is released)";

    EXPECT_EQ(send(opActionOpen), 0) << "a second open keeps the installed map";
    EXPECT_EQ(alphaMap, installed);
    EXPECT_EQ(heapLiveBlocks(), live);

    EXPECT_EQ(send(opActionRender), 0);
    EXPECT_EQ(heapLiveBlocks(), 2) << "the map and the scaled map; the work picture is back";

    EXPECT_EQ(send(opActionClose), 0);
    EXPECT_EQ(alphaMap, nullptr);
    EXPECT_EQ(heapLiveBlocks(), 0);
    EXPECT_EQ(send(opActionClose), 0) << "a second close changes nothing";
    EXPECT_EQ(heapLiveBlocks(), 0);
}

TEST_F(GlobeLifecycle, RenderWithoutOpenUnpacksTheMapFirst)
{
    HeapWatch heap;
    EXPECT_EQ(send(opActionRender, 0), 0);
    ASSERT_NE(alphaMap, nullptr);
    EXPECT_EQ(pictures[0][0], 40) << "position 0 shows the outgoing picture";
    EXPECT_EQ(send(opActionRender, 25), 0);
    EXPECT_EQ(pictures[0][0], 200) << "the end shows the incoming picture";
}

TEST_F(GlobeLifecycle, CloseWithoutAMapStillReleasesTheScaledMap)
{
    HeapWatch heap;
    EXPECT_EQ(send(opActionRender), 0);
    sphereFree();
    ASSERT_EQ(alphaMap, nullptr);
    EXPECT_EQ(heapLiveBlocks(), 1) << "the scaled map";
    EXPECT_EQ(send(opActionClose), 0);
    EXPECT_EQ(heapLiveBlocks(), 0);
}

// Any allocation of the unpacking failing (the map buffer or the decompressor's own) leaves no
// map and nothing taken; the open still answers 0, and a later render unpacks again.
TEST_F(GlobeLifecycle, FailedUnpackingInstallsNothingAndLeaksNothing)
{
    int unpackMallocs = 0;
    {
        HeapWatch count;
        send(opActionOpen);
        unpackMallocs = count.mallocs();
        send(opActionClose);
    }
    ASSERT_GE(unpackMallocs, 2) << "the map buffer and the decompressor's state";
    for (int k = 1; k <= unpackMallocs; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        HeapWatch heap;
        heap.failAt(k);
        EXPECT_EQ(send(opActionOpen), 0);
        EXPECT_EQ(alphaMap, nullptr);
        EXPECT_EQ(heapLiveBlocks(), 0);
        EXPECT_EQ(send(opActionRender), 0) << "the render unpacks on demand";
        EXPECT_NE(alphaMap, nullptr);
        send(opActionClose);
        EXPECT_EQ(heapLiveBlocks(), 0);
    }
}

TEST_F(GlobeLifecycle, RenderIsRefusedWhenTheMapCannotBeUnpacked)
{
    HeapWatch heap;
    heap.failAt(1);  // the map buffer
    std::vector<uint8_t> before = pictures[0];
    EXPECT_EQ(send(opActionRender), -1);
    EXPECT_EQ(alphaMap, nullptr);
    EXPECT_EQ(pictures[0], before) << "field 0 is handed back untouched";
    EXPECT_EQ(heapLiveBlocks(), 0);
    // The audit in TearDown checks that both fields came back.
}

}  // namespace
