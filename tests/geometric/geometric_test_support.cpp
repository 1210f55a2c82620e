// geometric_test_support.cpp -- pictures, regions and diffs for the geometric transition tests.
#include "geometric_test_support.h"

#include <stdio.h>

#include <sstream>

#include "geometricIsa.h"
#include "geometricRows.h"

namespace geotest {

namespace {

// Fills the whole block at construction, pixels included, and guardsIntact later looks for it in
// the guard zones. A stray write of this same value goes unnoticed.
const uint8_t guardByte = 0xA5;

// The linear chroma rule, written out again: U of pixel p, V 8 bytes further.
int32_t uOffset(int32_t w, int32_t h, int32_t p)
{
    // Chroma lies in groups of 16 bytes, eight U then eight V, one group for 16 pixels counted
    // linearly across row ends. With w 32, h 2 and p 19 this is 64 + 16 + 1 = 81, and V sits at
    // 89.
    return w * h + (p & ~15) + ((p >> 1) & 7);
}

uint32_t nextRandom(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    return *state >> 24;
}

}  // namespace

Picture::Picture(int32_t w, int32_t h)
    : bytes_(static_cast<size_t>(blockSize(w, h)) + 2 * guard, guardByte), view_{nullptr, w, h}
{
    // The pointer can only be set once bytes_ has its storage; view_ starts with a null one.
    view_.data = bytes_.data() + guard;
}

Picture::Picture(const Picture& o) : bytes_(o.bytes_), view_(o.view_)
{
    // The copied view still points into the other picture's block. Without this line, writes to
    // the copy would land in the original.
    view_.data = bytes_.data() + guard;
}

Picture& Picture::operator=(const Picture& o)
{
    bytes_ = o.bytes_;
    view_ = o.view_;
    // Assigning the vector may move its storage, and view_ has just taken over the other picture's
    // pointer, so it is worked out afresh.
    view_.data = bytes_.data() + guard;
    return *this;
}

uint8_t& Picture::luma(int32_t x, int32_t y)
{
    return view_.data[y * view_.width + x];
}
uint8_t& Picture::u(int32_t x, int32_t y)
{
    // The pair follows the linear position, not x: in a picture 17 wide, (16, 0) and (0, 1) are
    // positions 16 and 17 and share one U and one V.
    return view_.data[uOffset(view_.width, view_.height, y * view_.width + x)];
}
uint8_t& Picture::v(int32_t x, int32_t y)
{
    return view_.data[uOffset(view_.width, view_.height, y * view_.width + x) + 8];
}
uint8_t Picture::luma(int32_t x, int32_t y) const
{
    return const_cast<Picture*>(this)->luma(x, y);
}
uint8_t Picture::u(int32_t x, int32_t y) const
{
    return const_cast<Picture*>(this)->u(x, y);
}
uint8_t Picture::v(int32_t x, int32_t y) const
{
    return const_cast<Picture*>(this)->v(x, y);
}

void Picture::fillRandom(uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1u;
    // Runs over the chroma and its padding too, but leaves the guard zones as they are.
    for (int32_t i = 0; i < size(); ++i)
        view_.data[i] = static_cast<uint8_t>(nextRandom(&state));
}

void Picture::fillCoded(Tag tag, Code code)
{
    // The tag becomes the top bit, and the & 127 below keeps positions out of it: column 130 of
    // the outgoing picture is coded 128 + 2 = 130, the same as its column 2.
    int32_t base = tag * 128;
    for (int32_t y = 0; y < height(); ++y) {
        for (int32_t x = 0; x < width(); ++x) {
            int32_t c = code == byColumn ? x : code == byRow ? y : 8 * (y & 7) + (x & 7);
            luma(x, y) = static_cast<uint8_t>(base + (c & 127));
            if (x % 2 == 0) {
                u(x, y) = static_cast<uint8_t>(base + ((x / 2) & 127));
                v(x, y) = static_cast<uint8_t>(base + (y & 127));
            }
        }
    }
}

bool Picture::guardsIntact() const
{
    for (int32_t i = 0; i < guard; ++i) {
        // Checks both zones in one pass, from the outer ends inwards. With a guard of 0 the loop
        // does not run and the answer is true.
        if (bytes_[static_cast<size_t>(i)] != guardByte ||
            bytes_[bytes_.size() - 1 - static_cast<size_t>(i)] != guardByte)
            return false;
    }
    return true;
}

Yuv8Region regionOf(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    // Only the measures matter here, so the image has no pixels. They are narrowed to 16 bits, so
    // none may exceed 32767.
    Yuv8Image image = {nullptr,
                       static_cast<int16_t>(W),
                       static_cast<int16_t>(H),
                       static_cast<int16_t>(x0),
                       static_cast<int16_t>(y0),
                       static_cast<int16_t>(w),
                       static_cast<int16_t>(h)};
    Yuv8Region region;
    yuv8RegionFromImage(&region, &image);
    return region;
}

::testing::AssertionResult drawnAlike(const Scene& expected, const Scene& drawn)
{
    ::testing::AssertionResult same = samePicture(expected.work, drawn.work);
    if (!same)
        return same;
    if (!drawn.incoming.sameBytes(expected.incoming))
        return ::testing::AssertionFailure() << "the incoming picture was changed";
    if (!drawn.outgoing.sameBytes(expected.outgoing))
        return ::testing::AssertionFailure() << "the outgoing picture was changed";
    // samePicture compares the guard zones as well, but cannot see a stray write that both work
    // pictures share; this does.
    if (!drawn.work.guardsIntact())
        return ::testing::AssertionFailure() << "bytes beyond the work picture were written";
    return ::testing::AssertionSuccess();
}

bool drawnInPlace(const Case& c)
{
    // A region at x0 3 with w 25 passes because its width is odd; one at x0 1 with w 62 fails.
    return c.W % 16 == 0 && (c.w % 2 != 0 || c.x0 % 2 == 0);
}

Picture copiedBack(const Scene& drawn, const Yuv8Region* r)
{
    // Works on a copy, so the scene stays as drawn and bytes outside the region keep their
    // outgoing values.
    Picture result = drawn.outgoing;
    Yuv8Image image = {result.buffer()->data, static_cast<int16_t>(result.width()),
                       static_cast<int16_t>(result.height()), static_cast<int16_t>(r->x0),
                       static_cast<int16_t>(r->y0), static_cast<int16_t>(r->w),
                       static_cast<int16_t>(r->h)};
    yuv8CopyRegionToImage(drawn.work.buffer(), &image);
    return result;
}

std::vector<int> parseSamples(const std::string& text)
{
    std::istringstream in(text);
    std::vector<int> samples;
    std::string word;
    // "i5 o3" gives 5 and 131. Any first letter but 'o' counts as incoming, and a word without a
    // number after it makes std::stoi throw.
    while (in >> word)
        samples.push_back((word[0] == 'o' ? 128 : 0) + std::stoi(word.substr(1)));
    return samples;
}

std::string lumaName(uint8_t value)
{
    std::ostringstream s;
    s << (value >= 128 ? "outgoing " : "incoming ") << (value & 127);
    return s.str();
}

::testing::AssertionResult samePicture(const Picture& expected, const Picture& actual)
{
    // Must come first, since the loops index both pictures by the size of the expected one.
    if (expected.width() != actual.width() || expected.height() != actual.height())
        return ::testing::AssertionFailure() << "pictures of different sizes";
    int32_t W = expected.width(), H = expected.height();
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const char* plane = nullptr;
            int a = 0, b = 0;
            if (expected.luma(x, y) != actual.luma(x, y)) {
                plane = "luma";
                a = expected.luma(x, y);
                b = actual.luma(x, y);
            } else if (expected.u(x, y) != actual.u(x, y)) {
                plane = "U";
                a = expected.u(x, y);
                b = actual.u(x, y);
            } else if (expected.v(x, y) != actual.v(x, y)) {
                plane = "V";
                a = expected.v(x, y);
                b = actual.v(x, y);
            }
            if (plane != nullptr)
                return ::testing::AssertionFailure() << plane << " of (" << x << ", " << y
                                                     << "): expected " << a << ", got " << b;
        }
    }
    // Catches what no pixel reaches: the guard zones and the unused bytes of the last chroma
    // group. A 17 x 9 picture has 153 pixels but 160 chroma bytes.
    if (!expected.sameBytes(actual))
        return ::testing::AssertionFailure() << "bytes outside the pixels' planes differ";
    return ::testing::AssertionSuccess();
}

