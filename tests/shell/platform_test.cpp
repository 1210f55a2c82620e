// platform_test.cpp -- the Linux memory services behave as the Windows ones the shell is written for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform.h"

namespace {

// The access of the mapping that holds `address` ("rw-p", "r-xp", ...), "" when unmapped.
std::string access(const void* address)
{
    // A line begins "begin-end perms" in hexadecimal, which is what the extraction below expects.
    // The end is exclusive: for a mapping 1000-2000, address 1fff belongs to it and 2000 does not.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    uintptr_t a = (uintptr_t)address;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        uintptr_t begin, end;
        char dash;
        std::string perms;
        in >> std::hex >> begin >> dash >> end >> perms;
        if (a >= begin && a < end)
            return perms;
    }
    return "";
}

const size_t page = (size_t)sysconf(_SC_PAGESIZE);

TEST(Platform, DataBlockIsWritableAndGoesAwayWhenDecommitted)
{
    uint8_t* block = (uint8_t*)VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % page, 0u);
    EXPECT_EQ(access(block), "rw-p");
    block[99] = 7;
    // Byte 0 was never written, so reading 0 shows that a new block arrives zeroed.
    EXPECT_EQ(block[0], 0);
    EXPECT_TRUE(VirtualLock(block, 100));
    EXPECT_TRUE(VirtualFree(block, 0, MEM_DECOMMIT));
    // Decommitting must remove the mapping itself, not just its access rights; otherwise a line
    // with other permissions would be found here.
    EXPECT_EQ(access(block), "");
    EXPECT_FALSE(VirtualFree(block, 0, MEM_DECOMMIT)) << "already given back";
}

TEST(Platform, CodeBlockTurnsToReadableExecuteAccess)
{
    // With 4096-byte pages the size is 12289, and the six code bytes start at 12283. Five of them
    // lie in the third page and the final ret is alone in the fourth, so running the code needs
    // execute access on both.
    const size_t size = 3 * page + 1;  // the last byte starts a fourth page
    uint8_t* block = (uint8_t*)VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(access(block), "rwxp");
    const uint8_t code[] = {0xB8, 42, 0, 0, 0, 0xC3};  // mov eax, 42; ret
    uint8_t* last = block + size - sizeof code;
    std::copy(code, code + sizeof code, last);

    DWORD old = 0;
    EXPECT_TRUE(VirtualProtect(block, size, PAGE_EXECUTE, &old));
    EXPECT_EQ(old, (DWORD)PAGE_EXECUTE_READWRITE);
    // The offsets visited are 0, 4096, 8192 and 12288 for 4096-byte pages. The last catches a size
    // that was rounded down instead of up.
    for (size_t at = 0; at < size; at += page)
        EXPECT_EQ(access(block + at), "r-xp") << "page at " << at;
    EXPECT_EQ(access(block + size - 1), "r-xp");
    EXPECT_EQ(last[1], 42) << "execute access stays readable";
    EXPECT_TRUE(FlushInstructionCache(GetCurrentProcess(), block, size));
    EXPECT_EQ(((int (*)(void))last)(), 42);

    // The old value must now be the protection set by the previous call, which shows that the
    // block's record follows each change.
    EXPECT_TRUE(VirtualProtect(block, size, PAGE_READWRITE, &old));
    EXPECT_EQ(old, (DWORD)PAGE_EXECUTE);
    EXPECT_TRUE(VirtualFree(block, 0, MEM_DECOMMIT));
    EXPECT_EQ(access(block), "");
}

TEST(Platform, RequestsOutsideTheShellsUseAreRefused)
{
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr) << "empty block";
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_RESERVE, PAGE_READWRITE), nullptr) << "reserve only";
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_COMMIT, 0x80), nullptr) << "unknown protection";
    int local = 0;
    EXPECT_EQ(VirtualAlloc(&local, 64, MEM_COMMIT, PAGE_READWRITE), nullptr) << "chosen address";

    uint8_t* block = (uint8_t*)VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    DWORD old;
    EXPECT_FALSE(VirtualProtect(&local, 4, PAGE_EXECUTE, &old)) << "not a block";
    // A 64-byte block occupies one page, so a range of two pages reaches beyond it.
    EXPECT_FALSE(VirtualProtect(block, 2 * page, PAGE_EXECUTE, &old)) << "past the block";
    EXPECT_FALSE(VirtualLock(&local, 4)) << "not a block";
    EXPECT_FALSE(VirtualFree(block + 1, 0, MEM_DECOMMIT)) << "not the block's start";
    EXPECT_FALSE(VirtualFree(block, 64, MEM_DECOMMIT)) << "part of a block";
    // This check comes before the release because it shows that none of the refused calls changed
    // or freed the block.
    EXPECT_EQ(access(block), "rw-p") << "refused calls leave the block";
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_EQ(access(block), "");
}

}  // namespace
