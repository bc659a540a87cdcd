// GDI's own glyphs as the reference of the font tests under Wine: a font made as the library makes
// it for an empty face, its glyph bitmaps, the screen a string must give when those bitmaps are
// placed by the layout rules, and the comparison of a 640 x 480 screen with it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../graphics/wine_screen.h"

extern const char kJapanese[];
constexpr uint32_t kBackgroundPixel = static_cast<uint32_t>(kRed << 16 | kGreen << 8 | kBlue);

struct ReferenceFont {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    TEXTMETRICA tm{};
    explicit ReferenceFont(int size);
    ~ReferenceFont();
};

struct ReferenceGlyph {
    GLYPHMETRICS gm{};
    std::vector<uint8_t> bits;
    int pitch = 0;
    bool Set(int x, int y) const { return (bits[y * pitch + x / 8] >> (7 - x % 8)) & 1; }
};
ReferenceGlyph FetchGlyph(const ReferenceFont& f, UINT code);

// What a 640 x 480 screen of the background colour shows after the text is drawn: each character's
// GDI bitmap placed at the pen plus its origin, below the line's top by the ascent; for an edge of 1,
// the four neighbours of every glyph pixel that are not glyph pixels in the edge colour. *advance
// receives the total advance.
std::vector<uint32_t> ExpectedScreen(const ReferenceFont& f, const char* text, int x, int y, int edge, int vertical,
                                     int cellHeight, uint32_t colour, uint32_t edgeColour, int* advance);
// "" when the screen (0x00RRGGBB, read by pixel) equals the expectation, else the first differences.
std::string CompareScreen(const std::vector<uint32_t>& expected, uint32_t (*pixel)(int x, int y));
