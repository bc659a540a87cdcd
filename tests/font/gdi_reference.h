// GDI's own glyphs as the reference of the font tests under Wine: a font made as the library makes
// it for an empty face, its glyph bitmaps, the screen a string must give when those bitmaps are
// placed by the layout rules, and the comparison of a 640 x 480 screen with it; the checks of text
// drawn through the mask screen and in the subtract blend mode, which the tests of both roads run.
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
// receives the total advance. Horizontal text can be stretched by whole factors: every glyph pixel,
// offset and advance becomes scaleX times wider and scaleY times higher.
std::vector<uint32_t> ExpectedScreen(const ReferenceFont& f, const char* text, int x, int y, int edge, int vertical,
                                     int cellHeight, uint32_t colour, uint32_t edgeColour, int* advance,
                                     int scaleX = 1, int scaleY = 1);
// The glyph pixels of edged text that also lie under the edge (a glyph pixel beside them) get the
// marker kBodyOnEdge, for blends in which the edge drawn first shows through the glyph.
constexpr uint32_t kBodyOnEdge = 0x808080;
void MarkBodyOnEdge(const ReferenceFont& f, const char* text, int x, int y, int vertical, int cellHeight,
                    std::vector<uint32_t>* screen);
// "" when the screen (0x00RRGGBB, read by pixel) equals the expectation, else the first differences.
std::string CompareScreen(const std::vector<uint32_t>& expected, uint32_t (*pixel)(int x, int y));

// One string drawn by the shared checks: the font type (0 plain, 1 with a one-pixel edge), the
// direction, the position, and whether the font gets a texture cache (else it is made with 3D
// drawing off, so that it gets a bitmap cache).
struct TextCase {
    const char* name;
    int type, vertical, x, y, texture;
};
// Reads the back screen and compares it with the expected one: "" when equal.
using CompareBack = std::string (*)(const std::vector<uint32_t>& expected);

// With a mask screen that allows drawing in a pattern of slanted stripes, each case's text shows
// only where the mask allows it; what lies under the forbidden pixels stays the background.
void ExpectMaskedText(const TextCase* cases, int count, CompareBack compare);
// In blend mode 3 with parameter 255, over a ground of one colour, the text and its edge take their
// colours off the ground: ground - colour on glyph pixels, ground - edge colour on edge pixels.
void ExpectSubtractedText(const TextCase* cases, int count, CompareBack compare);
