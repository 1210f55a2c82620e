// sheet.cpp -- laying out the contact sheet and encoding it as PNG.
#include "pictures/sheet.h"

#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "pictures/text.h"
#include "wipes_error.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
// The PNG encoder uses its memory without checking that it got it; here a failed allocation
// throws instead (the encoder is compiled as C++, so it unwinds), and the sheet is not written.
static void* sheetMalloc(size_t size)
{
    void* p = malloc(size);
    // A null result for size 0 is allowed by the C library and is no failure.
    if (p == nullptr && size != 0)
        throw std::bad_alloc();
    return p;
}

static void* sheetRealloc(void* block, size_t size)
{
    void* p = realloc(block, size);
    if (p == nullptr && size != 0)
        throw std::bad_alloc();
    return p;
}

// These must be defined before the include below, because stb_image_write picks its allocator
// while it is compiled and wants the three replaced together.
#define STBIW_MALLOC(size) sheetMalloc(size)
#define STBIW_REALLOC(block, size) sheetRealloc(block, size)
#define STBIW_FREE(block) free(block)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

const Rgb sheetBackground{28, 28, 30};
const Rgb sheetText{235, 235, 235};
const Rgb sheetDim{150, 150, 155};
const Rgb sheetStripe{40, 40, 44};

enum {
    // The largest thumbnail height; lower frames keep their own height.
    sheetThumbRows = 144,
    sheetGap = 6,
    sheetMargin = 16,
    sheetLabelWidth = 250,
    sheetScale = 2,       // glyph pixels of titles
    sheetSmallScale = 1,  // glyph pixels of numbers
};

// Passes each block that textDraw reports to fillRect, so text running over the picture's edge is
// clipped there. Nothing clips it to its column.
void sheetLabel(RgbImage& image, const std::string& text, int32_t x, int32_t y, int32_t scale, Rgb colour)
{
    textDraw(text, x, y, scale, [&](int32_t bx, int32_t by, int32_t bw, int32_t bh) {
        image.fillRect(bx, by, bw, bh, colour);
    });
}

}  // namespace

std::vector<int32_t> sheetPositions(int32_t length)
{
    std::vector<int32_t> p;
    // Integer division rounds down: length 25 gives 0, 6, 12, 18, 25. Lengths below 4 repeat
    // positions, and the list still has five entries.
    for (int32_t k = 0; k <= 4; k++)
        p.push_back(k * length / 4);
    return p;
}

void sheetThumbnailSize(const ClipFormat& f, int32_t& width, int32_t& height)
{
    // The frame height must not be 0, since it becomes the divisor.
    height = f.height < sheetThumbRows ? f.height : sheetThumbRows;
    int64_t num = static_cast<int64_t>(f.width) * height, den = f.height;
    // A pixel aspect with a 0 in it counts as unknown and the pixels as square. With 16:15, a
    // 720x576 frame gives 720 * 144 * 16 / (576 * 15) = 192 columns; square 1920x1080 gives 256.
    if (f.aspectDen != 0 && f.aspectNum != 0) {
        num *= f.aspectNum;
        den *= f.aspectDen;
    }
    width = static_cast<int32_t>((num + den / 2) / den);
    if (width < 1)
        width = 1;
}

// Computes the whole size first, then paints from back to front, as every fill and placement
// overwrites what is beneath. Thumbnails must have the sheet's thumbWidth and thumbHeight, because
// the grid is spaced by those and not by the pictures themselves.
RgbImage sheetDraw(const Sheet& s)
{
    const int32_t columns = static_cast<int32_t>(s.positions.size());
    const int32_t headingHeight = textHeight(sheetScale) + 2 * sheetGap;
    const int32_t captionHeight = textHeight(sheetScale) + sheetGap;
    const int32_t rowHeight = s.thumbHeight + sheetGap;
    // Five columns of 256 pixels make 32 + 250 + 5 * 262 = 1592.
    const int32_t width = 2 * sheetMargin + sheetLabelWidth + columns * (s.thumbWidth + sheetGap);
    const int32_t height = 2 * sheetMargin + headingHeight + captionHeight +
                           static_cast<int32_t>(s.rows.size()) * rowHeight;
    RgbImage image(width, height, sheetBackground);

    sheetLabel(image, s.heading, sheetMargin, sheetMargin, sheetScale, sheetText);
    const int32_t gridTop = sheetMargin + headingHeight + captionHeight;
    const int32_t gridLeft = sheetMargin + sheetLabelWidth;
    for (int32_t c = 0; c < columns; c++) {
        std::string caption = "position " + std::to_string(s.positions[static_cast<size_t>(c)]);
        sheetLabel(image, caption, gridLeft + c * (s.thumbWidth + sheetGap), gridTop - captionHeight, sheetScale,
                   sheetDim);
    }
    for (size_t r = 0; r < s.rows.size(); r++) {
        const SheetRow& row = s.rows[r];
        int32_t top = gridTop + static_cast<int32_t>(r) * rowHeight;
        // Odd rows get a stripe reaching half a gap beyond the row on each side. It has to come
        // before the labels and thumbnails or it would cover them.
        if (r % 2 == 1)
            image.fillRect(sheetMargin - sheetGap / 2, top - sheetGap / 2, width - 2 * sheetMargin + sheetGap,
                           rowHeight, sheetStripe);
        // Title, choice and detail start 6, 26 and 46 pixels below the row's top. The detail keeps
        // its place when there is no choice.
        int32_t line = textHeight(sheetScale) + sheetGap;
        sheetLabel(image, row.title, sheetMargin, top + sheetGap, sheetScale, sheetText);
        if (!row.choice.empty())
            sheetLabel(image, row.choice, sheetMargin, top + sheetGap + line, sheetScale, sheetText);
        if (!row.detail.empty())
            sheetLabel(image, row.detail, sheetMargin, top + sheetGap + 2 * line, sheetSmallScale, sheetDim);
        for (size_t c = 0; c < row.thumbnails.size(); c++)
            image.place(row.thumbnails[c], gridLeft + static_cast<int32_t>(c) * (s.thumbWidth + sheetGap), top);
    }
    return image;
}

// Write callback of the encoder; context is the string that sheetPng passes along.
static void sheetPngBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string sheetPng(const Sheet& sheet, const std::string& target)
{
    RgbImage image = sheetDraw(sheet);
    std::string png;
    // Three bytes per pixel and a stride of width * 3 match RgbImage's unpadded rows. A
    // std::bad_alloc from the allocation hooks passes through as it is, not as a WipesError.
    if (!stbi_write_png_to_func(sheetPngBytes, &png, image.width, image.height, 3, image.bytes.data(),
                                image.width * 3))
        throw WipesError(target, "the PNG could not be encoded");
    return png;
}
