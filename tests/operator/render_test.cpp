// render_test.cpp -- module main's dispatch and render cycle against the reference host
// libraries, with test effects and an allocator that can be told to fail.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <vector>

#include "fxhost.h"
#include "main.h"
#include "yuv8fastcopyfulllinedim.h"

// ---------------------------------------------------------------------------------------
// Allocator: every block from the render cycle is filled with a pattern (nothing may rely
// on zeroed memory); failNextMalloc makes the next allocation return null.

extern "C" void* __real_malloc(size_t size);
// Works once: the allocation that fails clears it. SetUp clears it too, so a test that allocates
// nothing cannot pass the failure on to the next one.
static bool failNextMalloc = false;
// Runs on across tests and also counts the failed calls, so a test compares the values before and
// after a render.
static int mallocCount = 0;

// Follows the linker's --wrap convention: references to malloc from the linked objects arrive
// here, and __real_malloc names the original.
extern "C" void* __wrap_malloc(size_t size)
{
    ++mallocCount;
    if (failNextMalloc) {
        failNextMalloc = false;
        return nullptr;
    }
    void* block = __real_malloc(size);
    if (block)
        memset(block, 0xA5, size);
    return block;
}

// ---------------------------------------------------------------------------------------
// The test plug-in's effect (named in this folder's plugin_config.h) runs whatever the
// current test installs, and every call is counted.

// The views are copied: the render cycle's own live in its frame, gone once it returns.
struct EffectCall {
    // Copying a view copies its data pointer, not the pixels. After the render the tests compare
    // these addresses and do not read through work.data.
    int32_t start, end, position, option;
    Yuv8Buffer incoming, outgoing, work;
    Yuv8Region region;
};
static std::vector<EffectCall> effectCalls;
// When empty, the effect reports success and leaves the work picture as it found it.
static std::function<int32_t(const EffectCall&)> effectBody;

extern "C" const char testRevision[] = "$Id: test.cpp,v 1.1 2001/01/01 00:00:00 jkrause Exp $";

extern "C" int32_t testEffect(int32_t start, int32_t end, int32_t position,
                              const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                              const Yuv8Buffer* work, const Yuv8Region* region, int32_t option)
{
    // All four views are dereferenced, so the render must pass non-null pointers. The call is
    // recorded before the body runs, so a failing effect is counted as well.
    EffectCall call{start, end, position, option, *incoming, *outgoing, *work, *region};
    effectCalls.push_back(call);
    return effectBody ? effectBody(call) : 0;
}

// The test effect always draws through a work picture, which the tests below look at.
extern "C" int32_t testEffectInField0(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*,
                                      const Yuv8Region*, int32_t)
{
    return 0;
}

// Fills the whole work picture with one byte, so the copy-back shows exactly what it moved.
static int32_t paintWork(const EffectCall& call, uint8_t value)
{
    // Covers luma and chroma of the full picture, beyond the region too; a copy-back that moved
    // more than the crop rectangle would therefore show up.
    memset(call.work.data, value, yuv8ImageSize(call.work.width, call.work.height));
    return 0;
}

namespace {

using fxhost::Call;

constexpr int32_t W = 32, H = 6;

// The field's data points into bytes. Moving a Picture keeps that pointer good, because a moved
// vector hands over its buffer; a copied Picture would still point at the source's bytes.
struct Picture {
    std::vector<uint8_t> bytes;
    fxhost::Field field;
};

Picture makePicture(int32_t w, int32_t h, uint8_t seed)
{
    Picture p;
    p.bytes.resize(yuv8ImageSize(w, h));
    // The step of 7 is odd, so values repeat only after 256 bytes and a byte moved to a nearby
    // place is noticed.
    for (size_t i = 0; i < p.bytes.size(); ++i)
        p.bytes[i] = static_cast<uint8_t>(seed + i * 7);
    p.field.data = p.bytes.data();
    p.field.width = w;
    p.field.height = h;
    p.field.cropWidth = w;
    p.field.cropHeight = h;
    return p;
}

OperatorMessage message(uint16_t action, int32_t length, int32_t position)
{
    OperatorMessage m;
    // Clears the whole message, so that bytes the tests do not set have a known value.
    memset(&m, 0, sizeof m);
    m.action = action;
    m.length = length;
    m.position = position;
    return m;
}

// Plays the host for one render: the source lends out pictures, the sink records what is handed
// over, and TearDown turns the problems the host library noted into test failures.
class Render : public ::testing::Test {
public:
    // At the same index the two pictures differ by 98, the distance between the seeds modulo 256,
    // so bytes taken from the wrong field are noticed.
    Picture pictures[2] = {makePicture(W, H, 3), makePicture(W, H, 101)};
    bool available[2] = {true, true};
    std::vector<fxhost::Field> put;

