// render_host.h -- a host that loads one plug-in library (.so on Linux, .dll on Windows), drives
// it through the reference host libraries over two fixed patterned clips, and reports one
// record per rendered field: the field's size and CRC-32. Built from the same source on both
// systems, so the two builds of a plug-in can be compared field by field.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The transition every plug-in renders: positions 0 to renderLength of a transition of that
// length, for every option value, at both field sizes.
enum { renderLength = 25 };

struct RenderSize {
    int32_t width, height;
};
extern const RenderSize renderSizes[2];  // 720 x 288 and 1920 x 1080

struct RenderRecord {
    std::string plugin;
    int32_t option;    // the value written into the option record; -1 for a plug-in without one
    int32_t width, height;
    int32_t position;
    int32_t result;    // the render action's result
    uint32_t size;     // bytes of the picture handed back
    uint32_t crc;      // CRC-32 of those bytes
    bool operator==(const RenderRecord&) const = default;
};

// "wipe_sweep option 1 720x288 position 10 result 10 size 414720 crc 0123abcd".
std::string renderFormat(const RenderRecord& record);
// The record of one line as renderFormat writes it; false for any other line.
bool renderParse(const std::string& line, RenderRecord& record);

// Loads the library at `path` (plug-in `name`), asks for its description, and for every option
// value and size sends the open action, renders every position and sends the close action.
// Appends a record per field to `records`; false with a reason in `error` when the library or
// its description cannot be had, a render fails, or the host libraries' ledger is not clean.
bool renderPlugin(const std::string& path, const std::string& name, std::vector<RenderRecord>& records,
                  std::string& error);

// CRC-32 (the zlib polynomial) of `size` bytes.
uint32_t renderCrc32(const uint8_t* bytes, size_t size);
