// The 2D-surface drawing backend; see draw2d.h. The kernels read the draw state themselves; on
// locked surfaces the screen draw bracket narrows its draw area to the locked rectangle.
#include "graphics/drawing/draw2d.h"

#include <cmath>
#include <cstdint>

#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "graphics/graphs/surface2d.h"
#include "softrender/blend_tables.h"
#include "softrender/circle_kernel.h"
#include "softrender/clip_rect.h"
#include "softrender/polygon_kernel.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

bool GraphicsReady() { return g_ScreenState.GdiOutputMode != 0 || g_ScreenState.DirectDrawObject != nullptr; }

// One drawing operation: the graph's 2D surface and pixels, the blend image, and the images the
// kernel reads and writes (views made here are released by FinishDraw).
struct Draw2DFrame {
    const Surface2D* Piece = nullptr;
    SurfaceData* Data = nullptr;
    const MEMIMG* Blend = nullptr;
    MEMIMG* Dest = nullptr;
    const MEMIMG* Source = nullptr;
    MEMIMG DestView{};
    MEMIMG SourceView{};
    MEMIMG BlendView{};
    bool Software = false;
    bool Bracketed = false;  // OpenBracket opened the screen draw bracket
    // The blend image's view is taken on both roads, and every way out of a drawing lets it go.
    ~Draw2DFrame() { ReleaseMemImg(&BlendView); }
};

void ReleaseFrameViews(Draw2DFrame* f) {
    ReleaseMemImg(&f->SourceView);
    ReleaseMemImg(&f->DestView);
}

// Checks and looks up what every drawing needs; on the software screen the kernel's images are
// ready afterwards, in DirectDraw mode the Direct3D batch is drawn first and OpenBracket follows.
int StartDraw(GraphData* graph, Draw2DFrame* f) {
    if (!GraphicsReady()) return -1;
    if (graph != nullptr) {
        if (graph->Flags.TextureFlag || graph->PieceCount < 1) return -1;
        f->Piece = GetSurface2D(graph->Pieces[0]);
        f->Data = f->Piece != nullptr ? GetSurfaceData(f->Piece->SurfaceDataHandle) : nullptr;
        if (f->Data == nullptr) return -1;
    }
    f->Blend = GetBlendGraphMemImg(&f->BlendView);
    f->Software = IsSoftwareScreenInEffect() != 0;
    if (f->Software) {
        f->Dest = SoftwareDestination(&f->DestView);
        if (graph != nullptr) f->Source = Surface2DImage(f->Piece, f->Data, &f->SourceView);
        if (f->Dest == nullptr || (graph != nullptr && f->Source == nullptr)) {
            ReleaseFrameViews(f);
            return -1;
        }
        return 0;
    }
    FlushCurrentVertexBatch();
    if (g_ScreenState.FlushBeforeSurfaceDraw) EndCurrentScene3D();
    return 0;
}

int OpenBracket(Draw2DFrame* f, const RECT* srcRect, const RECT& dstRect, int solidOnly, uint32_t* colour) {
    if (BeginScreenDraw(f->Piece, 0, f->Piece != nullptr ? srcRect : nullptr, &dstRect, solidOnly, colour, nullptr) !=
        0) {
        return -1;
    }
    f->Dest = g_ScreenDraw.DestImage;
    f->Source = g_ScreenDraw.SourceImage;
    f->Bracketed = true;
    return 0;
}

// Ends a drawing, also one that found nothing to draw before it opened the bracket.
int FinishDraw(Draw2DFrame* f) {
    if (f->Software) {
        ReleaseFrameViews(f);
    } else if (f->Bracketed) {
        EndScreenDraw();
    }
    return 0;
}

// The bracket's rectangles are worked out in 64 bits and saturated to the int range: coordinates
// at the ends of the range, widened by a pixel or so, would overflow an int. The bracket cuts the
// rectangle to the draw area, so the saturated edges lose nothing.
RECT SaturatedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    RECT r;
    RectFromDoubles(static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                    static_cast<double>(bottom), &r);
    return r;
}

