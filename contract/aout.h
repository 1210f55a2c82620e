// aout.h -- layout of the EffectObject image (a.out OMAGIC, i386), shared by the loader and objconv.
//
// Header (eight little-endian 32-bit words), then back to back: code segment, data segment,
// code relocation records, data relocation records, symbol table, string table. Addresses in
// the object count from the start of the code segment; the data segment follows it directly,
// so a reference to data byte d holds a_text + d.
#pragma once
#include <stdint.h>

// a_info of every object: magic 0407 (octal) in the low 16 bits, machine type 100 (i386) in
// bits 16 to 23, no flags. The loader compares the whole word.
enum : uint32_t { aoutMagic = 0x00640107u };

// Byte offsets of the header words.
enum : uint32_t {
    aoutInfo = 0,     // a_info
    aoutText = 4,     // a_text: code segment size
    aoutData = 8,     // a_data: initialised data segment size
    aoutBss = 12,     // a_bss: 0, there is no uninitialised segment
    aoutSyms = 16,    // a_syms: symbol table size, aoutSymbolSize per symbol
    aoutEntry = 20,   // a_entry: 0, not used
    aoutTrsize = 24,  // a_trsize: code relocation records, aoutRelocSize each
    aoutDrsize = 28,  // a_drsize: data relocation records, aoutRelocSize each
    aoutHeaderSize = 32
};

// Relocation record: r_address (offset of the patched word within the record list's segment),
// then one info word holding the fields below.
enum : uint32_t {
    aoutRelocSize = 8,
    aoutRelocSymbolMask = 0x00FFFFFFu,  // r_symbolnum: symbol index, or a segment when local
    aoutRelocPcrel = 1u << 24,          // r_pcrel: displacement from the end of the word
    aoutRelocLengthShift = 25,          // r_length: log2 of the field size, bits 25..26
    aoutRelocLengthMask = 3u,
    aoutRelocExtern = 1u << 27,         // r_extern: r_symbolnum is a symbol index
    aoutRelocLengthWord = 2             // the only field size the loader patches: 4 bytes
};

// Segment numbers that local records and symbol types use.
enum : uint32_t { aoutSegmentText = 4, aoutSegmentData = 6 };

// Symbol: n_strx (32-bit), n_type (byte), n_other (byte), n_desc (16-bit), n_value (32-bit).
enum : uint32_t {
    aoutSymbolSize = 12,
    aoutSymbolStrx = 0,
    aoutSymbolType = 4,
    aoutSymbolOther = 5,
    aoutSymbolDesc = 6,
    aoutSymbolValue = 8
};

// n_type values that occur: 0 marks a slot holding nothing (objconv fills unused numbers with it).
enum : uint8_t {
    aoutTypeNone = 0,
    aoutTypeUndefined = 1,     // N_UNDF | N_EXT: a function the object needs from outside
    aoutTypeLocalText = 4,     // N_TEXT: a local code label, one per source module
    aoutTypeExternalText = 5   // N_TEXT | N_EXT: the object's entry
};

// String table: a 32-bit total size (counting itself), then zero-terminated names.
enum : uint32_t { aoutStringsHeader = 4 };

// The entry symbol's name as stored (C names carry a leading underscore).
#define AOUT_ENTRY_NAME "_GetOperatorInfo"

static inline uint32_t aoutRead32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void aoutWrite32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
