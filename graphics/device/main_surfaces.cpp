// Main surfaces and software screen images with lost-surface restore (declared in screen.h): the
// primary, back, Z-buffer and work surfaces of the DirectDraw mode, or the front, back and Z images
// of software rendering. State: the surface fields of g_ScreenState.
#include <initializer_list>

#include "base/log.h"
#include "base/memory.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "softrender/memimg.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// The software screen images live here; ScreenState points at them while SoftwareImages is 1.
MEMIMG g_FrontImage, g_BackImage, g_ZBufferImage;

// Splits the link's 0x00RRGGBB background into its three channels and converts them with
// GetColorValue into the screen's pixel value; for example, 0x00102030 gives r 0x10, g 0x20 and b
// 0x30.
uint32_t BackgroundValue() {
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    return GetColorValue(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF));
}

// Any failure, whether a non-zero result or a null surface, ends the program with the given
// message, so callers never get null back and need no checks of their own.
void* MakeSurface(int kind, int width, int height, const char* failure) {
    void* surface = nullptr;
    if (Drv().CreateSurface(g_ScreenState.DirectDrawObject, kind, width, height, &surface) != 0 ||
        surface == nullptr) {
        FatalErrorExit(failure);
    }
    return surface;
}

// The work and Z surfaces of the DirectDraw mode are nulled here because ReleaseMainSurfaces
// releases any non-null ones. A 16-bit screen gets RGB565 images and any other depth gets
// XRGB8888. Only the front and back images are filled with the background, at alpha 255; the Z
// image is left as CreateZBufferMemImg made it.
void CreateSoftwareScreens() {
    ScreenState& s = g_ScreenState;
    s.WorkSurface1 = s.WorkSurface2 = s.ZBufferSurface = nullptr;
    const int format = GetScreenColorBitDepth() == 16 ? kMemImgRgb565 : kMemImgXrgb8888;
    if (CreateMemImg(&g_FrontImage, s.ScreenWidth, s.ScreenHeight, -1, 0, format, 0, 0, 0, nullptr) != 0) {
        FatalErrorExit("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    if (CreateMemImg(&g_BackImage, s.ScreenWidth, s.ScreenHeight, -1, 0, format, 0, 0, 0, nullptr) != 0) {
        FatalErrorExit("バックサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    if (CreateZBufferMemImg(&g_ZBufferImage, s.ScreenWidth, s.ScreenHeight) != 0) {
        FatalErrorExit("Ｚバッファサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    s.FrontImage = &g_FrontImage;
    s.BackImage = &g_BackImage;
    s.ZBufferImage = &g_ZBufferImage;
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    const ColorData* f = GetMemImgColorData(format, 0, 0);
    const uint32_t value = GetColorCode(f, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    FillMemImg(&g_FrontImage, nullptr, value);
    FillMemImg(&g_BackImage, nullptr, value);
}

void CreateDirectDrawScreens() {
    ScreenState& s = g_ScreenState;
    // The image depth follows the screen depth in this mode.
    s.ImageDepth = s.ScreenDepth;
    const uint32_t background = BackgroundValue();
    // A window draws into its own back surface and reaches the shared primary through the clipper,
    // when one exists; full screen takes its back buffer from the primary's flip chain instead.
    if (g_GraphicsSystemLink.WindowMode()) {
        s.PrimarySurface = MakeSurface(SURFACE_PRIMARY, 0, 0, "プライマリサーフェスの作成に失敗しました");
        s.BackSurface =
            MakeSurface(SURFACE_PLAIN_3D, s.ScreenWidth, s.ScreenHeight, "バックサーフェスの作成に失敗しました");
        Drv().ColorFill(s.BackSurface, nullptr, background);
        if (s.Clipper != nullptr) Drv().SetSurfaceClipper(s.PrimarySurface, s.Clipper);
    } else {
        s.PrimarySurface = MakeSurface(SURFACE_PRIMARY_FLIP, 0, 0, "プライマリサーフェスの作成に失敗しました");
        if (Drv().GetBackBuffer(s.PrimarySurface, &s.BackSurface) != 0 || s.BackSurface == nullptr) {
            FatalErrorExit("バックバッファのポインタ取得に失敗しました");
        }
        // Fills and flips three times without waiting for vertical sync, so each buffer the chain
        // shows within those flips starts with the background.
        for (int i = 0; i < 3; ++i) {
            Drv().ColorFill(s.BackSurface, nullptr, background);
            Drv().Flip(s.PrimarySurface, kFlipNoVSync);
        }
    }
    if (s.IntermediateMode) {
        s.IntermediateSurface = MakeSurface(SURFACE_PLAIN_3D, s.ScreenWidth, s.ScreenHeight,
                                            "テンポラリプライマリサーフェスの作成に失敗しました");
        Drv().ColorFill(s.IntermediateSurface, nullptr, background);
    }
    // The 320x240 surface is made only when the link reports OS version code 0x108.
    if (g_GraphicsSystemLink.OsVersionCode() == 0x108) {
        s.Surface320 = MakeSurface(SURFACE_PLAIN_3D, 320, 240, "320x240用テンポラリプライマリサーフェスの作成に失敗しました");
        Drv().ColorFill(s.Surface320, nullptr, background);
    }
    s.WorkSurface1 =
        MakeSurface(SURFACE_PLAIN_SYSTEM, s.ScreenWidth, s.ScreenHeight, "作業用サーフェスの作成に失敗しました");
    // Both work surfaces live in system memory and use 0 as their source colour key.
    Drv().SetSourceColorKey(s.WorkSurface1, 0);
    s.WorkSurface2 =
        MakeSurface(SURFACE_PLAIN_SYSTEM, s.ScreenWidth, s.ScreenHeight, "作業用サーフェス２の作成に失敗しました");
    Drv().SetSourceColorKey(s.WorkSurface2, 0);
    void* z = nullptr;
    // A missing Z buffer is only logged, not fatal; a buffer that cannot be attached to the back
    // surface is released, so nothing holds it and ZBufferSurface keeps its old value.
    if (Drv().CreateSurface(s.DirectDrawObject, SURFACE_ZBUFFER16, s.ScreenWidth, s.ScreenHeight, &z) != 0 ||
        z == nullptr) {
        AddLogText("Ｚバッファの作成に失敗しました\n");
    } else if (Drv().AttachSurface(s.BackSurface, z) != 0) {
        AddLogText("Ｚバッファの作成に失敗しました\n");
        Drv().ReleaseSurface(z);
    } else {
        s.ZBufferSurface = z;
    }
}

}  // namespace

// Returns 0 with nothing made when the link reports no graphics. Outside GDI output mode it
// returns -1 without a DirectDraw object, or while a primary still exists, so the caller must
// release before creating again. SoftwareImages records which kind was made, for the release.
int CreateMainSurfaces() {
    ScreenState& s = g_ScreenState;
    if (g_GraphicsSystemLink.NoGraphics()) return 0;
    if (!s.GdiOutputMode && (s.DirectDrawObject == nullptr || s.PrimarySurface != nullptr)) return -1;
    AddLogText("出力画面用の DirectDrawSurface を作成します\n");
    PushLogIndent();
    s.SoftwareImages = IsSoftwareScreenInEffect();
    if (s.SoftwareImages) {
        CreateSoftwareScreens();
    } else {
        CreateDirectDrawScreens();
    }
    AddLogText("各スクリーンメモリの配置位置\n");
    PushLogIndent();
    if (s.SoftwareImages) {
        AddLogText("PrimaryBuffer : SYSTEMMEMORY( MEMIMG ) ");
        AddLogText("BaskBuffer : SYSTEMMEMORY( MEMIMG ) ");
    } else {
        AddLogTextF("PrimaryBuffer : %s  ", Drv().IsInVideoMemory(s.PrimarySurface) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
        AddLogTextF("BaskBuffer : %s  ", Drv().IsInVideoMemory(s.BackSurface) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
    }
    PopLogIndent();
    PopLogIndent();
    AddLogText("出力画面用の DirectDrawSurface の作成は正常に終了しました\n");
    return 0;
}

// The Z buffer is detached from the back surface before it is released. The primary loses its
// clipper before it goes. Every released field is nulled, so a second call finds nothing left to
// release.
int ReleaseMainSurfaces() {
    ScreenState& s = g_ScreenState;
    if (!s.GdiOutputMode && s.DirectDrawObject == nullptr) return -1;
    if (s.ZBufferSurface != nullptr) {
        if (s.BackSurface != nullptr) Drv().DetachSurface(s.BackSurface, s.ZBufferSurface);
        Drv().ReleaseSurface(s.ZBufferSurface);
        s.ZBufferSurface = nullptr;
    }
    if (s.PrimarySurface != nullptr) {
        AddLogText("メインサーフェスを破棄をします... 完了しました\n");
        Drv().SetSurfaceClipper(s.PrimarySurface, nullptr);
        // In full screen the back buffer belongs to the flip chain, but asking the primary for it
        // took a reference of its own, which goes before the chain does.
        if (s.BackSurface != nullptr) Drv().ReleaseSurface(s.BackSurface);
        Drv().ReleaseSurface(s.PrimarySurface);
        s.BackSurface = nullptr;
        s.PrimarySurface = nullptr;
    }
    // The loop takes the fields' addresses so that it can null each one after releasing it.
    for (void** p : {&s.IntermediateSurface, &s.Surface320, &s.WorkSurface1, &s.WorkSurface2}) {
        if (*p != nullptr) {
            Drv().ReleaseSurface(*p);
            *p = nullptr;
        }
    }
    // The software images are freed only when they were the ones made, and the flag is then
    // cleared.
    if (s.SoftwareImages) {
        ReleaseMemImg(&g_FrontImage);
        ReleaseMemImg(&g_BackImage);
        ReleaseMemImg(&g_ZBufferImage);
        s.FrontImage = s.BackImage = s.ZBufferImage = nullptr;
        s.SoftwareImages = 0;
    }
    return 0;
}

int RestoreLostSurfaces() {
    ScreenState& s = g_ScreenState;
    // Returns -1 without a DirectDraw object and 0 while graphics are off. Otherwise it restores
    // only the surfaces in this list that the driver reports as lost.
    if (s.DirectDrawObject == nullptr) return -1;
    if (g_DrawState.GraphicsOff) return 0;
    for (void* surface : {s.PrimarySurface, s.IntermediateSurface, s.Surface320, s.BackSurface, s.ZBufferSurface}) {
        if (surface != nullptr && Drv().IsLost(surface) == kErrSurfaceLost) Drv().Restore(surface);
    }
    return 0;
}

int RestoreAllSurface2D() {
    if (!g_ScreenState.GdiOutputMode && g_ScreenState.DirectDrawObject == nullptr) return -1;
    // The main surfaces come back first; the result is that of restoring the 2D surface data.
    RestoreLostSurfaces();
    return RestoreAllSurface2DData();
}

namespace {

// Copies between the whole intermediate surface and the window's client area of the primary.
int CopyIntermediate(bool toFront) {
    ScreenState& s = g_ScreenState;
    // Does nothing until both surfaces exist. The area is the client origin plus the screen size;
    // a client at (100, 50) on a 640x480 screen gives {100, 50, 740, 530}.
    if (s.IntermediateSurface == nullptr || s.PrimarySurface == nullptr) return 0;
    const RECT whole{0, 0, s.ScreenWidth, s.ScreenHeight};
    RECT client{0, 0, 0, 0};
    g_GraphicsSystemLink.ClientScreenRect(&client);
    const RECT area{client.left, client.top, client.left + s.ScreenWidth, client.top + s.ScreenHeight};
    if (toFront) {
        Drv().Blt(s.PrimarySurface, &area, s.IntermediateSurface, &whole);
    } else {
        Drv().Blt(s.IntermediateSurface, &whole, s.PrimarySurface, &area);
    }
    return 0;
}

}  // namespace

int CopyIntermediateToFront() { return CopyIntermediate(true); }
int CopyFrontToIntermediate() { return CopyIntermediate(false); }

// Re-armed by every tick rather than left periodic, so a tick that finds the surfaces gone (device
// loss, the end) leaves the timer stopped.
void IntermediateTimerProc() {
    void* window = GetGraphicsWindow();
    // The timer is killed before the primary check, so a tick that finds no primary leaves it
    // stopped.
    Drv().KillWindowTimer(window, kIntermediateTimerId);
    if (g_ScreenState.PrimarySurface == nullptr) return;
    CopyIntermediateToFront();
    Drv().SetWindowTimer(window, kIntermediateTimerId, kIntermediateTimerMs, IntermediateTimerProc);
}

void LeaveIntermediateFront() {
    // Stops the periodic copy, then copies once more so the front shows the intermediate's last
    // contents.
    Drv().KillWindowTimer(GetGraphicsWindow(), kIntermediateTimerId);
    CopyIntermediateToFront();
}

void EnterIntermediateFront() {
    ScreenState& s = g_ScreenState;
    // The clipper goes back on the primary so the copies stay inside the window. The intermediate
    // then starts from what the front already shows, and only after that does the timer start.
    if (s.PrimarySurface != nullptr && s.Clipper != nullptr) Drv().SetSurfaceClipper(s.PrimarySurface, s.Clipper);
    CopyFrontToIntermediate();
    Drv().SetWindowTimer(GetGraphicsWindow(), kIntermediateTimerId, kIntermediateTimerMs, IntermediateTimerProc);
}

void* GetFrontSurface() {
    // In intermediate mode the intermediate surface stands in for the front.
    return g_ScreenState.IntermediateMode ? g_ScreenState.IntermediateSurface : g_ScreenState.PrimarySurface;
}
void* GetBackSurface() { return g_ScreenState.BackSurface; }
void* GetWorkSurface() { return g_ScreenState.WorkSurface1; }
void* GetDrawTargetSurface() { return g_ScreenState.TargetSurface; }
int IsDrawingToPrimary() {
    // The null check keeps a null target and a null primary from counting as a match; full screen
    // always gives 0.
    return g_GraphicsSystemLink.WindowMode() && g_ScreenState.TargetSurface == g_ScreenState.PrimarySurface &&
                   g_ScreenState.PrimarySurface != nullptr
               ? 1
               : 0;
}
