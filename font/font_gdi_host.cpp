// Host build: no GDI. Every call refuses; tests install fakes.
#include "font/font_gdi.h"

// Every entry fails in its own way: null objects, -1 metrics and kGlyphError glyphs. OemCodePage
// answers 932, so a font created with charset -1 takes index 1, not the index 2 that 949 selects.
FontGdi MakePlatformFontGdi() {
    FontGdi g{};
    g.MakeFont = [](int, int, int, int, const char*) -> void* { return nullptr; };
    g.FreeFont = [](void*) {};
    g.MakeDC = []() -> void* { return nullptr; };
    g.FreeDC = [](void*) {};
    g.PickFont = [](void*, void*) -> void* { return nullptr; };
    g.ReadTextMetrics = [](void*, FontTextMetrics*) { return -1; };
    g.ReadGlyph = [](void*, uint32_t, int, FontGlyphMetrics*, uint32_t, void*) { return kGlyphError; };
    g.OemCodePage = []() { return 932; };
    return g;
}
