// Font handles, the glyph cache and string drawing on the fake GDI: cache geometry, the handle table
// and its check numbers, creation fallbacks, the slot ring, measuring, and strings drawn into a
// software image compared with what the placement rules give for the fake glyphs.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api/api_font.h"
#include "base/strutil.h"
#include "font/font_handle.h"
#include "font/glyph_cache.h"
#include "font/string_draw.h"
#include "../graphics/graph_pictures.h"
#include "../graphics/graphics_fakes.h"
#include "font_fixture.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "softrender/vertex_types.h"

namespace {

TEST(FontGeometry, CellsAndCachesFollowTheMetrics) {
    struct Row {
        int maxCharWidth, height, edge, cacheSize;
        int cell, cellHeight, bitmapCapacity, textureWidth, textureHeight, textureCapacity;
    };
    const Row rows[] = {
        // 16 + 2 = 18 rounds up to 24: 0x50000 / 576 = 568 bitmap glyphs, 21 x 21 in 512 x 512.
        {16, 16, 0, 0, 24, 16, 568, 512, 512, 441},
        // Edge 2: 16 + 2 + 4 = 22 -> 24 wide, 16 + 4 = 20 high.
        {16, 16, 2, 0, 24, 20, 568, 512, 512, 441},
        // An odd height is made even.
        {6, 17, 0, 0, 18, 18, 0x50000 / (18 * 18), 512, 512, 28 * 28},
        // A very large font: the texture grows until 10 glyphs fit; the bitmap keeps at least 20.
        {198, 200, 0, 0, 200, 200, 20, 1024, 512, 10},
        // Small cells: both capacities stop at 2024.
        {4, 8, 0, 0, 8, 8, 2024, 512, 512, 2024},
        // A set cache size: side (10 + 1) x 24 = 264 -> 512 for 100 glyphs; the bitmap takes it as given.
        {16, 16, 0, 100, 24, 16, 100, 512, 512, 441},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.maxCharWidth) + " x " + std::to_string(r.height) + " edge " +
                     std::to_string(r.edge) + " size " + std::to_string(r.cacheSize));
        const FontCellGeometry c = ComputeFontCellGeometry(r.maxCharWidth, r.height, r.edge);
        EXPECT_EQ(c.CellSize, r.cell);
        EXPECT_EQ(c.CellHeight, r.cellHeight);
        const GlyphCacheGeometry b = ComputeBitmapCacheGeometry(c.CellSize, r.cacheSize, 8);
        EXPECT_EQ(b.Capacity, r.bitmapCapacity);
        EXPECT_EQ(b.Width, r.cell);
        EXPECT_EQ(b.Height, r.bitmapCapacity * r.cell);
        EXPECT_EQ(b.GlyphsPerColumn, r.bitmapCapacity);
        const GlyphCacheGeometry t = ComputeTextureCacheGeometry(c.CellSize, r.cacheSize);
        EXPECT_EQ(t.Width, r.textureWidth);
        EXPECT_EQ(t.Height, r.textureHeight);
        EXPECT_EQ(t.Capacity, r.textureCapacity);
        EXPECT_EQ(t.GlyphsPerColumn, r.textureHeight / r.cell);
    }
    // One bit per pixel: a 24-pixel row is 3 bytes.
    EXPECT_EQ(ComputeBitmapCacheGeometry(24, 0, 1).Pitch, 3);
}

TEST(FontGeometry, CellsAndCachesThatCannotBeSizedInAnIntComeBackEmpty) {
    // Cells from the metrics and the edge: width (w + 2 + 2e) rounded up to 8, height h + 2e made even.
    struct CellRow {
        int maxCharWidth, height, edge;
        int cell;  // 0: refused
    };
    const CellRow cells[] = {
        {16, 16, 30000, 60024},             // 60025 -> 60024 wide, 60016 high
        {16, 16, 32756, 65536},             // its square is 2^32
        {16, 16, 1073741811, 2147483640},   // 2147483647 rounds down to 2147483640, the last that fits
        {16, 16, 1073741812, 0},            // 2147483649 rounds to 2^31
        {16, 16, 1 << 30, 0},
        {16, 16, INT_MAX, 0},
        {INT_MAX, 16, 0, 0},
        {16, INT_MAX - 1, 0, INT_MAX - 1},  // already even
        {16, INT_MAX, 0, 0},                // made even: 2^31
        {16, 16, -9, 0},                    // 0 wide, -2 high
        {16, 16, -20, 0},
    };
    for (const CellRow& r : cells) {
        SCOPED_TRACE(std::to_string(r.maxCharWidth) + " x " + std::to_string(r.height) + " edge " +
                     std::to_string(r.edge));
        const FontCellGeometry c = ComputeFontCellGeometry(r.maxCharWidth, r.height, r.edge);
        EXPECT_EQ(c.CellSize, r.cell);
        if (r.cell == 0) {
            EXPECT_EQ(c.CellWidth, 0);
            EXPECT_EQ(c.CellHeight, 0);
        }
    }

    // Bitmap caches beyond 362-pixel cells hold 20 glyphs: 20 x cell rows of the pitch.
    struct CacheRow {
        int cell, bits;
        int height;  // 0: refused
    };
    const CacheRow bitmaps[] = {
        {10362, 8, 207240},   // 20 x 10362^2 = 2147420880 bytes
        {10363, 8, 0},        // 2147835380
        {29305, 1, 586100},   // 3664 x 586100 = 2147470400
        {29306, 1, 0},        // 3664 x 586120 = 2147543680
        {46341, 8, 0},        // the first cell whose square leaves the int range
        {60024, 8, 0},
        {65536, 8, 0},        // the square wraps to 0
        {65536, 1, 0},
        {INT_MAX, 1, 0},
        {0, 8, 0},
        {-8, 8, 0},
    };
    for (const CacheRow& r : bitmaps) {
        SCOPED_TRACE("bitmap cell " + std::to_string(r.cell) + " bits " + std::to_string(r.bits));
        const GlyphCacheGeometry b = ComputeBitmapCacheGeometry(r.cell, 0, r.bits);
        EXPECT_EQ(b.Height, r.height);
        EXPECT_EQ(b.Capacity, r.height == 0 ? 0 : 20);
        EXPECT_EQ(b.Width, r.height == 0 ? 0 : r.cell);
    }

    // Texture caches double a side at a time up to 2^29: a cell of 2^27 fits 4 x 4 glyphs in the
    // largest, one pixel more only 3 x 3.
    struct TextureRow {
        int cell, cacheSize;
        int side, capacity;  // 0: refused
    };
    const TextureRow textures[] = {
        {1 << 27, 0, 1 << 29, 16},
        {(1 << 27) + 1, 0, 0, 0},
        {1 << 30, 0, 0, 0},
        {INT_MAX, 0, 0, 0},
        {2147483640, 0, 0, 0},
        {0, 0, 0, 0},
        // A given size: (46340 + 1) x 24 pixels rounds up to 2^21, and the capacity stops at 2024.
        {24, INT_MAX, 1 << 21, 2024},
        {1 << 24, 100, 1 << 28, 256},  // 11 x 2^24 rounds up to 2^28
        {1 << 26, 100, 0, 0},          // 11 x 2^26 would need 2^30
    };
    for (const TextureRow& r : textures) {
        SCOPED_TRACE("texture cell " + std::to_string(r.cell) + " size " + std::to_string(r.cacheSize));
        const GlyphCacheGeometry t = ComputeTextureCacheGeometry(r.cell, r.cacheSize);
        EXPECT_EQ(t.Width, r.side);
        EXPECT_EQ(t.Height, r.side);
        EXPECT_EQ(t.Capacity, r.capacity);
    }
}

