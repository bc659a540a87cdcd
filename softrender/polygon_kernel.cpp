// RasterPolygonMemImg: the vertex checks, the cut to depths 0..1 and the fan of pieces, the temporary
// white texture, the set-up of the interpolation equations and the span table, the walk over the
// spans with one perspective division per pixel, and the choice of one span loop per combination of
// format, texture kind, blend mode, blend graph, brightness, transparency and vertex colour (the
// pixel stages are texel_pixel.h). State: g_PolygonSpanTable.
//
// Fixed point: rhw and u, v times rhw in 6.26, depth in 8.24, colours in 18.14, all interpolated with
// 32-bit wrapping additions. rhw reaches the sign bit of 6.26 at 32: a triangle with a vertex at 32
// or more (close up), or one whose pixels would reach 32 through the rounding of its gradients, has
// its rhw, u rhw and v rhw scaled by one power of two, which leaves every quotient u = (u rhw) / rhw
// as it was, and the others are drawn as they always were. Side
// positions in 14.18, carried in 64 bits so that vertices far off the image cannot wrap them. Each row places its two sides afresh, in double, from the end of each edge
// nearer the row: a vertex far out then shifts nothing, and an edge that two triangles share (the
// pieces of a cut one, or neighbours in a vertex list) falls on the same position in both, so that
// its pixels go to exactly one of them. Origin values (a quantity at screen position 0, 0) are
// wrapped into 32 bits rather than clamped: the additions wrap back to the exact values at the
// pixels, which lie between the vertices' values (the half steps to a row's or pixel's centre are
// halves of the unwrapped steps). The perspective division knows w to 32 fraction bits.
#include "softrender/polygon_kernel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include "base/strutil.h"
#include "softrender/kernel_frame.h"
#include "softrender/texel_pixel.h"

namespace {

constexpr int kSpanTableRows = 4096;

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
    uint32_t Gx;      // per pixel
    uint32_t HalfGx;  // half of Gx before its wrap into 32 bits, truncated toward zero
    uint32_t Gy;      // per row
    uint32_t Row;     // at screen x 0 on the current row's centre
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

// A value times scale, truncated toward zero, in 64 bits; 0 for values too large to mean anything
// (and for NaN).
int64_t ToFixed(double value, double scale) {
    const double v = value * scale;
    if (!(v > -9.0e18 && v < 9.0e18)) return 0;
    return static_cast<int64_t>(v);
}

// Wrapped into 32 bits: the sums of wrapped values still come out right modulo 2^32, so values
// beyond the fixed-point range (a steep gradient, an origin far from the vertices) step to the exact
// values at the pixels. A quotient does not: halves are taken before the wrap.
uint32_t Wrap(int64_t fixed) { return static_cast<uint32_t>(static_cast<uint64_t>(fixed)); }

// Side positions are held within 2^50 in 14.18 (2^32 pixels, far beyond any image).
constexpr int64_t kSideLimit = int64_t{1} << 50;

// A position in 14.18, truncated toward zero; clamped to the side limit (NaN to its far left).
int64_t Fix18(double value) {
    const double v = value * 262144.0;
    if (!(v > -static_cast<double>(kSideLimit))) return -kSideLimit;
    if (!(v < static_cast<double>(kSideLimit))) return kSideLimit;
    return static_cast<int64_t>(v);
}

// A triangle less than 1.1 pixels wide or high draws nothing.
bool TooSmall(const ImageVertex* v) {
    const auto [minX, maxX] = std::minmax({v[0].x, v[1].x, v[2].x});
    const auto [minY, maxY] = std::minmax({v[0].y, v[1].y, v[2].y});
    return maxY - minY < 1.1 || maxX - minX < 1.1;
}

bool IsFiniteVertex(const ImageVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v);
}

// ---- depth clipping -------------------------------------------------------------------------

// A vertex of the cut in homogeneous form (x, y and z multiplied by w), in double. Origin: the index
// of the vertex it copies, or kMadeFar / kMadeNear for one made on depth 1 or depth 0.
enum { kMadeFar = -1, kMadeNear = -2 };
struct ClipVertex {
    double X, Y, Z, W, U, V;
    uint32_t Diffuse;
    int Origin;
};

