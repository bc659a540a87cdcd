// Screen-only forms of the backend entry points (see backends.h): the screens as targets for the
// Direct3D backend, the Direct3D viewport, scene and state hand-over, and the clear of the draw target.
// State: the target fields of g_ScreenState and the current Device3D record.
#include "graphics/backends.h"

#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/draw_state.h"
#include "graphics/gfx_system.h"
#include "graphics/queries.h"
#include "graphics/graph_manager.h"
#include "graphics/screen.h"
#include "graphics/surface2d.h"
#include "softrender/blend_tables.h"
#include "softrender/memimg.h"

namespace {

// The Device3D slot that every Direct3D entry point here works on; they index g_Device3D with it
// or pass it on.
int Slot() { return g_Direct3DState.CurrentDevice3D; }
// Each entry point checks this first. Without a device the setters return -1, and the scene and
// batch helpers return 0.
bool HaveDevice() { return GetCurrentDevice3DInterface() != nullptr; }

// Maps the two screen target codes to their surfaces: -2 is the back surface and -4 the front one.
// Any other code is a graph handle and gives null, so the caller looks it up as a graph.
void* ScreenSurfaceOf(int target) {
    if (target == -2) return g_ScreenState.BackSurface;
    if (target == -4) return GetFrontSurface();
    return nullptr;
}

// The SurfaceData holding a graph's first piece, with the piece's position in it; null when the
// graph or its piece is gone.
SurfaceData* FirstPieceData(const GraphData* g, int* x, int* y) {
    // A graph with no pieces has nothing to render into. Texture graphs keep their pieces as
    // Surface3DData, the others as Surface2D; both lead through a SurfaceDataHandle to a
    // SurfaceData. x and y are written only when a piece exists.
    if (g->PieceCount < 1) return nullptr;
    if (g->Flags.TextureFlag) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
        if (p == nullptr) return nullptr;
        *x = p->TexelX;
        *y = p->TexelY;
        return GetSurfaceData(p->SurfaceDataHandle);
    }
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    if (s == nullptr) return nullptr;
    *x = s->SurfaceX;
    *y = s->SurfaceY;
    return GetSurfaceData(s->SurfaceDataHandle);
}

}  // namespace

// Everything is resolved and checked before EndCurrentScene3D, so a target that fails the checks
// leaves the current scene and target untouched. The scene is ended before SetRenderTarget3D, so
// the open scene closes on the old target. On success, -4 sets DrawToFront3D to 1 and any other
// target sets it to 0.
int G_D3D_SetDrawTarget(int newTarget, int) {
    if (!HaveDevice()) return -1;
    void* surface = ScreenSurfaceOf(newTarget);
    if (newTarget != -2 && newTarget != -4) {
        const GraphData* g = GetGraphData(newTarget);
        if (g == nullptr) return -1;
        int x = 0, y = 0;
        const SurfaceData* d = FirstPieceData(g, &x, &y);
        if (d == nullptr) return -1;
        if (g->Flags.TextureFlag) {
            // Direct3D renders into a texture only when it is one drawable piece.
            if (g->PieceCount != 1 || d->Flags.DrawValid != 1) return -1;
        } else if (d->Surface == nullptr || d->Flags.SystemMemFlag == 1) {
            // A 2D graph without a surface, or with one in system memory, cannot be a Direct3D
            // target. The flag records that and stays 1 until a later successful switch clears it.
            g_Direct3DState.DrawTargetUnusable3D = 1;
            return -1;
        }
        surface = d->Surface;
    }
    if (surface == nullptr) return -1;
    EndCurrentScene3D();
    if (SetRenderTarget3D(surface, Slot()) != 0) return -1;
    g_Direct3DState.DrawToFront3D = newTarget == -4 ? 1 : 0;
    g_Direct3DState.DrawTargetUnusable3D = 0;
    return 0;
}

