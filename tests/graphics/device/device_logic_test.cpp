// Screen-mode decisions against the recording display fake: the wait between mode changes, the
// refresh measurement, the mode fallbacks, window depth, and the copy-method test.
#include <gtest/gtest.h>

#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/matrix.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "softrender/memimg.h"
#include "graphics_fakes.h"

namespace {

class ScreenModeTest : public ::testing::Test {
protected:
    void SetUp() override { InstallGraphicsFakes(); }
    void TearDown() override {
        if (g_ScreenState.DirectDrawObject != nullptr) TerminateDirectDraw();
        g_DisplayDriver = MakePlatformDisplayDriver();
        g_D3DDriver = MakePlatformD3DDriver();
        g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
    }
    // Starts the device in software rendering so that no Direct3D is involved.
    void StartSoftware() {
        g_ScreenState.GdiOutputMode = 1;
        g_ScreenState.SoftwareScreen = 1;
        ASSERT_EQ(InitDirectDraw(), 0);
    }
};

TEST(ModeChangeDelayTest, WaitsUntil2060MsAfterTheLastChange) {
    EXPECT_EQ(ModeChangeDelay(10500, 10000), 1560);  // 500 ms after: until 2060 ms
    EXPECT_EQ(ModeChangeDelay(13000, 10000), 60);    // 3 s after
    EXPECT_EQ(ModeChangeDelay(12000, 10000), 60);    // exactly 2000 ms after
    EXPECT_EQ(ModeChangeDelay(11999, 10000), 61);
    EXPECT_EQ(ModeChangeDelay(5, 0), 60);            // no change before
}

TEST(RefreshTest, EarliestRepeatedSampleIsThePeriod) {
    const int mixed[] = {17, 16, 17, 16};
    EXPECT_EQ(FindRepeatedSample(mixed, 4), 17);
    const int later[] = {15, 16, 18, 16};
    EXPECT_EQ(FindRepeatedSample(later, 4), 16);
    const int none[] = {15, 16, 17, 18};
    EXPECT_EQ(FindRepeatedSample(none, 4), -1);
    EXPECT_EQ(FrameIntervalFromPeriod(16), 9);
    EXPECT_EQ(FrameIntervalFromPeriod(17), 10);
    EXPECT_EQ(FrameIntervalFromPeriod(-1), -1);
}

TEST_F(ScreenModeTest, MeasurementFindsThePeriodOfTheBlank) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_Fake.blankPeriodMs = 16;
    MeasureRefreshRate();
    // A sample runs from the end of one blank to the start of the next: the fake's blank lasts 2 ms
    // of its 16 ms refresh.
    EXPECT_EQ(g_ScreenState.VerticalBlankPeriod, 14);
    EXPECT_EQ(g_ScreenState.RefreshSampleCount, 4);  // the driver reports a rate: four samples
    g_ScreenState.DirectDrawObject = nullptr;
}

// A device that shows no blank gives no measurement: the first wait that runs out ends it, and
// presenting falls back to its 5 ms pacing instead of the length of a timed-out wait.
TEST_F(ScreenModeTest, DeviceWithoutBlankLeavesThePeriodUnknown) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_Fake.blankPeriodMs = 0;
    const uint32_t start = g_Fake.now;
    const std::string log = CaptureLog([] { MeasureRefreshRate(); });
    EXPECT_LE(g_Fake.now - start, kVerticalBlankWaitLimitMs + 1);
    EXPECT_EQ(g_ScreenState.VerticalBlankPeriod, -1);
    EXPECT_EQ(FrameIntervalFromPeriod(g_ScreenState.VerticalBlankPeriod), -1);
    EXPECT_NE(log.find("１フレームの時間を正常に取得できませんでした"), std::string::npos) << log;
    g_ScreenState.DirectDrawObject = nullptr;
}

