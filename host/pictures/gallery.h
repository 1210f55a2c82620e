// gallery.h -- the demo's gallery: an HTML page with a small looping preview (animated
// WebP) of every plug-in and option, labelled with its name, its option and what it does, and
// the contact sheet.
#pragma once
#include <string>
#include <vector>

struct GalleryEntry {
    std::string preview;  // the preview's file, relative to the page
    std::string plugin;   // wipe_flap
    std::string choice;   // the option's entry ("left"), "" for a plug-in without option
    std::string detail;   // what the option chooses ("direction of motion")
};

// The ffmpeg options that encode a preview from the frames of a transition: 240 pixels wide,
// an animated WebP that loops.
std::vector<std::string> galleryPreviewOptions();
// What the plug-in's transition does, in a few words; "" for a plug-in the gallery does not know.
std::string galleryDescription(const std::string& plugin);
// The page: heading above the previews, the contact sheet (the file sheet, relative to the
// page) below them.
std::string galleryPage(const std::string& heading, const std::string& sheet, const std::vector<GalleryEntry>& entries);