TEST(FontLeadByte, ShiftJisRangesAndTheHangeulRule) {
    for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_EQ(IsDoubleByteLead(static_cast<unsigned char>(b), 1), 1) << b;
    for (int b : {0x00, 0x41, 0x80, 0xA0, 0xDF, 0xFD, 0xFF}) {
        EXPECT_EQ(IsDoubleByteLead(static_cast<unsigned char>(b), 1), 0) << b;
    }
    for (int b = 0; b < 256; ++b) EXPECT_EQ(IsDoubleByteLead(static_cast<unsigned char>(b), 2), b >= 0x80 ? 1 : 0);
}

TEST(FontMixing, BodyAndEdgeLevelsMixTheColours) {
    struct Row {
        int s;
        uint32_t colour, edge;
        bool wide;
        uint32_t want;
    };
    const Row rows[] = {
        {0x30, 0xFF8000, 0x0000FF, true, 0x300000FF},   // no body: the edge with alpha 3 x 16
        {0x0F, 0xFF8000, 0x0000FF, true, 0xFFFF8000},   // full body: the colour, opaque
        {0xFF, 0xFF8000, 0x0000FF, true, 0xFFFF8000},
        // b 8, g 4: alpha 128 + 7 x 4 = 156, ratio 32768 / 156 = 210; 255 x 210 >> 8 = 209,
        // 128 x 210 >> 8 = 105, 255 + (-255 x 210 >> 8) = 255 - 210 = 45.
        {0x48, 0xFF8000, 0x0000FF, true, 0x9CD1692D},
        // The same in 5-6-5: red 31 x 210 >> 8 = 25, blue 31 + (-31 x 210 >> 8) = 31 - 26 = 5.
        {0x48, 0xF800, 0x001F, false, 0x9CC805},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MixBodyAndEdge(r.s, r.colour, r.edge, r.wide, r.wide ? 24 : 16), r.want) << std::hex << r.s;
    }
}

TEST_F(FontTest, AntialiasedGlyphsCarryTheirLevelInAlpha) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 2, -1, -1, 0, -1, -1);
    RECT clip{0, 0, 96, 48};
    ASSERT_GT(RenderGlyphString(1, 4, 2, 0, 1.0, 1.0, "k", GetColorValue(0, 255, 0), &target_, &clip, 1, h, 0, -1, 0,
                                nullptr),
              0);
    const FakeGlyph g = FakeGlyphOf('k');
    const int left = 4 + g.OriginX, top = 2 + 12 - g.OriginY;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            const int gx = x - left, gy = y - top;
            const int level = gx >= 0 && gy >= 0 && gx < g.Width && gy < g.Height ? FakeGlyphLevel('k', gx, gy) : 0;
            // A level of 1 is stored as 0 and stays invisible.
            const uint32_t want = level > 1 ? 0x00FF00u | static_cast<uint32_t>((level - 1) * 16) << 24 : kBackground;
            ASSERT_EQ(Pixel(x, y), want) << x << ", " << y;
        }
    }
}

TEST_F(FontTest, TheTableHoldsFortyFontsAndRejectsStaleHandles) {
    Start(1);
    ASSERT_EQ(CheckFontHandle(GetDefaultFontHandle()), 1);
    std::vector<HandleValue> fonts;
    for (int i = 1; i < kFontSlots; ++i) {
        fonts.push_back(CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1));
        ASSERT_NE(fonts.back(), -1) << i;
    }
    Log().clear();
    EXPECT_EQ(CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1), -1);
    EXPECT_NE(Log().find("作成できるフォントハンドル数 40 の限界を超えました"), std::string::npos) << Log();

    const HandleValue old = fonts[5];
    ASSERT_EQ(ReleaseFontHandle(old), 0);
    EXPECT_EQ(ReleaseFontHandle(old), -1);
    const HandleValue reused = CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1);
    EXPECT_EQ(HandleSlot(reused), HandleSlot(old));
    EXPECT_EQ(CheckFontHandle(old), 0);
    EXPECT_EQ(GetFontSize(old), -1);
    EXPECT_EQ(GetFontSize(reused), 12);
    // A taken slot cannot be asked for.
    EXPECT_EQ(CreateFontToHandle("", 12, -1, -1, -1, -1, 0, HandleSlot(reused), -1), -1);
}

TEST_F(FontTest, CheckNumbersWrapFrom2047ToZero) {
    Start(1);
    g_FontManager.NextCheck = 2047;
    const HandleValue a = CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1);
    const HandleValue b = CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1);
    EXPECT_EQ(HandleCheck(a), 2047);
    EXPECT_EQ(HandleCheck(b), 0);
    EXPECT_EQ(HandleKindOf(a), HANDLE_KIND_FONT);
    EXPECT_EQ(CheckFontHandle(a), 1);
    EXPECT_EQ(CheckFontHandle(b), 1);
}

