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
        // Entry 0 white, entry 5 (0, 10, 10), entry 9 (40, 0, 0); the others cyan.
        for (auto& e : g_ScreenState.PaletteEntries) {
            e[0] = 0;
            e[1] = e[2] = 255;
        }
        const uint8_t entries[][4] = {{255, 255, 255, 0}, {0, 10, 10, 0}, {40, 0, 0, 0}};
        MemCopy(g_ScreenState.PaletteEntries[0], entries[0], 4);
        MemCopy(g_ScreenState.PaletteEntries[5], entries[1], 4);
        MemCopy(g_ScreenState.PaletteEntries[9], entries[2], 4);
    }
    void TearDown() override { MemFill(&g_ScreenState, 0, sizeof(g_ScreenState)); }
};

TEST_F(PaletteQueryTest, ChannelsFarOutsideTheByteRangeFindNoEntryCloserThanTheStart) {
    // Every entry is further than 0xFFFFFF (squared) from these, so the search keeps its start,
    // index 0. 65536 squared is 2^32: in 32 bits it would wrap to a distance of 0 from entry 5.
    const int outside[][3] = {{65536, 10, 10},   {0, 65536, 10},        {INT_MIN, 0, 0},
                              {INT_MAX, INT_MAX, INT_MAX}, {-46341, 10, 10}, {40, INT_MIN, INT_MAX}};
    for (const auto& c : outside) {
        EXPECT_EQ(GetColorValue(c[0], c[1], c[2]), 0u) << c[0] << ", " << c[1] << ", " << c[2];
    }
}

TEST_F(PaletteQueryTest, ChannelsNearTheByteRangeFindTheNearestEntry) {
    // (300, 10, 10): entry 9 at 260^2 + 200 = 67800 beats entry 5 (300^2), entry 0 (45^2 + 2 x 245^2)
    // and cyan (300^2 + 2 x 245^2); (-3000, 10, 10): entry 5 at 3000^2 = 9000000 is the nearest.
    EXPECT_EQ(GetColorValue(300, 10, 10), 9u);
    EXPECT_EQ(GetColorValue(-3000, 10, 10), 5u);
    EXPECT_EQ(GetColorValue(250, 260, 255), 0u);
}

}  // namespace
