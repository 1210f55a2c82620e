// command_demo.cpp -- `wipes demo`: every plug-in with every option on the built-in
// clips, into demo/ as Y4M, and the contact sheet of them all.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "commands/commands.h"
#include "commands/progress.h"
#include "media/ffmpeg.h"
#include "media/output.h"
#include "pictures/democlips.h"
#include "pictures/gallery.h"
#include "pictures/sheet.h"
#include "wipes_error.h"

namespace {

// A relative path, so the demo is written below the folder the program is started in.
const char demoFolder[] = "demo";
// PAL frame size; one second and one frame of transition by default.
const int32_t demoWidth = 720, demoHeight = 576;

// Kept without demoFolder because it is used in two ways: files are written to demo/previews/,
// while the page, which itself lies in demo/, refers to them as previews/.
const char demoPreviews[] = "previews";  // the gallery's previews, inside demoFolder

// Makes one level only; the parent has to exist. A folder left from an earlier run is accepted,
// but EEXIST is also what a plain file of that name gives, so stat then makes sure it is a folder.
// A symbolic link to a folder passes.
void demoMakeFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw WipesError(folder, "cannot create the folder: " + errorText(errno));
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw WipesError(folder, "is not a folder");
}

// Makes and writes one frame at a time. The commit comes after the last frame, so an error on the
// way leaves the output uncommitted.
void demoWriteClip(DemoClip& clip, int32_t frames, const std::string& target)
{
    VideoOutput out(target, clip.format());
    for (int32_t i = 0; i < frames; i++)
        out.write(clip.frame(i));
    out.commit();
}

// wipe_flap_left, wipe_globe1: the name of a plug-in and option's files.
std::string demoBaseName(const Plugin& p, int32_t index)
{
    // A negative index stands for a plug-in without an option: the name stays bare and option() is
    // not touched.
    std::string name = p.name();
    if (index >= 0) {
        name += '_';
        name += choicesFileName(p.option()->choices[static_cast<size_t>(index)].name);
    }
    return name;
}

// With a negative index, choice and detail keep their defaults, as there is no option to describe.
GalleryEntry demoGalleryEntry(const Plugin& p, int32_t index, const std::string& preview)
{
    GalleryEntry e;
    e.preview = preview;
    e.plugin = p.name();
    if (index >= 0) {
        e.choice = p.option()->choices[static_cast<size_t>(index)].name;
        e.detail = p.option()->title;
    }
    return e;
}

}  // namespace

