// shell_test.cpp -- the first and later GetOperatorInfo calls, OperatorAction and unload, on a
// hand-assembled i386 object loaded into blocks of the counting platform (fake_platform.cpp).
#include <gtest/gtest.h>

#include "aout_builder.h"
#include "fake_platform.h"
#include "load_calls.h"
#include "platform.h"
#include "shell.h"

namespace {

// SetUp zeroes this before each test, so a test reads the runs of its own loads. fake::reset()
// leaves it alone, which lets a test clear the call log halfway and still count entry runs from
// its start.
int entryRuns;                 // calls of the object's entry, counted through binding 2
OperatorMessage* actionSeen;   // the message the object's action passed to binding 4

// Called by the object's code, which keeps no particular stack alignment.
extern "C" __attribute__((force_align_arg_pointer)) void testCount(void)
{
    entryRuns++;
}

extern "C" __attribute__((force_align_arg_pointer)) int32_t testAction(OperatorMessage* message)
{
    actionSeen = message;
    return message->position + 1000;
}

// Stands in for the exported OperatorAction that the list's action entry is redirected to.
int32_t testRedirect(OperatorMessage* message)
{
    return shellOperatorAction(message);
}

// The numbers are positions in objectImage's symbol list: "_count" is symbol 2 and "_action" is
// symbol 4. Reordering the symbols means changing this table and the text relocations along with
// them.
const ImportBinding imports[] = {{2, (ImportFunction)testCount}, {4, (ImportFunction)testAction}};

const uint32_t tagUnbound = 0x4F5045F0, tagLocalCall = 0x4F5045F1;
// The code ends at 0x3E (helper at 0x38 plus 6 bytes), inside the 0x40 of text. The data is
// exactly five list entries of 8 bytes, 0x28.
const uint32_t textSize = 0x40, dataSize = 0x28;

// Code:
//   0x00 entry:    call count (binding 2); mov eax, <list>; ret
//   0x10 action:   push [esp+4]; call action (binding 4); add esp, 4; ret
//   0x20 unbound:  call symbol 3 (not in the table: the zero stub); ret
//   0x28 local:    call 0x38 (pc-relative, between modules); add eax, 1; ret
//   0x38 helper:   mov eax, 41; ret
// Data: the description list, whose entries point at the code above.
AoutBuilder objectImage()
{
    AoutBuilder b;
    b.text.assign(textSize, 0xCC);
    AoutBuilder::put(b.text, 0x00, {0xE8, 0, 0, 0, 0, 0xB8, 0, 0, 0, 0, 0xC3});
    AoutBuilder::put32(b.text, 0x06, textSize + 0);  // data byte 0: the list
    AoutBuilder::put(b.text, 0x10, {0x8B, 0x44, 0x24, 0x04, 0x50, 0xE8, 0, 0, 0, 0, 0x83, 0xC4, 0x04, 0xC3});
    AoutBuilder::put(b.text, 0x20, {0xE8, 0, 0, 0, 0, 0xC3});
    AoutBuilder::put(b.text, 0x28, {0xE8, 0, 0, 0, 0, 0x05, 1, 0, 0, 0, 0xC3});
    AoutBuilder::put32(b.text, 0x29, 0x38 - (0x29 + 4));
    AoutBuilder::put(b.text, 0x38, {0xB8, 41, 0, 0, 0, 0xC3});
    b.textRelocs = {{0x01, 2, true, true},
                    {0x06, aoutSegmentData, false, false},
                    {0x16, 4, true, true},
                    {0x21, 3, true, true},
                    {0x29, aoutSegmentText, true, false}};

    b.data.assign(dataSize, 0);
    const uint32_t list[][2] = {{opTagHost00, 0}, {opTagAction, 0x10}, {tagUnbound, 0x20}, {tagLocalCall, 0x28},
                                {opTagEnd, 0}};
    for (uint32_t i = 0; i < 5; i++) {
        AoutBuilder::put32(b.data, i * 8, list[i][0]);
        AoutBuilder::put32(b.data, i * 8 + 4, list[i][1]);
    }
    for (uint32_t at : {0x0Cu, 0x14u, 0x1Cu})
        b.dataRelocs.push_back({at, aoutSegmentText, false, false});
    b.symbols = {{"_GetOperatorInfo", aoutTypeExternalText, 0}, {"main.o", aoutTypeLocalText, 0},
                 {"_count", aoutTypeUndefined}, {"_unbound", aoutTypeUndefined}, {"_action", aoutTypeUndefined}};
    return b;
}

// The shell keeps its binding between calls, so the fixture unloads it both before and after each
// test. Without that, one test's loaded object would answer the next test's calls.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unloading comes before the reset, so whatever calls it makes are cleared from the log
        // the test will inspect.
        shellUnload();
        fake::reset();
        entryRuns = 0;
        actionSeen = nullptr;
        image = objectImage().image();
    }
    void TearDown() override { shellUnload(); }

    OperatorTag* load() { return load(image); }
    OperatorTag* load(const std::vector<uint8_t>& bytes)
    {
        // The 2 is the number of rows in imports and has to grow with that table.
        ShellObject object = {bytes.data(), (uint32_t)bytes.size(), imports, 2, testRedirect};
        return shellGetOperatorInfo(&object);
    }

    std::vector<uint8_t> image;
};

