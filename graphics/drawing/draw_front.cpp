// Draw front ends; see draw_front.h.
#include "graphics/drawing/draw_front.h"

#include <climits>
#include <cmath>

#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/d3d/draw3d_image.h"
#include "graphics/d3d/draw3d_shape.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/device/draw_state.h"
#include "movie/movie.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/matrix.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "softrender/blend_tables.h"
#include "softrender/clip_rect.h"

namespace {

bool Idle() { return g_DrawState.GraphicsOff != 0 || g_DrawState.DrawAreaEmpty != 0; }

void WaitIfInactive() {
    if (!g_GraphicsSystemLink.IsActive()) g_GraphicsSystemLink.WaitWhileInactive();
}

bool FrontSoftwareTarget() {
    const ScreenState& s = g_ScreenState;
    return s.SoftwareScreen == 1 && s.ScreenDepth != 8 && g_DrawState.DrawTarget == -4;
}

bool Shapes3D() {
    return g_DrawState.Use3D == 1 && g_GraphManager.Direct3DUsable == 1 && g_ScreenState.SoftwareScreen == 0;
}

// -1 for a blend graph that is gone or smaller than the graph drawn with it.
int CheckBlendGraph(const GraphData* g) {
    if (g_DrawState.BlendGraph == -1) return 0;
    const GraphData* blend = GetGraphData(g_DrawState.BlendGraph);
    if (blend == nullptr || blend->Width < g->Width || blend->Height < g->Height) return -1;
    return 0;
}

bool HasMovie(const GraphData* g) { return g->Movie != -1 && GetMovieData(g->Movie) != nullptr; }

// Direct3D has no subtracting blend: the destination is inverted with a white box in its mode 3
// (source times inverted destination), the picture added, and the result inverted again.
template <class Draw>
int SubtractBracket(const RECT& r, Draw draw) {
    DrawState& ds = g_DrawState;
    const uint32_t bright = ds.DrawBright;
    const int param = ds.BlendParam;
    const uint32_t white = GetColorValue(255, 255, 255);
    SetDrawBrightPacked(0xFFFFFF);
    SetBlendMode(3, 255);
    G_D3D_FillBox(r.left, r.top, r.right, r.bottom, white);
    SetDrawBrightPacked(bright);
    SetBlendMode(5, param);
    const int result = draw();
    SetDrawBrightPacked(0xFFFFFF);
    SetBlendMode(3, 255);
    G_D3D_FillBox(r.left, r.top, r.right, r.bottom, white);
    SetDrawBrightPacked(bright);
    SetBlendMode(3, param);
    return result;
}

}  // namespace

bool DrawBracketsNeeded(bool direct3D) {
    return IsMaskScreenActive() != 0 || FrontSoftwareTarget() || (g_DrawState.BlendMode == 3 && direct3D);
}

namespace {

// Steps shared by every drawing once its graph is checked: the mask bracket, the read-back of a stale
// software front screen, the subtract emulation on Direct3D and the copy of the software front
// screen to the display. `rect` is only computed when one of them needs it.
template <class Rect, class Draw>
int Bracketed(bool direct3D, Rect rect, Draw draw) {
    const bool mask = IsMaskScreenActive() != 0;
    const bool front = FrontSoftwareTarget();
    const bool subtract = g_DrawState.BlendMode == 3 && direct3D;
    RECT r{0, 0, 0, 0};
    if (DrawBracketsNeeded(direct3D)) r = rect();
    if (mask) BeginMaskedArea(r.left, r.top, r.right, r.bottom, 0);
    if (front && g_ScreenState.FrontImageStale) ReadBackFrontScreen();
    const int result = subtract ? SubtractBracket(r, draw) : draw();
    if (mask) EndMaskedArea(r.left, r.top, r.right, r.bottom, 0);
    if (front) CopySoftScreenToDisplay(&r);
    return result;
}

}  // namespace

int DrawInBrackets(bool direct3D, const RECT& rect, int (*draw)(void* context), void* context) {
    return Bracketed(direct3D, [&] { return rect; }, [&] { return draw(context); });
}

