// objconv_test.cpp -- the converter's output for a two-module test object (numbering, layout,
// and running it against the same modules compiled natively), and the faults it refuses.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aout.h"
#include "binding.h"
#include "fixture.h"
#include "loader.h"
#include "shell.h"

namespace {

// A path that cannot be opened gives an empty vector rather than an error, so callers that need
// the file check for emptiness first.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Symbol {
    uint8_t type;
    std::string name;
    uint32_t value;
};

// Decodes the raw symbol table by position: entry i starts i * aoutSymbolSize bytes in, so entry 3
// is found at 3 * aoutSymbolSize. The vector index is therefore the symbol number that relocation
// records and bindings refer to, and empty entries must be kept to preserve it.
std::vector<Symbol> symbols(const LoaderImage& parts)
{
    std::vector<Symbol> out;
    for (uint32_t i = 0; i < parts.symbolCount; i++) {
        const uint8_t* s = parts.symbols + i * aoutSymbolSize;
        // The name field is an offset from the start of the string table, not a pointer. The text
        // is copied up to its terminating zero, so a Symbol does not depend on the image once it
        // is built.
        out.push_back(Symbol{s[aoutSymbolType], (const char*)parts.strings + aoutRead32(s + aoutSymbolStrx),
                             aoutRead32(s + aoutSymbolValue)});
    }
    return out;
}

// Loads the converted fixture once per test and keeps its bytes beside the decoded parts. The
// pointers in parts lead into image, so image must not be resized or replaced after loaderCheck
// has run.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = readFile(FIXTURE_AOUT);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use parts
        // without checking it again.
        ASSERT_FALSE(image.empty()) << FIXTURE_AOUT;
        ASSERT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderOk);
    }
    // Runs after each test of this fixture, including those that never load the object and those
    // that stop at a failed assertion. The image member is destroyed later still, so its bytes
    // remain while the object is unloaded.
    void TearDown() override { shellUnload(); }
    std::vector<uint8_t> image;
    LoaderImage parts;
};

// Bindings 1:malloc,2:free,4:memcpy,6:sin,9:cos,11:opGetField leave 0, 3, 5, 7, 8 and 10 free:
// the two module labels and the entry take the first three, the rest stay empty.
TEST_F(Fixture, SymbolsSitAtTheirBindingNumbers)
{
    std::vector<Symbol> table = symbols(parts);
    // This has to be fatal: the lines below index up to entry 11 without a bounds check.
    ASSERT_EQ(table.size(), 12u);
    struct Expected {
        uint32_t number;
        uint8_t type;
        const char* name;
    } expected[] = {{0, aoutTypeLocalText, "fixtureMain.o"}, {1, aoutTypeUndefined, "_malloc"},
                    {2, aoutTypeUndefined, "_free"},         {3, aoutTypeLocalText, "fixtureHelper.o"},
                    {4, aoutTypeUndefined, "_memcpy"},       {5, aoutTypeExternalText, "_GetOperatorInfo"},
                    {6, aoutTypeUndefined, "_sin"},          {7, aoutTypeNone, ""},
                    {8, aoutTypeNone, ""},                   {9, aoutTypeUndefined, "_cos"},
                    {10, aoutTypeNone, ""},                  {11, aoutTypeUndefined, "_opGetField"}};
    for (const Expected& e : expected) {
        EXPECT_EQ(table[e.number].type, e.type) << "symbol " << e.number;
        EXPECT_EQ(table[e.number].name, e.name) << "symbol " << e.number;
    }
    EXPECT_EQ(table[0].value, 0u) << "first module starts the code";
    // Symbol 3 labels the second module and symbol 5 is the entry. Since the first module starts
    // at 0, an entry below the second label must belong to the first.
    EXPECT_GT(table[3].value, table[5].value) << "the entry lies in the first module";
    EXPECT_LT(table[3].value, parts.textSize);
    EXPECT_EQ(aoutRead32(image.data() + aoutBss), 0u);
    EXPECT_EQ(aoutRead32(image.data() + aoutEntry), 0u);
}

