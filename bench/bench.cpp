// bench.cpp -- wipes-bench: the cost of one rendered field of every plug-in and option,
// against the cost of the memory a render must move.
//
// The baseline is one pass that reads two pictures and writes a third, the least any
// transition can do. Each plug-in renders every position of a transition through the host
// libraries, exactly as a host drives it, in several rounds over the whole table: each
// position keeps its fastest pass, and the median over the positions is reported with its
// ratio to the baseline, the fastest of its runs beside the row's passes. On a shared machine
// a neighbour's load only ever adds time, so the fastest of several runs is what the code
// itself costs, on both sides of the ratio alike. A plug-in that calls the host's maths per
// column (the thaw's wave: four sines per column) also gets the time of those calls alone,
// through the same functions, and its ratio without them.
//
// A second table times what a steady field does not show: the open action (the globe plug-ins
// inflate their map there) and the first render after it, where a map plug-in scales its map
// to the picture's size, each against the steady field of the same plug-in in the same cycle.
//
// usage: wipes-bench [--size WxH] [--length N] [--passes N] [--plugins DIR] [--limit RATIO]
//                    [plugin...]
// With --limit the exit status is 1 when any ratio (without the per-column maths) exceeds RATIO.
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fxhost.h"
#include "wipes_error.h"
#include "wipes_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int32_t width = 1920, height = 1080, length = 50, passes = 5;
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

// Milliseconds since t0.
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double leastOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Milliseconds of one pass that reads a and b and writes out, the fastest of runs runs.
double baselineMs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::vector<uint8_t>& out,
                  int runs)
{
    std::vector<double> times;
    for (int rep = 0; rep < runs; ++rep) {
        auto t0 = Clock::now();
        const uint8_t *pa = a.data(), *pb = b.data();
        uint8_t* po = out.data();
        for (size_t i = 0; i < out.size(); ++i)
            po[i] = static_cast<uint8_t>((pa[i] + pb[i]) >> 1);
        times.push_back(msSince(t0));
    }
    return leastOf(times);
}

// The host's maths a plug-in calls for every column of a field, through its binding table.
struct ColumnMaths {
    const char* plugin;
    int32_t sinesPerColumn, cosinesPerField;
};
const ColumnMaths columnMaths[] = {{"wipe_thaw", 4, 1}};

const ColumnMaths* columnMathsOf(const std::string& plugin)
{
    for (const ColumnMaths& m : columnMaths)
        if (plugin == m.plugin)
            return &m;
    return nullptr;
}