Scene::Scene(int32_t w, int32_t h) : incoming(w, h), outgoing(w, h), work(w, h) {}

void Scene::code(Code code)
{
    incoming.fillCoded(incomingTag, code);
    outgoing.fillCoded(outgoingTag, code);
    work.fillRandom(99);
}

void Scene::randomise(uint32_t seed)
{
    // Three seeds in a row per scene keep neighbouring scenes apart: seed 2 uses 7, 8 and 9, seed
    // 3 starts at 10.
    incoming.fillRandom(seed * 3 + 1);
    outgoing.fillRandom(seed * 3 + 2);
    work.fillRandom(seed * 3 + 3);
}

std::string describe(const Case& c)
{
    std::ostringstream s;
    s << c.W << "x" << c.H << " picture, " << c.w << "x" << c.h << " region at (" << c.x0 << ", "
      << c.y0 << ")";
    return s.str();
}

const std::vector<Case>& comparisonCases()
{
    static const std::vector<Case> cases = {
        {16, 8, 0, 0, 16, 8},    {16, 8, 4, 0, 8, 8},      {32, 9, 3, 2, 25, 6},
        {32, 9, 2, 1, 26, 7},    {48, 13, 5, 3, 1, 9},     {48, 13, 7, 4, 33, 1},
        {64, 6, 1, 0, 62, 6},    {16, 16, 0, 0, 16, 16},   {8, 8, 0, 0, 8, 8},
        {17, 9, 3, 1, 13, 7},    {24, 7, 0, 0, 24, 7},     {33, 5, 1, 1, 31, 3},
        {720, 6, 3, 1, 701, 4},  {1040, 4, 5, 0, 1031, 4},
    };
    return cases;
}