// Only the mode changes; the alpha-test and alpha-channel flags come from the device record.
// SetBlendState3D only marks the state dirty, so the device sees nothing until
// ApplyBlendStageState runs.
int G_D3D_SetBlendMode(int mode, int) {
    if (!HaveDevice()) return -1;
    const Device3D& d = g_Device3D[Slot()];
    return SetBlendState3D(mode, d.AlphaTest, d.AlphaChannel, Slot());
}
// The graph handle is not used here; only the parameter and range go to the device record.
int G_D3D_SetBlendGraph(int, int param, int range) {
    if (!HaveDevice()) return -1;
    return SetBlendGraphParam3D(param, range, Slot());
}
// Draw brightness is not passed to the device; the call returns 0 and does nothing.
int G_D3D_SetDrawBright(uint32_t) { return 0; }
int G_D3D_SetFilterMode(int mode) { return HaveDevice() ? SetFilterMode3D(mode, Slot()) : -1; }
int G_D3D_SetWorldTransform(const Matrix4* m, int index) {
    return HaveDevice() ? SetWorldTransform3D(m, Slot(), index) : -1;
}
int G_D3D_SetViewTransform(const Matrix4* m) { return HaveDevice() ? SetViewTransform3D(m, Slot()) : -1; }
int G_D3D_SetProjectionTransform(const Matrix4* m) { return HaveDevice() ? SetProjectionTransform3D(m, Slot()) : -1; }
int G_D3D_SetZWriteEnable(int flag) { return HaveDevice() ? SetZWriteEnable3D(flag, Slot()) : -1; }
int G_D3D_SetZFunc(int function) { return HaveDevice() ? SetZFunc3D(function, Slot()) : -1; }

// The viewport is the draw area shifted by the front offset. Example: draw area (10,20)-(330,260)
// with offset (5,0) gives x 15, y 20, width 320, height 240.
int SetViewportFromDrawArea() {
    if (!HaveDevice()) return -1;
    const RECT& a = g_DrawState.DrawArea;
    const RECT& o = g_DrawState.FrontOffset;
    return SetViewport3D(Slot(), a.left + o.left, a.top + o.top, a.right - a.left, a.bottom - a.top);
}

// Without a device there is no scene to end or batch to flush, so these return 0 rather than -1
// and callers such as G_D3D_SetDrawTarget go on.
int EndCurrentScene3D() { return HaveDevice() ? EndScene3D(Slot()) : 0; }
int FlushCurrentVertexBatch() { return HaveDevice() ? FlushVertexBatch(Slot()) : 0; }

// Only the two screens can be cleared; a graph target gives -1. A software screen fills its memory
// image. Otherwise the device clear is tried first, with the display driver's colour fill as the
// fallback.
int ClearDrawTarget() {
    const ScreenState& s = g_ScreenState;
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    const int target = g_DrawState.DrawTarget;
    if (target != -2 && target != -4) return -1;
    if (IsSoftwareScreenInEffect()) {
        MEMIMG* image = target == -2 ? s.BackImage : s.FrontImage;
        if (image == nullptr) return -1;
        // The background colour is 0xRRGGBB. For example, 0x336699 splits into red 0x33, green
        // 0x66 and blue 0x99, which are turned into the image's pixel format with alpha 255.
        const uint32_t value = GetColorCode(image->Body->Format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
        FillMemImg(image, &g_DrawState.DrawArea, value);
        return 0;
    }
    // The device clear is used only when the device already renders into this screen. It runs
    // inside its own begin and end of scene, and any failure falls through to the colour fill.
    if (HaveDevice() && g_Device3D[Slot()].CurrentTarget == ScreenSurfaceOf(target)) {
        BeginScene3D(Slot());
        // Alpha is forced to 0xFF on top of the 0xRRGGBB colour.
        const long r = g_D3DDriver.ClearTarget(GetCurrentDevice3DInterface(), 0xFF000000u | rgb);
        EndScene3D(Slot());
        if (r == 0) return 0;
    }
    void* surface = ScreenSurfaceOf(target);
    if (surface == nullptr) return -1;
    // The fill works in surface coordinates, so the draw area is moved by the front offset, the
    // same shift SetViewportFromDrawArea uses.
    RECT area = g_DrawState.DrawArea;
    const RECT& o = g_DrawState.FrontOffset;
    area.left += o.left;
    area.right += o.left;
    area.top += o.top;
    area.bottom += o.top;
    const uint32_t value = GetColorValue(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                         static_cast<int>(rgb & 0xFF));
    // Any nonzero driver result becomes -1.
    return g_DisplayDriver.ColorFill(surface, &area, value) != 0 ? -1 : 0;
}