// Milliseconds of one field's calls of m for a width of W columns, through the C library's
// sin and cos (called through pointers, as the plug-in's binding table calls them), over
// arguments spread like a wave's phases; the fastest of 21 runs.
double columnMathsMs(const ColumnMaths& m, int32_t W)
{
    double (*volatile sine)(double) = sin;
    double (*volatile cosine)(double) = cos;
    volatile double sink = 0;
    std::vector<double> times;
    for (int rep = 0; rep < 21; ++rep) {
        auto t0 = Clock::now();
        double sum = 0;
        for (int32_t c = 0; c < m.cosinesPerField; ++c)
            sum += cosine(0.5 + c);
        for (int32_t i = 0; i < W; ++i) {
            double phase = 2.0 * i * 3.141592653589793 / W;
            for (int32_t k = 0; k < m.sinesPerColumn; ++k)
                sum += sine((2 * k + 3) * phase - 0.1 * k);
        }
        sink = sum;
        times.push_back(msSince(t0));
    }
    (void)sink;
    return leastOf(times);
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
        } else if (a == "--passes") {
            const char* v = value();
            if (!v || (o.passes = atoi(v)) <= 0 || o.passes > 1000)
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

// The plug-ins named on the command line (resolved as the wipes program does, each when it is
// timed), or the wipe_ plug-ins of folder.
std::vector<std::string> pluginsIn(const std::string& folder, const std::vector<std::string>& names)
{
    if (!names.empty())
        return names;
    std::vector<std::string> found;
    for (const std::string& path : pluginFolderFiles(folder))
        if (path.compare(path.rfind('/') + 1, 5, "wipe_") == 0)
            found.push_back(path);
    return found;
}

// The option values to time: each entry of the option, or the one render of a plug-in without.
int32_t optionCount(const Plugin& plugin)
{
    return plugin.option() ? static_cast<int32_t>(plugin.option()->choices.size()) : 1;
}

// One row of the table: a plug-in's option, each position's fastest render so far and the
// fastest baseline run beside them.
struct Row {
    Plugin* plugin;
    int32_t value;
    std::vector<double> times;
    double base = 1e30;
    bool failed = false;
};

// The rows of plugins, one per option value.
std::vector<Row> rowsOf(const std::vector<std::unique_ptr<Plugin>>& plugins, const Options& o)
{
    std::vector<Row> rows;
    for (const std::unique_ptr<Plugin>& plugin : plugins)
        for (int32_t value = 0; value < optionCount(*plugin); ++value)
            rows.push_back({plugin.get(), value, std::vector<double>(o.length + 1, 1e30)});
    return rows;
}

// One pass of row r over every position, after an untimed render that builds any cache (a
// map plug-in's scaled map), each position keeping its fastest time; then baseline runs.
void passRow(Row& r, const Options& o, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
             std::vector<uint8_t>& field0, std::vector<uint8_t>& out)
{
    r.plugin->setOption(r.value);
    r.plugin->act(opActionOpen, 0, 0);
    memcpy(field0.data(), a.data(), a.size());
    r.failed |= r.plugin->act(opActionRender, o.length, 0) != 0;
    for (int32_t pos = 0; pos <= o.length; ++pos) {
        memcpy(field0.data(), a.data(), a.size());
        auto t0 = Clock::now();
        r.failed |= r.plugin->act(opActionRender, o.length, pos) != 0;
        r.times[pos] = std::min(r.times[pos], msSince(t0));
    }
    r.plugin->act(opActionClose, o.length, o.length);
    fxhost::audit();
    r.base = std::min(r.base, baselineMs(a, b, out, 5));
}

// Prints row r; false when a render failed or its ratio is over the limit.
bool printRow(const Row& r, const Options& o)
{
    double ms = medianOf(r.times), ratio = ms / r.base;
    // A plug-in's ratio without its per-column maths, which the limit then applies to.
    const ColumnMaths* maths = columnMathsOf(r.plugin->name());
    double mathsMs = maths != nullptr ? columnMathsMs(*maths, o.width) : 0;
    double judged = (ms - mathsMs) / r.base;
    bool over = o.limit > 0 && judged > o.limit;
    char mathsColumn[96] = "";
    if (maths != nullptr)
        snprintf(mathsColumn, sizeof mathsColumn, "  host sin/cos %.3f ms, without them %5.2fx", mathsMs, judged);
    printf("%-14s option %d  %8.3f ms/field  baseline %.3f ms  %5.2fx%s%s%s\n", r.plugin->name().c_str(), r.value,
           ms, r.base, ratio, mathsColumn, r.failed ? "  RENDER FAILED" : "", over ? "  OVER LIMIT" : "");
    return !over && !r.failed;
}

// The table: o.passes rounds, each a pass of every row in turn, so that a spell of load on
// the machine falls on one pass of several rows rather than on every pass of one.
bool benchRows(std::vector<Row>& rows, const Options& o, const std::vector<uint8_t>& a,
               const std::vector<uint8_t>& b, std::vector<uint8_t>& field0, std::vector<uint8_t>& out)
{
    for (int32_t round = 0; round < o.passes; ++round)
        for (Row& r : rows)
            passRow(r, o, a, b, field0, out);
    bool ok = true;
    for (const Row& r : rows)
        ok &= printRow(r, o);
    return ok;
}

// The open action, the first render after it and the steady fields that follow, each the
// fastest of a number of open-render-close cycles (the steady field the median over its
// positions). The close action drops what the first render built (a map plug-in's scaled
// map), so every cycle's first render starts afresh.
struct FirstRender {
    double openMs = 0, firstMs = 0, steadyMs = 0;
    bool failed = false;
};

FirstRender timeFirstRender(Plugin& plugin, const Options& o, const std::vector<uint8_t>& a,
                            std::vector<uint8_t>& field0)
{
    static const int cycles = 9;
    std::vector<double> opens, firsts, steady(o.length, 1e30);
    FirstRender r;
    plugin.setOption(0);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto t0 = Clock::now();
        r.failed |= plugin.act(opActionOpen, o.length, 0) != 0;
        opens.push_back(msSince(t0));
        for (int32_t pos = 0; pos <= o.length; ++pos) {
            memcpy(field0.data(), a.data(), a.size());
            t0 = Clock::now();
            r.failed |= plugin.act(opActionRender, o.length, pos) != 0;
            if (pos == 0)
                firsts.push_back(msSince(t0));
            else
                steady[pos - 1] = std::min(steady[pos - 1], msSince(t0));
        }
        plugin.act(opActionClose, o.length, o.length);
        fxhost::audit();
    }
    r.openMs = leastOf(opens);
    r.firstMs = leastOf(firsts);
    r.steadyMs = medianOf(steady);
    return r;
}

