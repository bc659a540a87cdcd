// Direct3D shape and target backends; see draw3d_shape.h.
#include "graphics/d3d/draw3d_shape.h"

#include "base/log.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "softrender/circle_steps.h"
#include "softrender/clip_rect.h"

namespace {

int Slot() { return g_Direct3DState.CurrentDevice3D; }
bool HaveObject() { return g_Direct3DState.Direct3DObject != nullptr; }
int ZFlag() { return (g_DrawState.ZEnable != 0 || g_DrawState.ZWrite != 0) ? PREP_ZBUFFER : 0; }

// Scene, no texture, and the untextured set-up that keeps the vertex colour.
void BeginShape(bool flushFirst) {
    if (flushFirst) FlushVertexBatch(Slot());
    BeginScene3D(Slot());
    SetTexture3D(nullptr, Slot());
    PrepareDraw3D(nullptr, PREP_COLOR_MODULATE | ZFlag());
}

int EndShape() {
    if (g_Direct3DState.DrawToFront3D) EndCurrentScene3D();
    return 0;
}

ShapeVertex MakeShapeVertex(float x, float y, uint32_t diffuse) {
    return ShapeVertex{x, y, g_DrawState.VertexZ2D, 1.0f, diffuse};
}

// Two triangles over (left, top)-(right, bottom), as the image quads are built.
void WriteShapeQuad(ShapeVertex* at, float l, float t, float r, float b, uint32_t diffuse, bool everyVertex) {
    const float xs[6] = {l, r, l, r, l, r};
    const float ys[6] = {t, t, b, b, b, t};
    for (int i = 0; i < 6; ++i) {
        at[i].x = xs[i];
        at[i].y = ys[i];
        at[i].z = g_DrawState.VertexZ2D;
        if (everyVertex || i == 0 || i == 3) at[i].Diffuse = diffuse;
    }
}

void DrawShapes(int type, const ShapeVertex* vertices, int count) {
    if (count > 0) {
        g_D3DDriver.DrawPrimitive(g_Device3D[Slot()].Device, type, kShapeVertexFormat, vertices, count);
    }
}

// The SurfaceData behind a graph's first piece (texture piece or 2D surface), and the piece's
// position in it (a derived graph's place in the surface it shares).
SurfaceData* FirstSurfaceData(const GraphData* g, POINT* place) {
    if (g->PieceCount < 1) return nullptr;
    if (g->Flags.TextureFlag) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
        if (p == nullptr) return nullptr;
        *place = POINT{p->TexelX, p->TexelY};
        return GetSurfaceData(p->SurfaceDataHandle);
    }
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    if (s == nullptr) return nullptr;
    *place = POINT{s->SurfaceX, s->SurfaceY};
    return GetSurfaceData(s->SurfaceDataHandle);
}

}  // namespace

uint32_t ShapeDiffuse(uint32_t colour) {
    int r = 0, g = 0, b = 0;
    GetColorRGB(colour, &r, &g, &b);
    const uint32_t v = g_Direct3DState.VertexDiffuse;
    const uint32_t vr = (v >> 16) & 0xFF, vg = (v >> 8) & 0xFF, vb = v & 0xFF;
    return ((vr * static_cast<uint32_t>(r) / 255) << 16) | ((vg * static_cast<uint32_t>(g) / 255) << 8) |
           (vb * static_cast<uint32_t>(b) / 255) | (v & 0xFF000000u);
}

int G_D3D_FillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!HaveObject()) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return G_2D_FillBox(x1, y1, x2, y2, colour);
    if (GetUsableDevice3D(Slot()) == nullptr) return -1;
    FlushVertexBatch(Slot());
    RECT r{x1, y1, x2, y2};
    NormalizeRect(&r);
    ClipRectToRect(&r, &g_DrawState.DrawArea);
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    BeginShape(false);
    const POINT o = DrawOrigin3D();
    auto* at = static_cast<ShapeVertex*>(AppendToBatch(6, PT_TRIANGLELIST, 0));
    if (at == nullptr) return -1;
    WriteShapeQuad(at, static_cast<float>(r.left + o.x), static_cast<float>(r.top + o.y),
                   static_cast<float>(r.right + o.x), static_cast<float>(r.bottom + o.y), ShapeDiffuse(colour),
                   false);
    return EndShape();
}

