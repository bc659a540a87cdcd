// Device and presentation paths against the recording display fake: the intermediate front screen
// of the system that uses it (operating-system code 0x108) with its 17 ms window timer and the
// full-screen presents there, the GDI presents and the GDI flip mode, the overlay probe, the
// video-card report, the device enumeration and the palette of an 8-bit screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/strutil.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"
#include "graphics_fakes.h"

namespace {

// The recorded copies, flips and timer calls, in order (pacing and fills left out).
std::vector<std::string> CopyCalls() {
    std::vector<std::string> out;
    for (const auto& c : g_Fake.calls) {
        for (const char* prefix : {"Blt", "Flip", "SetTimer", "KillTimer"}) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

using Calls = std::vector<std::string>;

class IntermediateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallGraphicsFakes();
        g_Fake.clientRect = RECT{100, 50, 740, 530};
        g_Fake.osVersionCode = 0x108;
    }
    void TearDown() override {
        if (g_ScreenState.DirectDrawObject != nullptr) TerminateDirectDraw();
        g_DrawState.Mode320 = 0;
        g_DrawState.NoVSync = 0;
        g_DisplayDriver = MakePlatformDisplayDriver();
        g_D3DDriver = MakePlatformD3DDriver();
        g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
    }
    // DirectDraw screens in window mode; Direct3D is kept out of these tests.
    void Start() {
        g_ScreenState.SoftwareRenderRequested = 1;
        ASSERT_EQ(InitDirectDraw(), 0);
    }
};

TEST_F(IntermediateTest, On0x108TheFrontScreenIsAnOffScreenCopy) {
    SetIntermediateScreenMode(1);
    Start();
    const ScreenState& s = g_ScreenState;
    ASSERT_NE(s.IntermediateSurface, nullptr);
    ASSERT_NE(s.Surface320, nullptr);
    EXPECT_EQ(CountCalls("CreateSurface 2 640x480"), 2);  // back and intermediate
    EXPECT_EQ(CountCalls("CreateSurface 2 320x240"), 1);
    EXPECT_EQ(GetFrontSurface(), s.IntermediateSurface);
    // Too late once the object exists.
    SetIntermediateScreenMode(0);
    EXPECT_EQ(s.IntermediateMode, 1);
}

TEST_F(IntermediateTest, OtherSystemsMakeNeitherSurfaceNorTimer) {
    g_Fake.osVersionCode = 0x106;
    Start();
    EXPECT_EQ(g_ScreenState.IntermediateSurface, nullptr);
    EXPECT_EQ(g_ScreenState.Surface320, nullptr);
    EXPECT_EQ(GetFrontSurface(), g_ScreenState.PrimarySurface);
    SetDrawTarget(-2);
    SetDrawTarget(-4);
    EXPECT_EQ(CountCalls("SetTimer"), 0);
    EXPECT_EQ(CountCalls("KillTimer"), 0);
}

TEST_F(IntermediateTest, DrawTargetChangesHandTheFrontScreenOver) {
    SetIntermediateScreenMode(1);
    Start();
    SetDrawTarget(-2);
    g_Fake.calls.clear();
    // Selecting the front screen takes the window's picture and starts the timer.
    SetDrawTarget(-4);
    EXPECT_EQ(CopyCalls(), (Calls{"Blt primary(100,50,740,530) > intermediate(0,0,640,480)", "SetTimer 7fff 17"}));
    // Leaving it stops the timer and shows the copy once.
    g_Fake.calls.clear();
    SetDrawTarget(-2);
    EXPECT_EQ(CopyCalls(), (Calls{"KillTimer 7fff", "Blt intermediate(0,0,640,480) > primary(100,50,740,530)"}));
    // Back screen to back screen: nothing to hand over.
    g_Fake.calls.clear();
    SetDrawTarget(-2);
    EXPECT_EQ(CopyCalls(), Calls{});
}

TEST_F(IntermediateTest, EveryTickCopiesAndRearmsUntilThePrimaryIsGone) {
    SetIntermediateScreenMode(1);
    Start();
    SetDrawTarget(-4);
    ASSERT_EQ(g_Fake.timerProc, &IntermediateTimerProc);
    g_Fake.calls.clear();
    g_Fake.timerProc();
    EXPECT_EQ(CopyCalls(), (Calls{"KillTimer 7fff", "Blt intermediate(0,0,640,480) > primary(100,50,740,530)",
                                  "SetTimer 7fff 17"}));
    void* primary = g_ScreenState.PrimarySurface;
    g_ScreenState.PrimarySurface = nullptr;
    g_Fake.calls.clear();
    IntermediateTimerProc();
    EXPECT_EQ(CopyCalls(), Calls{"KillTimer 7fff"});
    g_ScreenState.PrimarySurface = primary;
    g_Fake.calls.clear();
    TerminateDirectDraw();
    ASSERT_FALSE(g_Fake.calls.empty());
    EXPECT_EQ(g_Fake.calls.front(), "KillTimer 7fff");
}

// Every surface taken goes again: the ones made (the overlay probe's too) and the back buffer asked
// of a flip chain.
TEST_F(IntermediateTest, EverySurfaceTakenIsReleasedInEachMode) {
    struct Case {
        int windowMode, os;
    } cases[] = {{1, 0x106}, {0, 0x106}, {1, 0x108}, {0, 0x108}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowMode * 0x1000 + c.os);
        g_Fake.windowMode = c.windowMode;
        g_Fake.osVersionCode = c.os;
        SetIntermediateScreenMode(c.os == 0x108 ? 1 : 0);
        g_Fake.calls.clear();
        Start();
        ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
        ASSERT_EQ(TerminateDirectDraw(), 0);
        EXPECT_EQ(CountCalls("GetBackBuffer"), c.windowMode ? 0 : 2);
        EXPECT_EQ(CountCalls("CreateSurface") + CountCalls("CreateOverlaySurface") + CountCalls("GetBackBuffer"),
                  CountCalls("ReleaseSurface"));
        g_ScreenState = ScreenState{};
    }
}

