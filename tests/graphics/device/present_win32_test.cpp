// The whole road under Wine: the library starts with its window, clears and presents the back
// screen through Direct3D and DirectDraw, switches to full screen and back, survives a device
// loss; each present is checked on the X screen itself
// (a screenshot taken with the X tools, compared by pixel).
#include <gtest/gtest.h>

#include <windows.h>
#include <unknwn.h>

#include <cstdio>

#include "api/api_system.h"
#include "base/clock.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "softrender/memimg.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"
#include "wine_screen.h"

namespace {

int g_RestoreRuns;
int CountRestore() {
    ++g_RestoreRuns;
    return 0;
}

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(0), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// The tests share one library start-up and run in this order: Direct3D first, then the mode switch
// and the loss, software rendering (one-way) is tested in its own process, asked
// for before start-up.
TEST(GraphicsUnderWine, Direct3DPresentShowsTheClearedColour) {
    ASSERT_NE(GetDirectDrawObject(), nullptr);
    // Window mode on a 32-bit desktop: the screen and its images take the desktop's depth.
    EXPECT_EQ(g_ScreenState.ScreenDepth, 32);
    EXPECT_EQ(GetScreenColorBitDepth(), 32);
    ASSERT_EQ(g_Direct3DState.Direct3DStarted, 1) << "Direct3D did not start";
    ASSERT_NE(GetCurrentDevice3DInterface(), nullptr);
    ExpectClientAreaShowsClearColour("Direct3D");
}

TEST(GraphicsUnderWine, FrontScreenDrawingReachesTheWindowThroughTheIntermediateTimer) {
    if (g_ScreenState.IntermediateMode == 0) GTEST_SKIP() << "this system draws on the primary directly";
    ASSERT_NE(g_ScreenState.IntermediateSurface, nullptr);
    ExpectClientAreaShowsClearColour("front screen", ClearRoute::ThroughFront);
    SetDrawTarget(-2);
}

TEST(GraphicsUnderWine, DeviceEnumerationFindsTheDisplay) {
    ASSERT_EQ(EnumerateDirectDrawDevices(), 0);
    ASSERT_GE(g_ScreenState.DeviceCount, 1);
    printf("display devices: %d, first \"%s\" (%s), %u bytes of video memory, 3D %d\n", g_ScreenState.DeviceCount,
           g_ScreenState.DeviceList[0].Description, g_ScreenState.DeviceList[0].DriverName,
           g_ScreenState.DeviceList[0].VideoMemoryTotal, g_ScreenState.DeviceList[0].Has3D);
}

TEST(GraphicsUnderWine, FramePacingOver300Frames) {
    SetDrawTarget(-2);
    const uint32_t start = GetMilliCount();
    int64_t clearTime = 0, flipTime = 0, pumpTime = 0;
    for (int i = 0; i < 300; ++i) {
        const int64_t t0 = g_DisplayDriver.MicroCount();
        ClearDrawTarget();
        const int64_t t1 = g_DisplayDriver.MicroCount();
        FlipBackScreen();
        const int64_t t2 = g_DisplayDriver.MicroCount();
        PumpMainMessages();
        const int64_t t3 = g_DisplayDriver.MicroCount();
        clearTime += t1 - t0;
        flipTime += t2 - t1;
        pumpTime += t3 - t2;
    }
    const uint32_t paced = GetMilliCount() - start;
    printf("per frame: clear %.2f ms, present %.2f ms, pump %.2f ms\n", clearTime / 300000.0, flipTime / 300000.0,
           pumpTime / 300000.0);
    // The game waits for its 16.67 ms slot after each present; the same loop with that wait.
    const uint32_t slotStart = GetMilliCount();
    for (int i = 0; i < 300; ++i) {
        ClearDrawTarget();
        FlipBackScreen();
        PumpMainMessages();
        const uint32_t due = slotStart + static_cast<uint32_t>((i + 1) * 1000 / 60);
        while (static_cast<int32_t>(GetMilliCount() - due) < 0) Sleep(1);
    }
    const uint32_t slotted = GetMilliCount() - slotStart;
    const double fpsPresent = 300000.0 / (paced ? paced : 1);
    const double fpsSlot = 300000.0 / (slotted ? slotted : 1);
    printf("frame pacing: presents alone %.2f/s (interval %d ms, period %d ms), with the frame slot %.2f/s\n",
           fpsPresent, g_ScreenState.FrameInterval, g_ScreenState.VerticalBlankPeriod, fpsSlot);
    ::testing::Test::RecordProperty("present_fps", static_cast<int>(fpsPresent * 100));
    ::testing::Test::RecordProperty("slot_fps", static_cast<int>(fpsSlot * 100));
    // A measured period is one refresh (30 to 200 Hz), not the bound of a wait that ran out, and window
    // presents come no closer together than the interval it gives (5 ms when nothing was measured).
    const int period = g_ScreenState.VerticalBlankPeriod;
    if (period != -1) {
        EXPECT_GE(period, 5);
        EXPECT_LE(period, 34);
    }
    EXPECT_EQ(g_ScreenState.FrameInterval, FrameIntervalFromPeriod(period));
    const uint32_t interval = period == -1 ? 5u : static_cast<uint32_t>(g_ScreenState.FrameInterval);
    EXPECT_GE(paced, 299 * interval);
}

// The virtual X server has one display mode, so full screen takes the desktop's size. In full screen
// a lost activation releases the device; without a restore callback the program would be closed.
void EnterFullScreen() {
    SetGraphRestoreCallback(CountRestore);
    int desktopWidth = 0, desktopHeight = 0, bits = 0;
    GetDesktopMode(&desktopWidth, &desktopHeight, &bits);
    ASSERT_EQ(ChangeScreenMode(desktopWidth, desktopHeight, bits, 0, -1), 0);
    ASSERT_EQ(ChangeWindowMode(0), 0);
    Pump(20);
}

void BackToWindowMode() {
    ASSERT_EQ(ChangeWindowMode(1), 0);
    Pump(20);
    ASSERT_EQ(ChangeScreenMode(640, 480, 16, 0, -1), 0);
    SetGraphRestoreCallback(nullptr);
}

TEST(GraphicsUnderWine, FullScreenAndBackKeepTheBackScreen) {
    ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
    EXPECT_EQ(GetWindowedFlag(), 0);
    ASSERT_NE(GetBackSurface(), nullptr);
    ExpectClientAreaShowsClearColour("full screen");
    // The default depth of full screen: 16-bit screen surfaces on the 32-bit desktop.
    ASSERT_EQ(ChangeScreenMode(-1, -1, 16, 0, -1), 0);
    printf("full screen depth after asking for 16: %d\n", g_ScreenState.ScreenDepth);
    EXPECT_EQ(g_ScreenState.ScreenDepth, 16);
    EXPECT_EQ(g_ScreenState.ColorKind, 0);
    ExpectClientAreaShowsClearColour("full screen, 16 bit");
    ASSERT_NO_FATAL_FAILURE(BackToWindowMode());
    EXPECT_EQ(GetWindowedFlag(), 1);
    ASSERT_NE(GetBackSurface(), nullptr);
    ExpectClientAreaShowsClearColour("window again");
}

TEST(GraphicsUnderWine, DeviceLossRecreatesSurfacesAndRunsTheRestoreCallback) {
    SetGraphRestoreCallback(CountRestore);
    g_RestoreRuns = 0;
    // The window shows black; the old back surface is held, so a new one cannot take its address.
    ASSERT_EQ(SetDrawTarget(-2), 0);
    void* before = GetBackSurface();
    ASSERT_NE(before, nullptr);
    static_cast<IUnknown*>(before)->AddRef();
    g_DisplayDriver.ColorFill(before, nullptr, 0);
    ASSERT_EQ(FlipBackScreen(), 0);
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(g_RestoreRuns, 1);
    EXPECT_NE(GetBackSurface(), nullptr);
    EXPECT_NE(GetBackSurface(), before);
    static_cast<IUnknown*>(before)->Release();
    // The restore cleared the new back screen and showed it.
    ExpectClientAreaShowsClearColour("after the device loss", ClearRoute::AlreadyShown);
    SetGraphRestoreCallback(nullptr);
}

// In full screen, losing the activation lets Direct3D go while the display mode is ours; getting it
// back (not minimised) restores the device and runs the restore callback. Without a callback the
// loss closes the program.
TEST(GraphicsUnderWine, FullScreenActivationReleasesAndRestoresTheDevice) {
    ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
    ASSERT_EQ(IsDisplayModeChanged(), 1);
    HWND window = GetMainWindow();
    g_RestoreRuns = 0;
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(g_SystemState.ActiveFlag, 0);
    EXPECT_EQ(g_Direct3DState.Direct3DObject, nullptr);
    EXPECT_NE(GetDirectDrawObject(), nullptr);
    SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);  // still minimised: nothing yet
    EXPECT_EQ(g_RestoreRuns, 0);
    EXPECT_EQ(g_Direct3DState.Direct3DObject, nullptr);
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(g_SystemState.ActiveFlag, 1);
    EXPECT_EQ(g_RestoreRuns, 1);
    EXPECT_NE(GetCurrentDevice3DInterface(), nullptr);
    ExpectClientAreaShowsClearColour("full screen after activation");

    SetGraphRestoreCallback(nullptr);
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(g_SystemState.ClosePostedFlag, 1);
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE));  // taken back: the tests go on
    g_SystemState.ClosePostedFlag = 0;
    SetGraphRestoreCallback(CountRestore);
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_NO_FATAL_FAILURE(BackToWindowMode());
}

}  // namespace
