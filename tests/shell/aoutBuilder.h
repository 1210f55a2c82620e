// aoutBuilder.h -- assembles small EffectObject images for the loader's tests.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aout.h"

// Turns parts that a test fills in by hand into the bytes of a complete object image. A test
// writes code and data, with put and put32 where the place matters, and adds relocation and symbol
// entries. image() then serialises them in a fixed order: header, code, data, code relocations,
// data relocations, symbols, strings. Nothing is validated on the way, so a test can describe an
// image the loader must refuse. AoutOffsets repeats the same arithmetic, so a change of that order
// has to be made in both places.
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
        // Grows the segment with zeros just far enough to hold the word: a write at 0x1C into an
        // empty segment makes it 0x20 bytes long. A longer segment keeps its size.
        if (segment.size() < offset + 4)
            segment.resize(offset + 4, 0);
        aoutWrite32(&segment[offset], value);
    }
    static void put(std::vector<uint8_t>& segment, uint32_t offset, std::vector<uint8_t> bytes)
    {
        if (segment.size() < offset + bytes.size())
            segment.resize(offset + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), segment.begin() + offset);
    }

    std::vector<uint8_t> image() const
    {
        std::vector<uint8_t> out(aoutHeaderSize, 0);
        aoutWrite32(&out[aoutInfo], aoutMagic);
        aoutWrite32(&out[aoutText], (uint32_t)text.size());
        aoutWrite32(&out[aoutData], (uint32_t)data.size());
        aoutWrite32(&out[aoutSyms], (uint32_t)symbols.size() * aoutSymbolSize);
        aoutWrite32(&out[aoutTrsize], (uint32_t)textRelocs.size() * aoutRelocSize);
        aoutWrite32(&out[aoutDrsize], (uint32_t)dataRelocs.size() * aoutRelocSize);
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), data.begin(), data.end());
        for (const std::vector<TestReloc>* list : {&textRelocs, &dataRelocs}) {
            for (const TestReloc& r : *list) {
                uint8_t rec[8];
                aoutWrite32(rec, r.address);
                // The number is not masked, so one wider than its field would spill into the
                // length and flag bits above it.
                aoutWrite32(rec + 4, r.symbol | (r.pcrel ? (uint32_t)aoutRelocPcrel : 0u) |
                                         r.length << aoutRelocLengthShift |
                                         (r.external ? (uint32_t)aoutRelocExtern : 0u));
                out.insert(out.end(), rec, rec + 8);
            }
        }
        std::vector<uint8_t> strings(aoutStringsHeader, 0);
        for (const TestSymbol& s : symbols) {
            uint8_t sym[aoutSymbolSize] = {};
            // The name starts at the present end of the string table, so this must be read before
            // the name is appended.
            aoutWrite32(sym + aoutSymbolStrx, (uint32_t)strings.size());
            sym[aoutSymbolType] = s.type;
            aoutWrite32(sym + aoutSymbolValue, s.value);
            out.insert(out.end(), sym, sym + aoutSymbolSize);
            strings.insert(strings.end(), s.name.begin(), s.name.end());
            strings.push_back(0);
        }
        // The size counts its own word and each terminating zero, so it is known only once the
        // last name is in.
        aoutWrite32(strings.data(), (uint32_t)strings.size());
        out.insert(out.end(), strings.begin(), strings.end());
        return out;
    }
};

// Offsets of the parts inside an image built from `b`, for tests that corrupt them.
struct AoutOffsets {
    uint32_t textRelocs, dataRelocs, symbols, strings;
    explicit AoutOffsets(const AoutBuilder& b)
    {
        textRelocs = aoutHeaderSize + (uint32_t)(b.text.size() + b.data.size());
        dataRelocs = textRelocs + (uint32_t)b.textRelocs.size() * aoutRelocSize;
        symbols = dataRelocs + (uint32_t)b.dataRelocs.size() * aoutRelocSize;
        strings = symbols + (uint32_t)b.symbols.size() * aoutSymbolSize;
    }
};
