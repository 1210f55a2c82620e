// golden_test.cpp -- every built plug-in rendered through the reference host at every option,
// size and crop of the plan, each kept field's CRC-32 compared with the committed table
// renders.crc; a field that differs, is missing from the table or is in it without being
// rendered fails and is named. Once on the widest path the machine runs, and once under each
// instruction-set path forced in the loaded plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "golden_cpuid.h"
#include "golden_render.h"
#include "isa.h"

namespace {

// The table's rows, read once per test program.
const std::vector<GoldenRow>& tableRows(std::string& error)
{
    static std::string readError;
    static const std::vector<GoldenRow> rows = [] {
        std::vector<GoldenRow> read;
        goldenRead(GOLDEN_TABLE, read, readError);
        return read;
    }();
    error = readError;
    return rows;
}

struct PlanEntry {
    std::string plugin;
    GoldenCase c;
};

void PrintTo(const PlanEntry& e, std::ostream* out)
{
    *out << e.plugin << " " << e.c.label;
}

std::vector<PlanEntry> plan()
{
    std::vector<PlanEntry> entries;
    for (const std::string& plugin : goldenPlugins())
        for (const GoldenCase& c : goldenCases())
            entries.push_back({plugin, c});
    return entries;
}

bool inCase(const GoldenRow& r, const std::string& plugin, const GoldenCase& c)
{
    return r.plugin == plugin && r.width == c.width && r.height == c.height && r.crop == goldenCropText(c);
}

// Renders one entry of the plan and checks every field against the table.
void expectTheTable(const PlanEntry& e)
{
    std::string error;
    const std::vector<GoldenRow>& table = tableRows(error);
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, GoldenRow> expected;
    for (const GoldenRow& r : table)
        if (inCase(r, e.plugin, e.c))
            expected[goldenKey(r)] = r;

    std::vector<GoldenRow> rendered;
    try {
        rendered = goldenRender(e.plugin, e.c);
    } catch (const std::exception& x) {
        FAIL() << x.what();
    }
    ASSERT_FALSE(rendered.empty());

    int differing = 0;
    for (const GoldenRow& r : rendered) {
        auto it = expected.find(goldenKey(r));
        if (it == expected.end()) {
            ADD_FAILURE() << goldenDescribe(r) << ": rendered crc " << goldenCrcText(r.crc)
                          << ", no row in the table";
            continue;
        }
        if (it->second.crc != r.crc) {
            differing++;
            ADD_FAILURE() << goldenDescribe(r) << ": table crc " << goldenCrcText(it->second.crc) << ", rendered crc "
                          << goldenCrcText(r.crc);
        }
        expected.erase(it);
    }
    for (const auto& [key, r] : expected)
        ADD_FAILURE() << goldenDescribe(r) << ": table crc " << goldenCrcText(r.crc)
                      << ", but no such field is rendered";
    EXPECT_EQ(differing, 0) << "of " << rendered.size() << " fields (regenerate the table only for an intended change)";
}

// On the widest path the machine runs.
class GoldenRender : public ::testing::TestWithParam<PlanEntry> {};

TEST_P(GoldenRender, MatchesTheTable)
{
    expectTheTable(GetParam());
}

std::string planName(const ::testing::TestParamInfo<PlanEntry>& info)
{
    return info.param.plugin + "_" + info.param.c.label;
}

INSTANTIATE_TEST_SUITE_P(Built, GoldenRender, ::testing::ValuesIn(plan()), planName);

// One instruction-set path, the plug-ins' probe answered as a processor whose widest group is
// the path's (golden_cpuid.h): the map plug-ins then run SSE2 or AVX2, the geometric ones SSE2
// or AVX-512, and every path the machine has meets the same table.
struct ForcedPath {
    const char* name;
    int path;
};
const ForcedPath forcedPaths[] = {{"sse2", isaSse2}, {"avx2", isaAvx2}, {"avx512", isaAvx512}};

struct ForcedEntry {
    ForcedPath forced;
    PlanEntry entry;
};

void PrintTo(const ForcedEntry& e, std::ostream* out)
{
    *out << e.forced.name << " " << e.entry.plugin << " " << e.entry.c.label;
}

std::vector<ForcedEntry> forcedPlan()
{
    std::vector<ForcedEntry> entries;
    for (const ForcedPath& f : forcedPaths)
        for (const PlanEntry& e : plan())
            entries.push_back({f, e});
    return entries;
}

class GoldenForced : public ::testing::TestWithParam<ForcedEntry> {};

TEST_P(GoldenForced, MatchesTheTable)
{
    const ForcedEntry& e = GetParam();
    std::string why;
    if (!goldenCpuidCanFault(why))
        GTEST_SKIP() << "the " << e.forced.name << " path cannot be forced here: " << why;
    const std::string missing = goldenCpuidMissing(e.forced.path);
    if (!missing.empty())
        GTEST_SKIP() << "the " << e.forced.name << " path: this processor lacks " << missing;

    GoldenCpuidForced forced(e.forced.path);
    ASSERT_TRUE(forced.active()) << "cpuid could not be made to fault";
    ASSERT_EQ(isaWidest(isaOffered(), isaAvx512), e.forced.path) << "the probe, asked under the forcing";
    const int probes = forced.answered();
    expectTheTable(e.entry);
    // A plug-in whose fast paths cannot take a case (the page's, flap's and pull's at 722 x 289)
    // asks for no instruction set there and draws the same way under every path.
    if (forced.answered() == probes)
        printf("note: %s asks the processor nothing at %s; it draws without a fast path there\n",
               e.entry.plugin.c_str(), e.entry.c.label);
}

std::string forcedName(const ::testing::TestParamInfo<ForcedEntry>& info)
{
    return std::string(info.param.forced.name) + "_" + info.param.entry.plugin + "_" + info.param.entry.c.label;
}

INSTANTIATE_TEST_SUITE_P(Forced, GoldenForced, ::testing::ValuesIn(forcedPlan()), forcedName);

// Every row of the table belongs to the plan: a built plug-in, one of the cases, the length and
// a kept position, once. Rows of a plug-in or size the plan no longer renders fail here.
TEST(GoldenTable, HoldsOnlyPlannedFieldsOnce)
{
    std::string error;
    const std::vector<GoldenRow>& table = tableRows(error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(table.empty());
    const std::vector<std::string> plugins = goldenPlugins();
    const std::vector<int32_t>& positions = goldenPositions();
    std::set<std::string> keys;
    for (const GoldenRow& r : table) {
        bool planned = std::any_of(plugins.begin(), plugins.end(), [&](const std::string& p) {
            return std::any_of(goldenCases().begin(), goldenCases().end(),
                               [&](const GoldenCase& c) { return inCase(r, p, c); });
        });
        bool kept = std::find(positions.begin(), positions.end(), r.position) != positions.end();
        EXPECT_TRUE(planned && kept && r.length == goldenLength) << goldenFormat(r) << ": not a planned field";
        EXPECT_TRUE(keys.insert(goldenKey(r)).second) << goldenFormat(r) << ": a second row for this field";
    }
}

// A table made from renders that ignore the position would still match them; every
// transition's first and last fields must differ, and every plug-in and case must have rows.
TEST(GoldenTable, EveryTransitionMoves)
{
    std::string error;
    const std::vector<GoldenRow>& table = tableRows(error);
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, std::map<int32_t, uint32_t>> transitions;  // plug-in, option, size, crop
    for (const GoldenRow& r : table) {
        GoldenRow start = r;
        start.position = 0;
        transitions[goldenKey(start)][r.position] = r.crc;
    }
    for (const auto& [start, crcs] : transitions) {
        if (!crcs.count(0) || !crcs.count(goldenLength))
            ADD_FAILURE() << start << ": no row for position 0 or " << goldenLength;
        else
            EXPECT_NE(crcs.at(0), crcs.at(goldenLength)) << start << ": the first and last fields are the same";
    }
    for (const PlanEntry& e : plan())
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const GoldenRow& r) { return inCase(r, e.plugin, e.c); }))
            << e.plugin << " " << e.c.label << ": no rows in the table";
}

}  // namespace