// Distance inside the plane, in homogeneous terms (negative outside): w - z' for depth 1, z' for
// depth 0. z' = z w compares with w as z with 1, so a vertex is outside exactly when its depth is.
double PlaneDistance(const ClipVertex& h, bool farPlane) { return farPlane ? h.W - h.Z : h.Z; }

// The point at t from a to b; the colour bytes move by an 8-bit step of t, floored.
ClipVertex Intersection(const ClipVertex& a, const ClipVertex& b, double t, bool farPlane) {
    ClipVertex n;
    n.X = a.X + (b.X - a.X) * t;
    n.Y = a.Y + (b.Y - a.Y) * t;
    n.W = a.W + (b.W - a.W) * t;
    n.Z = farPlane ? n.W : 0.0;  // on the plane exactly, whatever the rounding
    n.U = a.U + (b.U - a.U) * t;
    n.V = a.V + (b.V - a.V) * t;
    const int32_t t8 = DoubleToInt(t * 255.0);
    n.Diffuse = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = static_cast<int32_t>((a.Diffuse >> shift) & 0xFF);
        const int32_t cb = static_cast<int32_t>((b.Diffuse >> shift) & 0xFF);
        n.Diffuse |= static_cast<uint32_t>(((cb - ca) * t8 + ca * 256) >> 8 & 0xFF) << shift;
    }
    n.Origin = farPlane ? kMadeFar : kMadeNear;
    return n;
}

// One pass of the cut of a closed polygon of n vertices: against depth 1 (far) or 0. t comes from
// the homogeneous distances, so the new vertex lies on the plane in screen space too, however w
// differs between the ends. Its ends are taken in the same order whichever way the edge runs (for
// depth 1 from the inside end, for depth 0 from the outside end), so two triangles cutting their
// shared edge make the same vertex. Returns the number of vertices written to out (at most n + 1).
int ClipPolygon(const ClipVertex* in, int n, bool farPlane, ClipVertex* out) {
    int m = 0;
    for (int i = 0; i < n; i++) {
        const ClipVertex& p = in[i];
        const ClipVertex& q = in[i + 1 < n ? i + 1 : 0];
        const bool po = PlaneDistance(p, farPlane) < 0.0, qo = PlaneDistance(q, farPlane) < 0.0;
        if (!po) out[m++] = p;
        if (po == qo) continue;
        const ClipVertex& a = po == !farPlane ? p : q;
        const ClipVertex& b = po == !farPlane ? q : p;
        const double da = PlaneDistance(a, farPlane), db = PlaneDistance(b, farPlane);
        out[m++] = Intersection(a, b, da / (da - db), farPlane);
    }
    return m;
}

void DrawPolygon(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                 const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip, bool piece);

// Draws the part of the triangle between depths 0 and 1 as a fan of pieces; false when no vertex
// lies outside that range (the triangle is to be drawn whole). A triangle reaching past both ends
// of the range keeps the part between them; only one wholly beyond one end draws nothing.
bool DrawDepthClipped(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                      const MEMIMG* blendGraph, int pieceZWrite, int vertexColour) {
    int below = 0, above = 0;
    for (int i = 0; i < 3; i++) {
        if (vertices[i].z < 0.0f) below++;
        if (vertices[i].z > 1.0f) above++;
    }
    if (below + above == 0) return false;
    if (below == 3 || above == 3) return true;
    // The size test is the whole triangle's: a piece may be thinner (a sliver between the cut and a
    // vertex, or all pieces of a low triangle) and still hold pixels of it.
    if (TooSmall(vertices)) return true;

    // A triangle cut by both planes keeps at most 5 vertices; each pass adds at most one.
    ClipVertex first[7], second[7];
    for (int i = 0; i < 3; i++) {
        const ImageVertex& v = vertices[i];
        const double w = 1.0 / static_cast<double>(v.rhw);
        first[i] = {v.x * w, v.y * w, v.z * w, w, v.u, v.v, v.Diffuse, i};
    }
    const int afterFar = ClipPolygon(first, 3, true, second);
    const int count = ClipPolygon(second, afterFar, false, first);

    // Back to screen form. The triangle's own vertices are taken as given, so that pieces meet
    // the neighbours of the triangle on the same points; the new ones get depth 1 or 0 exactly,
    // so that no piece reaches outside the range and none needs cutting again.
    ImageVertex screen[7];
    for (int i = 0; i < count; i++) {
        const ClipVertex& h = first[i];
        if (h.Origin >= 0) {
            screen[i] = vertices[h.Origin];
            continue;
        }
        const double rhw = 1.0 / h.W;
        screen[i] = {static_cast<float>(h.X * rhw), static_cast<float>(h.Y * rhw), h.Origin == kMadeFar ? 1.0f : 0.0f,
                     static_cast<float>(rhw), h.Diffuse, static_cast<float>(h.U), static_cast<float>(h.V)};
    }

    // The pieces keep the caller's vertex-colour flag: with vertex colours forced on, a triangle
    // that crosses depth 0 or 1 would be tinted by its diffuse colours, and so look different from
    // the same triangle drawn uncut. They write depths as the caller asked for pieces.
    for (int i = 2; i < count; i++) {
        // (P0, P1, P2), then (Pi, P0, Pi-1)
        const ImageVertex piece[3] = {screen[i == 2 ? 0 : i], screen[i == 2 ? 1 : 0], screen[i == 2 ? 2 : i - 1]};
        DrawPolygon(dst, zImage, texture, piece, trans, blendGraph, pieceZWrite, pieceZWrite, vertexColour, 0, true);
    }
    return true;
}

