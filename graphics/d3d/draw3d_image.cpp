// Direct3D image drawing backends; see draw3d_image.h.
#include "graphics/d3d/draw3d_image.h"

#include <climits>
#include <cmath>

#include "base/strutil.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/matrix.h"
#include "graphics/graphs/surface_data.h"

namespace {

// One corner of a quad on its way to the batch: screen position, the piece's u, v and the blend
// graph's u, v.
struct Corner {
    float x, y, u, v, bu, bv;
};

// Every helper reads the device index from here, so they all address the one device that
// g_Direct3DState currently names.
int Slot() { return g_Direct3DState.CurrentDevice3D; }
Device3D& Current() { return g_Device3D[Slot()]; }

// The depth buffer is needed if either the depth test or depth writes are on; ZFlag turns that
// into the PREP_ZBUFFER bit for PrepareDraw3D.
bool UsesZBuffer() { return g_DrawState.ZEnable != 0 || g_DrawState.ZWrite != 0; }
int ZFlag() { return UsesZBuffer() ? PREP_ZBUFFER : 0; }

// 1 to go on; 0 (nothing to draw into) or -1 (no Direct3D, or the graph's first piece is gone) to
// return at once. The first piece names the texture that PrepareDraw3D sets up.
int CheckImageDraw(const GraphData* g, const Surface3DData** first) {
    // A missing Direct3D object is checked before the draw target, so it reports -1 even when the
    // target is unusable.
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return 0;
    if (g == nullptr || g->PieceCount < 1) return -1;
    *first = GetSurface3DData(g->Pieces[0]);
    // A piece whose data is gone, or a device that cannot be used now, both count as failures
    // rather than as nothing to draw.
    if (*first == nullptr || GetUsableDevice3D(Slot()) == nullptr) return -1;
    return 1;
}

// The scene is opened before the draw state is prepared, and the preparation is keyed to the
// texture of the given piece.
void BeginImageFrame(const Surface3DData* first, int flags) {
    BeginScene3D(Slot());
    PrepareDraw3D(first, flags);
}

int EndImageFrame(int result) {
    // The scene is closed here only when drawing to the front buffer. The result passes through
    // unchanged, so every exit of a draw can return through this call.
    if (g_Direct3DState.DrawToFront3D) EndCurrentScene3D();
    return result;
}

// Makes the piece's texture the current one; the texture's SurfaceData, or null for a piece that is gone.
const SurfaceData* UsePiece(const Surface3DData* p) {
    if (p == nullptr) return nullptr;
    const SurfaceData* data = GetSurfaceData(p->SurfaceDataHandle);
    if (data == nullptr) return nullptr;
    // The texture is switched only when it differs from the device's current one, so consecutive
    // pieces on one texture need no state change.
    if (data->Surface != Current().Texture) SetTexture3D(data->Surface, Slot());
    // This runs after the texture switch, so the stage state is current before any vertex of this
    // piece is appended.
    if (Current().StateDirty || Current().TextureDirty) ApplyBlendStageState(Slot());
    return data;
}

// The corners of a piece in graph pixels with its own and the blend graph's texture coordinates.
void PieceCorners(const Surface3DData* p, Corner* c) {
    const Direct3DState& s = g_Direct3DState;
    for (int i = 0; i < 4; ++i) {
        const ImageVertex& v = p->Corners[i];
        // Blend coordinates come from the corner's position in graph pixels, not from the piece's
        // own u, v. For example, x = 64 over a blend texture 256 wide gives bu = 64 × (1/256) =
        // 0.25.
        c[i] = Corner{v.x, v.y, v.u, v.v, v.x * s.BlendTextureInvWidth, v.y * s.BlendTextureInvHeight};
    }
}

// Writes one vertex of the current kind; the diffuse colour only where flat shading reads it.
void WriteVertex(uint8_t* at, int kind, const Corner& c, float z, bool diffuse, uint32_t colour) {
    // Kind 0 has no texture coordinates. Kind 1 takes the piece's u, v. The remaining kind puts
    // the blend graph's coordinates in the first set and the piece's in the second, matching the
    // strip built in G_D3D_DrawImageQuadAffine.
    if (kind == 0) {
        auto* v = reinterpret_cast<ShapeVertex*>(at);
        v->x = c.x;
        v->y = c.y;
        v->z = z;
        if (diffuse) v->Diffuse = colour;
    } else if (kind == 1) {
        auto* v = reinterpret_cast<ImageVertex*>(at);
        v->x = c.x;
        v->y = c.y;
        v->z = z;
        if (diffuse) v->Diffuse = colour;
        v->u = c.u;
        v->v = c.v;
    } else {
        auto* v = reinterpret_cast<BlendImageVertex*>(at);
        v->x = c.x;
        v->y = c.y;
        v->z = z;
        if (diffuse) v->Diffuse = colour;
        v->u1 = c.bu;
        v->v1 = c.bv;
        v->u2 = c.u;
        v->v2 = c.v;
    }
}

// Two triangles, (top-left, top-right, bottom-left) and (bottom-right, bottom-left, top-right), or
// with their second and third vertex swapped to keep the winding of a turned-over quad.
int AppendQuad(const Corner* c, bool swap) {
    // Space for six vertices is reserved in the batch. A null return means nothing was reserved
    // and the quad is dropped with -1.
    void* at = AppendToBatch(6, PT_TRIANGLELIST, 0);
    if (at == nullptr) return -1;
    const int kind = Current().VertexKind;
    // The stride follows the device's current vertex kind, so the same corners are packed as
    // shape, image or blend vertices.
    const int size = VertexSizeOfKind(kind);
    // Corner indices are 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right. The second row
    // swaps the second and third vertex of each triangle.
    static const int kOrder[2][6] = {{0, 1, 2, 3, 2, 1}, {0, 2, 1, 3, 1, 2}};
    const float z = g_DrawState.VertexZ2D;
    for (int i = 0; i < 6; ++i) {
        // Vertices 0 and 3 are the first vertex of each triangle, the only ones whose colour flat
        // shading uses.
        WriteVertex(static_cast<uint8_t*>(at) + i * size, kind, c[kOrder[swap ? 1 : 0][i]], z, i == 0 || i == 3,
                    g_Direct3DState.VertexDiffuse);
    }
    return 0;
}

// Clip bounds of an axis-aligned quad; a vertex moved onto a bound moves its texture coordinates with
// it, by texels per screen pixel (uScale, vScale: texture size times the drawing scale) and by blend
// graph units per screen pixel (buScale, bvScale).
struct QuadClip {
    float left, top, right, bottom;
    float uScale, vScale, buScale, bvScale;
};

// Each coordinate is clipped on its own, which keeps the result exact only for axis-aligned quads.
// For example, with a texture 256 wide and sx = 2, uScale = 512. A corner 10 pixels left of the
// bound moves right by 10 and gains u by 10/512, which is 5 texels.
void ClipCorners(Corner* c, const QuadClip& k) {
    for (int i = 0; i < 4; ++i) {
        Corner& v = c[i];
        if (v.x < k.left) {
            const float d = k.left - v.x;
            v.u += d / k.uScale;
            v.bu += d * k.buScale;
            v.x = k.left;
        }
        if (v.x > k.right) {
            const float d = v.x - k.right;
            v.u -= d / k.uScale;
            v.bu -= d * k.buScale;
            v.x = k.right;
        }
        if (v.y < k.top) {
            const float d = k.top - v.y;
            v.v += d / k.vScale;
            v.bv += d * k.bvScale;
            v.y = k.top;
        }
        if (v.y > k.bottom) {
            const float d = v.y - k.bottom;
            v.v -= d / k.vScale;
            v.bv -= d * k.bvScale;
            v.y = k.bottom;
        }
    }
}

// 1 entirely inside the draw area, 0 partly, -1 not at all.
int AreaOverlap(const RECT& r) {
    // Right and bottom edges are exclusive. A rectangle whose right edge equals the area's left
    // edge is therefore wholly outside and returns -1.
    const RECT& a = g_DrawState.DrawArea;
    if (r.left >= a.left && r.top >= a.top && r.right <= a.right && r.bottom <= a.bottom) return 1;
    if (r.right <= a.left || r.left >= a.right || r.bottom <= a.top || r.top >= a.bottom) return -1;
    return 0;
}

// Plain and stretched draws: each piece corner scaled by (sx, sy) from the origin, clipped unless the
// whole quad is inside.
int DrawAxisAligned(const GraphData* g, const Surface3DData* first, int flags, float ox, float oy, float sx, float sy,
                    bool clip, float clipInset) {
    const DrawState& ds = g_DrawState;
    const Direct3DState& s = g_Direct3DState;
    const POINT origin = DrawOrigin3D();
    QuadClip k{};
    // The bounds are the draw area moved to the render-target origin. The inset moves them up and
    // left to match corners that were shifted by half a pixel.
    k.left = static_cast<float>(origin.x) + ds.DrawAreaF[0] - clipInset;
    k.top = static_cast<float>(origin.y) + ds.DrawAreaF[1] - clipInset;
    k.right = static_cast<float>(origin.x) + ds.DrawAreaF[2] - clipInset;
    k.bottom = static_cast<float>(origin.y) + ds.DrawAreaF[3] - clipInset;
    // Blend coordinates are graph pixels times the reciprocal size. A screen pixel is 1/sx graph
    // pixels, so it moves bu by BlendTextureInvWidth / sx.
    k.buScale = s.BlendTextureInvWidth / sx;
    k.bvScale = s.BlendTextureInvHeight / sy;
    auto placedCorners = [&](const Surface3DData* p, Corner* c) {
        PieceCorners(p, c);
        for (int i = 0; i < 4; ++i) {
            // Graph pixel positions are scaled about the graph's origin and then placed at (ox,
            // oy), which already includes the half-pixel shift.
            c[i].x = c[i].x * sx + ox;
            c[i].y = c[i].y * sy + oy;
        }
    };
    // A piece wholly outside the clip would draw nothing; passing it by keeps its texture from
    // breaking the batch (a small region of a graph of several pieces, a glyph of a font's cache
    // graph, lies in one or two of them).
    auto outside = [&](const Corner* c) {
        // A piece counts as outside only when all four corners lie beyond the same bound. A piece
        // crossing a corner of the clip area is kept.
        bool left = true, right = true, above = true, below = true;
        for (int i = 0; i < 4; ++i) {
            left = left && c[i].x <= k.left;
            right = right && c[i].x >= k.right;
            above = above && c[i].y <= k.top;
            below = below && c[i].y >= k.bottom;
        }
        return left || right || above || below;
    };
    // The frame is prepared with the first piece that will actually be drawn. With no clipping, or
    // when no piece is inside, it stays the graph's first piece.
    const Surface3DData* begin = first;
    for (int i = 0; clip && i < g->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        if (p == nullptr) break;
        Corner c[4];
        placedCorners(p, c);
        if (!outside(c)) {
            begin = p;
            break;
        }
    }
    BeginImageFrame(begin, flags);
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        // A lost piece or surface ends the whole draw with -1 after the scene has begun. Pieces
        // already appended stay in the batch.
        if (p == nullptr || GetSurfaceData(p->SurfaceDataHandle) == nullptr) return EndImageFrame(-1);
        Corner c[4];
        placedCorners(p, c);
        if (clip && outside(c)) continue;
        const SurfaceData* data = UsePiece(p);
        if (data == nullptr) return EndImageFrame(-1);
        if (clip) {
            // The scale is taken per piece because pieces may sit in textures of different sizes.
            // Texture width times sx is screen pixels per unit of u.
            k.uScale = static_cast<float>(data->Width) * sx;
            k.vScale = static_cast<float>(data->Height) * sy;
            ClipCorners(c, k);
        }
        if (AppendQuad(c, false) != 0) return EndImageFrame(-1);
    }
    return EndImageFrame(0);
}

