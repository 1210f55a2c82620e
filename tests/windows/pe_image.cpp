// pe_image.cpp -- a bounds-checked reader of 32-bit PE headers, exports and imports.
#include "pe_image.h"

namespace {

// Holds references and copies nothing, so file, image and error have to outlive it. u16 and u32
// take file offsets and work at once; the functions that take an RVA need image.sections, so they
// fail until readSections has filled it.
struct Reader {
    const std::vector<uint8_t>& file;
    const PeImage& image;
    std::string& error;

    // Keeps the first message and returns false, so callers can return its result directly. For a
    // one-byte file the failed read is reported, and the later "no MZ header" does not replace it.
    bool fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    bool u16(uint32_t offset, uint16_t& v)
    {
        // Testing the offset first keeps the unsigned subtraction from wrapping. In a 10-byte file
        // offset 8 passes, since 2 bytes remain, and offset 9 fails.
        if (offset > file.size() || file.size() - offset < 2)
            return fail("read past the end of the file at " + std::to_string(offset));
        v = (uint16_t)(file[offset] | file[offset + 1] << 8);
        return true;
    }

    bool u32(uint32_t offset, uint32_t& v)
    {
        if (offset > file.size() || file.size() - offset < 4)
            return fail("read past the end of the file at " + std::to_string(offset));
        // Values are little-endian: bytes 78 56 34 12 give 0x12345678. Each byte is widened to
        // uint32_t first, so the top one is not shifted into the sign bit of an int.
        v = (uint32_t)file[offset] | (uint32_t)file[offset + 1] << 8 |
            (uint32_t)file[offset + 2] << 16 | (uint32_t)file[offset + 3] << 24;
        return true;
    }

    // File offset of RVA `address`, which must lie in a section's stored bytes.
    bool offsetOf(uint32_t address, uint32_t& offset)
    {
        for (const PeSection& s : image.sections) {
            // With a section at RVA 0x1000 stored at file offset 0x400, RVA 0x1010 gives 0x410.
            // Addresses in a section's zero-filled tail have no stored bytes and are refused.
            if (address >= s.address && address - s.address < s.fileSize) {
                offset = s.fileOffset + (address - s.address);
                return true;
            }
        }
        return fail("RVA " + std::to_string(address) + " lies in no section's stored bytes");
    }

    // Translates the address and then reads. On failure v is not assigned, so callers have to test
    // the result before using it.
    bool rva32(uint32_t address, uint32_t& v)
    {
        uint32_t offset;
        return offsetOf(address, offset) && u32(offset, v);
    }

    bool rva16(uint32_t address, uint16_t& v)
    {
        uint32_t offset;
        return offsetOf(address, offset) && u16(offset, v);
    }