// ---- set-up ---------------------------------------------------------------------------------

// An edge of the triangle from its upper end to its lower end, with its change of x per unit of y in
// double (a single-precision slope, multiplied by the distance to a vertex far out, moved the edge
// by many pixels).
struct TriangleEdge {
    double X0, Y0, X1, Y1, Slope;
};

TriangleEdge Edge(const ImageVertex& upper, const ImageVertex& lower) {
    return {upper.x, upper.y, lower.x, lower.y,
            (static_cast<double>(lower.x) - upper.x) / (static_cast<double>(lower.y) - upper.y)};
}

// x of the edge at height y in 14.18, placed from the end nearer y: the slope's rounding then counts
// only over that distance, and the same edge gives the same x in every triangle that has it.
int64_t EdgeX(const TriangleEdge& e, double y) {
    return Fix18(y - e.Y0 <= e.Y1 - y ? e.X0 + (y - e.Y0) * e.Slope : e.X1 + (y - e.Y1) * e.Slope);
}

// The value of every quantity at a vertex before its fixed-point scale, rhw and u, v times rhw
// multiplied by rhwScale, a power of two. The products are exact in double, so that they round to
// the float that a float product gives, and the power of two is applied before that rounding: u rhw
// far above the float range (rhw near its top) scales back into it.
void VertexQuantities(const ImageVertex& v, double rhwScale, double q[kQuantities]) {
    q[kRhw] = static_cast<double>(v.rhw) * rhwScale;
    q[kUq] = static_cast<float>(static_cast<double>(v.u) * v.rhw * rhwScale);
    q[kVq] = static_cast<float>(static_cast<double>(v.v) * v.rhw * rhwScale);
    q[kDepth] = v.z;
    q[kRed] = (v.Diffuse >> 16) & 0xFF;
    q[kGreen] = (v.Diffuse >> 8) & 0xFF;
    q[kBlue] = v.Diffuse & 0xFF;
    q[kAlpha] = v.Diffuse >> 24;
}

