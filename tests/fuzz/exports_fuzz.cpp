// exports_fuzz.cpp -- the ELF and PE export readers over arbitrary files.
//
// A file is either read or refused with a WipesError; any other way out (a crash, an
// out-of-bounds read, another exception) is a fault. The reader's names are bounded.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "wipes_error.h"
#include "wipes_exports.h"

// Longest name the reader keeps ("#" and an ordinal are far shorter).
static const size_t fuzzNameLimit = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::vector<unsigned char> file(bytes, bytes + size);
    std::vector<std::string> names;
    try {
        names = exportsFromBytes(file, "fuzz.so");
    } catch (const WipesError&) {
        return 0;
    }
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i].size() > fuzzNameLimit)
            abort();
        if (i > 0 && !(names[i - 1] < names[i]))
            abort();  // sorted, each name once
    }
    return 0;
}