// Without a blank status the scan line going back to the top marks the blank: the measurement finds
// the refresh period and a wait ends at the wrap, not at the bound.
TEST_F(ScreenModeTest, ScanLineWrapMarksTheBlankOfADeviceWithoutBlankStatus) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_Fake.blankPeriodMs = 0;
    g_Fake.scanPeriodMs = 16;
    MeasureRefreshRate();
    EXPECT_GE(g_ScreenState.VerticalBlankPeriod, 15);
    EXPECT_LE(g_ScreenState.VerticalBlankPeriod, 17);
    const uint32_t start = g_Fake.now;
    EXPECT_EQ(WaitVerticalBlank(1), 0);
    EXPECT_LE(g_Fake.now - start, 17u);
    g_ScreenState.DirectDrawObject = nullptr;
}

TEST_F(ScreenModeTest, NoWaitInPresentingHangsOnADeviceWithoutBlank) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_Fake.blankPeriodMs = 0;
    const uint32_t start = g_Fake.now;
    EXPECT_EQ(WaitVerticalBlank(3), 0);
    EXPECT_LE(g_Fake.now - start, 3 * 2 * (kVerticalBlankWaitLimitMs + 1));
    g_ScreenState.DirectDrawObject = nullptr;
}

TEST_F(ScreenModeTest, PacingSleepsInStepsUntilTheIntervalThenWaitsForTheBlank) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_ScreenState.FrameInterval = 9;
    g_ScreenState.LastPresentTime = g_Fake.now;
    PaceToVerticalBlank();
    EXPECT_EQ(CountCalls("Sleep 1"), 9);
    EXPECT_EQ(CountCalls("WaitForVerticalBlank"), 1);
    g_ScreenState.FrameInterval = -1;  // unknown: at least 5 ms apart
    g_ScreenState.LastPresentTime = g_Fake.now;
    g_Fake.calls.clear();
    PaceToVerticalBlank();
    EXPECT_EQ(CountCalls("Sleep 1"), 5);
    g_ScreenState.DirectDrawObject = nullptr;
}

TEST_F(ScreenModeTest, BeforeStartUpAModeIsOnlyStored) {
    g_GraphicsSystemLink.LibraryStarting = []() { return 0; };
    EXPECT_EQ(ChangeScreenMode(800, 600, 32, 0, -1), 0);
    EXPECT_EQ(g_ScreenState.ScreenWidth, 800);
    EXPECT_EQ(g_ScreenState.ScreenDepth, 32);
    EXPECT_EQ(CountCalls("SetDisplayMode"), 0);
    EXPECT_EQ(ChangeScreenMode(-1, -1, -1, 0, -1), 0);  // nothing changed, nothing done
}

TEST_F(ScreenModeTest, WindowModeTakesTheDesktopDepth) {
    g_ScreenState.ScreenDepth = 16;
    StartSoftware();
    EXPECT_EQ(g_ScreenState.ScreenDepth, 32);
    EXPECT_EQ(g_ScreenState.ImageDepth, 16);  // the images keep the asked depth
    EXPECT_EQ(GetScreenColorBitDepth(), 16);
    EXPECT_NE(g_ScreenState.BackImage, nullptr);
    EXPECT_EQ(g_ScreenState.FrameInterval, -1);  // GDI output measures nothing
    EXPECT_EQ(g_ScreenState.DriverRefreshRate, 60);
}

TEST_F(ScreenModeTest, SecondModeChangeWaitsFor2060MsAfterTheFirst) {
    StartSoftware();
    g_Fake.calls.clear();
    g_Fake.now += 500;
    const uint32_t before = g_Fake.now;
    const uint32_t last = g_ScreenState.LastModeChangeTime;
    EXPECT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(CountCalls("Sleep " + std::to_string(2060 - (before - last))), 1);
}

