// aout_builder.h -- assembles small EffectObject images for the loader's tests.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aout.h"

// Serialises hand-written code, data, relocations and symbols into one object image for the
// loader. image() first builds the relocation records, symbol table and string table in separate
// buffers, since symbols need the offsets of their names and the string table needs its final
// size. It then writes the header from the part counts and joins the buffers behind it. The order
// of that joining is what AoutOffsets computes from the same builder, so the two must agree.
struct TestReloc {
    uint32_t address;
    uint32_t symbol;  // symbol index (external) or segment (local)
    bool pcrel;
    bool external;
    uint32_t length = aoutRelocLengthWord;
};

struct TestSymbol {
    std::string name;
    uint8_t type;
    uint32_t value = 0;
};

// The parts of an image; image() lays them out as the loader expects, sizes in the header.
struct AoutBuilder {
    std::vector<uint8_t> text, data;
    std::vector<TestReloc> textRelocs, dataRelocs;
    std::vector<TestSymbol> symbols;

    static void put32(std::vector<uint8_t>& segment, uint32_t offset, uint32_t value)
    {
        if (segment.size() < offset + 4)
            segment.resize(offset + 4, 0);
        aoutWrite32(&segment[offset], value);
    }
    static void put(std::vector<uint8_t>& segment, uint32_t offset, std::vector<uint8_t> bytes)
    {
        // Compares against the end of the new bytes, so a write inside the segment overwrites in
        // place and one beyond it fills the gap with zeros.
        if (segment.size() < offset + bytes.size())
            segment.resize(offset + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), segment.begin() + offset);
    }

    std::vector<uint8_t> image() const
    {
        std::vector<uint8_t> strings(aoutStringsHeader, 0), symbolTable, records;
        for (const std::vector<TestReloc>* list : {&textRelocs, &dataRelocs}) {
            for (const TestReloc& r : *list) {
                uint32_t info = r.symbol | r.length << aoutRelocLengthShift;
                info |= (r.pcrel ? (uint32_t)aoutRelocPcrel : 0u) | (r.external ? (uint32_t)aoutRelocExtern : 0u);
                append32(records, r.address);
                append32(records, info);
            }
        }
        for (const TestSymbol& s : symbols) {
            append32(symbolTable, (uint32_t)strings.size());
            symbolTable.push_back(s.type);
            // The value must start eight bytes into the entry: four for the name offset, one for
            // the type and these three.
            symbolTable.resize(symbolTable.size() + 3, 0);  // n_other, n_desc
            append32(symbolTable, s.value);
            for (char c : s.name)
                strings.push_back((uint8_t)c);
            strings.push_back(0);
        }
        aoutWrite32(strings.data(), (uint32_t)strings.size());

        std::vector<uint8_t> out;
        // The header is positional, so the order of this list is the format. The zeros hold the
        // places of the bss size and the entry address; dropping either would shift the sizes
        // after it.
        for (uint32_t word : {(uint32_t)aoutMagic, (uint32_t)text.size(), (uint32_t)data.size(), 0u,
                              (uint32_t)symbols.size() * aoutSymbolSize, 0u,
                              (uint32_t)textRelocs.size() * aoutRelocSize,
                              (uint32_t)dataRelocs.size() * aoutRelocSize})
            append32(out, word);
        const std::vector<uint8_t>* parts[] = {&text, &data, &records, &symbolTable, &strings};
        for (const std::vector<uint8_t>* part : parts)
            for (uint8_t byte : *part)
                out.push_back(byte);
        return out;
    }

    // Emits the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
    static void append32(std::vector<uint8_t>& v, uint32_t word)
    {
        for (int i = 0; i < 4; i++)
            v.push_back((uint8_t)(word >> (8 * i)));
    }
};

// Offsets of the parts inside an image built from `b`, for tests that corrupt them.
struct AoutOffsets {
    uint32_t textRelocs, dataRelocs, symbols, strings;
    // The offsets are a snapshot of the builder's sizes; adding code, data or records afterwards
    // makes them wrong for the next image.
    explicit AoutOffsets(const AoutBuilder& b)
    {
        textRelocs = aoutHeaderSize + (uint32_t)(b.text.size() + b.data.size());
        dataRelocs = textRelocs + (uint32_t)b.textRelocs.size() * aoutRelocSize;
        symbols = dataRelocs + (uint32_t)b.dataRelocs.size() * aoutRelocSize;
        strings = symbols + (uint32_t)b.symbols.size() * aoutSymbolSize;
    }
};
