// coff.h -- reading i386 COFF objects (as i686-w64-mingw32-g++ writes them) and ar archives.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// Relocation types of i386 COFF that objconv understands; the addend is stored in place.
enum : uint16_t {
    coffRelocDir32 = 0x0006,  // IMAGE_REL_I386_DIR32: S + A
    coffRelocRel32 = 0x0014   // IMAGE_REL_I386_REL32: S + A - (P + 4)
};

// Section characteristics that objconv looks at.
enum : uint32_t {
    coffScnUninitialized = 0x00000080,  // IMAGE_SCN_CNT_UNINITIALIZED_DATA: no bytes in the file
    coffScnComdat = 0x00001000,         // IMAGE_SCN_LNK_COMDAT
    coffScnAlignShift = 20,             // IMAGE_SCN_ALIGN_*: log2(alignment) + 1 in bits 20..23
    coffScnAlignMask = 0xF,
    coffScnRelocOverflow = 0x01000000   // IMAGE_SCN_LNK_NRELOC_OVFL
};

// Storage classes and special section numbers.
enum : uint8_t {
    coffClassExternal = 2,
    coffClassStatic = 3,
    coffClassWeakExternal = 105
};
enum : int16_t { coffSectionUndefined = 0, coffSectionAbsolute = -1, coffSectionDebug = -2 };

// COMDAT selection of a section, from its section symbol's auxiliary record.
enum : uint8_t { coffComdatAssociative = 5 };

struct CoffReloc {
    uint32_t address;  // offset in the section of the field patched
    uint32_t symbol;   // index into the object's symbol table
    uint16_t type;
};

struct CoffSection {
    std::string name;
    uint32_t characteristics = 0;
    uint32_t alignment = 1;       // bytes
    std::vector<uint8_t> bytes;   // zeros for uninitialised sections
    std::vector<CoffReloc> relocs;
    uint8_t comdatSelection = 0;  // 0 when not COMDAT
    int32_t comdatAssociate = 0;  // section number an associative COMDAT follows
};

// One symbol table slot. Auxiliary slots are kept (marked) so that relocation indices work.
struct CoffSymbol {
    std::string name;
    uint32_t value = 0;
    int16_t section = 0;  // 1-based section number, or a special value above
    uint8_t storageClass = 0;
    bool auxiliary = false;
};

struct CoffObject {
    std::string name;  // for messages
    std::vector<CoffSection> sections;
    std::vector<CoffSymbol> symbols;
};

// Parses one object; false with a message when the bytes are not an i386 COFF object.
bool coffRead(const std::vector<uint8_t>& bytes, const std::string& name, CoffObject* object,
              std::string* error);

struct ArchiveMember {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Splits a GNU or BSD style ar archive into its members, index members left out.
bool coffReadArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveMember>* members,
                     std::string* error);