namespace {

// The image front ends up to the backend choice: 0 or -1 to return at once, 1 to go on with *out.
int CheckImage(int graph, GraphData** out) {
    if (Idle()) return 0;
    GraphData* g = GetGraphData(graph);
    if (g == nullptr || CheckBlendGraph(g) != 0) return -1;
    WaitIfInactive();
    *out = g;
    return 1;
}

// A movie graph shows its current frame; an overlay movie is placed on the screen instead of drawn
// (true: nothing more to draw).
bool ShowMovie(const GraphData* g, int graph, int x, int y, int scale, bool overlayForm) {
    if (!HasMovie(g)) return false;
    UpdateGraphMovieFrame(graph, 0);
    if (!overlayForm || !IsOverlayMovie(g->Movie)) return false;
    PlaceGraphMovieOverlay(x, y, scale, graph, 1);
    return true;
}

int StretchedFrontEnd(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f, int graph,
                      int transparent, int keepAlphaFlags) {
    GraphData* g = nullptr;
    const int check = CheckImage(graph, &g);
    if (check <= 0) return check;
    // In 64 bits, saturated: corners at opposite ends of the int range are further apart than an int holds.
    const int scale = DoubleToInt(static_cast<double>((static_cast<int64_t>(x2) - x1) / g->Width));
    if (ShowMovie(g, graph, x1, y1, scale, true)) return 0;
    const bool texture = g->Flags.TextureFlag != 0;
    return Bracketed(
        texture,
        [&] {
            RECT r{x1, y1, x2, y2};
            NormalizeRect(&r);
            return r;
        },
        [&] {
            return texture ? G_D3D_DrawImageStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, g, transparent, keepAlphaFlags)
                           : G_2D_DrawImageStretched(x1, y1, x2, y2, g, transparent);
        });
}

// Saves the draw area and narrows it for one drawing; the destructor puts it back.
struct NarrowedArea {
    RECT area;
    float areaF[4];
    explicit NarrowedArea(RECT r) {
        DrawState& ds = g_DrawState;
        area = ds.DrawArea;
        MemCopy(areaF, ds.DrawAreaF, sizeof(areaF));
        ClipRectToRect(&r, &area);
        ds.DrawArea = r;
        ds.DrawAreaF[0] = static_cast<float>(r.left);
        ds.DrawAreaF[1] = static_cast<float>(r.top);
        ds.DrawAreaF[2] = static_cast<float>(r.right);
        ds.DrawAreaF[3] = static_cast<float>(r.bottom);
    }
    ~NarrowedArea() {
        g_DrawState.DrawArea = area;
        MemCopy(g_DrawState.DrawAreaF, areaF, sizeof(areaF));
    }
    NarrowedArea(const NarrowedArea&) = delete;
    NarrowedArea& operator=(const NarrowedArea&) = delete;
};

uint8_t Scale255(uint8_t value, uint32_t factor) { return static_cast<uint8_t>(MemImgMulTable[value][factor & 0xFF]); }

// The vertices as a triangle list: a strip turns every second triangle round to keep its winding.
bool ExpandTriangles(const ImageVertex* v, int count, int kind, ImageVertex* out, int* triangles) {
    int n = 0;
    if (kind == VERTEX_LIST) {
        for (int i = 0; i < count; ++i) out[i] = v[i];
        *triangles = count / 3;
        return true;
    }
    out[n++] = v[0];
    out[n++] = v[1];
    out[n++] = v[2];
    for (int j = 3; j < count; ++j) {
        if (kind == VERTEX_STRIP) {
            const bool first = (j - 3) % 2 == 0;
            out[n++] = v[j];
            out[n++] = first ? v[j - 1] : v[j - 2];
            out[n++] = first ? v[j - 2] : v[j - 1];
        } else {
            out[n++] = v[j];
            out[n++] = v[0];
            out[n++] = v[j - 1];
        }
    }
    *triangles = n / 3;
    return true;
}

}  // namespace

