// binding.h -- this plug-in's ImportBinding table (binding.cpp, compiled per plug-in).
#pragma once
#include <stdint.h>

#include "loader.h"

extern "C" {

// One row per external symbol of the plug-in's effect object, from plugins.table.
extern const ImportBinding bindingImports[];
extern const uint32_t bindingImportCount;

}  // extern "C"
