// exports_test.cpp -- the export readers on small hand-made ELF and PE files: what they list,
// and the damaged tables they refuse before walking them.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "wipes_binary_layout.h"
#include "wipes_error.h"
#include "wipes_exports.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Names = std::vector<std::string>;

void put(Bytes& b, size_t at, uint32_t value, int size)
{
    if (b.size() < at + size)
        b.resize(at + size, 0);
    for (int i = 0; i < size; i++)
        b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A 32-bit ELF file with one string table and one dynamic symbol table per entry of tables,
// each holding the null symbol and one defined global function per name; entrySize is the
// tables' sh_entsize.
Bytes elfFile(const std::vector<Names>& tables, uint32_t entrySize = 16)
{
    const uint32_t header = 64, sectionSize = 40;
    Bytes b(header, 0);
    put(b, 0, elfMagic, 4);
    b[elfIdentClass] = 1;
    b[elfIdentData] = elfDataLittle;

    const uint32_t strings = static_cast<uint32_t>(b.size());
    b.push_back(0);
    std::vector<std::vector<uint32_t>> nameOffsets;
    for (const Names& names : tables) {
        nameOffsets.emplace_back();
        for (const std::string& n : names) {
            nameOffsets.back().push_back(static_cast<uint32_t>(b.size()) - strings);
            b.insert(b.end(), n.begin(), n.end());
            b.push_back(0);
        }
    }
    const uint32_t stringsSize = static_cast<uint32_t>(b.size()) - strings;
    std::vector<uint32_t> tableAt;
    for (const std::vector<uint32_t>& offsets : nameOffsets) {
        tableAt.push_back(static_cast<uint32_t>(b.size()));
        b.resize(b.size() + 16, 0);  // the null symbol
        for (uint32_t name : offsets) {
            const size_t s = b.size();
            put(b, s, name, 4);
            put(b, s + 12, 0x12, 1);  // STB_GLOBAL, STT_FUNC
            put(b, s + 14, 1, 2);     // defined in section 1
        }
    }

    const uint32_t table = static_cast<uint32_t>(b.size());
    const uint32_t count = 2 + static_cast<uint32_t>(tables.size());
    b.resize(table + count * sectionSize, 0);
    auto section = [&](uint32_t i, uint32_t type, uint32_t offset, uint32_t size, uint32_t link, uint32_t entry) {
        const uint32_t s = table + i * sectionSize;
        put(b, s + elfSectionTypeOffset, type, 4);
        put(b, s + elfLayout32.sectionOffset, offset, 4);
        put(b, s + elfLayout32.sectionSize, size, 4);
        put(b, s + elfLayout32.sectionLink, link, 4);
        put(b, s + elfLayout32.sectionEntry, entry, 4);
    };
    section(1, 3, strings, stringsSize, 0, 0);  // SHT_STRTAB
    for (uint32_t t = 0; t < tables.size(); t++)
        section(2 + t, elfSymtabDynamic, tableAt[t], 16 * (1 + static_cast<uint32_t>(tables[t].size())), 1,
                entrySize);
    put(b, elfLayout32.sectionTable, table, 4);
    put(b, elfLayout32.sectionEntrySize, sectionSize, 2);
    put(b, elfLayout32.sectionCount, count, 2);
    return b;
}

// A PE32 file whose COFF header claims `sections` sections and whose export directory is empty.
Bytes peFile(uint32_t sections)
{
    const uint32_t pe = peDosHeaderSize, optional = pe + peSignatureSize + peCoffSize;
    Bytes b(optional + peOptDirectories + 16 * peDirectorySize, 0);
    put(b, 0, peDosSignature, 2);
    put(b, peDosNewHeader, pe, 4);
    put(b, pe, peSignature, 4);
    put(b, pe + peSignatureSize + peCoffSectionCount, sections, 2);
    put(b, pe + peSignatureSize + peCoffOptionalSize, peOptDirectories + 16 * peDirectorySize, 2);
    put(b, optional + peOptMagic, peMagic32, 2);
    b.resize(b.size() + sections * peSectionHeaderSize, 0);
    return b;
}

TEST(Exports, ListsTheFirstDynamicTableAndRefusesTablesItCannotWalk)
{
    struct Case {
        const char* name;
        Bytes file;
        Names exports;
        const char* refusal;  // part of the message, or null when the file is read
    } cases[] = {
        {"ELF, one table", elfFile({{"OperatorAction", "GetOperatorInfo"}}), {"GetOperatorInfo", "OperatorAction"}, nullptr},
        // A file has one: more headers claiming the type could each make the reader walk a table.
        {"ELF, a second dynamic table", elfFile({{"GetOperatorInfo"}, {"Stray"}}), {"GetOperatorInfo"}, nullptr},
        {"ELF, symbols one byte apart", elfFile({{"GetOperatorInfo"}}, 1), {}, "smaller than a symbol"},
        {"ELF, symbols without size", elfFile({{"GetOperatorInfo"}}, 0), {}, "smaller than a symbol"},
        {"PE, 96 sections", peFile(peMaxSections), {}, nullptr},
        {"PE, 97 sections", peFile(peMaxSections + 1), {}, "97 sections, more than 96"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal == nullptr) {
            EXPECT_EQ(exportsFromBytes(c.file, "p.so"), c.exports);
            continue;
        }
        try {
            exportsFromBytes(c.file, "p.so");
            ADD_FAILURE() << "read, not refused";
        } catch (const WipesError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("p.so: is damaged", 0), 0u) << e.what();
        }
    }
}

}  // namespace
