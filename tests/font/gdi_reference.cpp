#include "gdi_reference.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/queries.h"

const char kJapanese[] = "日本語の文字、テスト。Ａｂｃ漢字";

namespace {
const char kFace[] = "ＭＳ ゴシック";
}

ReferenceFont::ReferenceFont(int size) {
    font = CreateFontA(size, 0, 0, 0, 600, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, FIXED_PITCH, kFace);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, font);
    GetTextMetricsA(dc, &tm);
}

ReferenceFont::~ReferenceFont() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
}

ReferenceGlyph FetchGlyph(const ReferenceFont& f, UINT code) {
    static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    ReferenceGlyph g;
    const DWORD size = GetGlyphOutlineA(f.dc, code, GGO_BITMAP, &g.gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0) return g;
    g.bits.resize(size);
    GetGlyphOutlineA(f.dc, code, GGO_BITMAP, &g.gm, size, g.bits.data(), &identity);
    g.pitch = static_cast<int>((g.gm.gmBlackBoxX + 31) / 32 * 4);
    return g;
}

namespace {

std::vector<UINT> CodesOf(const char* text) {
    std::vector<UINT> codes;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (IsDBCSLeadByteEx(932, *p) && p[1] != 0) {
            codes.push_back(static_cast<UINT>(p[0] << 8 | p[1]));
            ++p;
        } else {
            codes.push_back(*p);
        }
    }
    return codes;
}

}  // namespace

// What the back screen must show: each character's GDI bitmap placed at the pen plus its origin,
// below the line's top by the ascent; for an edge of 1, the four neighbours of every glyph pixel that
// are not glyph pixels in the edge colour.
std::vector<uint32_t> ExpectedScreen(const ReferenceFont& f, const char* text, int x, int y, int edge, int vertical,
                                     int cellHeight, uint32_t colour, uint32_t edgeColour, int* advance, int scaleX,
                                     int scaleY) {
    std::vector<uint32_t> screen(640 * 480, kBackgroundPixel);
    int pen = 0;
    for (UINT code : CodesOf(text)) {
        const ReferenceGlyph g = FetchGlyph(f, code);
        const bool blank = code == ' ' || code == 0x8140 || g.bits.empty();
        const int w = static_cast<int>(g.gm.gmBlackBoxX), h = static_cast<int>(g.gm.gmBlackBoxY);
        const int offsetX = g.gm.gmptGlyphOrigin.x, offsetY = f.tm.tmAscent - g.gm.gmptGlyphOrigin.y;
        auto body = [&](int cx, int cy) {
            const int gx = cx - edge, gy = cy - edge;
            return gx >= 0 && gy >= 0 && gx < w && gy < h && g.Set(gx, gy);
        };
        auto put = [&](int cx, int cy, uint32_t value) {
            int px = x + pen + (offsetX + cx) * scaleX, py = y + (offsetY + cy) * scaleY;
            if (vertical) {
                px = x + cellHeight - offsetY - cy;
                py = y + pen + offsetX + cx;
            }
            for (int j = 0; j < scaleY; ++j) {
                for (int i = 0; i < scaleX; ++i) {
                    if (px + i >= 0 && py + j >= 0 && px + i < 640 && py + j < 480) screen[(py + j) * 640 + px + i] = value;
                }
            }
        };
        for (int cy = 0; !blank && cy < h + 2 * edge; ++cy) {
            for (int cx = 0; cx < w + 2 * edge; ++cx) {
                if (body(cx, cy)) {
                    put(cx, cy, colour);
                } else if (edge == 1 && (body(cx - 1, cy) || body(cx + 1, cy) || body(cx, cy - 1) || body(cx, cy + 1))) {
                    put(cx, cy, edgeColour);
                }
            }
        }
        pen += (g.gm.gmCellIncX + 2 * edge) * scaleX;
    }
    *advance = pen;
    return screen;
}

void MarkBodyOnEdge(const ReferenceFont& f, const char* text, int x, int y, int vertical, int cellHeight,
                    std::vector<uint32_t>* screen) {
    // Glyph pixels in one colour, and the same glyphs moved by one pixel each way in another: a glyph
    // pixel that a moved glyph covers has a glyph pixel beside it.
    int advance = 0;
    const std::vector<uint32_t> body = ExpectedScreen(f, text, x, y, 1, vertical, cellHeight, 1, 0, &advance);
    for (int py = 1; py < 479; ++py) {
        for (int px = 1; px < 639; ++px) {
            const size_t at = static_cast<size_t>(py) * 640 + px;
            if (body[at] != 1) continue;
            if (body[at - 1] == 1 || body[at + 1] == 1 || body[at - 640] == 1 || body[at + 640] == 1) {
                (*screen)[at] = kBodyOnEdge;
            }
        }
    }
}

std::string CompareScreen(const std::vector<uint32_t>& expected, uint32_t (*pixel)(int x, int y)) {
    std::string out;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (pixel(x, y) != expected[y * 640 + x] && wrong++ < 5) {
                char line[96];
                snprintf(line, sizeof(line), "(%d, %d) %06X, expected %06X\n", x, y, pixel(x, y),
                         expected[y * 640 + x]);
                out += line;
            }
        }
    }
    if (wrong > 5) out += std::to_string(wrong) + " pixels differ\n";
    return out;
}

