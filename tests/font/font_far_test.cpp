// Text far out in the int range: strings placed at its ends on either axis, horizontal and vertical,
// plain and edged, on the bitmap road (straight, under the mask, composed) and the texture road. Nothing
// lands outside the image, and a string whose later glyphs come back into view (a large character
// spacing carries the pen across the range) draws them where the advances put them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "../graphics/graphics_fakes.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "font_fixture.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/mask.h"

namespace {

constexpr int kSpan = 1 << 30;  // two of these carry the pen across the whole int range

struct FarRow {
    const char* name;
    int type, vertical;
    int x, y, spacing;
    int tail;  // the glyph that comes back into view, -1 when none does
};

const FarRow kFarRows[] = {
    {"right end", 0, 0, INT_MAX - 2, 10, 0, -1},
    {"left end, edged", 1, 0, INT_MIN, 10, 0, -1},
    {"bottom end", 0, 0, 10, INT_MAX - 1, 0, -1},
    {"top end, edged", 1, 0, 10, INT_MIN, 0, -1},
    {"tail back from the left end", 0, 0, INT_MIN + 7, 10, kSpan, 2},
    {"tail back from the left end, edged", 1, 0, INT_MIN + 7, 10, kSpan, 2},
    {"tail back from the right end", 0, 0, INT_MAX - 5, 20, -kSpan, 2},
    {"largest spacing, edged", 1, 0, 10, 10, INT_MAX, 0},
    {"vertical, right end", 0, 1, INT_MAX - 3, 5, 0, -1},
    {"vertical, left end, edged", 1, 1, INT_MIN, 5, 0, -1},
    {"vertical, bottom end", 0, 1, 40, INT_MAX - 1, 0, -1},
    {"vertical tail back from the top end", 0, 1, 40, INT_MIN + 3, kSpan, 2},
    {"vertical tail back from the bottom end, edged", 1, 1, 40, INT_MAX - 4, -kSpan, 2},
};

const char kText[] = "ABCD";
const std::vector<uint32_t> kCodes = {'A', 'B', 'C', 'D'};

int Edge(const FarRow& r) { return r.type == 1 ? 1 : 0; }

// Where the pen stands at glyph i, from the fake's advances.
int64_t PenAt(const FarRow& r, int i) {
    int64_t pen = 0;
    for (int k = 0; k < i; ++k) pen += ExpectedAdvance(kCodes[k], Edge(r)) + static_cast<int64_t>(r.spacing);
    return pen;
}

int ExpectedTotal(const FarRow& r) {
    const int64_t pen = PenAt(r, static_cast<int>(kCodes.size()));
    return pen > INT_MAX ? INT_MAX : (pen < INT_MIN ? INT_MIN : static_cast<int>(pen));
}

// The row's font with its spacing, of the cache kind the screen gives; its measured total is checked on
// the way, held at the ends of the int range.
HandleValue RowFont(const FarRow& r, int textureCache) {
    const HandleValue h = CreateFontToHandle("", 16, 6, r.type, -1, -1, 0, -1, -1);
    const FontData* f = GetFontData(h);
    EXPECT_TRUE(f != nullptr && f->TextureCache == textureCache);
    SetFontCharSpacing(r.spacing, h);
    EXPECT_EQ(MeasureStringWithFont(kText, -1, h, r.vertical), ExpectedTotal(r));
    return h;
}

constexpr uint32_t kColour = 0xFFC800, kEdgeColour = 0x0000FF;

ExpectedText ExpectedFor(const FarRow& r, const RECT& clip) {
    ExpectedText t;
    t.Type = r.type;
    t.Edge = Edge(r);
    t.CellHeight = 16 + 2 * t.Edge;
    t.Spacing = r.spacing;
    t.Vertical = r.vertical;
    t.Colour = kColour;
    t.EdgeColour = kEdgeColour;
    t.Clip = clip;
    return t;
}

// The 2D backend passes on its renderer's result, the total advance, as failure when it is below zero,
// so a text whose spacing pulls its pen back is judged by its pixels alone.
void ExpectDrawn(const FarRow& r, int result) {
    if (ExpectedTotal(r) >= 0) {
        EXPECT_EQ(result, 0);
    }
}

int CountDifferences(const MEMIMG& image, const std::vector<uint32_t>& expected) {
    int wrong = 0;
    for (int y = 0; y < image.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.Pixels + y * MemImgPitch(&image));
        for (int x = 0; x < image.Width; ++x) {
            if (row[x] != expected[static_cast<size_t>(y) * image.Width + x] && wrong++ < 5) {
                ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << row[x] << " expected "
                              << expected[static_cast<size_t>(y) * image.Width + x];
            }
        }
    }
    return wrong;
}