// The cross product of b - a and c - a (twice the signed area), taken at the corner opposite the
// longest side: the same value from any corner, but there the rounding of the differences matters
// least. Taken at a corner next to a vertex far out, it can lose every digit, and a triangle was
// dropped as flat or its sides swapped.
double Cross(const ImageVertex& a, const ImageVertex& b, const ImageVertex& c) {
    auto cross = [](const ImageVertex& o, const ImageVertex& p, const ImageVertex& q) {
        return (static_cast<double>(p.x) - o.x) * (static_cast<double>(q.y) - o.y) -
               (static_cast<double>(p.y) - o.y) * (static_cast<double>(q.x) - o.x);
    };
    auto length2 = [](const ImageVertex& p, const ImageVertex& q) {
        const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
        return dx * dx + dy * dy;
    };
    const double opposite[3] = {length2(b, c), length2(c, a), length2(a, b)};
    if (opposite[0] >= opposite[1] && opposite[0] >= opposite[2]) return cross(a, b, c);
    return opposite[1] >= opposite[2] ? cross(b, c, a) : cross(c, a, b);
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

// The power of two that brings the largest vertex rhw below 32, the top of 6.26: 1 below 32, so
// that such triangles keep every bit; above, rhw lands in 16..32 and keeps 26 bits after its
// leading one. Products with it are exact: a float times it stays far inside the double range.
double RhwScale(float largestRhw) {
    if (largestRhw < 32.0f) return 1.0;
    int exponent = 0;
    std::frexp(largestRhw, &exponent);  // largestRhw < 2^exponent
    return std::ldexp(1.0, 5 - exponent);
}

// A quantity's gradients and origin value in fixed point, before their wrap into 32 bits.
struct FixedPlane {
    int64_t Gx, Gy, Origin;
};

// Beyond one halving for the rounding, the rest are for pixels extrapolated far past the vertices
// on a triangle thinner than a pixel; four keep rhw at least 1 at the largest vertex.
constexpr int kMostRhwHalvings = 4;

// Whether rhw would reach 2^31 (32 in 6.26, the sign bit) at a pixel of the span table's rows: the
// walk's values, unwrapped, at both ends of every span (in between they lie between the two).
bool ReachesRhwTop(const FixedPlane& p, int64_t first, int rows) {
    const uint64_t gx = static_cast<uint64_t>(p.Gx), gy = static_cast<uint64_t>(p.Gy);
    const uint64_t halfGx = static_cast<uint64_t>(p.Gx / 2), halfGy = static_cast<uint64_t>(p.Gy / 2);
    for (int k = 0; k < rows; k++) {
        const PolygonSpan span = g_PolygonSpanTable.Entry[k];
        if (span.Length <= 0) continue;
        const uint64_t row = gy * static_cast<uint64_t>(first + k) + static_cast<uint64_t>(p.Origin) + halfGy;
        const uint64_t left = row + gx * static_cast<uint64_t>(span.X) + halfGx;
        const uint64_t right = left + gx * static_cast<uint64_t>(span.Length - 1);
        if (static_cast<int64_t>(left) >= (int64_t{1} << 31) || static_cast<int64_t>(right) >= (int64_t{1} << 31)) return true;
    }
    return false;
}

// Fills g_PolygonSpanTable and the equations; false when the triangle draws nothing.
bool SetUpPolygon(const ImageVertex* v, const RECT& clip, bool piece, PolygonSetup* ps) {
    int px[3] = {0, 1, 2}, py[3] = {0, 1, 2}, pz[3] = {0, 1, 2};
    SortBy(px, v, &ImageVertex::x);
    SortBy(py, v, &ImageVertex::y);
    SortBy(pz, v, &ImageVertex::z);
    const ImageVertex &P1 = v[px[0]], &P2 = v[px[1]], &P3 = v[px[2]];
    const ImageVertex &T = v[py[0]], &M = v[py[1]], &Bo = v[py[2]];

    if (static_cast<float>(clip.left) > P3.x || static_cast<float>(clip.right) <= P1.x) return false;
    if (static_cast<float>(clip.top) > Bo.y || static_cast<float>(clip.bottom) <= T.y) return false;
    if (v[pz[2]].z < 0.0f || v[pz[0]].z >= 1.0f) return false;
    if (!piece && TooSmall(v)) return false;

    const double ex1 = static_cast<double>(P2.x) - P1.x, ey1 = static_cast<double>(P2.y) - P1.y;
    const double ex2 = static_cast<double>(P3.x) - P1.x, ey2 = static_cast<double>(P3.y) - P1.y;
    const double det = Cross(P1, P2, P3);
    if (det == 0.0) return false;
    const double inv = 1.0 / det;
    // rhw and u, v times rhw at the scale the largest vertex rhw asks for
    double rhwScale = RhwScale(std::max({P1.rhw, P2.rhw, P3.rhw}));
    FixedPlane rhwPlane = {};
    double q1[kQuantities], q2[kQuantities], q3[kQuantities];
    VertexQuantities(P1, rhwScale, q1);
    VertexQuantities(P2, rhwScale, q2);
    VertexQuantities(P3, rhwScale, q3);

    // Rows whose centres lie from the top vertex's height (included) to the bottom one's (excluded),
    // inside the clip: a level edge two triangles share on a row's centres gives that row to the
    // lower one, where it would otherwise be left out of both. In 64 bits: below row 8192 the top's
    // 14.18 position passes the int range.
    int64_t first = (Fix18(T.y) + 131071) >> 18;
    if (clip.top > first) first = clip.top;
    int64_t limit = Fix18(Bo.y);
    if (static_cast<int64_t>(clip.bottom) * 262144 < limit) limit = static_cast<int64_t>(clip.bottom) * 262144;
    int rows = 0;
    while (rows < kSpanTableRows && (first + rows) * 262144 + 131072 < limit) rows++;
    if (rows == 0) return false;

    // The two sides: the one through the middle vertex bends there, the other runs from top to
    // bottom. The middle vertex's side is told by where it lies from the long edge (a thin triangle
    // can have its middle vertex right of the top and yet left of the long edge). Each side holds
    // the pixels whose centres c lie in xl < c <= xr, so an edge two triangles share gives its
    // pixels to exactly one of them.
    const bool middleLeft = Cross(T, Bo, M) > 0.0;
    const TriangleEdge longEdge = Edge(T, Bo), upperEdge = Edge(T, M), lowerEdge = Edge(M, Bo);
    for (int k = 0; k < rows; k++) {
        const double yc = static_cast<double>(first + k) + 0.5;
        const TriangleEdge& bent = yc < M.y ? upperEdge : lowerEdge;
        const int64_t xl = EdgeX(middleLeft ? bent : longEdge, yc), xr = EdgeX(middleLeft ? longEdge : bent, yc);
        // floors, so that a side left of column 0's centre leaves that column out
        int64_t x = (xl + 131072) >> 18;
        int64_t length = ((xr - 131072) >> 18) - x + 1;
        if (x < clip.left) length -= clip.left - x, x = clip.left;
        if (x + length > clip.right) length = clip.right - x;
        if (length <= 0) length = 0;
        g_PolygonSpanTable.Entry[k] = {static_cast<int32_t>(x), static_cast<int32_t>(length)};
    }
    // The equations, in fixed point. Those of rhw and u, v times rhw are made again at half the scale
    // while rhw would reach the top of 6.26 at a pixel: the vertices can lie just below it, and the
    // pixels take their values through rounded gradients, or lie a little outside the exact
    // triangle. A triangle whose pixels all stay below keeps its first scale, bit for bit.
    for (int halvings = 0;; halvings++) {
        for (int k = halvings ? kRhw : 0; k < (halvings ? kVq + 1 : kQuantities); k++) {
            const double d1 = q2[k] - q1[k], d2 = q3[k] - q1[k];
            const float gx = static_cast<float>((d1 * ey2 - d2 * ey1) * inv);
            const float gy = static_cast<float>((d2 * ex1 - d1 * ex2) * inv);
            const float q0 = static_cast<float>(q1[k] - static_cast<double>(gx) * P1.x - static_cast<double>(gy) * P1.y);
            const int64_t fx = ToFixed(gx, kQuantityScale[k]), fy = ToFixed(gy, kQuantityScale[k]);
            Interpolant& q = ps->Q[k];
            q.Gx = Wrap(fx);
            q.HalfGx = Wrap(fx / 2);
            q.Gy = Wrap(fy);
            // on the first row's centre
            q.Row = q.Gy * static_cast<uint32_t>(first) + Wrap(ToFixed(q0, kQuantityScale[k])) + Wrap(fy / 2);
            if (k == kRhw) rhwPlane = {fx, fy, ToFixed(q0, kQuantityScale[k])};
        }
        if (halvings == kMostRhwHalvings || !ReachesRhwTop(rhwPlane, first, rows)) break;
        rhwScale *= 0.5;
        VertexQuantities(P1, rhwScale, q1);
        VertexQuantities(P2, rhwScale, q2);
        VertexQuantities(P3, rhwScale, q3);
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

// w = 1 / rhw with 32 fraction bits: floor(2^58 / rhw) for rhw in 6.26 above 0. An integer
// division, so that every build samples the same texels: a double's quotient rounds differently
// with the FPU in use (an x87 keeps extended precision, or single precision once a 3D device has
// set it so), and checking it against its remainder cost more than the division saves.
inline uint64_t InverseRhw(int32_t rhw) { return (uint64_t{1} << 58) / static_cast<uint32_t>(rhw); }

// The texel of a coordinate times rhw (6.26, 0 <= uq < rhw) across size texels, with w from
// InverseRhw: u = (uq in 16.16) times w in 0.32, below 1 as uq is below rhw, so the texel is below
// size. w to 32 fraction bits lets a texture close up (rhw far above 1) reach every texel; at rhw 1
// this is (uq >> 10) * size >> 16, whatever size.
inline uint32_t TexelOf(uint32_t uq, uint64_t w, uint32_t size) {
    const uint64_t u32 = (uint64_t{uq >> 10} * w) >> 16;
    return static_cast<uint32_t>((u32 * size) >> 32);
}

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans, bool Shaded>
void WalkPolygon(const PolygonSetup& ps, const TexelSource& ts) {
    using Pixel = typename F::Pixel;
    uint8_t* destRow = ps.DestRow;
    uint8_t* zRow = ps.ZRow;
    const int zWrite = ps.ZWrite;
    const uint32_t tw = ps.TextureWidth, th = ps.TextureHeight;
    constexpr int count = Shaded ? kQuantities : kDepth + 1;
    uint32_t row[kQuantities], gx[kQuantities], halfGx[kQuantities];
    for (int k = 0; k < count; k++) row[k] = ps.Q[k].Row, gx[k] = ps.Q[k].Gx, halfGx[k] = ps.Q[k].HalfGx;
    for (int r = 0; r < ps.Rows; r++) {
        const PolygonSpan span = g_PolygonSpanTable.Entry[r];
        if (span.Length > 0) {
            uint32_t q[kQuantities];
            for (int k = 0; k < count; k++)
                q[k] = row[k] + gx[k] * static_cast<uint32_t>(span.X) + halfGx[k];  // the first pixel's centre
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
                        // u = (u rhw) / rhw lies in 0..1 exactly when 0 <= u rhw < rhw (negative
                        // values are large unsigned): outside, there is no texel to divide for.
                        if (drawn && q[kUq] < static_cast<uint32_t>(rhw) && q[kVq] < static_cast<uint32_t>(rhw)) {
                            const uint64_t w = InverseRhw(rhw);
                            const uint32_t tx = TexelOf(q[kUq], w, tw), ty = TexelOf(q[kVq], w, th);
                            // false only for a texture without columns or rows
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
                  const MEMIMG* blendGraph, int zWrite, int vertexColour, bool piece) {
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
    if (SetUpPolygon(vertices, clip, piece, &ps)) loop(ps, ts);
    g_PolygonSpanTable.InUse.store(0);
}

void DrawPolygon(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                 const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip, bool piece) {
    for (int i = 0; i < 3; i++)
        if (!IsFiniteVertex(vertices[i]) || !(vertices[i].rhw > 0.0f)) return;
    if (zClip == 1 && DrawDepthClipped(dst, zImage, texture, vertices, trans, blendGraph, pieceZWrite, vertexColour))
        return;
    if (zImage && (zImage->Width != dst->Width || zImage->Height != dst->Height)) return;
    if (texture) {
        DrawTriangle(dst, zImage, texture, vertices, trans, blendGraph, zWrite, vertexColour, piece);
        return;
    }
    MEMIMG white;
    MemFill(&white, 0, sizeof white);
    if (CreateMemImg(&white, 8, 8, -1, 0, dst->Body->MemImgFormat, 0, 0, 0, nullptr) != 0) return;
    FillMemImg(&white, nullptr, 0xFFFFFFFF);
    DrawTriangle(dst, zImage, &white, vertices, trans, blendGraph, zWrite, vertexColour, piece);
    ReleaseMemImg(&white);
}

}  // namespace

void RasterPolygonMemImg(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                         const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip) {
    DrawPolygon(dst, zImage, texture, vertices, trans, blendGraph, zWrite, pieceZWrite, vertexColour, zClip, false);
}
