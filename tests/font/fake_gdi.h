// A fake of the font seam for host tests: fonts are plain records, glyphs are drawn from a fixed
// rule of the character code (fake_gdi.cpp), and every call is counted or recorded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The glyph the fake delivers for a code: black box, origin, advance, and its grey level (0 to 16)
// at a pixel; the 1-bit form sets the pixels whose level is above 8.
struct FakeGlyph {
    int Width, Height, OriginX, OriginY, CellInc;
};
FakeGlyph FakeGlyphOf(uint32_t code);
int FakeGlyphLevel(uint32_t code, int x, int y);
inline bool FakeGlyphBit(uint32_t code, int x, int y) { return FakeGlyphLevel(code, x, y) > 8; }

// A glyph a test draws itself: its size and its levels row after row (the 1-bit form as above).
struct DrawnGlyph {
    int Width, Height;
    std::vector<uint8_t> Levels;
};

struct FakeGdiState {
    int tmHeight = 16;
    int tmAscent = 12;
    int tmMaxCharWidth = 16;
    int oemCodePage = 932;
    std::set<std::string> refusedFaces;  // MakeFont fails for these faces ("" for none given)
    std::set<int> refusedCharsets;
    std::set<uint32_t> failingCodes;     // ReadGlyph reports an error for these
    std::set<uint32_t> hugeCodes;        // these are 60 x 60 pixels
    std::map<uint32_t, DrawnGlyph> drawnGlyphs;  // these are drawn as given
    std::vector<std::string> madeFonts;  // "face/charset/italic/weight/height" of every MakeFont call
    std::vector<uint32_t> renderedCodes; // codes of ReadGlyph calls that fetched pixels
    int liveFonts = 0;
    int liveDCs = 0;
};
extern FakeGdiState g_FakeGdi;

// Installs the fake into g_FontGdi with a fresh state.
void InstallFakeGdi();
int CountRendered(uint32_t code);