    void SetUp() override
    {
        // The trace comparisons count on audit() starting a new record of calls; the loops in the
        // tests below use it in the same way.
        fxhost::audit();
        effectCalls.clear();
        effectBody = nullptr;
        failNextMalloc = false;
        put.clear();
        // The option record belongs to the plug-in and outlives the fixture, so a value set by an
        // earlier test would otherwise still be there.
        option()->value = 0;
        // The field is copied out but its data still points at the fixture's bytes, so what the
        // render writes back lands in pictures.
        fxhost::setSource([this](int32_t input, int32_t, fxhost::Field& field) {
            if (input < 0 || input > 1 || !available[input])
                return false;
            field = pictures[input].field;
            return true;
        });
        fxhost::setSink([this](const fxhost::Field& field) {
            put.push_back(field);
            return 7;  // a result the render must pass on unexamined
        });
    }

    void TearDown() override
    {
        fxhost::Audit a = fxhost::audit();
        for (const std::string& problem : a.problems)
            ADD_FAILURE() << problem;
        // Both callbacks capture this fixture, so they are taken away before it is destroyed.
        fxhost::setSource(nullptr);
        fxhost::setSink(nullptr);
    }

    // Looks the record up in the live description list, as a host would, so a write changes what
    // the next render reads. Callers use the result unchecked, which relies on WIPE_HAS_OPTION
    // being 1.
    static OperatorOption* option()
    {
        for (OperatorTag* t = GetOperatorInfo(); t->tag != opTagEnd; ++t)
            if (t->tag == opTagOption)
                return static_cast<OperatorOption*>(const_cast<void*>(t->value.pointer));
        return nullptr;
    }

    int32_t render(int32_t length = 10, int32_t position = 4)
    {
        OperatorMessage m = message(opActionRender, length, position);
        return mainAction(&m);
    }

    // The calls as kinds, with the record each one concerned named by field number.
    std::vector<std::string> callTrace() const
    {
        std::vector<std::string> out;
        // Each successful get notes its record's address, so that a later put or free can be named
        // by field: a normal render reads get0, get1, free1, put0. A record matching neither gives
        // -1.
        const Yuv8Image* records[2] = {nullptr, nullptr};
        for (const Call& c : fxhost::calls()) {
            if (c.kind == Call::get && c.record == nullptr) {
                out.push_back("miss" + std::to_string(c.input));
            } else if (c.kind == Call::get) {
                records[c.input] = c.record;
                out.push_back("get" + std::to_string(c.input));
            } else {
                int which = c.record == records[0] ? 0 : c.record == records[1] ? 1 : -1;
                out.push_back((c.kind == Call::put ? "put" : "free") + std::to_string(which));
            }
        }
        return out;
    }
};

using Trace = std::vector<std::string>;

// ---------------------------------------------------------------------------------------

TEST_F(Render, HandsBackField0WithTheEffectResultInsideTheRectangle)
{
    effectBody = [](const EffectCall& c) { return paintWork(c, 0xEE); };
    pictures[0].field.cropX = 4;
    pictures[0].field.cropY = 1;
    pictures[0].field.cropWidth = 9;  // odd edge on the right, even on the left
    pictures[0].field.cropHeight = 3;
    // Taken before the render, because the result is written into this same buffer.
    std::vector<uint8_t> before = pictures[0].bytes;

    EXPECT_EQ(render(), 7);
    EXPECT_EQ(callTrace(), (Trace{"get0", "get1", "free1", "put0"}));
    ASSERT_EQ(put.size(), 1u);
    // The field handed over carries the host's own buffer, not the work picture.
    EXPECT_EQ(put[0].data, pictures[0].bytes.data());

    // Expected: luma of the rectangle and the chroma pairs of x = 4, 6, ..., 12 changed.
    std::vector<uint8_t> expected = before;
    const int32_t n = W * H;
    for (int32_t y = 1; y < 4; ++y) {
        for (int32_t x = 4; x < 13; ++x)
            expected[y * W + x] = 0xEE;
        // One chroma pair serves two pixels. The rectangle ends at x = 12, so the pair at 12
        // changes even though it also colours x = 13, whose luma stays as it was.
        for (int32_t x = 4; x < 13; x += 2) {
            expected[yuv8ChromaOffset(n, y * W + x)] = 0xEE;
            expected[yuv8ChromaOffset(n, y * W + x) + yuv8ChromaVOffset] = 0xEE;
        }
    }
    EXPECT_EQ(pictures[0].bytes, expected);
}

TEST_F(Render, PassesLengthPositionViewsRegionAndOption)
{
    option()->value = 1;
    pictures[0].field.cropX = 2;
    pictures[0].field.cropWidth = 20;
    pictures[1].field.cropX = 9;  // field 1's crop fields are never read
    pictures[1].field.cropWidth = 1;
    EXPECT_EQ(render(25, 10), 7);
    ASSERT_EQ(effectCalls.size(), 1u);
    const EffectCall& c = effectCalls[0];
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.end, 25);
    EXPECT_EQ(c.position, 10);
    EXPECT_EQ(c.option, 1);
    EXPECT_EQ(c.incoming.data, pictures[1].bytes.data());
    EXPECT_EQ(c.outgoing.data, pictures[0].bytes.data());
    // The effect draws into a buffer apart from field 0, which is what lets a failed effect leave
    // field 0 untouched.
    EXPECT_NE(c.work.data, pictures[0].bytes.data());
    EXPECT_EQ(c.work.width, W);
    EXPECT_EQ(c.work.height, H);
    EXPECT_EQ(c.region.x0, 2);
    EXPECT_EQ(c.region.w, 20);
    // The columns right of the rectangle: 32 - (2 + 20) = 10.
    EXPECT_EQ(c.region.rightMargin, W - 22);
    for (const Call& call : fxhost::calls()) {
        if (call.kind == Call::get) {
            EXPECT_EQ(call.position, 10) << "both fetches ask for the message's position";
        }
    }
}

