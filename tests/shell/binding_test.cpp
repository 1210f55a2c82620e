// binding_test.cpp -- the forwarding functions give the libraries under them a 16-byte aligned
// stack however the object's code calls them.
#include <gtest/gtest.h>

#include <set>

#include "aout_builder.h"
#include "binding.h"
#include "fxhost.h"
#include "shell.h"

namespace {

// Alignment, modulo 16, of a 16-byte aligned local of the function the call arrives in: 0
// when the stack arrived as the i386 System V convention has it. The compiler trusts the
// incoming alignment and places the local relative to it.
//
// The probe runs on a stack the object misaligned on purpose, so it calls nothing and keeps
// its local out of AddressSanitizer's frames: those are laid out for an aligned stack (an
// instrumented callee would report its own redzones), and the sanitizer would move the local.
std::vector<uint32_t> seen;
uint32_t probed[16];
size_t probeCount = 0;

__attribute__((noinline, no_sanitize_address)) void probe()
{
    alignas(16) volatile uint8_t local = 0;
    uintptr_t address = (uintptr_t)&local;
    asm volatile("" : "+r"(address));  // else the compiler folds the remainder to its belief, 0
    if (probeCount < sizeof probed / sizeof probed[0])
        probed[probeCount] = (uint32_t)(address % 16);
    probeCount++;
}

// Bound as it is, without a forwarder: shows what arrives from the object's code.
extern "C" Yuv8Image* probeDirect(int32_t, int32_t)
{
    probe();
    return nullptr;
}

const uint32_t forwardedNumber = 11;  // opGetField in the fixture's table
const uint32_t directNumber = 12;

uint32_t forwardedIndex()
{
    for (uint32_t i = 0; i < bindingImportCount; i++)
        if (bindingImports[i].number == forwardedNumber)
            return i;
    return bindingImportCount;
}

// Eight functions, each leaving the stack k = 0, 4, 8 or 12 bytes lower before it calls
// symbol 11 or 12 with (0, 0):
//   sub esp, k; push 0; push 0; call <symbol>; add esp, k + 8; ret
// and the entry returning a list of their addresses.
AoutBuilder misalignedCallers()
{
    AoutBuilder b;
    b.text.assign(0x90, 0xCC);
    b.data.assign(9 * 8, 0);
    for (uint32_t i = 0; i < 8; i++) {
        uint8_t k = (uint8_t)(4 * (i % 4));
        uint32_t at = 16 * i;
        AoutBuilder::put(b.text, at, {0x83, 0xEC, k, 0x6A, 0, 0x6A, 0, 0xE8, 0, 0, 0, 0, 0x83, 0xC4,
                                      (uint8_t)(k + 8), 0xC3});
        b.textRelocs.push_back({at + 8, i < 4 ? forwardedNumber : directNumber, true, true});
        AoutBuilder::put32(b.data, 8 * i, 0x4F5045E0 + i);
        AoutBuilder::put32(b.data, 8 * i + 4, at);
        b.dataRelocs.push_back({8 * i + 4, aoutSegmentText, false, false});
    }
    AoutBuilder::put(b.text, 0x80, {0xB8, 0, 0, 0, 0, 0xC3});  // mov eax, <list>; ret
    AoutBuilder::put32(b.text, 0x81, 0x90);                      // a_text + 0
    b.textRelocs.push_back({0x81, aoutSegmentData, false, false});
    for (uint32_t i = 0; i < 13; i++)
        b.symbols.push_back({"_s" + std::to_string(i), aoutTypeUndefined});
    b.symbols[0] = {"_GetOperatorInfo", aoutTypeExternalText, 0x80};
    return b;
}

int32_t noAction(OperatorMessage*) { return 0; }

TEST(Binding, ForwardersRealignTheStackForTheLibraries)
{
    ASSERT_LT(forwardedIndex(), bindingImportCount);
    ImportBinding table[] = {bindingImports[forwardedIndex()],
                             {directNumber, (ImportFunction)probeDirect}};
    std::vector<uint8_t> image = misalignedCallers().image();
    ShellObject object = {image.data(), (uint32_t)image.size(), table, 2, noAction};
    OperatorTag* list = shellGetOperatorInfo(&object);
    ASSERT_NE(list, nullptr);

    // opGetField's forwarder reaches the host library, which asks the host program's source.
    fxhost::setSource([](int32_t, int32_t, fxhost::Field&) {
        probe();
        return false;
    });
    for (int i = 0; i < 8; i++)
        ((void (*)(void))list[i].value.pointer)();
    fxhost::setSource(nullptr);
    shellUnload();

    ASSERT_EQ(probeCount, 8u);
    seen.assign(probed, probed + probeCount);
    std::set<uint32_t> direct(seen.begin() + 4, seen.end());
    EXPECT_EQ(direct.size(), 4u) << "without a forwarder, each caller's offset arrives as it is: " << ::testing::PrintToString(seen);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(seen[i], 0u) << "through the forwarder, caller lowering the stack by " << 4 * i;
    EXPECT_TRUE(fxhost::audit().clean());
}

}  // namespace