void printFirstRender(const Plugin& plugin, const FirstRender& r)
{
    printf("%-14s open %8.3f ms  first render %8.3f ms  steady %.3f ms  first %5.2fx steady%s\n",
           plugin.name().c_str(), r.openMs, r.firstMs, r.steadyMs, r.firstMs / r.steadyMs,
           r.failed ? "  RENDER FAILED" : "");
}

// The second table over the same plug-ins; false when a render failed.
bool benchFirstRenders(const std::vector<std::unique_ptr<Plugin>>& plugins, const Options& o,
                       const std::vector<uint8_t>& a, std::vector<uint8_t>& field0)
{
    printf("\nthe open action and the first render after it (a map plug-in scales its map there), "
           "against the steady field; option 0, fastest of 9 cycles\n");
    bool ok = true;
    for (const std::unique_ptr<Plugin>& plugin : plugins) {
        FirstRender r = timeFirstRender(*plugin, o, a, field0);
        printFirstRender(*plugin, r);
        ok &= !r.failed;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep the work pictures in the heap: fresh mappings per field would cost more than the render.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    Options o;
    if (!parse(argc, argv, o)) {
        fprintf(stderr, "usage: wipes-bench [--size WxH] [--length N] [--passes N] [--plugins DIR] [--limit RATIO] "
                        "[plugin...]\n");
        return 2;
    }
    if (o.plugins.empty())
        o.plugins = pluginDefaultFolder();

    const int32_t size = yuv8ImageSize(o.width, o.height);
    std::vector<uint8_t> a = pattern(size, 1), b = pattern(size, 2), out(size);
    std::vector<uint8_t> field0(size);
    printf("%dx%d, length %d, fastest of %d rounds per position; baseline: one pass reading two\n"
           "pictures and writing one, its fastest run beside the passes of every row\n",
           o.width, o.height, o.length, o.passes);

    // The render writes field 0: each field starts from the clip's pixels, restored outside
    // the timed call.
    fxhost::setSource([&](int32_t input, int32_t, fxhost::Field& f) {
        f.data = input == 0 ? field0.data() : b.data();
        f.width = f.cropWidth = o.width;
        f.height = f.cropHeight = o.height;
        return input == 0 || input == 1;
    });

    bool withinLimit = true;
    try {
        std::vector<std::string> paths = pluginsIn(o.plugins, o.names);
        if (paths.empty()) {
            fprintf(stderr, "wipes-bench: no plug-ins in %s\n", o.plugins.c_str());
            return 1;
        }
        std::vector<std::unique_ptr<Plugin>> plugins;
        for (const std::string& path : paths) {
            try {
                plugins.push_back(std::make_unique<Plugin>(pluginResolve(path, o.plugins)));
            } catch (const WipesError& e) {
                fprintf(stderr, "wipes-bench: %s\n", e.what());
                withinLimit = false;
            }
        }
        std::vector<Row> rows = rowsOf(plugins, o);
        withinLimit &= benchRows(rows, o, a, b, field0, out);
        withinLimit &= benchFirstRenders(plugins, o, a, field0);
    } catch (const WipesError& e) {
        fprintf(stderr, "wipes-bench: %s\n", e.what());
        return 1;
    }
    return withinLimit ? 0 : 1;
}