// A mode change whose Direct3D start fails leaves the object without screens: presents and repaints
// then touch no surface and say so.
TEST_F(IntermediateTest, PresentsWithoutScreensCopyNothing) {
    g_Fake.osVersionCode = 0x106;
    Start();
    g_ScreenState.SoftwareRenderRequested = 0;  // Direct3D is wanted, and no device can be found
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), -1);
    ASSERT_NE(g_ScreenState.DirectDrawObject, nullptr);
    ASSERT_EQ(g_ScreenState.PrimarySurface, nullptr);
    ASSERT_EQ(g_ScreenState.BackSurface, nullptr);
    g_DrawState.DrawTarget = -2;
    g_Fake.calls.clear();
    EXPECT_EQ(FlipBackScreen(), -1);
    const RECT paint{0, 0, 100, 100};
    EXPECT_EQ(CopyBackScreenToWindow(&paint), -1);
    g_Fake.windowMode = 0;
    EXPECT_EQ(FlipBackScreen(), -1);
    EXPECT_EQ(CopyBackScreenToWindow(nullptr), -1);
    EXPECT_EQ(CopyCalls(), Calls{});
    EXPECT_EQ(CountCalls("WaitForVerticalBlank"), 0);
}

// Surfaces the driver reports lost are restored in their fixed order; nothing is touched while
// graphics are off, and nothing without the object.
TEST_F(IntermediateTest, LostSurfacesAreRestoredInOrder) {
    SetIntermediateScreenMode(1);  // with the intermediate and 320 x 240 surfaces of this system
    Start();
    ScreenState& s = g_ScreenState;
    ASSERT_NE(s.ZBufferSurface, nullptr);
    g_Fake.lostSurfaces = {s.ZBufferSurface, s.BackSurface, s.Surface320, s.PrimarySurface};
    g_Fake.calls.clear();
    EXPECT_EQ(RestoreLostSurfaces(), 0);
    EXPECT_EQ(RecordedCalls("Restore "), (Calls{"Restore primary", "Restore s320", "Restore back", "Restore z"}));
    g_Fake.calls.clear();
    EXPECT_EQ(RestoreAllSurface2D(), 0);
    EXPECT_EQ(RecordedCalls("Restore "), Calls{});
    g_Fake.lostSurfaces = {s.PrimarySurface};
    g_DrawState.GraphicsOff = 1;
    EXPECT_EQ(RestoreLostSurfaces(), 0);
    g_DrawState.GraphicsOff = 0;
    EXPECT_EQ(RecordedCalls("Restore "), Calls{});
    void* object = s.DirectDrawObject;
    s.DirectDrawObject = nullptr;
    EXPECT_EQ(RestoreLostSurfaces(), -1);
    EXPECT_EQ(RestoreAllSurface2D(), -1);
    EXPECT_EQ(RecordedCalls("Restore "), Calls{});
    s.DirectDrawObject = object;
}

