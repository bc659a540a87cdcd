/*
 * Stands in for the font drawing calls: InstallFakeGdi resets g_FakeGdi and fills g_FontGdi with
 * functions that log created fonts, count live fonts and device contexts, and draw glyphs computed
 * from the character code alone. Tests set fields of g_FakeGdi after installing it (refused faces
 * or charsets, failing, huge or hand-drawn codes, text metrics). They then read the logs back, for
 * example through CountRendered.
 */
#include "fake_gdi.h"

#include <algorithm>
#include <cstring>

#include "font/font_gdi.h"

FakeGdiState g_FakeGdi;

namespace {
// Only their addresses are used, as distinct non-null handles.
int g_FakeFont, g_FakeDC, g_FakeOldObject;
}

// Huge codes win, then hand-drawn glyphs, then a formula on code % 251. Example: code 65 gives
// width 3 + 5 = 8, height 4, origin (1, 9) and advance 10.
FakeGlyph FakeGlyphOf(uint32_t code) {
    if (g_FakeGdi.hugeCodes.count(code)) return {60, 60, 0, 12, 62};
    const auto drawn = g_FakeGdi.drawnGlyphs.find(code);
    if (drawn != g_FakeGdi.drawnGlyphs.end()) return {drawn->second.Width, drawn->second.Height, 0, 12, drawn->second.Width + 2};
    const int c = static_cast<int>(code % 251);
    FakeGlyph g{};
    g.Width = 3 + c % 6;
    g.Height = 4 + c % 5;
    g.OriginX = c % 3 - 1;
    g.OriginY = 10 - c % 2;
    g.CellInc = g.Width + 2;
    return g;
}

// Hand-drawn levels are stored row by row, Width per row. Other glyphs get levels from 0 to 16.
int FakeGlyphLevel(uint32_t code, int x, int y) {
    const auto drawn = g_FakeGdi.drawnGlyphs.find(code);
    if (drawn != g_FakeGdi.drawnGlyphs.end()) return drawn->second.Levels[static_cast<size_t>(y * drawn->second.Width + x)];
    return static_cast<int>((x * 7 + y * 3 + code) % 17);
}

void InstallFakeGdi() {
    g_FakeGdi = FakeGdiState{};
    FontGdi g{};
    g.MakeFont = [](int height, int weight, int italic, int charset, const char* face) -> void* {
        const std::string name = face != nullptr ? face : "";
        // Each attempt is logged as face/charset/italic/weight/height before the refusal check, so
        // refused attempts appear too. A null face logs as empty.
        g_FakeGdi.madeFonts.push_back(name + "/" + std::to_string(charset) + "/" + std::to_string(italic) + "/" +
                                      std::to_string(weight) + "/" + std::to_string(height));
        if (g_FakeGdi.refusedFaces.count(name) || g_FakeGdi.refusedCharsets.count(charset)) return nullptr;
        g_FakeGdi.liveFonts++;
        return &g_FakeFont;
    };
    g.FreeFont = [](void*) { g_FakeGdi.liveFonts--; };
    g.MakeDC = []() -> void* {
        g_FakeGdi.liveDCs++;
        return &g_FakeDC;
    };
    g.FreeDC = [](void*) { g_FakeGdi.liveDCs--; };
    g.PickFont = [](void*, void*) -> void* { return &g_FakeOldObject; };
    g.ReadTextMetrics = [](void*, FontTextMetrics* tm) {
        tm->Height = g_FakeGdi.tmHeight;
        tm->Ascent = g_FakeGdi.tmAscent;
        tm->MaxCharWidth = g_FakeGdi.tmMaxCharWidth;
        return 0;
    };
    // Failing codes are checked first. The two blank codes get a 1 by 1 box and advance 8, and
    // return 0 without drawing. A null buffer asks only for the size.
    g.ReadGlyph = [](void*, uint32_t code, int format, FontGlyphMetrics* gm, uint32_t size, void* buffer) -> uint32_t {
        if (g_FakeGdi.failingCodes.count(code)) return kGlyphError;
        const bool blank = code == 0x20 || code == 0x8140;
        const FakeGlyph f = FakeGlyphOf(code);
        gm->BlackBoxX = blank ? 1 : static_cast<uint32_t>(f.Width);
        gm->BlackBoxY = blank ? 1 : static_cast<uint32_t>(f.Height);
        gm->OriginX = blank ? 0 : f.OriginX;
        gm->OriginY = blank ? 0 : f.OriginY;
        gm->CellIncX = static_cast<int16_t>(blank ? 8 : f.CellInc);
        if (blank) return 0;
        const bool grey = format == kGlyphFormatGray4;
        // Grey rows hold one byte per pixel and mono rows one bit, each padded to four bytes:
        // width 8 gives pitch 8 grey and 4 mono.
        const uint32_t pitch = grey ? (static_cast<uint32_t>(f.Width) + 3) / 4 * 4 : (static_cast<uint32_t>(f.Width) + 31) / 32 * 4;
        const uint32_t need = pitch * static_cast<uint32_t>(f.Height);
        if (buffer == nullptr) return need;
        if (size < need) return kGlyphError;
        // Recorded only when a glyph is actually drawn, so size queries don't count.
        g_FakeGdi.renderedCodes.push_back(code);
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, need);
        for (int y = 0; y < f.Height; ++y) {
            for (int x = 0; x < f.Width; ++x) {
                const int level = FakeGlyphLevel(code, x, y);
                if (grey) {
                    out[y * pitch + x] = static_cast<uint8_t>(level);
                } else if (level > 8) {
                    out[y * pitch + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        return need;
    };
    g.OemCodePage = []() { return g_FakeGdi.oemCodePage; };
    g_FontGdi = g;
}

int CountRendered(uint32_t code) {
    return static_cast<int>(std::count(g_FakeGdi.renderedCodes.begin(), g_FakeGdi.renderedCodes.end(), code));
}