int DrawImage(int x, int y, int graph, int transparent) {
    GraphData* g = nullptr;
    const int check = CheckImage(graph, &g);
    if (check <= 0) return check;
    if (ShowMovie(g, graph, x, y, 1, true)) return 0;
    const bool texture = g->Flags.TextureFlag != 0;
    return Bracketed(
        texture,
        [&] {
            // In doubles, saturated: a picture at the end of the int range would overflow an int.
            RECT r;
            RectFromDoubles(x, y, static_cast<double>(x) + g->Width, static_cast<double>(y) + g->Height, &r);
            return r;
        },
        [&] {
            return texture ? G_D3D_DrawImage(x, y, static_cast<float>(x), static_cast<float>(y), g, transparent, 1)
                           : G_2D_DrawImage(x, y, g, transparent);
        });
}

int DrawImageStretched(int x1, int y1, int x2, int y2, int graph, int transparent) {
    return StretchedFrontEnd(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                             static_cast<float>(y2), graph, transparent, 1);
}

int DrawImageStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent) {
    return StretchedFrontEnd(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), x1, y1, x2, y2, graph,
                             transparent, 0);
}

int DrawImageRotated(int x, int y, double scale, double angle, int graph, int transparent, int turn) {
    return DrawImageRotatedF(static_cast<float>(x), static_cast<float>(y), scale, angle, graph, transparent, turn);
}

int DrawImageRotatedF(float x, float y, double scale, double angle, int graph, int transparent, int turn) {
    const int ix = FloatToInt(x), iy = FloatToInt(y);
    GraphData* g = nullptr;
    const int check = CheckImage(graph, &g);
    if (check <= 0) return check;
    ShowMovie(g, graph, ix, iy, 1, false);
    const bool texture = g->Flags.TextureFlag != 0;
    return Bracketed(
        texture,
        [&] {
            // The box around the turned and scaled corners, with room for rounding.
            const double hw = g->Width / 2, hh = g->Height / 2;
            const double cx[4] = {-hw, g->Width - hw, -hw, g->Width - hw};
            const double cy[4] = {-hh, -hh, g->Height - hh, g->Height - hh};
            const double c = std::cos(angle), s = std::sin(angle);
            double minX = 0, minY = 0, maxX = 0, maxY = 0;
            for (int i = 0; i < 4; ++i) {
                const double px = (cx[i] * c - cy[i] * s) * scale + ix;
                const double py = (cx[i] * s + cy[i] * c) * scale + iy;
                if (i == 0 || px < minX) minX = px;
                if (i == 0 || px > maxX) maxX = px;
                if (i == 0 || py < minY) minY = py;
                if (i == 0 || py > maxY) maxY = py;
            }
            RECT r;
            RectFromDoubles(minX - 5, minY - 5, maxX + 5, maxY + 5, &r);
            return r;
        },
        [&] {
            return texture ? G_D3D_DrawImageRotated(x, y, scale, angle, g, transparent, turn)
                           : G_2D_DrawImageRotated(x, y, scale, angle, g, transparent, turn);
        });
}

int DrawImageRotatedPivot(int x, int y, int pivotX, int pivotY, double scale, double angle, int graph,
                          int transparent, int turn) {
    int w = 0, h = 0;
    if (QueryGraphSize(graph, &w, &h) != 0) return -1;
    if (angle != 0.0) {
        const double ox = scale * (static_cast<double>(w / 2) - pivotX);
        const double oy = scale * (static_cast<double>(h / 2) - pivotY);
        const double c = std::cos(angle), s = std::sin(angle);
        return DrawImageRotatedF(static_cast<float>(x + (ox * c - oy * s)), static_cast<float>(y + (ox * s + oy * c)),
                                 scale, angle, graph, transparent, turn);
    }
    if (scale == 1.0) {
        // Saturated: a corner beyond the int range is beyond every draw area as well.
        const int left = DoubleToInt(static_cast<double>(x) - pivotX);
        const int top = DoubleToInt(static_cast<double>(y) - pivotY);
        return turn ? DrawImageMirrored(left, top, graph, transparent) : DrawImage(left, top, graph, transparent);
    }
    double left = x - scale * pivotX, top = y - scale * pivotY;
    double right = left + scale * w;
    const double bottom = top + scale * h;
    if (turn) {
        const double t = left;
        left = right;
        right = t;
    }
    return DrawImageStretchedF(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                               static_cast<float>(bottom), graph, transparent);
}

