// module_windows_test.cpp -- the x64 Windows modules driven as a frei0r host drives them, under
// wine: every module's frames against the Linux module's for the same input; the worker's
// failures (a plug-in that crashes, a worker killed mid-render, a plug-in that never answers, a
// missing plug-in), each giving clip A, one line and no worker left behind; clean-up at
// f0r_destruct; eight instances at once.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <tlhelp32.h>

extern "C" {
#include <frei0r.h>
}
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "frei0r_frames.h"

// Test names and messages show a case by its plug-in.
void PrintTo(const FramesCase& c, std::ostream* out)
{
    *out << c.plugin;
}

namespace {

const std::string modulesDir = WIPES_FREI0R_MODULES_DIR;

struct Module {
    explicit Module(const std::string& path)
    {
        handle = LoadLibraryA(path.c_str());
        if (!handle)
            throw std::runtime_error(path + ": LoadLibrary failed with error " + std::to_string(GetLastError()));
        find(construct, "f0r_construct");
        find(destruct, "f0r_destruct");
        find(setParam, "f0r_set_param_value");
        find(update2, "f0r_update2");
    }
    ~Module() { FreeLibrary(handle); }
    template <typename F> void find(F& f, const char* symbol)
    {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, symbol)));
        if (!f)
            throw std::runtime_error(std::string("no ") + symbol);
    }
    HMODULE handle;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) setParam;
    decltype(&f0r_update2) update2;
};

Module& sweep()
{
    static Module m(modulesDir + "/wipe_sweep.dll");
    return m;
}

using Frame = std::vector<uint8_t>;

f0r_instance_t instance(int w, int h, double progress)
{
    f0r_instance_t in = sweep().construct(static_cast<unsigned>(w), static_cast<unsigned>(h));
    sweep().setParam(in, &progress, 0);
    return in;
}

Frame render(f0r_instance_t in, const Frame& a, const Frame& b)
{
    Frame out(a.size(), 0x5A);
    sweep().update2(in, 0, reinterpret_cast<const uint32_t*>(a.data()), reinterpret_cast<const uint32_t*>(b.data()),
                    nullptr, reinterpret_cast<uint32_t*>(out.data()));
    return out;
}