// The graph manager's start inside a mode change resets the draw state; the transparent colour of new
// surfaces survives it, and the on-screen log is started again each time.
TEST_F(ScreenModeTest, ModeChangeKeepsTheTransparentColourAndStartsTheScreenLog) {
    StartSoftware();
    EXPECT_EQ(CountCalls("InitScreenLog"), 1);
    g_DrawState.TransColor = 0x123456;
    g_Fake.calls.clear();
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(g_DrawState.TransColor, 0x123456u);
    EXPECT_EQ(CountCalls("InitScreenLog"), 1);
}

TEST_F(ScreenModeTest, FullScreenFallsBackToThePreviousModeThenTo640x480x16) {
    g_Fake.windowMode = 0;
    g_ScreenState.GdiOutputMode = 0;
    // First application with a full-screen request the driver refuses.
    g_ScreenState.ScreenWidth = 1024;
    g_ScreenState.ScreenHeight = 768;
    g_ScreenState.ScreenDepth = 32;
    g_ScreenState.RefreshRequest = 75;
    g_Fake.acceptedModes = {"640x480x16@0"};
    g_ScreenState.SoftwareRenderRequested = 1;  // no Direct3D in this test
    g_ScreenState.DirectDrawObject = nullptr;
    void* object = nullptr;
    ASSERT_EQ(CreateDirectDrawObject(&object), 0);
    g_ScreenState.DirectDrawObject = object;
    g_ScreenState.ScreenWidth = g_ScreenState.ScreenHeight = g_ScreenState.ScreenDepth = 0;
    g_ScreenState.RefreshRequest = 0;
    const int r = ChangeScreenMode(1024, 768, 32, 1, 75);
    EXPECT_EQ(r, -2);
    EXPECT_EQ(g_ScreenState.ScreenWidth, 640);
    EXPECT_EQ(g_ScreenState.ScreenHeight, 480);
    EXPECT_EQ(g_ScreenState.DisplayModeChanged, 1);
    // The request with its refresh rate, then without it, then 640 x 480 x 16.
    std::vector<std::string> modes;
    for (const auto& c : g_Fake.calls) {
        if (c.rfind("SetDisplayMode", 0) == 0) modes.push_back(c.substr(15));
    }
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ(modes.front(), "1024x768x32@75");
    EXPECT_EQ(modes[1], "1024x768x32@0");
    EXPECT_EQ(modes.back(), "640x480x16@0");
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : g_Fake.calls) {
        if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    }
    return out;
}

// A full-screen change of a running device from 800 x 600 x 32 at 60 Hz to 1024 x 768 x 32 at 75 Hz
// on a driver that only takes 640 x 480 x 16: the calls of `prefix` it makes, and the result -2.
std::vector<std::string> RefusedFullScreenChange(const std::string& prefix) {
    g_Fake.windowMode = 0;
    g_ScreenState.ScreenWidth = 800;
    g_ScreenState.ScreenHeight = 600;
    g_ScreenState.ScreenDepth = 32;
    g_ScreenState.RefreshRequest = 60;
    g_Fake.acceptedModes = {"640x480x16@0"};
    g_Fake.calls.clear();
    EXPECT_EQ(ChangeScreenMode(1024, 768, 32, 0, 75), -2);
    EXPECT_EQ(g_ScreenState.ScreenWidth, 640);
    return CallsStartingWith(prefix);
}

// DirectDraw: the request with and without its refresh rate, the previous mode at the default
// rate, then 640 x 480 x 16.
TEST_F(ScreenModeTest, ReappliedFullScreenFallsBackFromTheRequestToThePreviousModeTo640x480x16) {
    g_ScreenState.SoftwareRenderRequested = 1;  // no Direct3D in this test
    void* object = nullptr;
    ASSERT_EQ(CreateDirectDrawObject(&object), 0);
    g_ScreenState.DirectDrawObject = object;
    g_ScreenState.Initialised = 1;
    const std::vector<std::string> expected = {"1024x768x32@75", "1024x768x32@0", "800x600x32@0", "640x480x16@0"};
    EXPECT_EQ(RefusedFullScreenChange("SetDisplayMode "), expected);
}

