// Screen-only forms of the 2D backend's entry points (see backends.h): the screens as targets.
// State: the target fields of g_ScreenState.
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

void* ScreenSurfaceOf(int target) {
    if (target == -2) return g_ScreenState.BackSurface;
    if (target == -4) return GetFrontSurface();
    return nullptr;
}

// The SurfaceData holding a graph's first piece, with the piece's position in it; null when the
// graph or its piece is gone.
SurfaceData* FirstPieceData(const GraphData* g, int* x, int* y) {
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

// A graph as the 2D backend's target: its surface, or its software image.
int SelectGraphTarget2D(int target) {
    ScreenState& s = g_ScreenState;
    const GraphData* g = GetGraphData(target);
    if (g == nullptr) return -1;
    int x = 0, y = 0;
    SurfaceData* d = FirstPieceData(g, &x, &y);
    if (d == nullptr) return -1;
    s.TargetZImage = nullptr;
    if (d->MemImgFlag == 1 && !g->Flags.TextureFlag) {
        s.TargetSurface = nullptr;
        s.TargetImage = &d->Image;
        // A derived software-image graph draws at the shared image's origin.
        x = y = 0;
    } else {
        s.TargetSurface = d->Surface;
    }
    if (!g->Flags.TextureFlag && IsValidMemImg(&d->ZImage)) s.TargetZImage = &d->ZImage;
    s.TargetOffsetX = x;
    s.TargetOffsetY = y;
    return 0;
}

}  // namespace

int G_2D_SetDrawTarget(int newTarget, int oldTarget) {
    if (g_ScreenState.IntermediateMode) {
        if (oldTarget == -4) LeaveIntermediateFront();
        if (newTarget == -4) EnterIntermediateFront();
    }
    ScreenState& s = g_ScreenState;
    s.TargetImage = nullptr;
    s.TargetOffsetX = s.TargetOffsetY = 0;
    if (newTarget == -2 || newTarget == -4) {
        s.TargetSurface = ScreenSurfaceOf(newTarget);
        s.TargetImage = newTarget == -2 ? s.BackImage : s.FrontImage;
        s.TargetZImage = newTarget == -2 ? s.ZBufferImage : nullptr;
    } else if (SelectGraphTarget2D(newTarget) != 0) {
        return -1;
    }
    g_DrawState.TargetInVideoMemory =
        g_ScreenState.TargetSurface != nullptr && g_DisplayDriver.IsInVideoMemory(g_ScreenState.TargetSurface) ? 1 : 0;
    return 0;
}
int G_2D_SetDrawClipArea(const RECT*) { return 0; }
int G_2D_SetBlendGraphBorder(int, int param, int range) {
    BuildBlendGraphBorderTable(param, range);
    return 0;
}
