// loader_test.cpp -- the loader's checks and relocation arithmetic on small hand-made images.
#include <gtest/gtest.h>

#include <functional>

#include "aout_builder.h"
#include "loader.h"

namespace {

// Where the tests pretend the blocks lie, and what the table binds.
const uint32_t textAt = 0x10000000, dataAt = 0x20000000;
// These addresses are only compared as numbers, never called. They lie far apart, so a word
// computed from the wrong one cannot come out right by a small offset.
const uint32_t boundTwo = 0x55550000, boundSeven = 0x66660000, zeroStub = 0x77770000;
const ImportBinding imports[] = {{2, (ImportFunction)(uintptr_t)boundTwo},
                                 {7, (ImportFunction)(uintptr_t)boundSeven}};
// The 2 is the length of imports and must follow it when an entry is added.
const LoaderPlacement placement = {textAt, dataAt, imports, 2, zeroStub};

const uint32_t textSize = 0x40, dataSize = 0x20;

// Code words hold displacements, code offsets, or a_text + d for data byte d.
AoutBuilder relocationImage()
{
    AoutBuilder b;
    b.text.assign(textSize, 0x90);
    b.data.assign(dataSize, 0);
    // Eight symbols make the external numbers 2, 5 and 7 valid indexes, so the image passes
    // loaderCheck even though 5 has no entry in imports.
    for (int i = 0; i < 8; i++)
        b.symbols.push_back(TestSymbol{"_s" + std::to_string(i), aoutTypeUndefined});
    // The address given in the record is a placeholder. It is replaced by the offset the word is
    // written to, so a word and its record cannot drift apart.
    auto word = [&](uint32_t at, uint32_t w, TestReloc r) {
        AoutBuilder::put32(b.text, at, w);
        r.address = at;
        b.textRelocs.push_back(r);
    };
    // Both ends of a call inside the code move by the same distance, so the displacement stays
    // 0x123 wherever the block lies.
    word(0x00, 0x00000123, {0, aoutSegmentText, true, false});      // call between modules
    // Data offsets count on from the end of the code, so data byte 8 is stored as 0x40 + 8 = 0x48.
    // Relocation takes off the code size and adds the data base: 0x48 - 0x40 + 0x20000000 =
    // 0x20000008.
    word(0x04, textSize + 8, {0, aoutSegmentData, false, false});   // address of data byte 8
    word(0x08, 0x30, {0, aoutSegmentText, false, false});           // address of code byte 0x30
    // The result is the distance from the end of the word to the bound function: 0x55550000 -
    // 0x10000010 = 0x4554FFF0. Any trace of the stored word in it would make the comparison fail.
    word(0x0C, 0xDEADBEEF, {0, 2, true, true});                     // call of bound 2; W unused
    word(0x10, 0, {0, 2, false, true});                             // address of bound 2
    // The displacement must lead to the zero stub instead: 0x77770000 - 0x10000018 = 0x6776FFE8.
    word(0x14, 0, {0, 5, true, true});                              // 5: not in the table
    word(0x18, 0, {0, 7, false, true});                             // address of bound 7
    // The stored displacement is 0x40 + 0x10 - 0x20 = 0x30, right only while data directly follows
    // code. With the blocks apart it becomes 0x20000010 - 0x10000020 = 0x0FFFFFF0, so unlike a
    // call within the code it has to be adjusted.
    word(0x1C, textSize + 0x10 - (0x1C + 4), {0, aoutSegmentData, true, false});  // pc-relative to data 0x10
    // This and the next two records carry the length codes other than the word one. Each has its
    // own pattern, so a word that was touched is easy to tell.
    word(0x20, 0x11111111, {0, aoutSegmentText, false, false, 0});  // byte field: skipped
    word(0x24, 0x22222222, {0, aoutSegmentData, false, false, 1});  // 16-bit field: skipped
    word(0x28, 0x33333333, {0, 2, true, true, 3});                  // 64-bit field: skipped
    auto dataWord = [&](uint32_t at, uint32_t w, TestReloc r) {
        AoutBuilder::put32(b.data, at, w);
        r.address = at;
        b.dataRelocs.push_back(r);
    };
    dataWord(0x00, 0x30, {0, aoutSegmentText, false, false});
    dataWord(0x04, textSize + 0x10, {0, aoutSegmentData, false, false});
    // The number has to be read as a segment although the record is marked external. The word 0x40
    // is then data byte 0 and becomes 0x20000000, with nothing subtracted for the pc-relative
    // flag.
    dataWord(0x08, textSize, {0, aoutSegmentData, true, true});  // flags not consulted in data
    dataWord(0x0C, 0x44444444, {0, aoutSegmentText, false, false, 1});
    return b;
}

TEST(LoaderRelocation, EveryKindLandsWhereTheBlocksAre)
{
    std::vector<uint8_t> image = relocationImage().image();
    LoaderImage parts;
    ASSERT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderOk);
    // The buffers start as copies of the segments because skipped and unrelocated bytes are
    // checked too, and relocation does not write those. loaderCheck must come first, as it fills
    // in parts.
    std::vector<uint8_t> text(parts.text, parts.text + parts.textSize);
    std::vector<uint8_t> data(parts.data, parts.data + parts.dataSize);
    loaderRelocateText(&parts, &placement, text.data());
    loaderRelocateData(&parts, &placement, data.data());

