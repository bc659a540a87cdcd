// Fonts on the fake display and the fake GDI: a graph manager in software rendering (or Direct3D with
// the two 16-bit texture formats, for texture caches), a 32-bit software image as the draw target,
// and a painter of what a string must look like, worked out from the fake glyphs and the placement
// rules, independent of the glyph cache.
#pragma once

#include <cstdint>
#include <vector>

#include "../graphics/graph_fixture.h"
#include "fake_gdi.h"
#include "softrender/memimg.h"

constexpr uint32_t kBackground = 0x123456;

class FontTest : public GraphTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // software 1: bitmap caches; 0: Direct3D (texture caches). Makes the target image.
    void Start(int software, int depth = 32);
    uint32_t Pixel(int x, int y) const;
    // Compares the 96 x 48 target with expected (row after row), naming the first few pixels that differ.
    void ExpectTargetPixels(const std::vector<uint32_t>& expected) const;
    MEMIMG target_{};
};

struct ExpectedText {
    int Type = 0;  // font type 0 or 1 (1-bit glyphs)
    int Edge = 0;  // edge size for type 1
    int CellHeight = 16;
    int Ascent = 12;
    int Spacing = 0;
    int Vertical = 0;
    uint32_t Colour = 0, EdgeColour = 0;
    RECT Clip{0, 0, 0, 0};
};
// Paints the characters (GDI codes) at (x, y) into pixels (width x height, row after row) as the rules
// place the fake glyphs. Positions are added up in 64 bits, so text far out in the int range lands
// where the rules say too.
void PaintExpected(std::vector<uint32_t>& pixels, int width, const ExpectedText& t, const std::vector<uint32_t>& codes,
                   int64_t x, int64_t y);
// The advance the rules give a character of the fake.
int ExpectedAdvance(uint32_t code, int edge);
