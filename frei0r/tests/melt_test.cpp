// melt_test.cpp -- edits rendered by melt through the frei0r modules, frame by frame against
// the wipes program's render of the same transition.
//
// Clip A (30 frames) and clip B (30 frames) are mixed over 25 frames with progress keyed from 0
// to 1 and length 24, so that mixed frame i is position i, the frame `wipes render
// --transition-only --at 5 --length 24` writes as its frame i. melt reads the clips as RGBA; the
// wipes program reads them as Y4M made from the same RGBA by the module's conversion, and its
// output is turned back into RGBA by the module's conversion. Both paths thus hand the plug-in
// the same YUV pictures and turn its result into RGBA with the same code, so the frames must be
// equal: the tolerance of the comparison is 0. (What the RGBA <-> YUV round trip itself costs,
// within 1 per sample, is checked in convert_test.cpp; a position off by one, fields swapped, a
// stale or padded frame all differ by far more.)
#include <gtest/gtest.h>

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

TEST_P(MeltEdit, FramesAreAsThenTheRenderThenBs)
{
    const MeltCase& c = GetParam();
    const std::string& d = dir->path;
    const std::string name = c.plugin, option = c.option;
    std::string melt = "FREI0R_PATH='" WIPES_FREI0R_MODULES_DIR "' melt -silent '" + d + "/a.mov' out=" +
                       std::to_string(clipFrames - 1) + " '" + d + "/b.mov' in=0 out=" + std::to_string(clipFrames - 1) +
                       " -mix " + std::to_string(mixFrames) + " -mixer frei0r." + name +
                       " 'progress=0=0;-1=1' length=" + std::to_string(mixFrames - 1) +
                       (option.empty() ? "" : " option=" + option) + " -consumer 'avformat:" + d + "/" + name +
                       ".mov' vcodec=png pix_fmt=rgba an=1";
    std::string err;
    ASSERT_EQ(runCommand(melt, &err), 0) << melt << "\n" << err;
    EXPECT_EQ(err.find("frei0r."), std::string::npos) << "the module reported a problem: " << err;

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

INSTANTIATE_TEST_SUITE_P(EveryPlugin, MeltEdit, testing::ValuesIn(meltCases),
                         [](const testing::TestParamInfo<MeltCase>& p) { return std::string(p.param.plugin); });

}  // namespace