// Finds the block of the nth logged allocation, counting from 1: the code is 1, the data 2. It
// searches the current log, so it has to be called before fake::reset(), and gives null when fewer
// allocations were logged.
const void* block(int allocation)
{
    int n = 0;
    for (const fake::Call& c : fake::calls())
        if (c.what == "alloc" && ++n == allocation)
            return c.block;
    return nullptr;
}

TEST_F(Shell, ActionBeforeTheFirstGetOperatorInfoFails)
{
    // The last field is the position. Had the message reached testAction the result would be 1003,
    // so -1 can only be the shell's own failure value.
    OperatorMessage message = {opActionRender, {}, 10, 3};
    EXPECT_EQ(shellOperatorAction(&message), -1);
}

TEST_F(Shell, FirstCallBindsTheObjectAndRedirectsItsAction)
{
    OperatorTag* list = load();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(entryRuns, 1);
    EXPECT_EQ((const void*)list, block(2)) << "the list is the object's data";

    expectLoadCalls(fake::calls(), block(1), textSize, block(2), dataSize);

    EXPECT_EQ(list[1].tag, (uint32_t)opTagAction);
    EXPECT_EQ(list[1].value.action, testRedirect);
    OperatorMessage message = {opActionRender, {}, 25, 7};
    // The call runs from testRedirect to shellOperatorAction, then the object's code at 0x10, then
    // testAction, which returns 7 + 1000.
    EXPECT_EQ(list[1].value.action(&message), 1007) << "through the redirected entry";
    EXPECT_EQ(actionSeen, &message) << "the object's action got the host's message";
    // Cleared so that the direct call below has to deliver the message again for the last check to
    // pass.
    actionSeen = nullptr;
    EXPECT_EQ(shellOperatorAction(&message), 1007);
    EXPECT_EQ(actionSeen, &message);

    // Runs an entry's value as a function without arguments. This suits only entries 2 and 3,
    // whose values point at the unbound and local routines.
    auto call = [](const OperatorTag& t) { return ((int32_t(*)(void))t.value.pointer)(); };
    EXPECT_EQ(call(list[2]), 0) << "a number outside the table binds the zero stub";
    EXPECT_EQ(call(list[3]), 42) << "a pc-relative call inside the object keeps its target";
}

