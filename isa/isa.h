// isa.h -- the instruction sets the fast paths are compiled for, each a group of processor
// features named once, and the probe that tells whether this processor and its operating
// system run a group.
//
// One word per instruction set, in names and text alike:
//   sse2    the baseline: every machine the plug-ins and the frei0r modules run on has it, and
//           code without a target attribute is compiled for it.
//   avx2    32-byte registers: the group ISA_AVX2_GROUP.
//   avx512  64-byte registers with byte permutes and masks: the group ISA_AVX512_GROUP.
//
// A group's string is both the target attribute of the code it guards (ISA_AVX2, ISA_AVX512)
// and the list the probe asks the processor for, feature by feature. It names every feature the
// compiler enables under it, those its features imply included, so that the probe asks for
// everything the guarded code may use (tests/isa holds each group against the compiler's own
// view of it); each group holds the one before it whole.
//
// Nothing is included and nothing imported: the effect objects (freestanding i386 code, whose
// only calls go through their binding table) and the native frei0r modules both take the probe
// from here. The group macros are plain C as well, for the test that compiles C under them.
#pragma once

#define ISA_SSE2_GROUP "sse2"
#define ISA_AVX2_GROUP ISA_SSE2_GROUP ",sse3,ssse3,sse4.1,sse4.2,popcnt,xsave,avx,avx2"
#define ISA_AVX512_GROUP ISA_AVX2_GROUP ",avx512f,avx512bw,avx512vl,avx512vbmi"

#define ISA_AVX2 __attribute__((target(ISA_AVX2_GROUP)))
#define ISA_AVX512 __attribute__((target(ISA_AVX512_GROUP)))

#ifdef __cplusplus

// The paths, by instruction set, in rising order; isaFind marks a path not chosen yet.
enum { isaFind = -1, isaSse2 = 0, isaAvx2 = 1, isaAvx512 = 2, isaGroupCount = 3 };

// A feature the groups may name: where cpuid reports it (leaf 1, or leaf 7 subleaf 0; register
// 0 .. 3 for eax .. edx, and the bit) and the register state the operating system must save
// for it (XCR0: 0x6 SSE and AVX, 0xE6 those and the opmask and 512-bit registers).
struct IsaFeature {
    const char* name;
    unsigned leaf, reg, bit, state;
};

static constexpr IsaFeature isaFeatures[] = {
    {"sse2", 1, 3, 26, 0},       {"sse3", 1, 2, 0, 0},        {"ssse3", 1, 2, 9, 0},
    {"sse4.1", 1, 2, 19, 0},     {"sse4.2", 1, 2, 20, 0},     {"popcnt", 1, 2, 23, 0},
    {"xsave", 1, 2, 26, 0},      {"avx", 1, 2, 28, 0x6},      {"avx2", 7, 1, 5, 0x6},
    {"avx512f", 7, 1, 16, 0xE6}, {"avx512bw", 7, 1, 30, 0xE6}, {"avx512vl", 7, 1, 31, 0xE6},
    {"avx512vbmi", 7, 2, 1, 0xE6},
};
static constexpr int isaFeatureCount = sizeof isaFeatures / sizeof isaFeatures[0];
// The mask bit of a name the table does not hold.
static constexpr unsigned isaUnknown = 1u << 31;

// Whether the name of n bytes at text is feature f's.
static constexpr bool isaNameIs(const char* text, int n, const IsaFeature& f)
{
    int i = 0;
    while (i < n && f.name[i] == text[i])
        ++i;
    return i == n && f.name[i] == 0;
}

// The features a group string names, as a mask of bits of isaFeatures (isaUnknown for a name
// it does not hold); evaluated by the compiler.
static constexpr unsigned isaMaskOf(const char* group)
{
    unsigned mask = 0;
    while (*group != 0) {
        int n = 0;
        while (group[n] != 0 && group[n] != ',')
            ++n;
        unsigned bit = isaUnknown;
        for (int f = 0; f < isaFeatureCount; ++f)
            if (isaNameIs(group, n, isaFeatures[f]))
                bit = 1u << f;
        mask |= bit;
        group += group[n] == ',' ? n + 1 : n;
    }
    return mask;
}

// Each path's group as a mask, by path.
static constexpr unsigned isaGroups[isaGroupCount] = {
    isaMaskOf(ISA_SSE2_GROUP), isaMaskOf(ISA_AVX2_GROUP), isaMaskOf(ISA_AVX512_GROUP)};
static_assert(((isaGroups[0] | isaGroups[1] | isaGroups[2]) & isaUnknown) == 0,
              "a group names a feature isaFeatures does not hold");
static_assert((isaGroups[0] & ~isaGroups[1]) == 0 && (isaGroups[1] & ~isaGroups[2]) == 0,
              "each group holds the one before it");

struct IsaCpuid {
    unsigned r[4];  // eax, ebx, ecx, edx
};

static inline IsaCpuid isaCpuid(unsigned leaf)
{
    IsaCpuid c;
    __asm__ volatile("cpuid" : "=a"(c.r[0]), "=b"(c.r[1]), "=c"(c.r[2]), "=d"(c.r[3]) : "a"(leaf), "c"(0u));
    return c;
}

// The features of isaFeatures this processor has and its operating system saves the
// registers of, as a mask. xgetbv is asked only where cpuid reports OSXSAVE (leaf 1, ecx bit
// 27), which says the instruction exists and XCR0 is set.
static inline unsigned isaOffered()
{
    IsaCpuid top = isaCpuid(0), one = isaCpuid(1), seven = {{0, 0, 0, 0}};
    if (top.r[0] >= 7)
        seven = isaCpuid(7);
    unsigned state = 0;
    if ((one.r[2] >> 27) & 1) {
        unsigned high;
        __asm__ volatile("xgetbv" : "=a"(state), "=d"(high) : "c"(0u));
    }
    unsigned offered = 0;
    for (int f = 0; f < isaFeatureCount; ++f) {
        const IsaFeature& x = isaFeatures[f];
        unsigned word = (x.leaf == 1 ? one : seven).r[x.reg];
        if (((word >> x.bit) & 1) && (state & x.state) == x.state)
            offered |= 1u << f;
    }
    return offered;
}

// The widest path up to widest whose whole group is offered.
static inline int isaWidest(unsigned offered, int widest)
{
    int path = widest;
    while (path > isaSse2 && (offered & isaGroups[path]) != isaGroups[path])
        --path;
    return path;
}

// The widest path up to widest this machine runs, asked of the processor at the first call of
// each translation unit (a static with a constant start needs no guard, so no import).
static inline int isaBest(int widest)
{
    static int best = isaFind;
    if (best == isaFind)
        best = isaWidest(isaOffered(), isaAvx512);
    return best < widest ? best : widest;
}

#endif  // __cplusplus