int DrawImageMirrored(int x, int y, int graph, int transparent) {
    int w = 0, h = 0;
    if (QueryGraphSize(graph, &w, &h) != 0) return Idle() ? 0 : -1;
    // Saturated: a corner beyond the int range is beyond every draw area as well.
    const int right = DoubleToInt(static_cast<double>(x) + w), bottom = DoubleToInt(static_cast<double>(y) + h);
    return DrawImageStretched(right, y, x, bottom, graph, transparent);
}

int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                  int transparent) {
    GraphData* g = nullptr;
    const int check = CheckImage(graph, &g);
    if (check <= 0) return check;
    ShowMovie(g, graph, 0, 0, 1, false);
    const bool texture = g->Flags.TextureFlag != 0;
    return Bracketed(
        texture,
        [&] {
            const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
            int minX = 0xFFFFFF, minY = 0xFFFFFF, maxX = 0, maxY = 0;
            for (int i = 0; i < 4; ++i) {
                const int px = FloatToInt(xs[i]), py = FloatToInt(ys[i]);
                if (px < minX) minX = px;
                if (px > maxX) maxX = px;
                if (py < minY) minY = py;
                if (py > maxY) maxY = py;
            }
            // The triangles draw the largest corner's column and row as well: right and bottom lie one
            // past them (saturated at the end of the int range).
            return RECT{minX, minY, maxX == INT_MAX ? maxX : maxX + 1, maxY == INT_MAX ? maxY : maxY + 1};
        },
        [&] {
            return texture ? G_D3D_DrawImageQuad(x1, y1, x2, y2, x4, y4, x3, y3, g, transparent)
                           : G_2D_DrawImageQuad(x1, y1, x2, y2, x4, y4, x3, y3, g, transparent);
        });
}

int DrawImageClipped(int x, int y, int srcX, int srcY, int width, int height, int graph, int transparent, int turn) {
    // Sums in doubles, saturated: an edge beyond the int range is beyond every draw area as well.
    RECT area;
    RectFromDoubles(x, y, static_cast<double>(x) + width, static_cast<double>(y) + height, &area);
    NarrowedArea narrowed(area);
    const int top = DoubleToInt(static_cast<double>(y) - srcY);
    if (!turn) return DrawImage(DoubleToInt(static_cast<double>(x) - srcX), top, graph, transparent);
    int w = 0;
    QueryGraphSize(graph, &w, nullptr);
    return DrawImageMirrored(DoubleToInt(static_cast<double>(x) + srcX + width - w), top, graph, transparent);
}

int DrawImageRegionStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth, int srcHeight,
                             int graph, int transparent) {
    int w = 0, h = 0;
    if (QueryGraphSize(graph, &w, &h) != 0) return -1;
    const bool swapX = x2 < x1, swapY = y2 < y1;
    RECT r{x1, y1, x2, y2};
    NormalizeRect(&r);
    NarrowedArea narrowed(r);
    // In doubles, saturated at the end: the region and the picture's edges may lie beyond the int
    // range. Each offset is cut toward zero to a whole pixel before it is added (none where a region
    // and a source of no size make it 0/0).
    const double sx = (static_cast<double>(r.right) - r.left) / srcWidth;
    const double sy = (static_cast<double>(r.bottom) - r.top) / srcHeight;
    auto whole = [](double v) { return std::isnan(v) ? 0.0 : std::trunc(v); };
    const double before = whole(srcX * sx), after = whole((static_cast<double>(w) - srcX) * sx);
    const double above = whole(srcY * sy), below = whole((static_cast<double>(h) - srcY) * sy);
    RECT d;
    if (!swapX) {
        d.left = DoubleToInt(r.left - before);
        d.right = DoubleToInt(r.left + after);
    } else {
        d.left = DoubleToInt(r.right + before);
        d.right = DoubleToInt(r.right - after);
    }
    if (!swapY) {
        d.top = DoubleToInt(r.top - above);
        d.bottom = DoubleToInt(r.top + below);
    } else {
        d.top = DoubleToInt(r.bottom + above);
        d.bottom = DoubleToInt(r.bottom - below);
    }
    return DrawImageStretched(d.left, d.top, d.right, d.bottom, graph, transparent);
}

