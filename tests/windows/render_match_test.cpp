// render_match_test.cpp -- every plug-in DLL renders, under the real Windows services, the same
// fields as its Linux build: for every option, both sizes, both lengths and every position the
// picture handed back has the same size and CRC-32 as in the Linux tree's listing (both made
// with renderDefaultPlan).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "render_host.h"
#include "windows_plugins.h"
#include "windows_test_files.h"

namespace {

// The Linux listing's records of one plug-in, in listing order.
std::vector<RenderRecord> linuxRecords(const std::string& plugin, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!testReadFile(windowsLinuxRenders, bytes)) {
        error = std::string("cannot read ") + windowsLinuxRenders;
        return {};
    }
    std::vector<RenderRecord> records;
    std::stringstream text(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(text, line);) {
        RenderRecord r;
        if (!renderParse(line, r)) {
            error = "unreadable line in the Linux listing: " + line;
            return {};
        }
        if (r.plugin == plugin)
            records.push_back(r);
    }
    return records;
}

// Equal checksums prove equal fields only if the checksum tells fields apart.
TEST(RenderHost, ChecksumIsTheStandardCrc32)
{
    const char check[] = "123456789";
    EXPECT_EQ(renderCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(renderCrc32(nullptr, 0), 0u);
}

class PluginRender : public ::testing::TestWithParam<WindowsPlugin> {};

TEST_P(PluginRender, MatchesTheLinuxRenderFieldByField)
{
    const WindowsPlugin& p = GetParam();
    std::string error;
    std::vector<RenderRecord> expected = linuxRecords(p.name, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(expected.empty()) << "the Linux listing has no fields of " << p.name;
    // The transition moves: its first and last fields differ for every option, size and length.
    for (size_t i = 0; i < expected.size(); i += expected[i].length + 1) {
        ASSERT_LT(i + expected[i].length, expected.size());
        EXPECT_NE(expected[i].crc, expected[i + expected[i].length].crc) << renderFormat(expected[i]);
    }

    std::vector<RenderRecord> actual;
    ASSERT_TRUE(renderPlugin(p.dll, p.name, renderDefaultPlan(), actual, error)) << error;
    std::string listing;
    for (const RenderRecord& r : actual)
        listing += renderFormat(r) + "\n";
    testWriteFile(std::string(windowsRenderDir) + "/" + p.name + ".txt", listing);

    ASSERT_EQ(actual.size(), expected.size()) << "fields rendered";
    int shown = 0, differing = 0;
    for (size_t i = 0; i < actual.size(); i++) {
        if (actual[i] == expected[i])
            continue;
        differing++;
        if (shown++ < 8)
            ADD_FAILURE() << "Windows " << renderFormat(actual[i]) << "\n  Linux " << renderFormat(expected[i]);
    }
    EXPECT_EQ(differing, 0) << "of " << actual.size() << " fields";
}

INSTANTIATE_TEST_SUITE_P(Built, PluginRender, ::testing::ValuesIn(windowsPlugins, windowsPlugins + windowsPluginCount),
                         [](const ::testing::TestParamInfo<WindowsPlugin>& info) { return std::string(info.param.name); });

}  // namespace