TEST_F(Render, OptionChangesTakeEffectAtTheNextRender)
{
    // The list address must stay the same while the value changes, so a host can keep the pointer
    // and write the option between renders.
    OperatorTag* list = GetOperatorInfo();
    render();
    option()->value = 1;
    render();
    EXPECT_EQ(GetOperatorInfo(), list);
    ASSERT_EQ(effectCalls.size(), 2u);
    EXPECT_EQ(effectCalls[0].option, 0);
    EXPECT_EQ(effectCalls[1].option, 1);
}

// The failure paths: each gives every record back exactly once, in the listed order.
TEST_F(Render, FailuresGiveEveryFieldBack)
{
    // Each row gives the state to arrange and the exact sequence of calls the render must make.
    // The later it fails, the more records there are to give back.
    struct Case {
        const char* name;
        std::function<void(Render&)> arrange;
        Trace trace;
        bool effectCalled;
    } cases[] = {
        {"field 0 missing", [](Render& r) { r.available[0] = false; }, {"miss0"}, false},
        {"field 1 missing", [](Render& r) { r.available[1] = false; }, {"get0", "miss1", "free0"}, false},
        {"work picture not allocated", [](Render&) { failNextMalloc = true; },
         {"get0", "get1", "free1", "free0"}, false},
        {"effect fails",
         [](Render&) { effectBody = [](const EffectCall& c) { return paintWork(c, 0xEE) + 1; }; },
         {"get0", "get1", "free1", "free0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each row to drop the earlier calls and callbacks' results. It does not
        // touch available, which is why the loop restores that at its end.
        SetUp();
        c.arrange(*this);
        std::vector<uint8_t> before = pictures[0].bytes;
        // The render answers -1 whatever the cause; the effect's own result, here 0 + 1 = 1, is
        // not passed on.
        EXPECT_EQ(render(), -1);
        EXPECT_EQ(callTrace(), c.trace);
        EXPECT_EQ(effectCalls.size(), c.effectCalled ? 1u : 0u);
        EXPECT_TRUE(put.empty());
        // In the last row the effect has already painted the work picture with 0xEE, so this shows
        // that the copy-back waits for its success.
        EXPECT_EQ(pictures[0].bytes, before) << "field 0 keeps the host's pixels";
        EXPECT_TRUE(fxhost::audit().clean());
        available[0] = available[1] = true;
    }
}

// Renders the effects could not address safely are refused before anything is written.
TEST_F(Render, RefusesFieldsAndLengthsTheEffectsCannotTake)
{
    // The crop rows break one bound at a time. With cropX 1 the right edge is 1 + 32 = 33, past
    // 32; with cropY 2 and height 5 the bottom is 7, past 6. With cropX -1 the right edge is 31,
    // so the left bound alone is at fault.
    struct Case {
        const char* name;
        int32_t length;
        std::function<void(fxhost::Field& f0, fxhost::Field& f1)> arrange;
    } cases[] = {
        {"length 0", 0, [](fxhost::Field&, fxhost::Field&) {}},
        {"negative length", -5, [](fxhost::Field&, fxhost::Field&) {}},
        {"field 1 narrower", 10, [](fxhost::Field&, fxhost::Field& f1) { f1.width = W - 2; }},
        {"field 1 taller", 10, [](fxhost::Field&, fxhost::Field& f1) { f1.height = H + 1; }},
        {"field 0 width 0", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.width = 0; f0.cropWidth = 0; }},
        {"field 0 height negative", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.height = -H; }},
        {"field 1 width 0", 10, [](fxhost::Field&, fxhost::Field& f1) { f1.width = 0; }},
        {"crop left of picture", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropX = -1; }},
        {"crop above picture", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropY = -1; f0.cropHeight = 2; }},
        {"crop past right edge", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropX = 1; }},
        {"crop past bottom edge", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropY = 2; f0.cropHeight = H - 1; }},
        {"negative crop width", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropWidth = -1; }},
        {"negative crop height", 10, [](fxhost::Field& f0, fxhost::Field&) { f0.cropHeight = -3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row changed the field sizes, so both pictures are built anew.
        pictures[0] = makePicture(W, H, 3);
        pictures[1] = makePicture(W, H, 101);
        c.arrange(pictures[0].field, pictures[1].field);
        std::vector<uint8_t> before = pictures[0].bytes;
        int before_mallocs = mallocCount;
        EXPECT_EQ(render(c.length, 4), -1);
        // Both fields are fetched before anything is checked, even for a length of 0, so both have
        // to be freed.
        EXPECT_EQ(callTrace(), (Trace{"get0", "get1", "free1", "free0"}));
        EXPECT_TRUE(effectCalls.empty());
        EXPECT_EQ(mallocCount, before_mallocs) << "no work picture is taken";
        EXPECT_EQ(pictures[0].bytes, before);
        EXPECT_TRUE(fxhost::audit().clean());
    }
}

