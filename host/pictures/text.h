// text.h -- short texts drawn as blocks of pixels (the stb_easy_font glyphs), for the
// contact sheet's labels and the built-in clips' captions.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

// Calls fill(x, y, w, h) for every block of text drawn at (x, y) with glyph pixels of
// scale x scale picture pixels.
void textDraw(const std::string& text, int32_t x, int32_t y, int32_t scale,
              const std::function<void(int32_t x, int32_t y, int32_t w, int32_t h)>& fill);
int32_t textWidth(const std::string& text, int32_t scale);
// Height of one line of capitals and digits.
int32_t textHeight(int32_t scale);
