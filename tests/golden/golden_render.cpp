// golden_render.cpp -- rendering the golden table's fields through the reference host.
#include "golden_render.h"

#include <zlib.h>

#include <algorithm>
#include <sstream>

#include "golden_pattern.h"
#include "wipes_choices.h"
#include "wipes_plugin.h"
#include "wipes_transition.h"

// Renders each planned field and reduces it to one row holding its CRC. goldenRenderAll crosses
// the plug-ins with the cases, goldenRender loads one plug-in and steps through its option values,
// and goldenRenderOption runs a whole transition over two noise clips and keeps the rows at the
// chosen positions. The option is state held by the loaded plug-in, so it has to be set before
// each transition. Rows come out nested by plug-in, case and option, then in the order the
// transition reports its fields.
const std::vector<GoldenCase>& goldenCases()
{
    static const std::vector<GoldenCase> cases = {
        {"720x288", 720, 288, false, 0, 0, 0, 0},
        {"1920x1080", 1920, 1080, false, 0, 0, 0, 0},
        {"722x289", 722, 289, false, 0, 0, 0, 0},
        {"720x288_cropped", 720, 288, true, 81, 41, 559, 207},
    };
    return cases;
}

const std::vector<int32_t>& goldenPositions()
{
    // Integer division of the length 25 gives 12, so the list is 0, 1, 12, 13, 24, 25.
    static const std::vector<int32_t> positions = {0, 1, goldenLength / 2, goldenLength / 2 + 1, goldenLength - 1,
                                                   goldenLength};
    return positions;
}

std::vector<std::string> goldenPlugins()
{
    std::vector<std::string> names;
    std::stringstream list(GOLDEN_PLUGIN_NAMES);
    // An empty list gives no names at all, while two commas in a row would give an empty name.
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name);
    return names;
}

std::string goldenPluginPath(const std::string& plugin)
{
    return std::string(GOLDEN_PLUGIN_DIR) + "/" + plugin + ".so";
}

std::string goldenCropText(const GoldenCase& c)
{
    if (!c.cropped)
        return "-";
    return std::to_string(c.cropX) + "," + std::to_string(c.cropY) + "," + std::to_string(c.cropWidth) + "," +
           std::to_string(c.cropHeight);
}

// CRC-32 of a frame in the YUV8 layout the plug-in handed it back in (chroma padding 0).
static uint32_t goldenFieldCrc(const Frame& frame)
{
    Picture picture;
    pictureFromFrame(frame, RowSet{0, 1}, picture);
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, picture.bytes.data(), static_cast<uInt>(picture.bytes.size())));
}

// One transition with the option value already written; rows of the kept positions.
static void goldenRenderOption(Plugin& plugin, const GoldenCase& c, const GoldenRow& base, std::vector<GoldenRow>& rows)
{
    TransitionSettings settings;
    settings.length = goldenLength;
    settings.cropped = c.cropped;
    settings.crop = CropRect{c.cropX, c.cropY, c.cropWidth, c.cropHeight};
    // Needs the length set above. Both clips get exactly this many frames, and PatternClip throws
    // for an index beyond them.
    const int32_t frames = transitionFrameCount(settings);
    PatternClip a("outgoing pattern", patternSeedOutgoing, c.width, c.height, frames);
    PatternClip b("incoming pattern", patternSeedIncoming, c.width, c.height, frames);
    const std::vector<int32_t>& kept = goldenPositions();
    transitionRun(plugin, a, b, settings, [&](int32_t position, const Frame& frame) {
        if (std::find(kept.begin(), kept.end(), position) == kept.end())
            return;
        GoldenRow r = base;
        r.position = position;
        r.crc = goldenFieldCrc(frame);
        rows.push_back(r);
    });
}

std::vector<GoldenRow> goldenRender(const std::string& name, const GoldenCase& c)
{
    Plugin plugin(goldenPluginPath(name));
    // The option stays "-" for a plug-in without one; the two closing zeros, position and CRC, are
    // filled in per kept field.
    GoldenRow base{name, "-", c.width, c.height, goldenCropText(c), goldenLength, 0, 0};
    std::vector<GoldenRow> rows;
    if (!plugin.option()) {
        goldenRenderOption(plugin, c, base, rows);
        return rows;
    }
    for (const OptionChoice& choice : plugin.option()->choices) {
        plugin.setOption(choice.index);
        // The option column must hold no blanks, because goldenParse reads it as one
        // blank-delimited word.
        base.option = std::to_string(choice.index) + ":" + choicesFileName(choice.name);
        goldenRenderOption(plugin, c, base, rows);
    }
    plugin.setOption(0);
    return rows;
}

std::vector<GoldenRow> goldenRenderAll()
{
    std::vector<GoldenRow> rows;
    for (const std::string& plugin : goldenPlugins())
        for (const GoldenCase& c : goldenCases()) {
            std::vector<GoldenRow> more = goldenRender(plugin, c);
            rows.insert(rows.end(), more.begin(), more.end());
        }
    return rows;
}
