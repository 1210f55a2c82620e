// loader_fuzz.cpp -- the effect-object checker and relocator over arbitrary images.
//
// An image loaderCheck accepts must relocate without touching a byte outside its two
// segments: each segment is relocated into a heap copy of exactly its size, so a patched word
// that leaves it is an out-of-bounds write. The entry loaderFindEntry reports lies in the code.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "loader.h"

static void fuzzImportA(void) {}
static void fuzzImportB(void) {}

static const ImportBinding fuzzImports[] = {
    {1, fuzzImportA},
    {2, fuzzImportB},
    {0x00FFFFFF, fuzzImportA},  // the largest symbol number a record can hold
};

// A copy of size bytes in a block of its own; malloc(0) gives a block nothing may touch.
static uint8_t* fuzzCopy(const uint8_t* from, uint32_t size)
{
    uint8_t* block = static_cast<uint8_t*>(malloc(size));
    if (block == nullptr)
        abort();
    if (size != 0)
        memcpy(block, from, size);
    return block;
}

static bool fuzzWithin(const uint8_t* part, uint64_t size, const uint8_t* image, uint64_t imageSize)
{
    return part >= image && static_cast<uint64_t>(part - image) + size <= imageSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* image, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    LoaderImage parts;
    const LoaderFault fault = loaderCheck(image, static_cast<uint32_t>(size), &parts);
    if (fault < loaderOk || fault > loaderEntryOutside)
        abort();  // a result outside the documented faults
    if (fault != loaderOk)
        return 0;

    // Every part the check located lies inside the image.
    if (!fuzzWithin(parts.text, parts.textSize, image, size) ||
        !fuzzWithin(parts.data, parts.dataSize, image, size) ||
        !fuzzWithin(parts.textRelocs, 8ull * parts.textRelocCount, image, size) ||
        !fuzzWithin(parts.dataRelocs, 8ull * parts.dataRelocCount, image, size) ||
        !fuzzWithin(parts.symbols, 12ull * parts.symbolCount, image, size) ||
        !fuzzWithin(parts.strings, parts.stringsSize, image, size))
        abort();

    uint8_t* text = fuzzCopy(parts.text, parts.textSize);
    uint8_t* data = fuzzCopy(parts.data, parts.dataSize);
    const LoaderPlacement placement = {
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)),
        fuzzImports, sizeof fuzzImports / sizeof fuzzImports[0],
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fuzzImportB))};
    loaderRelocateText(&parts, &placement, text);
    loaderRelocateData(&parts, &placement, data);
    uint32_t entry = 0;
    if (loaderFindEntry(&parts, &entry) && entry >= parts.textSize)
        abort();  // the check refuses an entry outside the code
    free(text);
    free(data);
    return 0;
}
