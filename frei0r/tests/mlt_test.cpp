// mlt_test.cpp -- edits rendered by MLT's melt through the frei0r modules, frame by frame
// against the wipes program's render of the same transition.
//
// Clip A (30 frames) and clip B (30 frames) are mixed over 25 frames with progress keyed from 0
// to 1 and the duration of 25 frames (0.0025), which tells the plug-in the length 24, so that
// mixed frame i is position i, the frame `wipes render --transition-only --at 5 --length 24`
// writes as its frame i. melt reads the clips as RGBA; the
// wipes program reads them as Y4M made from the same RGBA by the module's conversion, and its
// output is turned back into RGBA by the module's conversion. Both paths thus hand the plug-in
// the same YUV pictures and turn its result into RGBA with the same code, so the frames must be
// equal: the tolerance of the comparison is 0. (What the RGBA <-> YUV round trip itself costs,
// within 1 per sample, is checked in convert_test.cpp; a position off by one, fields swapped, a
// stale or padded frame all differ by far more.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "frei0r_test_support.h"

namespace {

const int clipWidth = 64, clipHeight = 48, clipFrames = 30;
const int mixFrames = 25, mixAt = clipFrames - mixFrames;

struct MeltCase {
    const char* plugin;
    const char* option;  // one option of each plug-in that has one, its second choice
};

const MeltCase meltCases[] = {
    {"wipe_fluid1", ""},       {"wipe_fluid2", "reversed"}, {"wipe_diamond", "reversed"},
    {"wipe_sweep", "reversed"}, {"wipe_globe1", ""},        {"wipe_globe2", ""},
    {"wipe_flap", "right"},    {"wipe_page", "right"},     {"wipe_thaw", "melt-away"},
    {"wipe_pull", "right"},
};

class MeltEdit : public testing::TestWithParam<MeltCase> {
protected:
    static void SetUpTestSuite()
    {
        std::string err;
        if (runCommand("melt -version >/dev/null", &err) != 0) {
            skipped = "melt cannot start: " + err;
            return;
        }
        dir = new ScratchDir;
        a = testClip(clipWidth, clipHeight, clipFrames, 1);
        b = testClip(clipWidth, clipHeight, clipFrames, 2);
        writeRgbaMov(dir->path + "/a.mov", a, clipWidth, clipHeight);
        writeRgbaMov(dir->path + "/b.mov", b, clipWidth, clipHeight);
        writeY4m(dir->path + "/a.y4m", a, clipWidth, clipHeight);
        writeY4m(dir->path + "/b.y4m", b, clipWidth, clipHeight);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
    }