int ImageFlags(int transparent, int keepAlphaFlags) {
    return (transparent ? PREP_TRANSPARENT : 0) | (keepAlphaFlags ? PREP_KEEP_ALPHA_FLAGS : 0) | ZFlag();
}

bool NearWhole(float v) {
    // For negative values trunc rounds toward zero, so the fraction is measured the same way
    // either side of zero. For example, -2.0004 gives 0.0004 and counts as whole.
    const float f = std::fabs(v - std::trunc(v));
    return f < 0.001f || f > 0.999f;
}

// A turn within 4 degrees of a right angle, where the half-pixel centre of an odd side would land
// the texels between pixels.
bool NearRightAngle(double a) {
    // The angle is in radians, and kQuarter is π/2.
    constexpr double kTol = 0.0698;
    constexpr double kQuarter = 1.5707963267948966;
    if (a < -kTol || a > 4 * kQuarter + kTol) return true;
    // k from 0 to 4 covers 0, π/2, π, 3π/2 and a full turn.
    for (int k = 0; k <= 4; ++k) {
        if (std::fabs(a - k * kQuarter) <= kTol) return true;
    }
    return false;
}

uint32_t ComputeVertexDiffuse() {
    const DrawState& ds = g_DrawState;
    // With no blend mode the parameter still supplies alpha if ParamAlphaInModeNone is 1;
    // otherwise alpha is opaque. For example, BlendParam 128 and DrawBright 0xFF8040 give
    // 0x80FF8040.
    const uint32_t alpha = (ds.BlendMode != 0 || ds.ParamAlphaInModeNone == 1) ? static_cast<uint32_t>(ds.BlendParam) : 255u;
    return (alpha << 24) | (ds.DrawBright & 0xFFFFFF);
}

}  // namespace