    // Reads up to a zero byte, with the end of the file as the limit. An empty name is a success;
    // when the zero is missing, s keeps what was read although the call fails.
    bool string(uint32_t address, std::string& s)
    {
        uint32_t offset;
        if (!offsetOf(address, offset))
            return false;
        s.clear();
        for (uint32_t i = offset; i < file.size(); i++) {
            if (file[i] == 0)
                return true;
            s.push_back((char)file[i]);
        }
        return fail("unterminated name at RVA " + std::to_string(address));
    }
};

// Appends the sections in table order. This has to finish before exports or imports are read,
// because their addresses are resolved through the sections.
bool readSections(Reader& r, PeImage& image, uint32_t first, uint16_t count)
{
    for (uint16_t i = 0; i < count; i++) {
        uint32_t at = first + i * peSectionHeaderSize;
        if (at > r.file.size() || r.file.size() - at < peSectionHeaderSize)
            return r.fail("section table runs past the end of the file");
        PeSection s;
        // A name that fills the whole field has no terminating zero, so the loop stops at the
        // field size as well.
        for (uint32_t c = 0; c < peSectionNameSize && r.file[at + c] != 0; c++)
            s.name.push_back((char)r.file[at + c]);
        if (!r.u32(at + peSectionVirtualSize, s.virtualSize) || !r.u32(at + peSectionAddress, s.address) ||
            !r.u32(at + peSectionFileSize, s.fileSize) || !r.u32(at + peSectionFileOffset, s.fileOffset) ||
            !r.u32(at + peSectionCharacteristics, s.characteristics))
            return false;
        // For example, 0x1234 bytes of content stored as 0x1400 are cut back to 0x1234, so lookups
        // by offset or RVA do not match the padding. A virtual size of 0 says nothing about the
        // content and leaves the stored size alone.
        if (s.fileSize > s.virtualSize && s.virtualSize != 0)
            s.fileSize = s.virtualSize;  // the stored bytes beyond the virtual size are padding
        image.sections.push_back(s);
    }
    return true;
}

bool readExports(Reader& r, PeImage& image, uint32_t directory)
{
    uint32_t nameAddress, functions, names, functionTable, nameTable, ordinalTable;
    if (!r.rva32(directory + peExportName, nameAddress) || !r.rva32(directory + peExportOrdinalBase, image.ordinalBase) ||
        !r.rva32(directory + peExportFunctionCount, functions) || !r.rva32(directory + peExportNameCount, names) ||
        !r.rva32(directory + peExportFunctions, functionTable) || !r.rva32(directory + peExportNames, nameTable) ||
        !r.rva32(directory + peExportOrdinals, ordinalTable) || !r.string(nameAddress, image.exportName))
        return false;
    // Checked before the vector below is sized from the file's own count. Name indexes are 16 bits
    // wide, so slots above 0x10000 could not be named.
    if (functions > 0x10000 || names > functions)
        return r.fail("implausible export counts");
    image.exportSlots = functions;
    // The name table has its own order, so names are first gathered by address table slot and
    // matched with the addresses in the second loop.
    std::vector<std::string> slotNames(functions);
    for (uint32_t i = 0; i < names; i++) {
        uint32_t name;
        uint16_t index;
        // Entry i of the name table belongs with entry i of the ordinal table. The latter holds a
        // slot index without the base: index 0 with base 1 is ordinal 1.
        if (!r.rva32(nameTable + 4 * i, name) || !r.rva16(ordinalTable + 2 * i, index))
            return false;
        if (index >= functions)
            return r.fail("export name " + std::to_string(i) + " points past the address table");
        if (!r.string(name, slotNames[index]))
            return false;
    }
    for (uint32_t i = 0; i < functions; i++) {
        uint32_t address;
        if (!r.rva32(functionTable + 4 * i, address))
            return false;
        // A slot with neither address nor name is a gap in the numbering and is skipped, though
        // exportSlots still counts it. A named slot with address 0 is kept so that callers can see
        // it.
        if (address != 0 || !slotNames[i].empty())
            image.exports.push_back(PeExport{slotNames[i], image.ordinalBase + i, address});
    }
    return true;
}

bool readImports(Reader& r, PeImage& image, uint32_t directory)
{
    // The table has no count; it ends at a descriptor whose three fields are all zero. If that is
    // missing, the walk goes on until a read fails, and the whole call fails with it.
    for (uint32_t d = directory;; d += peImportDescriptorSize) {
        uint32_t lookup, name, bound;
        if (!r.rva32(d + peImportLookup, lookup) || !r.rva32(d + peImportName, name) ||
            !r.rva32(d + peImportAddresses, bound))
            return false;
        if (lookup == 0 && name == 0 && bound == 0)
            return true;
        PeImport import;
        if (!r.string(name, import.library))
            return false;
        // The lookup table keeps the names after binding; without one the address table has them.
        uint32_t table = lookup != 0 ? lookup : bound;
        for (uint32_t t = table;; t += 4) {
            uint32_t entry;
            if (!r.rva32(t, entry))
                return false;
            if (entry == 0)
                break;
            // With this flag set the entry is an ordinal in its low 16 bits. Otherwise it is the
            // RVA of a hint followed by the name, and the hint is stepped over.
            if (entry & peImportByOrdinal) {
                import.ordinals.push_back(entry & 0xFFFF);
                continue;
            }
            std::string function;
            if (!r.string(entry + peImportHintSize, function))
                return false;
            import.functions.push_back(function);
        }
        image.imports.push_back(import);
    }
}

}  // namespace

