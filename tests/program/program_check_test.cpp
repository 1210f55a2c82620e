// program_check_test.cpp -- `wipes check`: every built plug-in passes every point, and each
// broken test plug-in fails the point it breaks, by name, with a non-zero exit.
#include <gtest/gtest.h>

#include <string.h>

#include <sstream>

#include "program_support.h"

namespace {

// These texts must equal the program's output letter for letter, because they serve as map keys.
// The broken cases refer to them by index, so inserting or moving a point shifts those references.
const char* const checkPoints[] = {
    "exports exactly GetOperatorInfo and OperatorAction",
    "GetOperatorInfo gives one well-formed description list ending in the end tag",
    "the action entry is redirected to the export OperatorAction",
    "unknown actions fetch nothing and answer 0",
    "field 0 missing: the render answers -1, every record given back once",
    "field 1 missing: the render answers -1, every record given back once",
    "normal renders: every record given back once, field 0 handed over, nothing written outside it",
    "the same render twice gives the same bytes",
    "renders at 96x50, 90x51 and 1920x1080: first, middle and last positions, every option",
};
const size_t checkPointCount = sizeof checkPoints / sizeof checkPoints[0];

// The lines of a check, point name -> "pass" or the FAIL line's reason.
std::map<std::string, std::string> checkLines(const std::string& out)
{
    // Both line prefixes are eight characters long. When several plug-ins report the same point,
    // the later line replaces the earlier one.
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 8, "  pass  ") == 0)
            lines[line.substr(8)] = "pass";
        else if (line.compare(0, 8, "  FAIL  ") == 0) {
            // Known names are tried instead of cutting at the first ": ", because some names
            // contain one: "field 0 missing: the render answers -1, ...". A FAIL line with an
            // unknown name is left out of the map.
            for (const char* p : checkPoints)
                if (line.compare(8, strlen(p) + 2, std::string(p) + ": ") == 0)
                    lines[p] = line.substr(8 + strlen(p) + 2);
        }
    }
    return lines;
}

class CheckReal : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckReal, EveryPointPasses)
{
    // A plug-in that is not built is skipped, so the suite can run on a partial build.
    if (!realPluginBuilt(GetParam()))
        GTEST_SKIP() << GetParam() << " is not built yet";
    ProgramRun run = runWipes({"check", realPlugin(GetParam())});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto lines = checkLines(run.out);
    // Indexing the map adds an empty string for a missing point, which then fails the comparison.
    for (const char* p : checkPoints)
        EXPECT_EQ(lines[p], "pass") << p;
    EXPECT_NE(run.out.find("passed: 9 of 9 points pass"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Plugins, CheckReal, ::testing::ValuesIn(realPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(CheckTest, TheGoodTestPluginPasses)
{
    ProgramRun run = runWipes({"check", testPlugin("good")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The loop below would accept an empty map, so the number of points is checked first.
    EXPECT_EQ(checkLines(run.out).size(), checkPointCount) << run.out;
    for (const auto& [point, result] : checkLines(run.out))
        EXPECT_EQ(result, "pass") << point;
}

struct BrokenCase {
    const char* fault;
    const char* point;   // the point that fails
    const char* reason;  // what its line says
};

const BrokenCase brokenCases[] = {
    {"keeps_record", checkPoints[6], "the record of field 1 at position 0 was never given back"},
    {"not_redirected", checkPoints[2], "the action entry is 0x"},
    {"null_info", checkPoints[1], "GetOperatorInfo returned null"},
    {"one_export", checkPoints[0], "it exports GetOperatorInfo"},
    {"fetch_on_unknown", checkPoints[3], "action 4 fetched a field"},
    {"unstable", checkPoints[7], "option value 0: the render at position 4 gave other bytes the second time"},
    {"writes_outside", checkPoints[6], "field 0's picture was written outside its crop rectangle (byte 0)"},
    {"crash", checkPoints[6], "the plug-in crashed (Segmentation fault)"},
    {"trap", checkPoints[6], "the plug-in crashed (Trace/breakpoint trap)"},
    {"overflow_stack", checkPoints[6], "the plug-in crashed (Segmentation fault)"},
    // Passes every point at 90 x 50; only the other sizes show it.
    {"crash_rows_of_16", checkPoints[8], "the plug-in crashed (Segmentation fault)"},
};

// Found by gtest through the argument's namespace, so it must stay beside BrokenCase. Failure
// messages then show the fault's name instead of the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.fault;
}

class CheckBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(CheckBroken, FailsNamingThePoint)
{
    const BrokenCase& c = GetParam();
    ProgramRun run = runWipes({"check", testPlugin(c.fault)});
    EXPECT_EQ(run.status, 1) << run.out;
    auto lines = checkLines(run.out);
    ASSERT_TRUE(lines.count(c.point)) << run.out;
    EXPECT_NE(lines[c.point].find(c.reason), std::string::npos) << lines[c.point];
    EXPECT_NE(run.out.find("FAILED: "), std::string::npos) << run.out;
    // A plug-in's crash in a point's child is that point's, not the program's.
    EXPECT_EQ(run.err.find("crashed"), std::string::npos) << run.err;
    // The exports point is independent of the behaviour: it holds for all but one_export.
    if (std::string(c.fault) != "one_export") {
        EXPECT_EQ(lines[checkPoints[0]], "pass") << run.out;
    }
}

// The fault also serves as the test name, so it has to be made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, CheckBroken, ::testing::ValuesIn(brokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.fault); });

// Several plug-ins in one call: a line block each, and failure when any fails.
TEST(CheckTest, SeveralPluginsFailWhenOneFails)
{
    // The good plug-in comes first and must still report 9 of 9, while the exit status is 1
    // because of the second. That one passes 6 of 9, so keeping a record costs it three points,
    // not just the one named in its row above.
    ProgramRun run = runWipes({"check", testPlugin("good"), testPlugin("keeps_record")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(testPlugin("good") + "\n"), std::string::npos);
    EXPECT_NE(run.out.find("passed: 9 of 9 points pass"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FAILED: 6 of 9 points pass"), std::string::npos) << run.out;
}

}  // namespace
