// Colour queries on an 8-bit screen: the nearest palette entry for channel values anywhere in the
// int range.
#include <gtest/gtest.h>

#include <climits>

#include "base/strutil.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"

namespace {

class PaletteQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemFill(&g_ScreenState, 0, sizeof(g_ScreenState));
        g_ScreenState.ScreenDepth = 8;
        // Entry 0 white, entry 5 (0, 10, 10), entry 9 red (255, 0, 0); the others cyan.
        for (auto& e : g_ScreenState.PaletteEntries) {
            e[0] = 0;
            e[1] = e[2] = 255;
        }
        const uint8_t entries[][4] = {{255, 255, 255, 0}, {0, 10, 10, 0}, {255, 0, 0, 0}};
        MemCopy(g_ScreenState.PaletteEntries[0], entries[0], 4);
        MemCopy(g_ScreenState.PaletteEntries[5], entries[1], 4);
        MemCopy(g_ScreenState.PaletteEntries[9], entries[2], 4);
    }
    void TearDown() override { MemFill(&g_ScreenState, 0, sizeof(g_ScreenState)); }
};

// Channels far outside 0..255 are further than 0xFFFFFF (squared) from every entry, and still get
// the nearest one. With A = 2^31, entry 5 is nearest to (40, INT_MIN, INT_MAX) at 2A^2 - 2A + 1821,
// before red at 2A^2 - 2A + 46226; 65536 squared is 2^32, which in 32 bits would wrap to 0.
TEST_F(PaletteQueryTest, ChannelsFarOutsideTheByteRangeFindTheNearestEntry) {
    const struct {
        int r, g, b;
        uint32_t entry;
    } cases[] = {
        {5000, 0, 0, 9},                // red at 4745^2, white 2 x 255^2 further
        {-5000, 10, 10, 5},             // 5000^2; cyan 2 x 245^2 further
        {65536, 10, 10, 9},             // red at 65281^2 + 200, white at 65281^2 + 2 x 245^2
        {0, 65536, 10, 1},              // cyan at 65281^2 + 245^2: entries 1 to 4 are equal, the first wins
        {INT_MIN, 0, 0, 5},             // 2^62 + 200, every other entry further
        {-46341, 10, 10, 5},            // 46341^2 passes 2^31
        {40, INT_MIN, INT_MAX, 5},
        {INT_MAX, INT_MAX, INT_MAX, 0}, // white is nearest in every channel
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetColorValue(c.r, c.g, c.b), c.entry) << c.r << ", " << c.g << ", " << c.b;
    }
}

TEST_F(PaletteQueryTest, ChannelsNearTheByteRangeFindTheNearestEntry) {
    // (300, 10, 10): red at 45^2 + 200 = 2225 beats entry 5 (300^2) and white (45^2 + 2 x 245^2);
    // (-3000, 10, 10): entry 5 at 3000^2 = 9000000 is the nearest.
    EXPECT_EQ(GetColorValue(300, 10, 10), 9u);
    EXPECT_EQ(GetColorValue(-3000, 10, 10), 5u);
    EXPECT_EQ(GetColorValue(250, 260, 255), 0u);
}

}  // namespace
