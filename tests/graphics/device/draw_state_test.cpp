// Draw-state setters: clamping, the draw area, and a refused draw target.
#include <gtest/gtest.h>

#include "base/strutil.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics_fakes.h"

namespace {

class DrawStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallGraphicsFakes();
        g_ScreenState.ScreenWidth = 640;
        g_ScreenState.ScreenHeight = 480;
        g_GraphManager.Started = 1;
        ASSERT_EQ(ResetDrawState(), 0);
        ASSERT_EQ(SetDrawTarget(-2), 0);
    }
    void TearDown() override {
        RemoveAllLights();
        MemFill(&g_GraphManager, 0, sizeof(g_GraphManager));
        g_DisplayDriver = MakePlatformDisplayDriver();
        g_D3DDriver = MakePlatformD3DDriver();
        g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
    }
};

TEST_F(DrawStateTest, DrawAreaIsOrderedAndClampedToTheTarget) {
    struct Case {
        RECT in, out;
        int empty;
    } cases[] = {{{100, 50, 20, 10}, {20, 10, 100, 50}, 0},
                 {{-5, -5, 10000, 10000}, {0, 0, 640, 480}, 0},
                 {{30, 0, 30, 480}, {30, 0, 30, 480}, 1}};
    for (const auto& c : cases) {
        SetDrawClipArea(c.in.left, c.in.top, c.in.right, c.in.bottom);
        EXPECT_EQ(g_DrawState.DrawArea.left, c.out.left);
        EXPECT_EQ(g_DrawState.DrawArea.top, c.out.top);
        EXPECT_EQ(g_DrawState.DrawArea.right, c.out.right);
        EXPECT_EQ(g_DrawState.DrawArea.bottom, c.out.bottom);
        EXPECT_EQ(g_DrawState.DrawAreaEmpty, c.empty);
    }
}

TEST_F(DrawStateTest, BlendParameterAndBrightnessAreClamped) {
    SetBlendMode(1, 300);
    EXPECT_EQ(g_DrawState.BlendParam, 255);
    SetBlendMode(2, -7);
    EXPECT_EQ(g_DrawState.BlendParam, 0);
    EXPECT_EQ(g_DrawState.BlendMode, 2);
    SetDrawBrightness(300, -1, 128);
    EXPECT_EQ(g_DrawState.DrawBright, 0xFF0080u);
    SetDrawBrightPacked(0x12345678u);
    EXPECT_EQ(g_DrawState.DrawBright, 0x345678u);
    EXPECT_EQ(SetBlendGraph(0x08000001, 10, 10), -1);  // not a live graph
}

TEST_F(DrawStateTest, ResetGivesDefaultsAndKeepsTheRestoreCallback) {
    SetGraphRestoreCallback([]() { return 0; });
    SetBlendMode(3, 50);
    SetWaitVSync(0);
    ResetDrawState();
    EXPECT_EQ(g_DrawState.BlendMode, 0);
    EXPECT_EQ(g_DrawState.BlendGraph, -1);
    EXPECT_EQ(g_DrawState.DrawBright, 0xFFFFFFu);
    EXPECT_EQ(g_DrawState.DrawTarget, -4);
    EXPECT_EQ(GetWaitVSync(), 1);
    EXPECT_EQ(HasGraphRestoreCallback(), 1);
    EXPECT_NE(GetLightData(g_LightTable.DefaultLight), nullptr);
    SetGraphRestoreCallback(nullptr);
}

TEST_F(DrawStateTest, RefusedTargetFallsBackInsteadOfRetryingForEver) {
    SetDrawClipArea(10, 10, 20, 20);
    // No graph exists, so every backend refuses a graph target: the previous target comes back.
    EXPECT_EQ(SetDrawTarget(0x08000005), -1);
    EXPECT_EQ(g_DrawState.DrawTarget, -2);
    // A refused target that was somehow recorded (a graph that went away) falls back to the back screen.
    g_DrawState.DrawTarget = 0x08000007;
    EXPECT_EQ(SetDrawTarget(0x08000005), -1);
    EXPECT_EQ(g_DrawState.DrawTarget, -2);
}

TEST_F(DrawStateTest, EqualSizedTargetsKeepTheDrawArea) {
    SetDrawClipArea(10, 20, 30, 40);
    ASSERT_EQ(SetDrawTarget(-4), 0);  // the front screen is as large as the back screen here
    EXPECT_EQ(g_DrawState.DrawArea.left, 10);
    EXPECT_EQ(g_DrawState.DrawArea.bottom, 40);
}

// In a window the front screen's limits come from the client area itself, wherever the window
// sits on the desktop; only a full screen reaching past the desktop edge is cut.
TEST_F(DrawStateTest, FrontAreaInAWindowDoesNotDependOnTheWindowPosition) {
    g_GraphicsSystemLink.ClientScreenRect = [](RECT* r) { *r = RECT{600, 400, 1240, 880}; };
    ASSERT_EQ(SetDrawTarget(-4), 0);
    SetDrawClipArea(0, 0, 640, 480);
    EXPECT_EQ(g_DrawState.DrawArea.right, 640);
    EXPECT_EQ(g_DrawState.DrawArea.bottom, 480);
    g_Fake.windowMode = 0;
    SetDrawClipArea(0, 0, 640, 480);
    EXPECT_EQ(g_DrawState.DrawArea.right, 1024 - 600);
    EXPECT_EQ(g_DrawState.DrawArea.bottom, 768 - 400);
}

}  // namespace
