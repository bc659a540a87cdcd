// Fonts under Wine with the real GDI: the default face resolves to an installed Japanese font, and
// Japanese strings drawn into the software back screen match the glyph bitmaps GDI itself returns for
// the same characters, placed by the layout rules; measuring, edges, vertical text, one GDI fetch per
// character, counted through the font seam, and the refusal of edges too large to size a cell for.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "font/font_gdi.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/device/backends.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "softrender/memimg.h"
#include "gdi_reference.h"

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

uint32_t BackPixel(int x, int y) {
    const MEMIMG* image = g_ScreenState.BackImage;
    return reinterpret_cast<const uint32_t*>(image->Pixels + y * MemImgPitch(image))[x] & 0xFFFFFF;
}

std::string CompareBackScreen(const std::vector<uint32_t>& expected) { return CompareScreen(expected, BackPixel); }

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

TEST(FontsUnderWine, MaskedTextShowsOnlyWhereTheMaskAllows) {
    const TextCase cases[] = {{"plain", 0, 0, 7, 5, 0}, {"vertical edged", 1, 1, 500, 9, 0}};
    ExpectMaskedText(cases, 2, CompareBackScreen);
}

// The text is composed in the font's draw surface and drawn from there with the kernel's subtraction.
TEST(FontsUnderWine, SubtractedTextTakesItsColoursOffTheGround) {
    const TextCase cases[] = {{"plain", 0, 0, 7, 5, 0}, {"edged", 1, 0, 3, 40, 0}, {"vertical", 0, 1, 300, 2, 0}};
    ExpectSubtractedText(cases, 3, CompareBackScreen);
}

// A bitmap cache has no stretched form: the scale factors are dropped, drawing and measuring alike.
TEST(FontsUnderWine, ScaledTextOfABitmapCacheIsDrawnUnscaled) {
    ReferenceFont reference(16);
    ClearBackScreen();
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, 1, -1, -1, 0, -1, -1);
    ASSERT_NE(font, -1);
    int advance = 0;
    const std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, 4, 30, 1, 0,
                                                          GetFontData(font)->CellHeight, 0xFFFFFF, 0x000000, &advance);
    EXPECT_EQ(RenderGlyphString(1, 4, 30, 1, 2.0, 3.0, kJapanese, GetColorValue(255, 255, 255), g_ScreenState.BackImage,
                                &g_DrawState.DrawArea, 1, font, GetColorValue(0, 0, 0), -1, 0, nullptr),
              advance);
    EXPECT_EQ(CompareBackScreen(expected), "");
    EXPECT_EQ(RenderGlyphString(0, 0, 0, 1, 2.0, 3.0, kJapanese, 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr),
              advance);
    ReleaseFontHandle(font);
}

// Edges that make a cell past what an int can size are refused, and the fonts around them stay as
// they were. (Sizes cannot do it here: for heights near the int range the GDI gives metrics of a
// pixel or two.)
TEST(FontsUnderWine, FontsWhoseCellsCannotBeSizedAreRefused) {
    int before = 0;
    for (const FontData* f : g_FontManager.Fonts) before += f != nullptr ? 1 : 0;
    for (int edge : {30000, 32756, 1 << 30, INT_MAX}) {
        SCOPED_TRACE(edge);
        EXPECT_EQ(CreateFontToHandle("", 16, 6, 1, -1, edge, 0, -1, -1), -1);
        EXPECT_EQ(CreateFontToHandle("", 16, 6, 3, -1, edge, 0, -1, -1), -1);
    }
    int after = 0;
    for (const FontData* f : g_FontManager.Fonts) after += f != nullptr ? 1 : 0;
    EXPECT_EQ(after, before);
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, 1, -1, -1, 0, -1, -1);
    EXPECT_NE(font, -1);
    ReleaseFontHandle(font);
}

}  // namespace