// Only the kinds the loader applies, each in its own list.
TEST_F(Fixture, RecordsAreOfTheLoadersKinds)
{
    int kinds[4] = {};  // external pc-relative, local pc-relative 4, local absolute 4, local absolute 6
    for (uint32_t i = 0; i < parts.textRelocCount; i++) {
        // The second word of a record packs the symbol number, the pc-relative and external flags
        // and the length code; the masks below take them apart.
        uint32_t info = aoutRead32(parts.textRelocs + i * aoutRelocSize + 4);
        // These bits have two meanings: with the external flag set they index the symbol table,
        // otherwise they name a segment. They must not be used as an index before that flag is
        // known.
        uint32_t symbol = info & aoutRelocSymbolMask;
        bool pcrel = info & aoutRelocPcrel, external = info & aoutRelocExtern;
        ASSERT_EQ((info >> aoutRelocLengthShift) & aoutRelocLengthMask, (uint32_t)aoutRelocLengthWord);
        if (external) {
            ASSERT_TRUE(pcrel) << "record " << i;
            const uint8_t* s = parts.symbols + symbol * aoutSymbolSize;
            // An external record has to point at an undefined symbol, that is a bound function. A
            // module label or the entry here would mean that a reference within the object was
            // left to the binding table.
            EXPECT_EQ(s[aoutSymbolType], aoutTypeUndefined) << "record " << i;
            kinds[0]++;
        } else if (pcrel) {
            ASSERT_EQ(symbol, (uint32_t)aoutSegmentText) << "record " << i;
            kinds[1]++;
        } else {
            ASSERT_TRUE(symbol == aoutSegmentText || symbol == aoutSegmentData) << "record " << i;
            // A local absolute record counts under 2 when it refers to code and under 3 when it
            // refers to data, matching the order listed at the array.
            kinds[symbol == aoutSegmentText ? 2 : 3]++;
        }
    }
    for (int k = 0; k < 4; k++)
        EXPECT_GT(kinds[k], 0) << "kind " << k << " occurs in the fixture";
    int dataKinds[2] = {};
    for (uint32_t i = 0; i < parts.dataRelocCount; i++) {
        uint32_t info = aoutRead32(parts.dataRelocs + i * aoutRelocSize + 4);
        // One comparison covers both flags: in the data segment neither pc-relative nor external
        // records are accepted, which leaves plain addresses within the object.
        ASSERT_EQ(info & (aoutRelocPcrel | aoutRelocExtern), 0u) << "data record " << i;
        uint32_t segment = info & aoutRelocSymbolMask;
        ASSERT_TRUE(segment == aoutSegmentText || segment == aoutSegmentData);
        dataKinds[segment == aoutSegmentText ? 0 : 1]++;
    }
    EXPECT_GT(dataKinds[0], 0) << "pointers to code in data";
    EXPECT_GT(dataKinds[1], 0) << "pointers to data in data";
}

int32_t fixtureRedirect(OperatorMessage* message)
{
    return shellOperatorAction(message);
}

// The loaded object and the natively compiled modules answer every action alike.
TEST_F(Fixture, LoadedObjectComputesWhatTheNativeModulesDo)
{
    // The object description lives on the stack and borrows the fixture's image, so it is used
    // only within this test body.
    ShellObject object = {image.data(), (uint32_t)image.size(), bindingImports, bindingImportCount,
                          fixtureRedirect};
    OperatorTag* list = shellGetOperatorInfo(&object);
    ASSERT_NE(list, nullptr);
    // The fixed indexes rely on the order of the fixture's own tag list: 1 holds the action, 2 the
    // string and 3 the table.
    EXPECT_STREQ((const char*)list[2].value.pointer, "fixture") << "a constant in the code block";
    const FixtureTable* table = (const FixtureTable*)list[3].value.pointer;
    EXPECT_EQ(table->values[3], 40);
    EXPECT_STREQ(table->text, "hi");
    // The native modules are linked into this test as well. Without this check the comparisons
    // could pass because both pointers led to the same table.
    EXPECT_NE(table, &fixtureTable) << "the object has its own data";

    // Ten actions at five positions give 50 messages. Both sides receive the same message object,
    // the loaded code first, so anything it wrote into the message would also be seen by the
    // native call.
    for (uint16_t action = 0; action < 10; action++) {
        for (int32_t position : {0, 1, 5, 13, 200}) {
            OperatorMessage message = {action, {}, 200, position};
            int32_t loaded = list[1].value.action(&message);
            int32_t native = fixtureAction(&message);
            EXPECT_EQ(loaded, native) << "action " << action << ", position " << position;
        }
    }
}

