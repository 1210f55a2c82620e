// recording_test.cpp -- the shell tests in this program run over the kernel's services: the
// recording layer sits in this program's imports, and what it reports is the kernel's state.
#include <gtest/gtest.h>

#include "recording_platform.h"

TEST(RecordingPlatform, SitsInThisProgramsImportsAndReportsTheKernelsState)
{
    ASSERT_TRUE(recording::installedHere()) << "the shell's calls would bypass the log";
    fake::reset();
    int live = fake::liveBlocks();
    // Through this program's import, as the shell calls it.
    void* block = VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(fake::calls().size(), 1u);
    EXPECT_EQ(fake::calls()[0].what, "alloc");
    EXPECT_EQ(fake::calls()[0].block, block);
    EXPECT_EQ(fake::liveBlocks(), live + 1);
    EXPECT_TRUE(VirtualFree(block, 0, MEM_DECOMMIT));
    EXPECT_EQ(fake::liveBlocks(), live) << "decommitted, as the kernel sees it";

    fake::reset(1);
    EXPECT_EQ(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE), nullptr) << "refused on request";
    EXPECT_EQ(fake::allocations(), 0);
    fake::reset();
}
