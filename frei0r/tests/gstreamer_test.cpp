// gstreamer_test.cpp -- the modules in GStreamer, through the frei0r wrapper of
// gst-plugins-bad: the ten mixers it registers from the modules' folder, and a pipeline at a fixed
// progress against melt's frame at the same position.
//
// Each command gets a registry of its own (GST_REGISTRY in the test's folder), so that GStreamer
// scans the modules' folder afresh and what it says while scanning is seen.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frei0r_test_support.h"

namespace {

// What the frei0r wrapper registers from the build tree's modules' folder alone.
std::string gstEnv(const std::string& dir)
{
    return WIPES_MODULE_HOST_ENV "FREI0R_PATH='" WIPES_FREI0R_MODULES_DIR "' GST_REGISTRY='" + dir + "/registry.bin' ";
}

// err without the dynamic loader's lines about the sanitizer's runtime preloaded in the
// sanitizer tree, which the i386 workers the modules start cannot take and say so.
std::string withoutPreloadNotes(const std::string& err)
{
    std::stringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ERROR: ld.so: object '", 0) != 0 || line.find("(wrong ELF class: ELFCLASS64): ignored.") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// A command's standard output; its stderr in *err, less the loader's notes above.
std::string commandOutput(const std::string& command, std::string* err)
{
    ScratchDir d;
    const std::string out = d.path + "/out";
    const int status = runCommand(command + " >'" + out + "'", err);
    *err = withoutPreloadNotes(*err);
    if (status != 0)
        return "";
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GStreamer : public testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        if (runCommand("gst-inspect-1.0 --version >/dev/null", &err) != 0)
            GTEST_SKIP() << "gst-inspect-1.0 cannot start: " << err;
    }
};

// The ten mixers and nothing twice: one element per module, named after its file, found without
// a word on stderr; every double property's range is 0 .. 1 with its default inside.
TEST_F(GStreamer, ListsEveryModuleOnceWithItsDoublesInsideZeroToOne)
{
    ScratchDir dir;
    std::string err;
    const std::string listing = commandOutput(gstEnv(dir.path) + "gst-inspect-1.0 frei0r", &err);
    EXPECT_EQ(err, "") << "scanning the modules' folder";
    std::set<std::string> found;
    std::stringstream lines(listing);
    int mixers = 0;
    // Every element the wrapper registers, under whatever name: one found again through a link
    // would be named after its path below the folder (frei0r-mixer-wipes-i386-frei0r-wipe-...).
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  frei0r-", 0) == 0 && line.find(": ") != std::string::npos) {
            found.insert(line.substr(2, line.find(": ") - 2));
            mixers++;
        }
    }
    std::set<std::string> expected;
    std::stringstream names(WIPES_PLUGIN_NAMES);
    for (std::string name; std::getline(names, name, ',');)
        expected.insert("frei0r-mixer-" + replaceAll(name, "_", "-"));
    EXPECT_EQ(found, expected) << listing;
    EXPECT_EQ(mixers, static_cast<int>(expected.size())) << "each once";

    for (const std::string& element : expected) {
        const std::string details = commandOutput(gstEnv(dir.path) + "gst-inspect-1.0 " + element, &err);
        EXPECT_EQ(err, "") << element;
        int doubles = 0;
        // "Double. Range:               0 -               1 Default:          0.0025"
        const std::string range = "Double. Range:";
        for (size_t at = details.find(range); at != std::string::npos; at = details.find(range, at + 1)) {
            doubles++;
            std::istringstream fields(details.substr(at + range.size()));
            double low = -1, high = -1, value = -1;
            std::string dash, defaultWord;
            fields >> low >> dash >> high >> defaultWord >> value;
            EXPECT_EQ(dash + defaultWord, "-Default:") << element;
            EXPECT_EQ(low, 0) << element;
            EXPECT_EQ(high, 1) << element;
            EXPECT_TRUE(value >= low && value <= high) << element << ": default " << value;
        }
        EXPECT_EQ(doubles, 2) << element << ": progress and duration\n" << details;
    }
}

const int clipWidth = 64, clipHeight = 48, clipFrames = 30;
const int mixFrames = 25, mixAt = clipFrames - mixFrames;