TEST_F(Shell, LaterCallsRunTheEntryAgainAndTakeNothing)
{
    OperatorTag* first = load();
    ASSERT_NE(first, nullptr);
    // Only the log is cleared here and the shell stays bound, so a call logged after this line
    // comes from the second load.
    fake::reset();
    OperatorTag* second = load();
    EXPECT_EQ(second, first);
    EXPECT_EQ(entryRuns, 2);
    EXPECT_TRUE(fake::calls().empty()) << "no block taken, protected or locked again";
    EXPECT_EQ(second[1].value.action, testRedirect);
}

TEST_F(Shell, UnloadDecommitsCodeThenData)
{
    ASSERT_NE(load(), nullptr);
    // Both addresses are copied out first, because the reset below empties the log that block()
    // searches.
    const void* text = block(1);
    const void* data = block(2);
    fake::reset();
    shellUnload();
    expectUnloadCalls(fake::calls(), text, data);
    EXPECT_EQ(fake::liveBlocks(), 0);
    OperatorMessage message = {opActionRender, {}, 25, 7};
    EXPECT_EQ(shellOperatorAction(&message), -1);
}

TEST_F(Shell, WrongMagicNeverLoads)
{
    for (int bit = 0; bit < 32; bit++) {
        std::vector<uint8_t> bad = image;
        // Each pass flips one bit of the first header word and leaves the rest of the image
        // intact. Three calls per value check that a refused image is refused again when retried.
        aoutWrite32(bad.data(), aoutMagic ^ (1u << bit));
        for (int call = 0; call < 3; call++)
            EXPECT_EQ(load(bad), nullptr) << "bit " << bit << ", call " << call;
    }
    EXPECT_TRUE(fake::calls().empty()) << "nothing taken";
    EXPECT_EQ(entryRuns, 0);
}

TEST_F(Shell, MalformedImageTakesNothing)
{
    std::vector<uint8_t> cut(image.begin(), image.end() - 1);
    std::vector<uint8_t> badSegment = image;
    AoutOffsets at(objectImage());
    // This overwrites the second word of the first data relocation. The length field stays valid
    // and the external flag is clear, so the segment number 5 is what is wrong with it.
    aoutWrite32(&badSegment[at.dataRelocs + 4], 5 | aoutRelocLengthWord << aoutRelocLengthShift);
    for (const std::vector<uint8_t>* bad : {&cut, &badSegment})
        EXPECT_EQ(load(*bad), nullptr);
    EXPECT_TRUE(fake::calls().empty());
    EXPECT_EQ(entryRuns, 0);
}

TEST_F(Shell, RefusedBlockLeavesNothingTakenAndARetryWorks)
{
    // Refusing the first allocation leaves nothing to return; refusing the second means the code
    // block already taken has to be given back. No shellUnload() runs between the attempts.
    for (int failing : {1, 2}) {
        fake::reset(failing);
        EXPECT_EQ(load(), nullptr) << "allocation " << failing << " refused";
        EXPECT_EQ(fake::liveBlocks(), 0) << "allocation " << failing << " refused";
        EXPECT_EQ(entryRuns, 0) << "nothing of the object ran";
    }
    fake::reset();
    EXPECT_NE(load(), nullptr);
    EXPECT_EQ(fake::liveBlocks(), 2);
    EXPECT_EQ(entryRuns, 1);
}

TEST_F(Shell, MissingEntryGivesBothBlocksBack)
{
    AoutBuilder b = objectImage();
    b.symbols[0].type = aoutTypeLocalText;  // still named, no longer the entry
    std::vector<uint8_t> noEntry = b.image();
    for (int call = 0; call < 2; call++) {
        EXPECT_EQ(load(noEntry), nullptr) << "call " << call;
        EXPECT_EQ(fake::liveBlocks(), 0) << "call " << call;
    }
    // Two calls of two blocks each make 4. This is checked before the final load, which takes two
    // more.
    EXPECT_EQ(fake::allocations(), 4) << "each call took and returned both blocks";
    EXPECT_EQ(entryRuns, 0);
    EXPECT_NE(load(), nullptr) << "the shell stayed unbound";
}

}  // namespace
