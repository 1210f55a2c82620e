// geometric_memory_test.cpp -- the geometric transitions when their working memory is refused:
// without room for flupp's and stretch's horizontal plans the copies draw the band, without
// room for the plans' picks the wide path gives way to the SSE2 plans, without melt's lanes
// its rows go one by one, and the field must come out byte for byte as with the memory.
//
// This program is linked with malloc wrapped, so that the effects' requests can be refused.
#include <stddef.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "geometric.h"
#include "geometricIsa.h"
#include "geometric_test_support.h"

using namespace geotest;

extern "C" void* __real_malloc(size_t size);

namespace {

bool refuseMemory = false;
int granted = 0, grants = 0;  // requests granted while refusing, and how many may be
int refused = 0;

}  // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    if (refuseMemory && granted++ >= grants) {
        ++refused;
        return nullptr;
    }
    return __real_malloc(size);
}

namespace {

// One field of an effect entry, the option where the entry takes one.
struct Drawn {
    const char* name;
    int32_t (*effect)(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                      const Yuv8Buffer*, const Yuv8Region*, int32_t);
    void (*entry)(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                  const Yuv8Buffer*, const Yuv8Region*, int32_t);
    int32_t option;
    bool picks;  // draws through horizontal plans, whose picks are a second request
};

const Drawn drawn[] = {
    {"flupp right", fluppEffect, nullptr, 1, true},
    {"flupp left", fluppEffect, nullptr, 3, true},
    {"stretchFromLeft", nullptr, stretchFromLeft, 0, true},
    {"stretchFromRight", nullptr, stretchFromRight, 0, true},
    {"melt slide-in", meltEffect, nullptr, 0, false},
    {"melt melt-away", meltEffect, nullptr, 1, false},
};

void draw(const Drawn& d, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    if (d.effect != nullptr)
        d.effect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(), r,
                 d.option);
    else
        d.entry(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), s->work.buffer(), r,
                d.option);
}

// Every size and region and position, with and without memory, on each instruction-set path;
// all requests refused, or (where the wide path plans picks) all but the first. The refusals
// counted show that the fallback was taken.
TEST(GeometricMemory, RefusedMemoryDrawsTheSameField)
{
    for (const Drawn& d : drawn) {
        for (const IsaPath& path : isaPaths()) {
            ForcedIsa forced(path.isa, path.streamed);
            bool picks = d.picks && path.isa == geometricIsaWide;
            for (int32_t first = 0; first <= (picks ? 1 : 0); ++first) {
                refused = 0;
                grants = first;
                for (const Case& c : comparisonCases()) {
                    const int32_t N = 12;
                    for (int32_t t = 0; t <= N; ++t) {
                        Scene withMemory(c.W, c.H);
                        withMemory.randomise(static_cast<uint32_t>(3 * t + 1));
                        Scene without = withMemory;
                        Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
                        draw(d, N, t, &withMemory, &r);
                        refuseMemory = true;
                        granted = 0;
                        draw(d, N, t, &without, &r);
                        refuseMemory = false;
                        ASSERT_TRUE(samePicture(withMemory.work, without.work))
                            << d.name << ", " << path.name << ", " << first
                            << " granted, " << describe(c) << ", t " << t;
                        ASSERT_TRUE(without.work.guardsIntact());
                    }
                }
                EXPECT_GT(refused, 0) << d.name << ", " << path.name << ", " << first
                                      << " granted: no request was refused";
            }
        }
    }
}

}  // namespace