// Bounding boxes grow from an empty start with every coordinate.
struct Bounds {
    int64_t MinX = 1000000, MinY = 1000000, MaxX = -1000000, MaxY = -1000000;
    void Add(int64_t x, int64_t y) {
        if (x < MinX) MinX = x;
        if (x > MaxX) MaxX = x;
        if (y < MinY) MinY = y;
        if (y > MaxY) MaxY = y;
    }
};

RECT WholeOf(const Surface2D* piece) { return RECT{0, 0, piece->Width, piece->Height}; }

uint32_t BackgroundCode(const ColorData* format) {
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    return GetColorCode(format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

uint32_t BackgroundValue() {
    const uint32_t rgb = g_GraphicsSystemLink.BackgroundColor();
    return GetColorValue(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF));
}

// The source rectangle that a stretched draw onto the sorted rectangle (left, top, width, height)
// reads, for the part c of it that is visible, along one axis: [*from, *to) of size pictures. The
// kernel shows source pixel (offset << 16) / step at destination offset offset, so the range runs
// from the first visible pixel's source pixel to the last one's. (Adding the rounded-up count of
// source pixels to the start instead falls one short when the first visible pixel lies part-way
// into its source pixel.)
void StretchSourceRange(int64_t sortedStart, int64_t length, int64_t visibleStart, int64_t visibleLength, int size,
                        bool mirrored, LONG* from, LONG* to) {
    const int64_t step = (length << 16) / size;
    const int64_t offset = visibleStart > sortedStart ? visibleStart - sortedStart : 0;
    int64_t start = (offset << 16) / step;
    int64_t end = ((offset + visibleLength - 1) << 16) / step + 1;
    if (end > size) end = size;
    if (mirrored) {
        const int64_t reflected = size - end;
        end = size - start;
        start = reflected;
    }
    *from = static_cast<LONG>(start);
    *to = static_cast<LONG>(end);
}

// Depth is cleared in the target's rectangle only (null: the whole Z image): a derived graph shares
// its Z image with the graph it comes from.
void SetZFill(MEMIMG* z, const RECT* area) {
    if (z != nullptr && IsValidMemImg(z)) FillMemImg(z, area, 0xFFFF);
}

}  // namespace

int G_2D_DrawImage(int x, int y, GraphData* graph, int transparent) {
    if (!GraphicsReady() || graph == nullptr || graph->Flags.TextureFlag || graph->PieceCount < 1) return -1;
    if (GetSurface2D(graph->Pieces[0]) == nullptr) return -1;
    return DrawSurface2D(x, y, graph->Pieces[0], transparent);
}

