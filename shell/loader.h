// loader.h -- checking and relocating an EffectObject into buffers it is given; no system calls.
#pragma once
#include <stdint.h>

extern "C" {

typedef void (*ImportFunction)(void);

// One row of a plug-in's ImportBinding table: symbol number -> function of the shell.
struct ImportBinding {
    uint32_t number;
    ImportFunction function;
};

// The parts of an image that loaderCheck found consistent.
struct LoaderImage {
    const uint8_t* text;        // code segment
    uint32_t textSize;          // a_text
    const uint8_t* data;        // initialised data segment
    uint32_t dataSize;          // a_data
    const uint8_t* textRelocs;  // code relocation records
    uint32_t textRelocCount;
    const uint8_t* dataRelocs;  // data relocation records
    uint32_t dataRelocCount;
    const uint8_t* symbols;
    uint32_t symbolCount;
    const uint8_t* strings;     // string table, size word included
    uint32_t stringsSize;
};

// Where the two blocks will live and what the external symbols bind to. Addresses are
// 32-bit: the object's words hold them.
struct LoaderPlacement {
    uint32_t textAddress;
    uint32_t dataAddress;
    const ImportBinding* imports;
    uint32_t importCount;
    uint32_t zeroStub;  // bound to every symbol number the table does not name
};

// Why loaderCheck refused an image.
enum LoaderFault {
    loaderOk = 0,
    loaderShort,            // the header or a part it sizes lies beyond the image
    loaderBadMagic,         // first word is not aoutMagic
    loaderBadBss,           // a_bss is not 0: the loader provides no uninitialised segment
    loaderBadTableSize,     // a_syms, a_trsize or a_drsize is not a whole number of entries
    loaderBadStrings,       // string table size word below 4 or beyond the image
    loaderWordOutside,      // a 4-byte relocation patches a word that leaves its segment
    loaderSymbolOutside,    // an external relocation names a symbol past the table
    loaderBadSegment,       // a local relocation names a segment other than 4 or 6
    loaderNameOutside,      // a symbol's name starts outside the string table's names
    loaderNameUnterminated, // a symbol's name runs to the end of the string table
    loaderEntryOutside      // a "_GetOperatorInfo" of type 5 lies outside the code segment
};

// Checks the image of `size` bytes and locates its parts. Only records with r_length 2 are
// checked, because only they are applied.
enum LoaderFault loaderCheck(const uint8_t* image, uint32_t size, struct LoaderImage* parts);

// Applies the code relocations to `text`, a copy of the code segment placed at
// placement->textAddress. Words are read from the image's code segment.
void loaderRelocateText(const struct LoaderImage* parts, const struct LoaderPlacement* placement,
                        uint8_t* text);

// Applies the data relocations to `data`, a copy of the data segment placed at
// placement->dataAddress. r_extern and r_pcrel are not consulted.
void loaderRelocateData(const struct LoaderImage* parts, const struct LoaderPlacement* placement,
                        uint8_t* data);

// The code offset of the last type-5 symbol named "_GetOperatorInfo" (the scan does not stop
// at a match); 0 when there is none, else 1.
int loaderFindEntry(const struct LoaderImage* parts, uint32_t* offset);

}  // extern "C"