TEST_F(FontTest, CreationDefaultsEdgeAndAntialiasRules) {
    Start(1);
    struct Row {
        int type, edge;
        int wantType, wantEdge;
    };
    const Row rows[] = {{0, 2, 1, 2}, {1, -1, 1, 1}, {-1, -1, 0, 1}, {3, 4, 3, 4}, {2, 1, 2, 1}};
    for (const Row& r : rows) {
        const HandleValue h = CreateFontToHandle(nullptr, -1, -1, r.type, -1, r.edge, 0, -1, -1);
        const FontData* f = GetFontData(h);
        ASSERT_NE(f, nullptr) << r.type << " " << r.edge;
        EXPECT_EQ(f->FontType, r.wantType) << r.type << " " << r.edge;
        EXPECT_EQ(f->EdgeSize, r.wantEdge);
        EXPECT_EQ(f->Size, 16);
        EXPECT_EQ(f->Thickness, 6);
        EXPECT_EQ(f->CharsetIndex, 1);
        EXPECT_EQ(f->CacheBitmapBits, r.wantType == 0 ? 1 : 8);
        ReleaseFontHandle(h);
    }
    // The empty face asks GDI for the default face and keeps the record's face empty.
    g_FakeGdi.madeFonts.clear();
    const HandleValue h = CreateFontToHandle("", 20, 3, 0, 1, -1, 1, -1, -1);
    ASSERT_NE(h, -1);
    ASSERT_FALSE(g_FakeGdi.madeFonts.empty());
    EXPECT_EQ(g_FakeGdi.madeFonts[0], "ＭＳ ゴシック/128/1/300/20");
    char face[kFontFaceSize] = "x";
    int size = 0, thickness = 0;
    EXPECT_EQ(GetFontInfo(face, &size, &thickness, h), 0);
    EXPECT_STREQ(face, "");
    EXPECT_EQ(size, 20);
    EXPECT_EQ(thickness, 3);
    // OEM code page 949 selects the Hangeul index.
    g_FakeGdi.oemCodePage = 949;
    EXPECT_EQ(GetFontData(CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1))->CharsetIndex, 2);
}

// An edge of size 0 keeps the edge bit of the font type but covers no neighbour: the text looks as
// that of the font without an edge, and measures the same.
TEST_F(FontTest, AnEdgeOfSizeZeroDrawsNoEdge) {
    Start(1);
    const char* text = "Ag \x82\xa0\x88\x9f";
    const std::vector<uint32_t> codes = {'A', 'g', ' ', 0x82A0, 0x889F};
    int advance = 0;
    for (uint32_t c : codes) advance += ExpectedAdvance(c, 0);
    for (int type : {1, 3}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const HandleValue h = CreateFontToHandle("", 16, 6, type, -1, 0, 0, -1, -1);
        ASSERT_NE(h, -1) << Log();
        EXPECT_EQ(GetFontData(h)->FontType, type);
        EXPECT_EQ(GetFontData(h)->EdgeSize, 0);
        EXPECT_EQ(GetFontData(h)->CellSize, 24);
        EXPECT_EQ(MeasureStringWithFont(text, -1, h), advance);
        EXPECT_EQ(MeasureStringWithFont(text, -1, h, 1), advance);
        if (type == 1) {
            FillMemImg(&target_, nullptr, kBackground);
            ASSERT_EQ(DrawTextWithFont(2, 3, text, GetColorValue(255, 200, 0), h, GetColorValue(0, 0, 255), 0), 0);
            std::vector<uint32_t> expected(96 * 48, kBackground);
            ExpectedText t;  // the body alone: no edge colour anywhere
            t.Colour = 0xFFC800;
            t.Clip = RECT{0, 0, 96, 48};
            PaintExpected(expected, 96, t, codes, 2, 3);
            ExpectTargetPixels(expected);
        }
        ReleaseFontHandle(h);
    }
}

TEST_F(FontTest, AnEdgeOfSizeZeroLeavesTheTextureEdgeHalfEmpty) {
    Start(0, 16);
    const uint32_t code = 'k';
    const FakeGlyph g = FakeGlyphOf(code);
    for (int type : {1, 3}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const HandleValue h = CreateFontToHandle("", 16, 6, type, -1, 0, 0, -1, -1);
        ASSERT_NE(h, -1) << Log();
        const FontData* f = GetFontData(h);
        ASSERT_EQ(f->TextureCache, 1);
        ASSERT_EQ(PrepareStringGlyphs(h, "k", -1, nullptr, nullptr), 0);
        Pixels cache;
        ASSERT_TRUE(ReadGraphPixels(f->CacheGraph, &cache));
        // An edged glyph is written over its own rectangle, here the glyph's, in both halves.
        for (int y = 0; y < g.Height; ++y) {
            for (int x = 0; x < g.Width; ++x) {
                const int level = FakeGlyphLevel(code, x, y);
                const int body = type == 1 ? (level > 8 ? 255 : 0) : (level > 1 ? (level - 1) * 17 : 0);
                ASSERT_EQ(static_cast<int>(cache.At(x, y) >> 24), body) << x << ", " << y;
                ASSERT_EQ(static_cast<int>(cache.At(f->CacheWidth + x, y) >> 24), 0) << "edge " << x << ", " << y;
            }
        }
        ReleaseFontHandle(h);
    }
}

