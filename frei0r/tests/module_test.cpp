// module_test.cpp -- a built frei0r module driven as a frei0r host drives it: the worker's
// failures (a plug-in that crashes, a worker killed mid-render, a missing plug-in, a plug-in that
// never answers), clean-up at f0r_destruct, many instances at once, odd sizes and alpha, a
// module installed as a link, a plug-in that prints.
#include <dlfcn.h>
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
    decltype(&f0r_update2) update2;
};

Module& sweep()
{
    static Module m(WIPES_FREI0R_MODULES_DIR "/wipe_sweep.so");
    return m;
}

// One instance with its parameters set: progress, length.
f0r_instance_t instance(int w, int h, double progress, double length, Module& m = sweep())
{
    f0r_instance_t in = m.construct(static_cast<unsigned>(w), static_cast<unsigned>(h));
    m.setParam(in, &progress, 0);
    m.setParam(in, &length, 1);
    return in;
}

RgbaFrame render(f0r_instance_t in, const RgbaFrame& a, const RgbaFrame& b, Module& m = sweep())
{
    RgbaFrame out(a.size(), 0x5A);
    m.update2(in, 0, reinterpret_cast<const uint32_t*>(a.data()), reinterpret_cast<const uint32_t*>(b.data()), nullptr,
              reinterpret_cast<uint32_t*>(out.data()));
    return out;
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
    ASSERT_EQ(symlink(WIPES_FREI0R_MODULES_DIR "/wipes-i386/plugins/wipe_sweep.so", file.c_str()), 0);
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
            f0r_instance_t in = instance(w, h, static_cast<double>(t) / length, length);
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

// A module installed as a link (a package's file linked into ~/.frei0r-1/lib) finds its worker
// beside the file the link names. The diamond's module is loaded through the link alone: had
// this process loaded it from its own path first, the dynamic loader would hand that back.
TEST(ModuleInstalled, AsALinkFindsItsWorkerBesideItsFile)
{
    ScratchDir lib;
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