int G_D3D_FrameBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!HaveObject()) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return G_2D_FrameBox(x1, y1, x2, y2, colour);
    if (GetUsableDevice3D(Slot()) == nullptr) return -1;
    BeginShape(false);
    RECT box{x1, y1, x2, y2};
    NormalizeRect(&box);
    // The box is not clipped: far corners get the draw origin in 64 bits.
    const POINT o = DrawOrigin3D();
    auto place = [](LONG v, LONG offset) { return static_cast<float>(static_cast<int64_t>(v) + offset); };
    const float l = place(box.left, o.x), t = place(box.top, o.y);
    const float r = place(box.right, o.x), b = place(box.bottom, o.y);
    auto* at = static_cast<ShapeVertex*>(AppendToBatch(24, PT_TRIANGLELIST, 1));
    if (at == nullptr) return -1;
    const uint32_t diffuse = ShapeDiffuse(colour);
    WriteShapeQuad(at, l, t, r, t + 1, diffuse, true);
    WriteShapeQuad(at + 6, r - 1, t + 1, r, b, diffuse, true);
    WriteShapeQuad(at + 12, l, t + 1, l + 1, b, diffuse, true);
    WriteShapeQuad(at + 18, l + 1, b - 1, r - 1, b, diffuse, true);
    return EndShape();
}

int G_D3D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill) {
    if (!HaveObject()) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return G_2D_DrawCircle(x, y, radius, colour, fill);
    if (GetUsableDevice3D(Slot()) == nullptr) return -1;
    BeginShape(true);
    // Coordinates are carried in 64 bits: a far centre or a huge radius must not overflow. A circle
    // whose bounding box misses the clip bounds is left at once; the others cost what the clip
    // bounds' rows cost (circle_steps.h), not what the radius would.
    const RECT& a = g_DrawState.DrawArea;
    const POINT o = DrawOrigin3D();
    const int64_t left = static_cast<int64_t>(a.left) + o.x, top = static_cast<int64_t>(a.top) + o.y;
    const int64_t right = static_cast<int64_t>(a.right) - 1 + o.x;
    const int64_t bottom = static_cast<int64_t>(a.bottom) - 1 + o.y;
    const int64_t cx = static_cast<int64_t>(x) + o.x, cy = static_cast<int64_t>(y) + o.y;
    const int64_t reach = radius < 0 ? -static_cast<int64_t>(radius) : radius;
    // A client area above or left of the desktop puts the clip bounds below zero; with an empty draw
    // area there is nothing to draw.
    if (bottom < top || right < left || cx + reach < left || cx - reach > right || cy + reach < top ||
        cy - reach > bottom) {
        return EndShape();
    }
    const uint32_t diffuse = ShapeDiffuse(colour);
    if (!fill) {
        ShapeVertex points[40];
        int count = 0;
        auto plot = [&](int64_t qx, int64_t qy) {
            if (qx < left || qx > right || qy < top || qy > bottom) return;
            points[count++] = MakeShapeVertex(static_cast<float>(qx), static_cast<float>(qy), diffuse);
            if (count == 40) {
                DrawShapes(PT_POINTLIST, points, count);
                count = 0;
            }
        };
        if (radius >= 0) {
            ForEachCircleOutlinePoint(cx, cy, radius, left, top, right, bottom, plot);
        } else {
            // the first step's four points; the steps end at once
            plot(cx - radius, cy);
            plot(cx + radius, cy);
            plot(cx, cy + radius);
            plot(cx, cy - radius);
        }
        DrawShapes(PT_POINTLIST, points, count);
        return EndShape();
    }
    auto span = [&](int64_t line, int64_t half) {
        if (line < top || line > bottom) return;
        if (cx + half < left || cx - half > right) return;
        const int64_t l = cx - half < left ? left : cx - half;
        const int64_t r = cx + half > right - 1 ? right - 1 : cx + half;
        const ShapeVertex segment[2] = {MakeShapeVertex(static_cast<float>(l), static_cast<float>(line), diffuse),
                                        MakeShapeVertex(static_cast<float>(r + 1), static_cast<float>(line), diffuse)};
        DrawShapes(PT_LINELIST, segment, 2);
    };
    // One span per line, so no line is drawn (and blended) twice; a negative radius takes only the
    // centre line, reversed.
    if (radius >= 0) {
        ForEachCircleRow(cy, radius, top, bottom, span);
    } else {
        span(cy, radius);
    }
    return EndShape();
}

