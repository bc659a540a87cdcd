// Fonts under Wine with the real GDI: the default face resolves to an installed Japanese font, and
// Japanese strings drawn into the software back screen match the glyph bitmaps GDI itself returns for
// the same characters, placed by the layout rules; measuring, edges, vertical text, and one GDI
// fetch per character, counted through the font seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "font/font_gdi.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/backends.h"
#include "graphics/draw_state.h"
#include "graphics/queries.h"
#include "graphics/screen.h"
#include "softrender/memimg.h"
#include "../graphics/wine_screen.h"

namespace {

class SoftwareEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ChangeScreenMode(640, 480, 32, 0, -1);
        ASSERT_EQ(StartGraphicsLibraryForTest(1), 0);
    }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new SoftwareEnvironment);

const char kFace[] = "ＭＳ ゴシック";
const char kJapanese[] = "日本語の文字、テスト。Ａｂｃ漢字";
constexpr uint32_t kBackgroundPixel = static_cast<uint32_t>(kRed << 16 | kGreen << 8 | kBlue);

// A GDI font as the library makes it for an empty face, and a DC holding it.
struct ReferenceFont {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    TEXTMETRICA tm{};
    explicit ReferenceFont(int size) {
        font = CreateFontA(size, 0, 0, 0, 600, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, FIXED_PITCH, kFace);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, font);
        GetTextMetricsA(dc, &tm);
    }
    ~ReferenceFont() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
    }
};

struct ReferenceGlyph {
    GLYPHMETRICS gm{};
    std::vector<uint8_t> bits;
    int pitch = 0;
    bool Set(int x, int y) const { return (bits[y * pitch + x / 8] >> (7 - x % 8)) & 1; }
};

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

uint32_t BackPixel(int x, int y) {
    const MEMIMG* image = g_ScreenState.BackImage;
    return reinterpret_cast<const uint32_t*>(image->Pixels + y * MemImgPitch(image))[x] & 0xFFFFFF;
}

// The back screen compared with the expectation; the first few differences are reported.
std::string CompareBackScreen(const std::vector<uint32_t>& expected) {
    std::string out;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (BackPixel(x, y) != expected[y * 640 + x] && wrong++ < 5) {
                char line[96];
                snprintf(line, sizeof(line), "(%d, %d) %06X, expected %06X\n", x, y, BackPixel(x, y),
                         expected[y * 640 + x]);
                out += line;
            }
        }
    }
    if (wrong > 5) out += std::to_string(wrong) + " pixels differ\n";
    return out;
}

void ClearBackScreen() {
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
}

TEST(FontsUnderWine, TheDefaultFaceIsAJapaneseFont) {
    ReferenceFont f(16);
    char name[64] = {};
    GetTextFaceA(f.dc, sizeof(name), name);
    printf("face %s: height %ld, ascent %ld, widest %ld\n", name, static_cast<long>(f.tm.tmHeight),
           static_cast<long>(f.tm.tmAscent), static_cast<long>(f.tm.tmMaxCharWidth));
    EXPECT_EQ(f.tm.tmCharSet, SHIFTJIS_CHARSET);
    // A kanji has a glyph of its own, wider than half the height: the face has Japanese characters.
    const ReferenceGlyph kanji = FetchGlyph(f, 0x93FA);  // 日
    ASSERT_FALSE(kanji.bits.empty());
    EXPECT_GE(kanji.gm.gmCellIncX, 14);
    const ReferenceGlyph kana = FetchGlyph(f, 0x82A0);  // あ
    ASSERT_FALSE(kana.bits.empty());
    EXPECT_NE(kanji.bits, kana.bits);
}

TEST(FontsUnderWine, JapaneseTextMatchesTheGlyphsGdiReturns) {
    struct Row {
        const char* name;
        int type, vertical, x, y;
    };
    const Row rows[] = {{"plain", 0, 0, 7, 5}, {"edged", 1, 0, 3, 40}, {"vertical", 0, 1, 300, 2},
                        {"vertical edged", 1, 1, 500, 9}};
    ReferenceFont reference(16);
    const uint32_t colour = GetColorValue(255, 255, 255), edgeColour = GetColorValue(0, 0, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearBackScreen();
        const HandleValue font = CreateFontToHandle(nullptr, 16, 6, r.type, -1, -1, 0, -1, -1);
        ASSERT_NE(font, -1);
        const int edge = r.type == 1 ? 1 : 0;
        const int cellHeight = GetFontData(font)->CellHeight;
        int advance = 0;
        const std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, r.x, r.y, edge, r.vertical,
                                                              cellHeight, 0xFFFFFF, 0x000000, &advance);
        int inked = 0;
        for (uint32_t p : expected) inked += p == 0xFFFFFF ? 1 : 0;
        ASSERT_GT(inked, 400) << "the reference glyphs are not empty";
        ASSERT_EQ(DrawTextWithFont(r.x, r.y, kJapanese, colour, font, edgeColour, r.vertical), 0);
        EXPECT_EQ(CompareBackScreen(expected), "");
        EXPECT_EQ(MeasureStringWithFont(kJapanese, -1, font, r.vertical), advance);
        ReleaseFontHandle(font);
    }
}

// Counts the glyph fetches that carry pixels, forwarding to GDI.
int g_Fetches = 0;
FontGdi g_RealGdi;

TEST(FontsUnderWine, ARepeatedCharacterIsFetchedFromGdiOnce) {
    g_RealGdi = g_FontGdi;
    g_Fetches = 0;
    g_FontGdi.ReadGlyph = [](void* dc, uint32_t code, int format, FontGlyphMetrics* gm, uint32_t size,
                             void* buffer) -> uint32_t {
        if (buffer != nullptr) ++g_Fetches;
        return g_RealGdi.ReadGlyph(dc, code, format, gm, size, buffer);
    };
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, 0, -1, -1, 0, -1, -1);
    ClearBackScreen();
    // Five distinct characters, each several times, drawn twice.
    const char text[] = "字字あ字ああabab";
    EXPECT_EQ(DrawTextWithFont(0, 0, text, GetColorValue(255, 255, 255), font, 0, 0), 0);
    EXPECT_EQ(g_Fetches, 4);
    EXPECT_EQ(DrawTextWithFont(0, 20, text, GetColorValue(255, 255, 255), font, 0, 0), 0);
    EXPECT_EQ(g_Fetches, 4);
    ReleaseFontHandle(font);
    g_FontGdi = g_RealGdi;
}

TEST(FontsUnderWine, TextIsClippedToTheDrawArea) {
    ReferenceFont reference(16);
    ClearBackScreen();
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, 0, -1, -1, 0, -1, -1);
    ASSERT_EQ(SetDrawClipArea(20, 10, 70, 18), 0);
    ASSERT_EQ(DrawTextWithFont(12, 4, kJapanese, GetColorValue(255, 255, 255), font, 0, 0), 0);
    SetDrawClipArea(0, 0, 640, 480);
    int advance = 0;
    std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, 12, 4, 0, 0, 16, 0xFFFFFF, 0, &advance);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x < 20 || x >= 70 || y < 10 || y >= 18) expected[y * 640 + x] = kBackgroundPixel;
        }
    }
    EXPECT_EQ(CompareBackScreen(expected), "");
    ReleaseFontHandle(font);
}

}  // namespace
