// bench.cpp -- wipes-bench: the cost of one rendered field of every plug-in and option,
// against the cost of the memory a render must move.
//
// The baseline is one pass that reads two pictures and writes a third, the least any
// transition can do. Each plug-in renders every position of a transition through the host
// libraries, exactly as a host drives it; the median time per field is reported with its
// ratio to the baseline.
//
// usage: wipes-bench [--size WxH] [--length N] [--plugins DIR] [--limit RATIO] [plugin...]
// With --limit the exit status is 1 when any ratio exceeds RATIO.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fxhost.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int32_t width = 1920, height = 1080, length = 50;
    std::string plugins;
    double limit = 0;
    std::vector<std::string> names;
};

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<uint8_t> pattern(int32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (int32_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(16 + (seed >> 16) % 220);
    }
    return bytes;
}

// Milliseconds of one pass that reads a and b and writes out.
double baselineMs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::vector<uint8_t>& out)
{
    std::vector<double> times;
    for (int rep = 0; rep < 21; ++rep) {
        auto t0 = Clock::now();
        const uint8_t *pa = a.data(), *pb = b.data();
        uint8_t* po = out.data();
        for (size_t i = 0; i < out.size(); ++i)
            po[i] = static_cast<uint8_t>((pa[i] + pb[i]) >> 1);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return medianOf(times);
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--size") {
            const char* v = value();
            if (!v || sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0 ||
                o.width > 32767 || o.height > 32767)
                return false;
        } else if (a == "--length") {
            const char* v = value();
            if (!v || (o.length = atoi(v)) <= 0)
                return false;
        } else if (a == "--plugins") {
            const char* v = value();
            if (!v)
                return false;
            o.plugins = v;
        } else if (a == "--limit") {
            const char* v = value();
            if (!v || (o.limit = atof(v)) <= 0)
                return false;
        } else if (!a.empty() && a[0] != '-') {
            o.names.push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

std::string defaultPluginDir(const char* argv0)
{
    std::string self = argv0;
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../plugins";
}

std::vector<std::string> pluginsIn(const std::string& dir, const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    if (!names.empty()) {
        for (const std::string& n : names)
            found.push_back(n.find('/') != std::string::npos ? n : dir + "/" + n + ".so");
        return found;
    }
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.rfind("wipe_", 0) == 0 && n.size() > 3 && n.substr(n.size() - 3) == ".so")
                found.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}

int32_t optionCount(const OperatorOption* option)
{
    int32_t n = 0;
    while (option && option->entries[n] != 0)
        ++n;
    return option ? n : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep the work pictures in the heap: fresh mappings per field would cost more than the render.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    Options o;
    if (!parse(argc, argv, o)) {
        fprintf(stderr, "usage: wipes-bench [--size WxH] [--length N] [--plugins DIR] [--limit RATIO] [plugin...]\n");
        return 2;
    }
    if (o.plugins.empty())
        o.plugins = defaultPluginDir(argv[0]);

    const int32_t size = yuv8ImageSize(o.width, o.height);
    std::vector<uint8_t> a = pattern(size, 1), b = pattern(size, 2), out(size);
    std::vector<uint8_t> field0(size);
    printf("%dx%d, length %d; baseline: one pass reading two pictures and writing one,\n"
           "measured again beside every row so that a change of load on the machine shows in both\n",
           o.width, o.height, o.length);

    // The render writes field 0: each field starts from the clip's pixels, restored outside
    // the timed call.
    fxhost::setSource([&](int32_t input, int32_t, fxhost::Field& f) {
        f.data = input == 0 ? field0.data() : b.data();
        f.width = f.cropWidth = o.width;
        f.height = f.cropHeight = o.height;
        return input == 0 || input == 1;
    });

    bool withinLimit = true;
    std::vector<std::string> paths = pluginsIn(o.plugins, o.names);
    if (paths.empty()) {
        fprintf(stderr, "wipes-bench: no plug-ins in %s\n", o.plugins.c_str());
        return 1;
    }
    for (const std::string& path : paths) {
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto getInfo = lib ? reinterpret_cast<OperatorTag* (*)()>(dlsym(lib, "GetOperatorInfo")) : nullptr;
        OperatorTag* list = getInfo ? getInfo() : nullptr;
        if (!list) {
            fprintf(stderr, "wipes-bench: %s: cannot load (%s)\n", path.c_str(), lib ? "no description" : dlerror());
            withinLimit = false;
            continue;
        }
        OperatorActionFunction action = nullptr;
        OperatorOption* option = nullptr;
        for (OperatorTag* t = list; t->tag != opTagEnd; ++t) {
            if (t->tag == opTagAction)
                action = t->value.action;
            if (t->tag == opTagOption)
                option = static_cast<OperatorOption*>(const_cast<void*>(t->value.pointer));
        }
        std::string name = path.substr(path.rfind('/') + 1);
        name = name.substr(0, name.find('.'));
        for (int32_t value = 0; value < optionCount(option); ++value) {
            if (option)
                option->value = value;
            OperatorMessage m{};
            m.action = opActionOpen;
            action(&m);
            std::vector<double> times;
            bool failed = false;
            for (int32_t rep = 0; rep < 2; ++rep) {  // the first pass also builds any cache
                for (int32_t pos = 0; pos <= o.length; ++pos) {
                    m.action = opActionRender;
                    m.length = o.length;
                    m.position = pos;
                    memcpy(field0.data(), a.data(), size);
                    auto t0 = Clock::now();
                    failed |= action(&m) != 0;
                    if (rep == 1)
                        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            }
            m.action = opActionClose;
            action(&m);
            fxhost::audit();
            double base = baselineMs(a, b, out);
            double ms = medianOf(times), ratio = ms / base;
            bool over = o.limit > 0 && ratio > o.limit;
            withinLimit &= !over && !failed;
            printf("%-14s option %d  %8.3f ms/field  baseline %.3f ms  %5.2fx%s%s\n", name.c_str(), value, ms,
                   base, ratio, failed ? "  RENDER FAILED" : "", over ? "  OVER LIMIT" : "");
        }
    }
    return withinLimit ? 0 : 1;
}