// Sizes reach the cell through the metrics GDI gives for them, edge sizes directly. Each is refused
// with the cache's failure, and leaves no record, GDI font or memory behind (the last two are checked
// at the end of the test).
class UnsizableFontTest : public FontTest {
protected:
    void ExpectRefused(int software) {
        struct Row {
            int size, type, edge;
        };
        const Row rows[] = {
            {16, 1, 30000},       // a cell of 60024, whose square leaves the int range
            {16, 1, 32756},       // a cell of 65536, whose square wraps to 0
            {16, 3, 1 << 30},     // the cell itself leaves the int range
            {16, 1, INT_MAX},
            {16, 1, 1073741811},  // the largest cell an int holds, far too large for a cache
            {16, 1, -20},         // no cell at all
            {16, 1, -2},          // a cell, but glyphs before its start and of negative sizes
            {16, 3, -7},
            {16, 1, INT_MIN},
            {30000, 0, -1},       // 1 bit per pixel: 3751 x 20 x 30008 bytes
            {65536, 0, -1},
            {1 << 30, 2, -1},
            {INT_MAX, 0, -1},
        };
        Start(software);
        for (const Row& r : rows) {
            SCOPED_TRACE("size " + std::to_string(r.size) + " type " + std::to_string(r.type) + " edge " +
                         std::to_string(r.edge));
            g_FakeGdi.tmHeight = r.size;
            g_FakeGdi.tmMaxCharWidth = r.size;
            g_FakeGdi.tmAscent = r.size;
            Log().clear();
            EXPECT_EQ(CreateFontToHandle("", r.size, 6, r.type, -1, r.edge, 0, -1, -1), -1);
            EXPECT_NE(Log().find("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle"),
                      std::string::npos)
                << Log();
            // A texture cache is given up first and the bitmap cache tried.
            EXPECT_EQ(Log().find("テクスチャ文字キャッシュの作成に失敗しました") != std::string::npos, software == 0);
            int fonts = 0;
            for (const FontData* f : g_FontManager.Fonts) fonts += f != nullptr ? 1 : 0;
            EXPECT_EQ(fonts, 1) << "only the default font";
            EXPECT_EQ(g_FakeGdi.liveFonts, 1);
        }
        // A large edge whose cache can be sized is made.
        g_FakeGdi.tmHeight = g_FakeGdi.tmMaxCharWidth = 16;
        g_FakeGdi.tmAscent = 12;
        const HandleValue h = CreateFontToHandle("", 16, 6, 1, -1, 100, 0, -1, -1);
        ASSERT_NE(h, -1) << Log();
        EXPECT_EQ(GetFontData(h)->CellSize, 224);  // 16 + 2 + 200 -> 224 wide, 216 high
        EXPECT_EQ(GetFontData(h)->TextureCache, software == 0 ? 1 : 0);
        // A font without the edge bit has no edge, whatever its edge size says.
        const HandleValue plain = CreateFontToHandle("", 16, 6, 2, -1, -7, 0, -1, -1);
        ASSERT_NE(plain, -1) << Log();
        EXPECT_EQ(GetFontData(plain)->CellSize, 24);
    }
};

TEST_F(UnsizableFontTest, FontsWhoseCellsCannotBeSizedInAnIntAreRefusedByTheBitmapCache) { ExpectRefused(1); }
TEST_F(UnsizableFontTest, FontsWhoseCellsCannotBeSizedInAnIntAreRefusedByTheTextureCacheToo) { ExpectRefused(0); }

TEST_F(FontTest, FacesFallBackThroughTheCharsets) {
    Start(1);
    g_FakeGdi.refusedCharsets = {128};
    g_FakeGdi.madeFonts.clear();
    EXPECT_NE(CreateFontToHandle("Face", 16, 6, 0, 1, -1, 0, -1, -1), -1);
    EXPECT_EQ(g_FakeGdi.madeFonts, (std::vector<std::string>{"Face/128/0/600/16", "Face/1/0/600/16"}));

    g_FakeGdi.refusedCharsets = {128, 1};
    g_FakeGdi.madeFonts.clear();
    Log().clear();
    EXPECT_EQ(CreateFontToHandle("Face", 16, 6, 0, 1, -1, 0, -1, -1), -1);
    EXPECT_EQ(g_FakeGdi.madeFonts,
              (std::vector<std::string>{"Face/128/0/600/16", "Face/1/0/600/16", "Face/128/0/600/16"}));
    EXPECT_NE(Log().find("指定のフォントの作成に失敗しました"), std::string::npos);

    // The default face: in the charset of the index, then without italic in the default charset, then
    // without a face.
    g_FakeGdi.refusedFaces = {"ＭＳ ゴシック"};
    g_FakeGdi.refusedCharsets = {};
    g_FakeGdi.madeFonts.clear();
    EXPECT_NE(CreateFontToHandle(nullptr, 16, 6, 0, 1, -1, 1, -1, -1), -1);
    EXPECT_EQ(g_FakeGdi.madeFonts, (std::vector<std::string>{"ＭＳ ゴシック/128/1/600/16", "ＭＳ ゴシック/1/0/600/16",
                                                             "/1/0/600/16"}));
}

TEST_F(FontTest, AnEightBitScreenTurnsAntialiasingOff) {
    Start(1, 8);
    const HandleValue h = CreateFontToHandle("", 16, 6, 3, -1, 1, 0, -1, -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetFontData(h)->FontType, 1);
}

TEST_F(FontTest, ARepeatedCharacterIsRenderedOnce) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    g_FakeGdi.renderedCodes.clear();
    EXPECT_GT(MeasureStringWithFont("aXa aXa\x82\xa0\x82\xa0", -1, h), 0);
    EXPECT_EQ(CountRendered('a'), 1);
    EXPECT_EQ(CountRendered('X'), 1);
    EXPECT_EQ(CountRendered(0x82A0), 1);
    EXPECT_EQ(CountRendered(' '), 0) << "blank characters fetch no pixels";
    MeasureStringWithFont("aX", -1, h);
    EXPECT_EQ(g_FakeGdi.renderedCodes.size(), 3u) << "cached glyphs are not rendered again";
}

