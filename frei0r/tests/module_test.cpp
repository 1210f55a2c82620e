// module_test.cpp -- a built frei0r module driven as a frei0r host drives it: the worker's
// failures (a plug-in that crashes, a worker killed mid-render, a missing plug-in, a plug-in that
// never answers), clean-up at f0r_destruct, many instances at once, odd sizes and alpha; the
// values a host or the environment may hand it (sizes no plug-in takes, parameters out of range,
// timeouts that are no number), a module installed as a link, a plug-in that prints.
#include <dlfcn.h>
#include <math.h>
extern "C" {
#include <frei0r.h>
}
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "frei0r_test_support.h"

namespace {

// The module of one plug-in from its file, loaded once; its entry points.
struct Module {
    explicit Module(const std::string& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        find(construct, "f0r_construct");
        find(destruct, "f0r_destruct");
        find(setParam, "f0r_set_param_value");
        find(getParam, "f0r_get_param_value");
        find(update2, "f0r_update2");
    }
    ~Module() { dlclose(handle); }
    template <typename F> void find(F& f, const char* symbol)
    {
        f = reinterpret_cast<F>(dlsym(handle, symbol));
        if (!f)
            throw std::runtime_error(std::string("no ") + symbol);
    }
    void* handle;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) setParam;
    decltype(&f0r_get_param_value) getParam;
    decltype(&f0r_update2) update2;
};

Module& sweep()
{
    static Module m(WIPES_FREI0R_MODULES_DIR "/wipe_sweep.so");
    return m;
}

// One instance with its parameters set: progress, and the duration of a transition of frames.
f0r_instance_t instance(int w, int h, double progress, int frames, Module& m = sweep())
{
    f0r_instance_t in = m.construct(static_cast<unsigned>(w), static_cast<unsigned>(h));
    double duration = frames / 10000.0;
    m.setParam(in, &progress, 0);
    m.setParam(in, &duration, 1);
    return in;
}

RgbaFrame render(f0r_instance_t in, const RgbaFrame& a, const RgbaFrame& b, Module& m = sweep())
{
    RgbaFrame out(a.size(), 0x5A);
    m.update2(in, 0, reinterpret_cast<const uint32_t*>(a.data()), reinterpret_cast<const uint32_t*>(b.data()), nullptr,
              reinterpret_cast<uint32_t*>(out.data()));
    return out;
}

double doubleParam(f0r_instance_t in, int index)
{
    double value = -1;
    sweep().getParam(in, &value, index);
    return value;
}

