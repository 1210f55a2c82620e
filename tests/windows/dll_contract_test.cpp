// dll_contract_test.cpp -- every plug-in DLL read from its headers: exactly the two exports at
// their ordinals, exactly the imports the shell may have, and the same EffectObject bytes as
// the plug-in's Linux build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "pe_image.h"
#include "windows_plugins.h"
#include "windows_test_files.h"

namespace {

using Names = std::set<std::string>;

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF, which a plain char above 0x7F can be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// The runtime functions a plug-in binds, from its plugins.table row ("1:malloc,2:free,...").
Names runtimeBindings(const std::string& bindings)
{
    // These three appear in the same binding rows but are imported from the host's libraries, so
    // they are left out of the set expected from msvcrt.dll.
    static const Names hostCalls = {"opGetField", "opPutField", "opFreeImage"};
    Names names;
    std::stringstream list(bindings);
    for (std::string row; std::getline(list, row, ',');) {
        // For "1:malloc" the colon is at 1 and the name starts at 2. A row without a colon is
        // taken whole, since npos + 1 wraps to 0.
        std::string name = row.substr(row.find(':') + 1);
        if (!hostCalls.count(name))
            names.insert(name);
    }
    return names;
}

// Reads and parses the DLL afresh for each test. A failed assertion in SetUp keeps the test body
// from running, so the tests can rely on pe and dll being filled.
class PluginDll : public ::testing::TestWithParam<WindowsPlugin> {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> file;
        ASSERT_TRUE(testReadFile(GetParam().dll, file)) << GetParam().dll;
        std::string error;
        ASSERT_TRUE(peRead(file, pe, error)) << GetParam().dll << ": " << error;
        dll = std::move(file);
    }

    std::vector<uint8_t> dll;
    PeImage pe;
};

TEST_P(PluginDll, IsA32BitX86Dll)
{
    EXPECT_EQ(pe.machine, peMachineI386);
    EXPECT_NE(pe.characteristics & peFileDll, 0);
    EXPECT_EQ(pe.optionalMagic, peMagic32);
    // The entry point is an RVA, so the section is looked up by memory address and not by file
    // offset.
    const PeSection* entry = peSectionAt(pe, pe.entryPoint);
    ASSERT_NE(entry, nullptr) << "the entry point (DllMain) lies in no section";
    EXPECT_NE(entry->characteristics & peSectionExecute, 0u);
}

TEST_P(PluginDll, ExportsOperatorActionAsOrdinal1AndGetOperatorInfoAs2AndNothingElse)
{
    ASSERT_TRUE(pe.hasExports);
    EXPECT_EQ(lower(pe.exportName), std::string(GetParam().name) + ".dll");
    EXPECT_EQ(pe.ordinalBase, 1u);
    // Empty slots are not listed in pe.exports, so this count is what shows a table with unused
    // room in it.
    EXPECT_EQ(pe.exportSlots, 2u) << "the address table has room for exactly two entries";
    std::map<std::string, uint32_t> byName;
    for (const PeExport& e : pe.exports) {
        EXPECT_FALSE(e.name.empty()) << "ordinal " << e.ordinal << " is exported without a name";
        byName[e.name] = e.ordinal;
        // An export is code in the DLL itself, not a forwarder into another library.
        const PeSection* s = peSectionAt(pe, e.address);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_NE(s->characteristics & peSectionExecute, 0u) << e.name << " is not in code";
    }
    const std::map<std::string, uint32_t> expected = {{"OperatorAction", 1}, {"GetOperatorInfo", 2}};
    EXPECT_EQ(byName, expected);
    // Two exports with one name would collapse into a single byName entry; the size check catches
    // that and also guards the indexing below.
    ASSERT_EQ(pe.exports.size(), 2u);
    EXPECT_NE(pe.exports[0].address, pe.exports[1].address);
}