TEST_F(FontTest, TheRingReplacesTheOldestGlyphFirst) {
    Start(1);
    g_FontManager.GlyphCacheSize = 20;
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    FontData* f = GetFontData(h);
    ASSERT_EQ(f->Capacity, 20);
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 new characters
    g_FakeGdi.renderedCodes.clear();
    int count = 0;
    ASSERT_EQ(PrepareStringGlyphs(h, text.c_str(), -1, nullptr, &count), 0);
    EXPECT_EQ(count, 25);
    EXPECT_EQ(g_FakeGdi.renderedCodes.size(), 20u) << "a string pre-renders at most the capacity";
    // Drawing or measuring pre-renders the first 20 and renders the rest one at a time.
    ASSERT_EQ(ClearGlyphCache(h), 0);
    g_FakeGdi.renderedCodes.clear();
    int expected = 0;
    for (char c : text) expected += ExpectedAdvance(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(MeasureStringWithFont(text.c_str(), -1, h), expected);
    EXPECT_EQ(g_FakeGdi.renderedCodes.size(), 25u);
    // Slot 0 held 'A' and now holds 'U', the 21st; 'A' is no longer cached.
    EXPECT_EQ(f->CodeMap[int{'A'}].Cached, 0);
    EXPECT_EQ(f->CodeMap[int{'U'}].Glyph, &f->Glyphs[0]);
    EXPECT_EQ(f->Glyphs[0].Map, &f->CodeMap[int{'U'}]);
    EXPECT_EQ(f->RingPosition, 5);
}

TEST_F(FontTest, MeasuringAddsAdvancesAndSpacing) {
    Start(1);
    struct Row {
        const char* text;
        int type, spacing, vertical;
        std::vector<uint32_t> codes;
    };
    const Row rows[] = {
        {"abc", 0, 0, 0, {'a', 'b', 'c'}},
        {"abc", 0, 3, 0, {'a', 'b', 'c'}},
        {"abc", 1, -1, 1, {'a', 'b', 'c'}},
        {"a \x81\x40" "b", 1, 2, 0, {'a', ' ', 0x8140, 'b'}},
        {"\x82\xa0\x88\x9f", 0, 0, 1, {0x82A0, 0x889F}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const HandleValue h = CreateFontToHandle("", 16, 6, r.type, -1, -1, 0, -1, -1);
        SetFontCharSpacing(r.spacing, h);
        const int edge = r.type == 1 ? 1 : 0;
        int expected = 0;
        for (uint32_t c : r.codes) expected += ExpectedAdvance(c, edge) + r.spacing;
        GlyphStringSize size{};
        EXPECT_EQ(RenderGlyphString(0, 0, 0, 0, 1.0, 1.0, r.text, 0, nullptr, nullptr, 1, h, 0, -1, r.vertical, &size),
                  expected);
        EXPECT_EQ(MeasureStringWithFont(r.text, -1, h, r.vertical), expected);
        const int cellHeight = 16 + 2 * edge;
        EXPECT_EQ(size.Width, r.vertical ? cellHeight : expected);
        EXPECT_EQ(size.Height, r.vertical ? expected : cellHeight);
        ReleaseFontHandle(h);
    }
}

TEST_F(FontTest, LengthsCutTwoByteCharactersWhole) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    const int a = ExpectedAdvance(0x82A0, 0), i = ExpectedAdvance(0x82A2, 0);
    EXPECT_EQ(MeasureStringWithFont("\x82\xa0\x82\xa2", 0, h), 0);
    EXPECT_EQ(MeasureStringWithFont("\x82\xa0\x82\xa2", 1, h), a);
    EXPECT_EQ(MeasureStringWithFont("\x82\xa0\x82\xa2", 2, h), a);
    EXPECT_EQ(MeasureStringWithFont("\x82\xa0\x82\xa2", 3, h), a + i);
    EXPECT_EQ(MeasureStringWithFont("\x82\xa0\x82\xa2", 99, h), a + i);
    EXPECT_EQ(MeasureStringWithFont("", -1, h), 0);
    EXPECT_EQ(MeasureStringWithFont(nullptr, -1, h), 0);
    // A lead byte at the very end takes the terminator as its trail and nothing beyond it: the
    // string sits in a block of exactly its size.
    std::vector<char> tail = {'a', '\x82', '\0'};
    const std::vector<char> exact(tail);
    EXPECT_EQ(MeasureStringWithFont(exact.data(), -1, h), ExpectedAdvance('a', 0) + ExpectedAdvance(0x8200, 0));
    EXPECT_EQ(DrawTextWithFont(0, 0, exact.data(), 0xFFFFFF, h, 0, 0), 0);
}

TEST_F(FontTest, LongStringsDrawAndMeasureLikeShortOnes) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    std::string text;
    for (int i = 0; i < 150; ++i) text += (i % 2) ? "\x82\xa0" : "b";  // 225 characters, 300 bytes
    int expected = 0;
    for (int i = 0; i < 150; ++i) expected += ExpectedAdvance((i % 2) ? 0x82A0u : 'b', 0);
    EXPECT_EQ(MeasureStringWithFont(text.c_str(), -1, h), expected);
    RECT clip{0, 0, 96, 48};
    EXPECT_EQ(RenderGlyphString(1, 0, 0, 0, 1.0, 1.0, text.c_str(), 0xFFFFFF, &target_, &clip, 1, h, 0, -1, 0, nullptr),
              expected);
    // Cut inside the last two-byte character.
    EXPECT_EQ(MeasureStringWithFont(text.c_str(), 299, h), expected);
}

TEST_F(FontTest, StringsLandWhereTheRulesPlaceThem) {
    struct Row {
        const char* name;
        int type, vertical, x, y;
        RECT area;
    };
    const Row rows[] = {
        {"plain", 0, 0, 3, 2, {0, 0, 96, 48}},
        {"edged", 1, 0, 5, 7, {0, 0, 96, 48}},
        {"vertical", 0, 1, 10, 0, {0, 0, 96, 48}},
        {"vertical edged", 1, 1, 30, 1, {0, 0, 96, 48}},
        {"clipped", 1, 0, -4, -3, {2, 3, 20, 11}},
        {"clipped vertical", 0, 1, 40, -2, {45, 4, 60, 30}},
    };
    const char* text = "Ag\x82\xa0\x88\x9f";
    const std::vector<uint32_t> codes = {'A', 'g', 0x82A0, 0x889F};
    Start(1);
    const uint32_t colour = GetColorValue(255, 200, 0), edgeColour = GetColorValue(0, 0, 255);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FillMemImg(&target_, nullptr, kBackground);
        const HandleValue h = CreateFontToHandle("", 16, 6, r.type, -1, -1, 0, -1, -1);
        SetFontCharSpacing(1, h);
        g_DrawState.DrawArea = r.area;
        ASSERT_EQ(DrawTextWithFont(r.x, r.y, text, colour, h, edgeColour, r.vertical), 0);
        std::vector<uint32_t> expected(96 * 48, kBackground);
        ExpectedText t;
        t.Type = r.type;
        t.Edge = r.type == 1 ? 1 : 0;
        t.CellHeight = 16 + 2 * t.Edge;
        t.Spacing = 1;
        t.Vertical = r.vertical;
        t.Colour = 0xFFC800;
        t.EdgeColour = 0x0000FF;
        t.Clip = r.area;
        PaintExpected(expected, 96, t, codes, r.x, r.y);
        ExpectTargetPixels(expected);
        ReleaseFontHandle(h);
    }
    g_DrawState.DrawArea = RECT{0, 0, 96, 48};
}

