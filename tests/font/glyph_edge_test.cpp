// Edges of every size written into both kinds of glyph cache, over random glyphs, against a brush
// written here from the edge rules: it visits the neighbours of every glyph pixel one at a time, in
// the order of the rules, and applies each rule's step there.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "font/font_handle.h"
#include "font/glyph_cache.h"
#include "font_fixture.h"

namespace {

// The brushes of sizes 2 to 4, '1' where a neighbour is covered.
const char* const kBrushRows[3][9] = {
    {"01110", "11111", "11111", "11111", "01110"},
    {"0001000", "0111110", "0111110", "1111111", "0111110", "0111110", "0001000"},
    {"001111100", "011111110", "111111111", "111111111", "111111111", "111111111", "111111111", "011111110",
     "001111100"},
};

// The neighbours (dx, dy) an edge of size e covers, in the order they are visited: above, below,
// right and left for size 1; row after row for the brushes and, from size 5, the whole square.
std::vector<std::pair<int, int>> BrushOffsets(int e) {
    std::vector<std::pair<int, int>> out;
    if (e == 1) return {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    for (int dy = -e; dy <= e && e >= 2; ++dy) {
        for (int dx = -e; dx <= e; ++dx) {
            if (e >= 5 || kBrushRows[e - 2][dy + e][dx + e] == '1') out.push_back({dx, dy});
        }
    }
    return out;
}

// What the glyph cache reads at a pixel: 0 or 1 for 1-bit fonts, the level up to 16 for grey ones.
int ReadLevel(const DrawnGlyph& g, int x, int y, bool grey) {
    const int level = g.Levels[static_cast<size_t>(y * g.Width + x)];
    if (!grey) return level > 8 ? 1 : 0;
    return level > 16 ? 16 : level;
}

// The cell of an 8-bit bitmap cache (cell x cell) after the glyph of font type 1 or 3 was written.
std::vector<uint8_t> ExpectedBitmapCell(const DrawnGlyph& g, int type, int e, int cell) {
    std::vector<uint8_t> c(static_cast<size_t>(cell) * cell, 0);
    auto at = [&](int x, int y) -> uint8_t* {
        if (x < 0 || y < 0 || x >= cell || y >= cell) return nullptr;
        return &c[static_cast<size_t>(y) * cell + x];
    };
    const auto brush = BrushOffsets(e);
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const int v = ReadLevel(g, x, y, type == 3);
            if (v == 0) continue;
            if (uint8_t* p = at(x + e, y + e)) *p = static_cast<uint8_t>(type == 1 ? 1 : *p | (v - 1));
            for (const auto& [dx, dy] : brush) {
                uint8_t* n = at(x + e + dx, y + e + dy);
                if (n == nullptr) continue;
                if (type == 1 && *n != 1) *n = 2;
                if (type == 3 && (*n & 0xF0) < (v - 1) * 16) *n = static_cast<uint8_t>((*n & 0x0F) | (v - 1) * 16);
            }
        }
    }
    return c;
}

// The whole 16-bit glyph image of an edged texture cache (2 cell x cell + 2e: bodies left, edges
// right) after the glyph was written.
std::vector<uint16_t> ExpectedGlyphImage(const DrawnGlyph& g, bool grey, int e, int cell, const ColorData& format) {
    const uint32_t rgb = format.RM | format.GM | format.BM, alpha = format.AM;
    const int shift = format.AW + format.AL - 4;
    const int width = 2 * cell, height = cell + 2 * e;
    std::vector<uint16_t> image(static_cast<size_t>(width) * height, 0);
    auto at = [&](int half, int x, int y) -> uint16_t* {
        if (x < 0 || y < 0 || x >= cell || y >= height) return nullptr;
        return &image[static_cast<size_t>(y) * width + half * cell + x];
    };
    const auto brush = BrushOffsets(e);
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const int v = ReadLevel(g, x, y, grey);
            if (v == 0) continue;
            if (uint16_t* p = at(0, x + e, y + e)) *p = static_cast<uint16_t>(grey ? v : alpha | rgb);
            for (const auto& [dx, dy] : brush) {
                uint16_t* n = at(1, x + e + dx, y + e + dy);
                if (n == nullptr) continue;
                if (!grey && (*n & alpha) == 0) *n = static_cast<uint16_t>(alpha | rgb);
                if (grey) *n = static_cast<uint16_t>((256 - (16 - *n) * (16 - v)) >> 4);
            }
        }
    }
    if (grey) {
        const int w = g.Width + 2 * e < cell ? g.Width + 2 * e : cell;
        const int h = g.Height + 2 * e < cell ? g.Height + 2 * e : cell;
        for (int half = 0; half < 2; ++half) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint16_t* p = at(half, x, y);
                    *p = static_cast<uint16_t>(*p == 0 ? rgb : ((static_cast<uint32_t>(*p) << shift) - 1) | rgb);
                }
            }
        }
    }
    return image;
}

