// wipes_command_sheet.cpp -- `wipes sheet`: contact sheets of plug-ins and their options.
#include <stdio.h>

#include <memory>

#include "wipes_commands.h"
#include "wipes_democlips.h"
#include "wipes_error.h"
#include "wipes_output.h"
#include "wipes_progress.h"
#include "wipes_sheet.h"

SheetRow commandSheetRow(Plugin& plugin, int32_t index, FrameSource& a, FrameSource& b,
                         const TransitionSettings& settings, int32_t thumbWidth, int32_t thumbHeight,
                         VideoOutput* out, Progress& progress)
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
    const std::vector<int32_t> positions = sheetPositions(settings.length);
    const std::string label = plugin.name() + (row.choice.empty() ? "" : " " + row.choice);
    transitionRun(
        plugin, a, b, settings,
        [&](int32_t frame, const Frame& f) {
            if (out)
                out->write(f);
            for (int32_t p : positions)
                if (p == frame)
                    row.thumbnails.push_back(rgbThumbnail(f, thumbWidth, thumbHeight));
        },
        [&](int32_t) { progress.step(label); });
    return row;
}

int commandSheet(const Arguments& args)
{
    if (args.positional.empty())
        throw WipesUsage("wipes sheet takes one or more plug-ins (and -o SHEET.png)");
    if (args.output.empty())
        throw WipesUsage("wipes sheet needs -o SHEET.png");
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
    const int32_t frames = s.length + 1;
    std::unique_ptr<FrameSource> sourceA, sourceB;
    if (args.clipA.empty()) {
        sourceA = std::make_unique<DemoClip>("colour bars", demoColourBars, 720, 576, frames);
        sourceB = std::make_unique<DemoClip>("zone plate", demoZonePlate, 720, 576, frames);
    } else {
        sourceA = std::make_unique<FileClip>(args.clipA, frames, args.hold);
        sourceB = std::make_unique<FileClip>(args.clipB, frames, args.hold);
    }
    transitionCheckInputs(*sourceA, *sourceB, s);
    PickedClip a(*sourceA, s.positions), b(*sourceB, s.positions);
    sourceA.reset();
    sourceB.reset();

    Sheet sheet;
    sheet.heading = "A: " + a.name() + "   B: " + b.name() + "   length " + std::to_string(s.length);
    sheet.positions = s.positions;
    sheetThumbnailSize(a.format(), sheet.thumbWidth, sheet.thumbHeight);
    int64_t renders = 0;
    for (const auto& p : plugins)
        renders += static_cast<int64_t>(commandChoices(*p, args.option).size());
    Progress progress(renders * static_cast<int64_t>(s.positions.size()), args.quiet);
    for (const auto& p : plugins)
        for (int32_t index : commandChoices(*p, args.option))
            sheet.rows.push_back(commandSheetRow(*p, index, a, b, s, sheet.thumbWidth, sheet.thumbHeight, nullptr,
                                                 progress));
    sheetWrite(sheet, args.output);
    progress.clear();
    // With the PNG on the standard output the summary goes with the messages.
    if (!args.quiet)
        fprintf(args.output == outputStandard ? stderr : stdout, "wrote %s: %zu rows, positions %d to %d\n",
                args.output.c_str(), sheet.rows.size(), sheet.positions.front(), sheet.positions.back());
    return 0;
}