// The bitmap road: the image is a 96 x 48 view in the middle of a larger canvas, whose frame must stay
// as it was. Each row is drawn by the renderer itself with a clip rectangle of the whole int range
// (only the image bounds it) and through DrawTextWithFont (the draw area bounds it).
TEST_F(FontTest, FarStringsDrawOnlyTheirGlyphsThatReachTheImage) {
    Start(1);
    constexpr int kMargin = 32, kWidth = 96 + 2 * kMargin, kHeight = 48 + 2 * kMargin;
    MEMIMG canvas{}, view{};
    ASSERT_EQ(CreateMemImg(&canvas, kWidth, kHeight, -1, 0, kMemImgXrgb8888, 0, 0, 0, nullptr), 0);
    DeriveMemImg(&view, &canvas, kMargin, kMargin, 96, 48);
    ASSERT_TRUE(IsValidMemImg(&view));
    g_ScreenState.TargetImage = &view;
    const uint32_t colour = GetColorValue(255, 200, 0), edgeColour = GetColorValue(0, 0, 255);
    for (const FarRow& r : kFarRows) {
        SCOPED_TRACE(r.name);
        const HandleValue h = RowFont(r, 0);
        std::vector<uint32_t> expected(static_cast<size_t>(kWidth) * kHeight, kBackground);
        PaintExpected(expected, kWidth, ExpectedFor(r, RECT{kMargin, kMargin, kMargin + 96, kMargin + 48}), kCodes,
                      static_cast<int64_t>(r.x) + kMargin, static_cast<int64_t>(r.y) + kMargin);
        if (r.tail >= 0) {
            ASSERT_NE(expected, std::vector<uint32_t>(expected.size(), kBackground)) << "the tail reaches the image";
        }
        for (int route = 0; route < 2; ++route) {
            SCOPED_TRACE(route == 0 ? "renderer, whole-range clip" : "DrawTextWithFont");
            FillMemImg(&canvas, nullptr, kBackground);
            if (route == 0) {
                const RECT open{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
                EXPECT_EQ(RenderGlyphString(1, r.x, r.y, 0, 1.0, 1.0, kText, colour, &view, &open, 1, h, edgeColour, -1,
                                            r.vertical, nullptr),
                          ExpectedTotal(r));
            } else {
                g_DrawState.DrawArea = RECT{0, 0, 96, 48};
                ExpectDrawn(r, DrawTextWithFont(r.x, r.y, kText, colour, h, edgeColour, r.vertical));
            }
            EXPECT_EQ(CountDifferences(canvas, expected), 0);
        }
        ReleaseFontHandle(h);
    }
    g_ScreenState.TargetImage = &target_;
    ReleaseMemImg(&view);
    ReleaseMemImg(&canvas);
}

// The other two roads of the 2D backend, which work on rectangles of the text. Under the mask the front
// end brackets the line from the text's position onwards (three rows more than the font's size, up to
// the edge of the draw area): glyphs that come back into view inside it show as they do straight, and
// a text that starts beyond the draw area's right edge draws nothing. Blended text is composed in the
// font's draw surface from its start, which holds only a screen's width: a far text draws nothing.
TEST_F(FontTest, FarStringsUnderTheMaskAndComposedStayInTheirRectangles) {
    StartGraphs(1, 32);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    MaskScreenState& m = g_MaskScreenState;
    m.MaskCreated = 1;
    ASSERT_EQ(AllocMaskScreen(1), 0);
    MEMIMG* back = g_ScreenState.BackImage;
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(MemImgPixelByte(back), 4);
    const int width = back->Width, height = back->Height;
    for (int i = 0; i < height * m.MaskPitch; ++i) m.MaskBuffer[i] = 0xFF;
    const uint32_t colour = GetColorValue(255, 200, 0), edgeColour = GetColorValue(0, 0, 255);
    for (const FarRow& r : kFarRows) {
        SCOPED_TRACE(r.name);
        const HandleValue h = RowFont(r, 0);
        const int64_t reach = 16 + 3;
        int64_t bracket[4] = {r.x, r.y, width, r.y + reach};
        if (r.vertical) {
            bracket[2] = r.x + reach;
            bracket[3] = height;
        }
        RECT clip{0, 0, 0, 0};  // the bracket within the screen; nothing when the text starts past its right
        if (r.x < width) {
            auto within = [](int64_t v, int64_t end) { return static_cast<LONG>(v < 0 ? 0 : (v > end ? end : v)); };
            clip = RECT{within(bracket[0], width), within(bracket[1], height), within(bracket[2], width),
                        within(bracket[3], height)};
        }
        std::vector<uint32_t> expected(static_cast<size_t>(width) * height, kBackground);
        PaintExpected(expected, width, ExpectedFor(r, clip), kCodes, r.x, r.y);
        FillMemImg(back, nullptr, kBackground);
        ASSERT_EQ(EnableMaskScreen(1), 0);
        ExpectDrawn(r, DrawTextWithFont(r.x, r.y, kText, colour, h, edgeColour, r.vertical));
        ASSERT_EQ(EnableMaskScreen(0), 0);
        EXPECT_EQ(CountDifferences(*back, expected), 0) << "masked";
        FillMemImg(back, nullptr, kBackground);
        ASSERT_EQ(SetBlendMode(1, 128), 0);
        ExpectDrawn(r, DrawTextWithFont(r.x, r.y, kText, colour, h, edgeColour, r.vertical));
        SetBlendMode(0, 255);
        if (r.tail != 0) {
            EXPECT_EQ(CountDifferences(*back, std::vector<uint32_t>(expected.size(), kBackground)), 0) << "composed";
        }
        ReleaseFontHandle(h);
    }
    ReleaseMaskScreen();
    ReleaseMainSurfaces();
}

// The texture road, whose glyphs go through the draw front ends: a far string puts down no vertex at
// all, or exactly the vertices of its returning glyph drawn on its own where the advances put it.
TEST_F(FontTest, FarStringsOnTheTextureRoadDrawOnlyTheReturningGlyph) {
    Start(0, 16);
    g_Direct3DState.DrawToFront3D = 0;
    auto drawn = [](const FarRow& r, int x, int y, const char* text, HandleValue h) {
        FlushCurrentVertexBatch();
        g_FakeD3D.draws.clear();
        EXPECT_EQ(DrawTextWithFont(x, y, text, 0xFFFFFF, h, GetColorValue(0, 0, 255), r.vertical), 0);
        FlushCurrentVertexBatch();
        std::vector<std::vector<uint8_t>> batches;
        for (const FakeDraw& d : g_FakeD3D.draws) batches.push_back(d.bytes);
        return batches;
    };
    for (const FarRow& r : kFarRows) {
        SCOPED_TRACE(r.name);
        const HandleValue h = RowFont(r, 1);
        const auto whole = drawn(r, r.x, r.y, kText, h);
        if (r.tail < 0) {
            EXPECT_TRUE(whole.empty());
        } else {
            // The returning glyph is the only one in view: the glyphs after it are a spacing away.
            const int64_t pen = PenAt(r, r.tail);
            const int64_t x = r.vertical ? r.x : r.x + pen, y = r.vertical ? r.y + pen : r.y;
            ASSERT_GE(x, -16);
            ASSERT_LE(x, 96);
            ASSERT_GE(y, -16);
            ASSERT_LE(y, 48);
            const auto alone = drawn(r, static_cast<int>(x), static_cast<int>(y), kText + r.tail, h);
            EXPECT_FALSE(alone.empty());
            EXPECT_EQ(whole, alone);
        }
        ReleaseFontHandle(h);
    }
}

}  // namespace