int DrawVertexList(const DrawVertex* vertices, int count, int kind, int graph, int transparent) {
    if (Idle()) return 0;
    GraphData* g = nullptr;
    bool direct3D = Shapes3D();
    if (graph != kNoTextureGraph) {
        g = GetGraphData(graph);
        if (g == nullptr) return -1;
        direct3D = g->Flags.TextureFlag != 0;
    }
    g_GraphicsSystemLink.WaitWhileInactive();
    if (g != nullptr) UpdateGraphMovieFrame(graph, 0);
    const bool fits = count >= 3 && (kind == VERTEX_STRIP || kind == VERTEX_FAN || (kind == VERTEX_LIST && count % 3 == 0));
    if (!fits) return -1;
    // The converted vertices and the triangle list, (count - 2) * 3 vertices, are sized in int bytes:
    // a count whose list would not fit is refused before anything is read.
    if (count - 2 > INT_MAX / static_cast<int>(sizeof(ImageVertex)) / 3) return -1;
    const DrawState& ds = g_DrawState;
    const int listCount = kind == VERTEX_LIST ? count : (count - 2) * 3;
    auto* converted = static_cast<ImageVertex*>(LibraryAlloc(count * static_cast<int>(sizeof(ImageVertex))));
    auto* list = static_cast<ImageVertex*>(LibraryAlloc(listCount * static_cast<int>(sizeof(ImageVertex))));
    if (converted == nullptr || list == nullptr) {
        if (converted != nullptr) TrackedFree(converted);
        if (list != nullptr) TrackedFree(list);
        return -1;
    }
    const uint32_t bright = ds.DrawBright;
    // The device draws into the render target, where the front screen's window offset and a derived
    // target's place apply; the 2D backend draws in target coordinates and its bracket moves to the
    // place in the surface itself.
    const POINT origin = direct3D ? DrawOrigin3D() : POINT{0, 0};
    for (int i = 0; i < count; ++i) {
        const DrawVertex& s = vertices[i];
        ImageVertex& v = converted[i];
        v.x = s.x + static_cast<float>(origin.x);
        v.y = s.y + static_cast<float>(origin.y);
        v.z = 0.0f;
        v.rhw = 1.0f;
        const uint32_t b = Scale255(s.b, bright), gr = Scale255(s.g, bright >> 8), r = Scale255(s.r, bright >> 16);
        const uint32_t a = ds.BlendMode == 0 ? s.a : Scale255(s.a, static_cast<uint32_t>(ds.BlendParam));
        v.Diffuse = (a << 24) | (r << 16) | (gr << 8) | b;
        v.u = s.u;
        v.v = s.v;
    }
    int triangles = 0;
    ExpandTriangles(converted, count, kind, list, &triangles);
    const int result = Bracketed(
        direct3D,
        [&] {
            // From the caller's vertices: like every bracket rectangle it is in target coordinates,
            // and the backends add the front offset themselves.
            float minX = vertices[0].x, minY = vertices[0].y, maxX = minX, maxY = minY;
            for (int i = 1; i < count; ++i) {
                if (vertices[i].x < minX) minX = vertices[i].x;
                if (vertices[i].x > maxX) maxX = vertices[i].x;
                if (vertices[i].y < minY) minY = vertices[i].y;
                if (vertices[i].y > maxY) maxY = vertices[i].y;
            }
            return RECT{FloatToInt(minX - 1), FloatToInt(minY - 1), FloatToInt(maxX + 1), FloatToInt(maxY + 1)};
        },
        [&] {
            return direct3D ? G_D3D_DrawVertexList(list, triangles, g, transparent, 0, 0)
                            : G_2D_DrawVertexList(list, triangles, g, transparent, 0, 0);
        });
    TrackedFree(list);
    TrackedFree(converted);
    return result;
}

int DrawThickLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
    if (thickness < 1) thickness = 1;
    // The differences in doubles: ends at opposite ends of the int range are further apart than an int holds.
    const float dx = static_cast<float>(static_cast<double>(x2) - x1);
    const float dy = static_cast<float>(static_cast<double>(y2) - y1);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction: its band collapses to nothing instead of NaN corners.
    const float k = length > 0.0f ? static_cast<float>(thickness) / 2.0f / length : 0.0f;
    const float nx = dy * k, ny = -dx * k;
    int r = 0, g = 0, b = 0;
    GetColorRGB(colour, &r, &g, &b);
    DrawVertex v[4];
    const float px[4] = {x1 + nx, x2 + nx, x1 - nx, x2 - nx};
    const float py[4] = {y1 + ny, y2 + ny, y1 - ny, y2 - ny};
    for (int i = 0; i < 4; ++i) {
        v[i] = DrawVertex{px[i], py[i], 0.0f, 0.0f, static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                          static_cast<uint8_t>(r), 255};
    }
    return DrawVertexList(v, 4, VERTEX_STRIP, kNoTextureGraph, 0);
}

int FillGraphColor(int graph, int r, int g, int b, int a) {
    GraphData* gd = GetGraphData(graph);
    if (gd == nullptr) return -1;
    return gd->Flags.TextureFlag ? G_D3D_FillGraph(graph, r, g, b, a) : G_2D_FillGraphColor(gd, r, g, b, a);
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
    return fill != 0 ? FillBox(x1, y1, x2, y2, colour) : FrameBox(x1, y1, x2, y2, colour);
}

namespace {

int BoxFrontEnd(int x1, int y1, int x2, int y2, uint32_t colour, bool outline) {
    if (Idle()) return 0;
    WaitIfInactive();
    const bool direct3D = Shapes3D() && !(outline && g_DrawState.FrameBox2D == 1);
    return Bracketed(
        direct3D,
        [&] {
            RECT r{x1, y1, x2, y2};
            NormalizeRect(&r);
            return r;
        },
        [&] {
            if (outline) return direct3D ? G_D3D_FrameBox(x1, y1, x2, y2, colour) : G_2D_FrameBox(x1, y1, x2, y2, colour);
            return direct3D ? G_D3D_FillBox(x1, y1, x2, y2, colour) : G_2D_FillBox(x1, y1, x2, y2, colour);
        });
}

}  // namespace

int FillBox(int x1, int y1, int x2, int y2, uint32_t colour) { return BoxFrontEnd(x1, y1, x2, y2, colour, false); }
int FrameBox(int x1, int y1, int x2, int y2, uint32_t colour) { return BoxFrontEnd(x1, y1, x2, y2, colour, true); }

int DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill) {
    if (Idle()) return 0;
    g_GraphicsSystemLink.WaitWhileInactive();
    if (radius < 0) return 0;
    const bool direct3D = Shapes3D();
    return Bracketed(
        direct3D,
        [&] {
            const double cx = x, cy = y, r = radius;
            RECT box;
            RectFromDoubles(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, &box);
            return box;
        },
        [&] {
            return direct3D ? G_D3D_DrawCircle(x, y, radius, colour, fill) : G_2D_DrawCircle(x, y, radius, colour, fill);
        });
}

int ClearDrawTarget() {
    if (g_DrawState.GraphicsOff) return 0;
    WaitIfInactive();
    if (g_GraphManager.Direct3DUsable == 1) G_D3D_ClearDrawTarget();
    G_2D_ClearDrawTarget();
    if (FrontSoftwareTarget()) {
        const RECT whole{0, 0, g_ScreenState.ScreenWidth, g_ScreenState.ScreenHeight};
        CopySoftScreenToDisplay(&whole);
    }
    return 0;
}

int UpdateGraphMovieFrame(int graph, int flag) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr || !HasMovie(g)) return 0;
    return AdvanceMovieFrame(g->Movie, flag);
}

int PlaceGraphMovieOverlay(int x, int y, int scale, int graph, int flag) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr || !HasMovie(g)) return 0;
    return PlaceMovieOverlay(x, y, scale, g->Movie, flag);
}
