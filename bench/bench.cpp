// bench.cpp -- wipes-bench: the cost of one rendered field of every plug-in and option,
// against the cost of the memory a render must move.
//
// The baseline is one pass that reads two pictures and writes a third, the least any
// transition can do. Each plug-in renders every position of a transition through the host
// libraries, exactly as a host drives it (through the field-lending cycle, whose checks after
// each action stay outside the time), in several rounds over the whole table: each position
// keeps its fastest pass, and the median over the positions is reported with its ratio to the
// baseline, the fastest of its runs beside the row's passes. On a shared machine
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

#include "wipes_error.h"
#include "wipes_lending.h"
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

// The pictures of every run: the two clips, field 0 (which a render writes, so each render
// starts it from clip A's pixels again) and the baseline's output.
struct Pictures {
    int32_t width, height;
    std::vector<uint8_t> a, b, field0, out;
};

// Sends the plug-in's actions and times each alone: ms holds the milliseconds of the last one,
// nothing of the cycle's lending and checking around it.
LendingSender timedSender(Plugin& plugin, double& ms)
{
    return [&plugin, &ms](uint16_t action, int32_t length, int32_t position) {
        auto t0 = Clock::now();
        int32_t answer = plugin.act(action, length, position);
        ms = msSince(t0);
        return answer;
    };
}

// Field 0 restored from clip A, then both fields lent at pos.
void lendFresh(LendingCycle& cycle, Pictures& p, int32_t pos)
{
    memcpy(p.field0.data(), p.a.data(), p.a.size());
    cycle.lend(pos, lendingField(p.field0.data(), p.width, p.height), lendingField(p.b.data(), p.width, p.height));
}

// Keeps the first problem of a row or cycle, the one it reports.
void keepFirst(std::string& first, const std::string& problem)
{
    if (first.empty())
        first = problem;
}

// Prints what made a row or cycle fail.
void printProblem(const Plugin& plugin, const std::string& problem)
{
    if (problem.empty())
        return;
    fflush(stdout);  // after the row it belongs to, when both go to one place
    fprintf(stderr, "wipes-bench: %s: %s\n", plugin.path().c_str(), problem.c_str());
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
        // The size is read once: a byte store may alias the vector's own bounds, and a bound
        // read again after every byte can keep the compiler from vectorising the pass, which
        // would then time the loop rather than the memory.
        const size_t n = out.size();
        for (size_t i = 0; i < n; ++i)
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
    std::string problem{};  // the first action that broke the contract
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
void passRow(Row& r, const Options& o, Pictures& p)
{
    r.plugin->setOption(r.value);
    double ms = 0;
    LendingCycle cycle(r.plugin->path(), o.length, timedSender(*r.plugin, ms));
    keepFirst(r.problem, cycle.open());
    lendFresh(cycle, p, 0);
    keepFirst(r.problem, cycle.render());
    for (int32_t pos = 0; pos <= o.length; ++pos) {
        lendFresh(cycle, p, pos);
        keepFirst(r.problem, cycle.render());
        r.times[pos] = std::min(r.times[pos], ms);
    }
    keepFirst(r.problem, cycle.close());
    r.base = std::min(r.base, baselineMs(p.a, p.b, p.out, 5));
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
    const bool failed = !r.problem.empty();
    printf("%-14s option %d  %8.3f ms/field  baseline %.3f ms  %5.2fx%s%s%s\n", r.plugin->name().c_str(), r.value,
           ms, r.base, ratio, mathsColumn, failed ? "  RENDER FAILED" : "", over ? "  OVER LIMIT" : "");
    printProblem(*r.plugin, r.problem);
    return !over && !failed;
}

// The table: o.passes rounds, each a pass of every row in turn, so that a spell of load on
// the machine falls on one pass of several rows rather than on every pass of one.
bool benchRows(std::vector<Row>& rows, const Options& o, Pictures& p)
{
    for (int32_t round = 0; round < o.passes; ++round)
        for (Row& r : rows)
            passRow(r, o, p);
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
    std::string problem;  // the first action that broke the contract
};

// An open action's problem, or what else it answered than 0.
std::string openProblem(LendingCycle& cycle)
{
    std::string problem = cycle.open();
    if (problem.empty() && cycle.answer() != 0)
        problem = lendingActionName(opActionOpen, 0) + " answered " + std::to_string(cycle.answer()) + ", not 0";
    return problem;
}

FirstRender timeFirstRender(Plugin& plugin, const Options& o, Pictures& p)
{
    static const int cycles = 9;
    std::vector<double> opens, firsts, steady(o.length, 1e30);
    FirstRender r;
    plugin.setOption(0);
    double ms = 0;
    LendingCycle lending(plugin.path(), o.length, timedSender(plugin, ms));
    for (int cycle = 0; cycle < cycles; ++cycle) {
        keepFirst(r.problem, openProblem(lending));
        opens.push_back(ms);
        for (int32_t pos = 0; pos <= o.length; ++pos) {
            lendFresh(lending, p, pos);
            keepFirst(r.problem, lending.render());
            if (pos == 0)
                firsts.push_back(ms);
            else
                steady[pos - 1] = std::min(steady[pos - 1], ms);
        }
        keepFirst(r.problem, lending.close());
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
           r.problem.empty() ? "" : "  RENDER FAILED");
    printProblem(plugin, r.problem);
}

// The second table over the same plug-ins; false when a render failed.
bool benchFirstRenders(const std::vector<std::unique_ptr<Plugin>>& plugins, const Options& o, Pictures& p)
{
    printf("\nthe open action and the first render after it (a map plug-in scales its map there), "
           "against the steady field; option 0, fastest of 9 cycles\n");
    bool ok = true;
    for (const std::unique_ptr<Plugin>& plugin : plugins) {
        FirstRender r = timeFirstRender(*plugin, o, p);
        printFirstRender(*plugin, r);
        ok &= r.problem.empty();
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
    Pictures pictures{o.width, o.height, pattern(size, 1), pattern(size, 2), std::vector<uint8_t>(size),
                      std::vector<uint8_t>(size)};
    printf("%dx%d, length %d, fastest of %d rounds per position; baseline: one pass reading two\n"
           "pictures and writing one, its fastest run beside the passes of every row\n",
           o.width, o.height, o.length, o.passes);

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
        withinLimit &= benchRows(rows, o, pictures);
        withinLimit &= benchFirstRenders(plugins, o, pictures);
    } catch (const WipesError& e) {
        fprintf(stderr, "wipes-bench: %s\n", e.what());
        return 1;
    }
    return withinLimit ? 0 : 1;
}
