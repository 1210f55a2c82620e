// kdenlive_test.cpp -- the modules in Kdenlive: the compositions generated for it, each against
// its module as a host reads the module, and a project saved by Kdenlive 22.12 with a
// wipe_diamond composition between two clips, rendered by melt as Kdenlive's render does and
// compared frame by frame with the wipes program's render.
//
// The project (fixtures/wipe_diamond.kdenlive, 640 x 360 at 25 frames a second) has clip a.mp4
// (100 frames) on V1 from frame 0 and b.mp4 on V2 from frame 75, the composition over their 25
// frames together (75 .. 99), its progress and duration as Kdenlive wrote them when the
// composition was dropped on b and its end drawn to a's. The test renders it over clips of its
// own in the same places: the resources are replaced by RGBA clips, which MLT decodes unchanged,
// and the wipes program reads the same pictures as Y4M made by the module's conversion, as in
// mlt_test.cpp, so that the mixed frames must equal `wipes render --transition-only --at 75
// --length 24` exactly.
#include <dlfcn.h>
extern "C" {
#include <frei0r.h>
}
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frei0r_test_support.h"

namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

// The attribute of the <parameter name="parameter"> element of a composition; empty when absent.
std::string compositionAttribute(const std::string& xml, const std::string& parameter, const std::string& attribute)
{
    for (size_t at = xml.find("<parameter "); at != std::string::npos; at = xml.find("<parameter ", at + 1)) {
        const std::string element = xml.substr(at, xml.find('>', at) - at);
        if (element.find(" name=\"" + parameter + "\"") == std::string::npos)
            continue;
        const size_t value = element.find(" " + attribute + "=\"");
        if (value == std::string::npos)
            return "";
        const size_t from = value + attribute.size() + 3;
        return element.substr(from, element.find('"', from) - from);
    }
    return "";
}

class Composition : public testing::TestWithParam<std::string> {};

// Each composition names its module's service and parameters, and its defaults are the
// module's: the duration in the module's units, shown in frames by the factor; the option's
// list the module's choices, its default the module's.
TEST_P(Composition, DescribesItsModuleAsTheModuleDoes)
{
    const std::string name = GetParam();
    const std::string xml = readText(WIPES_KDENLIVE_DIR "/" + name + ".xml");
    ASSERT_FALSE(xml.empty()) << "no composition for " << name;
    EXPECT_NE(xml.find("<transition tag=\"frei0r." + name + "\" id=\"frei0r." + name + "\">"), std::string::npos);
    EXPECT_NE(xml.find("<name>" + name + "</name>"), std::string::npos);

    const std::string path = WIPES_FREI0R_MODULES_DIR "/" + name + ".so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto pluginInfo = reinterpret_cast<decltype(&f0r_get_plugin_info)>(dlsym(handle, "f0r_get_plugin_info"));
    auto paramInfo = reinterpret_cast<decltype(&f0r_get_param_info)>(dlsym(handle, "f0r_get_param_info"));
    auto construct = reinterpret_cast<decltype(&f0r_construct)>(dlsym(handle, "f0r_construct"));
    auto destruct = reinterpret_cast<decltype(&f0r_destruct)>(dlsym(handle, "f0r_destruct"));
    auto getParam = reinterpret_cast<decltype(&f0r_get_param_value)>(dlsym(handle, "f0r_get_param_value"));
    ASSERT_TRUE(pluginInfo && paramInfo && construct && destruct && getParam);
    f0r_plugin_info_t info{};
    pluginInfo(&info);
    std::string description = info.explanation;
    description[0] = static_cast<char>(toupper(static_cast<unsigned char>(description[0])));
    EXPECT_NE(xml.find("<description>" + description + ".</description>"), std::string::npos)
        << "the gallery's line, as the module gives it";

    // Progress runs 0 .. 1 over the composition by keyframes at its ends; reversed, 1 .. 0.
    EXPECT_EQ(compositionAttribute(xml, "progress", "type"), "switch");
    EXPECT_EQ(compositionAttribute(xml, "progress", "default"), "0=0;-1=1");
    EXPECT_EQ(compositionAttribute(xml, "progress", "max"), "0=1;-1=0");

    f0r_instance_t in = construct(64, 48);
    double duration = -1;
    getParam(in, &duration, 1);
    EXPECT_EQ(std::stod(compositionAttribute(xml, "duration", "default")), duration) << "in the module's units";
    const double factor = std::stod(compositionAttribute(xml, "duration", "factor"));
    EXPECT_EQ(factor * duration, 25) << "shown as 25 frames";
    EXPECT_EQ(std::stod(compositionAttribute(xml, "duration", "min")) / factor, 0.0002) << "2 frames";
    EXPECT_EQ(std::stod(compositionAttribute(xml, "duration", "max")) / factor, 1);

    if (info.num_params > 2) {
        f0r_param_info_t option{};
        paramInfo(&option, 2);
        std::string names = option.explanation;
        names = replaceAll(names.substr(names.find(": ") + 2), ", ", ";");
        EXPECT_EQ(compositionAttribute(xml, "option", "paramlist"), names);
        char* value = nullptr;
        getParam(in, &value, 2);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(compositionAttribute(xml, "option", "default"), value);
    } else {
        EXPECT_EQ(compositionAttribute(xml, "option", "type"), "") << "a plug-in without an option lists none";
    }
    destruct(in);
    dlclose(handle);
}

