// Text through the 2D backend's bitmap caches: an edged font made with edge size 0.
#include <gtest/gtest.h>

#include <vector>

#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/device/queries.h"
#include "../../font/font_fixture.h"

namespace {

using TextBackendTest = FontTest;

// The edge bit with an edge of no size: the edge covers no pixel, so the 1-bit text is its body alone,
// pixel for pixel what the font without the edge bit draws; the anti-aliased one draws its body too.
TEST_F(TextBackendTest, AnEdgedFontOfEdgeSizeZeroDrawsAsTheFontWithoutEdge) {
    Start(1);
    const struct {
        int edged, plain;
    } pairs[] = {{kFontTypeEdge, 0}, {kFontTypeEdge | kFontTypeAntialias, kFontTypeAntialias}};
    const uint32_t colour = GetColorValue(255, 200, 0), edgeColour = GetColorValue(0, 0, 255);
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.edged);
        std::vector<uint32_t> drawn[2];
        for (int i = 0; i < 2; ++i) {
            FillMemImg(&target_, nullptr, kBackground);
            const HandleValue h = CreateFontToHandle("", 16, 6, i == 0 ? p.edged : p.plain, -1, 0, 0, -1, -1);
            ASSERT_NE(h, -1);
            ASSERT_EQ(DrawTextWithFont(3, 2, "Ag\x82\xa0", colour, h, edgeColour, 0), 0);
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 96; ++x) drawn[i].push_back(Pixel(x, y));
            }
            EXPECT_EQ(ReleaseFontHandle(h), 0);
        }
        if (p.plain == 0) EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_NE(drawn[0], std::vector<uint32_t>(96 * 48, kBackground));
    }
}

}  // namespace
