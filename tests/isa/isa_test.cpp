// isa_test.cpp -- the instruction-set groups and their probe (isa.h): each group asks for every
// feature the compiler enables under it, the probe finds each feature where the compiler's
// runtime library does, the widest path follows the whole groups offered, and no code of the
// tree names a target of its own. Built in both trees: the i386 one, whose flags the effect
// objects share, and the frei0r modules' native one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "isa.h"

// The compiler's features for this compilation and under each group (isa_features.c).
extern "C" const char* const isaBaselineFeatures[];
extern "C" const char* const isaAvx2Features[];
extern "C" const char* const isaAvx512Features[];

namespace {

bool listed(const char* const* names, const std::string& name)
{
    for (; *names != nullptr; names++)
        if (name == *names)
            return true;
    return false;
}

// The mask bit of a feature of isaFeatures, 0 for a name it does not hold.
unsigned bitOf(const std::string& name)
{
    for (int f = 0; f < isaFeatureCount; f++)
        if (name == isaFeatures[f].name)
            return 1u << f;
    return 0;
}

// A path whose probe asks for less than its code may use lets a processor without those
// instructions run it, which then stops on an illegal instruction.
TEST(Isa, EveryGroupAsksForWhatItsCodeMayUse)
{
    const struct {
        const char* name;
        int path;
        const char* const* enabled;
    } groups[] = {{"avx2", isaAvx2, isaAvx2Features}, {"avx512", isaAvx512, isaAvx512Features}};
    for (const auto& g : groups) {
        int beyond = 0;
        for (const char* const* f = g.enabled; *f != nullptr; f++) {
            if (listed(isaBaselineFeatures, *f))
                continue;
            beyond++;
            EXPECT_NE(bitOf(*f) & isaGroups[g.path], 0u)
                << "code of the " << g.name << " group may use " << *f << ", which its probe does not ask for";
        }
        EXPECT_GT(beyond, 0) << "the " << g.name << " group enables nothing beyond the baseline";
    }
}

// Each feature as the compiler's runtime library finds it (which, like the probe, counts a
// feature of the 256- or 512-bit registers only where the operating system saves them).
// __builtin_cpu_supports takes its name as a literal, hence one function per row.
const struct {
    const char* name;
    bool (*present)();
} runtimeFeatures[] = {
    {"sse2", [] { return __builtin_cpu_supports("sse2") != 0; }},
    {"sse3", [] { return __builtin_cpu_supports("sse3") != 0; }},
    {"ssse3", [] { return __builtin_cpu_supports("ssse3") != 0; }},
    {"sse4.1", [] { return __builtin_cpu_supports("sse4.1") != 0; }},
    {"sse4.2", [] { return __builtin_cpu_supports("sse4.2") != 0; }},
    {"popcnt", [] { return __builtin_cpu_supports("popcnt") != 0; }},
    {"xsave", [] { return __builtin_cpu_supports("xsave") != 0; }},
    {"avx", [] { return __builtin_cpu_supports("avx") != 0; }},
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }},
    {"avx512f", [] { return __builtin_cpu_supports("avx512f") != 0; }},
    {"avx512bw", [] { return __builtin_cpu_supports("avx512bw") != 0; }},
    {"avx512vl", [] { return __builtin_cpu_supports("avx512vl") != 0; }},
    {"avx512vbmi", [] { return __builtin_cpu_supports("avx512vbmi") != 0; }},
};

TEST(Isa, TheProbeFindsEachFeatureAsTheRuntimeLibraryDoes)
{
    __builtin_cpu_init();
    ASSERT_EQ(sizeof runtimeFeatures / sizeof runtimeFeatures[0], static_cast<size_t>(isaFeatureCount));
    const unsigned offered = isaOffered();
    for (int f = 0; f < isaFeatureCount; f++) {
        ASSERT_STREQ(runtimeFeatures[f].name, isaFeatures[f].name);
        EXPECT_EQ(((offered >> f) & 1) != 0, runtimeFeatures[f].present()) << isaFeatures[f].name;
    }
}

unsigned without(unsigned mask, const char* name)
{
    return mask & ~bitOf(name);
}

TEST(Isa, TheWidestPathIsTheWidestWholeGroupOffered)
{
    const unsigned all = isaGroups[isaAvx512];
    const struct {
        const char* label;
        unsigned offered;
        int widest, expected;
    } cases[] = {
        {"nothing offered: the baseline", 0, isaAvx512, isaSse2},
        {"every group", all, isaAvx512, isaAvx512},
        {"every group, asked up to AVX2", all, isaAvx2, isaAvx2},
        {"every group, asked for the baseline", all, isaSse2, isaSse2},
        {"AVX-512 without VBMI", without(all, "avx512vbmi"), isaAvx512, isaAvx2},
        {"AVX-512 without VL", without(all, "avx512vl"), isaAvx512, isaAvx2},
        {"the AVX2 group alone", isaGroups[isaAvx2], isaAvx512, isaAvx2},
        {"AVX-512 without AVX2", without(all, "avx2"), isaAvx512, isaSse2},
        {"AVX2 without SSE4.1", without(isaGroups[isaAvx2], "sse4.1"), isaAvx512, isaSse2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isaWidest(c.offered, c.widest), c.expected) << c.label;
}

// Code compiled for a target the groups do not name would run on the probe's word for another
// set of features: every target attribute of the tree is one of isa.h's.
TEST(Isa, EveryTargetAttributeIsAGroup)
{
    namespace fs = std::filesystem;
    const std::string literal = std::string("target") + "(\"";
    int files = 0;
    for (auto it = fs::recursive_directory_iterator(WIPES_SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".inc"))
            continue;
        files++;
        std::ifstream in(it->path());
        std::string line;
        for (int n = 1; std::getline(in, line); n++)
            EXPECT_EQ(line.find(literal), std::string::npos)
                << it->path().string() << ":" << n << ": a target of its own; use ISA_AVX2 or ISA_AVX512";
    }
    EXPECT_GT(files, 100) << "the sources were not found at " << WIPES_SOURCE_DIR;
}

}  // namespace