TEST_F(Render, AcceptsAFieldWhoseCropIsEmptyOrWhole)
{
    // These are the two ends of the accepted range: width 0 is allowed although -1 is refused, and
    // 0 + 32 lies exactly on the right edge.
    for (int32_t cw : {0, W}) {
        pictures[0].field.cropWidth = cw;
        EXPECT_EQ(render(), 7) << "crop width " << cw;
    }
}

TEST_F(Render, PositionsOutsideTheTransitionArePassedOn)
{
    // Before the start, one past the end of 10, and the largest value: each reaches the effect
    // unclamped, so an effect must cope with positions outside 0 to length.
    for (int32_t position : {-3, 11, INT32_MAX}) {
        effectCalls.clear();
        EXPECT_EQ(render(10, position), 7);
        ASSERT_EQ(effectCalls.size(), 1u);
        EXPECT_EQ(effectCalls[0].position, position);
    }
}

// ---------------------------------------------------------------------------------------
// Dispatch

TEST_F(Render, ActionsOtherThanRenderFetchNothingAndAnswerZero)
{
    // Close appears twice on purpose of the check: repeating it still answers 0. The values 0, 4
    // and 0xFFFF stand for codes without a meaning here.
    const uint16_t actions[] = {0, opActionOpen, opActionClose, opActionClose, 4, 0xFFFF};
    for (uint16_t action : actions) {
        OperatorMessage m = message(action, 10, 4);
        EXPECT_EQ(mainAction(&m), 0) << "action " << action;
    }
    EXPECT_TRUE(fxhost::calls().empty());
    EXPECT_TRUE(effectCalls.empty());
}

