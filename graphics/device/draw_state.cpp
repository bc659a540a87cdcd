// Draw state, its setters and the restore sequence; see draw_state.h.
#include "graphics/device/draw_state.h"

#include <cmath>

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/drawing/mask.h"
#include "movie/movie.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"

// Before the first reset the kernels already find no blend graph and full brightness.
DrawState g_DrawState = [] {
    DrawState d{};
    d.DrawTarget = -4;
    d.BlendGraph = -1;
    d.DrawBright = 0x00FFFFFF;
    d.ZFunc = 4;
    d.TextureAddress = 3;
    d.Use3D = 1;
    d.CreateAlphaTest = 1;
    return d;
}();

namespace {

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void InstallDefaultCamera(int w, int h) {
    Matrix4 m;
    SetIdentityMatrix(&m);
    SetWorldMatrix(&m, 0);
    MatrixViewport(&m, static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f, static_cast<float>(w),
                   static_cast<float>(h));
    SetViewportMatrix(&m);
    const float d = static_cast<float>(h / 2) * 1.7320508f;
    const Vector3 eye{static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f, -d};
    const Vector3 at{eye.x, eye.y, -d + 1.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    MatrixLookAt(&m, &eye, &at, &up);
    SetViewMatrix(&m);
    if (MatrixPerspective(&m, 1.0471976f, d * 0.01f, d + 1000.0f, -1.0f) == 0) SetProjectionMatrix(&m);
}

// Asks the backends to take the target; 0 when one of them accepted it.
int OfferTarget(int target, int old) {
    int accepted = 0;
    int asked = 0;
    if (g_GraphManager.Direct3DUsable == 1) {
        ++asked;
        if (G_D3D_SetDrawTarget(target, old) == 0) ++accepted;
    }
    ++asked;
    if (G_2D_SetDrawTarget(target, old) == 0) ++accepted;
    return accepted > 0 ? 0 : -1;
}

}  // namespace

int ResetDrawState() {
    DrawState& d = g_DrawState;
    const GraphRestoreCallback callback = d.RestoreCallback;
    const int graphicsOff = d.GraphicsOff, mode320 = d.Mode320, frameBox = d.FrameBox2D;
    MemFill(&d, 0, sizeof(d));
    ClearLightTable();
    d.RestoreCallback = callback;
    d.GraphicsOff = graphicsOff;
    d.Mode320 = mode320;
    d.FrameBox2D = frameBox;
    d.BlendGraph = -1;
    d.TextureAddress = 3;
    d.Use3D = 1;
    d.CreateAlphaTest = 1;
    d.DrawBright = 0;  // so that the full brightness below counts as a change
    SetDrawBrightness(255, 255, 255);
    d.VertexZ2D = 0.2f;
    d.ZFunc = 4;
    d.CreateBitDepth = 0;
    g_MaskScreenState.MaskEnabled = 1;
    g_MaskScreenState.MaskActive = 0;
    d.DrawTarget = -2;
    SetDrawTarget(-4);
    SetDrawClipArea(0, 0, d.TargetWidth, d.TargetHeight);
    d.GraphicsOff = 0;
    g_LightTable.DefaultLight = AddDirectionalLight(1.0f, -1.0f, 1.0f);
    return 0;
}

namespace {

// Selects a target without any fallback; -1 when every backend refused it (the record then names
// the refused target until the caller selects another).
int SelectDrawTarget(int target) {
    DrawState& d = g_DrawState;
    const int old = d.DrawTarget;
    const int oldWidth = d.TargetWidth, oldHeight = d.TargetHeight;
    d.DrawTarget = target;
    const ScreenState& s = g_ScreenState;
    if (target == -4 && s.IntermediateMode == 0 && g_GraphicsSystemLink.WindowMode() &&
        !(s.SoftwareScreen == 1 && s.ScreenDepth != 8)) {
        g_GraphicsSystemLink.ClientScreenRect(&d.FrontOffset);
    } else {
        d.FrontOffset = RECT{0, 0, 0, 0};
    }
    if (OfferTarget(target, old) != 0) return -1;
    int w = 0, h = 0;
    QueryGraphSize(target, &w, &h);
    d.TargetWidth = w;
    d.TargetHeight = h;
    if (w == oldWidth && h == oldHeight) {
        const RECT a = d.DrawArea;
        SetDrawClipArea(a.left, a.top, a.right, a.bottom);
    } else {
        SetDrawClipArea(0, 0, w, h);
    }
    InstallDefaultCamera(w, h);
    return 0;
}

int SwitchDrawTarget(int target) {
    const int old = g_DrawState.DrawTarget;
    // The mask copy stands in for the target while masked drawing is on; it is off while the
    // target changes.
    const int masked = IsMaskScreenEnabled();
    EnableMaskScreen(0);
    int result = 0;
    if (SelectDrawTarget(target) != 0) {
        // A refused target: the previous one again; when that is refused as well (a graph that went
        // away) the back screen, never the refused one once more.
        if (old == target || SelectDrawTarget(old) != 0) SelectDrawTarget(-2);
        result = -1;
    }
    EnableMaskScreen(masked);
    return result;
}

}  // namespace

int SetDrawTarget(int target) {
    DrawState& d = g_DrawState;
    if (!g_GraphManager.Started) return -1;
    if (d.GraphicsOff) return 0;
    if (!g_GraphicsSystemLink.IsActive()) g_GraphicsSystemLink.WaitWhileInactive();
    return SwitchDrawTarget(target);
}

int LeaveDrawTargetGraph(int graph) {
    // Without waiting for the window: graphs also go while the program ends or changes the mode.
    if (g_DrawState.DrawTarget != graph) return 0;
    return SwitchDrawTarget(-2);
}

int SetDrawClipArea(int left, int top, int right, int bottom) {
    DrawState& d = g_DrawState;
    if (d.GraphicsOff) return 0;
    g_GraphicsSystemLink.StoreRequestedDrawArea(left, top, right, bottom);
    int width = 0, height = 0;
    const char* name = "Back Buffer";
    if (d.DrawTarget == -4) {
        name = "Front Buffer";
        GetScreenSize(&width, &height);
        // A window's client area starts at its own origin; only a full screen can reach past the
        // desktop edge.
        RECT client{0, 0, width, height};
        if (!g_GraphicsSystemLink.WindowMode()) g_GraphicsSystemLink.ClientScreenRect(&client);
        int desktopWidth = 0, desktopHeight = 0;
        g_GraphicsSystemLink.DesktopSize(&desktopWidth, &desktopHeight);
        int cl = client.left < 0 ? -client.left : client.left;
        int ct = client.top < 0 ? -client.top : client.top;
        if (desktopWidth > 0 && cl + width >= desktopWidth) width = desktopWidth - cl;
        if (desktopHeight > 0 && ct + height >= desktopHeight) height = desktopHeight - ct;
    } else if (d.DrawTarget == -2) {
        GetScreenSize(&width, &height);
    } else {
        name = "Image Buffer";
        if (QueryGraphSize(d.DrawTarget, &width, &height) != 0) return 0;
    }
    if (right < left) {
        const int t = left;
        left = right;
        right = t;
    }
    if (bottom < top) {
        const int t = top;
        top = bottom;
        bottom = t;
    }
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    left = clamp(left, width);
    right = clamp(right, width);
    top = clamp(top, height);
    bottom = clamp(bottom, height);
    d.DrawArea = RECT{left, top, right, bottom};
    d.DrawAreaF[0] = static_cast<float>(left);
    d.DrawAreaF[1] = static_cast<float>(top);
    d.DrawAreaF[2] = static_cast<float>(right);
    d.DrawAreaF[3] = static_cast<float>(bottom);
    d.DrawAreaEmpty = (left == right || top == bottom) ? 1 : 0;
    if (!d.DrawAreaEmpty) {
        if (g_GraphManager.Direct3DUsable == 1 && SetViewportFromDrawArea() != 0) {
            AddLogTextF("ビューポートの設定に失敗しました %s", name);
        }
        G_2D_SetDrawClipArea(&d.DrawArea);
    }
    return 0;
}

int SetBlendMode(int mode, int parameter) {
    DrawState& d = g_DrawState;
    if (d.GraphicsOff || (mode == d.BlendMode && parameter == d.BlendParam)) return 0;
    if (!g_GraphicsSystemLink.IsActive()) g_GraphicsSystemLink.WaitWhileInactive();
    d.BlendMode = mode;
    d.BlendParam = Clamp255(parameter);
    G_D3D_SetBlendMode(d.BlendMode, d.BlendParam);
    return 0;
}

int SetBlendGraph(int graph, int borderParam, int borderRange) {
    DrawState& d = g_DrawState;
    if (d.GraphicsOff ||
        (graph == d.BlendGraph && borderParam == d.BlendGraphBorderParam && borderRange == d.BlendGraphBorderRange)) {
        return 0;
    }
    if (graph != -1 && !IsValidGraphHandle(graph)) return -1;
    if (!g_GraphicsSystemLink.IsActive()) g_GraphicsSystemLink.WaitWhileInactive();
    d.BlendGraph = graph;
    d.BlendGraphBorderParam = Clamp255(borderParam);
    d.BlendGraphBorderRange = Clamp255(borderRange);
    if (g_GraphManager.Direct3DUsable == 1) {
        G_D3D_SetBlendGraph(graph, d.BlendGraphBorderParam, d.BlendGraphBorderRange);
    }
    G_2D_SetBlendGraphBorder(graph, d.BlendGraphBorderParam, d.BlendGraphBorderRange);
    return 0;
}

int SetDrawBrightness(int r, int g, int b) {
    DrawState& d = g_DrawState;
    const uint32_t packed = (static_cast<uint32_t>(Clamp255(r)) << 16) | (static_cast<uint32_t>(Clamp255(g)) << 8) |
                            static_cast<uint32_t>(Clamp255(b));
    if (packed == d.DrawBright) return 0;
    d.DrawBright = packed;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetDrawBright(packed);
    return 0;
}

int SetDrawBrightPacked(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    if (rgb != g_DrawState.DrawBright) {
        g_DrawState.DrawBright = rgb;
        G_D3D_SetDrawBright(rgb);
    }
    return 0;
}

int SetDrawFilterMode(int mode) {
    DrawState& d = g_DrawState;
    if (d.GraphicsOff || mode == d.FilterMode) return 0;
    d.FilterMode = mode;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetFilterMode(mode);
    return 0;
}

int SetUse3D(int flag) {
    if (g_ScreenState.DirectDrawObject == nullptr) SetSoftwareRenderRequest(flag == 0 ? 1 : 0);
    g_DrawState.Use3D = flag;
    return 0;
}

int SetWorldMatrix(const Matrix4* m, int index) {
    g_DrawState.WorldMatrix = *m;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetWorldTransform(m, index);
    return 0;
}
int SetViewMatrix(const Matrix4* m) {
    g_DrawState.ViewMatrix = *m;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetViewTransform(m);
    return 0;
}
int SetProjectionMatrix(const Matrix4* m) {
    g_DrawState.ProjectionMatrix = *m;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetProjectionTransform(m);
    return 0;
}
int SetViewportMatrix(const Matrix4* m) {
    g_DrawState.ViewportMatrix = *m;
    return 0;
}

int SetZWrite(int flag) {
    if (flag == g_DrawState.ZWrite) return 0;
    g_DrawState.ZWrite = flag;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetZWriteEnable(flag);
    return 0;
}
int SetZFunc(int function) {
    if (function == g_DrawState.ZFunc) return 0;
    g_DrawState.ZFunc = function;
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_SetZFunc(function);
    return 0;
}

int SetGraphRestoreCallback(GraphRestoreCallback callback) {
    g_DrawState.RestoreCallback = callback;
    return 0;
}

static int RestoreGraphicsSystemOnce();

int RunGraphRestore() {
    MarkAllGraphsRestorePending();
    if (g_DrawState.RestoreCallback != nullptr) {
        g_DrawState.RestoreCallback();
    } else {
        ReloadGraphsFromFiles();
    }
    RebuildAllFonts();
    return 0;
}

int RestoreGraphicsSystem() {
    // Setting the display mode again below makes the system send display and activation messages,
    // which lead back here; the restore (or mode change) already running covers them.
    if (g_ScreenState.DeviceWorkDepth > 0) return 0;
    g_ScreenState.DeviceWorkDepth++;
    const int result = RestoreGraphicsSystemOnce();
    g_ScreenState.DeviceWorkDepth--;
    return result;
}

static int RestoreGraphicsSystemOnce() {
    const bool noGraphics = g_GraphicsSystemLink.NoGraphics() != 0;
    if (!noGraphics) {
        ReleaseDirect3DObject();
        ReleaseMaskCopy();
        ReleaseMainSurfaces();
    }
    g_GraphicsSystemLink.EndInput();
    if (noGraphics) return 0;
    ReleaseAllSurface2DSurfaces();
    ReleaseWindowClipper();
    if (GetGdiFlipMode() == 0) {
        ReleaseDirectDrawObject();
        RecreateDirectDrawObject();
    } else {
        ReapplyDisplayMode();
        RecreateAllSurface2DSurfaces();
        RecreateWindowClipper();
    }
    CreateMainSurfaces();
    RestoreScreenPalette();
    G_2D_SetDrawTarget(g_DrawState.DrawTarget, g_DrawState.DrawTarget);
    ReacquireDirect3DObject();
    // A texture graph's surface is made anew only with the device, after the 2D backend was given
    // the target above: a graph target goes to both backends again, so that neither keeps drawing
    // into no surface or the device's creation target.
    if (g_DrawState.DrawTarget != -4 && g_DrawState.DrawTarget != -2) {
        OfferTarget(g_DrawState.DrawTarget, g_DrawState.DrawTarget);
    }
    ClearDrawTarget();
    FlipBackScreen();
    // The game's restore draws its graphs again, through the mask when it is on: its copy must be
    // back first.
    RecreateMaskScreen();
    RunGraphRestore();
    ReopenDirectShowMovies();
    const Matrix4 world = g_DrawState.WorldMatrix, view = g_DrawState.ViewMatrix,
                  projection = g_DrawState.ProjectionMatrix, viewport = g_DrawState.ViewportMatrix;
    SetWorldMatrix(&world, 0);
    SetViewMatrix(&view);
    SetProjectionMatrix(&projection);
    SetViewportMatrix(&viewport);
    // The device lost the blend graph's texture with the others; it takes the one made anew.
    if (g_GraphManager.Direct3DUsable == 1 && g_DrawState.BlendGraph != -1) {
        G_D3D_SetBlendGraph(g_DrawState.BlendGraph, g_DrawState.BlendGraphBorderParam,
                            g_DrawState.BlendGraphBorderRange);
    }
    PopLogIndent();
    return 0;
}

namespace {
struct ZOnlySaved {
    float VertexZ2D;
    int BlendMode, BlendParam, ZWrite, ZFunc;
} g_ZOnlySaved;
}  // namespace

int BeginZBufferOnlyDraw(int flag) {
    DrawState& d = g_DrawState;
    g_ZOnlySaved = {d.VertexZ2D, d.BlendMode, d.BlendParam, d.ZWrite, d.ZFunc};
    d.VertexZ2D = flag ? 1.0f : 0.0f;
    SetBlendMode(8, 255);
    SetZWrite(1);
    SetZFunc(8);
    return 0;
}

int EndZBufferOnlyDraw() {
    g_DrawState.VertexZ2D = g_ZOnlySaved.VertexZ2D;
    SetBlendMode(g_ZOnlySaved.BlendMode, g_ZOnlySaved.BlendParam);
    SetZWrite(g_ZOnlySaved.ZWrite);
    SetZFunc(g_ZOnlySaved.ZFunc);
    return 0;
}

int ComputeCameraAngles() {
    // Undo the rotations of the view matrix one after the other: about y, then x, then z.
    const Matrix4& v = g_DrawState.ViewMatrix;
    const float ay = std::atan2(v.m[2][0], v.m[2][2]);
    const float ax = std::atan2(-v.m[2][1], std::sqrt(v.m[2][0] * v.m[2][0] + v.m[2][2] * v.m[2][2]));
    const float az = std::atan2(v.m[0][1], v.m[1][1]);
    g_LightTable.CameraAngles[0] = ax;
    g_LightTable.CameraAngles[1] = ay;
    g_LightTable.CameraAngles[2] = az;
    return 0;
}

int GetDrawTarget() { return g_DrawState.DrawTarget; }
int GetDrawArea(RECT* out) {
    *out = g_DrawState.DrawArea;
    return 0;
}
int GetDrawFilterMode() { return g_DrawState.FilterMode; }
int GetUse3D() {
    return (g_DrawState.Use3D == 1 && g_GraphManager.Direct3DUsable == 1 && g_ScreenState.SoftwareScreen == 0 &&
            GetCurrentDevice3DInterface() != nullptr)
               ? 1
               : 0;
}
int SetVertexZ2D(float z) {
    g_DrawState.VertexZ2D = z;
    return 0;
}
int SetWaitVSync(int flag) {
    g_DrawState.NoVSync = flag == 0 ? 1 : 0;
    return 0;
}
int GetWaitVSync() { return g_DrawState.NoVSync == 0 ? 1 : 0; }
int SetFrontScreenOffset(const RECT* rect) {
    g_DrawState.FrontOffset = *rect;
    return 0;
}
int ResetFlipCount() {
    g_DrawState.FlipCount = 0;
    return 0;
}
int CountScreenFlip() {
    g_DrawState.FlipCount++;
    return 0;
}
uint64_t GetFlipCount() { return g_DrawState.FlipCount; }
int HasGraphRestoreCallback() { return g_DrawState.RestoreCallback != nullptr ? 1 : 0; }
