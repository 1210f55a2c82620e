// sheet.h -- the contact sheet: one row per plug-in and option, one column per position
// (0, 1/4, 1/2, 3/4 and the whole length), written as a PNG file.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pictures/rgb.h"
#include "wipes_frames.h"
#include "wipes_picture.h"

// The positions a sheet shows for a transition of length: k * length / 4 for k = 0 .. 4.
std::vector<int32_t> sheetPositions(int32_t length);

// Thumbnail size for frames of format: about 144 rows, the width following the pixel aspect.
void sheetThumbnailSize(const ClipFormat& format, int32_t& width, int32_t& height);

struct SheetRow {
    std::string title;   // the plug-in
    std::string choice;  // the option's entry, "" when none
    std::string detail;  // its numbers: "label 341, code 1"
    std::vector<RgbImage> thumbnails;
};

struct Sheet {
    std::string heading;
    std::vector<int32_t> positions;
    int32_t thumbWidth = 0, thumbHeight = 0;
    std::vector<SheetRow> rows;
};

// Draws the sheet.
RgbImage sheetDraw(const Sheet& sheet);
// The sheet drawn and encoded as PNG; throws WipesError naming target when it cannot be encoded.
std::string sheetPng(const Sheet& sheet, const std::string& target);
