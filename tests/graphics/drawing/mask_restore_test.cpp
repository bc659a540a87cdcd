// The restore after a device loss with masked drawing on: the game's restore callback draws through
// the mask, whose copy the loss released.
#include <gtest/gtest.h>

#include "base/strutil.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/drawing/mask.h"
#include "softrender/memimg.h"
#include "graph_fixture.h"

namespace {

uint32_t g_BoxColour;
int DrawBoxAgain() { return FillBox(2, 2, 10, 10, g_BoxColour); }

uint16_t PixelAt(const MEMIMG* image, int x, int y) {
    uint16_t v;
    MemCopy(&v, image->Pixels + y * MemImgPitch(image) + x * 2, 2);
    return v;
}

class MaskRestoreTest : public GraphTest {
protected:
    void TearDown() override {
        SetGraphRestoreCallback(nullptr);
        ReleaseMaskScreen();
        ReleaseMainSurfaces();
        GraphTest::TearDown();
    }
};

TEST_F(MaskRestoreTest, TheRestoreCallbackDrawsThroughTheMaskMadeAgain) {
    StartGraphs(1);  // software screen, RGB565
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    MaskScreenState& m = g_MaskScreenState;
    m.MaskCreated = 1;
    ASSERT_EQ(AllocMaskScreen(1), 0);
    // Columns 0 to 5 open, the rest closed.
    for (int y = 0; y < m.MaskHeight; ++y) MemFill(m.MaskBuffer + y * m.MaskPitch, 255, 6);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    g_BoxColour = GetColorValue(255, 0, 0);
    SetGraphRestoreCallback(DrawBoxAgain);
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    ASSERT_EQ(m.MaskActive, 1);
    ASSERT_TRUE(IsValidMemImg(&m.MaskImage));
    // The back screen was cleared to black; the box shows where the mask is open.
    const MEMIMG* back = g_ScreenState.BackImage;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool drawn = x >= 2 && x < 6 && y >= 2 && y < 10;
            ASSERT_EQ(PixelAt(back, x, y), drawn ? 0xF800 : 0) << x << "," << y;
        }
    }
}

}  // namespace
