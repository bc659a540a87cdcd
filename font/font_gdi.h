// The one seam between the font code and GDI: every font, DC, text-metric and glyph call that font
// creation and the glyph cache make goes through the table g_FontGdi. The Windows build fills it with
// the real calls (font_gdi_win32.cpp); the host build starts with a table that refuses everything, and
// tests install fakes (or count the real calls by wrapping them). Fonts and DCs are opaque pointers.
#pragma once

#include <cstdint>

// The text metrics the font code reads.
struct FontTextMetrics {
    int Height;
    int Ascent;
    int MaxCharWidth;
};

// The glyph metrics the glyph cache reads.
struct FontGlyphMetrics {
    uint32_t BlackBoxX, BlackBoxY;
    int32_t OriginX, OriginY;  // left edge and top edge (above the baseline) of the black box
    int16_t CellIncX;
};

constexpr uint32_t kGlyphError = 0xFFFFFFFFu;
// Glyph formats: one bit per pixel (rows padded to 4 bytes), or 17 grey levels one byte each.
constexpr int kGlyphFormatBitmap = 1;
constexpr int kGlyphFormatGray4 = 5;

// Character sets of font creation.
constexpr int kCharsetDefault = 1;
constexpr int kCharsetShiftJis = 128;
constexpr int kCharsetHangeul = 129;

struct FontGdi {
    // A fixed-pitch, non-antialiased font of the given pixel height; null when it cannot be made.
    void* (*MakeFont)(int height, int weight, int italic, int charset, const char* face);
    void (*FreeFont)(void* font);
    // A memory DC compatible with the screen; null on failure.
    void* (*MakeDC)();
    void (*FreeDC)(void* dc);
    // Selects the font into the DC; returns the object it replaced, null on failure.
    void* (*PickFont)(void* dc, void* font);
    int (*ReadTextMetrics)(void* dc, FontTextMetrics* metrics);  // 0, or -1
    // The glyph of a character code, identity transformation: with size 0 and no buffer the size the
    // glyph needs; else writes it. kGlyphError on failure.
    uint32_t (*ReadGlyph)(void* dc, uint32_t code, int format, FontGlyphMetrics* metrics, uint32_t size, void* buffer);
    int (*OemCodePage)();
};

extern FontGdi g_FontGdi;
// The table of this build (real calls on Windows, refusing stubs on the host).
FontGdi MakePlatformFontGdi();
