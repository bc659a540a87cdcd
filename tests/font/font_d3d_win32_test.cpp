// Fonts under Wine through Direct3D: texture glyph caches drawn on the back surface match the glyph
// bitmaps GDI itself returns, placed by the layout rules, as on the software screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/api_system.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "gdi_reference.h"
#include "graphics/device/backends.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"

namespace {

class Direct3DEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ChangeScreenMode(640, 480, 32, 0, -1);
        ASSERT_EQ(StartGraphicsLibraryForTest(0), 0);
    }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new Direct3DEnvironment);

std::vector<uint32_t> g_Back;
uint32_t BackPixel(int x, int y) { return g_Back[static_cast<size_t>(y) * 640 + x]; }

// The back surface after the scene is ended, read through a lock.
std::string CompareBackSurface(const std::vector<uint32_t>& expected) {
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    void* pixels = nullptr;
    int pitch = 0;
    if (g_DisplayDriver.LockRect(GetBackSurface(), nullptr, 0, &pixels, &pitch) != 0) return "the back surface cannot be locked";
    g_Back.assign(640 * 480, 0);
    for (int y = 0; y < 480; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < 640; ++x) g_Back[static_cast<size_t>(y) * 640 + x] = row[x] & 0xFFFFFF;
    }
    g_DisplayDriver.UnlockRect(GetBackSurface(), nullptr);
    return CompareScreen(expected, BackPixel);
}

struct Row {
    const char* name;
    int type, vertical, x, y;
};

void DrawAndCompare(const Row* rows, int count) {
    ASSERT_EQ(g_GraphManager.Direct3DUsable, 1);
    ReferenceFont reference(16);
    for (int i = 0; i < count; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(ClearDrawTarget(), 0);
        const HandleValue font = CreateFontToHandle(nullptr, 16, 6, r.type, -1, -1, 0, -1, -1);
        ASSERT_NE(font, -1);
        ASSERT_EQ(GetFontData(font)->TextureCache, 1);
        int advance = 0;
        const std::vector<uint32_t> expected =
            ExpectedScreen(reference, kJapanese, r.x, r.y, r.type == 1 ? 1 : 0, r.vertical,
                           GetFontData(font)->CellHeight, 0xFFFFFF, 0x000000, &advance);
        ASSERT_EQ(DrawTextWithFont(r.x, r.y, kJapanese, GetColorValue(255, 255, 255), font, GetColorValue(0, 0, 0),
                                   r.vertical),
                  0);
        EXPECT_EQ(CompareBackSurface(expected), "");
        EXPECT_EQ(MeasureStringWithFont(kJapanese, -1, font, r.vertical), advance);
        ReleaseFontHandle(font);
    }
}

TEST(FontsThroughDirect3D, JapaneseTextMatchesTheGlyphsGdiReturns) {
    const Row rows[] = {{"plain", 0, 0, 7, 5}, {"edged", 1, 0, 3, 40}};
    DrawAndCompare(rows, 2);
}

// The cache graph is drawn turned a quarter, each glyph cut out by the draw area.
TEST(FontsThroughDirect3D, VerticalTextMatchesTheGlyphsGdiReturns) {
    const Row rows[] = {{"vertical", 0, 1, 300, 2}, {"vertical edged", 1, 1, 500, 9}};
    DrawAndCompare(rows, 2);
}

// A font without a texture cache (made while 3D drawing is off) draws through the 2D backend into the
// locked back surface.
TEST(FontsThroughDirect3D, BitmapFontsDrawIntoTheLockedBackSurface) {
    ReferenceFont reference(16);
    SetUse3D(0);
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, 1, -1, -1, 0, -1, -1);
    SetUse3D(1);
    ASSERT_NE(font, -1);
    ASSERT_EQ(GetFontData(font)->TextureCache, 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    int advance = 0;
    const std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, 11, 21, 1, 0,
                                                          GetFontData(font)->CellHeight, 0xFFFFFF, 0x000000, &advance);
    ASSERT_EQ(DrawTextWithFont(11, 21, kJapanese, GetColorValue(255, 255, 255), font, GetColorValue(0, 0, 0), 0), 0);
    EXPECT_EQ(CompareBackSurface(expected), "");
    ReleaseFontHandle(font);
}