int G_D3D_DrawImage(int x, int y, float xf, float yf, const GraphData* g, int transparent, int keepAlphaFlags) {
    const Surface3DData* first = nullptr;
    const int check = CheckImageDraw(g, &first);
    // A check of 0 or -1 is returned as it is, so the caller can tell "nothing to draw into" from
    // a failure.
    if (check <= 0) return check;
    // In 64 bits: a picture whose far edge passes the end of the int range starts beyond every draw
    // area (which lies inside its target), so it is off it like any other.
    const int64_t right = static_cast<int64_t>(x) + g->Width, bottom = static_cast<int64_t>(y) + g->Height;
    if (right > INT_MAX || bottom > INT_MAX) return 0;
    // The overlap test uses the integer position, while placement uses the float one.
    const int overlap = AreaOverlap(RECT{x, y, static_cast<LONG>(right), static_cast<LONG>(bottom)});
    if (overlap < 0) return 0;
    const POINT o = DrawOrigin3D();
    // The half-pixel shift puts texel centres on pixel centres under Direct3D's pixel-centre
    // convention. Clipping is done only when the image is partly inside the area.
    return DrawAxisAligned(g, first, ImageFlags(transparent, keepAlphaFlags), static_cast<float>(o.x) + xf - 0.5f,
                           static_cast<float>(o.y) + yf - 0.5f, 1.0f, 1.0f, overlap == 0, 0.0f);
}