TEST_F(Render, OnlyTheSixteenBitCodeDecides)
{
    // The code occupies the first two bytes. Reading it as a wider integer would take in the 0xFF
    // bytes, and reading one byte would take 0x0103 for 3; the two messages catch one mistake
    // each.
    OperatorMessage m = message(opActionRender, 10, 4);
    memset(m.unread, 0xFF, sizeof m.unread);  // bytes 2 to 7
    EXPECT_EQ(mainAction(&m), 7);
    OperatorMessage other = message(0x0103, 10, 4);  // low byte 3, but not code 3
    EXPECT_EQ(mainAction(&other), 0);
    EXPECT_EQ(effectCalls.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// The other families' differences, through variants built here.

static const Yuv8Buffer* seenOutgoing;
static bool workMatchedOutgoing;

// An effect that draws nothing and compares the work picture with field 0 inside the region, luma
// and both chroma samples.
static int32_t checkFilled(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer* outgoing,
                           const Yuv8Buffer* work, const Yuv8Region* region, int32_t)
{
    seenOutgoing = outgoing;
    workMatchedOutgoing = true;
    const int32_t n = work->width * work->height;
    for (int32_t y = region->y0; y < region->y1; ++y) {
        for (int32_t x = region->x0; x < region->x1; ++x) {
            int32_t i = y * work->width + x, u = yuv8ChromaOffset(n, i);
            // Accumulates with &=, so a single differing pixel keeps the result false to the end.
            workMatchedOutgoing &= work->data[i] == outgoing->data[i] &&
                                   work->data[u] == outgoing->data[u] &&
                                   work->data[u + 8] == outgoing->data[u + 8];
        }
    }
    return 0;
}

TEST_F(Render, FirstRevisionFamiliesFillTheWorkRectangleFromField0)
{
    // The first member fills the work picture before the effect runs. Without it the work picture
    // would still hold the allocator's 0xA5 pattern.
    MainVariant fill = {yuv8CopyRegion, checkFilled, nullptr, 0, nullptr, nullptr};
    pictures[0].field.cropX = 3;
    pictures[0].field.cropY = 1;
    pictures[0].field.cropWidth = 17;
    pictures[0].field.cropHeight = 4;
    std::vector<uint8_t> before = pictures[0].bytes;
    OperatorMessage m = message(opActionRender, 10, 4);
    // Starts as false, so the check below also proves that the effect was called.
    workMatchedOutgoing = false;
    EXPECT_EQ(mainRenderWith(&fill, &m), 7);
    EXPECT_TRUE(workMatchedOutgoing);
    EXPECT_EQ(pictures[0].bytes, before) << "an effect that writes nothing hands field 0 back as it was";
}

static std::vector<int> entryCalls;
template <int N>
static void entry(int32_t, int32_t, int32_t, const Yuv8Buffer*, const Yuv8Buffer*, const Yuv8Buffer* work,
                  const Yuv8Region*, int32_t option)
{
    // Records which entry ran and the option it received: entry 2 with option 2 gives 22, while
    // entry 1 called with option 2 would give 12.
    entryCalls.push_back(N * 10 + option);
    // Each entry paints its own byte, so the first pixel of field 0 shows whose result was copied
    // back. Entries return nothing and so cannot report failure.
    memset(work->data, 0x40 + N, yuv8ImageSize(work->width, work->height));
}

TEST_F(Render, OptionValueChoosesOneOfFourEntries)
{
    static const EffectProcedure entries[] = {entry<0>, entry<1>, entry<2>, entry<3>};
    // Only value changes in the loops. The list of entries stays null, since choosing a procedure
    // needs the value and the count of 4 alone.
    OperatorOption choice = {0, 361, 1, nullptr, 0};
    MainVariant quad = {nullptr, nullptr, entries, 4, &choice, nullptr};
    for (int32_t value = 0; value < 4; ++value) {
        entryCalls.clear();
        choice.value = value;
        OperatorMessage m = message(opActionRender, 10, 4);
        EXPECT_EQ(mainRenderWith(&quad, &m), 7);
        EXPECT_EQ(entryCalls, std::vector<int>{value * 10 + value}) << "entry " << value << ", option passed";
        EXPECT_EQ(pictures[0].bytes[0], 0x40 + value);
    }
    // The nearest values outside 0 to 3. They must be refused before the table is indexed.
    for (int32_t value : {-1, 4}) {
        SCOPED_TRACE(value);
        entryCalls.clear();
        // Drops the calls of the earlier renders, so that the trace below holds a single render.
        fxhost::audit();
        choice.value = value;
        std::vector<uint8_t> before = pictures[0].bytes;
        OperatorMessage m = message(opActionRender, 10, 4);
        EXPECT_EQ(mainRenderWith(&quad, &m), -1);
        EXPECT_TRUE(entryCalls.empty());
        EXPECT_EQ(callTrace(), (Trace{"get0", "get1", "free1", "free0"}));
        EXPECT_EQ(pictures[0].bytes, before);
    }
}

// Any preparation result other than 0 counts as failure; this one returns 1.
static int32_t notReady() { return 1; }

TEST_F(Render, APreparationThatFailsRefusesTheRender)
{
    MainVariant variant = {nullptr, testEffect, nullptr, 0, nullptr, notReady};
    OperatorMessage m = message(opActionRender, 10, 4);
    EXPECT_EQ(mainRenderWith(&variant, &m), -1);
    EXPECT_TRUE(effectCalls.empty());
    // Preparation is refused after both fetches, so the two records still have to go back.
    EXPECT_EQ(callTrace(), (Trace{"get0", "get1", "free1", "free0"}));
}

}  // namespace
