// wipes_exports.cpp -- export tables of ELF and PE files.
//
// ELF: the defined global and weak symbols of the dynamic symbol table (.dynsym) with default
// or protected visibility. PE: the names and unnamed ordinals of the export directory.
// Fields are read as little-endian words at bounds-checked offsets.
#include "wipes_exports.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <set>

#include "wipes_binary_layout.h"
#include "wipes_error.h"

namespace {

class Bytes {
public:
    Bytes(const std::vector<unsigned char>& b, const std::string& name) : b_(b), name_(name) {}
    uint64_t word(uint64_t at, int size) const
    {
        if (at > b_.size() || static_cast<uint64_t>(size) > b_.size() - at)
            throw WipesError(name_, "is damaged: a table reaches beyond the end of the file");
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; i--)
            v = v << 8 | b_[static_cast<size_t>(at) + static_cast<size_t>(i)];
        return v;
    }
    uint32_t u16(uint64_t at) const { return static_cast<uint32_t>(word(at, 2)); }
    uint32_t u32(uint64_t at) const { return static_cast<uint32_t>(word(at, 4)); }
    std::string text(uint64_t at) const
    {
        std::string s;
        while (at < b_.size() && b_[static_cast<size_t>(at)] != 0 && s.size() < 4096)
            s.push_back(static_cast<char>(b_[static_cast<size_t>(at++)]));
        return s;
    }
    size_t size() const { return b_.size(); }

private:
    const std::vector<unsigned char>& b_;
    const std::string& name_;
};

// A table never holds more entries than this: a larger count is damage, not a table to walk.
const uint32_t exportsMaxEntries = 65536;

// The section table; each field of a header is read only when asked for.
struct ElfSections {
    const Bytes& f;
    const ElfLayout& l;
    uint64_t table;
    uint32_t entrySize;

    uint64_t header(uint32_t i) const { return table + static_cast<uint64_t>(i) * entrySize; }
    uint32_t type(uint32_t i) const { return f.u32(header(i) + elfSectionTypeOffset); }
    uint32_t link(uint32_t i) const { return f.u32(header(i) + l.sectionLink); }
    // sh_offset, sh_size or sh_entsize: a word of the class's size.
    uint64_t word(uint32_t i, uint32_t field) const { return f.word(header(i) + field, static_cast<int>(l.wordSize)); }
};

// The first section of the given symbol-table type: where its entries and its strings lie.
// A file has at most one table of each type, so only the first is read; walking every section
// that claims the type would let a few kilobytes of headers, all pointing at one table, cost
// the table's length for each of up to 65535 of them.
struct ElfSymbolTable {
    bool found;
    uint64_t offset, size, entrySize, strings;
};

ElfSymbolTable exportsElfFirstTable(const ElfSections& sections, uint32_t count, uint32_t type)
{
    uint32_t i = 0;
    while (i < count && sections.type(i) != type)
        i++;
    if (i == count)
        return {false, 0, 0, 0, 0};
    const ElfLayout& l = sections.l;
    return {true, sections.word(i, l.sectionOffset), sections.word(i, l.sectionSize),
            sections.word(i, l.sectionEntry), sections.word(sections.link(i), l.sectionOffset)};
}

// A dynamic symbol counts as an export when it is defined, global or weak, and visible.
bool exportsElfExported(const Bytes& f, const ElfLayout& l, uint64_t symbol)
{
    const uint32_t info = static_cast<uint32_t>(f.word(symbol + l.symbolInfo, 1));
    const uint32_t other = static_cast<uint32_t>(f.word(symbol + l.symbolOther, 1));
    const uint32_t section = f.u16(symbol + l.symbolSection);
    const uint32_t bind = info >> 4, type = info & 15, visibility = other & 3;
    if (section == elfSectionUndefined || type == elfTypeSection || type == elfTypeFile)
        return false;
    if (bind != elfBindGlobal && bind != elfBindWeak && bind != elfBindUnique)
        return false;
    return visibility != elfVisibilityHidden && visibility != elfVisibilityInternal;
}

// Throws unless the bytes of [offset, offset + size) lie in the file; what names the part.
void exportsWithin(const Bytes& f, uint64_t offset, uint64_t size, const std::string& what)
{
    if (offset > f.size() || size > f.size() - offset)
        throw WipesError("", "is damaged: " + what + " reaches beyond the end of the file (" +
                                 std::to_string(f.size()) + " bytes); it is truncated or not a whole plug-in");
}

