// The text backends of both roads. See draw_string_backends.h.
#include "graphics/drawing/draw_string_backends.h"

#include "base/strutil.h"
#include "font/font_handle.h"
#include "font/glyph_cache.h"
#include "font/string_draw.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "graphics/graphs/surface2d.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"

namespace {

// The measured text's rectangle at (x, y). In doubles, saturated: text at the end of the int range would
// overflow an int; the draw area cuts the rectangle, so the saturated edges lose nothing.
void TextRect(int x, int y, const GlyphStringSize& size, RECT* out) {
    RectFromDoubles(x, y, static_cast<double>(x) + size.Width, static_cast<double>(y) + size.Height, out);
}

// Blended or anti-aliased text is composed in the font's draw surface first and drawn from there with
// transparency, so that the blend applies once to the finished text.
int ComposeThroughDrawSurface(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                              int vertical, const GlyphStringSize& size) {
    if (PrepareGlyphCacheTarget(font) != 0) return -1;
    const FontData* f = GetFontData(font);
    const Surface2D* surface = GetSurface2D(f->DrawSurface);
    SurfaceData* data = surface != nullptr ? GetSurfaceData(surface->SurfaceDataHandle) : nullptr;
    if (data == nullptr || !IsValidMemImg(&data->Image)) return -1;
    MEMIMG* image = &data->Image;
    DrawState& d = g_DrawState;
    const RECT savedArea = d.DrawArea;
    const uint32_t savedBright = d.DrawBright;
    int screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    const RECT screen{0, 0, screenWidth, screenHeight};
    RECT area{0, 0, size.Width, size.Height};
    ClipRectToRect(&area, &screen);
    d.DrawArea = area;
    uint32_t transparent = 0;
    if (!image->Body->AlphaFlag) {
        transparent = image->Body->TransColor;
        while (transparent == colour || transparent == edgeColour) ++transparent;
        image->Body->TransColor = transparent;
    }
    FillMemImg(image, &area, transparent);
    const int drawn =
        RenderGlyphString(1, 0, 0, 0, 1.0, 1.0, text, colour, image, &area, 1, font, edgeColour, -1, vertical, nullptr);
    if (drawn >= 0) {
        d.DrawBright = 0xFFFFFF;
        RECT at{};
        TextRect(x, y, size, &at);
        ClipRectToRect(&at, &savedArea);
        d.DrawArea = at;
        DrawSurface2D(x, y, f->DrawSurface, 1);
    }
    d.DrawArea = savedArea;
    d.DrawBright = savedBright;
    return drawn >= 0 ? 0 : -1;
}

}  // namespace

int G_2D_DrawString(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                    int vertical) {
    const FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    if (f->TextureCache) return G_D3D_DrawString(x, y, text, colour, font, edgeColour, vertical);
    const ScreenState& s = g_ScreenState;
    if (s.GdiOutputMode == 0 && s.DirectDrawObject == nullptr) return -1;
    const DrawState& d = g_DrawState;
    const bool blended = d.BlendMode != 0 && !(d.BlendMode == 1 && d.BlendParam == 255);
    const bool compose = GetScreenColorBitDepth() != 8 && ((f->FontType & kFontTypeAntialias) != 0 || blended);
    // Straight into the software screen the text needs no extent, so it is not measured first.
    if (!compose && IsSoftwareScreenInEffect()) {
        MEMIMG view{};
        MEMIMG* target = SoftwareDestination(&view);
        if (target == nullptr) return -1;
        const int drawn = RenderGlyphString(1, x, y, 0, 1.0, 1.0, text, colour, target, &d.DrawArea, 1, font,
                                            edgeColour, -1, vertical, nullptr);
        ReleaseMemImg(&view);
        return drawn < 0 ? -1 : 0;
    }
    GlyphStringSize size{};
    if (RenderGlyphString(0, 0, 0, 0, 1.0, 1.0, text, colour, nullptr, nullptr, 1, font, edgeColour, -1, vertical,
                          &size) < 0) {
        return -1;
    }
    // Vertical glyphs reach from the left edge up to and including column x + cell height (a glyph
    // that touches the ascent line has its top row there), one column more than the measured width.
    if (vertical) ++size.Width;
    if (compose) return ComposeThroughDrawSurface(x, y, text, colour, font, edgeColour, vertical, size);
    // A locked surface: the bracket narrows the draw area to what it locked and converts the colours
    // when it draws in a converted work surface.
    RECT rect{};
    TextRect(x, y, size, &rect);
    if (BeginScreenDraw(nullptr, 0, nullptr, &rect, 1, &colour, &edgeColour) != 0) return -1;
    do {
        RenderGlyphString(1, x, y, 0, 1.0, 1.0, text, colour, g_ScreenDraw.DestImage, &d.DrawArea, 1, font, edgeColour,
                          -1, vertical, nullptr);
    } while (RepeatScreenDrawKernel());
    EndScreenDraw();
    return 0;
}

int G_D3D_DrawString(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                     int vertical) {
    const FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    if (!f->TextureCache) return G_2D_DrawString(x, y, text, colour, font, edgeColour, vertical);
    if (g_Direct3DState.DrawTargetUnusable3D) return -1;
    PrepareGlyphCacheTarget(font);
    const int length = static_cast<int>(StrLength(text));
    RenderGlyphString(1, x, y, 0, 1.0, 1.0, text, colour, nullptr, &g_DrawState.DrawArea, 1, font, edgeColour, length,
                      vertical, nullptr);
    return 0;
}
