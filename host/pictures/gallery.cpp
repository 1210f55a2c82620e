// gallery.cpp -- the demo's gallery page.
#include "pictures/gallery.h"

namespace {

// Preview width in pixels; the height keeps the clip's aspect (rounded to even rows).
const char galleryPreviewScale[] = "scale=240:-2";

// plugins.table's one-line description of each plug-in.
const struct {
    const char* plugin;
    // Held as plain text; galleryPage escapes it when it builds the caption.
    const char* does;
} galleryDescriptions[] = {
#include "plugin_descriptions.inc"
};

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b & c"
// gives "a&lt;b &amp; c". Single quotes stay as they are, so attributes filled with its result
// must be in double quotes.
std::string galleryEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

const char galleryStyle[] =
    "body{font-family:sans-serif;background:#222;color:#eee;margin:1em}"
    "main{display:flex;flex-wrap:wrap;gap:1em}"
    "figure{margin:0;width:240px;background:#333;padding:6px;border-radius:4px}"
    "figure img{display:block;width:240px}"
    "figcaption{font-size:13px;margin-top:4px}"
    "figcaption b{font-size:14px}"
    ".sheet{max-width:100%;margin-top:1em}";

}  // namespace

// Each option and its value is an argument of its own. The scale turns a 720 x 576 picture into
// 240 x 192; loop 0 makes the animation repeat without end.
std::vector<std::string> galleryPreviewOptions()
{
    return {"-vf", galleryPreviewScale, "-loop", "0", "-c:v", "libwebp", "-q:v", "60"};
}

// Compares names exactly and takes the first match; an unknown plug-in gives an empty string,
// which leaves its caption's second line blank.
std::string galleryDescription(const std::string& plugin)
{
    for (const auto& d : galleryDescriptions)
        if (plugin == d.plugin)
            return d.does;
    return "";
}

std::string galleryPage(const std::string& heading, const std::string& sheet, const std::vector<GalleryEntry>& entries)
{
    // The std::string around galleryStyle is needed: two character arrays cannot be joined with +.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>wipes: the transitions</title>\n<style>" +
                       std::string(galleryStyle) + "</style>\n</head>\n<body>\n<h1>The wipe transitions</h1>\n<p>" +
                       galleryEscape(heading) + "</p>\n<main>\n";
    for (const GalleryEntry& e : entries) {
        // Without a choice the detail is dropped too, and the caption shows the plug-in's name
        // alone.
        const std::string option = e.choice.empty() ? "" : e.detail + ": " + e.choice;
        page += "<figure>\n<img src=\"" + galleryEscape(e.preview) + "\" alt=\"" +
                galleryEscape(e.plugin + (e.choice.empty() ? "" : " " + e.choice)) + "\">\n<figcaption><b>" +
                galleryEscape(e.plugin) + "</b>" + (option.empty() ? "" : " <i>" + galleryEscape(option) + "</i>") +
                "<br>" + galleryEscape(galleryDescription(e.plugin)) + "</figcaption>\n</figure>\n";
    }
    // The fractions are written as entities and must not pass through galleryEscape, which would
    // turn "&frac14;" into "&amp;frac14;".
    page += "</main>\n<h2>Contact sheet</h2>\n<p>One row per plug-in and option, at positions 0, &frac14;, &frac12;, "
            "&frac34; and 1 of the transition.</p>\n<img class=\"sheet\" src=\"" +
            galleryEscape(sheet) + "\" alt=\"contact sheet\">\n</body>\n</html>\n";
    return page;
}
