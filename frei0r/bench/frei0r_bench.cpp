// frei0r_bench.cpp -- wipes-frei0r-bench: the frei0r bridge's cost per frame beside the render.
//
// For each plug-in one bridge renders every position of a transition as a frei0r instance
// does (frei0r_mix.h): both RGBA frames into YUV8, the render request to the worker, the result
// back to RGBA. Reported, as medians in milliseconds per frame: the render inside the worker,
// the two conversions, the round trip (the request's time less the render's: the worker's
// wake-ups and the checks around the render) and the bridge's whole cost, with its ratio to the
// render. The target is a ratio of at most 1: the bridge adds no more than the render costs.
//
// usage: wipes-frei0r-bench [--size WxH] [--length N] [plugin...]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "frei0r_convert.h"
#include "frei0r_mix.h"

namespace {

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

std::vector<std::string> splitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::stringstream in(text);
    for (std::string n; std::getline(in, n, ',');)
        names.push_back(n);
    return names;
}

// Milliseconds of one copy of an RGBA frame of w x h, the median of 21: the memory the machine
// moves meanwhile, as a scale for the figures (the conversions read and write about six times as
// much: two RGBA frames in, one out, the YUV8 fields between).
double copyMs(int32_t w, int32_t h)
{
    std::vector<uint8_t> from = noise(static_cast<size_t>(w) * h * 4, 3), to(from.size());
    std::vector<double> times;
    for (int rep = 0; rep < 21; rep++) {
        auto t0 = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), to.size());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        from[static_cast<size_t>(rep)] ^= to[to.size() - 1 - static_cast<size_t>(rep)];
    }
    return medianOf(times);
}

struct Row {
    double render, toYuv, toRgba, roundTrip;
    double bridge() const { return toYuv + toRgba + roundTrip; }
};

// Renders positions 0 .. length of plugin; false when the bridge failed.
bool benchPlugin(const std::string& plugin, int32_t w, int32_t h, int32_t length, Row& row)
{
    const std::vector<uint8_t> a = noise(static_cast<size_t>(w) * h * 4, 1), b = noise(a.size(), 2);
    std::vector<uint8_t> out(a.size());
    Bridge bridge(w + (w & 1), h);
    BridgeSettings s;
    s.worker = WIPES_MAIN_BUILD "/bin/wipes-frei0r-worker";
    s.plugin = WIPES_MAIN_BUILD "/plugins/" + plugin + ".so";
    s.width = w + (w & 1), s.height = h, s.length = length, s.timeoutMs = 10000;
    std::vector<double> render, toYuv, toRgba, roundTrip;
    MixFrames f{a.data(), b.data(), out.data(), w, h};
    for (int32_t rep = 0; rep < 2; rep++)  // the first pass warms the worker's heap and caches
        for (int32_t t = 0; t <= length; t++) {
            MixTimes times;
            if (!mixRender(bridge, s, t, f, &times)) {
                fprintf(stderr, "wipes-frei0r-bench: %s: %s\n", plugin.c_str(), bridge.problem().c_str());
                return false;
            }
            if (rep == 0)
                continue;
            double inWorker = bridge.renderMicroseconds();
            render.push_back(inWorker / 1000);
            toYuv.push_back(times.toYuv / 1000);
            toRgba.push_back(times.toRgba / 1000);
            roundTrip.push_back((times.render - inWorker) / 1000);
        }
    row = {medianOf(render), medianOf(toYuv), medianOf(toRgba), medianOf(roundTrip)};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t w = 1920, h = 1080, length = 50;
    std::vector<std::string> names;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--size") && i + 1 < argc && sscanf(argv[i + 1], "%dx%d", &w, &h) == 2)
            i++;
        else if (!strcmp(argv[i], "--length") && i + 1 < argc)
            length = atoi(argv[++i]);
        else if (argv[i][0] != '-')
            names.push_back(argv[i]);
        else {
            fprintf(stderr, "usage: wipes-frei0r-bench [--size WxH] [--length N] [plugin...]\n");
            return 2;
        }
    }
    if (names.empty())
        names = splitNames(WIPES_PLUGIN_NAMES);
    printf("frei0r bridge at %d x %d, %d positions, medians in ms per frame\n", w, h, length + 1);
    printf("one copy of an RGBA frame: %.2f ms\n", copyMs(w, h));
    const ConvertPath path = convertFastestPath();
    printf("conversions by the %s path\n", path == ConvertPath::avx512 ? "AVX-512" : path == ConvertPath::avx2 ? "AVX2" : "SSE2");
    printf("%-14s %8s %8s %8s %8s %8s %7s\n", "plug-in", "render", "to YUV", "to RGBA", "trip", "bridge", "ratio");
    int status = 0;
    for (const std::string& n : names) {
        Row r;
        if (!benchPlugin(n, w, h, length, r)) {
            status = 1;
            continue;
        }
        printf("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f %7.2f\n", n.c_str(), r.render, r.toYuv, r.toRgba, r.roundTrip,
               r.bridge(), r.bridge() / r.render);
    }
    return status;
}