int G_D3D_DrawImageStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                             const GraphData* g, int transparent, int keepAlphaFlags) {
    const Surface3DData* first = nullptr;
    const int check = CheckImageDraw(g, &first);
    if (check <= 0) return check;
    // A zero width or height cannot give a scale and is refused with -1.
    if (x1 == x2 || y1 == y2) return -1;
    RECT ordered{x1, y1, x2, y2};
    // The rectangle is put in order so that a mirrored request, with x2 < x1, is still tested as a
    // proper rectangle; its scale stays negative.
    NormalizeRect(&ordered);
    const int overlap = AreaOverlap(ordered);
    if (overlap < 0) return 0;
    const POINT o = DrawOrigin3D();
    // For example, a graph 100 wide drawn from x1f = 10 to x2f = 210 gives sx = 2.
    const float sx = (x2f - x1f) / static_cast<float>(g->Width);
    const float sy = (y2f - y1f) / static_cast<float>(g->Height);
    return DrawAxisAligned(g, first, ImageFlags(transparent, keepAlphaFlags), static_cast<float>(o.x) + (x1f - 0.5f),
                           static_cast<float>(o.y) + (y1f - 0.5f), sx, sy, overlap == 0, 0.5f);
}

int G_D3D_DrawImageRotated(float x, float y, double scale, double angle, const GraphData* g, int transparent,
                           int turn) {
    const Surface3DData* first = nullptr;
    const int check = CheckImageDraw(g, &first);
    if (check <= 0) return check;
    // A zero scale is refused with -1.
    if (scale == 0.0) return -1;
    const POINT o = DrawOrigin3D();
    float cx = static_cast<float>(o.x) + x;
    float cy = static_cast<float>(o.y) + y;
    const int w = g->Width, h = g->Height;
    const float s = static_cast<float>(scale);
    const bool rotated = angle != 0.0;
    float sine = 0.0f, cosine = 1.0f;
    if (rotated) {
        sine = static_cast<float>(std::sin(static_cast<float>(angle)));
        cosine = static_cast<float>(std::cos(static_cast<float>(angle)));
    }
    // The centre counts as fractional when either coordinate is off the integer grid by at least
    // 0.00001.
    const bool fractional = std::fabs(cx - std::trunc(cx)) >= 0.00001f || std::fabs(cy - std::trunc(cy)) >= 0.00001f;
    float hw = static_cast<float>(w) / 2.0f, hh = static_cast<float>(h) / 2.0f;
    // With an integer centre and unit scale, the placement depends on parity. For a graph 4 × 4
    // centred at 10, hw = 2 and the centre moves to 9.5, so the left edge is 7.5 and pixels 8 to
    // 11 are covered. For a graph 5 wide, hw = 2.5 with no shift, and pixels 8 to 12 are covered,
    // centred on 10.
    if (!fractional && s == 1.0f) {
        const bool wOdd = (w & 1) != 0, hOdd = (h & 1) != 0;
        if (!wOdd && !hOdd) {
            hw = static_cast<float>(w / 2);
            hh = static_cast<float>(h / 2);
            cx -= 0.5f;
            cy -= 0.5f;
        } else if (wOdd != hOdd) {
            // The odd side's half lands on the pixel grid through the integer centre; the even side
            // takes its half pixel from its own half.
            if (!wOdd) hw -= 0.5f;
            if (!hOdd) hh -= 0.5f;
        }
    } else if (!fractional) {
        cx -= 0.5f;
        cy -= 0.5f;
    }
    // A turned image is mirrored by negating only the x scale before the rotation.
    const float sx = turn ? -s : s;
    // Corners are snapped only for rotated draws without a blend texture.
    const bool snapping = rotated && Current().BlendTexture == nullptr;
    const bool rightAngle = !fractional && ((w & 1) != 0 || (h & 1) != 0) && NearRightAngle(angle);
    // A single-piece graph at an integer centre follows its own snapping rule when scaled, or when
    // both sides are odd.
    const bool onePieceRule = g->PieceCount == 1 && !fractional && (s != 1.0f || ((w & 1) != 0 && (h & 1) != 0));

    BeginImageFrame(first, ImageFlags(transparent, 0));
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        if (UsePiece(p) == nullptr) return EndImageFrame(-1);
        Corner c[4];
        PieceCorners(p, c);
        for (auto& v : c) {
            // Corners are taken about the graph's centre (hw, hh) and scaled. The rotation is the
            // standard one, with positive angles turning x toward y.
            const float rx = (v.x - hw) * sx, ry = (v.y - hh) * s;
            if (rotated) {
                v.x = cx + (rx * cosine - ry * sine);
                v.y = cy + (ry * cosine + rx * sine);
            } else {
                v.x = cx + rx;
                v.y = cy + ry;
            }
        }
        // T, R and L are the top-left, top-right and bottom-left corners. An axis is snapped when
        // the top-left corner shares that coordinate with a neighbour, which is when an edge lies
        // along that axis after the turn.
        if (snapping) {
            const Corner& T = c[0];
            const Corner& R = c[1];
            const Corner& L = c[2];
            bool snapX = false, snapY = false;
            if (onePieceRule) {
                if (rightAngle) {
                    snapX = std::fabs(T.x - L.x) < 0.01f || std::fabs(T.x - R.x) < 0.01f;
                    snapY = std::fabs(T.y - R.y) < 0.01f || std::fabs(T.y - L.y) < 0.01f;
                }
            } else if (fractional || rightAngle) {
                // Off the single-piece rule, a snap also needs the top-left corner to sit within
                // 0.001 of a whole pixel.
                snapX = (std::fabs(T.x - L.x) <= 0.01f || std::fabs(T.x - R.x) <= 0.01f) && NearWhole(T.x);
                snapY = (std::fabs(T.y - L.y) <= 0.01f || std::fabs(T.y - R.y) <= 0.01f) && NearWhole(T.y);
                if (!fractional) {
                    // At an integer centre, only an odd side is snapped.
                    snapX = snapX && (w & 1) != 0;
                    snapY = snapY && (h & 1) != 0;
                }
            }
            for (auto& v : c) {
                // The whole quad moves by half a pixel, so its shape and texture mapping are
                // unchanged.
                if (snapX) v.x -= 0.5f;
                if (snapY) v.y -= 0.5f;
            }
        }
        if (AppendQuad(c, false) != 0) return EndImageFrame(-1);
    }
    return EndImageFrame(0);
}

