// geometric_memory_test.cpp -- the geometric transitions when their working memory is refused:
// without room for flupp's and stretch's horizontal plans the copies draw the band (in place,
// both draw their columns one by one), without room for the plans' picks the AVX-512 path
// gives way to the SSE2 plans, without a row aside the AVX-512 path's in-place rows are drawn
// from their far end, without melt's lanes its rows go one by one (in place, a melt-away from the bottom up),
// and the field must come out byte for byte as with the memory.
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
    // The requests granted before one is refused, from 0 to these, on the SSE2 and the AVX-512
    // path (-1: none, the path asks for no memory): plans, then the picks' two, then a row.
    int32_t sse2Grants, avx512Grants;
    bool inPlace = false;  // in the outgoing picture itself (cases the render cycle has drawn so)
};

const Drawn drawn[] = {
    {"flupp right", fluppEffect, nullptr, 1, 0, 1},
    {"flupp left", fluppEffect, nullptr, 3, 0, 1},
    {"flupp right in place", fluppEffect, nullptr, 1, 0, 3, true},  // its samples always lie behind
    {"stretchFromLeft", nullptr, stretchFromLeft, 0, 0, 1},
    {"stretchFromRight", nullptr, stretchFromRight, 0, 0, 1},
    {"stretchFromLeft in place", nullptr, stretchFromLeft, 0, 0, 3, true},
    {"stretchFromRight in place", nullptr, stretchFromRight, 0, 0, 1, true},
    {"turnoverFromLeft in place", nullptr, turnoverFromLeft, 0, -1, 0, true},
    {"melt slide-in", meltEffect, nullptr, 0, 0, 0},
    {"melt melt-away", meltEffect, nullptr, 1, 0, 0},
    {"melt melt-away in place", meltEffect, nullptr, 1, -1, 0, true},  // the SSE2 rows need none
};

// The picture the field is drawn into: the work picture, or the outgoing one in place.
Picture& target(const Drawn& d, Scene* s)
{
    return d.inPlace ? s->outgoing : s->work;
}

void draw(const Drawn& d, int32_t N, int32_t t, Scene* s, const Yuv8Region* r)
{
    const Yuv8Buffer* work = target(d, s).buffer();
    if (d.effect != nullptr)
        d.effect(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), work, r, d.option);
    else
        d.entry(0, N, t, s->incoming.buffer(), s->outgoing.buffer(), work, r, d.option);
}

// Every size and region and position, with and without memory, on each instruction-set path;
// all requests refused, or all but the first few (where there are further ones). The refusals
// counted show that the fallback was taken.
TEST(GeometricMemory, RefusedMemoryDrawsTheSameField)
{
    for (const Drawn& d : drawn) {
        for (const IsaPath& path : isaPaths()) {
            ForcedIsa forced(path.isa, path.streamed);
            int32_t grantsUpTo = path.isa == isaAvx512 ? d.avx512Grants : d.sse2Grants;
            for (int32_t first = 0; first <= grantsUpTo; ++first) {
                refused = 0;
                grants = first;
                for (const Case& c : comparisonCases()) {
                    if (d.inPlace && !drawnInPlace(c))
                        continue;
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
                        ASSERT_TRUE(samePicture(target(d, &withMemory), target(d, &without)))
                            << d.name << ", " << path.name << ", " << first
                            << " granted, " << describe(c) << ", t " << t;
                        ASSERT_TRUE(target(d, &without).guardsIntact());
                    }
                }
                EXPECT_GT(refused, 0) << d.name << ", " << path.name << ", " << first
                                      << " granted: no request was refused";
            }
        }
    }
}

}  // namespace