    struct Case {
        const char* what;
        bool inText;
        uint32_t offset;
        uint32_t expected;
    } cases[] = {
        {"pc-relative call between modules keeps its displacement", true, 0x00, 0x123},
        {"absolute reference to data byte 8", true, 0x04, dataAt + 8},
        {"absolute reference to code byte 0x30", true, 0x08, textAt + 0x30},
        {"pc-relative call of a bound function", true, 0x0C, boundTwo - (textAt + 0x0C + 4)},
        {"absolute address of a bound function", true, 0x10, boundTwo},
        {"number outside the table calls the zero stub", true, 0x14, zeroStub - (textAt + 0x14 + 4)},
        {"absolute address of another bound function", true, 0x18, boundSeven},
        {"pc-relative reference to data byte 0x10", true, 0x1C, dataAt + 0x10 - (textAt + 0x1C + 4)},
        {"r_length 0 skipped", true, 0x20, 0x11111111},
        {"r_length 1 skipped", true, 0x24, 0x22222222},
        {"r_length 3 skipped", true, 0x28, 0x33333333},
        {"untouched code stays", true, 0x2C, 0x90909090},
        {"data pointer to code byte 0x30", false, 0x00, textAt + 0x30},
        {"data pointer to data byte 0x10", false, 0x04, dataAt + 0x10},
        {"data record: r_extern and r_pcrel ignored", false, 0x08, dataAt},
        {"data record with r_length 1 skipped", false, 0x0C, 0x44444444},
    };
    for (const Case& c : cases) {
        const uint8_t* at = (c.inText ? text.data() : data.data()) + c.offset;
        EXPECT_EQ(aoutRead32(at), c.expected) << c.what;
    }
}

// The bound word only depends on the image: relocating a buffer that holds something else
// gives the same result.
TEST(LoaderRelocation, StoredWordsComeFromTheImage)
{
    std::vector<uint8_t> image = relocationImage().image();
    LoaderImage parts;
    ASSERT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderOk);
    std::vector<uint8_t> copy(parts.text, parts.text + parts.textSize), scribbled(parts.textSize, 0xA5);
    loaderRelocateText(&parts, &placement, copy.data());
    loaderRelocateText(&parts, &placement, scribbled.data());
    // These are the local code records, whose results are built from the stored word. Reading it
    // from the buffer would start from 0xA5A5A5A5 and differ. Offset 0x00 also shows that an
    // unchanged displacement is written out, not just left in place. Skipped words are not
    // compared, since they keep the filler.
    for (uint32_t at : {0x00u, 0x04u, 0x08u, 0x1Cu})
        EXPECT_EQ(aoutRead32(&scribbled[at]), aoutRead32(&copy[at])) << "offset " << at;
}

// The code is 0x40 bytes long so that the entry offsets used below, up to 0x30, lie inside it and
// loaderCheck accepts the image.
std::vector<uint8_t> entryImage(const std::vector<TestSymbol>& symbols)
{
    AoutBuilder b;
    b.text.assign(0x40, 0xC3);
    b.data.assign(4, 0);
    b.symbols = symbols;
    return b.image();
}