    static inline ScratchDir* dir = nullptr;
    static inline RgbaClip a, b;
    static inline std::string skipped;
};

// The melt command of the edit through plugin's module from modules, written to output with
// the consumer's further properties.
std::string meltEdit(const std::string& d, const std::string& modules, const std::string& name,
                     const std::string& option, const std::string& output, const std::string& consumer = "")
{
    return WIPES_MODULE_HOST_ENV "FREI0R_PATH='" + modules + "' melt -silent '" + d + "/a.mov' out=" +
                       std::to_string(clipFrames - 1) + " '" + d + "/b.mov' in=0 out=" + std::to_string(clipFrames - 1) +
                       " -mix " + std::to_string(mixFrames) + " -mixer frei0r." + name +
                       " 'progress=0=0;-1=1' duration=" + std::to_string(mixFrames / 10000.0) +
                       (option.empty() ? "" : " option=" + option) + " -consumer 'avformat:" + output +
                       "' vcodec=png pix_fmt=rgba an=1" + consumer;
}

TEST_P(MeltEdit, FramesAreAsThenTheRenderThenBs)
{
    const MeltCase& c = GetParam();
    const std::string& d = dir->path;
    const std::string name = c.plugin, option = c.option;
    std::string melt = meltEdit(d, WIPES_FREI0R_MODULES_DIR, name, option, d + "/" + name + ".mov");
    std::string err;
    ASSERT_EQ(runCommand(melt, &err), 0) << melt << "\n" << err;
    EXPECT_EQ(err.find("showing clip A"), std::string::npos) << "the module reported a problem: " << err;

    std::string wipes = WIPES_PROGRAM " render " + name + " '" + d + "/a.y4m' '" + d + "/b.y4m' -o '" + d + "/" +
                        name + ".y4m' --transition-only --at " + std::to_string(mixAt) + " --length " +
                        std::to_string(mixFrames - 1) + (option.empty() ? "" : " --option " + option);
    ASSERT_EQ(runCommand(wipes, &err), 0) << wipes << "\n" << err;

    RgbaClip edit = readRgba(d + "/" + name + ".mov", clipWidth, clipHeight);
    RgbaClip render = readY4mAsRgba(d + "/" + name + ".y4m", clipWidth, clipHeight);
    ASSERT_EQ(edit.size(), static_cast<size_t>(2 * clipFrames - mixFrames));
    ASSERT_EQ(render.size(), static_cast<size_t>(mixFrames));
    for (int f = 0; f < mixAt; f++)
        EXPECT_EQ(largestDifference(edit[f], a[f]), 0) << "frame " << f << " before the mix is A's";
    for (int i = 0; i < mixFrames; i++)
        EXPECT_EQ(largestDifference(edit[mixAt + i], render[i], false), 0) << "position " << i;
    for (int f = clipFrames; f < 2 * clipFrames - mixFrames; f++)
        EXPECT_EQ(largestDifference(edit[f], b[f - clipFrames + mixFrames]), 0) << "frame " << f << " after the mix is B's";
    // The render moves: the mix's first and last frames differ from each other.
    EXPECT_GT(largestDifference(edit[mixAt], edit[mixAt + mixFrames - 1]), 0);
}

// make install-frei0r's copy works from its own folder: the worker, plug-ins and host
// libraries beside the modules, found there and not in the build tree; the Kdenlive
// compositions go to their own folder, and DESTDIR stages both below it.
TEST_F(MeltEdit, InstalledModulesRenderTheSameEdit)
{
    const std::string& d = dir->path;
    const std::string prefix = "/installed/frei0r", compositions = "/installed/kdenlive";
    std::string err;
    ASSERT_EQ(runCommand("DESTDIR='" + d + "' sh '" WIPES_SOURCE_DIR "/frei0r/install.sh' '" WIPES_MAIN_BUILD "' '" + prefix +
                             "' '" WIPES_FREI0R_BUILD "' '" + compositions + "' >/dev/null",
                         &err),
              0)
        << err;
    for (const char* file : {"/wipe_page.so", "/wipes-i386/bin/wipes-frei0r-worker", "/wipes-i386/plugins/wipe_page.so",
                             "/wipes-i386/lib/libfxhost.so"})
        EXPECT_EQ(access((d + prefix + file).c_str(), R_OK), 0) << file;
    std::stringstream names(WIPES_PLUGIN_NAMES);
    for (std::string name; std::getline(names, name, ',');)
        EXPECT_EQ(access((d + compositions + "/" + name + ".xml").c_str(), R_OK), 0) << name << "'s composition";
    EXPECT_NE(access(prefix.c_str(), F_OK), 0) << "nothing is written outside DESTDIR";
    ASSERT_EQ(runCommand(meltEdit(d, d + prefix, "wipe_page", "down", d + "/installed.mov"), &err), 0) << err;
    EXPECT_EQ(err.find("showing clip A"), std::string::npos) << err;
    ASSERT_EQ(runCommand(meltEdit(d, WIPES_FREI0R_MODULES_DIR, "wipe_page", "down", d + "/built.mov"), &err), 0) << err;
    RgbaClip installed = readRgba(d + "/installed.mov", clipWidth, clipHeight);
    RgbaClip built = readRgba(d + "/built.mov", clipWidth, clipHeight);
    ASSERT_EQ(installed.size(), built.size());
    for (size_t f = 0; f < built.size(); f++)
        EXPECT_EQ(largestDifference(installed[f], built[f]), 0) << "frame " << f;
    EXPECT_GT(largestDifference(installed[mixAt], installed[mixAt + mixFrames - 1]), 0);
}

// melt renders with eight threads (real_time=-8: eight, dropping no frame), each frame through
// the transition's instances as MLT hands them out: the edit is the one of a single thread.
TEST_F(MeltEdit, EightRenderThreadsGiveTheFramesOfOne)
{
    const std::string& d = dir->path;
    std::string err;
    for (const char* threads : {"1", "8"}) {
        std::string melt = meltEdit(d, WIPES_FREI0R_MODULES_DIR, "wipe_thaw", "", d + "/threads" + threads + ".mov",
                                    std::string(" real_time=-") + threads);
        ASSERT_EQ(runCommand(melt, &err), 0) << melt << "\n" << err;
        EXPECT_EQ(err.find("showing clip A"), std::string::npos) << err;
    }
    RgbaClip one = readRgba(d + "/threads1.mov", clipWidth, clipHeight);
    RgbaClip eight = readRgba(d + "/threads8.mov", clipWidth, clipHeight);
    ASSERT_EQ(one.size(), static_cast<size_t>(2 * clipFrames - mixFrames));
    ASSERT_EQ(eight.size(), one.size());
    for (size_t f = 0; f < one.size(); f++)
        EXPECT_EQ(largestDifference(eight[f], one[f]), 0) << "frame " << f;
}

// The edits go through every module: each plug-in of plugins.table has its case above.
TEST(MeltCases, EveryPluginOfTheTableHasOne)
{
    std::stringstream names(WIPES_PLUGIN_NAMES);
    int plugins = 0;
    for (std::string name; std::getline(names, name, ','); plugins++) {
        bool found = false;
        for (const MeltCase& c : meltCases)
            found = found || name == c.plugin;
        EXPECT_TRUE(found) << name << " has no case in meltCases: add one with one of its options";
    }
    EXPECT_GT(plugins, 0) << "no plug-ins in \"" WIPES_PLUGIN_NAMES "\"";
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, MeltEdit, testing::ValuesIn(meltCases),
                         [](const testing::TestParamInfo<MeltCase>& p) { return std::string(p.param.plugin); });

}  // namespace
