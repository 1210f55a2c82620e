// wipes_exports.h -- the names a plug-in file exports, read from the file itself (ELF shared
// objects and PE DLLs), without loading it.
#pragma once
#include <string>
#include <vector>

// The exported symbol names of path, sorted; exports without a name appear as "#<ordinal>".
// Throws WipesError when the file cannot be read, is neither ELF nor PE, or is damaged: a
// table, segment or section reaching beyond its end (a truncated copy).
std::vector<std::string> exportsList(const std::string& path);
// The same from the file's bytes; name is used in messages.
std::vector<std::string> exportsFromBytes(const std::vector<unsigned char>& bytes, const std::string& name);
// The bytes of a symbol of an ELF file's full symbol table (the data a local symbol names);
// empty when there is none. Throws WipesError when the file cannot be read or is damaged.
std::vector<unsigned char> exportsSymbolBytes(const std::string& path, const std::string& symbol);