// Levels mostly empty or full, some in between and a few above 16 (read as 16).
DrawnGlyph RandomGlyph(std::mt19937& random, int largest) {
    DrawnGlyph g{};
    g.Width = 1 + static_cast<int>(random() % static_cast<unsigned>(largest));
    g.Height = 1 + static_cast<int>(random() % static_cast<unsigned>(largest));
    for (int i = 0; i < g.Width * g.Height; ++i) {
        const unsigned r = random() % 100;
        g.Levels.push_back(static_cast<uint8_t>(r < 45 ? 0 : r < 60 ? 16 : r < 63 ? 17 + r % 4 : 1 + random() % 15));
    }
    return g;
}

class GlyphEdgeTest : public FontTest {
protected:
    void ExpectEdgesLikeTheBrush(int software) {
        struct Row {
            int edge, glyphs, largest;  // largest glyph side, 0 for a few pixels past the cell
            bool bitmapOnly;            // the fake device's textures are too small for its cache
        };
        const Row rows[] = {{0, 12, 0, false},   {1, 12, 0, false},  {2, 12, 0, false},    {3, 12, 0, false},
                            {4, 12, 0, false},   {5, 20, 0, false},  {6, 20, 0, false},    {64, 12, 40, false},
                            {200, 3, 30, false}, {300, 3, 12, true}, {1000, 1, 6, true}};
        Start(software, 16);
        std::mt19937 random(1234);
        for (int type : {1, 3}) {
            for (const Row& r : rows) {
                if (r.bitmapOnly && !software) continue;
                SCOPED_TRACE("type " + std::to_string(type) + " edge " + std::to_string(r.edge));
                // Small caches: a few cells for narrow edges, one for the widest.
                g_FontManager.GlyphCacheSize = r.edge < 100 ? 3 : 1;
                const HandleValue h = CreateFontToHandle("", 16, 6, type, -1, r.edge, 0, -1, -1);
                ASSERT_NE(h, -1) << Log();
                const FontData* f = GetFontData(h);
                ASSERT_EQ(f->TextureCache, software ? 0 : 1);
                ASSERT_EQ(f->EdgeSize, r.edge);
                const int cell = f->CellSize;
                for (int i = 0; i < r.glyphs; ++i) {
                    const uint8_t code = static_cast<uint8_t>(0x21 + i);
                    const DrawnGlyph g = RandomGlyph(random, r.largest > 0 ? r.largest : cell + 6);
                    g_FakeGdi.drawnGlyphs[code] = g;
                    const GlyphCharRecord record{{code, 0, 0}};
                    const GlyphCacheEntry* slot = RenderGlyphsToCache(1, &record, h);
                    ASSERT_NE(slot, nullptr);
                    SCOPED_TRACE("glyph " + std::to_string(i) + ", " + std::to_string(g.Width) + " x " +
                                 std::to_string(g.Height));
                    if (software) {
                        int x = 0, y = 0;
                        GlyphCellPosition(f, slot->SlotIndex, &x, &y);
                        const std::vector<uint8_t> want = ExpectedBitmapCell(g, type, r.edge, cell);
                        for (int row = 0; row < cell; ++row) {
                            const uint8_t* got = f->CacheBitmap + static_cast<size_t>(y + row) * f->CacheBitmapPitch;
                            ASSERT_EQ(std::vector<uint8_t>(got, got + cell),
                                      std::vector<uint8_t>(want.begin() + row * cell, want.begin() + (row + 1) * cell))
                                << "row " << row;
                        }
                    } else {
                        const GraphImage& image = f->GlyphImage;
                        ASSERT_EQ(image.Width, 2 * cell);
                        ASSERT_EQ(image.Height, cell + 2 * r.edge);
                        const std::vector<uint16_t> want = ExpectedGlyphImage(g, type == 3, r.edge, cell, image.Format);
                        const auto* got = static_cast<const uint16_t*>(image.Pixels);
                        for (int row = 0; row < image.Height; ++row) {
                            const size_t from = static_cast<size_t>(row) * image.Width;
                            ASSERT_EQ(std::vector<uint16_t>(got + from, got + from + image.Width),
                                      std::vector<uint16_t>(want.begin() + from, want.begin() + from + image.Width))
                                << "row " << row;
                        }
                    }
                }
                ReleaseFontHandle(h);
            }
        }
    }
};

TEST_F(GlyphEdgeTest, BitmapCacheEdgesOfEverySizeMatchTheBrush) { ExpectEdgesLikeTheBrush(1); }
TEST_F(GlyphEdgeTest, TextureCacheEdgesOfEverySizeMatchTheBrush) { ExpectEdgesLikeTheBrush(0); }

}  // namespace