// GDI output: only the first try asks for a full-screen-only change, and the previous mode keeps its
// refresh rate.
TEST_F(ScreenModeTest, ReappliedGdiFullScreenFallsBackFromTheRequestToThePreviousModeTo640x480x16) {
    StartSoftware();
    const std::vector<std::string> expected = {"1024x768x32@75 f1", "1024x768x32@0 f0", "800x600x32@60 f0",
                                               "640x480x16@0 f0"};
    EXPECT_EQ(RefusedFullScreenChange("ChangeDisplaySettings "), expected);
}

// The on-screen log is drawn over the whole screen, unblended and at full brightness, whatever the
// game had set; the game's settings come back afterwards.
TEST_F(ScreenModeTest, PresentDrawsTheOnScreenLogWithNeutralSettings) {
    StartSoftware();
    static RECT seenArea;
    static int seenMode, seenLines;
    static uint32_t seenBright;
    seenLines = 0;
    g_GraphicsSystemLink.ScreenLogDrawFlag = []() { return 1; };
    g_GraphicsSystemLink.DrawScreenLog = []() {
        seenArea = g_DrawState.DrawArea;
        seenMode = g_DrawState.BlendMode;
        seenBright = g_DrawState.DrawBright;
        ++seenLines;
    };
    SetDrawClipArea(10, 10, 20, 20);
    SetBlendMode(1, 128);
    SetDrawBrightness(10, 20, 30);
    FlipBackScreen();
    EXPECT_EQ(seenLines, 1);
    EXPECT_EQ(seenArea.right, 640);
    EXPECT_EQ(seenArea.bottom, 480);
    EXPECT_EQ(seenMode, 0);
    EXPECT_EQ(seenBright, 0xFFFFFFu);
    EXPECT_EQ(g_DrawState.DrawArea.left, 10);
    EXPECT_EQ(g_DrawState.DrawArea.right, 20);
    EXPECT_EQ(g_DrawState.BlendMode, 1);
    EXPECT_EQ(g_DrawState.BlendParam, 128);
    EXPECT_EQ(g_DrawState.DrawBright, 0x0A141Eu);
}

// After a software present the front image is read back from what the window shows, not copied
// from the back image; once read it stays until the next present.
TEST_F(ScreenModeTest, FrontImageIsReadBackFromTheWindow) {
    StartSoftware();  // 16-bit images
    MEMIMG* front = g_ScreenState.FrontImage;
    FillMemImg(g_ScreenState.BackImage, nullptr, 0x1234);
    FillMemImg(front, nullptr, 0);
    g_DrawState.DrawTarget = -2;
    ASSERT_EQ(FlipBackScreen(), 0);
    ASSERT_EQ(g_ScreenState.FrontImageStale, 1);
    g_Fake.calls.clear();
    EXPECT_EQ(ReadBackFrontScreen(), 0);
    EXPECT_EQ(g_Fake.calls, std::vector<std::string>{"CaptureWindowDib 640x480"});
    // (0x21, 0x82, 0xC6) in RGB565: red 4, green 32, blue 24.
    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(front->Pixels);
    EXPECT_EQ(pixels[0], (4 << 11) | (32 << 5) | 24);
    EXPECT_EQ(pixels[640 * 480 - 1], (4 << 11) | (32 << 5) | 24);
    EXPECT_EQ(g_ScreenState.FrontImageStale, 0);
    EXPECT_EQ(ReadBackFrontScreen(), 0);
    EXPECT_EQ(CountCalls("CaptureWindowDib"), 1);
}

