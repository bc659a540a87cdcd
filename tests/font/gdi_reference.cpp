#include "gdi_reference.h"

#include <cstdio>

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
                                     int cellHeight, uint32_t colour, uint32_t edgeColour, int* advance) {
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
            int px = x + pen + offsetX + cx, py = y + offsetY + cy;
            if (vertical) {
                px = x + cellHeight - offsetY - cy;
                py = y + pen + offsetX + cx;
            }
            if (px >= 0 && py >= 0 && px < 640 && py < 480) screen[py * 640 + px] = value;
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
        pen += g.gm.gmCellIncX + 2 * edge;
    }
    *advance = pen;
    return screen;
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

