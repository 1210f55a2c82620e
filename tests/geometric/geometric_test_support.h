// geometric_test_support.h -- pictures, regions and checks for the geometric transition tests:
// coded pictures whose luma names the picture and the source row or column of a sample,
// random pictures for comparing two ways of drawing a field, and whole-picture diffs.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yuv8Alloc.h"

namespace geotest {

// The layout written out again, so that the checks do not lean on the library.
inline int32_t blockSize(int32_t w, int32_t h)
{
    int32_t n = w * h;
    return n + ((n + 15) & ~15);
}

// Picture tags of coded pictures: the top bit of every luma byte.
enum Tag { incomingTag = 0, outgoingTag = 1 };

// What the low seven bits of a coded picture's luma hold.
enum Code {
    byColumn,  // x & 127
    byRow,     // y & 127
    byCell     // 8 * (y & 7) + (x & 7): both coordinates of an 8 x 8 region at (0, 0)
};

// One picture in memory of its own. Outside AddressSanitizer builds a guard zone on either
// side of the block shows writes beyond it; under the sanitizer the block is allocated
// exactly, so that any access beyond it is reported.
class Picture {
public:
#if defined(__SANITIZE_ADDRESS__)
    enum { guard = 0 };
#else
    enum { guard = 64 };
#endif
    Picture(int32_t w, int32_t h);
    Picture(const Picture& o);
    Picture& operator=(const Picture& o);

    Yuv8Buffer* buffer() { return &view_; }
    const Yuv8Buffer* buffer() const { return &view_; }
    int32_t width() const { return view_.width; }
    int32_t height() const { return view_.height; }

    // Luma of (x, y); U and V of its pair by the linear rule.
    uint8_t& luma(int32_t x, int32_t y);
    uint8_t& u(int32_t x, int32_t y);
    uint8_t& v(int32_t x, int32_t y);
    uint8_t luma(int32_t x, int32_t y) const;
    uint8_t u(int32_t x, int32_t y) const;
    uint8_t v(int32_t x, int32_t y) const;

