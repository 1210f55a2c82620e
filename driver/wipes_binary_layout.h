// wipes_binary_layout.h -- where the fields read from plug-in files lie: the ELF file, section
// and symbol headers, and the PE headers, section table, export directory and import
// descriptors. Offsets are in bytes from the start of the structure named in each group.
#pragma once
#include <stdint.h>

// ---------------------------------------------------------------------------------------
// ELF

enum : uint32_t {
    elfMagic = 0x464C457F,  // "\x7FELF", the file's first four bytes as a little-endian word
    elfIdentClass = 4,      // e_ident[EI_CLASS]
    elfClass64 = 2,         // ELFCLASS64
    elfIdentData = 5,       // e_ident[EI_DATA]
    elfDataLittle = 1,      // ELFDATA2LSB
    elfIdentSize = 16,      // e_ident, the smallest file worth reading
    elfSectionTypeOffset = 4,  // sh_type, in both classes
    elfSymbolNameOffset = 0,   // st_name, in both classes

    elfSymtabDynamic = 11,  // SHT_DYNSYM
    elfSectionNoBits = 8,   // SHT_NOBITS: a section that takes no room in the file (.bss)
    elfSymtabStatic = 2,    // SHT_SYMTAB: every symbol, local ones too (unless stripped)
    elfBindGlobal = 1,      // STB_GLOBAL, ...
    elfBindWeak = 2,
    elfBindUnique = 10,
    elfTypeSection = 3,     // STT_SECTION
    elfTypeFile = 4,        // STT_FILE
    elfVisibilityInternal = 1,
    elfVisibilityHidden = 2,
    elfSectionUndefined = 0,  // SHN_UNDEF
};

// The fields that sit at different offsets, and have different sizes, in the two classes.
struct ElfLayout {
    uint32_t wordSize;  // addresses, file offsets and sizes
    // file header: e_shoff, e_shentsize, e_shnum
    uint32_t sectionTable, sectionEntrySize, sectionCount;
    // section header: sh_offset, sh_size, sh_link, sh_entsize
    uint32_t sectionOffset, sectionSize, sectionLink, sectionEntry;
    // symbol: st_info, st_other, st_shndx, and the size of one symbol
    uint32_t symbolInfo, symbolOther, symbolSection, symbolSize;
    // file header: e_phoff, e_phentsize, e_phnum; program header: p_offset, p_filesz
    uint32_t programTable, programEntrySize, programCount;
    uint32_t programOffset, programFileSize;
    // section header: sh_addr; symbol: st_value, st_size (the bytes the symbol names)
    uint32_t sectionAddress, symbolValue, symbolBytes;
};

inline constexpr ElfLayout elfLayout32 = {4,    0x20, 0x2E, 0x30, 0x10, 0x14, 0x18, 0x24, 12,   13, 14,
                                          16,   0x1C, 0x2A, 0x2C, 0x04, 0x10, 0x0C, 4,    8};
inline constexpr ElfLayout elfLayout64 = {8,    0x28, 0x3A, 0x3C, 0x18, 0x20, 0x28, 0x38, 4,    5,  6,
                                          24,   0x20, 0x36, 0x38, 0x08, 0x20, 0x10, 8,    16};

// ---------------------------------------------------------------------------------------
// PE

enum : uint32_t {
    peDosSignature = 0x5A4D,   // "MZ", the file's first two bytes
    peDosHeaderSize = 64,      // the MS-DOS header, the smallest file worth reading
    peDosNewHeader = 0x3C,     // e_lfanew: the file offset of the PE signature
    peSignature = 0x00004550,  // "PE\0\0"
    peSignatureSize = 4,       // the COFF file header follows it

    // COFF file header
    peCoffMachine = 0,
    peCoffSectionCount = 2,
    peCoffOptionalSize = 16,
    peCoffCharacteristics = 18,
    peCoffSize = 20,  // the optional header follows it

    // optional header
    peOptMagic = 0,
    peOptEntry = 16,
    peOptImageBase = 28,          // PE32 only
    peOptDirectoryCount = 92,     // PE32
    peOptDirectories = 96,        // PE32
    peOptDirectories64 = 112,     // PE32+
    peMagic32 = 0x010B,           // PE32
    peMagic64 = 0x020B,           // PE32+
    peDirectorySize = 8,          // RVA and size
    peDirectoryExport = 0,        // index of the export table's directory
    peDirectoryImport = 1,        // index of the import table's directory

    // section header, one per section after the optional header
    peSectionNameSize = 8,
    peSectionVirtualSize = 8,
    peSectionAddress = 12,        // RVA
    peSectionFileSize = 16,
    peSectionFileOffset = 20,
    peSectionCharacteristics = 36,
    peSectionHeaderSize = 40,
    peMaxSections = 96,           // the most sections the Windows loader takes

    // export directory
    peExportName = 12,            // RVA of the library's name
    peExportOrdinalBase = 16,
    peExportFunctionCount = 20,   // entries of the address table
    peExportNameCount = 24,       // entries of the name and ordinal tables
    peExportFunctions = 28,       // RVA of the address table, 32-bit RVAs
    peExportNames = 32,           // RVA of the name table, 32-bit RVAs
    peExportOrdinals = 36,        // RVA of the ordinal table, 16-bit indexes
    peExportDirectorySize = 40,

    // import descriptor, a table of them ended by one of zeros
    peImportLookup = 0,           // RVA of the lookup table
    peImportName = 12,            // RVA of the library's name
    peImportAddresses = 16,       // RVA of the address table
    peImportDescriptorSize = 20,
    peImportByOrdinal = 0x80000000u,  // a lookup entry with this bit holds an ordinal
    peImportHintSize = 2,         // a name entry's 16-bit hint, before the name
};
