// command_sheet.cpp -- `wipes sheet`: contact sheets of plug-ins and their options.
#include <ctype.h>
#include <stdio.h>

#include <memory>

#include "commands/commands.h"
#include "commands/progress.h"
#include "media/output.h"
#include "pictures/democlips.h"
#include "pictures/sheet.h"
#include "wipes_error.h"

SheetRow commandSheetRow(Plugin& plugin, int32_t index, FrameSource& a, FrameSource& b,
                         const TransitionSettings& settings, int32_t thumbWidth, int32_t thumbHeight,
                         const std::vector<VideoOutput*>& outs, Progress& progress)
{
    SheetRow row;
    row.title = plugin.name();
    const auto& d = plugin.option();
    if (d && index >= 0) {
        plugin.setOption(index);
        const OptionChoice& c = d->choices[static_cast<size_t>(index)];
        row.choice = c.name;
        row.detail = d->title + ": " + choicesDetail(*d, c);
    }
    // In fields, position p lies in frame p / 2.
    const int32_t perFrame = settings.fields == FieldOrder::progressive ? 1 : 2;
    const std::vector<int32_t> positions = sheetPositions(settings.length);
    const std::string label = plugin.name() + (row.choice.empty() ? "" : " " + row.choice);
    transitionRun(
        plugin, a, b, settings,
        [&](int32_t frame, const Frame& f) {
            for (VideoOutput* out : outs)
                out->write(f);
            for (int32_t p : positions)
                if (p / perFrame == frame)
                    row.thumbnails.push_back(rgbThumbnail(f, thumbWidth, thumbHeight));
        },
        [&](int32_t) { progress.step(label); });
    return row;
}

namespace {

// The clip frames that hold the positions the sheet shows, rising and once each: in fields,
// position p lies in frame p / 2.
std::vector<int32_t> sheetShownFrames(const TransitionSettings& s)
{
    const int32_t perFrame = s.fields == FieldOrder::progressive ? 1 : 2;
    std::vector<int32_t> frames;
    for (int32_t p : s.positions)
        if (frames.empty() || frames.back() != p / perFrame)
            frames.push_back(p / perFrame);
    return frames;
}

// The positions rendered with those frames (in fields, both of a frame's that the length holds).
int64_t sheetRenderedPositions(const TransitionSettings& s, const std::vector<int32_t>& frames)
{
    if (s.fields == FieldOrder::progressive)
        return static_cast<int64_t>(frames.size());
    int64_t n = 0;
    for (int32_t f : frames)
        n += (2 * f <= s.length) + (2 * f + 1 <= s.length);
    return n;
}

// The sheet's name ends in .png (in any case): it holds PNG bytes whatever it is called.
bool commandSheetIsPng(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() <= 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

}  // namespace

int commandSheet(const Arguments& args)
{
    if (args.positional.empty())
        throw WipesUsage("wipes sheet takes one or more plug-ins (and -o SHEET.png)");
    if (args.output.empty())
        throw WipesUsage("wipes sheet needs -o SHEET.png");
    if (args.output != outputStandard && !commandSheetIsPng(args.output))
        throw WipesUsage("wipes sheet writes PNG: name the sheet SHEET.png, not " + args.output);
    if (args.clipA.empty() != args.clipB.empty())
        throw WipesUsage("wipes sheet takes both --a and --b, or neither");
    if (args.clipA == "-" && args.clipB == "-")
        throw WipesUsage("the standard input can be one of the clips, not both");
    const std::string folder = commandPluginFolder(args);
    std::vector<std::unique_ptr<Plugin>> plugins;
    for (const std::string& name : args.positional)
        plugins.push_back(std::make_unique<Plugin>(pluginResolve(name, folder)));
    std::vector<std::string> inputs = {args.clipA, args.clipB};
    for (const auto& p : plugins)
        inputs.push_back(p->path());
    outputRefuseInputs(args.output, inputs, args.overwrite);

    // Only the frames the sheet shows are read and rendered: five per clip, whatever the length.
    TransitionSettings s;
    s.length = args.length;
    s.cropped = args.cropped;
    s.crop = args.crop;
    s.positions = sheetPositions(s.length);
    std::unique_ptr<FrameSource> sourceA, sourceB;
    if (args.clipA.empty()) {
        s.fields = argsFieldOrder(args, "", 'p', "", 'p');
        const int32_t frames = transitionFrameCount(s);
        sourceA = std::make_unique<DemoClip>("colour bars", demoColourBars, 720, 576, frames);
        sourceB = std::make_unique<DemoClip>("zone plate", demoZonePlate, 720, 576, frames);
    } else {
        // The field order, and so the frames a length needs, are the clips' (as for render).
        auto fileA = std::make_unique<FileClip>(args.clipA, -1, args.hold);
        auto fileB = std::make_unique<FileClip>(args.clipB, -1, args.hold);
        s.fields = argsFieldOrder(args, args.clipA, fileA->format().interlace, args.clipB, fileB->format().interlace);
        fileA->setFramesNeeded(transitionFrameCount(s));
        fileB->setFramesNeeded(transitionFrameCount(s));
        sourceA = std::move(fileA);
        sourceB = std::move(fileB);
    }
    transitionCheckInputs(*sourceA, *sourceB, s);
    const std::vector<int32_t> shown = sheetShownFrames(s);
    PickedClip a(*sourceA, shown), b(*sourceB, shown);
    sourceA.reset();
    sourceB.reset();

    Sheet sheet;
    sheet.heading = "A: " + a.name() + "   B: " + b.name() + "   length " + std::to_string(s.length);
    sheet.positions = s.positions;
    sheetThumbnailSize(a.format(), sheet.thumbWidth, sheet.thumbHeight);
    int64_t renders = 0;
    for (const auto& p : plugins)
        renders += static_cast<int64_t>(commandChoices(*p, args.option).size());
    Progress progress(renders * sheetRenderedPositions(s, shown), args.quiet);
    for (const auto& p : plugins)
        for (int32_t index : commandChoices(*p, args.option))
            sheet.rows.push_back(commandSheetRow(*p, index, a, b, s, sheet.thumbWidth, sheet.thumbHeight, {},
                                                 progress));
    outputWriteFile(args.output, sheetPng(sheet, args.output));
    progress.clear();
    // With the PNG on the standard output the summary goes with the messages.
    if (!args.quiet)
        fprintf(outputIsStandard(args.output) ? stderr : stdout, "wrote %s: %zu rows, positions %d to %d\n",
                args.output.c_str(), sheet.rows.size(), sheet.positions.front(), sheet.positions.back());
    return 0;
}