// The worker processes this process has started and that still exist.
std::vector<DWORD> workers()
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snapshot, &e); more; more = Process32Next(snapshot, &e))
        if (e.th32ParentProcessID == GetCurrentProcessId() && _stricmp(e.szExeFile, "wipes-frei0r-worker.exe") == 0)
            found.push_back(e.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

DWORD onlyWorker()
{
    std::vector<DWORD> w = workers();
    return w.size() == 1 ? w[0] : 0;
}

bool processExists(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

// A fresh folder under the temporary folder, removed with its files at the end.
struct ScratchDir {
    ScratchDir()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        static int count = 0;
        path = std::string(temp) + "wipes-frei0r-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(count++);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~ScratchDir()
    {
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((path + "\\" + f.cFileName).c_str());
            while (FindNextFileA(h, &f));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }
    std::string path;
};

// What the calls in between wrote on stderr (the C runtime's, which the modules share).
class StderrCapture {
public:
    StderrCapture() : path_(dir_.path + "\\stderr")
    {
        fflush(stderr);
        saved_ = _dup(2);
        FILE* f = freopen(path_.c_str(), "w", stderr);
        (void)f;
    }
    std::string text()
    {
        fflush(stderr);
        _dup2(saved_, 2);
        _close(saved_);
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

struct EnvSetting {
    EnvSetting(const char* name, const std::string& value) : name_(name) { _putenv_s(name, value.c_str()); }
    ~EnvSetting() { _putenv_s(name_, ""); }
    const char* name_;
};

int largestDifference(const Frame& a, const Frame& b)
{
    if (a.size() != b.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); i++)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& p)
{
    std::string n = p.param.label;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

const FramesSize small{64, 48};

// The Linux modules' listing, line by line.
std::vector<std::string> linuxFrames()
{
    std::ifstream in(WIPES_LINUX_FRAMES);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every row of plugins.table has a case, so that no module goes uncompared.
TEST(WindowsFrames, EveryPluginHasACase)
{
    std::stringstream names(WIPES_PLUGIN_NAMES);
    for (std::string name; std::getline(names, name, ',');) {
        bool found = false;
        for (size_t i = 0; i < framesCaseCount; i++)
            found = found || name == framesCases[i].plugin;
        EXPECT_TRUE(found) << name << " has no case in frei0r_frames.cpp";
    }
}

class WindowsFrames : public testing::TestWithParam<FramesCase> {};

// Every frame of the module, at every size and progress, equals the Linux module's frame for the
// same input: the same conversions, the same plug-in object, the same worker protocol. Nothing
// is said on stderr, so no frame is clip A's for a failure.
TEST_P(WindowsFrames, EqualTheLinuxModulesFrames)
{
    const FramesCase& c = GetParam();
    std::vector<std::string> expected;
    const std::string prefix = std::string(c.plugin) + " option ";
    for (const std::string& line : linuxFrames())
        if (line.compare(0, prefix.size(), prefix) == 0)
            expected.push_back(line);
    ASSERT_EQ(expected.size(), framesSizeCount * (framesSteps + 1)) << "the Linux listing " WIPES_LINUX_FRAMES;
    std::vector<std::string> got;
    std::string error;
    StderrCapture err;
    ASSERT_TRUE(framesRender(modulesDir + "/" + c.plugin + ".dll", c, got, error)) << error;
    EXPECT_EQ(err.text(), "");
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]);
    EXPECT_TRUE(workers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsFrames, testing::ValuesIn(framesCases, framesCases + framesCaseCount),
                         [](const testing::TestParamInfo<FramesCase>& p) { return std::string(p.param.plugin); });

struct FailureCase {
    const char* label;
    const char* fixture;  // the plug-in file put in as wipe_sweep.dll; empty: none
    int timeoutSeconds;
    bool killMidRender;   // a second thread ends the worker while it renders
    const char* message;  // part of the line on stderr
};

// A worker ended from outside takes the code it is given.
const UINT killedCode = 9;

const FailureCase failureCases[] = {
    {"plug-in crashes at render", WIPES_CRASH_PLUGIN, 10, false,
     "the worker ended by exception 0xc0000005 (access violation)"},
    {"worker killed mid-render", WIPES_HANG_PLUGIN, 10, true, "the worker ended with status 9"},
    {"plug-in never answers", WIPES_HANG_PLUGIN, 1, false, "the worker gave no answer within 1000 ms"},
    {"plug-in file missing", "", 10, false, "wipe_sweep.dll: no such plug-in"},
};

class WorkerFailure : public testing::TestWithParam<FailureCase> {};

// Each failure says what happened in one line on stderr, hands back clip A's frame and leaves no
// worker behind; the next frame starts a fresh worker, which here runs the real plug-in again.
TEST_P(WorkerFailure, SaysWhyGivesAAndTheNextFrameStartsAfresh)
{
    const FailureCase& c = GetParam();
    ScratchDir plugins;
    const std::string file = plugins.path + "\\wipe_sweep.dll";
    if (*c.fixture) {
        ASSERT_TRUE(CopyFileA(c.fixture, file.c_str(), FALSE));
    }
    EnvSetting folder("WIPES_FREI0R_PLUGINS", plugins.path);
    EnvSetting timeout("WIPES_FREI0R_TIMEOUT", std::to_string(c.timeoutSeconds));
    const Frame a = framesClip(0, 0, small), b = framesClip(1, 0, small);

    f0r_instance_t in = instance(small.width, small.height, 0.5);
    const DWORD worker = onlyWorker();
    ASSERT_NE(worker, 0u) << "f0r_construct starts the worker";
    std::thread killer;
    if (c.killMidRender)
        killer = std::thread([worker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, worker);
            if (h) {
                TerminateProcess(h, killedCode);
                CloseHandle(h);
            }
        });
    auto started = std::chrono::steady_clock::now();
    StderrCapture err;
    Frame out = render(in, a, b);
    const std::string said = err.text();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (killer.joinable())
        killer.join();

    EXPECT_EQ(said.find("frei0r.wipe_sweep: "), 0u) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("; showing clip A\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(out, a) << "the frame is clip A's";
    EXPECT_FALSE(processExists(worker)) << "worker " << worker << " is gone";
    EXPECT_TRUE(workers().empty());
    EXPECT_LT(seconds, c.timeoutSeconds + 5.0);

    ASSERT_TRUE(CopyFileA(WIPES_REAL_PLUGINS "/wipe_sweep.dll", file.c_str(), FALSE));
    const Frame next = render(in, a, b);
    EXPECT_GT(largestDifference(next, a), 0) << "the next frame is rendered";
    const DWORD fresh = onlyWorker();
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, worker);
    sweep().destruct(in);
    EXPECT_TRUE(workers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerFailure, testing::ValuesIn(failureCases), rowName<FailureCase>);

TEST(ModuleInstance, DestructEndsTheWorker)
{
    const Frame a = framesClip(0, 0, small), b = framesClip(1, 0, small);
    f0r_instance_t in = instance(small.width, small.height, 0.5);
    render(in, a, b);
    const DWORD worker = onlyWorker();
    ASSERT_NE(worker, 0u);
    sweep().destruct(in);
    EXPECT_FALSE(processExists(worker));
    EXPECT_TRUE(workers().empty());
}

// Eight instances on eight threads, each rendering every step, give the frames one instance
// gives alone; each has its own worker, pipe and mapping.
TEST(ModuleInstance, EightConcurrentInstancesGiveTheFramesOfOne)
{
    const int steps = 8, instances = 8;
    auto renderAll = [&](std::vector<Frame>& out) {
        out.clear();
        for (int t = 0; t <= steps; t++) {
            f0r_instance_t in = instance(small.width, small.height, static_cast<double>(t) / steps);
            out.push_back(render(in, framesClip(0, t, small), framesClip(1, t, small)));
            sweep().destruct(in);
        }
    };
    std::vector<Frame> alone;
    renderAll(alone);
    std::vector<std::vector<Frame>> together(instances);
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; i++)
        threads.emplace_back([&, i] { renderAll(together[i]); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < instances; i++)
        for (int t = 0; t <= steps; t++)
            EXPECT_EQ(together[i][t], alone[t]) << "instance " << i << ", step " << t;
    EXPECT_NE(alone[steps / 2], framesClip(0, steps / 2, small)) << "the middle frame is a mix, not clip A";
    EXPECT_TRUE(workers().empty());
}

}  // namespace
