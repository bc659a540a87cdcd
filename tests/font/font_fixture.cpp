/*
 * Sets up font tests on the fake GDI and paints the pixels a string should give. SetUp installs
 * the fake after the graph fixture. Start makes a 96 x 48 target image and points the screen state
 * and draw area at it. TearDown drops the target, checks that every fake GDI font and DC was
 * released, and puts the platform seam back. PaintExpected works each glyph out from the fake's
 * rule, without the glyph cache.
 */
#include "font_fixture.h"

#include <set>
#include <utility>

#include "font/font_gdi.h"
#include "font/font_handle.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/screen.h"

void FontTest::SetUp() {
    GraphTest::SetUp();
    InstallFakeGdi();
}

void FontTest::Start(int software, int depth) {
    StartGraphs(software, depth);
    ASSERT_EQ(CreateMemImg(&target_, 96, 48, -1, 0, depth == 32 ? kMemImgXrgb8888 : kMemImgRgb565, 0, 0, 0, nullptr),
              0);
    // kBackground does not fit in 16 bits, so 16-bit targets get 0x1234 instead.
    FillMemImg(&target_, nullptr, depth == 32 ? kBackground : 0x1234);
    g_ScreenState.TargetImage = &target_;
    g_DrawState.DrawTarget = -2;
    g_DrawState.DrawArea = RECT{0, 0, 96, 48};
    g_DrawState.DrawAreaEmpty = 0;
}

void FontTest::TearDown() {
    g_ScreenState.TargetImage = nullptr;
    if (IsValidMemImg(&target_)) ReleaseMemImg(&target_);
    GraphTest::TearDown();
    // Read after the base teardown, so these counts include anything that teardown releases.
    EXPECT_EQ(g_FakeGdi.liveFonts, 0) << "GDI fonts left behind";
    EXPECT_EQ(g_FakeGdi.liveDCs, 0) << "DCs left behind";
    g_FontGdi = MakePlatformFontGdi();
}

uint32_t FontTest::Pixel(int x, int y) const {
    const uint8_t* row = target_.Pixels + y * MemImgPitch(&target_);
    // A 16-bit target yields its raw 5-6-5 value, not a widened colour.
    if (MemImgPixelByte(&target_) == 2) return reinterpret_cast<const uint16_t*>(row)[x];
    return reinterpret_cast<const uint32_t*>(row)[x];
}

void FontTest::ExpectTargetPixels(const std::vector<uint32_t>& expected) const {
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Every difference is counted, but only the first five are reported.
            if (Pixel(x, y) != expected[y * 96 + x] && wrong++ < 5) {
                ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << Pixel(x, y) << " expected "
                              << expected[y * 96 + x];
            }
        }
    }
}

int ExpectedAdvance(uint32_t code, int edge) {
    // Both blank codes advance 8 whatever the fake glyph says: a space with edge 1 advances 10.
    if (code == 0x20 || code == 0x8140) return 8 + 2 * edge;
    return FakeGlyphOf(code).CellInc + 2 * edge;
}

void PaintExpected(std::vector<uint32_t>& pixels, int width, const ExpectedText& t, const std::vector<uint32_t>& codes,
                   int64_t x, int64_t y) {
    const int height = static_cast<int>(pixels.size()) / width;
    int64_t pen = 0;
    for (uint32_t code : codes) {
        const int e = t.Edge;
        const FakeGlyph g = FakeGlyphOf(code);
        const bool blank = code == 0x20 || code == 0x8140;
        std::set<std::pair<int, int>> body, edge;
        for (int gy = 0; !blank && gy < g.Height; ++gy) {
            for (int gx = 0; gx < g.Width; ++gx) {
                // The body is shifted by the edge size, which leaves room for its edge ring at
                // negative-free cell coordinates.
                if (FakeGlyphBit(code, gx, gy)) body.insert({gx + e, gy + e});
            }
        }
        if (t.Type == 1) {
            for (const auto& [cx, cy] : body) {
                const std::pair<int, int> around[4] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
                for (const auto& n : around) {
                    // The edge is each four-neighbour of a body pixel that is not body itself.
                    if (!body.count(n)) edge.insert(n);
                }
            }
        }
        // With ascent 12 and OriginY 12, the glyph's top row lands on y.
        const int offsetX = g.OriginX, offsetY = t.Ascent - g.OriginY;
        auto put = [&](int cx, int cy, uint32_t value) {
            int64_t px = pen + x + offsetX + cx, py = y + offsetY + cy;
            if (t.Vertical) {
                // Vertical text turns a quarter: the pen runs down y and glyph rows run leftwards
                // from x + CellHeight.
                px = x + t.CellHeight - offsetY - cy;
                py = y + pen + offsetX + cx;
            }
            // The clip and image tests run on 64-bit positions, so a far pen drops pixels instead
            // of wrapping.
            if (px < t.Clip.left || px >= t.Clip.right || py < t.Clip.top || py >= t.Clip.bottom) return;
            if (px < 0 || py < 0 || px >= width || py >= height) return;
            pixels[static_cast<size_t>(py) * width + static_cast<size_t>(px)] = value;
        };
        // Edges go down first so the body overwrites any edge pixel it shares.
        for (const auto& [cx, cy] : edge) put(cx, cy, t.EdgeColour);
        for (const auto& [cx, cy] : body) put(cx, cy, t.Colour);
        pen += ExpectedAdvance(code, e) + static_cast<int64_t>(t.Spacing);
    }
}