// A symbol counts only if both its full name and its external text type match. In the second case
// 0x08 wins although an undefined symbol of the same name follows it, and names one character
// longer or shorter are passed over.
TEST(LoaderEntry, LastMatchingSymbolCounts)
{
    struct Case {
        const char* what;
        std::vector<TestSymbol> symbols;
        int found;
        uint32_t offset;
    } cases[] = {
        {"last of two wins",
         {{"_GetOperatorInfo", aoutTypeExternalText, 0x10}, {"_GetOperatorInfo", aoutTypeExternalText, 0x30}},
         1, 0x30},
        {"other types and names do not count",
         {{"_GetOperatorInfo", aoutTypeLocalText, 0x20},
          {"_GetOperatorInfoX", aoutTypeExternalText, 0x24},
          {"GetOperatorInfo", aoutTypeExternalText, 0x28},
          {"_GetOperatorInfo", aoutTypeExternalText, 0x08},
          {"_GetOperatorInfo", aoutTypeUndefined, 0},
          {"_GetOperatorInf", aoutTypeExternalText, 0x2C}},
         1, 0x08},
        {"no entry", {{"main.o", aoutTypeLocalText, 0}, {"_GetOperatorInfo", aoutTypeLocalText, 0x10}}, 0, 0},
        {"no symbols", {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = entryImage(c.symbols);
        LoaderImage parts;
        ASSERT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderOk) << c.what;
        // Starting from 0 lets the cases without an entry check that no offset of a rejected
        // symbol, such as 0x10, leaks out.
        uint32_t offset = 0;
        EXPECT_EQ(loaderFindEntry(&parts, &offset), c.found) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
    }
}

// A small valid image whose parts the fault table below corrupts one at a time.
AoutBuilder checkedImage()
{
    AoutBuilder b;
    b.text.assign(textSize, 0x90);
    b.data.assign(dataSize, 0);
    // The order matters to the fault table: the external record comes first, and the local one's
    // second word is reached at 8 + 4 = 12 bytes past the start of the records.
    b.textRelocs = {{0x0C, 1, true, true}, {0x04, aoutSegmentData, false, false}};
    b.dataRelocs = {{0x00, aoutSegmentText, false, false}};
    b.symbols = {{"_GetOperatorInfo", aoutTypeExternalText, 0}, {"_malloc", aoutTypeUndefined, 0}};
    return b;
}

using Image = std::vector<uint8_t>;

// Neither helper grows the image, unlike AoutBuilder::put32, so four bytes must already exist at
// the offset.
void setWord(Image& img, uint32_t at, uint32_t value) { aoutWrite32(&img[at], value); }
uint32_t word(const Image& img, uint32_t at) { return aoutRead32(&img[at]); }

TEST(LoaderCheck, EachFaultIsFoundBeforeAnythingIsUsed)
{
    const AoutBuilder base = checkedImage();
    // The offsets hold for each case because each starts from an image of this same builder.
    const AoutOffsets at(base);
    const uint32_t strings = at.strings;
    // The values sit just past a limit or wrap around it. A code word at 0x40 - 3 = 0x3D would end
    // at 0x41, one byte too far. An address of 0xFFFFFFFE plus 4 wraps to 2 in 32 bits and would
    // look inside. Adding 1 to the external record's second word turns symbol 1 into 2, the first
    // index past a table of two.
    struct Case {
        const char* what;
        // The lambdas that need offsets capture them by value, and each changes only the image it
        // is handed.
        std::function<void(Image&)> corrupt;
        LoaderFault expected;
    } cases[] = {
        {"valid", [](Image&) {}, loaderOk},
        {"trailing bytes", [](Image& i) { i.resize(i.size() + 5, 0xEE); }, loaderOk},
        {"empty", [](Image& i) { i.clear(); }, loaderShort},
        {"header cut", [](Image& i) { i.resize(aoutHeaderSize - 1); }, loaderShort},
        {"a_bss set", [](Image& i) { setWord(i, aoutBss, 4); }, loaderBadBss},
        {"a_syms not whole symbols", [](Image& i) { setWord(i, aoutSyms, word(i, aoutSyms) + 1); }, loaderBadTableSize},
        {"a_trsize not whole records", [](Image& i) { setWord(i, aoutTrsize, 12); }, loaderBadTableSize},
        {"a_drsize not whole records", [](Image& i) { setWord(i, aoutDrsize, 9); }, loaderBadTableSize},
        {"a_text past the end", [](Image& i) { setWord(i, aoutText, (uint32_t)i.size()); }, loaderShort},
        {"sizes wrap at 32 bits", [](Image& i) { setWord(i, aoutData, 0xFFFFFFF0u); }, loaderShort},
        {"string table cut", [](Image& i) { i.pop_back(); }, loaderBadStrings},
        {"string size below its own word", [=](Image& i) { setWord(i, strings, 3); }, loaderBadStrings},
        {"string size past the end", [=](Image& i) { setWord(i, strings, word(i, strings) + 1); }, loaderBadStrings},
        {"code word past its segment", [=](Image& i) { setWord(i, at.textRelocs, textSize - 3); }, loaderWordOutside},
        {"code word address wraps", [=](Image& i) { setWord(i, at.textRelocs, 0xFFFFFFFEu); }, loaderWordOutside},
        {"data word past its segment", [=](Image& i) { setWord(i, at.dataRelocs, dataSize - 2); }, loaderWordOutside},
        {"skipped record may point anywhere",
         [=](Image& i) {
             setWord(i, at.textRelocs, 0xFFFFFFF0u);
             // Clearing both length bits gives length code 0, which the loader skips, so the wild
             // address set above must not be reported.
             setWord(i, at.textRelocs + 4, word(i, at.textRelocs + 4) & ~(3u << aoutRelocLengthShift));
         },
         loaderOk},
        {"external symbol past the table",
         [=](Image& i) { setWord(i, at.textRelocs + 4, word(i, at.textRelocs + 4) + 1); }, loaderSymbolOutside},
        {"local code record, segment 5",
         [=](Image& i) { setWord(i, at.textRelocs + 12, (word(i, at.textRelocs + 12) & ~0xFFFFFFu) | 5); },
         loaderBadSegment},
        {"local code record, segment 0",
         [=](Image& i) { setWord(i, at.textRelocs + 12, word(i, at.textRelocs + 12) & ~0xFFFFFFu); },
         loaderBadSegment},
        {"data record, segment 8",
         [=](Image& i) { setWord(i, at.dataRelocs + 4, (word(i, at.dataRelocs + 4) & ~0xFFFFFFu) | 8); },
         loaderBadSegment},
        {"data record marked external still names a segment",
         [=](Image& i) { setWord(i, at.dataRelocs + 4, (word(i, at.dataRelocs + 4) & ~0xFFFFFFu) | aoutRelocExtern | 1); },
         loaderBadSegment},
        {"name in the size word", [=](Image& i) { setWord(i, at.symbols + aoutSymbolSize, 0); }, loaderNameOutside},
        {"name past the table", [=](Image& i) { setWord(i, at.symbols, word(i, strings)); }, loaderNameOutside},
        {"last name unterminated", [](Image& i) { i.back() = 'x'; }, loaderNameUnterminated},
        {"entry outside the code", [=](Image& i) { setWord(i, at.symbols + aoutSymbolValue, textSize); },
         loaderEntryOutside},
        {"entry on the last code byte", [=](Image& i) { setWord(i, at.symbols + aoutSymbolValue, textSize - 1); },
         loaderOk},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps one corruption from hiding or causing the result of
        // the next.
        Image image = base.image();
        c.corrupt(image);
        LoaderImage parts;
        EXPECT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), c.expected) << c.what;
    }
}

TEST(LoaderCheck, AnyBitOfTheMagicWordMatters)
{
    Image good = checkedImage().image();
    for (int bit = 0; bit < 32; bit++) {
        Image image = good;
        // The exclusive or flips exactly one bit, so each round differs from the valid word as
        // little as possible. A check of the low 16 bits alone would fail here from bit 16 on.
        setWord(image, aoutInfo, aoutMagic ^ (1u << bit));
        LoaderImage parts;
        EXPECT_EQ(loaderCheck(image.data(), (uint32_t)image.size(), &parts), loaderBadMagic) << "bit " << bit;
    }
}

}  // namespace
