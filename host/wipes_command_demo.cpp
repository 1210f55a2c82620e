// wipes_command_demo.cpp -- `wipes demo`: every plug-in with every option on the built-in
// clips, into demo/ as Y4M, and the contact sheet of them all.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "wipes_commands.h"
#include "wipes_democlips.h"
#include "wipes_error.h"
#include "wipes_output.h"
#include "wipes_progress.h"
#include "wipes_sheet.h"

namespace {

// Renders each plug-in of a folder, with each of its option choices, between two generated clips,
// and leaves the clips, a Y4M file per transition and a contact sheet in one folder. The plug-ins
// are loaded first, so nothing is created when none of them loads. Both clips then stay in memory,
// and a single run of commandSheetRow per choice fills a sheet row and the video file together. A
// plug-in that cannot be loaded or a transition that fails is reported and passed over, and makes
// the exit status 1.
const char demoFolder[] = "demo";
// PAL frame size; one second and one frame of transition by default.
const int32_t demoWidth = 720, demoHeight = 576;

void demoMakeFolder()
{
    // EEXIST also comes back when a plain file has this name, so the stat below is what tells a
    // usable folder.
    if (mkdir(demoFolder, 0777) != 0 && errno != EEXIST)
        throw WipesError(demoFolder, "cannot create the folder: " + errorText(errno));
    struct stat st;
    if (stat(demoFolder, &st) != 0 || !S_ISDIR(st.st_mode))
        throw WipesError(demoFolder, "is not a folder");
}

void demoWriteClip(const MemoryClip& clip, const std::string& target)
{
    // Frames go to a temporary file until commit, so an error while writing leaves the target as
    // it was.
    VideoOutput out(target, clip.format());
    for (const Frame& f : clip.frames())
        out.write(f);
    out.commit();
}

std::string demoFileName(const Plugin& p, int32_t index)
{
    std::string name = std::string(demoFolder) + "/" + p.name();
    // A negative index means no option choice, which gives "demo/NAME.y4m"; otherwise the plug-in
    // must have an option, and the choice's file name follows an underscore.
    if (index >= 0) {
        name += '_';
        name += choicesFileName(p.option()->choices[static_cast<size_t>(index)].name);
    }
    return name + ".y4m";
}

}  // namespace

int commandDemo(const Arguments& args)
{
    if (!args.positional.empty())
        throw WipesUsage("wipes demo takes no operands");
    const std::string folder = commandPluginFolder(args);
    std::vector<std::unique_ptr<Plugin>> plugins;
    int status = 0;
    for (const std::string& file : pluginFolderFiles(folder)) {
        try {
            plugins.push_back(std::make_unique<Plugin>(file));
        } catch (const WipesError& e) {
            fprintf(stderr, "wipes: %s (left out of the demo)\n", e.what());
            status = 1;
        }
    }
    if (plugins.empty())
        throw WipesError(folder, "holds no plug-ins to show; build them first (make build)");

    TransitionSettings s;
    s.length = args.length;
    // Both ends of the transition are shown, so a length of 25 makes 26 frames.
    const int32_t frames = s.length + 1;
    Y4mFormat format = demoFormat(demoWidth, demoHeight);
    MemoryClip a("clip A, colour bars", format, demoColourBars(demoWidth, demoHeight, frames));
    MemoryClip b("clip B, zone plate", format, demoZonePlate(demoWidth, demoHeight, frames));
    demoMakeFolder();
    const std::string clipA = std::string(demoFolder) + "/clip_a.y4m";
    const std::string clipB = std::string(demoFolder) + "/clip_b.y4m";
    demoWriteClip(a, clipA);
    demoWriteClip(b, clipB);

    Sheet sheet;
    sheet.heading = "A: colour bars   B: zone plate   length " + std::to_string(s.length);
    sheet.positions = sheetPositions(s.length);
    sheetThumbnailSize(format, sheet.thumbWidth, sheet.thumbHeight);
    int64_t renders = 0;
    // Progress needs its total when it is constructed, so the choices are counted ahead: three
    // plug-ins with 1, 2 and 4 of them at length 25 give 7 * 26 = 182 steps.
    for (const auto& p : plugins)
        renders += static_cast<int64_t>(commandChoices(*p, "").size());
    Progress progress(renders * frames, args.quiet);
    std::vector<std::string> written;
    for (const auto& p : plugins) {
        for (int32_t index : commandChoices(*p, "")) {
            const std::string target = demoFileName(*p, index);
            try {
                // Being local to the try block, an output whose render throws is destroyed
                // uncommitted, which removes its temporary file before the next choice starts.
                VideoOutput out(target, format);
                sheet.rows.push_back(
                    commandSheetRow(*p, index, a, b, s, sheet.thumbWidth, sheet.thumbHeight, &out, progress));
                out.commit();
                written.push_back(target);
            } catch (const WipesError& e) {
                // The bar is erased first, or the message would start on the bar's line.
                progress.clear();
                fprintf(stderr, "wipes: %s\n", e.what());
                status = 1;
            }
        }
    }
    const std::string sheetPath = std::string(demoFolder) + "/sheet.png";
    sheetWrite(sheet, sheetPath);
    progress.clear();
    if (!args.quiet) {
        char where[PATH_MAX];
        printf("demo: %zu transitions of %d frames (%dx%d, 25 per second) in %s, from the plug-ins of %s\n",
               written.size(), frames, demoWidth, demoHeight, realpath(demoFolder, where) ? where : demoFolder,
               folder.c_str());
        printf("  clips         %s (colour bars), %s (zone plate)\n", clipA.c_str(), clipB.c_str());
        // Only the first file gets the label; the rest are indented to the same column.
        for (size_t i = 0; i < written.size(); i++)
            printf("  %-13s %s\n", i == 0 ? "transitions" : "", written[i].c_str());
        printf("  contact sheet %s (a row per plug-in and option, positions %d to %d)\n", sheetPath.c_str(),
               sheet.positions.front(), sheet.positions.back());
        if (!written.empty())
            printf("play one with: ffplay %s\n", written.front().c_str());
    }
    return status;
}