// Works from the fixed headers to the section table and then to the directories, each step using
// offsets found by the one before. On failure error holds the first cause and image may be partly
// filled, so callers should use image only after true.
bool peRead(const std::vector<uint8_t>& file, PeImage& image, std::string& error)
{
    image = PeImage{};
    error.clear();
    // The reader sees image through a reference, so sections added later by readSections are
    // visible to its RVA lookups.
    Reader r{file, image, error};
    uint16_t mz;
    uint32_t pe, signature;
    if (!r.u16(0, mz) || mz != peDosSignature)
        return r.fail("no MZ header");
    // The order of the conditions matters: pe is used as an offset only after it has been read.
    if (!r.u32(peDosNewHeader, pe) || !r.u32(pe, signature) || signature != peSignature)
        return r.fail("no PE signature");
    uint32_t coff = pe + peSignatureSize;
    uint16_t sectionCount, optionalSize;
    if (!r.u16(coff + peCoffMachine, image.machine) || !r.u16(coff + peCoffSectionCount, sectionCount) ||
        !r.u16(coff + peCoffOptionalSize, optionalSize) || !r.u16(coff + peCoffCharacteristics, image.characteristics))
        return false;
    uint32_t opt = coff + peCoffSize;
    uint32_t directoryCount;
    // The 64-bit form places later fields at different offsets, so the reads below hold only for
    // PE32.
    if (!r.u16(opt + peOptMagic, image.optionalMagic) || image.optionalMagic != peMagic32)
        return r.fail("not a PE32 optional header");
    if (!r.u32(opt + peOptEntry, image.entryPoint) || !r.u32(opt + peOptImageBase, image.imageBase) ||
        !r.u32(opt + peOptDirectoryCount, directoryCount))
        return false;
    // The section table starts after the optional header's stated size, which can vary with the
    // number of directories.
    if (!readSections(r, image, opt + optionalSize, sectionCount))
        return false;
    uint32_t exportAddress = 0, importAddress = 0;
    // A directory beyond the stated count does not exist, and reading it would pick up unrelated
    // bytes. Its address then stays 0, which means absent.
    if (directoryCount > peDirectoryExport &&
        !r.u32(opt + peOptDirectories + peDirectoryExport * peDirectorySize, exportAddress))
        return false;
    if (directoryCount > peDirectoryImport &&
        !r.u32(opt + peOptDirectories + peDirectoryImport * peDirectorySize, importAddress))
        return false;
    if (exportAddress != 0) {
        image.hasExports = true;
        if (!readExports(r, image, exportAddress))
            return false;
    }
    // A file without imports is a success, with image.imports left empty.
    return importAddress == 0 || readImports(r, image, importAddress);
}

// Looks up by address in memory, so a section's zero-filled tail counts as part of it, unlike in
// offsetOf. The pointer refers into image.sections and is good only while that vector is
// unchanged.
const PeSection* peSectionAt(const PeImage& image, uint32_t address)
{
    for (const PeSection& s : image.sections) {
        uint32_t extent = s.virtualSize != 0 ? s.virtualSize : s.fileSize;
        if (address >= s.address && address - s.address < extent)
            return &s;
    }
    return nullptr;
}

// Looks up by position in the file, using the stored size that readSections may have trimmed.
// Headers and section padding therefore belong to no section and give null.
const PeSection* peSectionAtOffset(const PeImage& image, uint32_t offset)
{
    for (const PeSection& s : image.sections)
        if (offset >= s.fileOffset && offset - s.fileOffset < s.fileSize)
            return &s;
    return nullptr;
}
