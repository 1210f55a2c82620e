// pe_image.h -- reads the parts of a 32-bit PE file (DLL or program) that the plug-in contract
// tests check: machine and flags, sections, the export table and the import table.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "wipes_binary_layout.h"

struct PeSection {
    std::string name;
    uint32_t address;      // RVA
    uint32_t virtualSize;
    uint32_t fileOffset;
    uint32_t fileSize;
    uint32_t characteristics;  // IMAGE_SCN_* bits
};

struct PeExport {
    std::string name;  // empty for an export by ordinal only
    uint32_t ordinal;  // biased: ordinal base + index in the address table
    uint32_t address;  // RVA
};

struct PeImport {
    std::string library;                 // as the import directory names it
    std::vector<std::string> functions;  // imported by name, in table order
    std::vector<uint32_t> ordinals;      // imported by ordinal
};

struct PeImage {
    uint16_t machine = 0;
    uint16_t characteristics = 0;  // IMAGE_FILE_* bits
    uint16_t optionalMagic = 0;    // peMagic32 for PE32
    uint32_t entryPoint = 0;       // RVA
    uint32_t imageBase = 0;
    std::vector<PeSection> sections;
    bool hasExports = false;
    std::string exportName;   // the library name the export directory records
    uint32_t ordinalBase = 0;
    uint32_t exportSlots = 0; // entries in the export address table, used or not
    std::vector<PeExport> exports;
    std::vector<PeImport> imports;
};

enum : uint16_t {
    peMachineI386 = 0x014C,
    peFileDll = 0x2000
};

enum : uint32_t {
    peSectionCode = 0x00000020,
    peSectionInitialisedData = 0x00000040,
    peSectionExecute = 0x20000000,
    peSectionRead = 0x40000000,
    peSectionWrite = 0x80000000
};

// Parses `file`; on a malformed file returns false and says why in `error`.
bool peRead(const std::vector<uint8_t>& file, PeImage& image, std::string& error);

// The section holding RVA `address`, or null.
const PeSection* peSectionAt(const PeImage& image, uint32_t address);

// The section holding file offset `offset`, or null.
const PeSection* peSectionAtOffset(const PeImage& image, uint32_t offset);