TEST_F(FontTest, DrawBrightnessTintsTheText) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    SetDrawBrightPacked(0x80FF40);
    ASSERT_EQ(DrawTextWithFont(0, 0, "A", GetColorValue(255, 100, 255), h, 0, 0), 0);
    SetDrawBrightPacked(0xFFFFFF);
    // 255 x 128 / 255 = 128, 100 x 255 / 255 = 100, 255 x 64 / 255 = 64.
    std::vector<uint32_t> expected(96 * 48, kBackground);
    ExpectedText t;
    t.Colour = 0x806440;
    t.Clip = RECT{0, 0, 96, 48};
    PaintExpected(expected, 96, t, {'A'}, 0, 0);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) ASSERT_EQ(Pixel(x, y), expected[y * 96 + x]) << x << ", " << y;
    }
}

TEST_F(FontTest, AGlyphLargerThanItsCellIsClippedToTheCell) {
    Start(1);
    g_FontManager.GlyphCacheSize = 20;
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    const FontData* f = GetFontData(h);
    ASSERT_EQ(f->CellSize, 24);
    // Fill 19 slots first, so the huge glyph goes into the last cell of the bitmap.
    MeasureStringWithFont("abcdefghijklmnopqrs", -1, h);
    g_FakeGdi.hugeCodes = {'W'};
    ASSERT_EQ(DrawTextWithFont(0, 0, "W", 0xFFFFFF, h, 0, 0), 0);
    EXPECT_EQ(f->CodeMap[int{'W'}].Glyph, &f->Glyphs[19]);
    // The 60 x 60 glyph sits at (0, 12 - 12) and shows only its 24 x 24 cell.
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            const bool inside = x < 24 && y < 24;
            const uint32_t want = inside && FakeGlyphBit('W', x, y) ? 0xFFFFFF : kBackground;
            ASSERT_EQ(Pixel(x, y), want) << x << ", " << y;
        }
    }
}

// A glyph wider than 32 pixels, whole and cut by draw areas whose left edge falls on every bit of a
// cache byte and whose right edge falls before, on and past pixel 32 of the glyph, in both pixel
// sizes of the two-colour fonts. The colours are 255, 200, 0 and 0, 0, 255 in the screen format.
class WideGlyphTest : public FontTest {
protected:
    void ExpectWideGlyphs(int depth, uint32_t colour, uint32_t edgeColour, uint32_t background) {
        Start(1, depth);
        g_FakeGdi.tmMaxCharWidth = 64;
        g_FakeGdi.tmHeight = 64;
        g_FakeGdi.hugeCodes = {'W'};
        std::vector<RECT> areas = {{0, 0, 96, 48}};
        for (int left = 2; left <= 10; ++left) areas.push_back(RECT{left, 1, 30 + 4 * left, 47});
        for (int type : {0, 1}) {
            const HandleValue h = CreateFontToHandle("", 64, 6, type, -1, -1, 0, -1, -1);
            ASSERT_NE(h, -1);
            for (const RECT& area : areas) {
                SCOPED_TRACE("type " + std::to_string(type) + ", area from " + std::to_string(area.left) + " to " +
                             std::to_string(area.right));
                FillMemImg(&target_, nullptr, background);
                g_DrawState.DrawArea = area;
                const uint32_t yellow = GetColorValue(255, 200, 0), blue = GetColorValue(0, 0, 255);
                ASSERT_EQ(DrawTextWithFont(2, -5, "W", yellow, h, blue, 0), 0);
                std::vector<uint32_t> expected(96 * 48, background);
                ExpectedText t;
                t.Type = type;
                t.Edge = type;
                t.Colour = colour;
                t.EdgeColour = edgeColour;
                t.Clip = area;
                PaintExpected(expected, 96, t, {'W'}, 2, -5);
                for (int y = 0; y < 48; ++y) {
                    for (int x = 0; x < 96; ++x) ASSERT_EQ(Pixel(x, y), expected[y * 96 + x]) << x << ", " << y;
                }
            }
            ReleaseFontHandle(h);
        }
        g_DrawState.DrawArea = RECT{0, 0, 96, 48};
    }
};

TEST_F(WideGlyphTest, DrawWholeAndCutAtAnyColumnIn32BitPixels) {
    ExpectWideGlyphs(32, 0xFFC800, 0x0000FF, kBackground);
}
TEST_F(WideGlyphTest, DrawWholeAndCutAtAnyColumnIn16BitPixels) { ExpectWideGlyphs(16, 0xFE40, 0x001F, 0x1234); }

TEST_F(FontTest, AGlyphGdiCannotRenderDrawsBlankAndIsLoggedOnce) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    g_FakeGdi.failingCodes = {'Q'};
    Log().clear();
    ASSERT_EQ(DrawTextWithFont(1, 1, "aQb", 0xFFFFFF, h, 0, 0), 0);
    ASSERT_EQ(DrawTextWithFont(1, 1, "aQb", 0xFFFFFF, h, 0, 0), 0);
    size_t logged = 0;
    for (size_t at = Log().find("GetGlyphOutline"); at != std::string::npos; at = Log().find("GetGlyphOutline", at + 1)) {
        ++logged;
    }
    EXPECT_EQ(logged, 1u) << Log();
    // Q takes no room: b follows a.
    std::vector<uint32_t> expected(96 * 48, kBackground);
    ExpectedText t;
    t.Colour = 0xFFFFFF;
    t.Clip = RECT{0, 0, 96, 48};
    PaintExpected(expected, 96, t, {'a', 'b'}, 1, 1);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) ASSERT_EQ(Pixel(x, y), expected[y * 96 + x]) << x << ", " << y;
    }
}

TEST_F(FontTest, LosingTheCacheGraphEmptiesTheCache) {
    Start(0, 16);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    FontData* f = GetFontData(h);
    ASSERT_EQ(f->TextureCache, 1);
    ASSERT_TRUE(IsValidGraphHandle(f->CacheGraph));
    EXPECT_EQ(f->CacheWidth, 512);
    EXPECT_EQ(f->Capacity, 441);
    g_FakeGdi.renderedCodes.clear();
    MeasureStringWithFont("ab", -1, h);
    ASSERT_EQ(g_FakeGdi.renderedCodes.size(), 2u);
    ASSERT_EQ(ReleaseGraph(f->CacheGraph, 0), 0);
    EXPECT_EQ(f->CacheGraphLost, 1);
    ASSERT_EQ(PrepareGlyphCacheTarget(h), 0);
    EXPECT_EQ(f->CacheGraphLost, 0);
    EXPECT_TRUE(IsValidGraphHandle(f->CacheGraph));
    EXPECT_EQ(f->CodeMap[int{'a'}].Cached, 0);
    EXPECT_EQ(f->RingPosition, 0);
    MeasureStringWithFont("ab", -1, h);
    EXPECT_EQ(CountRendered('a'), 2);
    EXPECT_EQ(CountRendered('b'), 2);
}