namespace {

// Slanted stripes two pixels wide: every glyph has pixels on both sides of the mask.
bool MaskAllows(int x, int y) { return (x + y / 2) % 4 < 2; }

HandleValue MakeCaseFont(const TextCase& c) {
    const int use3D = g_DrawState.Use3D;
    if (!c.texture) SetUse3D(0);
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, c.type, -1, -1, 0, -1, -1);
    SetUse3D(use3D);
    return font;
}

// Each case on a cleared back screen: its font and the screen its text gives in the colour markers
// white (text) and black (edge) on the background go to draw, which draws and turns the markers into
// the colours it expects; then the back screen is compared.
template <class Draw>
void ForEachCase(const TextCase* cases, int count, CompareBack compare, Draw draw) {
    ReferenceFont reference(16);
    for (int i = 0; i < count; ++i) {
        const TextCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(ClearDrawTarget(), 0);
        const HandleValue font = MakeCaseFont(c);
        ASSERT_NE(font, -1);
        EXPECT_EQ(GetFontData(font)->TextureCache, c.texture);
        const int cellHeight = GetFontData(font)->CellHeight;
        int advance = 0;
        std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, c.x, c.y, c.type == 1 ? 1 : 0,
                                                        c.vertical, cellHeight, 0xFFFFFF, 0x000000, &advance);
        draw(c, font, reference, cellHeight, &expected);
        EXPECT_EQ(compare(expected), "");
        ReleaseFontHandle(font);
    }
}

}  // namespace

void ExpectMaskedText(const TextCase* cases, int count, CompareBack compare) {
    MaskScreenState& m = g_MaskScreenState;
    ForEachCase(cases, count, compare,
                [&m](const TextCase& c, HandleValue font, const ReferenceFont&, int, std::vector<uint32_t>* expected) {
                    m.MaskCreated = 1;
                    ASSERT_EQ(AllocMaskScreen(1), 0);
                    ASSERT_EQ(EnableMaskScreen(1), 0);
                    int kept = 0;
                    for (int y = 0; y < 480; ++y) {
                        for (int x = 0; x < 640; ++x) {
                            m.MaskBuffer[y * m.MaskPitch + x] = MaskAllows(x, y) ? 1 : 0;
                            uint32_t& p = (*expected)[static_cast<size_t>(y) * 640 + x];
                            if (p != kBackgroundPixel && !MaskAllows(x, y)) {
                                p = kBackgroundPixel;
                                ++kept;
                            }
                        }
                    }
                    EXPECT_GT(kept, 100) << "the mask forbids some of the text";
                    // Black is the copy's colour key: what is drawn black through the mask does not
                    // come back, so the edge is drawn in another colour.
                    for (uint32_t& p : *expected) p = p == 0 ? 0x102030 : p;
                    EXPECT_EQ(DrawTextWithFont(c.x, c.y, kJapanese, GetColorValue(255, 255, 255), font,
                                               GetColorValue(0x10, 0x20, 0x30), c.vertical),
                              0);
                    EXPECT_EQ(ReleaseMaskScreen(), 0);
                    m.MaskEnabled = 1;
                });
    SetDrawTarget(-2);
}

void ExpectSubtractedText(const TextCase* cases, int count, CompareBack compare) {
    ForEachCase(cases, count, compare,
                [](const TextCase& c, HandleValue font, const ReferenceFont& reference, int cellHeight,
                   std::vector<uint32_t>* expected) {
                    // Odd green and red in the ground and even ones in the colours keep the software
                    // kernel's packed subtraction exact (its low bits of green and red are only
                    // approximate otherwise); no channel goes below 0.
                    constexpr uint32_t kGround = 0x81C1F0, kText = 0x604020, kEdge = 0x202020;
                    auto value = [](uint32_t rgb) {
                        return GetColorValue(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                                             static_cast<int>(rgb & 0xFF));
                    };
                    // The texture road draws the edge layer and then the glyph layer, each subtracted:
                    // glyph pixels that the edge layer covers lose both colours. The bitmap road
                    // composes the text first.
                    if (c.texture && c.type == 1) {
                        MarkBodyOnEdge(reference, kJapanese, c.x, c.y, c.vertical, cellHeight, expected);
                    }
                    for (uint32_t& p : *expected) {
                        p = p == 0xFFFFFF      ? kGround - kText
                            : p == 0           ? kGround - kEdge
                            : p == kBodyOnEdge ? kGround - kText - kEdge
                                               : kGround;
                    }
                    ASSERT_EQ(FillBox(0, 0, 640, 480, value(kGround)), 0);
                    ASSERT_EQ(SetBlendMode(3, 255), 0);
                    EXPECT_EQ(DrawTextWithFont(c.x, c.y, kJapanese, value(kText), font, value(kEdge), c.vertical), 0);
                    SetBlendMode(0, 0);
                    EXPECT_EQ(g_DrawState.DrawBright & 0xFFFFFF, 0xFFFFFFu) << "the brightness is put back";
                });
}
