// golden_render.h -- what the golden table covers and how its rows are made: every built plug-in,
// every option value, three picture sizes and one cropped case, each rendered as the wipes
// program renders a transition (wipes_transition.h) over the two pattern clips.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "golden_table.h"

// One picture size, with or without a crop rectangle for field 0.
struct GoldenCase {
    const char* label;  // for test names: "720x288", "720x288_cropped"
    int32_t width, height;
    bool cropped;
    int32_t cropX, cropY, cropWidth, cropHeight;
};

// The PAL field, the HD frame, a size whose rows end inside a 16-byte chroma group (722 = 45 * 16
// + 2) with an odd height, and the PAL field cropped to a rectangle with odd edges and extents.
// Widths are even: the host's frames hold whole 4:2:2 pairs per row.
const std::vector<GoldenCase>& goldenCases();
// The crop column of a case's rows: "x,y,width,height", or "-" without a crop.
std::string goldenCropText(const GoldenCase& c);

// Every transition is rendered over goldenLength, all positions 0 .. goldenLength; the table
// keeps the positions goldenPositions(): both ends, their neighbours and the two middle ones.
enum { goldenLength = 25 };
const std::vector<int32_t>& goldenPositions();

// The plug-ins of the build, in table order, and the file each is loaded from.
std::vector<std::string> goldenPlugins();
std::string goldenPluginPath(const std::string& plugin);

// The rows of one plug-in at one case, every option value in turn, positions in rising order.
// Throws WipesError when the plug-in cannot be loaded or a render breaks the host's contract.
std::vector<GoldenRow> goldenRender(const std::string& plugin, const GoldenCase& c);
// The rows of every plug-in at every case, in table order.
std::vector<GoldenRow> goldenRenderAll();
