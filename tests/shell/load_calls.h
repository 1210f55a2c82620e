// load_calls.h -- the memory-service calls of a first load and of the unload, checked in one
// place for the fake platform and for the real Windows services.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "fake_platform.h"
#include "platform.h"

// Exactly six calls: code and data taken, code turned to execute access, both blocks locked,
// the code flushed, in this order.
inline void expectLoadCalls(const std::vector<fake::Call>& calls, const void* text, uint32_t textSize,
                            const void* data, uint32_t dataSize)
{
    ASSERT_EQ(calls.size(), 6u);
    struct Expected {
        const char* what;
        const void* block;
        uint32_t size, flags;
    } expected[] = {{"alloc", text, textSize, PAGE_EXECUTE_READWRITE},
                    {"alloc", data, dataSize, PAGE_READWRITE},
                    {"protect", text, textSize, PAGE_EXECUTE},
                    {"lock", text, textSize, 0},
                    {"lock", data, dataSize, 0},
                    {"flush", text, textSize, 0}};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(calls[i].what, expected[i].what) << "call " << i;
        EXPECT_EQ(calls[i].block, expected[i].block) << "call " << i;
        EXPECT_EQ(calls[i].size, expected[i].size) << "call " << i;
        EXPECT_EQ(calls[i].flags, expected[i].flags) << "call " << i;
    }
}

// Exactly two calls: the whole code block decommitted, then the whole data block.
inline void expectUnloadCalls(const std::vector<fake::Call>& calls, const void* text, const void* data)
{
    ASSERT_EQ(calls.size(), 2u);
    const void* blocks[] = {text, data};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(calls[i].what, "free") << "call " << i;
        EXPECT_EQ(calls[i].block, blocks[i]) << "call " << i;
        EXPECT_EQ(calls[i].size, 0u) << "call " << i;
        EXPECT_EQ(calls[i].flags, (uint32_t)MEM_DECOMMIT) << "call " << i;
    }
}