// A restore in DirectDraw mode makes the object again with its level, clipper and screens, and runs
// the restore callback once, even though setting the level again sends display changes that ask for
// another restore.
TEST_F(IntermediateTest, RestoreRecreatesTheObjectOnceWhateverItCauses) {
    g_Fake.osVersionCode = 0x106;
    Start();
    static int restored;
    restored = 0;
    SetGraphRestoreCallback([] { return ++restored, 0; });
    g_Fake.calls.clear();
    g_Fake.reenterRestore = 1;
    EXPECT_EQ(RestoreGraphicsSystem(), 0);
    g_Fake.reenterRestore = 0;
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(CountCalls("ReleaseObject"), 1);
    EXPECT_EQ(CountCalls("CreateObject"), 1);
    const auto at = [](const char* prefix) {
        for (size_t i = 0; i < g_Fake.calls.size(); ++i) {
            if (g_Fake.calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_LT(at("ReleaseObject"), at("CreateObject"));
    EXPECT_LT(at("CreateObject"), at("SetCooperativeLevel 8"));
    EXPECT_LT(at("SetCooperativeLevel 8"), at("CreateSurface 0"));  // then the window-mode primary
    EXPECT_NE(g_ScreenState.PrimarySurface, nullptr);
    EXPECT_NE(g_ScreenState.Clipper, nullptr);
    // An object that is there is kept.
    g_Fake.calls.clear();
    EXPECT_EQ(RecreateDirectDrawObject(), 0);
    EXPECT_EQ(CountCalls("CreateObject"), 0);
    SetGraphRestoreCallback(nullptr);
}

// Full-screen presentation on the intermediate system, set up directly on named fake surfaces.
class FullScreenPresentTest : public IntermediateTest {
protected:
    void SetUp() override {
        IntermediateTest::SetUp();
        g_Fake.windowMode = 0;
        g_Fake.clientRect = RECT{0, 0, 640, 480};
        ScreenState& s = g_ScreenState;
        s.DirectDrawObject = &object;
        s.PrimarySurface = &surfaces[0];
        s.BackSurface = &surfaces[1];
        s.Surface320 = &surfaces[2];
        s.IntermediateSurface = &surfaces[3];
        s.IntermediateMode = 1;
        s.ScreenWidth = 640;
        s.ScreenHeight = 480;
        s.ScreenDepth = 16;
        s.FrameInterval = -1;
        g_DrawState.DrawTarget = -2;
    }
    void TearDown() override {
        g_ScreenState = ScreenState{};
        IntermediateTest::TearDown();
    }
    char object = 0;
    char surfaces[4] = {};
};

TEST_F(FullScreenPresentTest, EachModeCopiesInItsOrder) {
    struct Case {
        const char* name;
        int gdiFlip, menu, mode320, noVSync;
        Calls expected;
    };
    const Case cases[] = {
        {"GDI flip", 1, 0, 0, 0, {"Blt primary(0,0,640,480) > back(all)", "FlipToGDISurface"}},
        {"menu", 0, 1, 0, 0, {"Blt primary(0,0,640,480) > back(all)", "FlipToGDISurface"}},
        {"doubling", 0, 0, 1, 0,
         {"Blt back(0,0,320,240) > s320(all)", "Blt s320(0,0,320,240) > back(all)", "Flip 1"}},
        {"doubling without vsync", 0, 0, 1, 1,
         {"Blt back(0,0,320,240) > s320(all)", "Blt s320(0,0,320,240) > back(all)", "Flip 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ScreenState.GdiFlipRequested = c.gdiFlip;
        g_Fake.menuInUse = c.menu;
        g_DrawState.Mode320 = c.mode320;
        g_DrawState.NoVSync = c.noVSync;
        g_Fake.calls.clear();
        EXPECT_EQ(FlipBackScreen(), 0);
        EXPECT_EQ(CopyCalls(), c.expected);
    }
}

TEST_F(FullScreenPresentTest, RepaintBringsTheBackScreenInStepWithTheScreen) {
    g_Fake.calls.clear();
    EXPECT_EQ(CopyBackScreenToWindow(nullptr), 0);
    EXPECT_EQ(CopyCalls(), Calls{"BltFast primary(0,0,640,480) > back(0,0)"});
    // A plain full-screen present flips.
    g_Fake.calls.clear();
    EXPECT_EQ(FlipBackScreen(), 0);
    EXPECT_EQ(CopyCalls(), Calls{"Flip 1"});
}

TEST_F(FullScreenPresentTest, OtherSystemsCopyTheBackScreenOntoThePrimary) {
    g_Fake.osVersionCode = 0x106;
    g_ScreenState.GdiFlipRequested = 1;
    g_Fake.calls.clear();
    EXPECT_EQ(FlipBackScreen(), 0);
    EXPECT_EQ(CopyCalls(), Calls{"Blt back(0,0,640,480) > primary(all)"});
    g_ScreenState.GdiFlipRequested = 0;
    g_Fake.calls.clear();
    EXPECT_EQ(CopyBackScreenToWindow(nullptr), 0);
    EXPECT_EQ(CopyCalls(), Calls{"BltFast back(0,0,640,480) > primary(0,0)"});
}

}  // namespace

namespace {

// Presents of the software screen through GDI and of the GDI flip mode.
class GdiPresentTest : public IntermediateTest {
protected:
    void SetUp() override {
        IntermediateTest::SetUp();
        g_Fake.osVersionCode = 0x106;
    }
};

TEST_F(GdiPresentTest, SoftwareScreenDestinationsFollowScaleRepaintAndDoubling) {
    g_ScreenState.GdiOutputMode = 1;
    g_ScreenState.SoftwareScreen = 1;
    ASSERT_EQ(InitDirectDraw(), 0);
    g_DrawState.DrawTarget = -2;
    g_DrawState.NoVSync = 1;
    g_Fake.calls.clear();
    EXPECT_EQ(FlipBackScreen(), 0);  // unscaled: the whole image at the client origin
    g_Fake.windowScale = 2.0;
    EXPECT_EQ(FlipBackScreen(), 0);
    const RECT paint{100, 50, 300, 150};
    EXPECT_EQ(CopyBackScreenToWindow(&paint), 0);
    g_DrawState.Mode320 = 1;  // the top-left quarter over the whole 640 x 480 screen
    EXPECT_EQ(FlipBackScreen(), 0);
    EXPECT_EQ(RecordedCalls("PresentDib"), (Calls{"PresentDib (0,0,640,480) < (0,0,640,480)", "PresentDib (0,0,1280,960) < (0,0,640,480)",
                                 "PresentDib (100,50,300,150) < (50,25,150,75)",
                                 "PresentDib (0,0,640,480) < (0,0,320,240)"}));
    EXPECT_EQ(g_ScreenState.FrontImageStale, 1);
}

TEST_F(GdiPresentTest, GdiFlipModeShowsTheGdiSurfaceOncePerChange) {
    Start();
    g_Fake.windowMode = 0;
    g_Fake.calls.clear();
    EXPECT_EQ(SetGdiFlipMode(1), 0);
    EXPECT_EQ(CountCalls("FlipToGDISurface"), 1);
    EXPECT_EQ(g_ScreenState.GdiFlipActive, 1);
    EXPECT_EQ(GetGdiFlipMode(), 1);
    EXPECT_EQ(SetGdiFlipMode(1), 0);  // already applied
    EXPECT_EQ(CountCalls("FlipToGDISurface"), 1);
    // While a menu is in use the GDI surface stays wanted: turning the mode off changes nothing.
    g_Fake.menuInUse = 1;
    EXPECT_EQ(SetGdiFlipMode(0), 0);
    EXPECT_EQ(GetGdiFlipMode(), 1);
    g_Fake.menuInUse = 0;
    EXPECT_EQ(SetGdiFlipMode(0), 0);
    EXPECT_EQ(g_ScreenState.GdiFlipActive, 0);
    EXPECT_EQ(GetGdiFlipMode(), 0);
    EXPECT_EQ(CountCalls("FlipToGDISurface"), 1);
    // In full screen the GDI flip mode presents by copying instead of flipping.
    g_Fake.calls.clear();
    g_ScreenState.GdiFlipRequested = 1;
    g_DrawState.DrawTarget = -2;
    g_DrawState.NoVSync = 1;
    EXPECT_EQ(FlipBackScreen(), 0);
    EXPECT_EQ(CountCalls("Flip "), 0);
    EXPECT_EQ(CountCalls("Blt back(0,0,640,480) > primary(all)"), 1);
    g_ScreenState.GdiFlipRequested = 0;
}

}  // namespace

namespace {

// The overlay probe at start-up and the video-card report of the object's creation.
class OverlayProbeTest : public IntermediateTest {
protected:
    void SetUp() override {
        IntermediateTest::SetUp();
        g_Fake.osVersionCode = 0x106;
        g_ScreenState.DirectDrawObject = &object;
        g_ScreenState.ScreenWidth = 640;
        g_ScreenState.ScreenHeight = 480;
    }
    void TearDown() override {
        g_ScreenState.DirectDrawObject = nullptr;
        IntermediateTest::TearDown();
    }
    char object = 0;
};

constexpr uint32_t kUyvy = 0x59565955, kYuy2 = 0x32595559;

TEST_F(OverlayProbeTest, FirstVideoMemoryFormatInTableOrderIsChosen) {
    struct Case {
        const char* name;
        std::vector<uint32_t> refused, inSystemMemory;
        uint32_t minStretch, maxStretch;
        int expected;
        int tries;
        int releases;  // every surface made goes again, the chosen one too
    };
    const Case cases[] = {
        {"UYVY", {}, {}, 1000, 1000, 0, 1, 1},
        {"UYVY refused", {kUyvy}, {}, 1000, 1000, 1, 2, 1},
        {"YUV in system memory", {}, {kUyvy, kYuy2}, 1000, 1000, 2, 3, 3},
        {"only 5:6:5", {kUyvy, kYuy2, 0x7C00}, {}, 1000, 1000, 3, 4, 1},
        {"none", {kUyvy, kYuy2}, {0x7C00, 0xF800}, 1000, 1000, -1, 4, 2},
        {"stretch needs nothing", {}, {}, 1000, 2000, -1, 0, 0},
        {"minimum below 1000", {}, {}, 999, 2000, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Fake.overlayRefused = c.refused;
        g_Fake.overlaySystemMemory = c.inSystemMemory;
        g_Fake.minOverlayStretch = c.minStretch;
        g_Fake.maxOverlayStretch = c.maxStretch;
        g_Fake.calls.clear();
        ProbeOverlayFormat();
        EXPECT_EQ(g_ScreenState.OverlayFormat, c.expected);
        EXPECT_EQ(CountCalls("CreateOverlaySurface"), c.tries);
        EXPECT_EQ(CountCalls("ReleaseSurface"), c.releases);
    }
}

TEST_F(OverlayProbeTest, FormatIsHandedOutOnlyForAScreenOf640x400AndMore) {
    const std::string log = CaptureLog([] { ProbeOverlayFormat(); });
    EXPECT_NE(log.find("オーバーレイサーフェスを使用します　　　 UYVY"), std::string::npos) << log;
    const PixelFormatDesc* f = GetOverlayPixelFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Flags, kPfFourCC);
    EXPECT_EQ(f->FourCC, kUyvy);
    g_ScreenState.ScreenHeight = 399;
    EXPECT_EQ(GetOverlayPixelFormat(), nullptr);
    // The capabilities read by the probe are kept.
    uint8_t caps[kDriverCapsSize] = {};
    GetDirectDrawCaps(caps);
    uint32_t size = 0, maxStretch = 0;
    MemCopy(&size, caps, 4);
    MemCopy(&maxStretch, caps + kCapsMaxOverlayStretchOffset, 4);
    EXPECT_EQ(size, static_cast<uint32_t>(kDriverCapsSize));
    EXPECT_EQ(maxStretch, 1000u);
}

TEST_F(OverlayProbeTest, IntermediateSystemAndMissingInterfaceSkipTheProbe) {
    g_Fake.osVersionCode = 0x108;
    std::string log = CaptureLog([] { ProbeOverlayFormat(); });
    EXPECT_EQ(g_ScreenState.OverlayFormat, -1);
    EXPECT_EQ(CountCalls("CreateOverlaySurface"), 0);
    EXPECT_EQ(log.find("オーバーレイ"), std::string::npos) << log;
    g_Fake.osVersionCode = 0x106;
    g_Fake.firstInterface = 0;
    log = CaptureLog([] { ProbeOverlayFormat(); });
    EXPECT_EQ(g_ScreenState.OverlayFormat, -1);
    EXPECT_EQ(CountCalls("CreateOverlaySurface"), 0);
    EXPECT_EQ(log.find("オーバーレイ"), std::string::npos) << log;
    g_Fake.firstInterface = 1;
    g_Fake.maxOverlayStretch = 2000;
    log = CaptureLog([] { ProbeOverlayFormat(); });
    EXPECT_NE(log.find("オーバーレイサーフェスは使用しません"), std::string::npos) << log;
}

TEST_F(OverlayProbeTest, ShiftKeyAsksTheDriverForTheVideoCardReport) {
    g_ScreenState.DirectDrawObject = nullptr;
    void* made = nullptr;
    static void** out;
    out = &made;
    std::string log = CaptureLog([] { ASSERT_EQ(CreateDirectDrawObject(out), 0); });
    EXPECT_EQ(g_Fake.storedDriver, "");
    EXPECT_EQ(g_Fake.storedTotal, 0x1000000u);
    EXPECT_EQ(g_Fake.storedFree, 0u);
    EXPECT_EQ(log.find("バージョン"), std::string::npos) << log;
    g_Fake.shiftHeld = 1;
    g_Fake.driverName = std::string(300, 'd');  // longer than the report keeps
    log = CaptureLog([] { ASSERT_EQ(CreateDirectDrawObject(out), 0); });
    EXPECT_EQ(g_Fake.storedDriver, std::string(300, 'd'));  // the link cuts it to its own field
    EXPECT_EQ(g_Fake.storedDescription, "Fake adapter");
    EXPECT_EQ(g_Fake.storedTotal, 64u << 20);
    EXPECT_EQ(g_Fake.storedFree, 48u << 20);
    EXPECT_NE(log.find("バージョン:4.6.10.2828 "), std::string::npos) << log;
    EXPECT_NE(log.find("ドライバ記述:Fake adapter "), std::string::npos) << log;
    EXPECT_NE(log.find("ビデオメモリ総量:64.00MB ビデオメモリ空き容量:48.00MB"), std::string::npos) << log;
}

// A chosen device: its GUID goes to the object (an override GUID wins over it) and the report comes
// from the choice's own record; starting DirectDraw forgets the choice.
TEST_F(IntermediateTest, ChosenDeviceIsInitialisedAndReportedFromItsRecord) {
    ScreenState& s = g_ScreenState;
    s.DeviceSelected = 1;
    s.DeviceGuid[0] = 0xAB;
    s.DeviceGuid[15] = 0xCD;
    StrCopy(s.DeviceDriverName, "chosen.drv");
    StrCopy(s.DeviceDescription, "Chosen adapter");
    s.DeviceHas3D = 1;
    s.DeviceVideoMemory = 32u << 20;
    static void* made;
    std::string log = CaptureLog([] { ASSERT_EQ(CreateDirectDrawObject(&made), 0); });
    EXPECT_EQ(CountCalls("InitializeObject abcd"), 1);
    EXPECT_NE(log.find("ビデオカードドライバ:chosen.drv "), std::string::npos) << log;
    EXPECT_NE(log.find("ドライバ記述:Chosen adapter "), std::string::npos) << log;
    EXPECT_NE(log.find("３Ｄ機能の有無:あり "), std::string::npos) << log;
    EXPECT_NE(log.find("ビデオメモリ総量:32.00MB "), std::string::npos) << log;
    EXPECT_EQ(log.find("ビデオカードの情報"), std::string::npos) << log;
    EXPECT_EQ(g_Fake.storedDriver, "(kept)");
    EXPECT_EQ(g_Fake.storedTotal, 32u << 20);
    EXPECT_EQ(g_Fake.storedFree, 0u);
    const uint8_t other[16] = {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22};
    s.DeviceGuidOverride = other;
    ASSERT_EQ(CreateDirectDrawObject(&made), 0);
    EXPECT_EQ(CountCalls("InitializeObject 1122"), 1);
    s.DeviceGuidOverride = nullptr;
    g_Fake.calls.clear();
    Start();
    EXPECT_EQ(s.DeviceSelected, 0);
    EXPECT_EQ(CountCalls("InitializeObject default"), 1);
}

}  // namespace

namespace {

DisplayDeviceInfo Device(const char* name, int has3D, uint8_t guidByte) {
    DisplayDeviceInfo d{};
    d.Guid[0] = guidByte;
    StrCopy(d.DriverName, name);
    StrCopy(d.Description, "desc");
    d.Has3D = has3D;
    d.VideoMemoryTotal = 32u << 20;
    return d;
}

TEST(DeviceEnumerationTest, FillsEntriesInOrderAndKeepsTheFirstTen) {
    InstallGraphicsFakes();
    g_Fake.displayDevices = {Device("display", 1, 0), Device("second", 0, 7)};
    std::string log = CaptureLog([] { EXPECT_EQ(EnumerateDirectDrawDevices(), 0); });
    const ScreenState& s = g_ScreenState;
    EXPECT_EQ(s.DeviceCount, 2);
    EXPECT_STREQ(s.DeviceList[0].DriverName, "display");
    EXPECT_EQ(s.DeviceList[0].Has3D, 1);
    EXPECT_EQ(s.DeviceList[0].Guid[0], 0);
    EXPECT_STREQ(s.DeviceList[1].DriverName, "second");
    EXPECT_EQ(s.DeviceList[1].Guid[0], 7);
    EXPECT_EQ(s.DeviceList[1].VideoMemoryTotal, 32u << 20);
    EXPECT_NE(log.find("３Ｄ機能の有無:あり "), std::string::npos) << log;
    EXPECT_NE(log.find("３Ｄ機能の有無:なし "), std::string::npos) << log;
    // A new enumeration starts from an empty list; more than ten devices keep the first ten.
    g_Fake.displayDevices.assign(12, Device("many", 0, 1));
    EnumerateDirectDrawDevices();
    EXPECT_EQ(s.DeviceCount, 10);
    EXPECT_STREQ(s.DeviceList[0].DriverName, "many");
    g_Fake.enumResult = kEnumNoLibrary;
    log = CaptureLog([] { EXPECT_EQ(EnumerateDirectDrawDevices(), -1); });
    EXPECT_NE(log.find("DDRAW.DLL のロードに失敗しました"), std::string::npos) << log;
    EXPECT_EQ(s.DeviceCount, 0);
    g_Fake.enumResult = kEnumNoFunction;
    log = CaptureLog([] { EXPECT_EQ(EnumerateDirectDrawDevices(), -1); });
    EXPECT_NE(log.find("DirectDraw デバイスの列挙用関数のポインタ取得に失敗しました"), std::string::npos) << log;
    g_DisplayDriver = MakePlatformDisplayDriver();
    g_D3DDriver = MakePlatformD3DDriver();
    g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
}

}  // namespace

namespace {

std::vector<std::string> PaletteCalls() {
    std::vector<std::string> out;
    for (const auto& c : g_Fake.calls) {
        if (c.find("Palette") != std::string::npos) out.push_back(c);
    }
    return out;
}

TEST_F(IntermediateTest, EightBitScreenGetsTheDefaultPaletteOnItsWholeChain) {
    g_Fake.osVersionCode = 0x106;
    g_Fake.windowMode = 0;
    g_Fake.displayFormat = RgbFormat(8, 0, 0, 0, 0);
    g_ScreenState.ScreenDepth = 8;
    Start();
    EXPECT_EQ(PaletteCalls(), (Calls{"CreatePalette 0,0,0 255,255,255", "SetPalette primary",
                                     "SetAttachedPalette primary"}));
    // A mode change lets the palette go with the surfaces and makes it again.
    g_Fake.calls.clear();
    ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0);
    EXPECT_EQ(PaletteCalls(), (Calls{"ReleasePalette", "CreatePalette 0,0,0 255,255,255", "SetPalette primary",
                                     "SetAttachedPalette primary"}));
    // After a device loss the game's own entries come back on a new palette.
    g_ScreenState.ImageDepth = 8;
    g_ScreenState.PaletteEntries[1][0] = 9;
    g_ScreenState.PaletteEntries[1][1] = 8;
    g_ScreenState.PaletteEntries[1][2] = 7;
    g_Fake.calls.clear();
    RestoreScreenPalette();
    EXPECT_EQ(PaletteCalls(), (Calls{"ReleasePalette", "CreatePalette 0,0,0 255,255,255", "SetPalette primary",
                                     "SetAttachedPalette primary", "SetPaletteEntries 9,8,7", "GetPaletteEntries"}));
    g_Fake.calls.clear();
    TerminateDirectDraw();
    EXPECT_EQ(PaletteCalls(), Calls{"ReleasePalette"});
    EXPECT_EQ(g_ScreenState.Palette, nullptr);
}

TEST_F(IntermediateTest, OtherDepthsHaveNoPalette) {
    g_Fake.osVersionCode = 0x106;
    Start();  // window mode on the 32-bit desktop
    g_Fake.windowMode = 0;
    ASSERT_EQ(ChangeScreenMode(-1, -1, 16, 1, -1), 0);
    RestoreScreenPalette();
    ApplyPaletteEntries();
    EXPECT_EQ(PaletteCalls(), Calls{});
    EXPECT_EQ(g_ScreenState.Palette, nullptr);
}

}  // namespace

namespace {

// A BMP file's headers (and palette) as bytes: signature, bit count and how many palette entries.
std::vector<uint8_t> BmpBytes(const char* signature, int bitCount, int paletteEntries) {
    std::vector<uint8_t> b(14 + 40, 0);
    b[0] = static_cast<uint8_t>(signature[0]);
    b[1] = static_cast<uint8_t>(signature[1]);
    b[14] = 40;
    b[14 + 14] = static_cast<uint8_t>(bitCount);
    for (int i = 0; i < paletteEntries; ++i) {
        const uint8_t entry[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};
        b.insert(b.end(), entry, entry + 4);
    }
    return b;
}

int LoadFrom(const std::vector<uint8_t>& bytes, uint8_t (*entries)[4]) {
    const char* path = "bmp_palette_test.bmp";
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return -99;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const int r = LoadBmpPalette(path, entries);
    std::remove(path);
    return r;
}

TEST(BmpPaletteTest, ReadsTheEntriesOfAnEightBitFileOnly) {
    uint8_t entries[256][4] = {};
    ASSERT_EQ(LoadFrom(BmpBytes("BM", 8, 256), entries), 0);
    EXPECT_EQ(entries[0][1], 255);
    EXPECT_EQ(entries[200][0], 200);
    EXPECT_EQ(entries[255][2], 7);
    uint8_t untouched[256][4] = {};
    untouched[3][0] = 42;
    EXPECT_EQ(LoadFrom(BmpBytes("BM", 24, 0), untouched), 0);
    EXPECT_EQ(untouched[3][0], 42);
    // Cut short inside the palette: what is there is read, nothing past it.
    EXPECT_EQ(LoadFrom(BmpBytes("BM", 8, 4), untouched), 0);
    EXPECT_EQ(untouched[3][0], 3);
    EXPECT_EQ(untouched[4][0], 0);
    EXPECT_EQ(LoadFrom(BmpBytes("XM", 8, 256), entries), -1);
    std::vector<uint8_t> shortHeader = BmpBytes("BM", 8, 0);
    shortHeader.resize(30);
    EXPECT_EQ(LoadFrom(shortHeader, entries), -1);
    EXPECT_EQ(LoadBmpPalette("no_such_palette.bmp", entries), -1);
}

}  // namespace