// pt holds four x, y pairs in corner order: top-left, top-right, bottom-left, bottom-right.
int DrawQuadPiece3D(const float* pt, int piece) {
    const Surface3DData* p = GetSurface3DData(piece);
    if (UsePiece(p) == nullptr) return -1;
    const float x1 = pt[0], y1 = pt[1], x2 = pt[2], y2 = pt[3], x3 = pt[4], y3 = pt[5], x4 = pt[6], y4 = pt[7];
    Corner c[4];
    PieceCorners(p, c);
    // Opposite sides must match as vectors to within one pixel for the quad to count as a
    // parallelogram, which two triangles map without bending.
    const bool parallelogram = std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                               std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f;
    if (parallelogram) {
        for (int i = 0; i < 4; ++i) {
            c[i].x = pt[i * 2];
            c[i].y = pt[i * 2 + 1];
        }
        // These are the windings of the two triangles; both non-positive means the quad is turned
        // over. For example, TL(0,0), TR(10,0) and BL(0,10) give cross1 = 100, so there is no
        // swap. Mirroring TR to (-10,0) gives -100.
        const float cross1 = (y3 - y1) * (x2 - x1) - (y2 - y1) * (x3 - x1);
        const float cross2 = (x3 - x4) * (y2 - y4) - (y3 - y4) * (x2 - x4);
        return AppendQuad(c, cross1 <= 0.0f && cross2 <= 0.0f);
    }
    // Any other quad is drawn as a grid, so that the texture bends with it instead of folding along
    // one diagonal.
    static ImageVertex grid[64];
    const float z = g_DrawState.VertexZ2D;
    // The piece's texture rectangle is taken from corner 0 to corner 3 and split into seven steps.
    // For example, u from 0 to 1 gives du = 1/7.
    const float du = (c[3].u - c[0].u) / 7.0f, dv = (c[3].v - c[0].v) / 7.0f;
    for (int r = 0; r < 8; ++r) {
        // Row r lies at r/7 of the way down both the left edge (corner 1 to 3) and the right edge
        // (corner 2 to 4). Columns then step evenly between those two points.
        const float ax = x1 + (x3 - x1) * static_cast<float>(r) / 7.0f;
        const float ay = y1 + (y3 - y1) * static_cast<float>(r) / 7.0f;
        const float bx = x2 + (x4 - x2) * static_cast<float>(r) / 7.0f;
        const float by = y2 + (y4 - y2) * static_cast<float>(r) / 7.0f;
        const float stepX = (bx - ax) / 7.0f, stepY = (by - ay) / 7.0f;
        float gx = ax, gy = ay, gu = c[0].u;
        const float gv = c[0].v + dv * static_cast<float>(r);
        for (int col = 0; col < 8; ++col) {
            ImageVertex& v = grid[r * 8 + col];
            v.x = gx;
            v.y = gy;
            v.z = z;
            // The vertices are already in screen space, so rhw is 1.
            v.rhw = 1.0f;
            v.Diffuse = g_Direct3DState.VertexDiffuse;
            v.u = gu;
            v.v = gv;
            gx += stepX;
            gy += stepY;
            gu += du;
        }
    }
    return DrawImageVertexGrid3D(grid, 8, 8, Slot());
}