TEST_P(PluginDll, ImportsOnlyTheHostCallsTheRuntimeFunctionsAndTheMemoryServices)
{
    // The comparison at the end is exact in both directions: a missing function fails the test as
    // much as an additional one, and so does an unexpected library.
    std::map<std::string, Names> expected = {
        {"fxhost.dll", {"opGetField", "opPutField"}},
        {"fxhostcommon.dll", {"opFreeImage"}},
        {"msvcrt.dll", runtimeBindings(GetParam().bindings)},
        // FlushInstructionCache names the current process by its pseudo handle.
        {"kernel32.dll", {"VirtualAlloc", "VirtualProtect", "VirtualLock", "VirtualFree",
                          "FlushInstructionCache", "GetCurrentProcess"}},
    };
    // The shell copies the segments itself.
    expected["msvcrt.dll"].insert("memcpy");

    std::map<std::string, Names> actual;
    for (const PeImport& i : pe.imports) {
        std::string library = lower(i.library);
        // The assignment at the end of the loop replaces an earlier entry, so a second descriptor
        // for the same library would hide the first one's functions without this check.
        EXPECT_EQ(actual.count(library), 0u) << library << " has two import descriptors";
        EXPECT_TRUE(i.ordinals.empty()) << library << ": imports by ordinal";
        Names names(i.functions.begin(), i.functions.end());
        // The set drops repeated names, so a size smaller than the list's means a function was
        // listed twice.
        EXPECT_EQ(names.size(), i.functions.size()) << library << ": a function imported twice";
        actual[library] = names;
    }
    EXPECT_EQ(actual, expected);
}

// The embedded image is found byte for byte, once, in the DLL's initialised read-only data
// and in the Linux plug-in: both carry the one object the Linux tree converted.
TEST_P(PluginDll, CarriesTheSameEffectObjectBytesAsTheLinuxPlugin)
{
    std::vector<uint8_t> object, linuxPlugin;
    ASSERT_TRUE(testReadFile(GetParam().object, object)) << GetParam().object;
    ASSERT_TRUE(testReadFile(GetParam().linuxPlugin, linuxPlugin)) << GetParam().linuxPlugin;
    // An empty pattern would be found at the start of any file, so the size is checked before the
    // search means anything.
    ASSERT_GT(object.size(), 32u);

    // Returns the end of the searched vector when the object is absent. The start iterator has to
    // belong to that same vector.
    auto find = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>::const_iterator from) {
        return std::search(from, in.end(), std::boyer_moore_searcher(object.begin(), object.end()));
    };
    auto inDll = find(dll, dll.begin());
    ASSERT_NE(inDll, dll.end()) << "the DLL does not hold " << GetParam().object;
    // Starting one byte past the first match also finds a second copy that overlaps it.
    EXPECT_EQ(find(dll, inDll + 1), dll.end()) << "the DLL holds the object twice";
    uint32_t offset = (uint32_t)(inDll - dll.begin());
    const PeSection* s = peSectionAtOffset(pe, offset);
    ASSERT_NE(s, nullptr);
    // Checks the object's last byte. For example, 100 bytes at offset 0x400 end at 0x463, and that
    // offset has to give the same section as 0x400.
    EXPECT_TRUE(peSectionAtOffset(pe, offset + (uint32_t)object.size() - 1) == s)
        << "the image crosses a section boundary";
    EXPECT_NE(s->characteristics & peSectionInitialisedData, 0u) << s->name;
    EXPECT_EQ(s->characteristics & (peSectionExecute | peSectionWrite), 0u) << s->name;

    EXPECT_NE(find(linuxPlugin, linuxPlugin.begin()), linuxPlugin.end())
        << GetParam().linuxPlugin << " does not hold " << GetParam().object;
}

// Makes one instance of each test per plug-in, labelled with its name. GoogleTest accepts only
// letters, digits and underscores in such labels, and they have to be unique.
INSTANTIATE_TEST_SUITE_P(Built, PluginDll, ::testing::ValuesIn(windowsPlugins, windowsPlugins + windowsPluginCount),
                         [](const ::testing::TestParamInfo<WindowsPlugin>& info) { return std::string(info.param.name); });

}  // namespace