std::string CompareBack(const std::vector<uint32_t>& expected) { return CompareBackSurface(expected); }

// Texture caches draw into the mask's copy surface through Direct3D; a bitmap cache locks it.
TEST(FontsThroughDirect3D, MaskedTextShowsOnlyWhereTheMaskAllows) {
    const TextCase cases[] = {{"texture", 0, 0, 7, 5, 1},
                              {"texture, vertical edged", 1, 1, 300, 2, 1},
                              {"bitmap, edged", 1, 0, 11, 21, 0}};
    ExpectMaskedText(cases, 3, CompareBack);
}

// Texture caches through the subtract emulation (the ground inverted, the text added, inverted back);
// a bitmap cache through the software kernel's subtraction on the locked surface.
TEST(FontsThroughDirect3D, SubtractedTextTakesItsColoursOffTheGround) {
    const TextCase cases[] = {{"texture", 0, 0, 7, 5, 1},
                              {"texture, edged", 1, 0, 3, 40, 1},
                              {"texture, vertical edged", 1, 1, 500, 9, 1},
                              {"bitmap, edged", 1, 0, 11, 80, 0},
                              {"bitmap, vertical", 0, 1, 400, 100, 0}};
    ExpectSubtractedText(cases, 5, CompareBack);
}

// The scaled form stretches a texture cache's glyphs, their offsets and the advances by the factors
// (whole factors, so that the point-sampled texels cover whole pixels); measuring keeps the factors
// while drawing with the scale flag 0 drops them.
TEST(FontsThroughDirect3D, ScaledTextStretchesTheGlyphs) {
    struct Case {
        const char* name;
        int type, scaleX, scaleY, x, y;
    };
    const Case cases[] = {{"plain", 0, 2, 3, 5, 7}, {"edged", 1, 3, 2, 2, 60}};
    ReferenceFont reference(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(ClearDrawTarget(), 0);
        const HandleValue font = CreateFontToHandle(nullptr, 16, 6, c.type, -1, -1, 0, -1, -1);
        ASSERT_NE(font, -1);
        ASSERT_EQ(GetFontData(font)->TextureCache, 1);
        const int cellHeight = GetFontData(font)->CellHeight;
        int advance = 0, plainAdvance = 0;
        const std::vector<uint32_t> expected = ExpectedScreen(reference, kJapanese, c.x, c.y, c.type, 0, cellHeight,
                                                              0xFFFFFF, 0x000000, &advance, c.scaleX, c.scaleY);
        ExpectedScreen(reference, kJapanese, 0, 0, c.type, 0, cellHeight, 0, 0, &plainAdvance);
        ASSERT_EQ(advance, plainAdvance * c.scaleX);
        const double sx = c.scaleX, sy = c.scaleY;
        GlyphStringSize size{};
        EXPECT_EQ(RenderGlyphString(1, c.x, c.y, 1, sx, sy, kJapanese, GetColorValue(255, 255, 255), nullptr,
                                    &g_DrawState.DrawArea, 1, font, GetColorValue(0, 0, 0), -1, 0, &size),
                  advance);
        EXPECT_EQ(size.Width, advance);
        EXPECT_EQ(size.Height, cellHeight);
        EXPECT_EQ(CompareBackSurface(expected), "");
        EXPECT_EQ(RenderGlyphString(0, 0, 0, 0, sx, sy, kJapanese, 0, nullptr, nullptr, 1, font, 0, -1, 0, nullptr),
                  advance);
        EXPECT_EQ(RenderGlyphString(1, 0, 300, 0, sx, sy, kJapanese, GetColorValue(255, 255, 255), nullptr,
                                    &g_DrawState.DrawArea, 1, font, 0, -1, 0, nullptr),
                  plainAdvance);
        ReleaseFontHandle(font);
    }
}

}  // namespace
