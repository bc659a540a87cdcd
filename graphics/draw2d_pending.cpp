// Stands in for the 2D-surface backend until it is built: draws nothing, except the screen clear below.
#include "graphics/draw2d_calls_pending.h"

#include "graphics/d3d/vertex_batch.h"
#include "graphics/draw_state.h"
#include "graphics/gfx_system.h"
#include "graphics/queries.h"
#include "graphics/screen.h"
#include "softrender/memimg.h"

int G_2D_DrawImage(int, int, GraphData*, int) { return -1; }
int G_2D_DrawVertexList(const ImageVertex*, int, GraphData*, int, int, int) { return -1; }
int G_2D_DrawImageStretched(int, int, int, int, GraphData*, int) { return -1; }
int G_2D_DrawImageRotated(float, float, double, double, GraphData*, int, int) { return -1; }
int G_2D_DrawImageQuad(float, float, float, float, float, float, float, float, GraphData*, int) { return -1; }
int G_2D_FillBox(int, int, int, int, uint32_t) { return -1; }
int G_2D_FrameBox(int, int, int, int, uint32_t) { return -1; }
int G_2D_DrawCircle(int, int, int, uint32_t, int) { return -1; }
int G_2D_FillGraphColor(GraphData*, int, int, int, int) { return -1; }

// The screens only, cleared over the draw area.
int G_2D_ClearDrawTarget() {
    const ScreenState& s = g_ScreenState;
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    const int target = g_DrawState.DrawTarget;
    // Only the back screen (-2) and the front screen (-4) are cleared; a graph as draw target
    // returns -1 and keeps its pixels.
    if (target != -2 && target != -4) return -1;
    if (IsSoftwareScreenInEffect()) {
        MEMIMG* image = target == -2 ? s.BackImage : s.FrontImage;
        if (image == nullptr) return -1;
        // The background colour is read as 0xRRGGBB, so 0x102030 gives red 0x10, green 0x20 and
        // blue 0x30, coded in the image's own format with alpha 255.
        const uint32_t value = GetColorCode(image->Body->Format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
        FillMemImg(image, &g_DrawState.DrawArea, value);
        return 0;
    }
    void* surface = target == -2 ? s.BackSurface : GetFrontSurface();
    if (surface == nullptr) return -1;
    // The queued Direct3D triangles are drawn and the scene ended first, so they land before the
    // fill and are not drawn over it afterwards.
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    // The draw area moves by the front offset's left and top; area (0, 0, 640, 480) with offset
    // (8, 30) fills (8, 30, 648, 510).
    RECT area = g_DrawState.DrawArea;
    const RECT& o = g_DrawState.FrontOffset;
    area.left += o.left;
    area.right += o.left;
    area.top += o.top;
    area.bottom += o.top;
    const uint32_t value = GetColorValue(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                         static_cast<int>(rgb & 0xFF));
    // Any non-zero result from the driver's colour fill becomes -1.
    return g_DisplayDriver.ColorFill(surface, &area, value) != 0 ? -1 : 0;
}
