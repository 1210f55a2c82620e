// windows_test_files.h -- whole-file reads and writes for the Windows tests and their Linux
// counterparts (plain stdio, so Unix paths work under wine as they do natively).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

bool testReadFile(const std::string& path, std::vector<uint8_t>& bytes);
bool testWriteFile(const std::string& path, const std::string& text);
