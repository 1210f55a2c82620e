// geometricIsa.h -- the instruction set the geometric transitions' fast paths run on: SSE2,
// which every machine the plug-ins run on has, or AVX-512 with byte permutes where cpuid and
// the operating system offer it; found once per module with cpuid and xgetbv (no import, no
// runtime helper), and forced by the tests so that each path is checked on every machine
// that has it.
//
// Words (one meaning each, with those of geometricRows.h):
//   wide    the AVX-512 path: 64-byte registers, byte permutes from 128-byte windows
//           (AVX512F, AVX512BW and AVX512VBMI) and masked loads and stores.
#pragma once
#include <cpuid.h>
#include <stdint.h>

enum {
    geometricIsaFind = -1,  // not forced: the best the machine offers
    geometricIsaSse2 = 0,
    geometricIsaWide = 1,
};

// What the tests set to force one path (geometricIsaSse2 or geometricIsaWide), or
// geometricIsaFind. One variable for all modules of a program.
inline int32_t geometricIsaForced = geometricIsaFind;

// Whether the processor has the wide path's instructions and the operating system saves the
// opmask and 512-bit registers (XCR0 bits 1, 2 and 5 .. 7).
static inline bool geometricWideOffered()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (1u << 27)) == 0)  // OSXSAVE
        return false;
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6) != 0xE6)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    bool f = (b >> 16) & 1, bw = (b >> 30) & 1, vbmi = (c >> 1) & 1;
    return f && bw && vbmi;
}

// The path to take: the forced one where the machine has it, else the best offered.
static inline int32_t geometricIsa()
{
    static int32_t offered = geometricIsaFind;
    if (offered == geometricIsaFind)
        offered = geometricWideOffered() ? geometricIsaWide : geometricIsaSse2;
    if (geometricIsaForced == geometricIsaSse2)
        return geometricIsaSse2;
    return offered;
}
