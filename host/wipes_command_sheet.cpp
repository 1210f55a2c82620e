// wipes_command_sheet.cpp -- `wipes sheet`: contact sheets of plug-ins and their options.
#include <stdio.h>

#include <memory>

#include "wipes_commands.h"
#include "wipes_democlips.h"
#include "wipes_error.h"
#include "wipes_output.h"
#include "wipes_progress.h"
#include "wipes_sheet.h"

// Makes contact sheets with a row for each plug-in and option choice. commandSheetRow runs one
// transition, picks its thumbnails as the frames pass and hands the same frames to the given
// outputs, so a caller that also wants a video needs no second run. commandSheet keeps both clips
// in memory, because each row runs over them again, and writes the sheet after the last row.
// commandLoadClip reads a file clip once into such a memory clip.
SheetRow commandSheetRow(Plugin& plugin, int32_t index, FrameSource& a, FrameSource& b,
                         const TransitionSettings& settings, int32_t thumbWidth, int32_t thumbHeight,
                         const std::vector<VideoOutput*>& outs, Progress& progress)
{
    SheetRow row;
    row.title = plugin.name();
    const auto& d = plugin.option();
    // Without an option, or with a negative index, the plug-in's option is left alone and the row
    // has no choice or detail text.
    if (d && index >= 0) {
        plugin.setOption(index);
        const OptionChoice& c = d->choices[static_cast<size_t>(index)];
        row.choice = c.name;
        row.detail = d->title + ": " + choicesDetail(*d, c);
    }
    // In fields, position p lies in frame p / 2.
    const int32_t perFrame = settings.fields == FieldOrder::progressive ? 1 : 2;
    // The sheet's own positions come from the same function and length, which keeps the thumbnails
    // in line with them.
    const std::vector<int32_t> positions = sheetPositions(settings.length);
    const std::string label = plugin.name() + (row.choice.empty() ? "" : " " + row.choice);
    transitionRun(
        plugin, a, b, settings,
        [&](int32_t frame, const Frame& f) {
            for (VideoOutput* out : outs)
                out->write(f);
            // One frame can serve two positions: in fields, positions 6 and 7 both give frame 3,
            // whose thumbnail is then added twice, so the row still has one for each position.
            for (int32_t p : positions)
                if (p / perFrame == frame)
                    row.thumbnails.push_back(rgbThumbnail(f, thumbWidth, thumbHeight));
        },
        [&](int32_t) { progress.step(label); });
    return row;
}

MemoryClip commandLoadClip(FileClip& clip, int32_t frames)
{
    // The count is set before the first frame is asked for, the frames are fetched in rising
    // order, and the clip is finished only after the last.
    clip.setFramesNeeded(frames);
    std::vector<Frame> all;
    for (int32_t i = 0; i < frames; i++)
        all.push_back(clip.frame(i));
    clip.finish();
    return MemoryClip(clip.name(), clip.format(), std::move(all));
}

int commandSheet(const Arguments& args)
{
    if (args.positional.empty())
        throw WipesUsage("wipes sheet takes one or more plug-ins (and -o SHEET.png)");
    if (args.output.empty())
        throw WipesUsage("wipes sheet needs -o SHEET.png");
    if (args.clipA.empty() != args.clipB.empty())
        throw WipesUsage("wipes sheet takes both --a and --b, or neither");
    const std::string folder = commandPluginFolder(args);
    std::vector<std::unique_ptr<Plugin>> plugins;
    // Nothing catches an error here, so one plug-in that cannot be loaded ends the command before
    // any rendering.
    for (const std::string& name : args.positional)
        plugins.push_back(std::make_unique<Plugin>(pluginResolve(name, folder)));

    TransitionSettings s;
    s.length = args.length;
    s.cropped = args.cropped;
    s.crop = args.crop;
    // Both branches below fill these, and they must outlive the branch because the rows are
    // rendered from them.
    std::unique_ptr<MemoryClip> a, b;
    int32_t frames = s.length + 1;
    if (args.clipA.empty()) {
        // The generated clips are progressive, hence the two 'p' tags; the frame count is worked
        // out after the field order because it depends on it.
        s.fields = argsFieldOrder(args, "", 'p', "", 'p');
        frames = transitionFrameCount(s);
        a = std::make_unique<MemoryClip>("colour bars", demoFormat(720, 576), demoColourBars(720, 576, frames));
        b = std::make_unique<MemoryClip>("zone plate", demoFormat(720, 576), demoZonePlate(720, 576, frames));
    } else {
        // The field order, and so the frames a length needs, are the clips' (as for render).
        FileClip fileA(args.clipA, -1, args.hold), fileB(args.clipB, -1, args.hold);
        // The files were opened with -1 in place of a frame count, because the count follows from
        // the interlacing that is read from them here.
        s.fields = argsFieldOrder(args, args.clipA, fileA.format().interlace, args.clipB, fileB.format().interlace);
        frames = transitionFrameCount(s);
        a = std::make_unique<MemoryClip>(commandLoadClip(fileA, frames));
        b = std::make_unique<MemoryClip>(commandLoadClip(fileB, frames));
    }
    transitionCheckInputs(*a, *b, s);
    std::vector<std::string> inputs = {args.clipA, args.clipB};
    for (const auto& p : plugins)
        inputs.push_back(p->path());
    // Checked before the rows are rendered, so that a bad target is refused before the long work.
    outputRefuseInputs(args.output, inputs);

    Sheet sheet;
    sheet.heading = "A: " + a->name() + "   B: " + b->name() + "   length " + std::to_string(s.length);
    sheet.positions = sheetPositions(s.length);
    sheetThumbnailSize(a->format(), sheet.thumbWidth, sheet.thumbHeight);
    int64_t renders = 0;
    for (const auto& p : plugins)
        renders += static_cast<int64_t>(commandChoices(*p, args.option).size());
    // Steps are counted per position whatever the field order: six rows at length 25 make 6 * 26 =
    // 156.
    Progress progress(renders * (s.length + 1), args.quiet);
    // The choices of one plug-in share one Plugin object, so the rows must run one after another,
    // each setting its choice before its run.
    for (const auto& p : plugins)
        for (int32_t index : commandChoices(*p, args.option))
            sheet.rows.push_back(commandSheetRow(*p, index, *a, *b, s, sheet.thumbWidth, sheet.thumbHeight, {},
                                                 progress));
    // Reached only when all the rows have succeeded, so an error in one leaves no partial sheet.
    sheetWrite(sheet, args.output);
    progress.clear();
    if (!args.quiet)
        printf("wrote %s: %zu rows, positions %d to %d\n", args.output.c_str(), sheet.rows.size(),
               sheet.positions.front(), sheet.positions.back());
    return 0;
}
