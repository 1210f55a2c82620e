// convert.h -- joins a plug-in's COFF modules into one EffectObject image (a.out OMAGIC, i386).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "coff.h"

// One input module: its COFF object and the name its type-4 label carries ("main.o").
struct ConvertModule {
    std::string label;
    CoffObject object;
};

// One input in command-line order: a module, or an archive whose members are taken as
// needed to define symbols that the inputs before it leave undefined.
struct ConvertInput {
    bool archive = false;
    ConvertModule module;                 // when !archive
    std::vector<ConvertModule> members;   // when archive, in archive order
};

// One row of the plug-in's binding table: symbol number and the C name bound to it.
struct ConvertBinding {
    uint32_t number;
    std::string name;
};

struct ConvertResult {
    std::vector<uint8_t> image;
    uint32_t textSize = 0, dataSize = 0, symbolCount = 0;
    uint32_t textRelocCount = 0, dataRelocCount = 0;
    std::string listing;  // layout and symbols, one line each, for people
};

// Builds the image, or returns false with one message per fault, each naming the plug-in:
// symbols neither defined by the modules nor bound by the table, relocations of kinds the
// loader does not apply, sections whose contents would not survive the conversion.
bool convertObject(const std::string& plugin, const std::vector<ConvertInput>& inputs,
                   const std::vector<ConvertBinding>& bindings, ConvertResult* result,
                   std::vector<std::string>* errors);

// Parses "2:opGetField,3:free,..." (plugins.table's bindings column).
bool convertParseBindings(const std::string& text, std::vector<ConvertBinding>* bindings,
                          std::string* error);