// Depth writes, piece depth writes, vertex colours and depth clipping of each triangle:
//                    plain 1       plain 0
//   software screen  0, 0, 0, 0    ZWrite, 1, 1, 0
//   locked surface   0, 0, 0, 1    1, 1, 0, 1
int G_2D_DrawVertexList(const ImageVertex* vertices, int triangleCount, GraphData* graph, int transparent, int plain,
                        int useZ) {
    Draw2DFrame f;
    if (StartDraw(graph, &f) != 0) return -1;
    MEMIMG* z = useZ == 1 ? g_ScreenState.TargetZImage : nullptr;
    if (vertices == nullptr || triangleCount <= 0) return FinishDraw(&f);
    int zWrite, pieceZWrite, vertexColour, zClip;
    if (f.Software) {
        zWrite = plain ? 0 : g_DrawState.ZWrite;
        pieceZWrite = vertexColour = plain ? 0 : 1;
        zClip = 0;
    } else {
        zWrite = pieceZWrite = plain ? 0 : 1;
        vertexColour = 0;
        zClip = 1;
        Bounds b;
        for (int i = 0; i < triangleCount * 3; ++i) b.Add(FloatToInt(vertices[i].x), FloatToInt(vertices[i].y));
        // The kernel draws pixels whose centres lie within the vertices' bounds; the truncated
        // positions are up to one pixel nearer 0 either way, and the box keeps a pixel to spare
        // to the right and down.
        const RECT dst = SaturatedRect(b.MinX - 1, b.MinY - 1, b.MaxX + 2, b.MaxY + 2);
        const RECT src = f.Piece != nullptr ? WholeOf(f.Piece) : RECT{0, 0, 0, 0};
        if (OpenBracket(&f, &src, dst, 0, nullptr) != 0) return -1;
    }
    do {
        for (int i = 0; i < triangleCount; ++i) {
            RasterPolygonMemImg(f.Dest, z, f.Source, vertices + 3 * i, transparent, f.Blend, zWrite, pieceZWrite,
                                vertexColour, zClip);
        }
    } while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_DrawImageStretched(int x1, int y1, int x2, int y2, GraphData* graph, int transparent) {
    if (graph == nullptr) return -1;
    Draw2DFrame f;
    if (StartDraw(graph, &f) != 0) return -1;
    const RECT rect{x1, y1, x2, y2};
    if (!f.Software) {
        const bool mirrorX = x2 < x1, mirrorY = y2 < y1;
        const RECT sorted{mirrorX ? x2 : x1, mirrorY ? y2 : y1, mirrorX ? x1 : x2, mirrorY ? y1 : y2};
        const int64_t width = static_cast<int64_t>(sorted.right) - sorted.left;
        const int64_t height = static_cast<int64_t>(sorted.bottom) - sorted.top;
        if (width == 0 || height == 0) return -1;
        if (width == graph->Width && height == graph->Height && !mirrorX && !mirrorY) {
            return G_2D_DrawImage(x1, y1, graph, transparent);
        }
        RECT c = sorted;
        ClipRectToRect(&c, &g_DrawState.DrawArea);
        if (c.left >= c.right || c.top >= c.bottom) return -1;
        RECT src;
        StretchSourceRange(sorted.left, width, c.left, c.right - c.left, graph->Width, mirrorX, &src.left, &src.right);
        StretchSourceRange(sorted.top, height, c.top, c.bottom - c.top, graph->Height, mirrorY, &src.top, &src.bottom);
        if (OpenBracket(&f, &src, c, 0, nullptr) != 0) return -1;
    }
    do StretchBlitMemImg(f.Dest, f.Source, &rect, transparent, f.Blend);
    while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_DrawImageRotated(float x, float y, double scale, double angle, GraphData* graph, int transparent, int turn) {
    if (graph == nullptr) return -1;
    Draw2DFrame f;
    if (StartDraw(graph, &f) != 0) return -1;
    const int cx = FloatToInt(x), cy = FloatToInt(y);
    if (!f.Software) {
        const float hw = static_cast<float>(graph->Width * scale * 0.5);
        const float hh = static_cast<float>(graph->Height * scale * 0.5);
        float s = 0.0f, c = 1.0f;
        SinCos(static_cast<float>(angle), &s, &c);
        const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        Bounds b;
        for (const auto& p : corners) {
            b.Add(static_cast<int64_t>(FloatToInt(p[0] * c - p[1] * s)) + cx,
                  static_cast<int64_t>(FloatToInt(p[0] * s + p[1] * c)) + cy);
        }
        // The kernel draws anywhere in the box of its own corners, from two pixels before to four
        // after, and works those corners out in fixed point from a sine and cosine rounded to
        // 1/262144: they lie up to two pixels and the size / 262144 away from these. Far beyond
        // 2^40 pixels the kernel draws nothing.
        const double reach = std::fmin(std::fabs(static_cast<double>(hw)) + std::fabs(static_cast<double>(hh)), 0x1p41);
        const int64_t pad = 6 + static_cast<int64_t>(reach / 65536.0);
        const RECT dst = SaturatedRect(b.MinX - pad, b.MinY - pad, b.MaxX + pad, b.MaxY + pad);
        const RECT src = WholeOf(f.Piece);
        if (OpenBracket(&f, &src, dst, 0, nullptr) != 0) return -1;
    }
    do {
        RotateBlitMemImg(f.Dest, f.Source, cx, cy, static_cast<float>(angle), static_cast<float>(scale), transparent,
                         turn, f.Blend);
    } while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_DrawTriangle(const TriangleVertex* vertices, GraphData* graph, int transparent, uint32_t value) {
    Draw2DFrame f;
    if (StartDraw(graph, &f) != 0) return -1;
    if (!f.Software) {
        Bounds xy;
        for (int i = 0; i < 3; ++i) xy.Add(vertices[i].x, vertices[i].y);
        // The kernel fills the rightmost vertex's column and the rows down to the bottom vertex's;
        // one pixel more on every side besides. Its texels come from anywhere in the picture: pixels
        // at the edges carry (u, v) a little past the corners' range, by a texel or more where the
        // picture is squeezed.
        const RECT dst = SaturatedRect(xy.MinX - 1, xy.MinY - 1, xy.MaxX + 2, xy.MaxY + 2);
        const RECT src = f.Piece != nullptr ? WholeOf(f.Piece) : RECT{0, 0, 0, 0};
        // A flat triangle's value is a screen colour like a box's.
        if (OpenBracket(&f, &src, dst, 0, &value) != 0) return -1;
    }
    do RasterTriangleMemImg(f.Dest, f.Source, vertices, transparent, f.Source != nullptr ? f.Blend : nullptr, value);
    while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                       GraphData* graph, int transparent) {
    if (graph == nullptr) return -1;
    // The quad kernel maps the picture (the graph's one 2D surface, of the graph's size) onto the
    // corners as two triangles that share the diagonal from corner 2 to corner 3, each of its pixels
    // drawn once: two triangle draws blended the diagonal twice.
    const QuadCorners quad = {{{FloatToInt(x1), FloatToInt(y1)},
                               {FloatToInt(x2), FloatToInt(y2)},
                               {FloatToInt(x3), FloatToInt(y3)},
                               {FloatToInt(x4), FloatToInt(y4)}}};
    Draw2DFrame f;
    if (StartDraw(graph, &f) != 0) return -1;
    if (!f.Software) {
        Bounds xy;
        for (const QuadPoint& p : quad.Point) xy.Add(p.x, p.y);
        // as for a triangle: the largest corner's column and row, and one pixel more on every side
        const RECT dst = SaturatedRect(xy.MinX - 1, xy.MinY - 1, xy.MaxX + 2, xy.MaxY + 2);
        const RECT src = WholeOf(f.Piece);
        if (OpenBracket(&f, &src, dst, 0, nullptr) != 0) return -1;
    }
    do RasterQuadMemImg(f.Dest, f.Source, &quad, transparent, f.Blend);
    while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_FillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    Draw2DFrame f;
    if (StartDraw(nullptr, &f) != 0) return -1;
    const RECT rect{x1, y1, x2, y2};
    if (!f.Software && OpenBracket(&f, nullptr, rect, 1, &colour) != 0) return -1;
    do FillRectMemImg(f.Dest, &rect, colour);
    while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_FrameBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    const int32_t param = g_DrawState.BlendParam;
    // The last column and row inside; at the bottom of the int range they stay there, as far off
    // any draw area as the true value.
    const int r = DoubleToInt(static_cast<double>(x2) - 1), b = DoubleToInt(static_cast<double>(y2) - 1);
    const LineSegment sides[4] = {{x1, y1, r, y1, colour, param},
                                  {r, y1, r, b, colour, param},
                                  {r, b, x1, b, colour, param},
                                  {x1, b, x1, y1, colour, param}};
    return G_2D_DrawLines(sides, 4);
}

int G_2D_DrawLines(const LineSegment* segments, int count) {
    Draw2DFrame f;
    if (StartDraw(nullptr, &f) != 0) return -1;
    if (segments == nullptr || count <= 0) return FinishDraw(&f);
    if (f.Software) {
        DrawLinesMemImg(f.Dest, segments, count);
        return FinishDraw(&f);
    }
    Bounds b;
    for (int i = 0; i < count; ++i) {
        b.Add(segments[i].x1, segments[i].y1);
        b.Add(segments[i].x2, segments[i].y2);
    }
    if (OpenBracket(&f, nullptr, SaturatedRect(b.MinX, b.MinY, b.MaxX + 1, b.MaxY + 1), 0, nullptr) != 0) return -1;
    const ColorData* format = g_ScreenDraw.KernelColorData;
    do {
        if (format != nullptr) {
            // The kernel writes another format than the screen's (a converted work area, or a target
            // image of its own depth); the segments' screen-format colours are converted alongside, a
            // few at a time.
            LineSegment chunk[16];
            for (int i = 0; i < count; i += 16) {
                const int n = count - i < 16 ? count - i : 16;
                for (int k = 0; k < n; ++k) {
                    chunk[k] = segments[i + k];
                    chunk[k].value = ConvertColorCode(format, GetScreenColorData(), chunk[k].value);
                }
                DrawLinesMemImg(f.Dest, chunk, n);
            }
        } else {
            DrawLinesMemImg(f.Dest, segments, count);
        }
    } while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill) {
    Draw2DFrame f;
    if (StartDraw(nullptr, &f) != 0) return -1;
    if (!f.Software) {
        if (radius == 0) return 0;
        // The kernel draws a negative radius as its size.
        const int64_t cx = x, cy = y, r = radius < 0 ? -static_cast<int64_t>(radius) : radius;
        const RECT rect = SaturatedRect(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1);
        if (OpenBracket(&f, nullptr, rect, 1, &colour) != 0) return -1;
    }
    do RasterCircleMemImg(f.Dest, x, y, radius, colour, fill);
    while (RepeatScreenDrawKernel());
    return FinishDraw(&f);
}

int G_2D_ClearDrawTarget() {
    if (!GraphicsReady()) return -1;
    ScreenState& s = g_ScreenState;
    if (IsSoftwareScreenInEffect()) {
        if (s.TargetImage == nullptr || !IsValidMemImg(s.TargetImage)) return -1;
        MEMIMG view{};
        MEMIMG* target = s.TargetImage;
        const int handle = g_DrawState.DrawTarget;
        const bool part = handle != -4 && handle != -2 &&
                          (g_DrawState.TargetWidth != target->Width || g_DrawState.TargetHeight != target->Height);
        if (s.TargetOffsetX != 0 || s.TargetOffsetY != 0 || part) {
            // A derived graph clears its own part of the shared image, also one at the image's origin.
            DeriveMemImg(&view, s.TargetImage, s.TargetOffsetX, s.TargetOffsetY, g_DrawState.TargetWidth,
                         g_DrawState.TargetHeight);
            if (!IsValidMemImg(&view)) return -1;
            target = &view;
        }
        FillMemImg(target, nullptr, BackgroundCode(target->Body->Format));
        ReleaseMemImg(&view);
        const RECT area{s.TargetOffsetX, s.TargetOffsetY, s.TargetOffsetX + g_DrawState.TargetWidth,
                        s.TargetOffsetY + g_DrawState.TargetHeight};
        SetZFill(s.TargetZImage, &area);
        return 0;
    }
    const int target = g_DrawState.DrawTarget;
    if (target == -4 || target == -2) {
        if (s.TargetSurface == nullptr) return -1;
        RECT area{0, 0, s.ScreenWidth, s.ScreenHeight};
        if (target == -4 && g_GraphicsSystemLink.WindowMode()) GetScreenClientRect(&area);
        Drv().ColorFill(s.TargetSurface, &area, BackgroundValue());
        if (s.ZBufferSurface != nullptr) {
            const RECT whole{0, 0, s.ScreenWidth, s.ScreenHeight};
            Drv().DepthFill(s.ZBufferSurface, &whole, 0xFFFF);
        }
        return 0;
    }
    const GraphData* g = GetGraphData(target);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) return 0;
    const Surface2D* piece = g->PieceCount > 0 ? GetSurface2D(g->Pieces[0]) : nullptr;
    SurfaceData* d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
    if (d == nullptr) return -1;
    // Only the 2D surface's own rectangle: a derived graph shares its pixels with others.
    if (d->MemImgFlag == 1) {
        const RECT area{piece->SurfaceX, piece->SurfaceY, piece->SurfaceX + piece->Width,
                        piece->SurfaceY + piece->Height};
        SetZFill(&d->ZImage, &area);
        MEMIMG view{};
        MEMIMG* image = Surface2DImage(piece, d, &view);
        if (image == nullptr) return -1;
        FillRectMemImg(image, nullptr, BackgroundCode(image->Body->Format));
        ReleaseMemImg(&view);
        return 0;
    }
    if (d->Surface == nullptr) return -1;
    const RECT area{piece->SurfaceX, piece->SurfaceY, piece->SurfaceX + piece->Width, piece->SurfaceY + piece->Height};
    if (d->ZSurface != nullptr) Drv().DepthFill(d->ZSurface, &area, 0xFFFF);
    Drv().ColorFill(d->Surface, &area, BackgroundValue());
    return 0;
}

int G_2D_FillGraphColor(GraphData* graph, int r, int g, int b, int a) {
    if (!GraphicsReady() || graph == nullptr) return -1;
    if (g_ScreenState.FlushBeforeSurfaceDraw) EndCurrentScene3D();
    FlushCurrentVertexBatch();
    int result = 0;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface2D* piece = GetSurface2D(graph->Pieces[i]);
        if (piece == nullptr) return -1;
        result |= FillSurfaceDataColor(piece->SurfaceDataHandle, r, g, b, a);
    }
    return result;
}

int G_2D_SetDrawTarget(int target, int previousTarget) {
    ScreenState& s = g_ScreenState;
    s.TargetImage = nullptr;
    if (previousTarget == -4 && s.IntermediateMode) LeaveIntermediateFront();
    const bool clipperRule = !s.GdiOutputMode && (g_GraphicsSystemLink.WindowMode() || s.GdiFlipRequested ||
                                                  g_GraphicsSystemLink.MenuInUse());
    if (target == -4) {
        s.TargetSurface = GetFrontSurface();
        s.TargetImage = s.FrontImage;
        s.TargetZImage = nullptr;
        s.TargetOffsetX = s.TargetOffsetY = 0;
        if (!s.GdiOutputMode) {
            // The front screen is written in place, window clipping would only stand in the way.
            if (clipperRule && s.PrimarySurface != nullptr) Drv().SetSurfaceClipper(s.PrimarySurface, nullptr);
            if (s.IntermediateMode) EnterIntermediateFront();
        }
    } else {
        if (target == -2) {
            s.TargetSurface = s.BackSurface;
            s.TargetImage = s.BackImage;
            s.TargetZImage = s.ZBufferImage;
            s.TargetOffsetX = s.TargetOffsetY = 0;
        } else {
            const GraphData* g = GetGraphData(target);
            if (g == nullptr || g->PieceCount < 1) return -1;
            if (g->Flags.TextureFlag) {
                // The 2D road reaches only one texture: a graph of several pieces is no target.
                if (g->PieceCount != 1) return -1;
                const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
                const SurfaceData* d = p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
                if (d == nullptr) return -1;
                s.TargetSurface = d->Surface;
                s.TargetOffsetX = p->TexelX;
                s.TargetOffsetY = p->TexelY;
                s.TargetZImage = nullptr;
            } else {
                const Surface2D* p = GetSurface2D(g->Pieces[0]);
                SurfaceData* d = p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
                if (d == nullptr) return -1;
                // A derived graph's pixels lie at its position inside the shared image or surface;
                // drawing lands there through a view.
                s.TargetOffsetX = p->SurfaceX;
                s.TargetOffsetY = p->SurfaceY;
                if (d->MemImgFlag == 1) {
                    s.TargetSurface = nullptr;
                    s.TargetImage = &d->Image;
                } else {
                    s.TargetSurface = d->Surface;
                }
                s.TargetZImage = IsValidMemImg(&d->ZImage) ? &d->ZImage : nullptr;
            }
        }
        if (clipperRule && s.PrimarySurface != nullptr && s.Clipper != nullptr) {
            Drv().SetSurfaceClipper(s.PrimarySurface, s.Clipper);
        }
    }
    g_DrawState.TargetInVideoMemory = s.TargetSurface != nullptr && Drv().IsInVideoMemory(s.TargetSurface) ? 1 : 0;
    return 0;
}

int G_2D_SetDrawClipArea(const RECT*) { return 0; }
int G_2D_SetBlendGraphBorder(int, int borderParam, int borderRange) {
    BuildBlendGraphBorderTable(borderParam, borderRange);
    return 0;
}
int G_2D_SetWorldMatrix(const Matrix4*) { return 0; }
int G_2D_SetViewMatrix(const Matrix4*) { return 0; }
int G_2D_SetProjectionMatrix(const Matrix4*) { return 0; }
int G_2D_SetZBufferWrite(int) { return 0; }
int G_2D_SetZBufferTest(int) { return 0; }