std::vector<std::string> tablePlugins()
{
    std::vector<std::string> names;
    std::stringstream s(WIPES_PLUGIN_NAMES);
    for (std::string n; std::getline(s, n, ',');)
        names.push_back(n);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, Composition, testing::ValuesIn(tablePlugins()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

const int projectWidth = 640, projectHeight = 360, clipFrames = 100;
const int mixAt = 75, mixFrames = 25;
// What the test renders of the project: from 5 frames before the composition to 5 after it.
const int renderFrom = mixAt - 5, renderTo = mixAt + mixFrames + 4;

// The project Kdenlive saved, rendered by melt over RGBA clips in its clips' places; its mixed
// frames are the wipes program's, A's before them and B's after.
TEST(KdenliveProject, MeltRendersTheCompositionAsTheWipesProgram)
{
    std::string err;
    if (runCommand("melt -version >/dev/null", &err) != 0)
        GTEST_SKIP() << "melt cannot start: " << err;
    ScratchDir dir;
    const std::string& d = dir.path;
    RgbaClip a = testClip(projectWidth, projectHeight, clipFrames, 1);
    RgbaClip b = testClip(projectWidth, projectHeight, clipFrames, 2);
    writeRgbaMov(d + "/a.mov", a, projectWidth, projectHeight);
    writeRgbaMov(d + "/b.mov", b, projectWidth, projectHeight);
    writeY4m(d + "/a.y4m", a, projectWidth, projectHeight);
    writeY4m(d + "/b.y4m", b, projectWidth, projectHeight);

    // The project's folder and clips are the test's; nothing else of it changes.
    std::string project = readText(WIPES_SOURCE_DIR "/frei0r/tests/fixtures/wipe_diamond.kdenlive");
    ASSERT_NE(project.find("mlt_service\">frei0r.wipe_diamond<"), std::string::npos);
    const size_t rootAttribute = project.find(" root=\"");
    ASSERT_NE(rootAttribute, std::string::npos);
    const size_t root = rootAttribute + 7;
    project.replace(root, project.find('"', root) - root, d);
    project = replaceAll(replaceAll(project, ">a.mp4<", ">a.mov<"), ">b.mp4<", ">b.mov<");
    writeText(d + "/edit.kdenlive", project);

    // Kdenlive composites its tracks with MLT's qtblend, which MLT's Qt module loads only where
    // DISPLAY is set; Qt's offscreen platform draws without a display, so none is started.
    const std::string melt = WIPES_MODULE_HOST_ENV "DISPLAY=:wipes-none QT_QPA_PLATFORM=offscreen FREI0R_PATH='" +
                             std::string(WIPES_FREI0R_MODULES_DIR) + "' melt -silent '" + d + "/edit.kdenlive' in=" +
                             std::to_string(renderFrom) + " out=" + std::to_string(renderTo) + " -consumer 'avformat:" +
                             d + "/edit.mov' vcodec=png pix_fmt=rgba an=1";
    ASSERT_EQ(runCommand(melt, &err), 0) << melt << "\n" << err;
    EXPECT_EQ(err.find("failed to load"), std::string::npos) << err;
    EXPECT_EQ(err.find("showing clip A"), std::string::npos) << err;

    const std::string wipes = WIPES_PROGRAM " render diamond '" + d + "/a.y4m' '" + d + "/b.y4m' -o '" + d +
                              "/render.y4m' --transition-only --at " + std::to_string(mixAt) + " --length " +
                              std::to_string(mixFrames - 1);
    ASSERT_EQ(runCommand(wipes, &err), 0) << wipes << "\n" << err;

    RgbaClip edit = readRgba(d + "/edit.mov", projectWidth, projectHeight);
    RgbaClip render = readY4mAsRgba(d + "/render.y4m", projectWidth, projectHeight);
    ASSERT_EQ(edit.size(), static_cast<size_t>(renderTo - renderFrom + 1));
    ASSERT_EQ(render.size(), static_cast<size_t>(mixFrames));
    for (int f = renderFrom; f <= renderTo; f++) {
        const RgbaFrame& got = edit[f - renderFrom];
        if (f < mixAt)
            EXPECT_EQ(largestDifference(got, a[f], false), 0) << "frame " << f << " before the composition is A's";
        else if (f < mixAt + mixFrames)
            EXPECT_EQ(largestDifference(got, render[f - mixAt], false), 0) << "frame " << f << ", position " << f - mixAt;
        else
            EXPECT_EQ(largestDifference(got, b[f - mixAt], false), 0) << "frame " << f << " after it is B's";
    }
    EXPECT_GT(largestDifference(edit[mixAt - renderFrom], edit[mixAt + mixFrames - 1 - renderFrom]), 0);
}

}  // namespace