// The desktop's mode is put back only when a mode of this library's is in force: leaving full screen
// and ending with full screen do it, window-mode changes and ending in window mode do not.
TEST_F(ScreenModeTest, DesktopModeIsPutBackOnlyAfterAChangeOfOurs) {
    StartSoftware();
    g_Fake.calls.clear();
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(CountCalls("ResetDisplaySettings"), 0);
    g_Fake.windowMode = 0;
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(CountCalls("ChangeDisplaySettings"), 1);
    EXPECT_EQ(CountCalls("ResetDisplaySettings"), 0);
    g_Fake.windowMode = 1;
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(CountCalls("ResetDisplaySettings"), 1);
    ASSERT_EQ(TerminateDirectDraw(), 0);
    EXPECT_EQ(CountCalls("ResetDisplaySettings"), 1);
    g_Fake.windowMode = 0;
    ASSERT_EQ(InitDirectDraw(), 0);
    ASSERT_EQ(TerminateDirectDraw(), 0);
    EXPECT_EQ(CountCalls("ResetDisplaySettings"), 2);
}

TEST_F(ScreenModeTest, CopyMethodTieChoosesBitBlt) {
    g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
    g_ScreenState.ScreenWidth = 640;
    g_ScreenState.ScreenHeight = 480;
    MeasureCopyMethod();  // both methods cost the same fake time
    EXPECT_EQ(g_ScreenState.UseBitBlt, 1);
    g_ScreenState.DirectDrawObject = nullptr;
}

TEST_F(ScreenModeTest, DeviceLossRecreatesTheScreensAndRunsTheRestoreCallback) {
    StartSoftware();
    static int restored;
    restored = 0;
    SetGraphRestoreCallback([]() {
        ++restored;
        return 0;
    });
    ASSERT_EQ(SetDrawTarget(-2), 0);
    g_Fake.calls.clear();
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_NE(g_ScreenState.BackImage, nullptr);
    // The cleared back screen is shown once, whole, through GDI.
    EXPECT_EQ(CountCalls("PresentDib"), 1);
    EXPECT_EQ(CountCalls("PresentDib (0,0,640,480) < (0,0,640,480)"), 1);
    // With the front screen as the target the present has nothing to copy (it waits for a blank);
    // only the clear shows the cleared front screen.
    ASSERT_EQ(SetDrawTarget(-4), 0);
    g_Fake.calls.clear();
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(CountCalls("PresentDib"), 1);
    SetGraphRestoreCallback(nullptr);
}

