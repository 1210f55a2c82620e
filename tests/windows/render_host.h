// render_host.h -- a host that loads one plug-in library (.so on Linux, .dll on Windows), drives
// it through the reference host libraries over two fixed patterned clips, and reports one
// record per rendered field: the field's size and CRC-32. Built from the same source on both
// systems, so the two builds of a plug-in can be compared field by field.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct RenderSize {
    int32_t width, height;
};

// What a plug-in renders: for every option value, every size and every length N, the
// positions 0 to N of a transition of length N (open, the renders, close).
struct RenderPlan {
    std::vector<RenderSize> sizes;
    std::vector<int32_t> lengths;
};

// 720 x 288 and 1920 x 1080, lengths 25 and 50 (the length of the transitions' worked values).
RenderPlan renderDefaultPlan();

struct RenderRecord {
    std::string plugin;
    int32_t option;    // the value written into the option record; -1 for a plug-in without one
    int32_t width, height;
    int32_t length;
    int32_t position;
    int32_t result;    // the render action's result
    uint32_t size;     // bytes of the picture handed back
    uint32_t crc;      // CRC-32 of those bytes
    bool operator==(const RenderRecord&) const = default;
};

// "wipe_sweep option 1 720x288 length 25 position 10 result 0 size 414720 crc 0123abcd".
std::string renderFormat(const RenderRecord& record);
// The record of one line as renderFormat writes it; false for any other line.
bool renderParse(const std::string& line, RenderRecord& record);

// Loads the library at `path` (plug-in `name`), asks for its description and renders `plan`,
// appending a record per field to `records` in plan order (option, size, length, position).
// False with a reason in `error` when the library or its description cannot be had, a render
// hands no field back, or the host libraries' ledger is not clean after a transition.
bool renderPlugin(const std::string& path, const std::string& name, const RenderPlan& plan,
                  std::vector<RenderRecord>& records, std::string& error);

// CRC-32 (the zlib polynomial) of `size` bytes.
uint32_t renderCrc32(const uint8_t* bytes, size_t size);