int G_D3D_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        const GraphData* g, int transparent) {
    // With a blend texture set, the quad goes to the integer affine path, which writes blend
    // coordinates. That path sends it back here only when there is no blend texture, so the two
    // never call each other in a loop.
    if (g_Direct3DState.Direct3DObject != nullptr && GetUsableDevice3D(Slot()) != nullptr &&
        Current().BlendTexture != nullptr) {
        // Saturated: a corner beyond the int range stands at its end, where a plain conversion of it
        // is undefined.
        return G_D3D_DrawImageQuadAffine(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2),
                                         FloatToInt(x3), FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), g,
                                         transparent);
    }
    const Surface3DData* first = nullptr;
    const int check = CheckImageDraw(g, &first);
    if (check <= 0) return check;
    BeginImageFrame(first, ImageFlags(transparent, 0));
    const POINT o = DrawOrigin3D();
    const float ox = static_cast<float>(o.x), oy = static_cast<float>(o.y);
    // The corners are moved to the render-target origin once, before any piece is placed.
    const float p[8] = {x1 + ox, y1 + oy, x2 + ox, y2 + oy, x3 + ox, y3 + oy, x4 + ox, y4 + oy};
    // A single piece is drawn directly with the caller's corners.
    if (g->PieceCount == 1) return EndImageFrame(DrawQuadPiece3D(p, g->Pieces[0]));
    const float w = static_cast<float>(g->Width), h = static_cast<float>(g->Height);
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* piece = GetSurface3DData(g->Pieces[i]);
        if (piece == nullptr) return EndImageFrame(-1);
        float placed[8];
        for (int k = 0; k < 4; ++k) {
            // Each piece corner is mapped by its fraction of the graph across (s) and down (t),
            // interpolated between the quad's edges. For example, a corner at x = 256 in a graph
            // 512 wide with y = 0 lands at the midpoint of the top edge.
            const float t = piece->Corners[k].y / h, s = piece->Corners[k].x / w;
            const float lx = p[0] + (p[4] - p[0]) * t, ly = p[1] + (p[5] - p[1]) * t;
            const float rx = p[2] + (p[6] - p[2]) * t, ry = p[3] + (p[7] - p[3]) * t;
            placed[k * 2] = lx + (rx - lx) * s;
            placed[k * 2 + 1] = ly + (ry - ly) * s;
        }
        if (DrawQuadPiece3D(placed, g->Pieces[i]) != 0) return EndImageFrame(-1);
    }
    return EndImageFrame(0);
}

