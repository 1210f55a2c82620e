// windows_test_files.cpp -- whole-file reads and writes through stdio.
#include "windows_test_files.h"

#include <stdio.h>

// Moves whole files between disk and memory in binary mode, so Windows does not translate line
// ends; an empty file reads as success with no bytes.
bool testReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

bool testWriteFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first so it also happens after a short write.
    return fclose(f) == 0 && ok;
}
