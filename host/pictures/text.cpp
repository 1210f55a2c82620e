// text.cpp -- text through stb_easy_font, whose glyphs are axis-aligned quads.
#include "pictures/text.h"

#include <math.h>

#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_easy_font.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// stb_easy_font writes four vertices per quad: x, y, z as floats and four colour bytes.
struct TextVertex {
    // Order and sizes must match the 16 bytes the library writes per vertex; z and colour are not
    // read here but keep the stride right.
    float x, y, z;
    unsigned char colour[4];
};

// Capitals and digits stand 7 glyph pixels tall.
enum { textGlyphHeight = 7 };

void textDraw(const std::string& text, int32_t x, int32_t y, int32_t scale,
              const std::function<void(int32_t, int32_t, int32_t, int32_t)>& fill)
{
    // Room for 60 quads per character; the extra 4 vertices keep the buffer from being empty for
    // an empty text.
    std::vector<TextVertex> vertices(text.size() * 60 * 4 + 4);
    // The library takes a non-const char pointer, hence the copy.
    std::string copy = text;
    int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, vertices.data(),
                                    static_cast<int>(vertices.size() * sizeof(TextVertex)));
    for (int q = 0; q < quads; q++) {
        const TextVertex* v = &vertices[static_cast<size_t>(q) * 4];
        // Taking the extremes of all four corners makes their order irrelevant.
        float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
        for (int i = 1; i < 4; i++) {
            x0 = fminf(x0, v[i].x), y0 = fminf(y0, v[i].y);
            x1 = fmaxf(x1, v[i].x), y1 = fmaxf(y1, v[i].y);
        }
        // Edges are rounded before the size is taken, so blocks that touch still touch after
        // scaling. Edges 1 and 3 at x = 10, scale 2, give a block at 12, 4 wide.
        int32_t bx = static_cast<int32_t>(lroundf(x0)), by = static_cast<int32_t>(lroundf(y0));
        int32_t bw = static_cast<int32_t>(lroundf(x1)) - bx, bh = static_cast<int32_t>(lroundf(y1)) - by;
        fill(x + bx * scale, y + by * scale, bw * scale, bh * scale);
    }
}

int32_t textWidth(const std::string& text, int32_t scale)
{
    std::string copy = text;
    return stb_easy_font_width(copy.data()) * scale;
}

int32_t textHeight(int32_t scale)
{
    return textGlyphHeight * scale;
}
