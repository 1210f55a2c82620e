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

enum {
    elfSymtabDynamic = 11,  // SHT_DYNSYM
    elfBindGlobal = 1,
    elfBindWeak = 2,
    elfBindUnique = 10,
    elfTypeSection = 3,
    elfTypeFile = 4,
    elfVisibilityHidden = 2,
    elfVisibilityInternal = 1,
};

std::vector<std::string> exportsElf(const Bytes& f)
{
    const bool wide = f.word(4, 1) == 2;  // ELFCLASS64
    if (f.word(5, 1) != 1)
        throw WipesError("", "big-endian ELF files are not read");
    const int addr = wide ? 8 : 4;
    const uint64_t shoff = f.word(wide ? 0x28 : 0x20, addr);
    const uint32_t shentsize = f.u16(wide ? 0x3A : 0x2E);
    const uint32_t shnum = f.u16(wide ? 0x3C : 0x30);
    // Section header fields: sh_type at 4; sh_offset, sh_size, sh_link, sh_entsize after it.
    auto section = [&](uint32_t i, int field) -> uint64_t {
        uint64_t s = shoff + static_cast<uint64_t>(i) * shentsize;
        switch (field) {
        case 0: return f.u32(s + 4);                                  // type
        case 1: return f.word(s + (wide ? 0x18 : 0x10), addr);        // offset
        case 2: return f.word(s + (wide ? 0x20 : 0x14), addr);        // size
        case 3: return f.u32(s + (wide ? 0x28 : 0x18));               // link
        default: return f.word(s + (wide ? 0x38 : 0x24), addr);       // entsize
        }
    };
    std::set<std::string> names;
    for (uint32_t i = 0; i < shnum; i++) {
        if (section(i, 0) != elfSymtabDynamic)
            continue;
        const uint64_t offset = section(i, 1), size = section(i, 2), entsize = section(i, 4);
        const uint64_t strings = section(static_cast<uint32_t>(section(i, 3)), 1);
        if (entsize == 0)
            continue;
        for (uint64_t s = offset + entsize; s + entsize <= offset + size; s += entsize) {
            // Elf32_Sym: name, value, size, info, other, shndx; Elf64_Sym: name, info, other, shndx, ...
            uint32_t name = f.u32(s);
            uint32_t info = static_cast<uint32_t>(f.word(s + (wide ? 4 : 12), 1));
            uint32_t other = static_cast<uint32_t>(f.word(s + (wide ? 5 : 13), 1));
            uint32_t shndx = f.u16(s + (wide ? 6 : 14));
            uint32_t bind = info >> 4, type = info & 15, visibility = other & 3;
            if (shndx == 0 || type == elfTypeSection || type == elfTypeFile)
                continue;
            if (bind != elfBindGlobal && bind != elfBindWeak && bind != elfBindUnique)
                continue;
            if (visibility == elfVisibilityHidden || visibility == elfVisibilityInternal)
                continue;
            names.insert(f.text(strings + name));
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<std::string> exportsPe(const Bytes& f)
{
    const uint32_t pe = f.u32(0x3C);
    if (f.u32(pe) != 0x00004550)  // "PE\0\0"
        throw WipesError("", "is an MZ file without PE header");
    const uint32_t sections = f.u16(pe + 6), optionalSize = f.u16(pe + 20);
    const uint64_t optional = pe + 24;
    const bool wide = f.u16(optional) == 0x20B;  // PE32+
    const uint64_t directories = optional + (wide ? 112 : 96);
    const uint32_t exportRva = f.u32(directories);
    std::set<std::string> names;
    if (exportRva == 0)
        return {};
    const uint64_t table = optional + optionalSize;
    auto fileOffset = [&](uint32_t rva) -> uint64_t {
        for (uint32_t i = 0; i < sections; i++) {
            uint64_t s = table + 40ull * i;
            uint32_t va = f.u32(s + 12), rawSize = f.u32(s + 16), raw = f.u32(s + 20);
            uint32_t virtualSize = f.u32(s + 8);
            uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
            if (rva >= va && rva - va < span)
                return static_cast<uint64_t>(raw) + (rva - va);
        }
        throw WipesError("", "has an export table outside its sections");
    };
    const uint64_t dir = fileOffset(exportRva);
    const uint32_t base = f.u32(dir + 16), functions = f.u32(dir + 20), named = f.u32(dir + 24);
    const uint64_t nameTable = named ? fileOffset(f.u32(dir + 32)) : 0;
    const uint64_t ordinalTable = named ? fileOffset(f.u32(dir + 36)) : 0;
    const uint64_t addressTable = functions ? fileOffset(f.u32(dir + 28)) : 0;
    std::set<uint32_t> namedOrdinals;
    for (uint32_t i = 0; i < named && i < 65536; i++) {
        names.insert(f.text(fileOffset(f.u32(nameTable + 4ull * i))));
        namedOrdinals.insert(f.u16(ordinalTable + 2ull * i));
    }
    for (uint32_t i = 0; i < functions && i < 65536; i++)
        if (f.u32(addressTable + 4ull * i) != 0 && !namedOrdinals.count(i))
            names.insert(std::string("#").append(std::to_string(base + i)));
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

std::vector<std::string> exportsFromBytes(const std::vector<unsigned char>& bytes, const std::string& name)
{
    Bytes f(bytes, name);
    try {
        if (f.size() >= 16 && f.u32(0) == 0x464C457F)  // "\x7FELF"
            return exportsElf(f);
        if (f.size() >= 64 && f.u16(0) == 0x5A4D)  // "MZ"
            return exportsPe(f);
    } catch (const WipesError& e) {
        std::string what = e.what();
        throw WipesError(what.compare(0, name.size(), name) == 0 ? "" : name, what);
    }
    throw WipesError(name, "is neither an ELF shared object nor a PE DLL");
}

std::vector<std::string> exportsList(const std::string& path)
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
    return exportsFromBytes(bytes, path);
}
