// golden_table.h -- the golden table: one line per checked field, naming the plug-in, its option,
// the picture size, the crop rectangle, the transition's length and the position, and giving
// the CRC-32 of the field's picture bytes in the YUV8 layout.
//
//   wipe_flap 2:down 720x288 - 25 12 b02b9b89
//   wipe_fluid1 - 720x288 81,41,559,207 25 0 0cb4b184
//
// The option is "index:name" (the value written into the option record and the host's name for
// it, blanks as '-'), or "-" for a plug-in without one; the crop is "x,y,width,height" of field
// 0, or "-" for the whole picture. Lines starting with '#' and empty lines are comments.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct GoldenRow {
    std::string plugin;          // "wipe_flap"
    std::string option;          // "2:down", or "-"
    int32_t width = 0, height = 0;
    std::string crop;            // "81,41,559,207", or "-"
    int32_t length = 0;
    int32_t position = 0;
    uint32_t crc = 0;
};

// A CRC as the table writes it: eight lower-case hex digits.
std::string goldenCrcText(uint32_t crc);
// The line of row without its CRC: what names the field, and the key rows are matched by.
std::string goldenKey(const GoldenRow& row);
// The table line of row: its key and the CRC as eight hex digits.
std::string goldenFormat(const GoldenRow& row);
// The field row names, for messages: "wipe_flap option 2:down 720x288 crop - length 25 position 12".
std::string goldenDescribe(const GoldenRow& row);
// The row of one table line; false for a line that is not one (comments included).
bool goldenParse(const std::string& line, GoldenRow& row);

// Reads the rows of the table at path. False with the reason in error when the file cannot be
// read or holds a line that is neither a comment nor a row (error names its line number).
bool goldenRead(const std::string& path, std::vector<GoldenRow>& rows, std::string& error);
// The whole table text: the header comment (what the table is, how to regenerate it) and rows.
std::string goldenText(const std::vector<GoldenRow>& rows);
