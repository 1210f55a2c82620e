// coff.cpp -- reads i386 COFF objects and ar archives into plain records.
#include "coff.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Sizes of the records as they lie in the file. Symbols take 18 bytes and relocations 10, which a
// padded C++ struct would not match, so fields are read by byte offset.
enum : uint32_t {
    fileHeaderSize = 20,
    sectionHeaderSize = 40,
    symbolSize = 18,
    relocSize = 10,
    machineI386 = 0x014C
};

uint16_t read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p)
{
    // Assembled byte by byte, so neither host byte order nor the alignment of p matters. The casts
    // keep p[3] << 24 out of the sign bit of an int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool inside(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t size)
{
    // The 64-bit parameters keep two 32-bit file values from wrapping: 0xFFFFFFF0 + 0x20 stays
    // above 4 GiB and is refused instead of becoming 0x10.
    return offset + size <= bytes.size();
}

// A name from the string table: zero-terminated, or cut at the table's end.
bool stringAt(const std::vector<uint8_t>& bytes, uint64_t table, uint32_t tableSize, uint32_t offset,
              std::string* out)
{
    // Offsets count from the table's start, whose first 4 bytes are its length word, so no name
    // can begin below 4. A table size of 0 refuses each offset.
    if (offset < 4 || offset >= tableSize)
        return false;
    const char* begin = (const char*)bytes.data() + table + offset;
    *out = std::string(begin, strnlen(begin, tableSize - offset));
    return true;
}

// An 8-byte name field: inline, padded with zeros, or (for symbols) four zero bytes and an
// offset, or (for sections) "/" and a decimal offset.
std::string shortName(const uint8_t* p)
{
    // A name that fills all 8 bytes has no terminator, hence the bounded length.
    return std::string((const char*)p, strnlen((const char*)p, 8));
}

// Context shared by the parsing helpers. The string table fields must be set before any long name
// is looked up; fail() returns false so that callers can report and leave in one statement.
struct Reader {
    const std::vector<uint8_t>& bytes;
    const std::string& name;
    std::string* error;
    uint64_t strings = 0;
    uint32_t stringsSize = 0;

    bool fail(const std::string& what)
    {
        *error = name + ": " + what;
        return false;
    }
};

bool readSymbols(Reader& r, uint32_t table, uint32_t count, CoffObject* object)
{
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* p = r.bytes.data() + table + i * symbolSize;
        CoffSymbol s;
        // Four zero bytes mark a long name; the next four hold its string table offset.
        if (read32(p) == 0) {
            if (!stringAt(r.bytes, r.strings, r.stringsSize, read32(p + 4), &s.name))
                return r.fail("symbol name outside the string table");
        } else {
            s.name = shortName(p);
        }
        s.value = read32(p + 8);
        s.section = (int16_t)read16(p + 12);
        s.storageClass = p[16];
        uint8_t aux = p[17];
        // Since i < count, the subtraction cannot wrap. With count 5 and i 3 one slot is left, so
        // aux 2 is refused.
        if (aux > count - 1 - i)
            return r.fail("auxiliary records run past the symbol table");
        object->symbols.push_back(s);
        // A section symbol's auxiliary record carries the COMDAT selection (byte 14) and, for
        // associative sections, the section followed (bytes 12..13).
        if (aux > 0 && s.storageClass == coffClassStatic && s.section > 0 &&
            (size_t)s.section <= object->sections.size()) {
            // Section numbers start at 1, the vector at 0.
            CoffSection& sec = object->sections[s.section - 1];
            const uint8_t* a = p + symbolSize;
            // Other static symbols may live in the same section; the matching name picks out the
            // section symbol. Once a nonzero selection is stored, later matches leave it alone.
            if ((sec.characteristics & coffScnComdat) && sec.comdatSelection == 0 && s.name == sec.name) {
                sec.comdatSelection = a[14];
                sec.comdatAssociate = read16(a + 12);
            }
        }
        for (uint8_t k = 0; k < aux; k++) {
            CoffSymbol slot;
            slot.auxiliary = true;
            object->symbols.push_back(slot);
        }
        // Steps over the auxiliary records; the loop's own increment steps over the symbol itself.
        i += aux;
    }
    return true;
}

bool readSection(Reader& r, const uint8_t* h, CoffSection* sec)
{
    sec->name = shortName(h);
    // "/4" means the name at offset 4, the first position after the table's length word. A lone
    // "/" is kept as a literal name.
    if (sec->name.size() > 1 && sec->name[0] == '/') {
        uint32_t offset = (uint32_t)strtoul(sec->name.c_str() + 1, nullptr, 10);
        if (!stringAt(r.bytes, r.strings, r.stringsSize, offset, &sec->name))
            return r.fail("section name outside the string table");
    }
    uint32_t rawSize = read32(h + 16), rawPointer = read32(h + 20);
    uint32_t relocPointer = read32(h + 24);
    uint16_t relocCount = read16(h + 32);
    sec->characteristics = read32(h + 36);
    uint32_t align = (sec->characteristics >> coffScnAlignShift) & coffScnAlignMask;
    // A field of 5 gives 1 << 4 = 16 bytes, and 1 gives 1 byte, so the result is at least 1, as
    // alignUp's division needs.
    sec->alignment = align == 0 ? 16 : 1u << (align - 1);  // no alignment given: GNU ld uses 16
    // With this flag the 16-bit count in the header is not the real number, so the section is
    // refused rather than read with part of its relocations.
    if (sec->characteristics & coffScnRelocOverflow)
        return r.fail("section " + sec->name + " has more than 65535 relocations");
    // Checked before the raw pointer is used, because such a section has a size but no bytes in
    // the file.
    if (sec->characteristics & coffScnUninitialized) {
        sec->bytes.assign(rawSize, 0);
    } else {
        if (!inside(r.bytes, rawPointer, rawSize))
            return r.fail("section " + sec->name + " lies outside the file");
        sec->bytes.assign(r.bytes.begin() + rawPointer, r.bytes.begin() + rawPointer + rawSize);
    }
    if (!inside(r.bytes, relocPointer, (uint64_t)relocCount * relocSize))
        return r.fail("relocations of " + sec->name + " lie outside the file");
    for (uint32_t i = 0; i < relocCount; i++) {
        const uint8_t* p = r.bytes.data() + relocPointer + i * relocSize;
        sec->relocs.push_back(CoffReloc{read32(p), read32(p + 4), read16(p + 8)});
    }
    return true;
}

}  // namespace

