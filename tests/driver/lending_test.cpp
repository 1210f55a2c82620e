// lending_test.cpp -- the field-lending cycle against fake plug-ins that call the host
// libraries directly: what it lends and when, and the one line it gives for each way a render
// can break the contract.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "wipes_error.h"
#include "wipes_lending.h"

namespace {

// Position 3 lies strictly between 0 and 8, so its neighbours 2 and 4 are still within the
// transition and differ from the ends that open and close use. The expected lines below spell out
// "position 3", so they must change together with it.
const int32_t length = 8, at = 3;  // the transition, and the position the tests lend

// Two small pictures; field 0's record carries a rectangle inside its picture.
struct Pictures {
    // An 8x4 picture takes 32 luma bytes plus 32 of chroma, hence 64. The vectors must stay
    // declared ahead of the fields, whose initialisers take their data pointers. A copy of the
    // struct would still point into the original's bytes.
    std::vector<uint8_t> bytes0 = std::vector<uint8_t>(64), bytes1 = std::vector<uint8_t>(64);
    fxhost::Field field0 = lendingField(bytes0.data(), 8, 4);
    fxhost::Field field1 = lendingField(bytes1.data(), 8, 4);
    Pictures() { field0.cropX = 2, field0.cropY = 1, field0.cropWidth = 4, field0.cropHeight = 2; }
};

// One message as the fake plug-in received it.
struct Sent {
    uint16_t action;
    int32_t length, position;
};

// A fake plug-in: every message is recorded; a render is answered by render, any other action
// by other, or 0 when it is not given.
struct Fake {
    // A message is added before its action runs, so it is recorded whatever the action does.
    std::vector<Sent> sent;
    int32_t (*render)(int32_t position) = nullptr;
    int32_t (*other)(int32_t position) = nullptr;
    // The returned function holds a pointer to this object, so the Fake must outlive the cycle;
    // the tests declare it first for that reason. The two function pointers are read at each
    // message, not when the sender is made.
    LendingSender sender()
    {
        return [this](uint16_t action, int32_t l, int32_t position) {
            sent.push_back({action, l, position});
            int32_t (*act)(int32_t) = action == opActionRender ? render : other;
            return act ? act(position) : 0;
        };
    }
};

Yuv8Image* get(int32_t input, int32_t position) { return opGetField(input, position); }

// Renders as a plug-in does, and ways of breaking it.
int32_t keepsTheContract(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    opFreeImage(f1);
    return opPutField(f0);
}
int32_t answersMinusOne(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    opFreeImage(f1);
    opFreeImage(f0);
    return -1;
}
// Field 1's record is dropped without opFreeImage, while field 0 goes back properly, so the
// unreturned record is the only fault.
int32_t keepsField1(int32_t p)
{
    Yuv8Image* f0 = get(0, p);
    get(1, p);
    return opPutField(f0);
}
// The second free of field 1 is the first problem and the second free of field 0 the next. The
// expected line therefore quotes field 1's and counts "1 more".
int32_t freesBothTwice(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    for (Yuv8Image* f : {f1, f1, f0, f0})
        opFreeImage(f);
    return -1;
}
int32_t putsAForeignRecord(int32_t p)
{
    // Static storage keeps the record's address valid after this function returns, when the
    // problem line is put together.
    static Yuv8Image foreign;
    // Called only for its gets and frees; its -1 is dropped. With both lent records settled, the
    // foreign one is all that is left to report.
    answersMinusOne(p);
    return opPutField(&foreign);
}
// The answer 0 is the same as a successful opPutField's here, so only the missing put call can
// give this render away.
int32_t handsNothingBack(int32_t p)
{
    answersMinusOne(p);
    return 0;
}
// Both records come back once, so the account balances; what is wrong is which of them went
// through opPutField.
int32_t handsBackField1(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    opFreeImage(f0);
    return opPutField(f1);
}
// Neither record is returned twice, so the fault shows only in the number of puts.
int32_t handsBackBoth(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    opPutField(f1);
    return opPutField(f0);
}
// Nothing is lent at p + 1, so there is no second record to free. The request alone breaks the
// contract.
int32_t fetchesField1Elsewhere(int32_t p)
{
    Yuv8Image* f0 = get(0, p);
    get(1, p + 1);
    opFreeImage(f0);
    return -1;
}
// The calls are those of a correct render, and only the answer 5 disagrees with the 0 that
// opPutField gave.
int32_t answersOtherThanPut(int32_t p)
{
    keepsTheContract(p);
    return 5;
}

struct RenderCase {
    const char* label;
    int32_t (*render)(int32_t position);
    const char* problem;  // the whole line; "" when the render keeps the contract
};

const RenderCase renderCases[] = {
    {"keeps the contract", keepsTheContract, ""},
    {"answers -1", answersMinusOne, "the render at position 3 failed (the plug-in answered -1)"},
    {"keeps field 1", keepsField1, "the render at position 3: the record of field 1 at position 3 was never given back"},
    {"frees both twice", freesBothTwice,
     "the render at position 3: opFreeImage was given the record of field 1 at position 3 after it had already come "
     "back (and 1 more record problems)"},
    {"puts a foreign record", putsAForeignRecord,
     "the render at position 3: opPutField was given a record the host never handed out"},
    {"hands nothing back", handsNothingBack, "the render at position 3 answered 0 without handing back field 0"},
    {"hands back field 1", handsBackField1, "the render at position 3 handed back field 1 instead of field 0"},
    {"hands back both", handsBackBoth,
     "the render at position 3 handed back 2 records with opPutField, not field 0's alone"},
    {"fetches elsewhere", fetchesField1Elsewhere, "the render at position 3 fetched field 1 for position 4"},
    {"answers other than opPutField", answersOtherThanPut,
     "the render at position 3 answered 5, not opPutField's result 0"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RenderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.label;
}

class LendingRender : public testing::TestWithParam<RenderCase> {};

// Open and close must both give an empty line even around a broken render, which shows that a
// problem is reported with its own action and not carried into the next.
TEST_P(LendingRender, SaysWhatTheRenderBroke)
{
    const RenderCase& c = GetParam();
    Pictures pictures;
    Fake fake;
    fake.render = c.render;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    EXPECT_EQ(cycle.open(), "");
    cycle.lend(at, pictures.field0, pictures.field1);
    EXPECT_EQ(cycle.render(), c.problem);
    EXPECT_EQ(cycle.close(), "") << "the render's account was settled with it";
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
// "answers -1" becomes "answers__1", so two labels that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, LendingRender, testing::ValuesIn(renderCases),
                         [](const testing::TestParamInfo<RenderCase>& p) {
                             std::string n = p.param.label;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// What opGetField gave the fake plug-in during its render, besides keeping the contract.
struct Fetched {
    Yuv8Image field0, field1;
    bool elsewhere = false, input2 = false;
};
// A global, because Fake holds plain function pointers and a render has no other way to pass its
// findings to the test.
Fetched fetched;

int32_t recordsWhatItGets(int32_t p)
{
    Yuv8Image *f0 = get(0, p), *f1 = get(1, p);
    // The records are copied while still held, since the test reads them after both have been
    // given back.
    fetched.field0 = *f0;
    fetched.field1 = *f1;
    fetched.elsewhere = get(0, p - 1) != nullptr;
    fetched.input2 = get(2, p) != nullptr;
    opFreeImage(f1);
    return opPutField(f0);
}

TEST(Lending, LendsEachFieldWithItsRectangleAtThePositionAlone)
{
    Pictures pictures;
    Fake fake;
    fake.render = recordsWhatItGets;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    cycle.lend(at, pictures.field0, pictures.field1);
    // It also asks at another position, which render() would refuse: here its records alone count.
    EXPECT_EQ(cycle.send(opActionRender, at), "");
    const Yuv8Image& f0 = fetched.field0;
    EXPECT_EQ(f0.data, pictures.bytes0.data());
    EXPECT_EQ(f0.width, 8);
    EXPECT_EQ(f0.height, 4);
    EXPECT_EQ(f0.cropX, 2);
    EXPECT_EQ(f0.cropY, 1);
    EXPECT_EQ(f0.cropWidth, 4);
    EXPECT_EQ(f0.cropHeight, 2);
    const Yuv8Image& f1 = fetched.field1;
    EXPECT_EQ(f1.data, pictures.bytes1.data());
    // Field 1 was given no rectangle of its own, so it must arrive with the whole 8x4 picture as
    // its crop.
    EXPECT_EQ(f1.cropX, 0);
    EXPECT_EQ(f1.cropWidth, 8);
    EXPECT_EQ(f1.cropHeight, 4);
    EXPECT_FALSE(fetched.elsewhere) << "nothing is lent at another position";
    EXPECT_FALSE(fetched.input2) << "nothing is lent as another input";
}

int32_t missingField1(int32_t p)
{
    Yuv8Image* f0 = get(0, p);
    // 99 is a marker for a field that was lent after all; the test would see it in place of the
    // expected -1.
    if (get(1, p) != nullptr)
        return 99;
    opFreeImage(f0);
    return -1;
}

TEST(Lending, AFieldWithoutPictureIsOneTheHostDoesNotHave)
{
    Pictures pictures;
    Fake fake;
    fake.render = missingField1;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    // Only the data pointer is cleared and the size stays, so the missing pixels alone make the
    // field absent.
    fxhost::Field none = pictures.field1;
    none.data = nullptr;
    cycle.lend(at, pictures.field0, none);
    EXPECT_EQ(cycle.send(opActionRender, at), "");
    EXPECT_EQ(cycle.answer(), -1);
    // The three calls are get, get and free: a get that finds nothing is recorded too, with a null
    // record. The assertion also guards the indexing below.
    ASSERT_EQ(cycle.calls().size(), 3u);
    EXPECT_EQ(cycle.calls()[1].kind, fxhost::Call::get);
    EXPECT_EQ(cycle.calls()[1].input, 1);
    EXPECT_EQ(cycle.calls()[1].record, nullptr);
}

int32_t fetchesAndFreesForeign(int32_t p)
{
    static Yuv8Image foreign;
    if (get(0, p) != nullptr || get(1, p) != nullptr)
        return 99;
    opFreeImage(&foreign);
    return 0;
}

// Open and close go at positions 0 and length with nothing lent, whatever was lent before; a
// record problem names the action.
TEST(Lending, OpenAndCloseLendNothingAndNameThemselves)
{
    Pictures pictures;
    Fake fake;
    fake.other = fetchesAndFreesForeign;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    // Lent at position 0, the very one open uses, so a cycle that failed to withdraw the fields
    // would hand them out and the answer would be 99, not 0. The close below repeats this at
    // position length.
    cycle.lend(0, pictures.field0, pictures.field1);
    EXPECT_EQ(cycle.open(), "the open action: opFreeImage was given a record the host never handed out");
    EXPECT_EQ(cycle.answer(), 0);
    cycle.lend(length, pictures.field0, pictures.field1);
    EXPECT_EQ(cycle.close(), "the close action: opFreeImage was given a record the host never handed out");
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0].action, opActionOpen);
    EXPECT_EQ(fake.sent[0].length, length);
    EXPECT_EQ(fake.sent[0].position, 0);
    EXPECT_EQ(fake.sent[1].action, opActionClose);
    EXPECT_EQ(fake.sent[1].length, length);
    EXPECT_EQ(fake.sent[1].position, length);
}

TEST(Lending, KeepsTheLastActionsAnswerAndCallsInOrder)
{
    Pictures pictures;
    Fake fake;
    fake.render = keepsTheContract;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    cycle.lend(at, pictures.field0, pictures.field1);
    ASSERT_EQ(cycle.render(), "");
    EXPECT_EQ(cycle.answer(), 0) << "opPutField's result without a sink";
    const std::vector<fxhost::Call>& calls = cycle.calls();
    ASSERT_EQ(calls.size(), 4u);
    // This is the order in which keepsTheContract makes its calls, so the two change together.
    const fxhost::Call::Kind kinds[] = {fxhost::Call::get, fxhost::Call::get, fxhost::Call::free, fxhost::Call::put};
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(calls[i].kind, kinds[i]) << "call " << i;
    EXPECT_EQ(calls[3].record, calls[0].record) << "field 0's record came back by opPutField";
    EXPECT_TRUE(fxhost::calls().empty()) << "the libraries' period is over";
}

// A record handed out before the cycle is not its first action's; nothing is lent once it ends.
TEST(Lending, ItsAccountIsItsOwnAndEndsWithIt)
{
    Pictures pictures;
    // This source serves any input at any position, so a get that finds nothing later on proves it
    // is no longer in place.
    fxhost::setSource([&pictures](int32_t, int32_t, fxhost::Field& f) {
        f = pictures.field0;
        return true;
    });
    ASSERT_NE(get(0, at), nullptr);  // never given back
    {
        Fake fake;
        fake.render = keepsTheContract;
        LendingCycle cycle("wipe_test.so", length, fake.sender());
        cycle.lend(at, pictures.field0, pictures.field1);
        // The record fetched above is still outstanding here, yet the render is not charged with
        // it.
        EXPECT_EQ(cycle.render(), "");
    }
    // The cycle's end removes the source altogether and does not put the earlier one back.
    EXPECT_EQ(get(0, at), nullptr) << "the cycle left no source behind";
    fxhost::audit();
}

TEST(Lending, RequireThrowsTheProblemNamingTheLabel)
{
    Fake fake;
    LendingCycle cycle("wipe_test.so", length, fake.sender());
    EXPECT_NO_THROW(lendingRequire(cycle, ""));
    try {
        lendingRequire(cycle, "the render at position 3 failed");
        // Reached only if the call above returns normally; a throw jumps past it to the handler.
        ADD_FAILURE() << "no exception";
    } catch (const WipesError& e) {
        EXPECT_STREQ(e.what(), "wipe_test.so: the render at position 3 failed");
    }
}

TEST(Lending, NamesEveryAction)
{
    EXPECT_EQ(lendingActionName(opActionOpen, 0), "the open action");
    EXPECT_EQ(lendingActionName(opActionClose, 8), "the close action");
    EXPECT_EQ(lendingActionName(opActionRender, 12), "the render at position 12");
    // A code that is none of the three actions is given as a decimal number: 0x0103 is 256 + 3 =
    // 259. As with open and close, the position is left out.
    EXPECT_EQ(lendingActionName(0x0103, 0), "action 259");
}

}  // namespace
