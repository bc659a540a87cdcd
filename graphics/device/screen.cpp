// DirectDraw device and screen modes; see screen.h. Every device call goes through g_DisplayDriver.
#include "graphics/device/screen.h"

#include "base/log.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "font/font_handle.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/graphs/surface2d.h"
#include "softrender/blend_tables.h"

// Drives the DirectDraw device and the GDI output path from one shared ScreenState: creating and
// releasing the device object and its clipper, setting the display mode and cooperative level,
// building the 8-bit palette, reading the screen colour format, and measuring the frame period and
// the faster copy method. ChangeScreenMode is the central path. It tears down graphs, Direct3D,
// the palette and the main surfaces, makes the object again or applies a mode for the first time,
// then rebuilds everything in reverse order. InitDirectDraw must run before the mode, palette and
// overlay calls do any work, because each of them returns early while DirectDrawObject is null.
// ReleaseDirectDrawObject and RecreateDirectDrawObject form a matching pair that keep the
// Surface2D surfaces across the loss of the object.
ScreenState g_ScreenState;

namespace {
// Packs four characters little-endian, first character in the low byte; for example
// 'A','B','C','D' gives 0x44434241.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
}  // namespace

// Overlay formats in the order ProbeOverlayFormat tries them: the two FourCC layouts first, then
// the 16-bit RGB layouts, 5:5:5 before 5:6:5, given by their masks.
const OverlayFormatEntry OverlayFormatTable[kOverlayFormatCount] = {
    {" UYVY", {32, kPfFourCC, FourCC('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0}},
    {" YUY2", {32, kPfFourCC, FourCC('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0}},
    {" 16-bit RGB 5:5:5 ", {32, kPfRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}},
    {" 16-bit RGB 5:6:5 ", {32, kPfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}},
};

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// Cooperative-level extras: the multithreaded flag when requested and, only with withFpu, the
// FPU-preserve flag. Stored CooperativeFlags are always built with withFpu false, so they never
// record the FPU flag even when it was passed to the device.
uint32_t LevelExtras(bool withFpu) {
    uint32_t flags = g_ScreenState.Multithreaded ? kCoopMultithreaded : 0;
    if (withFpu && g_GraphicsSystemLink.FpuPreserve()) flags |= kCoopFpuPreserve;
    return flags;
}

// Full-screen level calls that report an already-set exclusive mode, window or subclassing are
// treated like success, so a repeated call on the same window is not fatal.
bool FullScreenLevelAccepted(long result) {
    return result == 0 || result == kErrExclusiveModeAlreadySet || result == kErrHwndAlreadySet ||
           result == kErrHwndSubclassed;
}

// Full-screen mode of the GDI output: the display settings with the refresh rate when one is asked
// for, then without it.
long GdiFullScreenMode(int width, int height, int depth) {
    // On failure RefreshRequest is cleared before the retry, so the state records the default rate
    // that was actually tried.
    ScreenState& s = g_ScreenState;
    long r = Drv().ChangeDisplaySettings(width, height, depth, s.RefreshRequest, 1);
    if (r != 0) {
        s.RefreshRequest = 0;
        r = Drv().ChangeDisplaySettings(width, height, depth, 0, 0);
    }
    return r;
}

long DirectDrawFullScreenMode(int width, int height, int depth) {
    ScreenState& s = g_ScreenState;
    long r = Drv().SetDisplayMode(s.DirectDrawObject, width, height, depth, s.RefreshRequest);
    if (r != 0) {
        s.RefreshRequest = 0;
        r = Drv().SetDisplayMode(s.DirectDrawObject, width, height, depth, 0);
    }
    return r;
}

// The display mode of a re-application (the object exists and was just made again).
int ReapplyMode(int prevWidth, int prevHeight, int prevDepth, int prevRefresh) {
    // Windowed: sets only the normal cooperative level and returns 0. Full screen: tries the
    // requested mode, then the previous one, then 640 x 480 x 16. Returns -2 only when the last
    // fallback is used; success with the previous mode still returns 0.
    ScreenState& s = g_ScreenState;
    const bool gdi = s.GdiOutputMode != 0;
    const bool windowed = g_GraphicsSystemLink.WindowMode() != 0;
    void* window = GetGraphicsWindow();
    int result = 0;
    if (!gdi) {
        if (windowed) {
            s.CooperativeFlags = kCoopNormal | LevelExtras(false);
            if (Drv().SetCooperativeLevel(s.DirectDrawObject, window, s.CooperativeFlags | LevelExtras(true)) != 0) {
                PopLogIndent();
                FatalErrorExit("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
            }
        } else {
            s.CooperativeFlags = kCoopFullScreen | kCoopExclusive | LevelExtras(false);
            if (!FullScreenLevelAccepted(
                    Drv().SetCooperativeLevel(s.DirectDrawObject, window, s.CooperativeFlags | LevelExtras(true)))) {
                PopLogIndent();
                FatalErrorExit("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
            }
        }
    }
    // The flag is cleared up front and set again at the end only on the full-screen path, so a
    // windowed re-application always ends with DisplayModeChanged 0.
    const int wasChanged = s.DisplayModeChanged;
    s.DisplayModeChanged = 0;
    if (windowed) {
        // Only a mode this library set is put back: resetting an unchanged desktop still announces
        // a display change to every window on some systems.
        if (gdi && wasChanged) Drv().ResetDisplaySettings();
        return 0;
    }
    AddLogText("画面解像度を変更します... ");
    // The fallbacks are single tries: the previous mode at the default rate (GDI: at its own rate),
    // then 640 x 480 x 16, neither as a full-screen-only change.
    auto setFallback = [&](int w, int h, int d, int refresh) {
        return gdi ? Drv().ChangeDisplaySettings(w, h, d, refresh, 0)
                   : Drv().SetDisplayMode(s.DirectDrawObject, w, h, d, 0);
    };
    const long first = gdi ? GdiFullScreenMode(s.ScreenWidth, s.ScreenHeight, s.ScreenDepth)
                           : DirectDrawFullScreenMode(s.ScreenWidth, s.ScreenHeight, s.ScreenDepth);
    if (first != 0) {
        // The state is rolled back before the fallback so that a success leaves
        // ScreenWidth/Height/Depth matching the mode that is really set.
        s.ScreenWidth = prevWidth;
        s.ScreenHeight = prevHeight;
        s.ScreenDepth = prevDepth;
        s.RefreshRequest = prevRefresh;
        if (setFallback(prevWidth, prevHeight, prevDepth, prevRefresh) != 0) {
            result = -2;
            s.ScreenWidth = 640;
            s.ScreenHeight = 480;
            s.ScreenDepth = 16;
            s.RefreshRequest = 0;
            if (setFallback(640, 480, 16, 0) != 0) FatalErrorExit("予期せぬ画面モード変更不能現象が起きました2\n");
        }
    }
    // Reached after any successful full-screen attempt, since the last fallback's failure exits.
    s.DisplayModeChanged = 1;
    AddLogText("成功しました\n");
    return result;
}

// The first application of a mode, from InitDirectDraw.
int FirstApplication(int prevWidth, int prevHeight, int prevDepth, int prevRefresh) {
    // Sets the first mode through SetDisplayModeAndLevel. Returns 0 when the requested mode took,
    // -1 when the previous mode was used, and -2 when 640 x 480 x 16 was used. A failure of that
    // last mode is fatal.
    ScreenState& s = g_ScreenState;
    GraphicsSystemLink& sys = g_GraphicsSystemLink;
    const int windowed = sys.WindowMode();
    if (!windowed) sys.ApplyWindowStyle();
    int desktopWidth = 0, desktopHeight = 0;
    sys.DesktopSize(&desktopWidth, &desktopHeight);
    // Zero sizes fall back to 640 x 480 x 16, the same defaults InitDirectDraw uses.
    if (s.ScreenWidth == 0) s.ScreenWidth = 640;
    if (s.ScreenHeight == 0) s.ScreenHeight = 480;
    if (s.ScreenDepth == 0) s.ScreenDepth = 16;
    auto apply = [&]() {
        return SetDisplayModeAndLevel(s.DirectDrawObject, desktopWidth, desktopHeight, s.ScreenWidth, s.ScreenHeight,
                                      s.ScreenDepth, &s.ScreenDepth, &s.CooperativeFlags, windowed,
                                      &s.DisplayModeChanged, GetGraphicsWindow());
    };
    if (apply() != -1) return 0;
    // From InitDirectDraw the previous values equal the requested ones, so with no refresh request
    // the retry would repeat the failed call and is skipped. Example: 800 x 600 x 16 at refresh 0
    // fails, and the code goes straight to 640 x 480 x 16.
    const bool sameAsPrevious = s.ScreenWidth == prevWidth && s.ScreenHeight == prevHeight &&
                                s.ScreenDepth == prevDepth && prevRefresh == 0;
    s.ScreenWidth = prevWidth;
    s.ScreenHeight = prevHeight;
    s.ScreenDepth = prevDepth;
    s.RefreshRequest = prevRefresh;
    // The window style is applied again before the retry because the first attempt may have left
    // it set for the failed mode.
    sys.ApplyWindowStyle();
    if (!sameAsPrevious && apply() != -1) return -1;
    s.ScreenWidth = 640;
    s.ScreenHeight = 480;
    s.ScreenDepth = 16;
    s.RefreshRequest = 0;
    if (windowed) sys.ApplyWindowStyle();
    if (apply() == -1) FatalErrorExit("予期せぬ画面モード変更不能現象が起きました\n");
    return -2;
}

// One edge of the blank for the measurement; false when the device did not show it in time, so
// that a device without a blank yields no period rather than samples of the wait's bound.
bool BlankEdge(int start) {
    const BlankProbe probe{g_ScreenState.DirectDrawObject, Drv().GetVerticalBlankStatus, Drv().GetScanLine,
                           Drv().MilliCount, nullptr, nullptr};
    return WaitBlankEdge(probe, start) == kBlankEdgeSeen;
}

}  // namespace

// Returns the sleep in milliseconds before a mode change: at least 2000 ms after the last change,
// plus 60. Example: last change at 1000, now 1500 gives 500 elapsed and a 1560 ms wait. lastChange
// 0 means no earlier change and gives 60; the unsigned subtraction keeps the elapsed time right
// across a wrap of the counter.
int ModeChangeDelay(uint32_t now, uint32_t lastChange) {
    if (lastChange != 0) {
        const uint32_t elapsed = now - lastChange;
        if (elapsed < 2000) return static_cast<int>(2000 - elapsed + 60);
    }
    return 60;
}

// Returns the first value, in index order, that appears again later in the array, or -1 when all
// values differ. Example: {17, 16, 17, 16} gives 17. The search is quadratic, which is fine for
// the 4 or 20 samples it receives.
int FindRepeatedSample(const int* samples, int count) {
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (samples[j] == samples[i]) return samples[i];
        }
    }
    return -1;
}

// Integer form of (2 * period - 4) / 3, with truncation; a period of 16 ms gives 28 / 3 = 9. -1,
// meaning no period, passes through unchanged.
int FrameIntervalFromPeriod(int period) { return period == -1 ? -1 : (2 * period - 4) / 3; }

int MeasureRefreshRate() {
    ScreenState& s = g_ScreenState;
    // The driver's own rate is asked for only at OS code 0x104 or above; reported rates under 60
    // are discarded as -1.
    s.DriverRefreshRate = -1;
    if (g_GraphicsSystemLink.OsVersionCode() >= 0x104) {
        s.DriverRefreshRate = Drv().GetDriverRefreshRate(GetGraphicsWindow());
        if (s.DriverRefreshRate < 60) s.DriverRefreshRate = -1;
    }
    s.VerticalBlankPeriod = -1;
    s.RefreshSampleCount = 0;
    // GDI output does no blank sampling: it records a 60 Hz driver rate and leaves the period at
    // -1.
    if (s.GdiOutputMode) {
        s.DriverRefreshRate = 60;
        return 0;
    }
    // A known driver rate needs only 4 matching-capable samples per series; without one, 20 are
    // taken so that a repeat is more likely.
    const int n = s.DriverRefreshRate == -1 ? 20 : 4;
    s.ScanLineCount = Drv().GetScreenLines();
    AddLogTextF("スキャンラインの数:%d\n", s.ScanLineCount);
    bool seen = true;
    // Warm-up: three full blank cycles and then one more edge, so that the first timed sample
    // starts in step with the blank. Any edge that does not come in time stops all measuring.
    for (int i = 0; i < 3 && seen; ++i) seen = BlankEdge(1) && BlankEdge(0);
    seen = seen && BlankEdge(1);
    // Each series times up to n intervals from edge 0 to edge 1 and looks for a repeated duration
    // as the period. A series cut short stops the loop with its partial count kept for the log.
    // The fifth series is sampled but breaks out before the search, so at most four series are
    // searched.
    for (int series = 1; seen && s.VerticalBlankPeriod == -1; ++series) {
        int taken = 0;
        for (; taken < n; ++taken) {
            if (!BlankEdge(0)) break;
            const uint32_t begin = Drv().MilliCount();
            if (!BlankEdge(1)) break;
            s.RefreshSamples[taken] = static_cast<int>(Drv().MilliCount() - begin);
        }
        s.RefreshSampleCount = taken;
        seen = taken == n;
        if (!seen || series == 5) break;
        s.VerticalBlankPeriod = FindRepeatedSample(s.RefreshSamples, n);
    }
    if (s.VerticalBlankPeriod == -1) {
        AddLogText("１フレームの時間を正常に取得できませんでした\n");
    } else {
        AddLogTextF("１フレーム当たりの時間は %d msecです", s.VerticalBlankPeriod);
    }
    for (int i = 0; i < s.RefreshSampleCount; ++i) AddLogTextF("\tTri%02d:%d msec", i, s.RefreshSamples[i]);
    return 0;
}

int MeasureCopyMethod() {
    ScreenState& s = g_ScreenState;
    // Times two copies of the front surface's top-left quarter into WorkSurface1 with each method,
    // in microseconds. A tie selects BitBlt.
    RECT r{0, 0, s.ScreenWidth / 2, s.ScreenHeight / 2};
    void* front = GetFrontSurface();
    int64_t t0 = Drv().MicroCount();
    Drv().BltFast(s.WorkSurface1, 0, 0, front, &r, 0);
    Drv().BltFast(s.WorkSurface1, 0, 0, front, &r, 0);
    int64_t t1 = Drv().MicroCount();
    const int64_t bltFastTime = t1 - t0;
    t0 = Drv().MicroCount();
    Drv().GdiBitBlt(s.WorkSurface1, 0, 0, front, &r);
    Drv().GdiBitBlt(s.WorkSurface1, 0, 0, front, &r);
    t1 = Drv().MicroCount();
    const int64_t bitBltTime = t1 - t0;
    s.UseBitBlt = bitBltTime <= bltFastTime ? 1 : 0;
    AddLogTextF("サーフェス間転送には %s を使用します", s.UseBitBlt ? "BitBlt" : "BltFast");
    AddLogTextF("BitBlt:%.0lfμs   BltFast:%.0lfμs", static_cast<double>(bitBltTime),
                static_cast<double>(bltFastTime));
    return 0;
}

namespace {

// The video-card part of the system report for the default display driver. The driver details are
// asked for only while Shift is held; otherwise the report keeps empty strings and 16 MB of video
// memory.
void ReportVideoCard(void* object) {
    AddLogText("ビデオカードの情報\n");
    PushLogIndent();
    if (Drv().ShiftKeyHeld()) {
        char driver[kDeviceTextSize] = {};
        char description[kDeviceTextSize] = {};
        uint32_t high = 0, low = 0;
        Drv().GetDeviceIdentifier(object, driver, description, &high, &low);
        driver[kDeviceTextSize - 1] = 0;
        description[kDeviceTextSize - 1] = 0;
        // Each version word holds two 16-bit parts, so the four printed numbers are the high and
        // low halves of high, then of low; for example high 0x00060010 prints as 6.16.
        AddLogTextF("ビデオカードドライバ:%s バージョン:%u.%u.%u.%u ", driver, high >> 16, high & 0xFFFF, low >> 16,
                    low & 0xFFFF);
        AddLogTextF("ドライバ記述:%s \n", description);
        uint32_t total = 0, free = 0;
        Drv().GetVideoMemory(object, &total, &free);
        AddLogTextF("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB", total / 1048576.0, free / 1048576.0);
        // The system report keeps what fits its 255 characters of each.
        g_GraphicsSystemLink.StoreVideoCardInfo(driver, description, total, free);
    } else {
        g_GraphicsSystemLink.StoreVideoCardInfo("", "", 0x1000000, 0);
    }
    PopLogIndent();
}

// The chosen device's report: what the selection recorded of it.
void ReportSelectedDevice() {
    // Reports the values StoreDisplayDevice recorded for the selected device instead of asking the
    // new object. Only the memory total is passed on to the system report, with null strings.
    const ScreenState& s = g_ScreenState;
    PushLogIndent();
    AddLogTextF("ビデオカードドライバ:%s ", s.DeviceDriverName);
    AddLogTextF("ドライバ記述:%s ", s.DeviceDescription);
    AddLogTextF("３Ｄ機能の有無:%s ", s.DeviceHas3D ? "あり" : "なし");
    AddLogTextF("ビデオメモリ総量:%.2fMB ", s.DeviceVideoMemory / 1048576.0);
    PopLogIndent();
    g_GraphicsSystemLink.StoreVideoCardInfo(nullptr, nullptr, s.DeviceVideoMemory, 0);
}

}  // namespace

int CreateDirectDrawObject(void** objectOut) {
    AddLogText("DirectDraw オブジェクトの取得を行います....  ");
    void* object = nullptr;
    if (Drv().CreateObject(&object) < 0 || object == nullptr) return AddLogText("オブジェクトの取得に失敗しました\n");
    AddLogText("成功\n");
    AddLogText("引き続き初期化処理... ");
    const ScreenState& s = g_ScreenState;
    // Device choice: an explicit GUID override wins, then the enumerated device when
    // DeviceSelected is 1, otherwise null for the default device.
    const uint8_t* guid = s.DeviceGuidOverride != nullptr ? s.DeviceGuidOverride
                          : s.DeviceSelected == 1        ? s.DeviceGuid
                                                         : nullptr;
    if (Drv().InitializeObject(object, guid) < 0) {
        AddLogText("DirectDrawオブジェクトの初期化に失敗しました\n");
        // A failed initialisation releases the half-made object, so *objectOut is written only on
        // success.
        Drv().ReleaseObject(object);
        return -1;
    }
    AddLogText("初期化に成功しました\n");
    if (s.DeviceSelected == 1) {
        ReportSelectedDevice();
    } else {
        ReportVideoCard(object);
    }
    // Every new object starts at the normal cooperative level for the graphics window; the mode
    // code raises it to exclusive later when full screen is wanted.
    Drv().SetCooperativeLevel(object, GetGraphicsWindow(), kCoopNormal | LevelExtras(true));
    *objectOut = object;
    return 0;
}

// Writes *clipperOut only when the driver reports success and returns a non-null clipper.
int CreateWindowClipper(void* object, void** clipperOut, void* window) {
    void* clipper = nullptr;
    if (Drv().CreateClipper(object, window, &clipper) != 0 || clipper == nullptr) {
        return AddLogText("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
    }
    *clipperOut = clipper;
    return 0;
}

int InitDirectDraw() {
    ScreenState& s = g_ScreenState;
    // A second call while an object exists returns -1 without touching any state.
    if (s.DirectDrawObject != nullptr) return -1;
    AddLogText("DirectDraw 関連の初期化を行います\n");
    PushLogIndent();
    s.DeviceSelected = 0;
    // GDI output turns off 3D and video-memory graphs. Through SetSoftwareRenderMode(0) it also
    // sets GdiOutputMode and SoftwareScreen, but no screen rebuild happens yet because the object
    // is still null.
    if (s.GdiOutputMode) {
        SetUse3D(0);
        SetCreateGraphVideoMem(0);
        SetSoftwareRenderMode(0);
    }
    if (CreateDirectDrawObject(&s.DirectDrawObject) != 0) FatalErrorExit("DirectDrawオブジェクトの作成に失敗しました");
    if (!s.GdiOutputMode && CreateWindowClipper(s.DirectDrawObject, &s.Clipper, GetGraphicsWindow()) != 0) {
        FatalErrorExit("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    }
    if (s.ScreenWidth == 0) s.ScreenWidth = 640;
    if (s.ScreenHeight == 0) s.ScreenHeight = 480;
    if (s.ScreenDepth == 0) s.ScreenDepth = 16;
    // ImageDepth is fixed here from the requested depth, before the mode is applied, and
    // GetScreenColorBitDepth reports this value.
    s.ImageDepth = s.ScreenDepth;
    // force = 1 with all -1 arguments applies the current sizes even though nothing changed.
    // Initialised is still 0, so this takes the FirstApplication path.
    if (ChangeScreenMode(-1, -1, -1, 1, -1) < 0) {
        PopLogIndent();
        // A failed first mode tears everything down, so a later InitDirectDraw starts from a null
        // object.
        TerminateDirectDraw();
        return -1;
    }
    if (!g_GraphicsSystemLink.WindowRegionSet()) {
        SetDrawTarget(-2);
        ClearDrawTarget();
        SetDrawTarget(-4);
    }
    s.FlushBeforeSurfaceDraw = 1;
    // Overlay probing needs the object and reads its caps, so it runs after the mode is set.
    ProbeOverlayFormat();
    PopLogIndent();
    AddLogText("DirectDraw 関連の初期化は正常に終了しました\n");
    BuildMemImgTables();
    // Set last, so that each later ChangeScreenMode takes the release-and-recreate path.
    s.Initialised = 1;
    return 0;
}

namespace {

// A 6 x 6 x 6 colour cube from black, then a grey ramp that ends in white.
struct PaletteTable {
    uint8_t Rgb[256][3];
};
// Cube entry i has red i / 36, green i / 6 % 6 and blue i % 6, each times 51. For example i = 215
// gives 255, 255, 255. Entries 216 to 255 are a 40-step grey ramp: (i - 216) * 255 / 39 runs from
// 0 at 216 to 255 at 255.
constexpr PaletteTable MakeDefaultPalette() {
    PaletteTable t{};
    for (int i = 0; i < 216; ++i) {
        t.Rgb[i][0] = static_cast<uint8_t>((i / 36) * 51);
        t.Rgb[i][1] = static_cast<uint8_t>((i / 6 % 6) * 51);
        t.Rgb[i][2] = static_cast<uint8_t>((i % 6) * 51);
    }
    for (int i = 216; i < 256; ++i) {
        const auto grey = static_cast<uint8_t>((i - 216) * 255 / 39);
        t.Rgb[i][0] = t.Rgb[i][1] = t.Rgb[i][2] = grey;
    }
    return t;
}
constexpr PaletteTable kDefaultPalette = MakeDefaultPalette();

}  // namespace

const uint8_t (&DefaultPalette)[256][3] = kDefaultPalette.Rgb;

int CreateScreenPalette() {
    ScreenState& s = g_ScreenState;
    // Does nothing unless an object exists, no palette is held yet and the screen is 8-bit, so
    // repeated calls are harmless.
    if (s.DirectDrawObject == nullptr || s.Palette != nullptr || s.ScreenDepth != 8) return 0;
    for (int i = 0; i < 256; ++i) {
        s.PaletteEntries[i][0] = DefaultPalette[i][0];
        s.PaletteEntries[i][1] = DefaultPalette[i][1];
        s.PaletteEntries[i][2] = DefaultPalette[i][2];
        // The fourth byte of every entry is cleared; the default colours load over any entries set
        // before.
        s.PaletteEntries[i][3] = 0;
    }
    if (Drv().CreatePalette(s.DirectDrawObject, s.PaletteEntries, &s.Palette) != 0 || s.Palette == nullptr) {
        s.Palette = nullptr;
        FatalErrorExit("パレットの作成に失敗しました");
    }
    if (s.PrimarySurface != nullptr) Drv().SetSurfacePalette(s.PrimarySurface, s.Palette);
    // Windowed, the palette goes on both the primary and back surfaces. Full screen, it is
    // attached to the primary surface instead.
    if (g_GraphicsSystemLink.WindowMode()) {
        if (s.BackSurface != nullptr) Drv().SetSurfacePalette(s.BackSurface, s.Palette);
    } else if (s.PrimarySurface != nullptr) {
        Drv().SetAttachedPalette(s.PrimarySurface, s.Palette);
    }
    return 0;
}

int ReleaseScreenPalette() {
    ScreenState& s = g_ScreenState;
    if (s.Palette != nullptr) {
        Drv().ReleasePalette(s.Palette);
        s.Palette = nullptr;
    }
    return 0;
}

int RestoreScreenPalette() {
    ScreenState& s = g_ScreenState;
    // The check uses ImageDepth through GetScreenColorBitDepth, while CreateScreenPalette checks
    // ScreenDepth; both must be 8 for a palette to come back.
    if (GetScreenColorBitDepth() != 8) return 0;
    uint8_t saved[256][4];
    // CreateScreenPalette overwrites the entries with the default palette, so the current entries
    // are saved and put back after it.
    MemCopy(saved, s.PaletteEntries, sizeof(saved));
    // The palette of the object before the loss cannot be set on the new surfaces.
    ReleaseScreenPalette();
    CreateScreenPalette();
    MemCopy(s.PaletteEntries, saved, sizeof(saved));
    return ApplyPaletteEntries();
}

int ApplyPaletteEntries() {
    ScreenState& s = g_ScreenState;
    if (s.Palette == nullptr) return 0;
    Drv().SetPaletteEntries(s.Palette, s.PaletteEntries);
    // The entries are read back after setting, so PaletteEntries holds what the device accepted.
    Drv().GetPaletteEntries(s.Palette, s.PaletteEntries);
    return 0;
}

int LoadBmpPalette(const char* path, uint8_t (*entries)[4]) {
    const FileHandle file = FileOpen(path, 0, 1, 0);
    if (file == 0) return -1;
    uint8_t fileHeader[14] = {};
    uint8_t infoHeader[40] = {};
    int result = 0;
    // A 14-byte file header starting with "BM" and a 40-byte info header are required; anything
    // shorter or another signature returns -1.
    if (FileRead(fileHeader, 1, sizeof(fileHeader), file) != static_cast<int>(sizeof(fileHeader)) ||
        fileHeader[0] != 'B' || fileHeader[1] != 'M' ||
        FileRead(infoHeader, 1, sizeof(infoHeader), file) != static_cast<int>(sizeof(infoHeader))) {
        result = -1;
    } else if ((infoHeader[14] | (infoHeader[15] << 8)) == 8) {
        // A file cut short inside its palette leaves the rest of the entries as they were.
        FileRead(entries, 4, 256, file);
    }
    FileClose(file);
    return result;
}

namespace {

// Enumeration callback: each device is stored into the first unused slot. Once every slot is used,
// later devices are logged but not stored.
void StoreDisplayDevice(const DisplayDeviceInfo* device, void*) {
    ScreenState& s = g_ScreenState;
    for (ScreenState::DeviceEntry& e : s.DeviceList) {
        if (e.Used) continue;
        MemCopy(e.Guid, device->Guid, sizeof(e.Guid));
        StrCopy(e.DriverName, device->DriverName);
        StrCopy(e.Description, device->Description);
        e.Has3D = device->Has3D;
        e.VideoMemoryTotal = device->VideoMemoryTotal;
        e.Used = 1;
        break;
    }
    AddLogTextF("ドライバドライバ:%s ", device->DriverName);
    AddLogTextF("ドライバ記述:%s ", device->Description);
    AddLogTextF("３Ｄ機能の有無:%s ", device->Has3D ? "あり" : "なし");
    AddLogTextF("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB ", device->VideoMemoryTotal / 1048576.0,
                device->VideoMemoryFree / 1048576.0);
}

}  // namespace

int EnumerateDirectDrawDevices() {
    ScreenState& s = g_ScreenState;
    AddLogText("DirectDraw デバイスを列挙します\n");
    PushLogIndent();
    // The list is zeroed first, so the Used flags mark only devices from this enumeration.
    MemFill(s.DeviceList, 0, sizeof(s.DeviceList));
    s.DeviceCount = 0;
    const long r = Drv().EnumerateDevices(StoreDisplayDevice, nullptr);
    // Only a missing library or a missing function counts as failure. Any other result keeps what
    // the callback stored.
    if (r == kEnumNoLibrary || r == kEnumNoFunction) {
        AddLogText(r == kEnumNoLibrary ? "DDRAW.DLL のロードに失敗しました\n"
                                       : "DirectDraw デバイスの列挙用関数のポインタ取得に失敗しました\n");
        PopLogIndent();
        return -1;
    }
    while (s.DeviceCount < 10 && s.DeviceList[s.DeviceCount].Used) ++s.DeviceCount;
    PopLogIndent();
    return 0;
}

int ProbeOverlayFormat() {
    ScreenState& s = g_ScreenState;
    s.OverlayFormat = -1;
    // OS code 0x108 and a missing object both skip probing, leaving OverlayFormat -1 ("no
    // overlay").
    if (g_GraphicsSystemLink.OsVersionCode() == 0x108 || s.DirectDrawObject == nullptr) return 0;
    uint8_t caps[kDriverCapsSize] = {};
    // The caps buffer starts with its own size, which the driver reads before filling it. A copy
    // is kept in DeviceCaps for GetDirectDrawCaps.
    const uint32_t size = kDriverCapsSize;
    MemCopy(caps, &size, sizeof(size));
    if (Drv().GetDriverCaps(s.DirectDrawObject, caps) < 0) return 0;
    MemCopy(s.DeviceCaps, caps, sizeof(caps));
    uint32_t minStretch = 0, maxStretch = 0;
    MemCopy(&minStretch, caps + kCapsMinOverlayStretchOffset, sizeof(minStretch));
    MemCopy(&maxStretch, caps + kCapsMaxOverlayStretchOffset, sizeof(maxStretch));
    // Overlays are tried only when the minimum stretch is under 1000 or the maximum is under 2000.
    // Otherwise none is chosen.
    if (minStretch < 1000 || maxStretch < 2000) {
        for (int i = 0; i < kOverlayFormatCount; ++i) {
            void* surface = nullptr;
            int inSystemMemory = 0;
            if (Drv().CreateOverlaySurface(s.DirectDrawObject, &OverlayFormatTable[i].Format, &surface,
                                           &inSystemMemory) != 0 ||
                surface == nullptr) {
                continue;
            }
            // Each test surface is released at once; the first format in table order that the
            // driver creates outside system memory is chosen.
            Drv().ReleaseSurface(surface);
            if (inSystemMemory) continue;
            s.OverlayFormat = i;
            AddLogTextF("オーバーレイサーフェスを使用します　　　%s", OverlayFormatTable[i].Name);
            return 0;
        }
    }
    AddLogText("オーバーレイサーフェスは使用しません\n");
    return 0;
}

const PixelFormatDesc* GetOverlayPixelFormat() {
    const ScreenState& s = g_ScreenState;
    // No overlay format is given for screens under 640 x 400 or when probing chose none.
    if (s.ScreenWidth < 640 || s.ScreenHeight < 400 || s.OverlayFormat < 0 || s.OverlayFormat >= kOverlayFormatCount) {
        return nullptr;
    }
    return &OverlayFormatTable[s.OverlayFormat].Format;
}

void* GetDirectDrawCaps(void* dst) {
    MemCopy(dst, g_ScreenState.DeviceCaps, sizeof(g_ScreenState.DeviceCaps));
    return dst;
}

int ChangeScreenMode(int width, int height, int bitDepth, int force, int refreshRate) {
    ScreenState& s = g_ScreenState;
    // -1 in any argument keeps the current value. The call is a no-op only when every value
    // matches and force is 0.
    if (width == -1) width = s.ScreenWidth;
    if (height == -1) height = s.ScreenHeight;
    if (bitDepth == -1) bitDepth = s.ScreenDepth;
    if (refreshRate == -1) refreshRate = s.RefreshRequest;
    if (width == s.ScreenWidth && height == s.ScreenHeight && bitDepth == s.ScreenDepth &&
        refreshRate == s.RefreshRequest && force == 0) {
        return 0;
    }
    AddLogText("画面モード変更処理を開始します\n");
    PushLogIndent();
    // The default font is made again with the graph manager; its size and thickness survive the change.
    const FontData* defaultFont = GetFontData(g_FontManager.DefaultFont);
    const int fontSize = defaultFont != nullptr ? defaultFont->Size : -1;
    const int fontThickness = defaultFont != nullptr ? defaultFont->Thickness : -1;
    const int prevWidth = s.ScreenWidth, prevHeight = s.ScreenHeight, prevDepth = s.ScreenDepth,
              prevRefresh = s.RefreshRequest;
    // The request is stored before the startup and object checks, so a call made before the device
    // exists only records the mode that InitDirectDraw will later apply.
    s.ScreenWidth = width;
    s.ScreenHeight = height;
    s.ScreenDepth = bitDepth;
    s.RefreshRequest = refreshRate;
    if (!g_GraphicsSystemLink.LibraryStarting() || (!s.GdiOutputMode && s.DirectDrawObject == nullptr)) {
        PopLogIndent();
        return 0;
    }
    // -1 matches neither flip state, so the next SetGdiFlipMode call acts whatever flag it gets.
    s.GdiFlipActive = -1;
    // DeviceWorkDepth stays raised for the whole change, and the destructor lowers it on every
    // return below.
    struct WorkScope {
        WorkScope() { g_ScreenState.DeviceWorkDepth++; }
        ~WorkScope() { g_ScreenState.DeviceWorkDepth--; }
    } scope;
    Drv().Sleep(ModeChangeDelay(Drv().MilliCount(), s.LastModeChangeTime));
    s.LastModeChangeTime = Drv().MilliCount();
    // The stored time is moved off 0 so that ModeChangeDelay never takes a real change for "no
    // earlier change".
    if (s.LastModeChangeTime == 0) s.LastModeChangeTime = 1;  // 0 means "never"

    // Graphs are kept before release so that RemakeKeptGraphs can rebuild them after the new
    // surfaces exist. Users of the device go before the surfaces they draw to.
    KeepGraphsForModeChange();
    ReleaseAllGraphs(0);
    EndGraphManager();
    TerminateDirect3D();
    ReleaseScreenPalette();
    ReleaseMainSurfaces();

    int result = 0;
    const uint32_t transColor = g_DrawState.TransColor;
    // Once initialised, the object itself is released and made again at the normal level before
    // the mode is reapplied; the first application reuses the object InitDirectDraw made.
    if (s.Initialised) {
        DeleteAllSurface2D();
        if (!s.GdiOutputMode) {
            AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
            s.CooperativeFlags = kCoopNormal;
            Drv().SetCooperativeLevel(s.DirectDrawObject, GetGraphicsWindow(), kCoopNormal);
            ReleaseWindowClipper();
            Drv().ReleaseObject(s.DirectDrawObject);
            s.DirectDrawObject = nullptr;
            AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
            if (CreateDirectDrawObject(&s.DirectDrawObject) != 0) {
                FatalErrorExit("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
            }
            RecreateWindowClipper();
        }
        result = ReapplyMode(prevWidth, prevHeight, prevDepth, prevRefresh);
    } else {
        result = FirstApplication(prevWidth, prevHeight, prevDepth, prevRefresh);
    }

    // The colour format is read from the newly set mode before the main surfaces are created in
    // it.
    ReadScreenColorFormat();
    if (g_GraphicsSystemLink.WindowMode() || s.GdiOutputMode) g_GraphicsSystemLink.ApplyWindowStyle();
    if (CreateMainSurfaces() < 0) {
        PopLogIndent();
        return AddLogText("DirectDrawSurface の初期化に失敗しました\n");
    }
    // Direct3D is started only for DirectDraw output with no software rendering requested or in
    // effect; its failure releases the new surfaces and returns -1.
    if (!s.GdiOutputMode && !s.SoftwareRenderRequested && !s.SoftwareScreen) {
        if (InitializeDirect3D() < 0) {
            PopLogIndent();
            ReleaseMainSurfaces();
            return -1;
        }
    }
    StartGraphManager();
    if (defaultFont != nullptr) SetDefaultFontSize(fontSize, fontThickness);
    RemakeKeptGraphs();
    g_GraphicsSystemLink.InitScreenLog();
    // Created after the surfaces so the palette can be attached to them; this does nothing unless
    // the screen is 8-bit.
    CreateScreenPalette();
    // The copy-method timing needs real front and work surfaces, so it is skipped when the
    // software screen is in effect.
    if (!IsSoftwareScreenInEffect()) MeasureCopyMethod();
    MeasureRefreshRate();
    // FrameInterval is -1 whenever no blank period was found.
    s.FrameInterval = FrameIntervalFromPeriod(s.VerticalBlankPeriod);
    // The graph manager's start reset the draw state; a re-application keeps the transparent colour
    // that new surfaces get.
    if (s.Initialised) g_DrawState.TransColor = transColor;
    PopLogIndent();
    AddLogText("画面モード変更処理は正常に終了しました\n");
    g_GraphicsSystemLink.PumpMessages();
    ResetFlipCount();
    return result;
}

// Sets the cooperative level and display mode for one object. Returns -1 for a 24-bit desktop in
// window mode, a 24-bit request at full screen, or a failed mode change; a desktop too small for
// the window is fatal. *modeChangedInOut is 1 only while this code holds a changed full-screen
// mode.
int SetDisplayModeAndLevel(void* object, int desktopWidth, int desktopHeight, int width, int height, int bitDepth,
                           int* bitDepthOut, uint32_t* cooperativeFlagsOut, int windowed, int* modeChangedInOut,
                           void* window) {
    ScreenState& s = g_ScreenState;
    AddLogTextF("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(width),
                static_cast<unsigned>(height), static_cast<unsigned>(bitDepth));
    PushLogIndent();
    if (s.Multithreaded) AddLogText("協調レベルはマルチスレッド対応にします\n");
    if (windowed) {
        AddLogText("ウインドウモードにします\n");
        if (width > desktopWidth || height > desktopHeight) {
            PopLogIndent();
            FatalErrorExit("デスクトップ画面のサイズが足りません、ソフトを終了します");
        }
        // Entering window mode from a mode this code set puts the desktop mode back, through the
        // window system for GDI output or through the object otherwise.
        if (*modeChangedInOut == 1) {
            AddLogText("フルスクリーンモードから抜けます\n");
            if (s.GdiOutputMode) {
                Drv().ResetDisplaySettings();
            } else {
                Drv().RestoreDisplayMode(object);
            }
            *modeChangedInOut = 0;
        }
        const int desktopDepth = Drv().GetDesktopDepth();
        if (desktopDepth == 24) {
            PopLogIndent();
            return -1;
        }
        // In window mode the screen depth follows the desktop, not the requested depth.
        if (bitDepthOut != nullptr) *bitDepthOut = desktopDepth;
        if (!s.GdiOutputMode) {
            if (Drv().SetCooperativeLevel(object, window, kCoopNormal | LevelExtras(true)) != 0) {
                FatalErrorExit("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
            }
        }
        if (cooperativeFlagsOut != nullptr) *cooperativeFlagsOut = kCoopNormal | LevelExtras(false);
    } else {
        if (bitDepth == 24) {
            PopLogIndent();
            return -1;
        }
        AddLogText("画面解像度を変更します... ");
        if (!s.GdiOutputMode) {
            const uint32_t flags = kCoopFullScreen | kCoopExclusive | LevelExtras(true);
            if (!FullScreenLevelAccepted(Drv().SetCooperativeLevel(object, window, flags))) {
                FatalErrorExit("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
            }
        }
        // The flags are recorded before the mode change, so they stay set even when the change
        // then fails.
        if (cooperativeFlagsOut != nullptr) *cooperativeFlagsOut = kCoopFullScreen | kCoopExclusive | LevelExtras(false);
        const long r = s.GdiOutputMode ? GdiFullScreenMode(width, height, bitDepth)
                                       : DirectDrawFullScreenMode(width, height, bitDepth);
        if (r != 0) {
            AddLogText("画面モードの変更に失敗しました\n");
            PopLogIndent();
            return -1;
        }
        if (bitDepthOut != nullptr) *bitDepthOut = bitDepth;
        *modeChangedInOut = 1;
        AddLogText("成功しました\n");
    }
    PopLogIndent();
    AddLogText("画面モードの変更は正常に終了しました \n");
    return 0;
}

int ReadScreenColorFormat() {
    ScreenState& s = g_ScreenState;
    if (s.GdiOutputMode) {
        // GDI output supports only 16-bit 5:6:5 and 32-bit 8:8:8; any other depth is forced to 16.
        if (s.ScreenDepth != 16 && s.ScreenDepth != 32) s.ScreenDepth = 16;
        if (s.ScreenDepth == 16) {
            SetColorDataFromMasks(&s.ScreenColorData, 16, 0xF800, 0x7E0, 0x1F, 0);
        } else {
            SetColorDataFromMasks(&s.ScreenColorData, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        }
        SetRgbPixelFormat(&s.ScreenPixelFormat, s.ScreenDepth, s.ScreenColorData.RM, s.ScreenColorData.GM,
                          s.ScreenColorData.BM, 0);
        // ColorKind: 0 is 5:6:5, 1 is 5:5:5, 2 is 8:8:8 and 3 is any other mask set; GDI output
        // yields only 0 or 2.
        s.ColorKind = s.ScreenDepth == 16 ? 0 : 2;
        return 0;
    }
    if (s.DirectDrawObject == nullptr) return 0;
    PixelFormatDesc format{};
    format.Size = sizeof(format);
    Drv().GetDisplayMode(s.DirectDrawObject, &format);
    s.ScreenPixelFormat = format;
    BuildColorDataFromPixelFormat(&format, &s.ScreenColorData);
    AddLogText("カラー情報\n");
    PushLogIndent();
    AddLogTextF("A:%08x  B:%08x  G:%08x  B:%08x", format.AMask, format.RMask, format.GMask, format.BMask);
    PopLogIndent();
    // The depth is overwritten with what the driver reports, which can differ from the request.
    s.ScreenDepth = static_cast<int>(format.BitCount);
    if (format.RMask == 0xF800 && format.GMask == 0x7E0 && format.BMask == 0x1F) {
        s.ColorKind = 0;
    } else if (format.RMask == 0x7C00 && format.GMask == 0x3E0 && format.BMask == 0x1F) {
        s.ColorKind = 1;
    } else if (format.RMask == 0xFF0000 && format.GMask == 0xFF00 && format.BMask == 0xFF) {
        s.ColorKind = 2;
    } else {
        s.ColorKind = 3;
    }
    return 0;
}

int TerminateDirectDraw() {
    ScreenState& s = g_ScreenState;
    // The window timer is stopped first on both paths, even when no object exists.
    Drv().KillWindowTimer(GetGraphicsWindow(), kIntermediateTimerId);
    // The GDI path releases the graph manager, Surface2D objects and main surfaces, but not a
    // palette, Direct3D or a clipper.
    if (s.GdiOutputMode) {
        AddLogText("DirectDraw 関連の終了処理をおこないます\n");
        PushLogIndent();
        EndGraphManager();
        DeleteAllSurface2D();
        ReleaseMainSurfaces();
        AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        if (s.DirectDrawObject != nullptr) Drv().ReleaseObject(s.DirectDrawObject);
    } else {
        if (s.DirectDrawObject == nullptr) return 0;
        AddLogText("DirectDraw 関連の終了処理をおこないます\n");
        PushLogIndent();
        ReleaseScreenPalette();
        EndGraphManager();
        DeleteAllSurface2D();
        TerminateDirect3D();
        ReleaseMainSurfaces();
        ReleaseWindowClipper();
        AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        Drv().ReleaseObject(s.DirectDrawObject);
    }
    s.DirectDrawObject = nullptr;
    AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    // The object is gone, so a mode this library set goes back through the window system.
    if (s.DisplayModeChanged) Drv().ResetDisplaySettings();
    s.DisplayModeChanged = 0;
    AddLogText("画面モードを元に戻す処理は正常に終了しました\n");
    PopLogIndent();
    AddLogText("DirectDraw 関連の終了処理は正常に終了しました\n");
    // Cleared so that a later InitDirectDraw goes through the first-application path again.
    s.Initialised = 0;
    return 0;
}

int RestoreScreenMode() {
    ScreenState& s = g_ScreenState;
    if (s.GdiOutputMode) {
        if (s.DisplayModeChanged) Drv().ResetDisplaySettings();
    } else {
        if (s.DirectDrawObject == nullptr) return -1;
        // Only an exclusive level had changed the mode, so a normal level keeps the display as it
        // is. The FPU flag is kept and the multithreaded flag dropped.
        if (s.CooperativeFlags & kCoopExclusive) {
            Drv().SetCooperativeLevel(s.DirectDrawObject, GetGraphicsWindow(), kCoopNormal | (LevelExtras(true) & kCoopFpuPreserve));
            Drv().RestoreDisplayMode(s.DirectDrawObject);
        }
        s.DisplayModeChanged = 0;
    }
    AddLogText("画面モードを元に戻す処理は正常に終了しました\n");
    return 0;
}

int LeaveFullScreenMode() {
    ScreenState& s = g_ScreenState;
    // Nothing is done in window mode or when this code did not change the mode. The GDI path
    // leaves DisplayModeChanged set.
    if (g_GraphicsSystemLink.WindowMode() || s.DisplayModeChanged != 1) return 0;
    if (s.GdiOutputMode) {
        Drv().ResetDisplaySettings();
        return 0;
    }
    if (s.DirectDrawObject != nullptr) {
        Drv().SetCooperativeLevel(s.DirectDrawObject, GetGraphicsWindow(), kCoopNormal | (LevelExtras(true) & kCoopFpuPreserve));
        Drv().RestoreDisplayMode(s.DirectDrawObject);
    }
    s.DisplayModeChanged = 0;
    return 0;
}

int ReleaseDirectDrawObject() {
    ScreenState& s = g_ScreenState;
    AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    // GDI output goes on even without an object, so its Surface2D surfaces and display mode are
    // still handled.
    if (s.DirectDrawObject == nullptr && !s.GdiOutputMode) {
        AddLogText("既に解放されています\n");
        return 0;
    }
    // Surface2D surfaces go first, while the object they belong to still exists;
    // RecreateDirectDrawObject rebuilds them after making the object again.
    ReleaseAllSurface2DSurfaces();
    LeaveFullScreenMode();
    ReleaseWindowClipper();
    if (s.DirectDrawObject != nullptr) Drv().ReleaseObject(s.DirectDrawObject);
    s.DirectDrawObject = nullptr;
    AddLogText("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    return 0;
}

int RecreateDirectDrawObject() {
    ScreenState& s = g_ScreenState;
    // Does nothing while an object exists. Otherwise it makes a new object, reapplies the stored
    // mode, then rebuilds the surfaces and the clipper in that order.
    if (s.DirectDrawObject != nullptr) return 0;
    if (CreateDirectDrawObject(&s.DirectDrawObject) != 0) {
        FatalErrorExit("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
    }
    ReapplyDisplayMode();
    RecreateAllSurface2DSurfaces();
    RecreateWindowClipper();
    return 0;
}

int ReapplyDisplayMode() {
    ScreenState& s = g_ScreenState;
    int desktopWidth = 0, desktopHeight = 0;
    g_GraphicsSystemLink.DesktopSize(&desktopWidth, &desktopHeight);
    // The result is ignored and the depth is not written back, so ScreenDepth keeps its stored
    // value.
    SetDisplayModeAndLevel(s.DirectDrawObject, desktopWidth, desktopHeight, s.ScreenWidth, s.ScreenHeight,
                           s.ScreenDepth, nullptr, &s.CooperativeFlags, g_GraphicsSystemLink.WindowMode(),
                           &s.DisplayModeChanged, GetGraphicsWindow());
    return 0;
}

int ReleaseWindowClipper() {
    ScreenState& s = g_ScreenState;
    if (s.Clipper != nullptr) {
        Drv().ReleaseClipper(s.Clipper);
        s.Clipper = nullptr;
    }
    return 0;
}

int RecreateWindowClipper() {
    ScreenState& s = g_ScreenState;
    // GDI output has no clipper, and an existing clipper is kept.
    if (s.DirectDrawObject == nullptr || s.GdiOutputMode) return 0;
    if (s.Clipper != nullptr) return 0;
    if (CreateWindowClipper(s.DirectDrawObject, &s.Clipper, GetGraphicsWindow()) != 0) {
        FatalErrorExit("クリッパーオブジェクトの作成失敗しました");
    }
    return 0;
}

int SetSoftwareRenderMode(int flag) {
    ScreenState& s = g_ScreenState;
    // Under GDI output the flag is always treated as 0. Flag 0 switches to GDI output, and nothing
    // here switches it back.
    if (s.GdiOutputMode) flag = 0;
    if (flag == 0) {
        SetUse3D(0);
        SetCreateGraphVideoMem(0);
        s.GdiOutputMode = 1;
    }
    s.SoftwareScreen = flag == 0 ? 1 : 0;
    // With a live object the screen is rebuilt at once by a forced mode change; a draw target of
    // -4 or -2 is selected again afterwards.
    if (s.DirectDrawObject != nullptr) {
        const int target = g_DrawState.DrawTarget;
        KeepGraphsForModeChange();
        ReleaseAllGraphs(0);
        ChangeScreenMode(-1, -1, -1, 1, -1);
        if (target == -4 || target == -2) SetDrawTarget(target);
    }
    return 0;
}

int SetSoftwareRenderRequest(int flag) {
    // GDI output always records a request of 1, whatever flag is.
    g_ScreenState.SoftwareRenderRequested = g_ScreenState.GdiOutputMode ? 1 : flag;
    return 0;
}
int IsSoftwareRenderRequested() { return g_ScreenState.SoftwareRenderRequested; }

int SetGdiFlipMode(int flag) {
    ScreenState& s = g_ScreenState;
    // While a menu is in use the GDI surface is always wanted, whatever flag is; a state already
    // in effect returns before flag is stored.
    const int wanted = (flag == 1 || g_GraphicsSystemLink.MenuInUse()) ? 1 : 0;
    if (wanted == s.GdiFlipActive) return 0;
    s.GdiFlipRequested = flag;
    if (s.DirectDrawObject == nullptr) return 0;
    if (wanted == 1) Drv().FlipToGDISurface(s.DirectDrawObject);
    // The draw area and target are saved, the two screen targets are selected in turn, then the
    // original target and clip area are set again.
    const RECT area = g_DrawState.DrawArea;
    const int target = g_DrawState.DrawTarget;
    SetDrawTarget(-2);
    SetDrawTarget(-4);
    SetDrawTarget(target);
    SetDrawClipArea(area.left, area.top, area.right, area.bottom);
    s.GdiFlipActive = wanted;
    return 0;
}
int GetGdiFlipMode() { return g_ScreenState.GdiFlipRequested; }

int SetIntermediateScreenMode(int flag) {
    // Changes are taken only before the object exists; afterwards the call is ignored.
    if (g_ScreenState.DirectDrawObject == nullptr) g_ScreenState.IntermediateMode = flag;
    return 0;
}

int IsIntermediateScreenMode() { return g_ScreenState.IntermediateMode; }

int SetFlushBeforeSurfaceDraw(int flag) {
    g_ScreenState.FlushBeforeSurfaceDraw = flag;
    return 0;
}

int GetScreenSize(int* width, int* height) {
    // A zero size reports the 640 x 480 default; either pointer may be null.
    if (width != nullptr) *width = g_ScreenState.ScreenWidth != 0 ? g_ScreenState.ScreenWidth : 640;
    if (height != nullptr) *height = g_ScreenState.ScreenHeight != 0 ? g_ScreenState.ScreenHeight : 480;
    return 0;
}

// Reports the depth fixed at initialisation, 16 before then, not the current ScreenDepth.
int GetScreenColorBitDepth() { return g_ScreenState.ImageDepth != 0 ? g_ScreenState.ImageDepth : 16; }
void* GetDirectDrawObject() { return g_ScreenState.DirectDrawObject; }
int IsDirectDrawUsed() { return g_ScreenState.GdiOutputMode ? 0 : 1; }
int IsSoftwareScreen() { return g_ScreenState.SoftwareScreen; }
int IsDisplayModeChanged() { return g_ScreenState.DisplayModeChanged; }
// Returns 1, unlike the other setters here, which return 0.
int SetDisplayModeChanged(int flag) {
    g_ScreenState.DisplayModeChanged = flag;
    return 1;
}
const ColorData* GetScreenColorData() { return &g_ScreenState.ScreenColorData; }
const PixelFormatDesc* GetScreenPixelFormat() { return &g_ScreenState.ScreenPixelFormat; }
// An 8-bit screen never counts as a software screen in effect.
int IsSoftwareScreenInEffect() { return g_ScreenState.SoftwareScreen && g_ScreenState.ScreenDepth != 8 ? 1 : 0; }
