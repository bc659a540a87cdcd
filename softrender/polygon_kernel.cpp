// RasterPolygonMemImg: the vertex checks, the cut to depths 0..1 and the fan of pieces, the temporary
// white texture, the set-up of the interpolation equations and the span table, the walk over the
// spans with one perspective division per pixel, and the choice of one span loop per combination of
// format, texture kind, blend mode, blend graph, brightness, transparency and vertex colour (the
// pixel stages are texel_pixel.h). State: g_PolygonSpanTable.
//
// Fixed point: rhw and u, v times rhw in 6.26, depth in 8.24, colours in 18.14, all interpolated with
// 32-bit wrapping additions; side positions in 14.18, carried in 64 bits so that vertices far off the
// image cannot wrap them (a side too far out or too steep for 4096 steps to fit is placed afresh at
// every row instead of stepped). Origin values (a quantity at screen position 0, 0) are wrapped into
// 32 bits rather than clamped: the additions wrap back to the exact values at the pixels, which lie
// between the vertices' values.
#include "softrender/polygon_kernel.h"

#include <atomic>
#include <cassert>
#include <cmath>

#include "base/strutil.h"
#include "softrender/kernel_frame.h"
#include "softrender/texel_pixel.h"

namespace {

constexpr int kSpanTableRows = 4096;
// A cut vertex of the far plane lands on depth 1 only up to rounding, so a piece can need cutting
// again and again; pieces of pieces are drawn without a further cut.
constexpr int kDepthClipLevels = 2;

struct PolygonSpan {
    int32_t X;
    int32_t Length;  // 0: the row draws nothing
};

// One table shared by every call: the set-up fills it and the same call's walk reads it back. A
// depth-clipped call never touches it, and its pieces finish with it one after another, so only
// calls on two threads at once can collide; InUse catches that in debug builds.
struct PolygonSpanTable {
    PolygonSpan Entry[kSpanTableRows];
    std::atomic<int> InUse;
};
PolygonSpanTable g_PolygonSpanTable;

// The interpolated quantities, in their fixed-point formats.
enum { kRhw, kUq, kVq, kDepth, kRed, kGreen, kBlue, kAlpha, kQuantities };
constexpr double kQuantityScale[kQuantities] = {67108864.0, 67108864.0, 67108864.0, 16777216.0,
                                                16384.0,    16384.0,    16384.0,    16384.0};

struct Interpolant {
    uint32_t Gx;   // per pixel
    uint32_t Gy;   // per row
    uint32_t Row;  // at screen x 0 on the current row's centre
};

struct PolygonSetup {
    int Rows;
    Interpolant Q[kQuantities];
    uint8_t* DestRow;
    int DestPitch;
    uint8_t* ZRow;  // null without a Z buffer
    int ZPitch;
    int ZWrite;
    uint32_t TextureWidth, TextureHeight;
};

// A value times scale, truncated toward zero and wrapped into 32 bits; 0 for values too large to
// mean anything (and for NaN).
uint32_t WrapFixed(double value, double scale) {
    const double v = value * scale;
    if (!(v > -9.0e18 && v < 9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// Side positions and steps are held within 2^50 in 14.18 (2^32 pixels, far beyond any image): a
// position plus 4095 steps that size still fits 64 bits.
constexpr int64_t kSideLimit = int64_t{1} << 50;

// A position in 14.18, truncated toward zero; clamped to the side limit (NaN to its far left).
int64_t Fix18(double value) {
    const double v = value * 262144.0;
    if (!(v > -static_cast<double>(kSideLimit))) return -kSideLimit;
    if (!(v < static_cast<double>(kSideLimit))) return kSideLimit;
    return static_cast<int64_t>(v);
}

bool IsFiniteVertex(const ImageVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v);
}

// ---- depth clipping -------------------------------------------------------------------------

// Between screen and homogeneous form, both ways: in homogeneous form the rhw field holds w and
// x, y, z are multiplied by w, so either way the field takes its reciprocal and x, y, z are
// multiplied by the new value.
ImageVertex SwapProjection(const ImageVertex& v) {
    ImageVertex h = v;
    h.rhw = 1.0f / v.rhw;
    h.x = v.x * h.rhw;
    h.y = v.y * h.rhw;
    h.z = v.z * h.rhw;
    return h;
}

// The point at t from a to b; the colour bytes move by an 8-bit step of t, floored.
ImageVertex Intersection(const ImageVertex& a, const ImageVertex& b, float t) {
    ImageVertex n;
    n.x = a.x + (b.x - a.x) * t;
    n.y = a.y + (b.y - a.y) * t;
    n.z = a.z + (b.z - a.z) * t;
    n.rhw = a.rhw + (b.rhw - a.rhw) * t;
    n.u = a.u + (b.u - a.u) * t;
    n.v = a.v + (b.v - a.v) * t;
    const int32_t t8 = FloatToInt(t * 255.0f);
    n.Diffuse = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = static_cast<int32_t>((a.Diffuse >> shift) & 0xFF);
        const int32_t cb = static_cast<int32_t>((b.Diffuse >> shift) & 0xFF);
        n.Diffuse |= static_cast<uint32_t>(((cb - ca) * t8 + ca * 256) >> 8 & 0xFF) << shift;
    }
    return n;
}

// One pass of the cut of a closed polygon of n homogeneous vertices: against depth 1 (far) or 0.
// Returns the number of vertices written to out (at most n + 1).
int ClipPolygon(const ImageVertex* in, int n, bool farPlane, ImageVertex* out) {
    auto outside = [&](const ImageVertex& h) { return farPlane ? h.z > h.rhw : h.z < 0.0f; };
    int m = 0;
    for (int i = 0; i < n; i++) {
        const ImageVertex& p = in[i];
        const ImageVertex& q = in[i + 1 < n ? i + 1 : 0];
        const bool po = outside(p), qo = outside(q);
        if (!po) out[m++] = p;
        if (po == qo) continue;
        if (farPlane) {
            // a the inside end, b the outside end; t from the depths divided back by w
            const ImageVertex& a = po ? q : p;
            const ImageVertex& b = po ? p : q;
            const float za = a.z / a.rhw, zb = b.z / b.rhw;
            out[m++] = Intersection(a, b, (1.0f - za) / (zb - za));
        } else {
            // a the outside end, b the inside end
            const ImageVertex& a = po ? p : q;
            const ImageVertex& b = po ? q : p;
            ImageVertex cut = Intersection(a, b, -a.z / (b.z - a.z));
            cut.z = 0.0f;
            out[m++] = cut;
        }
    }
    return m;
}

void DrawPolygon(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                 const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip, int clipLevel);

// Draws the part of the triangle between depths 0 and 1 as a fan of pieces; false when no vertex
// lies outside that range (the triangle is to be drawn whole).
bool DrawDepthClipped(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                      const MEMIMG* blendGraph, int pieceZWrite, int vertexColour, int clipLevel) {
    int outsideCount = 0;
    for (int i = 0; i < 3; i++)
        if (vertices[i].z < 0.0f || vertices[i].z > 1.0f) outsideCount++;
    if (outsideCount == 0) return false;
    if (outsideCount == 3) return true;

    ImageVertex first[7], second[7];
    for (int i = 0; i < 3; i++) first[i] = SwapProjection(vertices[i]);
    const int afterFar = ClipPolygon(first, 3, true, second);
    const int count = ClipPolygon(second, afterFar, false, first);
    for (int i = 0; i < count; i++) first[i] = SwapProjection(first[i]);

    // The pieces keep the caller's vertex-colour flag: with vertex colours forced on, a triangle
    // that crosses depth 0 or 1 would be tinted by its diffuse colours, and so look different from
    // the same triangle drawn uncut. They write depths as the caller asked for pieces, and pass
    // that on as their own piece flag, so that the sliver of a second far cut is written like the
    // rest of the triangle instead of leaving a hole in the Z buffer.
    const int pieceClip = clipLevel + 1 < kDepthClipLevels ? 1 : 0;
    for (int i = 2; i < count; i++) {
        // (P0, P1, P2), then (Pi, P0, Pi-1)
        const ImageVertex piece[3] = {first[i == 2 ? 0 : i], first[i == 2 ? 1 : 0], first[i == 2 ? 2 : i - 1]};
        DrawPolygon(dst, zImage, texture, piece, trans, blendGraph, pieceZWrite, pieceZWrite, vertexColour, pieceClip,
                    clipLevel + 1);
    }
    return true;
}

// ---- set-up ---------------------------------------------------------------------------------

// A straight part of a triangle side: start point and change of x per unit of y. A slope past the
// float range (a vertex near its end a fraction of a row from the next, or two far out on either
// side) is infinite in single precision, which would stand the side at infinity in every row below
// its start; FarSlope holds it in double for placing such a side.
struct SideSegment {
    float X0, Y0, Slope;
    double FarSlope;
};

struct TriangleSide {
    SideSegment Segment[2];
    int Count;
    int64_t SecondFrom;  // 14.18 row centre from which the second segment holds
};

SideSegment Segment(float x0, float y0, float x1, float y1) {
    return {x0, y0, (x1 - x0) / (y1 - y0), (static_cast<double>(x1) - x0) / (static_cast<double>(y1) - y0)};
}

// x of the segment at row centre row + 0.5 in 14.18, through a single-precision position.
int64_t SegmentX(const SideSegment& s, int64_t row) {
    const double slope = std::isinf(s.Slope) ? s.FarSlope : s.Slope;
    const float x = static_cast<float>(s.X0 + (static_cast<double>(row) + 0.5 - s.Y0) * slope);
    return Fix18(x);
}

// The value of every quantity at a vertex, unscaled.
void VertexQuantities(const ImageVertex& v, double q[kQuantities]) {
    q[kRhw] = v.rhw;
    q[kUq] = static_cast<float>(v.u * v.rhw);
    q[kVq] = static_cast<float>(v.v * v.rhw);
    q[kDepth] = v.z;
    q[kRed] = (v.Diffuse >> 16) & 0xFF;
    q[kGreen] = (v.Diffuse >> 8) & 0xFF;
    q[kBlue] = v.Diffuse & 0xFF;
    q[kAlpha] = v.Diffuse >> 24;
}

// Insertion sort of the three indices by key: equal keys keep their order, so the vertex the
// equations start from (whose rounding they carry) depends only on the order given.
void SortBy(int order[3], const ImageVertex* v, float ImageVertex::*key) {
    for (int i = 1; i < 3; i++)
        for (int j = i; j > 0 && v[order[j - 1]].*key > v[order[j]].*key; j--) {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
}

// Fills g_PolygonSpanTable and the equations; false when the triangle draws nothing.
bool SetUpPolygon(const ImageVertex* v, const RECT& clip, PolygonSetup* ps) {
    int px[3] = {0, 1, 2}, py[3] = {0, 1, 2}, pz[3] = {0, 1, 2};
    SortBy(px, v, &ImageVertex::x);
    SortBy(py, v, &ImageVertex::y);
    SortBy(pz, v, &ImageVertex::z);
    const ImageVertex &P1 = v[px[0]], &P2 = v[px[1]], &P3 = v[px[2]];
    const ImageVertex &T = v[py[0]], &M = v[py[1]], &Bo = v[py[2]];

    if (static_cast<float>(clip.left) > P3.x || static_cast<float>(clip.right) <= P1.x) return false;
    if (static_cast<float>(clip.top) > Bo.y || static_cast<float>(clip.bottom) <= T.y) return false;
    if (v[pz[2]].z < 0.0f || v[pz[0]].z >= 1.0f) return false;
    if (Bo.y - T.y < 1.1 || P3.x - P1.x < 1.1) return false;

    const double ex1 = static_cast<double>(P2.x) - P1.x, ey1 = static_cast<double>(P2.y) - P1.y;
    const double ex2 = static_cast<double>(P3.x) - P1.x, ey2 = static_cast<double>(P3.y) - P1.y;
    const double det = ex1 * ey2 - ex2 * ey1;
    if (det == 0.0) return false;
    const double inv = 1.0 / det;
    double q1[kQuantities], q2[kQuantities], q3[kQuantities];
    VertexQuantities(P1, q1);
    VertexQuantities(P2, q2);
    VertexQuantities(P3, q3);

    // Rows whose centres lie strictly between the top and bottom vertices, inside the clip. In 64
    // bits: below row 8192 the top's 14.18 position passes the int range.
    int64_t first = (Fix18(T.y) + 131072) / 262144;
    if (clip.top > first) first = clip.top;
    int64_t limit = Fix18(Bo.y);
    if (static_cast<int64_t>(clip.bottom) * 262144 < limit) limit = static_cast<int64_t>(clip.bottom) * 262144;
    int rows = 0;
    while (rows < kSpanTableRows && (first + rows) * 262144 + 131072 < limit) rows++;
    if (rows == 0) return false;

    for (int k = 0; k < kQuantities; k++) {
        const double d1 = q2[k] - q1[k], d2 = q3[k] - q1[k];
        const float gx = static_cast<float>((d1 * ey2 - d2 * ey1) * inv);
        const float gy = static_cast<float>((d2 * ex1 - d1 * ex2) * inv);
        const float q0 = static_cast<float>(q1[k] - static_cast<double>(gx) * P1.x - static_cast<double>(gy) * P1.y);
        Interpolant& q = ps->Q[k];
        q.Gx = WrapFixed(gx, kQuantityScale[k]);
        q.Gy = WrapFixed(gy, kQuantityScale[k]);
        q.Row = q.Gy * static_cast<uint32_t>(first) + WrapFixed(q0, kQuantityScale[k]) +
                static_cast<uint32_t>(static_cast<int32_t>(q.Gy) / 2);
    }

    // The two sides: the one through the middle vertex bends there, the other runs from top to
    // bottom. When two vertices share a row (by their integer parts) the middle vertex's side is
    // told by where it lies from the long edge, not by the pair's x: a thin triangle can have its
    // middle vertex right of the top and yet left of the long edge. Its row keeps its own edge too,
    // rather than the lower edge run on past the vertex, which drew spans far outside the triangle.
    TriangleSide left{}, right{};
    left.Count = right.Count = 1;
    const bool sharedRow = std::trunc(T.y) == std::trunc(M.y) || std::trunc(M.y) == std::trunc(Bo.y);
    bool middleLeft;
    if (sharedRow) {
        middleLeft = (static_cast<double>(M.x) - T.x) * (static_cast<double>(Bo.y) - T.y) <
                     (static_cast<double>(Bo.x) - T.x) * (static_cast<double>(M.y) - T.y);
    } else {
        const float sTB = (Bo.x - T.x) / (Bo.y - T.y);
        const float sTM = (M.x - T.x) / (M.y - T.y);
        middleLeft = sTB > sTM;
    }
    TriangleSide& bent = middleLeft ? left : right;
    TriangleSide& straight = middleLeft ? right : left;
    straight.Segment[0] = Segment(T.x, T.y, Bo.x, Bo.y);
    bent.Segment[0] = Segment(T.x, T.y, M.x, M.y);
    // The lower part of a right side starts one pixel right of the middle vertex, in a triangle
    // over three rows.
    const float mx = middleLeft || sharedRow ? M.x : M.x + 1.0f;
    bent.Segment[1] = Segment(mx, M.y, Bo.x, Bo.y);
    bent.Count = 2;
    bent.SecondFrom = Fix18(M.y);

    struct SideWalk {
        const TriangleSide* Side;
        int At;
        // Stepped from the segment's first row, or, when the position or the step reaches the
        // side limit (a vertex billions of pixels out, as projection gives for w near 0), placed
        // afresh at every row: stepping would run past 64 bits, and stepping from a clamped
        // position would bring the side back into view rows too early. Such a side is in view on
        // one row at most.
        bool Far;
        int64_t X, Step;
        void Enter(int at, int64_t row) {
            At = at;
            X = SegmentX(Side->Segment[at], row);
            Step = Fix18(Side->Segment[at].Slope);
            Far = X <= -kSideLimit || X >= kSideLimit || Step <= -kSideLimit || Step >= kSideLimit;
        }
        void MoveTo(int64_t row) {
            if (Far) X = SegmentX(Side->Segment[At], row);
            else X += Step;
        }
        bool BelowBend(int64_t row) const { return Side->Count > 1 && row * 262144 + 131072 >= Side->SecondFrom; }
        // A first row at or below the bend starts on the lower segment: the upper one may have no
        // row at all (its ends level, its slope infinite).
        void Start(int64_t row) { Enter(BelowBend(row) ? 1 : 0, row); }
        void AtRow(int64_t row) {
            if (At == 0 && BelowBend(row)) Enter(1, row);
        }
    };
    SideWalk l{&left, 0, false, 0, 0}, r{&right, 0, false, 0, 0};
    l.Start(first);
    r.Start(first);
    for (int k = 0; k < rows; k++) {
        const int64_t row = first + k;
        if (k > 0) l.MoveTo(row), r.MoveTo(row);
        l.AtRow(row);
        r.AtRow(row);
        // pixels whose centres c lie in xl < c <= xr: floors, so that a side left of column 0's
        // centre leaves that column out
        int64_t x = (l.X + 131072) >> 18;
        int64_t length = ((r.X - 131072) >> 18) - x + 1;
        if (x < clip.left) length -= clip.left - x, x = clip.left;
        if (x + length > clip.right) length = clip.right - x;
        if (length <= 0) length = 0;
        g_PolygonSpanTable.Entry[k] = {static_cast<int32_t>(x), static_cast<int32_t>(length)};
    }
    ps->Rows = rows;
    ps->DestRow += static_cast<std::ptrdiff_t>(first) * ps->DestPitch;
    if (ps->ZRow) ps->ZRow += static_cast<std::ptrdiff_t>(first) * ps->ZPitch;
    return true;
}

// ---- span walk ------------------------------------------------------------------------------

// A depth in 8.24 as a 16-bit Z value: depths from 1 up store the farthest value rather than wrap
// round to 0, which would pass every test; depths below 0 store the nearest.
inline uint32_t DepthToZ(int32_t depth) {
    const int32_t z = depth >> 8;
    return z < 0 ? 0 : (z > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(z));
}

inline uint32_t ClampColour(int32_t fixed) {
    const int32_t c = fixed / 16384;
    return c < 0 ? 0 : (c > 255 ? 255 : static_cast<uint32_t>(c));
}

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans, bool Shaded>
void WalkPolygon(const PolygonSetup& ps, const TexelSource& ts) {
    using Pixel = typename F::Pixel;
    uint8_t* destRow = ps.DestRow;
    uint8_t* zRow = ps.ZRow;
    const int zWrite = ps.ZWrite;
    const uint32_t tw = ps.TextureWidth, th = ps.TextureHeight;
    constexpr int count = Shaded ? kQuantities : kDepth + 1;
    uint32_t row[kQuantities], gx[kQuantities];
    for (int k = 0; k < count; k++) row[k] = ps.Q[k].Row, gx[k] = ps.Q[k].Gx;
    for (int r = 0; r < ps.Rows; r++) {
        const PolygonSpan span = g_PolygonSpanTable.Entry[r];
        if (span.Length > 0) {
            uint32_t q[kQuantities];
            for (int k = 0; k < count; k++)
                q[k] = row[k] + gx[k] * static_cast<uint32_t>(span.X) + static_cast<uint32_t>(static_cast<int32_t>(gx[k]) / 2);
            Pixel* d = reinterpret_cast<Pixel*>(destRow) + span.X;
            uint16_t* z = zRow ? reinterpret_cast<uint16_t*>(zRow) + span.X : nullptr;
            if (q[kRhw] != 0) {
                for (int i = 0; i < span.Length; i++, d++) {
                    const int32_t rhw = static_cast<int32_t>(q[kRhw]);
                    // w at or beyond infinity: an edge pixel extrapolated past a vertex's w
                    if (rhw > 0) {
                        bool drawn = true;
                        if (z) {
                            const uint32_t depth = DepthToZ(static_cast<int32_t>(q[kDepth]));
                            if (depth > z[i]) drawn = false;
                            else if (zWrite) z[i] = static_cast<uint16_t>(depth);
                        }
                        if (drawn) {
                            const uint32_t w8 = static_cast<uint32_t>(0x20000000 / rhw);
                            const uint32_t tx = (static_cast<uint32_t>(static_cast<int32_t>(q[kUq]) >> 10) * tw * w8) >> 19;
                            const uint32_t ty = (static_cast<uint32_t>(static_cast<int32_t>(q[kVq]) >> 10) * th * w8) >> 19;
                            if (tx < tw && ty < th) {
                                if constexpr (Shaded) {
                                    const VertexShade shade = {{ClampColour(static_cast<int32_t>(q[kBlue])),
                                                                ClampColour(static_cast<int32_t>(q[kGreen])),
                                                                ClampColour(static_cast<int32_t>(q[kRed]))},
                                                               ClampColour(static_cast<int32_t>(q[kAlpha]))};
                                    DrawShadedTexel<F, Kind, Mode, Graph, Trans>(ts, tx, ty, shade, d);
                                } else {
                                    DrawTexel<F, Kind, Mode, Graph, Bright, Trans>(ts, tx, ty, d);
                                }
                            }
                        }
                    }
                    for (int k = 0; k < count; k++) q[k] += gx[k];
                }
            }
        }
        for (int k = 0; k < count; k++) row[k] += ps.Q[k].Gy;
        destRow += ps.DestPitch;
        if (zRow) zRow += ps.ZPitch;
    }
}

using PolygonLoop = void (*)(const PolygonSetup& ps, const TexelSource& ts);

PolygonLoop SelectPolygonLoop(int format, SourceKind kind, int mode, bool graph, bool bright, bool trans, bool shaded) {
    PolygonLoop fn = nullptr;
    WithFormat(format, [&](auto f) {
        WithSourceKind(kind, [&](auto k) {
            WithDrawnMode(mode, [&](auto m) {
                WithBool(graph, [&](auto g) {
                    WithBool(trans, [&](auto t) {
                        using Fmt = decltype(f);
                        constexpr SourceKind K = decltype(k)::value;
                        constexpr int Mode = decltype(m)::value;
                        constexpr bool G = decltype(g)::value, T = decltype(t)::value;
                        if (shaded) {
                            fn = WalkPolygon<Fmt, K, Mode, G, false, T, true>;
                        } else {
                            WithBool(bright, [&](auto b) { fn = WalkPolygon<Fmt, K, Mode, G, decltype(b)::value, T, false>; });
                        }
                    });
                });
            });
        });
    });
    return fn;
}

// The blend mode drawn, or -1 for nothing. With vertex colours the parameter is not read; without,
// as in the other transformed kernels (a palette texture still subtracts at parameter 0, by an
// amount of 0, which still changes the pixel's lowest bits).
int PolygonBlendMode(const MemImgBody* texture, bool shaded) {
    const int mode = g_DrawState.BlendMode;
    if (shaded) return mode < 0 || mode > 11 || (mode >= 5 && mode <= 9) ? -1 : mode;
    return TransformedBlendMode(texture);
}

void DrawTriangle(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                  const MEMIMG* blendGraph, int zWrite, int vertexColour) {
    const MemImgBody* db = dst->Body;
    const MemImgBody* tb = texture->Body;
    if (tb->MemImgFormat != db->MemImgFormat) return;
    if (db->PaletteFlag || db->AlphaFlag) return;
    if (db->MemImgFormat != kMemImgRgb565 && db->MemImgFormat != kMemImgXrgb8888) return;
    // The blend graph is read at texel positions with no bounds of its own.
    if (blendGraph && (blendGraph->Width < texture->Width || blendGraph->Height < texture->Height)) return;

    const bool shaded = vertexColour != 0;
    const SourceKind kind = SourceKindOf(tb);
    const int mode = PolygonBlendMode(tb, shaded);
    if (mode < 0) return;
    const PolygonLoop loop = SelectPolygonLoop(db->MemImgFormat, kind, mode, blendGraph != nullptr,
                                               !IsWhiteBright(g_DrawState.DrawBright), trans != 0, shaded);
    if (!loop) return;

    const RECT clip = KernelClipArea(dst);
    if (IsEmptyRect(clip)) return;
    PolygonSetup ps;
    ps.DestRow = dst->Pixels;
    ps.DestPitch = db->Pitch;
    ps.ZRow = zImage ? zImage->Pixels : nullptr;
    ps.ZPitch = zImage ? zImage->Body->Pitch : 0;
    ps.ZWrite = zWrite;
    ps.TextureWidth = static_cast<uint32_t>(texture->Width);
    ps.TextureHeight = static_cast<uint32_t>(texture->Height);
    const TexelSource ts = {texture->Pixels, tb->Pitch, blendGraph ? blendGraph->Pixels : nullptr,
                            blendGraph ? blendGraph->Body->Pitch : 0, tb->TransColor, tb->Palette, MakeBlendContext()};

    const int busy = g_PolygonSpanTable.InUse.exchange(1);
    assert(busy == 0 && "RasterPolygonMemImg called from two threads at once");
    (void)busy;
    if (SetUpPolygon(vertices, clip, &ps)) loop(ps, ts);
    g_PolygonSpanTable.InUse.store(0);
}

void DrawPolygon(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                 const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip, int clipLevel) {
    for (int i = 0; i < 3; i++)
        if (!IsFiniteVertex(vertices[i]) || !(vertices[i].rhw > 0.0f)) return;
    if (zClip == 1 && DrawDepthClipped(dst, zImage, texture, vertices, trans, blendGraph, pieceZWrite, vertexColour, clipLevel))
        return;
    if (zImage && (zImage->Width != dst->Width || zImage->Height != dst->Height)) return;
    if (texture) {
        DrawTriangle(dst, zImage, texture, vertices, trans, blendGraph, zWrite, vertexColour);
        return;
    }
    MEMIMG white;
    MemFill(&white, 0, sizeof white);
    if (CreateMemImg(&white, 8, 8, -1, 0, dst->Body->MemImgFormat, 0, 0, 0, nullptr) != 0) return;
    FillMemImg(&white, nullptr, 0xFFFFFFFF);
    DrawTriangle(dst, zImage, &white, vertices, trans, blendGraph, zWrite, vertexColour);
    ReleaseMemImg(&white);
}

}  // namespace

void RasterPolygonMemImg(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                         const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip) {
    DrawPolygon(dst, zImage, texture, vertices, trans, blendGraph, zWrite, pieceZWrite, vertexColour, zClip, 0);
}