// What the calls in between wrote on stderr.
class StderrCapture {
public:
    StderrCapture() : path_(dir_.path + "/stderr")
    {
        fflush(stderr);
        saved_ = dup(2);
        FILE* f = freopen(path_.c_str(), "w", stderr);
        (void)f;
    }
    std::string text()
    {
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        std::ifstream in(path_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ~StderrCapture()
    {
        if (saved_ >= 0)
            text();
    }

private:
    ScratchDir dir_;
    std::string path_;
    int saved_ = -1;
};

// Sets an environment variable for one scope.
struct EnvSetting {
    EnvSetting(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~EnvSetting() { unsetenv(name_); }
    const char* name_;
};

const int W = 64, H = 48;

// The worker of the one instance this test has made: the only child process.
pid_t onlyWorker()
{
    std::vector<pid_t> c = childProcesses();
    return c.size() == 1 ? c[0] : 0;
}

// The label of a table row as a test name.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& p)
{
    std::string n = p.param.label;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

struct FailureCase {
    const char* label;
    const char* fixture;  // the plug-in file put in as wipe_sweep.so; empty: none
    int timeoutSeconds;
    bool killMidRender;   // a second thread kills the worker while it renders
    const char* message;  // part of the line on stderr
};

const FailureCase failureCases[] = {
    {"plug-in crashes at render", WIPES_CRASH_PLUGIN, 10, false, "the worker ended by signal 11"},
    {"worker killed mid-render", WIPES_HANG_PLUGIN, 10, true, "the worker ended by signal 9"},
    {"plug-in never answers", WIPES_HANG_PLUGIN, 1, false, "the worker gave no answer within 1000 ms"},
    {"plug-in file missing", "", 10, false, "wipe_sweep.so"},
};

class WorkerFailure : public testing::TestWithParam<FailureCase> {};

// Each failure says what happened on stderr, hands back clip A's frame, leaves no process
// behind, and the next frame starts a fresh worker, which here runs the real plug-in again.
TEST_P(WorkerFailure, SaysWhyGivesAAndTheNextFrameStartsAfresh)
{
    const FailureCase& c = GetParam();
    ScratchDir plugins;
    const std::string file = plugins.path + "/wipe_sweep.so";
    if (*c.fixture) {
        ASSERT_EQ(symlink(c.fixture, file.c_str()), 0);
    }
    EnvSetting folder("WIPES_FREI0R_PLUGINS", plugins.path);
    EnvSetting timeout("WIPES_FREI0R_TIMEOUT", std::to_string(c.timeoutSeconds));
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);

    f0r_instance_t in = instance(W, H, 0.5, 24);
    const pid_t worker = onlyWorker();
    ASSERT_NE(worker, 0) << "f0r_construct starts the worker";
    std::thread killer;
    if (c.killMidRender)
        killer = std::thread([worker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(worker, SIGKILL);
        });
    auto started = std::chrono::steady_clock::now();
    StderrCapture err;
    RgbaFrame out = render(in, a[0], b[0]);
    std::string said = err.text();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (killer.joinable())
        killer.join();

    EXPECT_NE(said.find("frei0r.wipe_sweep: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("showing clip A"), std::string::npos) << said;
    EXPECT_EQ(largestDifference(out, a[0]), 0) << "the frame is clip A's";
    EXPECT_FALSE(processExists(worker)) << "worker " << worker << " is gone (and reaped)";
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_LT(seconds, c.timeoutSeconds + 2.0);

    unlink(file.c_str());
    ASSERT_EQ(symlink(WIPES_MAIN_BUILD "/plugins/wipe_sweep.so", file.c_str()), 0);
    RgbaFrame next = render(in, a[0], b[0]);
    EXPECT_GT(largestDifference(next, a[0]), 0) << "the next frame is rendered";
    pid_t fresh = onlyWorker();
    EXPECT_NE(fresh, 0);
    EXPECT_NE(fresh, worker);
    sweep().destruct(in);
    EXPECT_TRUE(childProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerFailure, testing::ValuesIn(failureCases), rowName<FailureCase>);

// The lines of this process's memory map that name the shared fields.
int sharedFieldMappings()
{
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("wipes-frei0r-fields") != std::string::npos;
    return n;
}

TEST(ModuleInstance, DestructEndsTheWorkerAndUnmapsTheFields)
{
    const int mappedBefore = sharedFieldMappings();
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    f0r_instance_t in = instance(W, H, 0.5, 24);
    render(in, a[0], b[0]);
    pid_t worker = onlyWorker();
    ASSERT_NE(worker, 0);
    EXPECT_EQ(sharedFieldMappings(), mappedBefore + 1);
    sweep().destruct(in);
    EXPECT_FALSE(processExists(worker));
    EXPECT_EQ(sharedFieldMappings(), mappedBefore);
}

// Hosts render with several threads, each with its own instance: eight instances rendering
// every position at once give the frames one instance gives alone.
TEST(ModuleInstance, EightConcurrentInstancesGiveTheFramesOfOne)
{
    const int w = 128, h = 96, length = 12, instances = 8;
    RgbaClip a = testClip(w, h, length + 1, 1), b = testClip(w, h, length + 1, 2);
    auto renderAll = [&](RgbaClip& out) {
        out.clear();
        for (int t = 0; t <= length; t++) {
            f0r_instance_t in = instance(w, h, static_cast<double>(t) / length, length + 1);
            out.push_back(render(in, a[t], b[t]));
            sweep().destruct(in);
        }
    };
    RgbaClip alone;
    renderAll(alone);
    std::vector<RgbaClip> together(instances);
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; i++)
        threads.emplace_back([&, i] { renderAll(together[i]); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < instances; i++)
        for (int t = 0; t <= length; t++)
            EXPECT_EQ(largestDifference(together[i][t], alone[t]), 0) << "instance " << i << ", position " << t;
    EXPECT_GT(largestDifference(alone[0], alone[length]), 0);
    EXPECT_TRUE(childProcesses().empty());
}

// An odd width and height render (the padding column is dropped) and keep clip A's alpha.
TEST(ModuleInstance, OddSizeKeepsAsAlpha)
{
    const int w = 65, h = 49;
    RgbaClip a = testClip(w, h, 1, 1), b = testClip(w, h, 1, 2);
    for (size_t p = 3; p < a[0].size(); p += 4)
        a[0][p] = static_cast<uint8_t>(p / 4 % 251);
    f0r_instance_t in = instance(w, h, 0.5, 24);
    StderrCapture err;
    RgbaFrame out = render(in, a[0], b[0]);
    EXPECT_EQ(err.text(), "");
    sweep().destruct(in);
    for (size_t p = 3; p < out.size(); p += 4)
        ASSERT_EQ(out[p], a[0][p]) << "alpha of pixel " << p / 4;
    EXPECT_GT(largestDifference(out, a[0], false), 0);
}

struct SizeCase {
    const char* label;
    uint32_t width, height;
    bool refused;
    bool framesGiven;  // small enough for the test to hand the instance frames
};

// 65538 x 65536 pixels wrap to 2^17 in 32 bits; 32766 x 16386 fit a field record but not the
// conversions' 32-bit byte offsets.
const SizeCase sizeCases[] = {
    {"pixel count beyond 32 bits", 65538, 65536, true, false},
    {"more pixels than the conversions address", 32766, 16386, true, false},
    {"wider than a field record", 40000, 2, true, true},
    {"odd width padded past a field record", 32767, 2, true, true},
    {"taller than a field record", 2, 40000, true, true},
    {"no columns", 0, 16, true, true},
    {"no rows", 16, 0, true, true},
    {"the widest field", 32766, 2, false, true},
    {"one pixel", 1, 1, false, true},
};

class FrameSize : public testing::TestWithParam<SizeCase> {};

// A size no plug-in takes is refused at f0r_construct with one line on stderr, before any
// worker or shared memory exists, and every frame is then clip A's without another word; the
// largest sizes the plug-ins take are not refused.
TEST_P(FrameSize, RefusedAtConstructWithOneLineAndClipA)
{
    const SizeCase& c = GetParam();
    const int mappedBefore = sharedFieldMappings();
    StderrCapture err;
    f0r_instance_t in = sweep().construct(c.width, c.height);
    const bool workerStarted = onlyWorker() != 0;
    const bool fieldsMapped = sharedFieldMappings() > mappedBefore;
    RgbaFrame out, a;
    if (c.framesGiven) {
        a = testClip(static_cast<int>(c.width), static_cast<int>(c.height), 1, 1)[0];
        RgbaFrame b = testClip(static_cast<int>(c.width), static_cast<int>(c.height), 1, 2)[0];
        for (int frame = 0; frame < 2; frame++)
            out = render(in, a, b);
    }
    sweep().destruct(in);
    const std::string said = err.text();
    const std::string size = "a frame of " + std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
    if (c.refused) {
        EXPECT_EQ(said.find("frei0r.wipe_sweep: " + size), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(workerStarted);
        EXPECT_FALSE(fieldsMapped);
        if (c.framesGiven) {
            EXPECT_EQ(out, a) << "the frame is clip A's";
        }
    } else {
        EXPECT_EQ(said, "");
        EXPECT_TRUE(workerStarted);
    }
    EXPECT_TRUE(childProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameSize, testing::ValuesIn(sizeCases), rowName<SizeCase>);

struct ParamCase {
    const char* label;
    int index;     // 0 progress, 1 duration
    double value;  // what the host sets
    double held;   // what the instance holds and renders with
};

// The duration counts frames in ten-thousandths: 0.0025 is 25 frames.
const ParamCase paramCases[] = {
    {"progress NaN takes its default", 0, NAN, 0},
    {"progress below 0", 0, -3, 0},
    {"progress above 1", 0, 7, 1},
    {"progress infinite", 0, INFINITY, 1},
    {"duration NaN takes its default, 25 frames", 1, NAN, 0.0025},
    {"duration infinite", 1, INFINITY, 1},
    {"duration above 1", 1, 7, 1},
    {"duration 1e300", 1, 1e300, 1},
    {"duration negative", 1, -5, 0.0002},
    {"duration 0 is the fewest frames, 2", 1, 0, 0.0002},
    {"duration of one frame is 2", 1, 0.0001, 0.0002},
    {"duration rounded to a whole frame", 1, 0.00244, 0.0024},
    {"duration rounded up to a whole frame", 1, 0.00246, 0.0025},
};

class ParamBounds : public testing::TestWithParam<ParamCase> {};

// A parameter out of its range is held at its nearest bound (NaN at its default) before it
// becomes a position or a length: the instance reads it back so and renders what the held value
// renders, without a word.
TEST_P(ParamBounds, HeldInsideItsRangeAndRenderedSo)
{
    const ParamCase& c = GetParam();
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    StderrCapture err;
    f0r_instance_t in = instance(W, H, 0.5, 24);
    sweep().setParam(in, const_cast<double*>(&c.value), c.index);
    EXPECT_EQ(doubleParam(in, c.index), c.held);
    RgbaFrame out = render(in, a[0], b[0]);
    sweep().destruct(in);
    f0r_instance_t ref = instance(W, H, 0.5, 24);
    sweep().setParam(ref, const_cast<double*>(&c.held), c.index);
    RgbaFrame expected = render(ref, a[0], b[0]);
    sweep().destruct(ref);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(largestDifference(out, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamBounds, testing::ValuesIn(paramCases), rowName<ParamCase>);

// What a host's generated interface is made of, for each module: every double's range is frei0r's
// 0 .. 1 with its default inside (GStreamer clamps to it, MLT describes it so), and the option is
// a text of the choices' names whose default is the plug-in's first choice.
struct DescriptionCase {
    const char* plugin;
    const char* options;  // the choices as the option's explanation lists them; empty: no option
};

const DescriptionCase descriptionCases[] = {
    {"wipe_fluid1", ""},
    {"wipe_fluid2", "order, by name: normal, reversed"},
    {"wipe_diamond", "order, by name: normal, reversed"},
    {"wipe_sweep", "order, by name: normal, reversed"},
    {"wipe_globe1", ""},
    {"wipe_globe2", ""},
    {"wipe_flap", "direction of motion, by name: up, right, down, left"},
    {"wipe_page", "direction of motion, by name: up, right, down, left"},
    {"wipe_thaw", "variant, by name: slide-in, melt-away"},
    {"wipe_pull", "direction of motion, by name: up, right, down, left"},
};

class ModuleDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(ModuleDescription, DoublesInsideZeroToOneAndTheOptionByName)
{
    const DescriptionCase& c = GetParam();
    const std::string path = WIPES_FREI0R_MODULES_DIR "/" + std::string(c.plugin) + ".so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto info = reinterpret_cast<decltype(&f0r_get_plugin_info)>(dlsym(handle, "f0r_get_plugin_info"));
    auto paramInfo = reinterpret_cast<decltype(&f0r_get_param_info)>(dlsym(handle, "f0r_get_param_info"));
    Module m(path);
    ASSERT_TRUE(info && paramInfo);
    f0r_plugin_info_t plugin{};
    info(&plugin);
    EXPECT_STREQ(plugin.name, c.plugin);
    EXPECT_EQ(plugin.plugin_type, F0R_PLUGIN_TYPE_MIXER2);
    ASSERT_EQ(plugin.num_params, *c.options ? 3 : 2);

    StderrCapture err;
    f0r_instance_t in = m.construct(W, H);
    const char* names[] = {"progress", "duration", "option"};
    const double defaults[] = {0, 0.0025};
    for (int i = 0; i < plugin.num_params; i++) {
        f0r_param_info_t p{};
        paramInfo(&p, i);
        EXPECT_STREQ(p.name, names[i]);
        ASSERT_NE(p.explanation, nullptr);
        if (i < 2) {
            EXPECT_EQ(p.type, F0R_PARAM_DOUBLE) << p.name;
            double value = -1;
            m.getParam(in, &value, i);
            EXPECT_GE(value, 0) << p.name;
            EXPECT_LE(value, 1) << p.name;
            EXPECT_EQ(value, defaults[i]) << p.name;
        } else {
            EXPECT_EQ(p.type, F0R_PARAM_STRING);
            EXPECT_STREQ(p.explanation, c.options);
            char* value = nullptr;
            m.getParam(in, &value, i);
            const std::string first(c.options + std::string(c.options).find(": ") + 2);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(std::string(value), first.substr(0, first.find(','))) << "the default is the first choice";
        }
    }
    m.destruct(in);
    dlclose(handle);
    EXPECT_EQ(err.text(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, ModuleDescription, testing::ValuesIn(descriptionCases),
                         [](const testing::TestParamInfo<DescriptionCase>& p) { return std::string(p.param.plugin); });

TEST(ModuleDescriptionCases, EveryPluginOfTheTableHasOne)
{
    std::stringstream names(WIPES_PLUGIN_NAMES);
    int plugins = 0;
    for (std::string name; std::getline(names, name, ','); plugins++) {
        bool found = false;
        for (const DescriptionCase& c : descriptionCases)
            found = found || name == c.plugin;
        EXPECT_TRUE(found) << name << " has no case in descriptionCases";
    }
    EXPECT_GT(plugins, 0);
}

// An option longer than any name is refused at the first frame in one short line, however long
// the text the host set; the frame is clip A's.
TEST(ModuleParams, AnOptionLongerThanAnyNameIsRefusedInOneShortLine)
{
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    const std::string huge(1 << 20, 'x');
    const char* text = huge.c_str();
    StderrCapture err;
    f0r_instance_t in = instance(W, H, 0.5, 24);
    sweep().setParam(in, &text, 2);
    RgbaFrame out = render(in, a[0], b[0]);
    sweep().destruct(in);
    const std::string said = err.text();
    EXPECT_NE(said.find("is longer than any option's name; showing clip A\n"), std::string::npos) << said.substr(0, 300);
    EXPECT_LT(said.size(), 200u);
    EXPECT_EQ(out, a[0]);
}

struct TimeoutCase {
    const char* label;
    const char* value;  // WIPES_FREI0R_TIMEOUT
    bool refused;       // said on stderr, the default taken
};

const TimeoutCase timeoutCases[] = {
    {"beyond 32 bits of milliseconds", "1e10", false},
    {"infinite", "inf", false},
    {"NaN", "nan", true},
    {"negative", "-1", true},
    {"zero", "0", true},
    {"a word", "ten", true},
    {"a unit after the number", "5s", true},
};

class TimeoutValue : public testing::TestWithParam<TimeoutCase> {};

// Every value of WIPES_FREI0R_TIMEOUT leaves a wait the bridge can keep: a huge one is held at
// the longest, anything but a positive number is refused with a line that names it. Either way
// the frame renders.
TEST_P(TimeoutValue, LeavesAWaitTheBridgeCanKeep)
{
    const TimeoutCase& c = GetParam();
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    f0r_instance_t ref = instance(W, H, 0.5, 24);
    RgbaFrame expected = render(ref, a[0], b[0]);
    sweep().destruct(ref);
    EnvSetting timeout("WIPES_FREI0R_TIMEOUT", c.value);
    StderrCapture err;
    f0r_instance_t in = instance(W, H, 0.5, 24);
    RgbaFrame out = render(in, a[0], b[0]);
    sweep().destruct(in);
    const std::string said = err.text();
    if (c.refused)
        EXPECT_EQ(said, "frei0r.wipe_sweep: WIPES_FREI0R_TIMEOUT=" + std::string(c.value) +
                            " is no positive number of seconds; waiting 10 s\n");
    else
        EXPECT_EQ(said, "");
    EXPECT_EQ(largestDifference(out, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeoutValue, testing::ValuesIn(timeoutCases), rowName<TimeoutCase>);

// A module installed as a link (a package's file linked into ~/.frei0r-1/lib) finds its worker
// beside the file the link names. The diamond's module is loaded through the link alone: had
// this process loaded it from its own path first, the dynamic loader would hand that back.
TEST(ModuleInstalled, AsALinkFindsItsWorkerBesideItsFile)
{
    // The link outlives the test: the dynamic loader keeps the module it loaded through it, and
    // hands that back to the tests that load the diamond's module after this one.
    static ScratchDir lib;
    const std::string link = lib.path + "/wipe_diamond.so";
    ASSERT_EQ(symlink(WIPES_FREI0R_MODULES_DIR "/wipe_diamond.so", link.c_str()), 0);
    Module diamond(link);
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    StderrCapture err;
    f0r_instance_t in = instance(W, H, 0.5, 24, diamond);
    RgbaFrame out = render(in, a[0], b[0], diamond);
    diamond.destruct(in);
    EXPECT_EQ(err.text(), "");
    EXPECT_GT(largestDifference(out, a[0]), 0) << "rendered, not clip A";
}

// What a plug-in prints on its standard output reaches the module's stderr and leaves the
// worker's replies whole.
TEST(ModuleWorker, APluginThatPrintsLeavesTheRepliesWhole)
{
    ScratchDir plugins;
    ASSERT_EQ(symlink(WIPES_PRINT_PLUGIN, (plugins.path + "/wipe_sweep.so").c_str()), 0);
    EnvSetting folder("WIPES_FREI0R_PLUGINS", plugins.path);
    RgbaClip a = testClip(W, H, 1, 1), b = testClip(W, H, 1, 2);
    StderrCapture err;
    f0r_instance_t in = instance(W, H, 0.5, 24);
    RgbaFrame out = render(in, a[0], b[0]);
    sweep().destruct(in);
    const std::string said = err.text();
    EXPECT_EQ(said.find("showing clip A"), std::string::npos) << said;
    EXPECT_NE(said.find("testplugin: a line on standard output"), std::string::npos) << said;
    EXPECT_GT(largestDifference(out, a[0]), 0) << "rendered, not clip A";
}

}  // namespace