struct PipelineCase {
    const char* plugin;
    const char* option;
    int position;  // of the 25 frames' transition: progress position / 24
};

const PipelineCase pipelineCases[] = {
    {"wipe_diamond", "reversed", 12},
    {"wipe_thaw", "melt-away", 6},
    {"wipe_flap", "left", 19},
};

class GStreamerPipeline : public GStreamer, public testing::WithParamInterface<PipelineCase> {};

// One frame of each clip through frei0r-mixer-wipe-<name> at progress i / 24 with the duration
// of 25 frames is the frame melt mixes at position i of a 25-frame transition from the same
// frames: both hand the same RGBA to the same module, so the tolerance is 0.
TEST_P(GStreamerPipeline, FrameAtAFixedProgressIsMeltsAtThatPosition)
{
    const PipelineCase& c = GetParam();
    ScratchDir dir;
    const std::string& d = dir.path;
    RgbaClip a = testClip(clipWidth, clipHeight, clipFrames, 1), b = testClip(clipWidth, clipHeight, clipFrames, 2);
    writeRgbaMov(d + "/a.mov", a, clipWidth, clipHeight);
    writeRgbaMov(d + "/b.mov", b, clipWidth, clipHeight);
    std::string err;
    const std::string melt = WIPES_MODULE_HOST_ENV "FREI0R_PATH='" WIPES_FREI0R_MODULES_DIR "' melt -silent '" + d +
                             "/a.mov' '" + d + "/b.mov' -mix " + std::to_string(mixFrames) + " -mixer frei0r." +
                             c.plugin + " 'progress=0=0;-1=1' duration=0.0025 option=" + c.option +
                             " -consumer 'avformat:" + d + "/melt.mov' vcodec=png pix_fmt=rgba an=1";
    ASSERT_EQ(runCommand(melt, &err), 0) << melt << "\n" << err;
    RgbaClip edit = readRgba(d + "/melt.mov", clipWidth, clipHeight);
    ASSERT_EQ(edit.size(), static_cast<size_t>(2 * clipFrames - mixFrames));

    const RgbaFrame& fromA = a[mixAt + c.position];
    const RgbaFrame& fromB = b[c.position];
    std::ofstream(d + "/a.rgba", std::ios::binary).write(reinterpret_cast<const char*>(fromA.data()), fromA.size());
    std::ofstream(d + "/b.rgba", std::ios::binary).write(reinterpret_cast<const char*>(fromB.data()), fromB.size());
    const std::string raw = " ! rawvideoparse width=" + std::to_string(clipWidth) + " height=" +
                            std::to_string(clipHeight) + " format=rgba framerate=25/1";
    std::string element = std::string("frei0r-mixer-") + c.plugin;
    element = replaceAll(element, "_", "-");
    const std::string pipeline = gstEnv(d) + "gst-launch-1.0 -q filesrc location='" + d + "/a.rgba'" + raw +
                                 " ! m.sink_0 filesrc location='" + d + "/b.rgba'" + raw + " ! m.sink_1 " + element +
                                 " name=m progress=" + std::to_string(c.position / 24.0) +
                                 " duration=0.0025 option=" + c.option + " ! filesink location='" + d + "/out.rgba'";
    ASSERT_EQ(runCommand(pipeline, &err), 0) << pipeline << "\n" << err;
    EXPECT_EQ(err.find("showing clip A"), std::string::npos) << err;
    std::ifstream in(d + "/out.rgba", std::ios::binary);
    RgbaFrame out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(out.size(), fromA.size());
    EXPECT_EQ(largestDifference(out, edit[mixAt + c.position]), 0) << "position " << c.position;
    EXPECT_GT(largestDifference(out, fromA), 0) << "mixed, not clip A";
    EXPECT_GT(largestDifference(out, fromB), 0) << "mixed, not clip B";
}

INSTANTIATE_TEST_SUITE_P(Cases, GStreamerPipeline, testing::ValuesIn(pipelineCases),
                         [](const testing::TestParamInfo<PipelineCase>& p) { return std::string(p.param.plugin); });

}  // namespace