int G_D3D_DrawImageQuadAffine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const GraphData* g,
                              int transparent) {
    // A quad that is an upright rectangle is drawn as a stretched image from corner 1 to corner 4,
    // with alpha flags not kept.
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        return G_D3D_DrawImageStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                        static_cast<float>(x4), static_cast<float>(y4), g, transparent, 0);
    }
    const Surface3DData* first = nullptr;
    const int check = CheckImageDraw(g, &first);
    if (check <= 0) return check;
    if (Current().BlendTexture == nullptr) {
        return G_D3D_DrawImageQuad(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                   static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3),
                                   static_cast<float>(x4), static_cast<float>(y4), g, transparent);
    }
    // Batched vertices are flushed first because these pieces go straight to DrawPrimitive, so
    // earlier draws stay behind them.
    FlushVertexBatch(Slot());
    const DrawState& ds = g_DrawState;
    const POINT o = DrawOrigin3D();
    const float ox = static_cast<float>(o.x), oy = static_cast<float>(o.y);
    const float P1x = static_cast<float>(x1) + ox, P1y = static_cast<float>(y1) + oy;
    const float P2x = static_cast<float>(x2) + ox, P2y = static_cast<float>(y2) + oy;
    const float P3x = static_cast<float>(x3) + ox, P3y = static_cast<float>(y3) + oy;
    const float P4x = static_cast<float>(x4) + ox, P4y = static_cast<float>(y4) + oy;
    BeginImageFrame(first, (transparent ? PREP_TRANSPARENT : 0) | PREP_KEEP_ALPHA_FLAGS | ZFlag());
    const float w = static_cast<float>(g->Width), h = static_cast<float>(g->Height);
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        if (UsePiece(p) == nullptr) return EndImageFrame(-1);
        Corner c[4];
        PieceCorners(p, c);
        // Each corner follows the affine map of the graph triangle it lies in: the top-left one
        // (P1, P2, P3) or the bottom-right one (P4, P3, P2).
        for (int k = 0; k < 4; ++k) {
            const float px = p->Corners[k].x, py = p->Corners[k].y;
            // For example, the top-right graph corner (w, 0) on side 1 lands at P2 - 0.5, and (w,
            // h) on the other side lands at P4 - 0.5.
            if (p->CornerSide[k] == 1) {
                c[k].x = P1x - 0.5f + px * (P2x - P1x) / w + py * (P3x - P1x) / h;
                c[k].y = P1y - 0.5f + px * (P2y - P1y) / w + py * (P3y - P1y) / h;
            } else {
                c[k].x = P4x - 0.5f + (px - w) * (P3x - P4x) / -w + (py - h) * (P2x - P4x) / -h;
                c[k].y = P4y - 0.5f + (px - w) * (P3y - P4y) / -w + (py - h) * (P2y - P4y) / -h;
            }
        }
        const float cross1 = (c[2].y - c[0].y) * (c[1].x - c[0].x) - (c[1].y - c[0].y) * (c[2].x - c[0].x);
        const float cross2 = (c[2].x - c[3].x) * (c[1].y - c[3].y) - (c[2].y - c[3].y) * (c[1].x - c[3].x);
        // Swapping is done when both triangles are turned over, or when they disagree and the
        // first one is turned over.
        const bool swap = (cross1 <= 0.0f && cross2 <= 0.0f) || ((cross1 < 0.0f) != (cross2 < 0.0f) && cross1 < 0.0f);
        // A four-vertex strip draws (0, 1, 2) and (1, 2, 3); swapping the middle two reverses both
        // triangles' winding.
        const int order[4] = {0, swap ? 2 : 1, swap ? 1 : 2, 3};
        const int kind = Current().VertexKind;
        const float z = ds.VertexZ2D;
        if (kind == 2) {
            BlendImageVertex strip[4];
            for (int k = 0; k < 4; ++k) {
                const Corner& v = c[order[k]];
                strip[k] = BlendImageVertex{v.x, v.y, z, 1.0f, g_Direct3DState.VertexDiffuse, 0xFFFFFFFFu,
                                            v.bu, v.bv, v.u, v.v};
            }
            // Each piece is drawn at once with its own call rather than through the batch.
            g_D3DDriver.DrawPrimitive(Current().Device, PT_TRIANGLESTRIP, kBlendImageVertexFormat, strip, 4);
        } else {
            ImageVertex strip[4];
            for (int k = 0; k < 4; ++k) {
                const Corner& v = c[order[k]];
                strip[k] = ImageVertex{v.x, v.y, z, 1.0f, g_Direct3DState.VertexDiffuse, v.u, v.v};
            }
            g_D3DDriver.DrawPrimitive(Current().Device, PT_TRIANGLESTRIP, kImageVertexFormat, strip, 4);
        }
    }
    return EndImageFrame(0);
}

