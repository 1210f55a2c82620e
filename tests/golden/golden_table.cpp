// golden_table.cpp -- reading and writing the golden table.
#include "golden_table.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

// Longest plug-in, option or crop column read.
enum { goldenColumnMax = 63 };

// Each of these lines starts with '#', so goldenRead skips them; a line without it would be
// refused as not a table row.
static const char goldenHeader[] =
    "# renders.crc -- golden checksums of the plug-ins rendered through the reference host.\n"
    "# One line per field: plug-in, option (index:name), width x height, crop of field 0 (or -),\n"
    "# length, position, CRC-32 (zlib) of the field's picture bytes in the YUV8 layout.\n"
    "# Inputs: fixed-seed noise clips (tests/golden/golden_pattern.h). After an intended change\n"
    "# of output, regenerate with `cmake --build build --target golden_regenerate` and review\n"
    "# the diff of this file.\n";

// Leaves the CRC out, so a field whose picture changed still finds its old row. The column order
// must match the scan in goldenParse.
std::string goldenKey(const GoldenRow& r)
{
    return r.plugin + " " + r.option + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + " " + r.crop +
           " " + std::to_string(r.length) + " " + std::to_string(r.position);
}

std::string goldenCrcText(uint32_t crc)
{
    // Eight digits and the terminating null. Zero padding keeps the width fixed, so 0xcb4b184
    // becomes "0cb4b184".
    char text[9];
    snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

std::string goldenFormat(const GoldenRow& r)
{
    return goldenKey(r) + " " + goldenCrcText(r.crc);
}

std::string goldenDescribe(const GoldenRow& r)
{
    return r.plugin + " option " + r.option + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
           " crop " + r.crop + " length " + std::to_string(r.length) + " position " + std::to_string(r.position);
}

bool goldenParse(const std::string& line, GoldenRow& r)
{
    char plugin[goldenColumnMax + 1], option[goldenColumnMax + 1], crop[goldenColumnMax + 1], crc[9];
    int width, height, length, position, used = 0;
    // %n is not counted in the result, hence 8 conversions. Comparing used with the line's size
    // refuses trailing text, and the last test refuses a CRC of fewer than eight digits, which the
    // scan itself would accept.
    if (sscanf(line.c_str(), "%63s %63s %dx%d %63s %d %d %8[0-9a-f]%n", plugin, option, &width, &height, crop, &length,
               &position, crc, &used) != 8 ||
        static_cast<size_t>(used) != line.size() || std::string(crc).size() != 8)
        return false;
    r = GoldenRow{plugin, option, width, height, crop, length, position, static_cast<uint32_t>(std::stoul(crc, nullptr, 16))};
    // A width written 0720 scans as 720 and is refused here. By then r has already been
    // overwritten, so it means nothing after false.
    return goldenFormat(r) == line;  // one spelling per row: no extra blanks, signs or zeros
}

bool goldenRead(const std::string& path, std::vector<GoldenRow>& rows, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts comments and empty lines too, so the number in an error is the line's place in
        // the file.
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        GoldenRow r;
        if (!goldenParse(line, r)) {
            error = path + ":" + std::to_string(number) + ": not a table row: " + line;
            return false;
        }
        // Appends to whatever rows already holds, and rows read before a bad line stay there on
        // failure.
        rows.push_back(r);
    }
    return true;
}

std::string goldenText(const std::vector<GoldenRow>& rows)
{
    std::ostringstream out;
    out << goldenHeader;
    for (const GoldenRow& r : rows)
        out << goldenFormat(r) << "\n";
    return out.str();
}