bool coffRead(const std::vector<uint8_t>& bytes, const std::string& name, CoffObject* object,
              std::string* error)
{
    Reader r{bytes, name, error};
    if (bytes.size() < fileHeaderSize)
        return r.fail("too short for a COFF object");
    const uint8_t* h = bytes.data();
    if (read16(h) != machineI386)
        return r.fail("not an i386 COFF object");
    uint32_t sections = read16(h + 2), symbolTable = read32(h + 8), symbols = read32(h + 12);
    uint32_t optional = read16(h + 16);
    // The extra 4 bytes cover the string table's length word, which is read just below. Ten
    // symbols at 1000 put that word at 1180.
    if (!inside(bytes, symbolTable, (uint64_t)symbols * symbolSize + 4))
        return r.fail("symbol table lies outside the file");
    r.strings = symbolTable + (uint64_t)symbols * symbolSize;
    // The length counts its own 4 bytes, so it spans the table from r.strings onwards.
    r.stringsSize = read32(bytes.data() + r.strings);
    if (!inside(bytes, r.strings, r.stringsSize))
        return r.fail("string table lies outside the file");
    // Section headers follow the optional header, whose size comes from the file header.
    uint64_t headers = fileHeaderSize + optional;
    if (!inside(bytes, headers, (uint64_t)sections * sectionHeaderSize))
        return r.fail("section headers lie outside the file");

    object->name = name;
    // Sections are replaced here, but readSymbols appends. The object must arrive with no symbols,
    // or relocation indices would be shifted.
    object->sections.assign(sections, CoffSection());
    for (uint32_t i = 0; i < sections; i++)
        if (!readSection(r, bytes.data() + headers + i * sectionHeaderSize, &object->sections[i]))
            return false;
    // Runs after the sections, since it compares section names and flags and stores COMDAT data
    // into them.
    return readSymbols(r, symbolTable, symbols, object);
}

bool coffReadArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveMember>* members,
                     std::string* error)
{
    static const char magic[] = "!<arch>\n";
    const size_t headerSize = 60;
    if (bytes.size() < 8 || memcmp(bytes.data(), magic, 8) != 0) {
        *error = "not an ar archive";
        return false;
    }
    std::string longNames;
    size_t at = 8;
    while (at + headerSize <= bytes.size()) {
        const char* h = (const char*)bytes.data() + at;
        std::string field(h, 16);
        // The size is decimal text in a 10-byte field without a terminator; the copy gives strtoul
        // one.
        size_t size = strtoul(std::string(h + 48, 10).c_str(), nullptr, 10);
        size_t body = at + headerSize;
        if (body + size > bytes.size()) {
            *error = "archive member runs past the end of the archive";
            return false;
        }
        // Cuts the padding blanks. For an all-blank field npos + 1 is 0, which leaves an empty
        // name.
        std::string memberName = field.substr(0, field.find_last_not_of(' ') + 1);
        size_t skip = 0;  // BSD names stored at the start of the body
        if (memberName == "/" || memberName == "/SYM64/" || memberName == "__.SYMDEF") {
            memberName.clear();  // symbol index
        } else if (memberName == "//") {
            // GNU ar keeps long names in this member, so it must come before the members that
            // refer to it by "/offset".
            longNames.assign((const char*)bytes.data() + body, size);
            memberName.clear();
        } else if (memberName.size() > 1 && memberName[0] == '/') {
            size_t offset = strtoul(memberName.c_str() + 1, nullptr, 10);
            // Each long name ends at a newline; if none is found, substr takes the rest of the
            // table.
            size_t end = longNames.find('\n', offset);
            memberName = offset < longNames.size() ? longNames.substr(offset, end - offset) : "?";
        } else if (memberName.compare(0, 3, "#1/") == 0) {
            skip = strtoul(memberName.c_str() + 3, nullptr, 10);
            memberName.assign((const char*)bytes.data() + body, strnlen((const char*)bytes.data() + body, skip));
        }
        // GNU ar ends names with a slash, both in the header field and in the long name table:
        // "a.o/" becomes "a.o".
        if (!memberName.empty() && memberName.back() == '/')
            memberName.pop_back();
        if (!memberName.empty() && skip <= size)
            members->push_back(ArchiveMember{memberName, std::vector<uint8_t>(bytes.begin() + body + skip,
                                                                            bytes.begin() + body + size)});
        // Members start at even offsets: a 5-byte body is followed by one padding byte.
        at = body + size + (size & 1);
    }
    return true;
}