// Every segment the loader maps and every section with contents lies inside the file: the
// loader maps a truncated file all the same, and the first touch of a missing page is a bus
// error.
void exportsElfWhole(const Bytes& f, const ElfLayout& l, const ElfSections& sections, uint32_t sectionCount)
{
    const int word = static_cast<int>(l.wordSize);
    const uint64_t programs = f.word(l.programTable, word);
    const uint32_t programSize = f.u16(l.programEntrySize), programCount = f.u16(l.programCount);
    for (uint32_t i = 0; i < programCount; i++) {
        const uint64_t header = programs + static_cast<uint64_t>(i) * programSize;
        exportsWithin(f, f.word(header + l.programOffset, word), f.word(header + l.programFileSize, word),
                      "segment " + std::to_string(i));
    }
    for (uint32_t i = 0; i < sectionCount; i++)
        if (sections.type(i) != elfSectionNoBits)
            exportsWithin(f, sections.word(i, l.sectionOffset), sections.word(i, l.sectionSize),
                          "section " + std::to_string(i));
}

std::vector<std::string> exportsElf(const Bytes& f)
{
    const ElfLayout& l = f.word(elfIdentClass, 1) == elfClass64 ? elfLayout64 : elfLayout32;
    if (f.word(elfIdentData, 1) != elfDataLittle)
        throw WipesError("", "big-endian ELF files are not read");
    const ElfSections sections{f, l, f.word(l.sectionTable, static_cast<int>(l.wordSize)), f.u16(l.sectionEntrySize)};
    const uint32_t count = f.u16(l.sectionCount);
    exportsElfWhole(f, l, sections, count);
    const ElfSymbolTable t = exportsElfFirstTable(sections, count, elfSymtabDynamic);
    if (!t.found)
        return {};
    if (t.entrySize < l.symbolSize)
        throw WipesError("", "is damaged: its dynamic symbol entries (sh_entsize " + std::to_string(t.entrySize) +
                                 ") are smaller than a symbol (" + std::to_string(l.symbolSize) + " bytes)");
    std::set<std::string> names;
    // Entry 0 is the undefined symbol every table starts with.
    for (uint64_t s = t.offset + t.entrySize; s + t.entrySize <= t.offset + t.size; s += t.entrySize)
        if (exportsElfExported(f, l, s))
            names.insert(f.text(t.strings + f.u32(s + elfSymbolNameOffset)));
    return std::vector<std::string>(names.begin(), names.end());
}

// The bytes of the named symbol in the symbol table (.symtab), read through the section that
// holds its address; empty when the file has no such symbol (or no table: it was stripped).
std::vector<unsigned char> exportsElfSymbolBytes(const Bytes& f, const std::vector<unsigned char>& bytes,
                                                 const std::string& wanted)
{
    const ElfLayout& l = f.word(elfIdentClass, 1) == elfClass64 ? elfLayout64 : elfLayout32;
    const int word = static_cast<int>(l.wordSize);
    const ElfSections sections{f, l, f.word(l.sectionTable, word), f.u16(l.sectionEntrySize)};
    const uint32_t count = f.u16(l.sectionCount);
    const ElfSymbolTable t = exportsElfFirstTable(sections, count, elfSymtabStatic);
    if (!t.found || t.entrySize < l.symbolSize)
        return {};
    for (uint64_t s = t.offset + t.entrySize; s + t.entrySize <= t.offset + t.size; s += t.entrySize) {
        if (f.text(t.strings + f.u32(s + elfSymbolNameOffset)) != wanted)
            continue;
        const uint64_t value = f.word(s + l.symbolValue, word), length = f.word(s + l.symbolBytes, word);
        const uint32_t home = f.u16(s + l.symbolSection);
        if (home == elfSectionUndefined || home >= count)
            return {};
        const uint64_t at = sections.word(home, l.sectionOffset) + (value - sections.word(home, l.sectionAddress));
        exportsWithin(f, at, length, "symbol " + wanted);
        return std::vector<unsigned char>(bytes.begin() + static_cast<long>(at),
                                          bytes.begin() + static_cast<long>(at + length));
    }
    return {};
}