struct Conversion {
    int status;
    std::string output;
};

// Runs the converter through the shell and returns its exit status with its combined output.
// Object names are taken relative to FIXTURE_OBJECTS, and each path is put in single quotes so
// that spaces in it do not split the argument.
Conversion objconv(const std::string& bindings, const std::vector<std::string>& objects, const std::string& output)
{
    std::string command = std::string("'") + OBJCONV + "' --plugin fixture_bad --bindings '" + bindings +
                          "' --output '" + output + "'";
    for (const std::string& o : objects)
        command += std::string(" '") + FIXTURE_OBJECTS + "/" + o + "'";
    // Diagnostics written to standard error are joined to standard output, because popen hands
    // back just the latter.
    command += " 2>&1";
    // The status stays at -1 when the command cannot be started. A converter ended by a signal
    // also gives -1, so neither can pass for a refusal, which is expected to exit with 1.
    Conversion run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    size_t n;
    // The pipe is read to its end before pclose, so the converter can finish writing however long
    // its output is.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(Objconv, RefusesWhatWouldFailSilentlyAtRunTime)
{
    const std::string bindings = FIXTURE_BINDINGS;
    const std::vector<std::string> good = {"fixtureMain.o", "fixtureHelper.o"};
    // Each case adds one offending object to the good pair, or drops a binding, so that a single
    // fault explains the refusal. Every string in mentions has to appear in the output.
    struct Case {
        const char* what;
        std::string bindings;
        std::vector<std::string> extra;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a C library call outside the table", bindings, {"badMemset.o"}, {"undefined symbol memset", "badMemset.o"}},
        {"a compiler helper", bindings, {"badDivision.o"}, {"undefined symbol __divdi3"}},
        {"a static constructor", bindings, {"badConstructor.o"}, {"section .ctors", "badConstructor.o"}},
        {"the address of a bound function in data", bindings, {"badAddress.o"},
         {"absolute reference to bound function malloc", "badAddress.o"}},
        {"a binding missing from the table", "1:malloc,2:free,4:memcpy,9:cos,11:opGetField", {},
         {"undefined symbol sin", "fixtureHelper.o"}},
    };
    const std::string output = std::string(FIXTURE_OBJECTS) + "/refused.aout";
    // A stale file is planted at the output path before each run, and its inner scope closes the
    // stream first. The last check of the loop then shows that a refusal removes an earlier image,
    // not merely that it writes none.
    for (const Case& c : cases) {
        { std::ofstream stale(output); stale << "stale"; }
        std::vector<std::string> inputs = good;
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        Conversion run = objconv(c.bindings, inputs, output);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find("fixture_bad"), std::string::npos) << c.what << ": names the plug-in";
        for (const std::string& m : c.mentions)
            EXPECT_NE(run.output.find(m), std::string::npos) << c.what << ": " << run.output;
        EXPECT_FALSE(exists(output)) << c.what << ": no image left behind";
    }
}

// The helper module converts on its own except that it does not define the entry, so the refusal
// can be pinned to that one message.
TEST(Objconv, RefusesAnObjectWithoutEntry)
{
    const std::string output = std::string(FIXTURE_OBJECTS) + "/noentry.aout";
    Conversion run = objconv(FIXTURE_BINDINGS, {"fixtureHelper.o"}, output);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("fixture_bad: no module defines the entry _GetOperatorInfo"), std::string::npos)
        << run.output;
    EXPECT_FALSE(exists(output));
}

// The modules are given in the order that put fixtureMain.o at symbol 0 and fixtureHelper.o at 3.
// Swapping them would change the labels, and with them the bytes.
TEST(Objconv, AcceptsTheFixtureAgainByteForByte)
{
    const std::string output = std::string(FIXTURE_OBJECTS) + "/again.aout";
    Conversion run = objconv(FIXTURE_BINDINGS, {"fixtureMain.o", "fixtureHelper.o"}, output);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(output), readFile(FIXTURE_AOUT)) << "the conversion is deterministic";
}

}  // namespace