TEST_F(FontTest, RebuildingKeepsHandlesAndSpacing) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 20, 6, 1, -1, 2, 0, -1, -1);
    int lost = 5;
    ASSERT_EQ(SetFontLostNotify(h, &lost), 0);
    EXPECT_EQ(lost, 0);
    SetFontCharSpacing(3, h);
    MeasureStringWithFont("ab", -1, h);
    ASSERT_EQ(RebuildAllFonts(), 0);
    EXPECT_EQ(lost, 1);
    const FontData* f = GetFontData(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CharSpacing, 3);
    EXPECT_EQ(f->Size, 20);
    EXPECT_EQ(f->EdgeSize, 2);
    EXPECT_EQ(f->LostNotify, nullptr);
    EXPECT_EQ(f->CodeMap[int{'a'}].Cached, 0);
}

TEST_F(FontTest, DefaultFontFollowsTheDefaultSize) {
    Start(1);
    const HandleValue before = GetDefaultFontHandle();
    ASSERT_EQ(GetFontSize(before), 16);
    EXPECT_EQ(SyncDefaultFont(), 0);
    EXPECT_EQ(GetDefaultFontHandle(), before) << "nothing changed";
    ASSERT_EQ(SetDefaultFontSize(24, 3), 0);
    EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 24);
    EXPECT_EQ(CheckFontHandle(before), 0);
    EXPECT_EQ(SetDefaultFontSize(-1, -1), 0);
    EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 16);
    EXPECT_EQ(DrawTextDefaultFont(0, 0, "A", 0xFFFFFF, 0), 0);
}

TEST_F(FontTest, BadHandlesAreRefused) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    const HandleValue wrongKind = MakeHandle(HANDLE_KIND_GRAPH, HandleSlot(h), HandleCheck(h));
    const HandleValue wrongSlot = MakeHandle(HANDLE_KIND_FONT, 40, HandleCheck(h));
    for (HandleValue bad : {-1, wrongKind, wrongSlot, h | static_cast<int>(0x80000000u)}) {
        EXPECT_EQ(GetFontData(bad), nullptr) << bad;
        EXPECT_EQ(MeasureStringWithFont("a", -1, bad), -1);
        EXPECT_EQ(SetFontCharSpacing(1, bad), -1);
        EXPECT_EQ(ClearGlyphCache(bad), -1);
    }
    Log().clear();
    EXPECT_EQ(DrawTextWithFont(0, 0, "a", 0, -1, 0, 0), -1);
    EXPECT_NE(Log().find("フォントハンドル値が異常です"), std::string::npos);
    EXPECT_EQ(DrawTextWithFont(0, 0, "", 0, -1, 0, 0), 0) << "an empty string is checked first";
}

}  // namespace

namespace {

// Alpha of the cache graph's pixels at the glyph's cell, read back through the texture locks.
TEST_F(FontTest, TextureCachesHoldGlyphCoverageInAlpha) {
    Start(0, 16);
    const uint32_t code = 'k';
    const FakeGlyph g = FakeGlyphOf(code);
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const HandleValue h = CreateFontToHandle("", 16, 6, type, -1, -1, 0, -1, -1);
        const FontData* f = GetFontData(h);
        ASSERT_EQ(f->TextureCache, 1);
        ASSERT_EQ(PrepareStringGlyphs(h, "k", -1, nullptr, nullptr), 0);
        ASSERT_EQ(f->CodeMap[int{'k'}].Glyph, &f->Glyphs[0]);
        Pixels cache;
        ASSERT_TRUE(ReadGraphPixels(f->CacheGraph, &cache));
        const int e = (type & 1) ? 1 : 0;
        auto level = [&](int x, int y) {  // GDI's level at a cell pixel of the body, 0 outside
            const int gx = x - e, gy = y - e;
            return gx >= 0 && gy >= 0 && gx < g.Width && gy < g.Height ? FakeGlyphLevel(code, gx, gy) : 0;
        };
        // Edged glyphs are written over their own rectangle; the rest of the cell keeps the fill.
        const int width = e ? g.Width + 2 : f->CellSize, height = e ? g.Height + 2 : f->CellSize;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int body = 0;  // expected alpha, 0 to 255
                if (type == 0 || type == 1) body = level(x, y) > 8 ? 255 : 0;
                if (type == 2 || type == 3) body = level(x, y) > 1 ? (level(x, y) - 1) * 17 : 0;
                ASSERT_EQ(static_cast<int>(cache.At(x, y) >> 24), body) << x << ", " << y;
                if (type != 1) continue;
                // The edge half: every four-neighbour of a glyph pixel.
                const bool covered = level(x - 1, y) > 8 || level(x + 1, y) > 8 || level(x, y - 1) > 8 ||
                                     level(x, y + 1) > 8;
                ASSERT_EQ(static_cast<int>(cache.At(f->CacheWidth + x, y) >> 24), covered ? 255 : 0)
                    << "edge " << x << ", " << y;
            }
        }
        ReleaseFontHandle(h);
    }
}

}  // namespace

namespace {

TEST_F(FontTest, FormattedTextIsCutTo1023Bytes) {
    Start(1);
    const HandleValue h = Api_CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    const std::string longText(2000, 'a');
    EXPECT_EQ(Api_MeasureFormatStringWithFont(h, "%s", longText.c_str()), 1023 * ExpectedAdvance('a', 0));
    EXPECT_EQ(Api_MeasureFormatStringWithFont(h, "%d%s", 12, "ab"),
              ExpectedAdvance('1', 0) + ExpectedAdvance('2', 0) + ExpectedAdvance('a', 0) + ExpectedAdvance('b', 0));
    EXPECT_EQ(Api_DrawFormatTextWithFont(0, 0, 0xFFFFFF, h, "%s", longText.c_str()), 0);
}

}  // namespace

