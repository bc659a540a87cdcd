// Windows build: the font seam over GDI.
#include <windows.h>

#include "font/font_gdi.h"

FontGdi MakePlatformFontGdi() {
    FontGdi g{};
    g.MakeFont = [](int height, int weight, int italic, int charset, const char* face) -> void* {
        // Width 0 lets GDI derive the width from the height; escapement, orientation, underline
        // and strikeout are 0, and precision, quality and pitch are fixed here, so callers choose
        // only height, weight, italic, charset and face.
        return CreateFontA(height, 0, 0, 0, weight, static_cast<DWORD>(italic), 0, 0, static_cast<DWORD>(charset),
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
    };
    g.FreeFont = [](void* font) { DeleteObject(static_cast<HFONT>(font)); };
    g.MakeDC = []() -> void* { return CreateCompatibleDC(nullptr); };
    g.FreeDC = [](void* dc) { DeleteDC(static_cast<HDC>(dc)); };
    g.PickFont = [](void* dc, void* font) -> void* {
        HGDIOBJ old = SelectObject(static_cast<HDC>(dc), static_cast<HGDIOBJ>(font));
        // SelectObject reports failure as HGDI_ERROR, not null; mapping it to null leaves callers
        // one failure value, which they also use to know whether an object must be selected back.
        return old == HGDI_ERROR ? nullptr : old;
    };
    g.ReadTextMetrics = [](void* dc, FontTextMetrics* out) {
        TEXTMETRICA tm{};
        if (!GetTextMetricsA(static_cast<HDC>(dc), &tm)) return -1;
        out->Height = tm.tmHeight;
        out->Ascent = tm.tmAscent;
        out->MaxCharWidth = tm.tmMaxCharWidth;
        return 0;
    };
    g.ReadGlyph = [](void* dc, uint32_t code, int format, FontGlyphMetrics* out, uint32_t size,
                     void* buffer) -> uint32_t {
        // MAT2 holds FIXED values as {fract, value}, so {0, 1} is 1.0 and this diagonal of ones
        // leaves glyphs unscaled and unrotated.
        static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS gm{};
        const DWORD r = GetGlyphOutlineA(static_cast<HDC>(dc), code, static_cast<UINT>(format), &gm, size, buffer,
                                         &kIdentity);
        // The metrics are copied whether or not the call succeeded; callers check the returned
        // value before trusting them.
        out->BlackBoxX = gm.gmBlackBoxX;
        out->BlackBoxY = gm.gmBlackBoxY;
        out->OriginX = gm.gmptGlyphOrigin.x;
        out->OriginY = gm.gmptGlyphOrigin.y;
        out->CellIncX = gm.gmCellIncX;
        return r == GDI_ERROR ? kGlyphError : static_cast<uint32_t>(r);
    };
    g.OemCodePage = []() { return static_cast<int>(GetOEMCP()); };
    return g;
}