std::vector<std::string> exportsPe(const Bytes& f)
{
    const uint32_t pe = f.u32(peDosNewHeader);
    if (f.u32(pe) != peSignature)
        throw WipesError("", "is an MZ file without PE header");
    const uint64_t coff = static_cast<uint64_t>(pe) + peSignatureSize;
    const uint32_t sections = f.u16(coff + peCoffSectionCount), optionalSize = f.u16(coff + peCoffOptionalSize);
    // Each name's address is looked up in the section table: the table stays short.
    if (sections > peMaxSections)
        throw WipesError("", "is damaged: it has " + std::to_string(sections) + " sections, more than " +
                                 std::to_string(peMaxSections));
    const uint64_t optional = coff + peCoffSize;
    const bool wide = f.u16(optional + peOptMagic) == peMagic64;
    const uint64_t directories = optional + (wide ? peOptDirectories64 : peOptDirectories);
    const uint32_t exportRva = f.u32(directories + peDirectoryExport * peDirectorySize);
    std::set<std::string> names;
    const uint64_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sections; i++) {
        const uint64_t s = table + static_cast<uint64_t>(peSectionHeaderSize) * i;
        exportsWithin(f, f.u32(s + peSectionFileOffset), f.u32(s + peSectionFileSize), "section " + std::to_string(i));
    }
    if (exportRva == 0)
        return {};
    auto fileOffset = [&](uint32_t rva) -> uint64_t {
        for (uint32_t i = 0; i < sections; i++) {
            const uint64_t s = table + static_cast<uint64_t>(peSectionHeaderSize) * i;
            const uint32_t va = f.u32(s + peSectionAddress), rawSize = f.u32(s + peSectionFileSize);
            const uint32_t raw = f.u32(s + peSectionFileOffset), virtualSize = f.u32(s + peSectionVirtualSize);
            const uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
            if (rva >= va && rva - va < span)
                return static_cast<uint64_t>(raw) + (rva - va);
        }
        throw WipesError("", "has an export table outside its sections");
    };
    const uint64_t dir = fileOffset(exportRva);
    const uint32_t base = f.u32(dir + peExportOrdinalBase), functions = f.u32(dir + peExportFunctionCount);
    const uint32_t named = f.u32(dir + peExportNameCount);
    const uint64_t nameTable = named ? fileOffset(f.u32(dir + peExportNames)) : 0;
    const uint64_t ordinalTable = named ? fileOffset(f.u32(dir + peExportOrdinals)) : 0;
    const uint64_t addressTable = functions ? fileOffset(f.u32(dir + peExportFunctions)) : 0;
    std::set<uint32_t> namedOrdinals;
    for (uint32_t i = 0; i < named && i < exportsMaxEntries; i++) {
        names.insert(f.text(fileOffset(f.u32(nameTable + 4ull * i))));
        namedOrdinals.insert(f.u16(ordinalTable + 2ull * i));
    }
    for (uint32_t i = 0; i < functions && i < exportsMaxEntries; i++)
        if (f.u32(addressTable + 4ull * i) != 0 && !namedOrdinals.count(i))
            names.insert(std::string("#").append(std::to_string(base + i)));
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

std::vector<std::string> exportsFromBytes(const std::vector<unsigned char>& bytes, const std::string& name)
{
    Bytes f(bytes, name);
    try {
        if (f.size() >= elfIdentSize && f.u32(0) == elfMagic)
            return exportsElf(f);
        if (f.size() >= peDosHeaderSize && f.u16(0) == peDosSignature)
            return exportsPe(f);
    } catch (const WipesError& e) {
        std::string what = e.what();
        throw WipesError(what.compare(0, name.size(), name) == 0 ? "" : name, what);
    }
    throw WipesError(name, "is neither an ELF shared object nor a PE DLL");
}

static std::vector<unsigned char> exportsRead(const std::string& path)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        throw WipesError(path, "cannot open: " + errorText(errno));
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(in);
    return bytes;
}

std::vector<std::string> exportsList(const std::string& path)
{
    return exportsFromBytes(exportsRead(path), path);
}

std::vector<unsigned char> exportsSymbolBytes(const std::string& path, const std::string& symbol)
{
    const std::vector<unsigned char> bytes = exportsRead(path);
    Bytes f(bytes, path);
    if (f.size() < elfIdentSize || f.u32(0) != elfMagic || f.word(elfIdentData, 1) != elfDataLittle)
        return {};
    return exportsElfSymbolBytes(f, bytes, symbol);
}