TEST(QueriesTest, ColourValuesOnAnRgb565Screen) {
    InstallGraphicsFakes();
    SetColorDataFromMasks(&g_ScreenState.ScreenColorData, 16, 0xF800, 0x7E0, 0x1F, 0);
    g_ScreenState.ScreenDepth = 16;
    EXPECT_EQ(GetColorValue(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(GetColorValue(255, 0, 0), 0xF800u);
    int r = -1, g = -1, b = -1;
    GetColorRGB(0xF800, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

TEST(QueriesTest, PaletteScreenTakesTheFirstOfEqualEntries) {
    InstallGraphicsFakes();
    g_ScreenState.ScreenDepth = 8;
    for (auto& e : g_ScreenState.PaletteEntries) e[0] = e[1] = e[2] = 200;
    g_ScreenState.PaletteEntries[7][0] = 10;
    g_ScreenState.PaletteEntries[9][0] = 10;
    g_ScreenState.PaletteEntries[7][1] = g_ScreenState.PaletteEntries[9][1] = 10;
    g_ScreenState.PaletteEntries[7][2] = g_ScreenState.PaletteEntries[9][2] = 10;
    EXPECT_EQ(GetColorValue(12, 12, 12), 7u);
    int r = 0;
    EXPECT_EQ(GetColorRGB(256, &r, nullptr, nullptr), -1);
}

TEST(QueriesTest, PixelFormatBecomesColorDataWithSpareBits) {
    const PixelFormatDesc f = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    ColorData c;
    BuildColorDataFromPixelFormat(&f, &c);
    EXPECT_EQ(c.NM, 0xFF000000u);
    EXPECT_EQ(c.NL, 24);
    EXPECT_EQ(c.NW, 8);
    EXPECT_EQ(c.RL, 16);
    EXPECT_EQ(c.RW, 8);
    EXPECT_EQ(c.PixelByte, 4);
    uint32_t pixels[2] = {0x00123456, 0x00ABCDEF};
    const RECT r{0, 0, 2, 1};
    FillSpareBitsInRect(&r, pixels, 8, &c, 0xFF);
    EXPECT_EQ(pixels[0], 0xFF123456u);
    EXPECT_EQ(pixels[1], 0xFFABCDEFu);
}

TEST(QueriesTest, FlipCounterCarriesIntoTheHighWord) {
    g_DrawState.FlipCount = 0xFFFFFFFFu;
    CountScreenFlip();
    EXPECT_EQ(GetFlipCount(), 0x100000000ull);
    ResetFlipCount();
    EXPECT_EQ(GetFlipCount(), 0u);
}

TEST(MatrixTest, PerspectiveRefusesDegenerateInputAndMultiplyMayAlias) {
    Matrix4 m;
    SetIdentityMatrix(&m);
    EXPECT_EQ(MatrixPerspective(&m, 1.0f, 5.0f, 5.005f, 1.0f), -1);
    EXPECT_EQ(m.m[0][0], 1.0f);  // left unchanged
    Matrix4 a{}, b{};
    for (int i = 0; i < 16; ++i) {
        a.m[i / 4][i % 4] = static_cast<float>(i + 1);
        b.m[i / 4][i % 4] = static_cast<float>(16 - i);
    }
    Matrix4 separate;
    MatrixMultiply(&separate, &a, &b);
    MatrixMultiply(&a, &a, &b);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i / 4][i % 4], separate.m[i / 4][i % 4]);
    // Row 0 of a x b by hand: (1,2,3,4) . columns of b.
    EXPECT_EQ(separate.m[0][0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
}

TEST(MatrixTest, DefaultCameraPutsZeroDepthPointsOnTheirColumn) {
    // Look-at, perspective and viewport as the draw target installs them for 640 x 480.
    const float d = static_cast<float>(480 / 2) * 1.7320508f;
    Matrix4 view, projection, viewport, all;
    const Vector3 eye{320, 240, -d}, at{320, 240, -d + 1}, up{0, 1, 0};
    MatrixLookAt(&view, &eye, &at, &up);
    ASSERT_EQ(MatrixPerspective(&projection, 1.0471976f, d * 0.01f, d + 1000.0f, 480.0f / 640.0f), 0);
    MatrixViewport(&viewport, 320, 240, 640, 480);
    MatrixMultiply(&all, &view, &projection);
    MatrixMultiply(&all, &all, &viewport);
    const float p[4] = {100, 50, 0, 1};
    float out[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) out[j] += p[k] * all.m[k][j];
    }
    EXPECT_NEAR(out[0] / out[3], 100.0f, 0.01f);
}

TEST(LightTest, DefaultDirectionIsNormalisedAndSlotsFollowTheHighWaterMark) {
    ClearLightTable();
    const HandleValue a = AddDirectionalLight(1, -1, 1);
    const LightData* light = GetLightData(a);
    ASSERT_NE(light, nullptr);
    EXPECT_NEAR(light->Direction[0], 0.57735f, 1e-5f);
    EXPECT_NEAR(light->Direction[1], -0.57735f, 1e-5f);
    EXPECT_EQ(light->LightEnabled, 1);
    const HandleValue b = AddLightData();
    EXPECT_EQ(RemoveLight(a), 0);
    const HandleValue c = AddLightData();
    EXPECT_EQ(HandleSlot(c), 2);  // freed slot 0 is not reused below the high-water mark
    EXPECT_EQ(GetLightData(a), nullptr);
    RemoveLight(c);
    RemoveLight(b);
    EXPECT_EQ(g_LightTable.HighWater, 0);
    EXPECT_EQ(RemoveLight(b), -1);
}

}  // namespace