const std::vector<IsaPath>& isaPaths()
{
    // Built on the first call only, so the processor is asked once and the note below is printed
    // at most once.
    static const std::vector<IsaPath> paths = [] {
        std::vector<IsaPath> p = {{"SSE2", isaSse2, false},
                                  {"SSE2, streamed stores", isaSse2, true}};
        if (isaBest(isaAvx512) == isaAvx512) {
            p.push_back({"AVX-512", isaAvx512, false});
            p.push_back({"AVX-512, streamed stores", isaAvx512, true});
        } else
            fprintf(stderr, "note: this processor lacks the AVX-512 group (" ISA_AVX512_GROUP "); only the SSE2 path is compared\n");
        return p;
    }();
    return paths;
}

// Streamed stores are forced by letting every work picture count as large.
static const uint32_t streamFromDefault = geometricStreamFrom;

ForcedIsa::ForcedIsa(int32_t isa, bool streamed)
{
    geometricIsaForced = isa;
    // Without streamed the usual threshold applies; streaming is not ruled out for a work picture
    // that reaches it.
    geometricStreamFrom = streamed ? 0 : streamFromDefault;
}

ForcedIsa::~ForcedIsa()
{
    // Goes back to the defaults, not to the values found at construction, so the end of an inner
    // object also ends the forcing of an outer one.
    geometricIsaForced = isaFind;
    geometricStreamFrom = streamFromDefault;
}

}  // namespace geotest