// Writes the two clips, renders each plug-in and choice from them, then writes the contact sheet
// and the gallery page. A plug-in or transition that fails with a WipesError is reported and left
// out, and the status of 1 is kept while the rest goes on.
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
    // Comes before any folder is made, so a run with nothing to show leaves no empty demo/ behind.
    if (plugins.empty())
        throw WipesError(folder, "holds no plug-ins to show; build them first (make build)");

    TransitionSettings s;
    s.length = args.length;
    // Positions run from 0 to length with both ends included: a length of 25 gives 26 frames.
    const int32_t frames = s.length + 1;
    ClipFormat format = demoFormat(demoWidth, demoHeight);
    // Has to come before the previews folder, which is made inside it.
    demoMakeFolder(demoFolder);
    // The previews are encoded by ffmpeg; without it the demo still writes its Y4M files.
    const bool gallery = ffmpegAvailable();
    if (gallery)
        demoMakeFolder(std::string(demoFolder) + "/" + demoPreviews);
    // The clips are made frame by frame into their files, and every transition reads them back
    // from there: no clip is held whole, whatever the length.
    const std::string clipA = std::string(demoFolder) + "/clip_a.y4m";
    const std::string clipB = std::string(demoFolder) + "/clip_b.y4m";
    DemoClip madeA("clip A, colour bars", demoColourBars, demoWidth, demoHeight, frames);
    DemoClip madeB("clip B, zone plate", demoZonePlate, demoWidth, demoHeight, frames);
    // Both files are complete and committed before the first transition opens them.
    demoWriteClip(madeA, frames, clipA);
    demoWriteClip(madeB, frames, clipB);

    Sheet sheet;
    sheet.heading = "A: colour bars   B: zone plate   length " + std::to_string(s.length);
    sheet.positions = sheetPositions(s.length);
    sheetThumbnailSize(format, sheet.thumbWidth, sheet.thumbHeight);
    // The progress bar wants its total in advance, so the choices are counted before the render
    // loop. 10 renders of 26 frames make 260 steps; the product is taken in 64 bits because
    // --length goes up to 1000000.
    int64_t renders = 0;
    for (const auto& p : plugins)
        renders += static_cast<int64_t>(commandChoices(*p, "").size());
    Progress progress(renders * frames, args.quiet);
    std::vector<std::string> written;
    std::vector<GalleryEntry> entries;
    // Previews are finished together at the end: each ffmpeg child then encodes beside the
    // renders instead of one after the other.
    std::vector<std::unique_ptr<VideoOutput>> loops;
    for (const auto& p : plugins) {
        for (int32_t index : commandChoices(*p, "")) {
            const std::string target = std::string(demoFolder) + "/" + demoBaseName(*p, index) + ".y4m";
            const std::string preview = std::string(demoPreviews) + "/" + demoBaseName(*p, index) + ".webp";
            try {
                // Both clips are opened anew for each transition and closed at the end of this
                // block, also when it fails.
                FileClip a(clipA, frames, false), b(clipB, frames, false);
                VideoOutput out(target, format);
                std::unique_ptr<VideoOutput> loop;
                // Plain pointers to outputs owned by out and loop, which must stay alive until
                // commandSheetRow returns. Handing over both together lets one call serve the Y4M
                // file, the preview and the sheet row.
                std::vector<VideoOutput*> outs = {&out};
                if (gallery) {
                    loop = std::make_unique<VideoOutput>(std::string(demoFolder) + "/" + preview, format,
                                                         galleryPreviewOptions());
                    outs.push_back(loop.get());
                }
                sheet.rows.push_back(
                    commandSheetRow(*p, index, a, b, s, sheet.thumbWidth, sheet.thumbHeight, outs, progress));
                out.commit();
                if (loop) {
                    // The preview moves to loops still uncommitted, while the Y4M file is already
                    // finished. Its gallery entry is added in the same step, so the page lists no
                    // preview that was given up.
                    loops.push_back(std::move(loop));
                    entries.push_back(demoGalleryEntry(*p, index, preview));
                }
                written.push_back(target);
            } catch (const WipesError& e) {
                // The bar is cleared first so that the message does not run into it.
                progress.clear();
                fprintf(stderr, "wipes: %s\n", e.what());
                status = 1;
            }
        }
    }
    const std::string sheetPath = std::string(demoFolder) + "/sheet.png";
    outputWriteFile(sheetPath, sheetPng(sheet, sheetPath));
    const std::string pagePath = std::string(demoFolder) + "/index.html";
    // The previews are finished before the page that refers to them is written.
    for (auto& loop : loops)
        loop->commit();
    if (gallery)
        outputWriteFile(pagePath, galleryPage(
                     "Clip A: moving colour bars. Clip B: a moving zone plate over a turning colour wheel. "
                     "Transitions of length " + std::to_string(s.length) + ", " + std::to_string(frames) +
                         " frames at 25 per second.",
                     "sheet.png", entries));
    progress.clear();
    if (!args.quiet) {
        // realpath fills this buffer with the absolute path for the summary; if it fails it
        // returns null, and the relative name is printed instead.
        char where[PATH_MAX];
        printf("demo: %zu transitions of %d frames (%dx%d, 25 per second) in %s, from the plug-ins of %s\n",
               written.size(), frames, demoWidth, demoHeight, realpath(demoFolder, where) ? where : demoFolder,
               folder.c_str());
        printf("  clips         %s (colour bars), %s (zone plate)\n", clipA.c_str(), clipB.c_str());
        for (size_t i = 0; i < written.size(); i++)
            printf("  %-13s %s\n", i == 0 ? "transitions" : "", written[i].c_str());
        printf("  contact sheet %s (a row per plug-in and option, positions %d to %d)\n", sheetPath.c_str(),
               sheet.positions.front(), sheet.positions.back());
        if (gallery)
            printf("  gallery       %s (a looping preview of each, and the sheet)\n", pagePath.c_str());
        else
            printf("  no gallery: its previews are encoded by ffmpeg, which is not installed\n");
        // When all transitions failed, written is empty and front() would be undefined.
        if (!written.empty())
            printf("play one with: ffplay %s\n", written.front().c_str());
    }
    return status;
}