namespace {

// A screen-mode change keeps the graphs of the program, not the fonts' glyph caches, which the fonts
// make again; the graphs made before the kept ones are back do not take their slots.
TEST_F(FontTest, AModeChangeKeepsGraphsButNotGlyphCaches) {
    Start(0, 16);
    // The program's graph in slot 0, where the default font's cache will want to go.
    ReleaseFontHandle(GetDefaultFontHandle());
    const HandleValue graph = CreateBlankGraph(32, 32, 0);
    ASSERT_EQ(HandleSlot(graph), 0);
    const HandleValue font = CreateFontToHandle("", 16, 6, 1, -1, -1, 0, -1, -1);
    ASSERT_EQ(GetFontData(font)->TextureCache, 1);
    ASSERT_EQ(KeepGraphsForModeChange(), 0);
    ReleaseAllGraphs(0);
    EndGraphManager();
    ASSERT_EQ(StartGraphManager(), 0);
    ASSERT_EQ(RemakeKeptGraphs(), 0);
    EXPECT_NE(GetGraphData(graph), nullptr) << "the program's graph is back under its handle";
    EXPECT_EQ(CheckFontHandle(font), 0) << "only the default font is made again";
    const FontData* d = GetFontData(GetDefaultFontHandle());
    ASSERT_NE(d, nullptr);
    EXPECT_NE(HandleSlot(d->CacheGraph), HandleSlot(graph));
    EXPECT_EQ(g_GraphManager.GraphCount, 2) << "the graph and the default font's cache";
}

}  // namespace

namespace {

// Blended text is composed in the font's draw surface and drawn from there through its transparent
// colour: the glyph pixels are half way between the text and the background, the others untouched.
TEST_F(FontTest, BlendedTextIsComposedInTheDrawSurface) {
    Start(1);
    const HandleValue h = CreateFontToHandle("", 16, 6, 0, -1, -1, 0, -1, -1);
    ASSERT_NE(GetFontData(h)->DrawSurface, -1);
    SetDrawBrightPacked(0xFFFFFF);
    ASSERT_EQ(SetBlendMode(1, 128), 0);
    const RECT area = g_DrawState.DrawArea;
    ASSERT_EQ(DrawTextWithFont(6, 3, "Ag", 0xFFFFFF, h, 0, 0), 0);
    SetBlendMode(0, 255);
    EXPECT_EQ(g_DrawState.DrawBright, 0xFFFFFFu);
    EXPECT_EQ(g_DrawState.DrawArea.right, area.right);
    EXPECT_EQ(g_DrawState.DrawArea.bottom, area.bottom);
    std::vector<uint32_t> glyphs(96 * 48, 0);
    ExpectedText t;
    t.Colour = 1;
    t.Clip = RECT{0, 0, 96, 48};
    PaintExpected(glyphs, 96, t, {'A', 'g'}, 6, 3);
    int inked = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            const uint32_t p = Pixel(x, y);
            if (glyphs[y * 96 + x] == 0) {
                ASSERT_EQ(p, kBackground) << x << ", " << y;
                continue;
            }
            ++inked;
            // Each channel near the middle of the background's and 255.
            for (int shift : {16, 8, 0}) {
                const int b = static_cast<int>((kBackground >> shift) & 0xFF), c = static_cast<int>((p >> shift) & 0xFF);
                ASSERT_NEAR(c, (b + 255) / 2, 2) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inked, 20);
}

// Edged text on the texture road: a string whose glyphs keep apart puts down all its edges and then
// all its bodies (two draws of the batch); where one glyph's edge can reach another's body, each
// glyph goes down edge then body as before, so the later edge still covers the earlier body.
TEST_F(FontTest, EdgedTextureTextDrawsEdgesFirstOnlyWhereGlyphsKeepApart) {
    Start(0, 16);
    // As on the back screen: the scene stays open between draws (on the front each draw ends it).
    g_Direct3DState.DrawToFront3D = 0;
    const HandleValue h = CreateFontToHandle("", 16, 6, 1, -1, -1, 0, -1, -1);
    ASSERT_EQ(GetFontData(h)->TextureCache, 1);
    const char* text = "AgQ";
    const std::vector<uint32_t> codes = {'A', 'g', 'Q'};
    struct Row {
        const char* name;
        int spacing;
        bool apart;
    };
    for (const Row& r : {Row{"apart", 0, true}, Row{"overlapping", -6, false}}) {
        SCOPED_TRACE(r.name);
        SetFontCharSpacing(r.spacing, h);
        MeasureStringWithFont(text, -1, h);
        FlushCurrentVertexBatch();
        g_FakeD3D.draws.clear();
        ASSERT_EQ(DrawTextWithFont(10, 4, text, 0xFFFFFF, h, GetColorValue(0, 0, 255), 0), 0);
        FlushCurrentVertexBatch();
        // Every quad in draw order: its left edge and whether it is a body (white) or an edge.
        std::vector<std::pair<float, bool>> quads;
        for (const FakeDraw& d : g_FakeD3D.draws) {
            ASSERT_EQ(d.count % 6, 0);
            const auto* v = reinterpret_cast<const ImageVertex*>(d.bytes.data());
            for (int q = 0; q < d.count; q += 6) {
                float left = v[q].x;
                for (int i = 1; i < 6; ++i) left = v[q + i].x < left ? v[q + i].x : left;
                quads.push_back({left, (v[q].Diffuse & 0xFFFFFF) == 0xFFFFFF});
            }
        }
        EXPECT_EQ(g_FakeD3D.draws.size(), r.apart ? 2u : 6u);
        ASSERT_EQ(quads.size(), 6u);
        // Glyph i starts at its pen position plus its origin; a glyph with a one-pixel edge advances
        // two pixels more than the fake's own cell increment.
        std::vector<int> lefts;
        int pen = 0;
        for (uint32_t code : codes) {
            lefts.push_back(pen + FakeGlyphOf(code).OriginX);
            pen += ExpectedAdvance(code, 1) + r.spacing;
        }
        for (int i = 0; i < 3; ++i) {
            const auto& edge = r.apart ? quads[i] : quads[2 * i];
            const auto& body = r.apart ? quads[3 + i] : quads[2 * i + 1];
            EXPECT_FALSE(edge.second) << "glyph " << i;
            EXPECT_TRUE(body.second) << "glyph " << i;
            EXPECT_FLOAT_EQ(edge.first, body.first) << "glyph " << i;
            EXPECT_FLOAT_EQ(body.first - quads[r.apart ? 3 : 1].first, static_cast<float>(lefts[i] - lefts[0]))
                << "glyph " << i;
        }
    }
    ReleaseFontHandle(h);
}

}  // namespace