int G_D3D_DrawVertexList(ImageVertex* vertices, int triangleCount, const GraphData* g, int flags, int quadCoords,
                         int useZ) {
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return 0;
    const int slot = Slot();
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    BeginScene3D(slot);
    // Vertex lists carry one texture only.
    if (d->BlendTexture != nullptr || d->ForceApply) {
        FlushVertexBatch(slot);
        d->BlendTexture = nullptr;
        d->StateDirty = 1;
    }
    const Surface3DData* first = nullptr;
    void* texture = nullptr;
    if (g != nullptr) {
        first = g->PieceCount > 0 ? GetSurface3DData(g->Pieces[0]) : nullptr;
        const SurfaceData* data = first != nullptr ? GetSurfaceData(first->SurfaceDataHandle) : nullptr;
        // A null graph draws untextured, but a graph whose first piece or surface is gone fails
        // with -1.
        if (data == nullptr) return -1;
        texture = data->Surface;
    }
    SetTexture3D(texture, slot);
    // useZ adds both the depth buffer and fog.
    int prep = flags | (useZ ? (PREP_ZBUFFER | PREP_FOG) : 0);
    // The caller's vertex colours count: Gouraud shading with colour and alpha modulation.
    if (quadCoords != 1) prep |= PREP_GOURAUD | PREP_PERSPECTIVE | PREP_COLOR_MODULATE | PREP_ALPHA_MODULATE;
    PrepareDraw3D(first, prep);
    // The batch is flushed after preparation and before the direct DrawPrimitive, so earlier
    // batched draws come first.
    FlushVertexBatch(slot);
    // Each pair of triangles gets the piece's texture rectangle in the same corner order as
    // AppendQuad: (TL, TR, BL) then (BR, BL, TR). An odd last triangle keeps its own u, v.
    if (quadCoords == 1 && first != nullptr) {
        const ImageVertex& tl = first->Corners[0];
        const ImageVertex& br = first->Corners[3];
        const float us[6] = {tl.u, br.u, tl.u, br.u, tl.u, br.u};
        const float vs[6] = {tl.v, tl.v, br.v, br.v, br.v, tl.v};
        for (int group = 0; group < triangleCount / 2; ++group) {
            for (int k = 0; k < 6; ++k) {
                vertices[group * 6 + k].u = us[k];
                vertices[group * 6 + k].v = vs[k];
            }
        }
    }
    // The list is drawn in one call of three vertices per triangle.
    g_D3DDriver.DrawPrimitive(d->Device, PT_TRIANGLELIST, kImageVertexFormat, vertices, triangleCount * 3);
    return EndImageFrame(0);
}

int G_D3D_SetFilterMode(int mode) {
    // Without a device interface the filter mode is not set, and -1 is returned.
    if (GetCurrentDevice3DInterface() == nullptr) return -1;
    return SetFilterMode3D(mode, Slot());
}

int G_D3D_SetBlendMode(int, int) {
    // The arguments are not read. The colour is rebuilt from g_DrawState, so the new mode and
    // parameter must already be stored there.
    g_Direct3DState.VertexDiffuse = ComputeVertexDiffuse();
    return g_Direct3DState.Direct3DObject != nullptr ? 0 : -1;
}

int G_D3D_SetDrawBright(uint32_t) {
    // The brightness is read from g_DrawState, not from the argument, and VertexDiffuse is updated
    // even when Direct3D is absent.
    g_Direct3DState.VertexDiffuse = ComputeVertexDiffuse();
    return g_Direct3DState.Direct3DObject != nullptr ? 0 : -1;
}

int G_D3D_SetBlendGraph(int graph, int param, int range) {
    Direct3DState& s = g_Direct3DState;
    const int slot = Slot();
    Device3D* d = GetUsableDevice3D(slot);
    if (s.Direct3DObject == nullptr || d == nullptr) return -1;
    // A parameter or range of -1 keeps the device's current value.
    const int newParam = param == -1 ? d->BlendGraphParam : param;
    const int newRange = range == -1 ? d->BlendGraphRange : range;
    const GraphData* g = graph == -1 ? nullptr : GetGraphData(graph);
    if (g == nullptr) {
        // Clearing flushes and marks the state only when a blend texture was set, or when a
        // reapply is forced. Otherwise the new parameter and range are not stored.
        if (d->BlendTexture != nullptr || d->ForceApply) {
            FlushVertexBatch(slot);
            d->BlendTexture = nullptr;
            d->BlendGraphParam = newParam;
            d->BlendGraphRange = newRange;
            d->StateDirty = 1;
        }
        return 0;
    }
    const Surface3DData* first = g->PieceCount > 0 ? GetSurface3DData(g->Pieces[0]) : nullptr;
    const SurfaceData* data = first != nullptr ? GetSurfaceData(first->SurfaceDataHandle) : nullptr;
    if (data == nullptr) return -1;
    // The batch is flushed only when the texture, parameter or range changes, so repeating the
    // same blend graph keeps the batch intact.
    if (data->Surface != d->BlendTexture || newParam != d->BlendGraphParam || newRange != d->BlendGraphRange ||
        d->ForceApply) {
        FlushVertexBatch(slot);
        d->BlendTexture = data->Surface;
        d->BlendGraphParam = newParam;
        d->BlendGraphRange = newRange;
        d->StateDirty = 1;
    }
    s.BlendTextureWidth = data->Width;
    s.BlendTextureHeight = data->Height;
    // The reciprocals are what PieceCorners and the clip scales multiply by. For example, a width
    // of 256 gives 0.00390625.
    s.BlendTextureInvWidth = 1.0f / static_cast<float>(data->Width);
    s.BlendTextureInvHeight = 1.0f / static_cast<float>(data->Height);
    return 0;
}