    void fillRandom(uint32_t seed);
    // Luma tag * 128 + code; U and V of the pair of (2k, y): tag * 128 + (k & 127) and
    // tag * 128 + (y & 127), so the chroma names the pair's picture, pair and row.
    void fillCoded(Tag tag, Code code);
    bool guardsIntact() const;
    bool sameBytes(const Picture& o) const { return bytes_ == o.bytes_; }

private:
    int32_t size() const { return blockSize(view_.width, view_.height); }
    std::vector<uint8_t> bytes_;
    Yuv8Buffer view_;
};

// The region of a w x h rectangle at (x0, y0) in a picture of W x H, as the render cycle
// makes it from a field's crop fields.
Yuv8Region regionOf(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t w, int32_t h);
inline Yuv8Region wholeRegion(int32_t W, int32_t H) { return regionOf(W, H, 0, 0, W, H); }

// Names a coded luma byte: "outgoing 5".
std::string lumaName(uint8_t value);

// Success when both pictures hold the same bytes, else the first difference, named by plane
// and position.
::testing::AssertionResult samePicture(const Picture& expected, const Picture& actual);

// The three pictures every effect takes, of one size, with coded or random contents.
struct Scene {
    Picture incoming, outgoing, work;
    Scene(int32_t w, int32_t h);
    void code(Code code);          // coded incoming and outgoing, random work
    void randomise(uint32_t seed); // random pictures, different per picture
};

// Success when `drawn` holds the work picture of `expected`, left both inputs as they were and
// wrote nothing beyond its work picture.
::testing::AssertionResult drawnAlike(const Scene& expected, const Scene& drawn);

// "i0 i1 o0 ..." -> luma codes along the motion: tag * 128 + position (i incoming, o outgoing).
std::vector<int> parseSamples(const std::string& text);

// Every position of a rectangle, for table-driven loops.
struct Case {
    int32_t W, H;    // picture size
    int32_t x0, y0;  // region origin
    int32_t w, h;    // region size
};
std::string describe(const Case& c);

// Picture sizes and regions for comparing two ways of drawing: widths that are multiples of
// 16 and others, odd and even region origins and sizes, regions of one row or column, and
// wide pictures whose regions cross several column strips.
const std::vector<Case>& comparisonCases();

// The instruction-set paths of the fast drawing that this machine runs (geometricIsa.h):
// SSE2 always, the AVX-512 path where the processor offers it; each once with the stores of
// small work pictures and once with those of large ones, which bypass the caches
// (geometricStreamFrom in geometricRows.h).
struct IsaPath {
    const char* name;
    int32_t isa;
    bool streamed;
};
const std::vector<IsaPath>& isaPaths();

// Forces the path isa, and streamed stores or not, on every module while in scope.
class ForcedIsa {
public:
    explicit ForcedIsa(int32_t isa, bool streamed = false);
    ~ForcedIsa();
    ForcedIsa(const ForcedIsa&) = delete;
    ForcedIsa& operator=(const ForcedIsa&) = delete;
};

// Draws one field of case `c` both ways on the same random pictures (seeded with `seed`):
// `reference(Scene*, const Yuv8Region*)` the way the library copies do, `effect` the way under
// test, once on each instruction-set path. Success when every path leaves the reference's
// bytes and no input changed; a failure names the path.
template <class Reference, class Effect>
::testing::AssertionResult drawsAsReference(const Case& c, uint32_t seed, Reference reference,
                                            Effect effect)
{
    Scene s(c.W, c.H);
    s.randomise(seed);
    Scene expected = s;
    Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
    reference(&expected, &r);
    for (const IsaPath& path : isaPaths()) {
        Scene drawn = s;
        ForcedIsa forced(path.isa, path.streamed);
        effect(&drawn, &r);
        ::testing::AssertionResult same = drawnAlike(expected, drawn);
        if (!same)
            return ::testing::AssertionFailure() << path.name << " path: " << same.message();
    }
    return ::testing::AssertionSuccess();
}

// Whether the render cycle has the page and the pull draw case `c` in the outgoing picture
// itself: a width that is a multiple of 16, and a copy back that
// carries every chroma pair of the region (an odd region width, or an even origin).
bool drawnInPlace(const Case& c);

// The outgoing picture as the render cycle leaves it after `reference` drew the field into the
// work picture: the region copied back into it (yuv8CopyRegionToImage).
Picture copiedBack(const Scene& drawn, const Yuv8Region* r);

// The same field of case `c` (drawnInPlace) drawn into the outgoing picture itself:
// `inPlace(Scene*, const Yuv8Region*)` draws with the outgoing picture as its work picture, once
// on each instruction-set path. Success when every path leaves the outgoing picture as the
// reference's field copied back into it, and the incoming picture as it was.
template <class Reference, class InPlace>
::testing::AssertionResult drawsInPlaceAsReference(const Case& c, uint32_t seed,
                                                   Reference reference, InPlace inPlace)
{
    Scene s(c.W, c.H);
    s.randomise(seed);
    Scene expected = s;
    Yuv8Region r = regionOf(c.W, c.H, c.x0, c.y0, c.w, c.h);
    reference(&expected, &r);
    Picture result = copiedBack(expected, &r);
    for (const IsaPath& path : isaPaths()) {
        Scene drawn = s;
        ForcedIsa forced(path.isa, path.streamed);
        inPlace(&drawn, &r);
        ::testing::AssertionResult same = samePicture(result, drawn.outgoing);
        if (!same)
            return ::testing::AssertionFailure() << path.name << " path, in place: " << same.message();
        if (!drawn.incoming.sameBytes(s.incoming))
            return ::testing::AssertionFailure() << path.name << " path, in place: the incoming picture was changed";
        if (!drawn.outgoing.guardsIntact())
            return ::testing::AssertionFailure() << path.name << " path, in place: bytes beyond the picture were written";
    }
    return ::testing::AssertionSuccess();
}

// Every entry of a table of variants (each with a name and an entry) drawn in the outgoing
// picture itself, for every comparison case the render cycle draws in place, each length and
// every position, as drawsInPlaceAsReference checks it against `reference(variant, N, t,
// Scene*, const Yuv8Region*)`; the field of length N at t draws random pictures of seed
// t + seedPerLength * N + 1. checked counts the fields compared.
template <class Variants, class Reference>
::testing::AssertionResult entriesDrawInPlaceAsReference(const Variants& variants,
                                                         std::initializer_list<int32_t> lengths,
                                                         uint32_t seedPerLength, Reference reference,
                                                         int32_t* checked)
{
    for (const Case& c : comparisonCases()) {
        if (!drawnInPlace(c))
            continue;
        for (int32_t N : lengths) {
            for (const auto& v : variants) {
                for (int32_t t = 0; t <= N; ++t) {
                    ::testing::AssertionResult same = drawsInPlaceAsReference(
                        c, static_cast<uint32_t>(t) + seedPerLength * static_cast<uint32_t>(N) + 1,
                        [&](Scene* e, const Yuv8Region* r) { reference(v, N, t, e, r); },
                        [&](Scene* s, const Yuv8Region* r) {
                            v.entry(0, N, t, s->incoming.buffer(), s->outgoing.buffer(),
                                    s->outgoing.buffer(), r, 0);
                        });
                    if (!same)
                        return same << "; " << describe(c) << ", N " << N << ", " << v.name << ", t " << t;
                    ++*checked;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace geotest