int G_D3D_FillGraph(int graph, int r, int g, int b, int a) {
    if (!HaveObject()) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return 0;
    const GraphData* gd = GetGraphData(graph);
    if (gd == nullptr) return -1;
    for (int i = 0; i < gd->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(gd->Pieces[i]);
        if (p == nullptr) return -1;
        FillSurfaceDataColor(p->SurfaceDataHandle, r, g, b, a);
    }
    return 0;
}

int G_D3D_SetDrawTarget(int target, int) {
    Direct3DState& s = g_Direct3DState;
    if (!HaveObject()) return 0;
    const int slot = Slot();
    FlushVertexBatch(slot);
    EndScene3D(slot);
    SetRenderTarget3D(nullptr, slot);
    SetTexture3D(nullptr, slot);
    s.TargetOffsetX = s.TargetOffsetY = 0;
    if (target == -4) {
        SetRenderTarget3D(GetFrontSurface(), slot);
        s.DrawTargetUnusable3D = 0;
        s.DrawToFront3D = 1;
        return 0;
    }
    if (target == -2) {
        SetRenderTarget3D(GetBackSurface(), slot);
        s.DrawTargetUnusable3D = 0;
        s.DrawToFront3D = 0;
        return 0;
    }
    const GraphData* g = GetGraphData(target);
    if (g == nullptr) return -1;
    // A target of several pieces is not one surface the device could render into, and the device's
    // creation target (a screen) must never receive a graph's drawing: refused.
    if (g->PieceCount != 1) {
        s.DrawTargetUnusable3D = 1;
        return -1;
    }
    POINT place{};
    SurfaceData* data = FirstSurfaceData(g, &place);
    if (data == nullptr) return -1;
    // A graph the device cannot render into is left to the 2D backend (shapes go there, images draw
    // nothing); the device keeps its creation target, which must not receive the graph's drawing.
    const bool renderable = g->Flags.TextureFlag ? data->Flags.DrawValid == 1
                                                 : data->Flags.SystemMemFlag != 1 && data->Surface != nullptr;
    if (!renderable || SetRenderTarget3D(data->Surface, slot) != 0) {
        s.DrawTargetUnusable3D = 1;
        return -1;
    }
    s.DrawTargetUnusable3D = 0;
    s.DrawToFront3D = 0;
    s.TargetOffsetX = place.x;
    s.TargetOffsetY = place.y;
    return 0;
}

int G_D3D_ClearDrawTarget() {
    if (g_DrawState.GraphicsOff) return 0;
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    EndScene3D(Slot());
    const int target = g_DrawState.DrawTarget;
    if (target == -4 || target == -2) return 0;
    const GraphData* g = GetGraphData(target);
    if (g == nullptr || !g->Flags.TextureFlag) return 0;
    const Surface3DData* p = g->PieceCount > 0 ? GetSurface3DData(g->Pieces[0]) : nullptr;
    if (p == nullptr) return -1;
    const SurfaceData* data = GetSurfaceData(p->SurfaceDataHandle);
    if (data == nullptr) return -1;
    // A texture shared with derived graphs is cleared only where the target lies in it.
    const RECT own{p->TexelX, p->TexelY, p->TexelX + p->Width, p->TexelY + p->Height};
    const RECT* area = data->RefCount > 1 ? &own : nullptr;
    if (data->ZSurface != nullptr) g_DisplayDriver.DepthFill(data->ZSurface, area, 0xFFFF);
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    FillSurfaceDataRectColor(p->SurfaceDataHandle, area, static_cast<int>((rgb >> 16) & 0xFF),
                             static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF), 0);
    return 0;
}

int G_D3D_SetWorldTransform(const Matrix4* m, int index) {
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    return SetWorldTransform3D(m, Slot(), index);
}
int G_D3D_SetViewTransform(const Matrix4* m) {
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    return SetViewTransform3D(m, Slot());
}
int G_D3D_SetProjectionTransform(const Matrix4* m) {
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    return SetProjectionTransform3D(m, Slot());
}
int G_D3D_SetZWriteEnable(int flag) {
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    return SetZWriteEnable3D(flag, Slot());
}
int G_D3D_SetZFunc(int function) {
    if (!HaveObject()) return -1;
    FlushVertexBatch(Slot());
    return SetZFunc3D(function, Slot());
}
