// Software rendering asked for before start-up: the screens are software images shown through
// GDI, and what the window shows on the X screen is the cleared back image.
#include <gtest/gtest.h>

#include <windows.h>

#include "api/api_system.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"
#include "softrender/memimg.h"
#include "wine_screen.h"

namespace {

class SoftwareEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(1), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new SoftwareEnvironment);

TEST(SoftwareUnderWine, SettingBeforeStartUpPresentsThroughGdi) {
    EXPECT_EQ(IsSoftwareScreen(), 1);
    EXPECT_EQ(g_ScreenState.GdiOutputMode, 1);
    ASSERT_NE(g_ScreenState.BackImage, nullptr);
    EXPECT_EQ(GetCurrentDevice3DInterface(), nullptr);
    ExpectClientAreaShowsClearColour("software");
    EXPECT_EQ(g_ScreenState.FrontImageStale, 1);
}

// Front-screen drawing continues on what the window shows: the front image is read back from the
// window's client area, here the presented background colour, in the image's own format.
TEST(SoftwareUnderWine, FrontImageIsReadBackFromTheWindow) {
    MEMIMG* front = g_ScreenState.FrontImage;
    ASSERT_NE(front, nullptr);
    FillMemImg(front, nullptr, 0);
    ExpectClientAreaShowsClearColour("software before the read-back");
    ASSERT_EQ(ReadBackFrontScreen(), 0);
    EXPECT_EQ(g_ScreenState.FrontImageStale, 0);
    const ColorData* f = front->Body->Format;
    const uint32_t expected = ((static_cast<uint32_t>(kRed) >> (8 - f->RW)) << f->RL) |
                              ((static_cast<uint32_t>(kGreen) >> (8 - f->GW)) << f->GL) |
                              ((static_cast<uint32_t>(kBlue) >> (8 - f->BW)) << f->BL);
    const uint32_t channels = f->RM | f->GM | f->BM;
    for (const int y : {2, 240, 477}) {
        for (const int x : {2, 320, 637}) {
            uint32_t pixel = 0;
            MemCopy(&pixel, front->Pixels + y * MemImgPitch(front) + x * MemImgPixelByte(front), MemImgPixelByte(front));
            EXPECT_EQ(pixel & channels, expected) << x << "," << y;
        }
    }
}

long (*g_RealResetDisplaySettings)() = nullptr;
int g_DisplayResets = 0;
long CountDisplayReset() {
    ++g_DisplayResets;
    return g_RealResetDisplaySettings();
}

// In full screen through GDI, losing the activation releases the DirectDraw object, gives the
// display mode back through the window system and minimises the window. With the object gone a
// missing restore callback is no reason to close; the activation afterwards brings full screen back.
TEST(SoftwareUnderWine, FullScreenDeactivationGivesTheModeBackAndMinimises) {
    SystemState& s = g_SystemState;
    // The settling wait between two mode changes only slows this test down: each change is told that
    // none came before it.
    int desktopWidth = 0, desktopHeight = 0, bits = 0;
    GetDesktopMode(&desktopWidth, &desktopHeight, &bits);
    g_ScreenState.LastModeChangeTime = 0;
    ASSERT_EQ(ChangeScreenMode(desktopWidth, desktopHeight, bits, 0, -1), 0);
    g_ScreenState.LastModeChangeTime = 0;
    ASSERT_EQ(ChangeWindowMode(0), 0);
    Pump(20);
    ASSERT_EQ(IsDisplayModeChanged(), 1);
    ASSERT_EQ(HasGraphRestoreCallback(), 0);
    HWND window = GetMainWindow();
    ASSERT_FALSE(IsIconic(window));
    g_RealResetDisplaySettings = g_DisplayDriver.ResetDisplaySettings;
    g_DisplayDriver.ResetDisplaySettings = CountDisplayReset;
    g_DisplayResets = 0;
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    g_DisplayDriver.ResetDisplaySettings = g_RealResetDisplaySettings;
    EXPECT_EQ(s.ActiveFlag, 0);
    EXPECT_EQ(g_DisplayResets, 1);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(GetDirectDrawObject(), nullptr);
    EXPECT_EQ(s.ClosePostedFlag, 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));

    ShowWindow(window, SW_SHOWNOACTIVATE);  // the activation comes next, once
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(s.ActiveFlag, 1);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(IsDisplayModeChanged(), 1);
    ExpectClientAreaShowsClearColour("software full screen after activation");
    g_ScreenState.LastModeChangeTime = 0;
    ASSERT_EQ(ChangeWindowMode(1), 0);
    Pump(20);
    g_ScreenState.LastModeChangeTime = 0;
    ASSERT_EQ(ChangeScreenMode(640, 480, 16, 0, -1), 0);
}

}  // namespace
