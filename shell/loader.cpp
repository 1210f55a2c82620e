// loader.cpp -- checks an EffectObject and relocates its segments into buffers it is given.
//
// Everything here works on memory handed in by the caller: the blocks' addresses arrive as
// numbers, so the arithmetic can be checked without taking memory from the system.
#include "loader.h"

#include "aout.h"

namespace {

// Names are scanned and compared here rather than with memchr and strcmp: a plug-in DLL imports
// from the C runtime only what its binding table forwards, and memcpy.
bool hasTerminator(const uint8_t* s, uint32_t size)
{
    for (uint32_t i = 0; i < size; i++)
        if (s[i] == 0)
            return true;
    return false;
}

bool sameName(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// One relocation record, unpacked.
struct Reloc {
    uint32_t address;  // r_address
    uint32_t symbol;   // r_symbolnum
    bool pcrel;
    bool external;
    uint32_t length;   // r_length
};

Reloc relocAt(const uint8_t* records, uint32_t index)
{
    const uint8_t* p = records + index * aoutRelocSize;
    uint32_t info = aoutRead32(p + 4);
    return Reloc{aoutRead32(p), info & aoutRelocSymbolMask, (info & aoutRelocPcrel) != 0,
                 (info & aoutRelocExtern) != 0, (info >> aoutRelocLengthShift) & aoutRelocLengthMask};
}

bool wordInside(uint32_t address, uint32_t segmentSize)
{
    return (uint64_t)address + 4 <= segmentSize;
}

bool isSegment(uint32_t segment)
{
    return segment == aoutSegmentText || segment == aoutSegmentData;
}

// Text records may be external (symbol index) or local (segment); data records are always
// read as local, whatever r_extern says.
LoaderFault checkRelocs(const uint8_t* records, uint32_t count, uint32_t segmentSize,
                        bool externAllowed, uint32_t symbolCount)
{
    for (uint32_t i = 0; i < count; i++) {
        Reloc r = relocAt(records, i);
        if (r.length != aoutRelocLengthWord)
            continue;  // skipped when applied, so never patched
        if (!wordInside(r.address, segmentSize))
            return loaderWordOutside;
        if (externAllowed && r.external) {
            if (r.symbol >= symbolCount)
                return loaderSymbolOutside;
        } else if (!isSegment(r.symbol)) {
            return loaderBadSegment;
        }
    }
    return loaderOk;
}

const char* symbolName(const LoaderImage* parts, uint32_t index)
{
    return (const char*)parts->strings + aoutRead32(parts->symbols + index * aoutSymbolSize);
}

bool isEntry(const LoaderImage* parts, uint32_t index)
{
    const uint8_t* s = parts->symbols + index * aoutSymbolSize;
    return s[aoutSymbolType] == aoutTypeExternalText &&
           sameName(symbolName(parts, index), AOUT_ENTRY_NAME);
}

LoaderFault checkSymbols(const LoaderImage* parts)
{
    for (uint32_t i = 0; i < parts->symbolCount; i++) {
        uint32_t strx = aoutRead32(parts->symbols + i * aoutSymbolSize + aoutSymbolStrx);
        if (strx < aoutStringsHeader || strx >= parts->stringsSize)
            return loaderNameOutside;
        if (!hasTerminator(parts->strings + strx, parts->stringsSize - strx))
            return loaderNameUnterminated;
    }
    // Names are now known to be terminated, so the entry test may compare them.
    for (uint32_t i = 0; i < parts->symbolCount; i++) {
        uint32_t value = aoutRead32(parts->symbols + i * aoutSymbolSize + aoutSymbolValue);
        if (isEntry(parts, i) && value >= parts->textSize)
            return loaderEntryOutside;
    }
    return loaderOk;
}

// Locates the parts from the header sizes; every size is checked against the image before
// anything it sizes is touched. 64-bit sums: the five sizes may add up past 4 GiB.
LoaderFault locate(const uint8_t* image, uint32_t size, LoaderImage* parts)
{
    if (size < aoutHeaderSize)
        return loaderShort;
    if (aoutRead32(image + aoutInfo) != aoutMagic)
        return loaderBadMagic;
    if (aoutRead32(image + aoutBss) != 0)
        return loaderBadBss;
    uint32_t text = aoutRead32(image + aoutText), data = aoutRead32(image + aoutData);
    uint32_t syms = aoutRead32(image + aoutSyms);
    uint32_t trsize = aoutRead32(image + aoutTrsize), drsize = aoutRead32(image + aoutDrsize);
    if (syms % aoutSymbolSize != 0 || trsize % aoutRelocSize != 0 || drsize % aoutRelocSize != 0)
        return loaderBadTableSize;
    uint64_t strings = (uint64_t)aoutHeaderSize + text + data + trsize + drsize + syms;
    if (strings + aoutStringsHeader > size)
        return loaderShort;
    uint32_t stringsSize = aoutRead32(image + strings);
    if (stringsSize < aoutStringsHeader || strings + stringsSize > size)
        return loaderBadStrings;

    parts->text = image + aoutHeaderSize;
    parts->textSize = text;
    parts->data = parts->text + text;
    parts->dataSize = data;
    parts->textRelocs = parts->data + data;
    parts->textRelocCount = trsize / aoutRelocSize;
    parts->dataRelocs = parts->textRelocs + trsize;
    parts->dataRelocCount = drsize / aoutRelocSize;
    parts->symbols = parts->dataRelocs + drsize;
    parts->symbolCount = syms / aoutSymbolSize;
    parts->strings = image + strings;
    parts->stringsSize = stringsSize;
    return loaderOk;
}

uint32_t bound(const LoaderPlacement* placement, uint32_t number)
{
    for (uint32_t i = 0; i < placement->importCount; i++)
        if (placement->imports[i].number == number)
            return (uint32_t)(uintptr_t)placement->imports[i].function;
    return placement->zeroStub;
}

// Where a local word points once the blocks are placed: W counts from the code segment's
// start, with the data segment at a_text.
uint32_t localTarget(const LoaderImage* parts, const LoaderPlacement* placement, uint32_t segment,
                     uint32_t word)
{
    return segment == aoutSegmentText ? placement->textAddress + word
                                      : placement->dataAddress + word - parts->textSize;
}

}  // namespace

LoaderFault loaderCheck(const uint8_t* image, uint32_t size, LoaderImage* parts)
{
    LoaderImage found;
    LoaderFault fault = locate(image, size, &found);
    if (fault == loaderOk)
        fault = checkRelocs(found.textRelocs, found.textRelocCount, found.textSize, true,
                            found.symbolCount);
    if (fault == loaderOk)
        fault = checkRelocs(found.dataRelocs, found.dataRelocCount, found.dataSize, false,
                            found.symbolCount);
    if (fault == loaderOk)
        fault = checkSymbols(&found);
    if (fault == loaderOk)
        *parts = found;
    return fault;
}

void loaderRelocateText(const LoaderImage* parts, const LoaderPlacement* placement, uint8_t* text)
{
    enum Kind { externalAbsolute, externalPcrel, localAbsolute, localPcrel };
    for (uint32_t i = 0; i < parts->textRelocCount; i++) {
        Reloc r = relocAt(parts->textRelocs, i);
        if (r.length != aoutRelocLengthWord)
            continue;
        uint32_t end = placement->textAddress + r.address + 4;  // where a displacement counts from
        uint32_t word = aoutRead32(parts->text + r.address);
        Kind kind = r.external ? (r.pcrel ? externalPcrel : externalAbsolute)
                               : (r.pcrel ? localPcrel : localAbsolute);
        uint32_t value;
        switch (kind) {
        case externalAbsolute:
            value = bound(placement, r.symbol);
            break;
        case externalPcrel:
            value = bound(placement, r.symbol) - end;
            break;
        case localAbsolute:
            value = localTarget(parts, placement, r.symbol, word);
            break;
        case localPcrel:
            // Both ends move with the code block, so a call between modules keeps its
            // stored displacement; a displacement into data changes by the blocks' distance.
            value = localTarget(parts, placement, r.symbol, word) - placement->textAddress;
            break;
        }
        aoutWrite32(text + r.address, value);
    }
}

void loaderRelocateData(const LoaderImage* parts, const LoaderPlacement* placement, uint8_t* data)
{
    for (uint32_t i = 0; i < parts->dataRelocCount; i++) {
        Reloc r = relocAt(parts->dataRelocs, i);
        if (r.length != aoutRelocLengthWord)
            continue;
        uint32_t word = aoutRead32(parts->data + r.address);
        aoutWrite32(data + r.address, localTarget(parts, placement, r.symbol, word));
    }
}

int loaderFindEntry(const LoaderImage* parts, uint32_t* offset)
{
    int found = 0;
    for (uint32_t i = 0; i < parts->symbolCount; i++) {
        if (isEntry(parts, i)) {
            *offset = aoutRead32(parts->symbols + i * aoutSymbolSize + aoutSymbolValue);
            found = 1;
        }
    }
    return found;
}
