// The polygon kernel: a reference restated from the drawing rules (the homogeneous cut to depths
// 0..1 and its fan, the interpolation equations evaluated afresh at every pixel, the per-pixel
// perspective division, the Z test and write) with the reference pixel rules, compared with the
// kernel over random triangles and options; the coverage and the texels of random triangles against
// an edge-function rasteriser and exact perspective quotients; the literal examples of the rules;
// the mended faults; a Z-buffered scene drawn in two orders.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/strutil.h"
#include "blend_reference.h"
#include "softrender/polygon_kernel.h"
#include "softrender_fixture.h"

namespace {

// ---- reference ------------------------------------------------------------------------------

struct RefScene {
    ScopedMemImg* dst;
    ScopedMemImg* z;        // null: no Z buffer
    ScopedMemImg* texture;  // never null: the caller passes a white 8 x 8 for none
    ScopedMemImg* graph;    // null: no blend graph
    RefBlend blend;
    RefSource source;
    const uint32_t* palette;
};

// The quantities of a vertex and their fixed-point scales: rhw, u rhw, v rhw, z, red, green, blue, alpha.
constexpr double kScale[8] = {67108864.0, 67108864.0, 67108864.0, 16777216.0, 16384.0, 16384.0, 16384.0, 16384.0};

// In 64 bits; values too large to mean anything give 0. Wrapped into 32 bits, the additions wrap
// back to the values at the pixels; halves are taken before the wrap.
int64_t ToFixed(float value, double scale) {
    const double v = static_cast<double>(value) * scale;
    return std::fabs(v) < 9.0e18 ? static_cast<int64_t>(v) : 0;
}
uint32_t Wrapped(int64_t v) { return static_cast<uint32_t>(v); }

// Side positions and steps in 14.18 are held within 2^50, NaN counting as far left.
constexpr int64_t kSideLimit = int64_t{1} << 50;
int64_t To18(float value) {
    const double v = static_cast<double>(value) * 262144.0;
    if (!(v > -static_cast<double>(kSideLimit))) return -kSideLimit;
    return v < static_cast<double>(kSideLimit) ? static_cast<int64_t>(v) : kSideLimit;
}

int64_t To18d(double value) {
    const double v = value * 262144.0;
    if (!(v > -static_cast<double>(kSideLimit))) return -kSideLimit;
    return v < static_cast<double>(kSideLimit) ? static_cast<int64_t>(v) : kSideLimit;
}

// Twice the signed area, (b - a) x (c - a), worked out at the corner opposite the longest side.
double RefCross(const ImageVertex& a, const ImageVertex& b, const ImageVertex& c) {
    const ImageVertex* v[3] = {&a, &b, &c};
    double longest = -1;
    int at = 0;
    for (int k = 0; k < 3; k++) {
        const ImageVertex &p = *v[(k + 1) % 3], &q = *v[(k + 2) % 3];
        const double l = (double{p.x} - q.x) * (double{p.x} - q.x) + (double{p.y} - q.y) * (double{p.y} - q.y);
        if (l > longest) longest = l, at = k;
    }
    const ImageVertex &o = *v[at], &p = *v[(at + 1) % 3], &q = *v[(at + 2) % 3];
    return (double{p.x} - o.x) * (double{q.y} - o.y) - (double{p.y} - o.y) * (double{q.x} - o.x);
}

// The column of a 14.18 position, rounded down.
int64_t FloorPixel(int64_t v) { return v >= 0 ? v / 262144 : -((-v + 262143) / 262144); }

void RefTriangle(const RefScene& sc, const ImageVertex* v, int zWrite, int shaded, bool piece) {
    const MEMIMG* dst = &sc.dst->img;
    if (sc.z && (sc.z->img.Width != dst->Width || sc.z->img.Height != dst->Height)) return;
    const MEMIMG* tex = &sc.texture->img;
    if (tex->Body->MemImgFormat != dst->Body->MemImgFormat) return;
    if (sc.graph && (sc.graph->img.Width < tex->Width || sc.graph->img.Height < tex->Height)) return;
    const int mode = sc.blend.Mode, p = sc.blend.Param;
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return;
    if (!shaded && p == 0 && (mode == 1 || mode == 2 || (mode == 3 && sc.source.Kind != kRefPalette))) return;

    const RECT area = g_DrawState.DrawArea;
    const int64_t left = std::max<int64_t>(area.left, 0), top = std::max<int64_t>(area.top, 0);
    const int64_t right = std::min<int64_t>(area.right, dst->Width), bottom = std::min<int64_t>(area.bottom, dst->Height);
    if (right <= left || bottom <= top) return;

    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y, minZ = v[0].z, maxZ = v[0].z;
    for (int i = 1; i < 3; i++) {
        minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y), maxY = std::max(maxY, v[i].y);
        minZ = std::min(minZ, v[i].z), maxZ = std::max(maxZ, v[i].z);
    }
    if (left > maxX || right <= minX || top > maxY || bottom <= minY || maxZ < 0 || minZ >= 1) return;
    if (!piece && (maxY - minY < 1.1 || maxX - minX < 1.1)) return;

    // vertices by x for the equations, by y for the sides (ties keep the given order)
    auto byKey = [&](float ImageVertex::*key) {
        std::vector<int> o = {0, 1, 2};
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return v[a].*key < v[b].*key; });
        return o;
    };
    const std::vector<int> ox = byKey(&ImageVertex::x), oy = byKey(&ImageVertex::y);
    const ImageVertex &P1 = v[ox[0]], &P2 = v[ox[1]], &P3 = v[ox[2]];
    const ImageVertex &T = v[oy[0]], &M = v[oy[1]], &B = v[oy[2]];
    const double ex1 = double{P2.x} - P1.x, ey1 = double{P2.y} - P1.y, ex2 = double{P3.x} - P1.x, ey2 = double{P3.y} - P1.y;
    const double det = RefCross(P1, P2, P3);
    if (det == 0) return;
    auto quantities = [](const ImageVertex& w, double q[8]) {
        q[0] = w.rhw, q[1] = static_cast<float>(w.u * w.rhw), q[2] = static_cast<float>(w.v * w.rhw), q[3] = w.z;
        q[4] = (w.Diffuse >> 16) & 0xFF, q[5] = (w.Diffuse >> 8) & 0xFF, q[6] = w.Diffuse & 0xFF, q[7] = w.Diffuse >> 24;
    };
    double a1[8], a2[8], a3[8];
    quantities(P1, a1), quantities(P2, a2), quantities(P3, a3);
    int64_t gx[8], gy[8], origin[8];
    for (int k = 0; k < 8; k++) {
        const float fx = static_cast<float>(((a2[k] - a1[k]) * ey2 - (a3[k] - a1[k]) * ey1) * (1 / det));
        const float fy = static_cast<float>(((a3[k] - a1[k]) * ex1 - (a2[k] - a1[k]) * ex2) * (1 / det));
        const float f0 = static_cast<float>(a1[k] - double{fx} * P1.x - double{fy} * P1.y);
        gx[k] = ToFixed(fx, kScale[k]), gy[k] = ToFixed(fy, kScale[k]), origin[k] = ToFixed(f0, kScale[k]);
    }

    // rows whose centres c lie in T.y <= c < B.y
    int64_t first = FloorPixel(To18(T.y) + 131071);
    first = std::max(first, top);
    const int64_t limit = std::min(To18(B.y), bottom * 262144);

    // The side through the middle vertex bends there: the side of the long edge the middle vertex
    // lies on. Each edge is placed at every row from its end nearer the row, with a double slope.
    const bool middleLeft = RefCross(T, B, M) > 0;
    auto edgeX = [](const ImageVertex& a, const ImageVertex& b, double y) {
        const double slope = (double{b.x} - a.x) / (double{b.y} - a.y);
        return To18d(y - a.y <= b.y - y ? a.x + (y - a.y) * slope : b.x + (y - b.y) * slope);
    };
    auto sideX = [&](bool leftSide, int64_t row) {
        const double y = static_cast<double>(row) + 0.5;
        if (leftSide != middleLeft) return edgeX(T, B, y);
        return y < M.y ? edgeX(T, M, y) : edgeX(M, B, y);
    };

    for (int64_t row = first; row * 262144 + 131072 < limit && row - first < 4096; row++) {
        // the pixels whose centres c lie in xl < c <= xr
        int64_t x = FloorPixel(sideX(true, row) + 131072);
        int64_t last = FloorPixel(sideX(false, row) - 131072);
        x = std::max(x, left), last = std::min(last, right - 1);
        // every quantity straight from its equation at this row and column
        auto at = [&](int k, int64_t col) {
            return static_cast<int32_t>(Wrapped(gy[k]) * static_cast<uint32_t>(row) + Wrapped(origin[k]) + Wrapped(gy[k] / 2) +
                                        Wrapped(gx[k]) * static_cast<uint32_t>(col) + Wrapped(gx[k] / 2));
        };
        if (x > last || at(0, x) == 0) continue;
        for (int64_t col = x; col <= last; col++) {
            const int32_t rhw = at(0, col);
            if (rhw <= 0) continue;
            const int px = static_cast<int>(col), py = static_cast<int>(row);
            if (sc.z) {
                const int64_t z16 = std::clamp<int64_t>(at(3, col) >> 8, 0, 0xFFFF);
                if (z16 > sc.z->Get(px, py)) continue;
                if (zWrite) sc.z->Set(px, py, static_cast<uint32_t>(z16));
            }
            // u in 0..1 exactly when 0 <= u rhw < rhw; the texel from w = 2^32 / rhw (to 32 fraction
            // bits, floored) and u rhw in 16.16
            const int32_t uq = at(1, col), vq = at(2, col);
            if (uq < 0 || uq >= rhw || vq < 0 || vq >= rhw) continue;
            const uint64_t w32 = (uint64_t{1} << 58) / static_cast<uint64_t>(rhw);
            const auto texel = [&](int32_t q, int size) {
                return static_cast<uint32_t>(((static_cast<uint64_t>(q >> 10) * w32) >> 16) * static_cast<uint64_t>(size) >> 32);
            };
            const uint32_t tx = texel(uq, tex->Width), ty = texel(vq, tex->Height);
            if (tx >= static_cast<uint32_t>(tex->Width) || ty >= static_cast<uint32_t>(tex->Height)) continue;
            const int itx = static_cast<int>(tx), ity = static_cast<int>(ty);
            const uint32_t raw = sc.texture->Get(itx, ity), g = sc.graph ? sc.graph->Get(itx, ity) : 0;
            const uint32_t d = sc.dst->Get(px, py);
            if (shaded) {
                auto channel = [&](int k) { return std::clamp(at(k, col) / 16384, 0, 255); };
                const int colour[3] = {channel(6), channel(5), channel(4)};
                sc.dst->Set(px, py, RefShadedPixel(sc.blend, sc.source, raw, g, colour, channel(7), d));
            } else {
                sc.dst->Set(px, py, RefImagePixel(sc.blend, sc.source, raw, g, d));
            }
        }
    }
}

// The cut to depths 0..1 in homogeneous vertices, in double: t from the distances to the plane
// (w - z' for depth 1, z' for depth 0), from the inside end for depth 1 and from the outside end for
// depth 0; a new vertex lies on its plane exactly and is marked as made (-1 on depth 1, -2 on 0).
struct RefHomogeneous {
    double x, y, z, w, u, v;
    uint32_t diffuse;
    int origin;
};

std::vector<RefHomogeneous> RefCut(const std::vector<RefHomogeneous>& in, bool farPlane) {
    std::vector<RefHomogeneous> out;
    auto distance = [&](const RefHomogeneous& h) { return farPlane ? h.w - h.z : h.z; };
    for (size_t i = 0; i < in.size(); i++) {
        const RefHomogeneous& p = in[i];
        const RefHomogeneous& q = in[(i + 1) % in.size()];
        const bool po = distance(p) < 0, qo = distance(q) < 0;
        if (!po) out.push_back(p);
        if (po == qo) continue;
        const RefHomogeneous& a = farPlane == !po ? p : q;
        const RefHomogeneous& b = farPlane == !po ? q : p;
        const double t = distance(a) / (distance(a) - distance(b));
        RefHomogeneous n;
        n.x = a.x + (b.x - a.x) * t, n.y = a.y + (b.y - a.y) * t, n.w = a.w + (b.w - a.w) * t;
        n.z = farPlane ? n.w : 0.0, n.u = a.u + (b.u - a.u) * t, n.v = a.v + (b.v - a.v) * t;
        const int t8 = static_cast<int>(t * 255.0);
        n.diffuse = 0;
        for (int k = 0; k < 4; k++) {
            const int ca = (a.diffuse >> (8 * k)) & 0xFF, cb = (b.diffuse >> (8 * k)) & 0xFF;
            n.diffuse |= static_cast<uint32_t>(((cb - ca) * t8 + ca * 256) >> 8 & 0xFF) << (8 * k);
        }
        n.origin = farPlane ? -1 : -2;
        out.push_back(n);
    }
    return out;
}

// A piece of a cut triangle is drawn however thin: the size test is the whole triangle's.
void RefPolygon(const RefScene& sc, const ImageVertex* v, int zWrite, int pieceZWrite, int shaded, int zClip,
                bool piece = false) {
    for (int i = 0; i < 3; i++)
        for (float f : {v[i].x, v[i].y, v[i].z, v[i].rhw, v[i].u, v[i].v})
            if (!std::isfinite(f)) return;
    for (int i = 0; i < 3; i++)
        if (v[i].rhw <= 0) return;
    int below = 0, above = 0;
    for (int i = 0; i < 3; i++) below += v[i].z < 0, above += v[i].z > 1;
    if (zClip != 1 || below + above == 0) return RefTriangle(sc, v, zWrite, shaded, piece);
    if (below == 3 || above == 3) return;
    const auto [minX, maxX] = std::minmax({v[0].x, v[1].x, v[2].x});
    const auto [minY, maxY] = std::minmax({v[0].y, v[1].y, v[2].y});
    if (maxY - minY < 1.1 || maxX - minX < 1.1) return;
    std::vector<RefHomogeneous> poly;
    for (int i = 0; i < 3; i++) {
        const double w = 1.0 / v[i].rhw;
        poly.push_back({v[i].x * w, v[i].y * w, v[i].z * w, w, v[i].u, v[i].v, v[i].Diffuse, i});
    }
    poly = RefCut(RefCut(poly, true), false);
    // the triangle's own vertices as given, the new ones projected back at depth 1 or 0
    std::vector<ImageVertex> screen;
    for (const RefHomogeneous& h : poly) {
        if (h.origin >= 0) {
            screen.push_back(v[h.origin]);
            continue;
        }
        const double rhw = 1.0 / h.w;
        screen.push_back({static_cast<float>(h.x * rhw), static_cast<float>(h.y * rhw), h.origin == -1 ? 1.0f : 0.0f,
                          static_cast<float>(rhw), h.diffuse, static_cast<float>(h.u), static_cast<float>(h.v)});
    }
    for (size_t i = 2; i < screen.size(); i++) {
        const ImageVertex piece[3] = {i == 2 ? screen[0] : screen[i], i == 2 ? screen[1] : screen[0],
                                      i == 2 ? screen[2] : screen[i - 1]};
        RefPolygon(sc, piece, pieceZWrite, pieceZWrite, shaded, 0, true);
    }
}

// ---- random comparison ----------------------------------------------------------------------

struct PolyCase {
    int format, kind, mode, shaded;  // kind -1: no texture
};

std::string Describe(const PolyCase& c, const ImageVertex* v, int extra[6]) {
    std::string s = "format " + std::to_string(c.format) + " kind " + std::to_string(c.kind) + " mode " +
                    std::to_string(c.mode) + " shaded " + std::to_string(c.shaded) + " graph " + std::to_string(extra[0]) +
                    " trans " + std::to_string(extra[1]) + " zbuf " + std::to_string(extra[2]) + " zwrite " +
                    std::to_string(extra[3]) + " piece " + std::to_string(extra[4]) + " zclip " + std::to_string(extra[5]) +
                    " vertices";
    for (int i = 0; i < 3; i++) {
        char buf[160];
        std::snprintf(buf, sizeof buf, " (%a,%a z %a rhw %a uv %a,%a c %08x)", double{v[i].x}, double{v[i].y}, double{v[i].z},
                      double{v[i].rhw}, double{v[i].u}, double{v[i].v}, v[i].Diffuse);
        s += buf;
    }
    return s;
}

void RandomVertices(std::mt19937& rng, int dw, int dh, ImageVertex* v) {
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 3; i++) {
        v[i].x = real(-4, dw + 4), v[i].y = real(-4, dh + 4);
        v[i].z = pick(4) ? real(-0.6, 1.6) : static_cast<float>(pick(2));
        v[i].rhw = pick(6) ? real(0.2, 4) : real(0.001, 0.05);
        v[i].u = real(-0.3, 1.3), v[i].v = real(-0.3, 1.3);
        v[i].Diffuse = static_cast<uint32_t>(rng());
        if (pick(3) == 0) v[i].x = std::round(v[i].x), v[i].y = std::round(v[i].y) + (pick(2) ? 0.5f : 0.0f);
    }
    switch (pick(12)) {
        case 0: v[1].y = v[0].y; break;                                      // level edge
        case 1: v[2].x = 2 * v[1].x - v[0].x, v[2].y = 2 * v[1].y - v[0].y; break;  // collinear
        case 2: v[2].y = v[1].y + real(-0.6, 0.6); break;                    // middle and bottom close
        case 3: v[pick(3)].rhw = pick(2) ? 0.0f : -real(0.1, 2); break;      // refused
        case 4: v[pick(3)].u = std::numeric_limits<float>::quiet_NaN(); break;
        case 5: for (int i = 0; i < 3; i++) v[i].z = real(0, 1); break;      // inside the depth range
        case 6: for (int i = 0; i < 3; i++) v[i].rhw = 1; break;             // no perspective
        case 7: v[pick(3)].z = 1.0000001f; break;
        case 8:
        case 9: {  // far off, as projection gives for w near 0
            const float away[] = {1e30f, -1e30f, 3e9f, -5e9f, 5e12f, -2e20f, 3e38f};
            ImageVertex& f = v[pick(3)];
            (pick(3) ? f.x : f.y) = away[pick(7)];
            if (pick(2)) v[pick(3)].x = away[pick(7)];
            break;
        }
        default: break;
    }
}

bool RunPolygon(const PolyCase& c, std::mt19937& rng) {
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&]() { return static_cast<uint32_t>(rng()); };
    const int dw = rnd(2, 28), dh = rnd(2, 24), sw = rnd(1, rnd(0, 3) ? 9 : 300), sh = rnd(1, 9);
    const uint32_t colourMask = c.format == 0 ? 0xFFFF : 0xFFFFFFFF;
    int extra[6] = {rnd(0, 1), rnd(0, 1), rnd(0, 2), rnd(0, 1), rnd(0, 1), rnd(0, 3) ? 1 : rnd(0, 2)};
    const int graphOn = extra[0], trans = extra[1], zbuf = extra[2], zWrite = extra[3], pieceZWrite = extra[4],
              zClip = extra[5];
    const int param = rnd(0, 4) == 0 ? 0 : (rnd(0, 3) == 0 ? 255 : rnd(1, 254));
    const uint32_t brights[] = {0xFFFFFF, 0xFF00FFFF, 0x00C04010, 0};
    const uint32_t bright = brights[rnd(0, 3)];

    ScopedMemImg dst(dw, dh, c.format);
    ScopedMemImg z;
    // now and then a Z buffer of another size, which is refused
    if (zbuf) {
        EXPECT_EQ(CreateZBufferMemImg(&z.img, rnd(0, 15) ? dw : dw + 1, dh), 0);
    }
    const int kind = c.kind < 0 ? kRefPlain : c.kind;
    uint32_t key = kind == kRefPalette ? static_cast<uint32_t>(rnd(0, 255)) : (word() & colourMask);
    ScopedMemImg src(c.kind < 0 ? 8 : sw, c.kind < 0 ? 8 : sh, c.format, kind == kRefPalette, kind == kRefAlpha,
                     c.kind < 0 ? 0 : key);
    if (c.kind < 0) key = 0;
    ScopedMemImg graph(src->Width + rnd(-1, 2), src->Height + rnd(0, 2), 2);
    uint32_t palette[256];
    if (kind == kRefPalette) {
        for (int i = 0; i < 256; i++) {
            palette[i] = word() & (c.format == 0 ? 0xFFFF : 0xFFFFFF);
            if (c.format == 0) static_cast<uint16_t*>(src->Body->Palette)[i] = static_cast<uint16_t>(palette[i]);
            else static_cast<uint32_t*>(src->Body->Palette)[i] = palette[i];
        }
    }
    for (int y = 0; y < src->Height; y++)
        for (int x = 0; x < src->Width; x++) {
            uint32_t t;
            if (c.kind < 0) t = 0xFFFFFFFF;
            else if (kind == kRefPalette) t = rnd(0, 3) == 0 ? key : static_cast<uint32_t>(rnd(0, 255));
            else if (kind == kRefAlpha) {
                const uint32_t a = rnd(0, 2) == 0 ? 0 : (rnd(0, 1) ? 255 : static_cast<uint32_t>(rnd(0, 255)));
                t = c.format == 0 ? ((word() & 0xFFFF) | a << 16) : ((word() & 0xFFFFFF) | a << 24);
            } else {
                t = rnd(0, 3) == 0 ? key : (word() & colourMask);
            }
            src.Set(x, y, t);
        }
    for (int i = 0; i < graph->Body->Pitch * graph->Height; i++) graph->Body->Pixels[i] = static_cast<uint8_t>(word());
    BuildBlendGraphBorderTable(rnd(0, 255), rnd(0, 255));
    for (int i = 0; i < dst->Body->Pitch * dh; i++) dst->Body->Pixels[i] = static_cast<uint8_t>(word());
    if (zbuf)
        for (int y = 0; y < z->Height; y++)
            for (int x = 0; x < z->Width; x++) z.Set(x, y, rnd(0, 3) ? word() & 0xFFFF : 0xFFFF);

    RECT area;
    if (rnd(0, 5) == 0) area = {-3, -3, dw + 3, dh + 3};
    else area = {rnd(0, dw / 2), rnd(0, dh / 2), rnd(dw / 2, dw), rnd(dh / 2, dh)};
    SetKernelState(area, c.mode, param, bright);

    ImageVertex v[3];
    RandomVertices(rng, dw, dh, v);

    ScopedMemImg wantDst(dw, dh, c.format), wantZ;
    std::memcpy(wantDst->Body->Pixels, dst->Body->Pixels, dst->Body->Pitch * dh);
    if (zbuf) {
        EXPECT_EQ(CreateZBufferMemImg(&wantZ.img, z->Width, z->Height), 0);
        std::memcpy(wantZ->Body->Pixels, z->Body->Pixels, z->Body->Pitch * z->Height);
    }
    RefBlend rb = {c.format, c.mode, param, bright, 0};
    rb.Kernel = kRefPolygon;
    const RefSource rs = {kind, trans, key, palette, graphOn};
    const RefScene scene = {&wantDst, zbuf ? &wantZ : nullptr, &src, graphOn ? &graph : nullptr, rb, rs, palette};
    RefPolygon(scene, v, zWrite, pieceZWrite, c.shaded, zClip);

    RasterPolygonMemImg(dst.get(), zbuf ? z.get() : nullptr, c.kind < 0 ? nullptr : src.get(), v, trans,
                        graphOn ? graph.get() : nullptr, zWrite, pieceZWrite, c.shaded, zClip);
    const bool sameZ = !zbuf || z.Bytes() == wantZ.Bytes();
    if (dst.Bytes() != wantDst.Bytes() || !sameZ) {
        const std::string diff = DescribeDifferences(dst, wantDst) + (sameZ ? "" : " Z:" + DescribeDifferences(z, wantZ));
        ADD_FAILURE() << Describe(c, v, extra) << " p " << param << " bright " << bright << ":" << diff;
        return false;
    }
    return true;
}

TEST(PolygonKernel, RandomTrianglesMatchReference) {
#if FLT_EVAL_METHOD != 0
    // x87 arithmetic keeps float intermediates at whatever precision the register allocation leaves
    // them, so the kernel and the reference may round a gradient differently.
    GTEST_SKIP() << "bit-exact comparison needs single-precision float arithmetic";
#endif
    EnsureSoftRenderTables();
    std::mt19937 rng(316);
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = -1; kind < 3; kind++)
            for (int mode : {0, 1, 2, 3, 4, 7, 10, 11, 12})
                for (int shaded = 0; shaded < 2; shaded++)
                    for (int rep = 0; rep < 40; rep++)
                        if (!RunPolygon({format, kind, mode, shaded}, rng) && ++failures > 10) return;
}

}  // namespace

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

ImageVertex Vertex(float x, float y, float z = 0.5f, float rhw = 1.0f, float u = 0.5f, float v = 0.5f,
                   uint32_t diffuse = 0xFFFFFFFF) {
    return {x, y, z, rhw, diffuse, u, v};
}

// The rows of an untextured draw into a black XRGB8888 image: '#' drawn, '.' not.
std::vector<std::string> DrawnRows(const ImageVertex* v, int w, int h, int zClip = 0) {
    ScopedMemImg dst(w, h, 1);
    FillMemImg(dst.get(), nullptr, 0);
    SetKernelState({0, 0, w, h}, 0, 255, kWhite);
    RasterPolygonMemImg(dst.get(), nullptr, nullptr, v, 0, nullptr, 0, 0, 0, zClip);
    return DrawnPixelRows(dst);
}

int FirstDrawn(const std::string& row) { return static_cast<int>(row.find('#')); }
int DrawnCount(const std::string& row) { return static_cast<int>(std::count(row.begin(), row.end(), '#')); }

TEST(PolygonKernel, RowsAndSpans) {
    EnsureSoftRenderTables();
    const ImageVertex tri[3] = {Vertex(10, 10), Vertex(50, 20), Vertex(20, 40)};
    const std::vector<std::string> rows = DrawnRows(tri, 64, 48);
    for (int y = 0; y < 48; y++) EXPECT_EQ(DrawnCount(rows[y]) > 0, y >= 10 && y <= 39) << "row " << y;
    EXPECT_EQ(FirstDrawn(rows[10]), 10);
    EXPECT_EQ(DrawnCount(rows[10]), 2);
    EXPECT_EQ(FirstDrawn(rows[39]), 20);
    EXPECT_EQ(DrawnCount(rows[39]), 1);

    // a top at 10.5 starts at row 11, a bottom at 20.5 ends at row 19
    const ImageVertex half[3] = {Vertex(5, 10.5f), Vertex(30, 20.5f), Vertex(2, 20.5f)};
    const std::vector<std::string> h = DrawnRows(half, 40, 30);
    for (int y = 0; y < 30; y++) EXPECT_EQ(DrawnCount(h[y]) > 0, y >= 11 && y <= 19) << "row " << y;

    // a right side between -0.5 and 0.5 (row 8 ends at -0.22) covers no pixel centre of column 0
    const ImageVertex leftOff[3] = {Vertex(-20, 0), Vertex(0.3f, 8), Vertex(-20, 15)};
    for (const std::string& r : DrawnRows(leftOff, 8, 16)) EXPECT_EQ(DrawnCount(r), 0) << r;

    // too low (1.05 pixels, over a row centre), collinear: nothing
    const ImageVertex low[3] = {Vertex(2, 4.0f), Vertex(30, 4.6f), Vertex(10, 5.05f)};
    const ImageVertex line[3] = {Vertex(2, 2), Vertex(12, 12), Vertex(22, 22)};
    for (const ImageVertex* t : {low, line})
        for (const std::string& r : DrawnRows(t, 40, 30)) EXPECT_EQ(DrawnCount(r), 0) << r;
}

// A vertex billions of pixels out, as projection gives for w near 0, takes its sides off the image:
// every row between the other two vertices is drawn from their side to the image's edge.
TEST(PolygonKernel, FarVerticesDrawTheirVisiblePart) {
    EnsureSoftRenderTables();
    for (float away : {1e30f, 5e12f, 3e38f}) {
        const ImageVertex right[3] = {Vertex(10, 0), Vertex(away, 50), Vertex(20, 60)};
        const ImageVertex left[3] = {Vertex(50, 0), Vertex(-away, 50), Vertex(40, 60)};
        const std::vector<std::string> r = DrawnRows(right, 64, 64), l = DrawnRows(left, 64, 64);
        for (int y = 0; y < 64; y++) {
            // the near sides at the row's centre: x = 10 + (y + 0.5) / 6 and 50 - (y + 0.5) / 6
            const int first = static_cast<int>(std::floor(10.5 + (y + 0.5) / 6));
            const int last = static_cast<int>(std::floor(49.5 - (y + 0.5) / 6));
            EXPECT_EQ(FirstDrawn(r[y]), y < 60 ? first : -1) << "at " << away << " row " << y;
            EXPECT_EQ(DrawnCount(r[y]), y < 60 ? 64 - first : 0) << "at " << away << " row " << y;
            EXPECT_EQ(FirstDrawn(l[y]), y < 60 ? 0 : -1) << "at " << -away << " row " << y;
            EXPECT_EQ(DrawnCount(l[y]), y < 60 ? last + 1 : 0) << "at " << -away << " row " << y;
        }
    }
}

// A side whose slope lies past the float range (a vertex near its end a fraction of a row from the
// next, or two vertices far out on either side) still crosses the rows where its line does; as an
// infinite slope it stood at infinity in every row below its top vertex and filled those rows.
// Each shape upright and mirrored in x.
TEST(PolygonKernel, SidesTooSteepForAFloatSlopeCrossWhereTheirLineDoes) {
    EnsureSoftRenderTables();
    constexpr int kW = 64, kH = 128;
    for (float sign : {1.0f, -1.0f}) {
        auto at = [&](float x, float y) { return Vertex(sign > 0 ? x : kW - x, y); };
        // In row 4, between the far top vertex and the middle one 0.58 rows lower, the side is still
        // some 2.7e38 pixels out: the row draws nothing.
        const ImageVertex close[3] = {at(-3e38f, 4.45f), at(44.68f, 5.03f), at(42.89f, 34.93f)};
        const std::vector<std::string> c = DrawnRows(close, kW, kH);
        for (int y = 0; y <= 4; y++) EXPECT_EQ(DrawnCount(c[y]), 0) << "sign " << sign << " row " << y;
        // From -3e38 at row 0 to 3e38 at row 100 the side crosses the image at row 50; the straight
        // side to (20, 120) stays far out: rows 0 to 49 draw nothing, rows 50 to 119 the whole width.
        const ImageVertex across[3] = {at(-3e38f, 0), at(3e38f, 100), at(20, 120)};
        const std::vector<std::string> a = DrawnRows(across, kW, kH);
        for (int y = 0; y < kH; y++) EXPECT_EQ(DrawnCount(a[y]), y >= 50 && y < 120 ? kW : 0) << "sign " << sign << " row " << y;
    }
}

// Row 8192 lies at the end of 32 bits in 14.18: a triangle below it still starts at its top vertex,
// and the span table's 4096 rows reach down to its bottom rather than being spent on the rows above.
TEST(PolygonKernel, TrianglesBelowRow8192StartAtTheirTopVertex) {
    EnsureSoftRenderTables();
    // the left side straight down x = 0 from row 9000 to 13000, the right side x = (y - 9000) / 500
    const ImageVertex v[3] = {Vertex(0, 9000), Vertex(0, 13000), Vertex(8, 13000)};
    const std::vector<std::string> rows = DrawnRows(v, 8, 13100);
    for (int y = 0; y < 13100; y++) {
        // pixels 0 up to the right side
        const int want = y < 9000 || y >= 13000 ? 0 : static_cast<int>(std::floor((y + 0.5 - 9000) / 500 + 0.5));
        ASSERT_EQ(DrawnCount(rows[y]), want) << "row " << y;
    }
    EXPECT_EQ(DrawnCount(rows[12999]), 8);
}

// The coverage rule worked out exactly, apart from the kernel's walk: row j is drawn when its centre
// lies between the top and bottom vertices, and a pixel of it when its centre c lies in
// xl < c <= xr, where the row centre crosses the triangle's left and right edges. A triangle less
// than 1.1 pixels wide or high covers nothing. '#' drawn, '.' not, '?' for a centre within a
// thousandth of a pixel of an edge or of M's height, where the kernel's fixed point may fall either
// way.
char ExactCoverage(const ImageVertex* v, double cx, double cy) {
    constexpr double kNear = 1e-3;
    const auto [minX, maxX] = std::minmax({v[0].x, v[1].x, v[2].x});
    const auto [minY, maxY] = std::minmax({v[0].y, v[1].y, v[2].y});
    if (maxX - minX < 1.1 || maxY - minY < 1.1) return '.';
    int o[3] = {0, 1, 2};
    std::stable_sort(o, o + 3, [&](int a, int b) { return v[a].y < v[b].y; });
    const double tx = v[o[0]].x, ty = v[o[0]].y, mx = v[o[1]].x, my = v[o[1]].y, bx = v[o[2]].x, by = v[o[2]].y;
    if (std::fabs(cy - ty) < kNear || std::fabs(cy - my) < kNear || std::fabs(cy - by) < kNear) return '?';
    if (cy < ty || cy > by) return '.';
    // x of the line through (x0, y0) and (x1, y1) at height y
    auto lineX = [](double x0, double y0, double x1, double y1, double y) { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); };
    const double along = lineX(tx, ty, bx, by, cy);
    const double bent = cy < my ? lineX(tx, ty, mx, my, cy) : lineX(mx, my, bx, by, cy);
    const double xl = std::min(along, bent), xr = std::max(along, bent);
    if (std::fabs(cx - xl) < kNear || std::fabs(cx - xr) < kNear) return '?';
    return xl < cx && cx <= xr ? '#' : '.';
}

// The pixels where an untextured draw of the triangle differs from ExactCoverage; on a difference,
// both pictures in *pictures.
int CoverageErrors(const ImageVertex* v, int w, int h, std::string* pictures) {
    const std::vector<std::string> drawn = DrawnRows(v, w, h);
    std::string want, got;
    int wrong = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const char c = ExactCoverage(v, x + 0.5, y + 0.5);
            wrong += c != '?' && (c == '#') != (drawn[y][x] == '#');
            want += c;
        }
        want += '\n', got += drawn[y] + '\n';
    }
    char head[160];
    std::snprintf(head, sizeof head, "vertices (%.9g,%.9g) (%.9g,%.9g) (%.9g,%.9g)\n", double{v[0].x}, double{v[0].y},
                  double{v[1].x}, double{v[1].y}, double{v[2].x}, double{v[2].y});
    *pictures = wrong ? head + ("want\n" + want + "got\n" + got) : "";
    return wrong;
}

// Two vertices in one row: the side from the middle vertex must not run on past it (it reached
// x = 30 in the first triangle, whose largest x is 27.51), nor may the sides be taken in the order
// of the two vertices' x where the middle vertex lies on the other side of the long edge (the last
// triangle drew nothing). Each triangle upright and mirrored in x and y, so that the upper or the
// lower pair shares a row with the middle vertex on either side, at sub-pixel offsets; the offsets
// move some of them into three rows.
TEST(PolygonKernel, VerticesSharingARowCoverTheirTriangle) {
    EnsureSoftRenderTables();
    constexpr int kW = 48, kH = 16;
    const float shapes[][6] = {
        {-4.93f, 5.97f, 27.51f, 2.88f, -5.71f, 2.41f},  // upper pair nearly level, long shallow side
        {3, 2.2f, 30, 2.2f, 12, 9.7f},                  // upper pair exactly level
        {5, 1.1f, 9.4f, 1.95f, 7, 11.6f},               // short steep upper side
        {2, 1.05f, 3, 1.95f, 36, 10.9f},                // middle vertex left of the long edge, right of the top
    };
    for (const float* s : shapes)
        for (int mirror = 0; mirror < 4; mirror++)
            for (float dy : {0.0f, 0.3f, 0.55f, 0.8f})
                for (float dx : {0.0f, 0.45f}) {
                    ImageVertex v[3];
                    for (int i = 0; i < 3; i++) {
                        const float x = mirror & 1 ? 40 - s[2 * i] : s[2 * i], y = mirror & 2 ? 14 - s[2 * i + 1] : s[2 * i + 1];
                        v[i] = Vertex(x + dx, y + dy);
                    }
                    int covered = 0;
                    for (int y = 0; y < kH; y++)
                        for (int x = 0; x < kW; x++) covered += ExactCoverage(v, x + 0.5, y + 0.5) == '#';
                    EXPECT_GT(covered, 4);
                    std::string pictures;
                    EXPECT_EQ(CoverageErrors(v, kW, kH, &pictures), 0) << pictures;
                }
    // the first triangle as given, literally: nothing beyond its largest x
    const ImageVertex given[3] = {Vertex(-4.93f, 5.97f), Vertex(27.51f, 2.88f), Vertex(-5.71f, 2.41f)};
    for (const std::string& r : DrawnRows(given, kW, kH)) EXPECT_LE(static_cast<int>(r.find_last_of('#')), 27) << r;
}

// Random triangles, every other one with its first two vertices in one row, against the same exact
// rule.
TEST(PolygonKernel, RandomTrianglesCoverWhatTheirEdgesEnclose) {
    EnsureSoftRenderTables();
    constexpr int kW = 48, kH = 32;
    std::mt19937 rng(27);
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    int failures = 0;
    for (int n = 0; n < 500 && failures < 3; n++) {
        ImageVertex v[3];
        for (ImageVertex& p : v) p = Vertex(real(-5, kW + 5), real(-3, kH + 3));
        if (n % 2) v[1].y = std::floor(v[0].y) + real(0, 0.999);
        std::string pictures;
        if (CoverageErrors(v, kW, kH, &pictures) != 0) {
            ++failures;
            ADD_FAILURE() << pictures;
        }
    }
}

// ---- exact coverage, with and without the cut to depths 0..1 ------------------------------------
//
// An edge-function rasteriser worked apart from the kernel, in extended precision. The triangle is
// cut to depths 0..1 in homogeneous coordinates (when asked and when it reaches outside), the
// result split into the fan of pieces (P0, P1, P2), (Pi, P0, Pi-1), and each piece covers the pixel
// centres strictly inside it, unless it is less than 1.1 pixels wide or high. Each pixel of the draw
// area gets the number of pieces that cover it, or -1 where that cannot be told: a centre close to
// an outer edge (the polygon's own, or one shared with a dropped piece), or inside a piece whose
// dropping is itself in doubt. Close means within a thousandth of a pixel, or within what double
// precision resolves at the centre's distance from the edge's nearer end.

using Real = long double;

struct RealPoint {
    Real x, y;
};

// The distance of p from the line through a and b, positive on the side of `side`'s sign, and the
// margin within which its sign is not trusted.
struct EdgeDistance {
    Real d, margin;
};

EdgeDistance DistanceFromLine(RealPoint a, RealPoint b, RealPoint p) {
    const Real ex = b.x - a.x, ey = b.y - a.y;
    auto far2 = [&](RealPoint e) { return (p.x - e.x) * (p.x - e.x) + (p.y - e.y) * (p.y - e.y); };
    const RealPoint e = far2(a) <= far2(b) ? a : b;  // anchored at the nearer end
    const Real px = p.x - e.x, py = p.y - e.y;
    const Real t1 = ex * py, t2 = ey * px, len = std::hypot(ex, ey);
    constexpr Real eps = std::numeric_limits<Real>::epsilon();
    return {(t1 - t2) / len, 1e-3L + 16 * eps * (std::fabs(t1) + std::fabs(t2)) / len + 0x1p-46L * std::hypot(px, py)};
}

// Per pixel (row-major over w x h): pieces covering it, -1 unknown. poly is convex, in fan order.
// Pieces of a cut triangle are drawn however thin (cutPieces).
std::vector<int> FanCoverage(const std::vector<RealPoint>& poly, int w, int h, const RECT& area, bool cutPieces) {
    std::vector<int> count(static_cast<size_t>(w) * h, 0);
    const int m = static_cast<int>(poly.size());
    if (m < 3) return count;
    // the pieces by polygon index, and whether each is drawn (1), dropped (0) or in doubt (-1)
    std::vector<std::array<int, 3>> pieces;
    for (int i = 2; i < m; i++) pieces.push_back(i == 2 ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{i, 0, i - 1});
    std::vector<int> state;
    for (const auto& pc : pieces) {
        Real lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k : pc) {
            lo[0] = std::min(lo[0], poly[k].x), hi[0] = std::max(hi[0], poly[k].x);
            lo[1] = std::min(lo[1], poly[k].y), hi[1] = std::max(hi[1], poly[k].y);
        }
        Real thin = INFINITY;  // the smallest height over an edge, less the margin it is known to
        for (int k = 0; k < 3; k++) {
            const EdgeDistance e = DistanceFromLine(poly[pc[k]], poly[pc[(k + 1) % 3]], poly[pc[(k + 2) % 3]]);
            thin = std::min(thin, std::fabs(e.d) - e.margin);
        }
        const Real extent = std::min(hi[0] - lo[0], hi[1] - lo[1]);
        if (std::fabs(extent - 1.1L) < 1e-3L || thin < 1e-2L) state.push_back(-1);
        else state.push_back(extent < 1.1L && !cutPieces ? 0 : 1);
    }
    // An edge between polygon indices i < j is outer unless it is a diagonal of two drawn pieces.
    auto outer = [&](int i, int j) {
        if (j - i == 1 || (i == 0 && j == m - 1)) return true;
        // diagonal (0, j) lies between piece j - 2 and piece j - 1
        return state[static_cast<size_t>(j - 2)] != 1 || state[static_cast<size_t>(j - 1)] != 1;
    };
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, h); y++)
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, w); x++) {
            const RealPoint p = {x + 0.5L, y + 0.5L};
            int& c = count[static_cast<size_t>(y) * w + x];
            for (size_t n = 0; n < pieces.size() && c >= 0; n++) {
                if (state[n] == 0) continue;
                bool inside = true, doubt = false;
                for (int k = 0; k < 3; k++) {
                    // the same sum for an edge in both its pieces, its sign told by the third vertex
                    const int i = std::min(pieces[n][k], pieces[n][(k + 1) % 3]), j = std::max(pieces[n][k], pieces[n][(k + 1) % 3]);
                    const Real side = DistanceFromLine(poly[i], poly[j], poly[pieces[n][(k + 2) % 3]]).d;
                    EdgeDistance e = DistanceFromLine(poly[i], poly[j], p);
                    if (side < 0) e.d = -e.d;
                    // a centre on a diagonal goes to the piece on its positive side
                    if (outer(i, j) && std::fabs(e.d) < e.margin) doubt = true;
                    else if (e.d < 0 || (e.d == 0 && side < 0)) inside = false;
                }
                if (!inside) continue;
                if (doubt || state[n] < 0) c = -1;
                else c++;
            }
        }
    return count;
}

// The polygon a triangle keeps of the depths 0..1, back in screen coordinates, in the order of the
// cut against depth 1 and then against depth 0.
std::vector<RealPoint> DepthRangePolygon(const ImageVertex* v) {
    struct H {
        Real x, y, z, w;
    };
    std::vector<H> poly;
    for (int i = 0; i < 3; i++) {
        const Real w = 1 / static_cast<Real>(v[i].rhw);
        poly.push_back({v[i].x * w, v[i].y * w, v[i].z * w, w});
    }
    for (int farPlane = 1; farPlane >= 0; farPlane--) {
        auto distance = [&](const H& p) { return farPlane ? p.w - p.z : p.z; };  // negative outside
        std::vector<H> out;
        for (size_t i = 0; i < poly.size(); i++) {
            const H& p = poly[i];
            const H& q = poly[(i + 1) % poly.size()];
            if (distance(p) >= 0) out.push_back(p);
            if ((distance(p) < 0) == (distance(q) < 0)) continue;
            const Real t = distance(p) / (distance(p) - distance(q));
            H n = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0, p.w + (q.w - p.w) * t};
            n.z = farPlane ? n.w : 0;
            out.push_back(n);
        }
        poly = out;
    }
    std::vector<RealPoint> screen;
    for (const H& p : poly) screen.push_back({p.x / p.w, p.y / p.w});
    return screen;
}

// What the triangle should cover, per pixel as FanCoverage gives it.
std::vector<int> ExactPolygonCoverage(const ImageVertex* v, int w, int h, const RECT& area, int zClip) {
    int below = 0, above = 0;
    for (int i = 0; i < 3; i++) below += v[i].z < 0, above += v[i].z > 1;
    if (zClip == 1 && (below == 3 || above == 3)) return std::vector<int>(static_cast<size_t>(w) * h, 0);
    const std::vector<RealPoint> whole = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
    if (zClip == 1 && below + above > 0) {
        // the size test on the triangle as given
        const std::vector<int> uncut = FanCoverage(whole, w, h, area, false);
        if (std::none_of(uncut.begin(), uncut.end(), [](int c) { return c != 0; })) return uncut;
        return FanCoverage(DepthRangePolygon(v), w, h, area, true);
    }
    return FanCoverage(whole, w, h, area, false);
}

// The times each pixel is drawn: the triangle untextured, added with brightness 1 onto black, so
// that every draw adds 1 to the pixel's blue byte.
std::vector<int> DrawCounts(const ImageVertex* v, int w, int h, const RECT& area, int zClip) {
    ScopedMemImg dst(w, h, 1);
    FillMemImg(dst.get(), nullptr, 0);
    SetKernelState(area, 2, 255, 0x010101);
    RasterPolygonMemImg(dst.get(), nullptr, nullptr, v, 0, nullptr, 0, 0, 0, zClip);
    std::vector<int> count;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) count.push_back(static_cast<int>(dst.Get(x, y) & 0xFF));
    return count;
}

// Pixels drawn otherwise than the exact coverage says, and pixels drawn twice; on either, both
// pictures ('#' once, '2' more often, '?' unknown) in *pictures.
struct CoverageCheck {
    int wrong, doubled, drawn;
};
CoverageCheck CheckExactCoverage(const ImageVertex* v, int w, int h, const RECT& area, int zClip, std::string* pictures) {
    const std::vector<int> want = ExactPolygonCoverage(v, w, h, area, zClip), got = DrawCounts(v, w, h, area, zClip);
    CoverageCheck r = {0, 0, 0};
    std::string wantPicture, gotPicture;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int c = want[static_cast<size_t>(y) * w + x], g = got[static_cast<size_t>(y) * w + x];
            r.wrong += c >= 0 && c != g;
            r.doubled += g > 1;
            r.drawn += g;
            wantPicture += c < 0 ? '?' : c == 0 ? '.' : c == 1 ? '#' : '2';
            gotPicture += g == 0 ? '.' : g == 1 ? '#' : '2';
        }
        wantPicture += '\n', gotPicture += '\n';
    }
    if (r.wrong || r.doubled) {
        std::string head = "zClip " + std::to_string(zClip) + " area " + std::to_string(area.left) + "," +
                           std::to_string(area.top) + "," + std::to_string(area.right) + "," + std::to_string(area.bottom);
        for (int i = 0; i < 3; i++) {
            char buf[120];
            std::snprintf(buf, sizeof buf, " (%a, %a, z %a, rhw %a)", double{v[i].x}, double{v[i].y}, double{v[i].z},
                          double{v[i].rhw});
            head += buf;
        }
        *pictures = head + "\nwant\n" + wantPicture + "got\n" + gotPicture;
    }
    return r;
}

// The cases of the faults mended: a triangle with vertices on both sides of the depth range drew
// nothing (of its 660 pixel centres, 330 lie in the range with z (-0.5, 1.5, 1.5), counted in
// rationals; with z (-0.5, -0.5, 1.5) some centres lie on the cut lines); the cut against depth 1
// was placed by the divided depths, so pieces were drawn up to depth 1.217 and some pixels twice, or
// stopped at depth 0.761, where w differs; a vertex far out placed its sides from itself with a
// single-precision slope, 745 pixels off.
TEST(PolygonKernel, KnownCasesMatchExactCoverage) {
    EnsureSoftRenderTables();
    constexpr int kW = 64, kH = 48;
    const RECT all = {0, 0, kW, kH};
    struct Known {
        ImageVertex v[3];
        int zClip;
        int drawn;  // pixels drawn, -1 not stated
    } known[] = {
        {{Vertex(10, 5, -0.5f), Vertex(50, 10, 1.5f), Vertex(20, 40, 1.5f)}, 1, 330},
        {{Vertex(10, 5, -0.5f), Vertex(50, 10, -0.5f), Vertex(20, 40, 1.5f)}, 1, -1},
        {{Vertex(10, 5, 0.5f, 1), Vertex(50, 10, 1.5f, 0.3f), Vertex(20, 40, 0.5f, 2)}, 1, -1},
        {{Vertex(10, 5, 0.5f, 1), Vertex(50, 10, 1.5f, 3), Vertex(20, 40, 0.5f, 0.5f)}, 1, -1},
        {{Vertex(1e9f, -1e9f), Vertex(10, 20), Vertex(30, 40)}, 0, -1},
        // the cut halves the edges from V1: the pieces meet on a level line through row 10's centres
        {{Vertex(2, 10.5f, 0.5f), Vertex(40, 0.5f, 1.5f), Vertex(0, 20.5f, 0.5f)}, 1, -1},
        // a triangle 1.7 pixels high cut into pieces less than 1.1 high: they are drawn all the same
        {{Vertex(23, 11.8f, 0.2f), Vertex(39, 10.8f, 0.9f), Vertex(1, 10.1f, 1.8f)}, 1, -1},
    };
    for (const Known& k : known) {
        std::string pictures;
        const CoverageCheck r = CheckExactCoverage(k.v, kW, kH, all, k.zClip, &pictures);
        EXPECT_EQ(r.wrong, 0) << pictures;
        EXPECT_EQ(r.doubled, 0) << pictures;
        if (k.drawn >= 0) {
            EXPECT_EQ(r.drawn, k.drawn) << pictures;
        }
    }
}

// A gradient beyond its fixed-point range (here rhw changes by more than 32 per row) is wrapped into
// 32 bits; half of the wrapped value was off by half the range, so the first row's centre took an
// rhw far from the triangle's and the triangle drew nothing. With rhw 1 at every vertex it did.
TEST(PolygonKernel, SteepGradientsKeepTheirPixels) {
    EnsureSoftRenderTables();
    constexpr int kW = 96, kH = 72;
    for (bool perspective : {true, false}) {
        const ImageVertex v[3] = {Vertex(77.0817413f, 62.7975388f, 0.5f, perspective ? 4.48310709f : 1),
                                  Vertex(38.3858452f, 60.4151306f, 0.5f, perspective ? 4.36340761f : 1),
                                  Vertex(34.6610107f, 60.2727051f, 0.5f, perspective ? 0.879546106f : 1)};
        std::string pictures;
        const CoverageCheck r = CheckExactCoverage(v, kW, kH, {0, 0, kW, kH}, 0, &pictures);
        EXPECT_EQ(r.wrong, 0) << pictures;
        EXPECT_EQ(r.doubled, 0) << pictures;
        const std::vector<int> got = DrawCounts(v, kW, kH, {0, 0, kW, kH}, 0);
        for (auto [x, y] : {std::pair{38, 60}, {39, 60}, {55, 61}}) EXPECT_EQ(got[static_cast<size_t>(y) * kW + x], 1) << x << "," << y;
    }
}

// Triangles of a vertex list that share an edge: each pixel whose centre lies inside the shape they
// make is drawn once, also where the centres lie on the shared edge (level, steep or slanted).
TEST(PolygonKernel, NeighboursSharingAnEdgeDrawItsPixelsOnce) {
    EnsureSoftRenderTables();
    constexpr int kW = 40, kH = 32;
    // a convex quadrilateral a, b, c, d cut along b-d into (a, b, d) and (b, c, d)
    const float quads[][8] = {
        {4, 2.5f, 28, 10.5f, 16, 20.5f, 4, 10.5f},  // b-d level on row 10's centres
        {20.5f, 2, 34, 14, 20.5f, 28, 6, 12},       // b-d upright on column 20's centres
        {9, 3, 30, 6, 25, 27, 4, 28},               // b-d slanted
        {2, 2, 20, 2, 36, 30, 2, 30},               // a level top and bottom on pixel edges
    };
    for (const float* q : quads) {
        const ImageVertex a = Vertex(q[0], q[1]), b = Vertex(q[2], q[3]), c = Vertex(q[4], q[5]), d = Vertex(q[6], q[7]);
        const ImageVertex first[3] = {a, b, d}, second[3] = {b, c, d};
        ScopedMemImg dst(kW, kH, 1);
        FillMemImg(dst.get(), nullptr, 0);
        SetKernelState({0, 0, kW, kH}, 2, 255, 0x010101);
        RasterPolygonMemImg(dst.get(), nullptr, nullptr, first, 0, nullptr, 0, 0, 0, 0);
        RasterPolygonMemImg(dst.get(), nullptr, nullptr, second, 0, nullptr, 0, 0, 0, 0);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                // the centre's side of each outer edge, counterclockwise on screen: all positive inside
                const double cx = x + 0.5, cy = y + 0.5;
                double least = INFINITY;
                for (int k = 0; k < 4; k++) {
                    const double x0 = q[2 * k], y0 = q[2 * k + 1], x1 = q[(2 * k + 2) % 8], y1 = q[(2 * k + 3) % 8];
                    least = std::min(least, (x1 - x0) * (cy - y0) - (y1 - y0) * (cx - x0));
                }
                if (least == 0) continue;  // on the outline: either way
                EXPECT_EQ(dst.Get(x, y) & 0xFF, least > 0 ? 1u : 0u) << "quad at " << q[0] << "," << q[1] << " pixel " << x << "," << y;
            }
    }
}

// Random triangles against the exact coverage, within a random draw area: with vertices anywhere in
// the float range, each coordinate near the image or out to 3e38; near the image, with an rhw of
// each vertex's own; and cut to depths 0..1, with w differing between the vertices. No pixel may be
// drawn twice, not even where the coverage cannot be told.
TEST(PolygonKernel, RandomTrianglesMatchExactCoverage) {
    EnsureSoftRenderTables();
    constexpr int kW = 48, kH = 40;
    std::mt19937 rng(2026);
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    auto coordinate = [&](int size) {
        if (rng() % 2) return real(-8, size + 8);
        const float away = static_cast<float>(std::pow(10.0, std::uniform_real_distribution<double>(1.5, 38.47)(rng)));
        return rng() % 2 ? away : -away;
    };
    int failures = 0;
    for (int n = 0; n < 600 && failures < 4; n++) {
        ImageVertex v[3];
        const bool cut = n % 2;
        for (ImageVertex& p : v) {
            if (cut) p = Vertex(real(-8, kW + 8), real(-8, kH + 8), real(-1, 2), real(0.25, 4));
            else if (n % 4 == 2) p = Vertex(real(-20, kW + 20), real(-20, kH + 20), 0.5f, real(0.2, 5));
            else p = Vertex(coordinate(kW), coordinate(kH));
        }
        // two vertices close to one row (column) with rhw far apart: rhw changes steeply across rows
        // (columns), beyond its fixed-point range
        if (n % 8 == 2) v[1].x = v[0].x + real(-6, 6), v[1].y = v[0].y + real(-0.3, 0.3);
        if (n % 8 == 6) v[1].x = v[0].x + real(-0.3, 0.3), v[1].y = v[0].y + real(-6, 6);
        const RECT area = rng() % 3 ? RECT{0, 0, kW, kH}
                                    : RECT{static_cast<int>(rng() % 12), static_cast<int>(rng() % 10), kW - static_cast<int>(rng() % 12),
                                           kH - static_cast<int>(rng() % 10)};
        std::string pictures;
        const CoverageCheck r = CheckExactCoverage(v, kW, kH, area, cut ? 1 : 0, &pictures);
        if (r.wrong || r.doubled) {
            failures++;
            ADD_FAILURE() << r.wrong << " pixels wrong, " << r.doubled << " drawn twice: " << pictures;
        }
    }
}

// A width x 1 XRGB8888 texture whose texel x holds x: the column a constant u samples.
uint32_t SampledColumn(float rhw, float u, int width = 256) {
    ScopedMemImg dst(8, 8, 1), tex(width, 1, 1);
    for (int x = 0; x < width; x++) tex.Set(x, 0, static_cast<uint32_t>(x));
    FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
    SetKernelState({0, 0, 8, 8}, 0, 255, kWhite);
    const ImageVertex v[3] = {Vertex(0, 0, 0.5f, rhw, u), Vertex(8, 0, 0.5f, rhw, u), Vertex(0, 8, 0.5f, rhw, u)};
    RasterPolygonMemImg(dst.get(), nullptr, tex.get(), v, 0, nullptr, 0, 0, 0, 0);
    return dst.Get(1, 1);
}

TEST(PolygonKernel, PerspectiveDivisionSamplesTheTexelOfU) {
    EnsureSoftRenderTables();
    // rhw 1: u to 16 fraction bits, times the width
    EXPECT_EQ(SampledColumn(1.0f, 0.5f), 128u);
    EXPECT_EQ(SampledColumn(1.0f, 0.25f), 64u);
    // w is not cut to eighths (rhw 0.7 made it 11 / 8 and u = 0.3 the column 0.7 * 11 / 8 * 76.8 = 73)
    EXPECT_EQ(SampledColumn(0.7f, 0.3f), 76u);
    EXPECT_EQ(SampledColumn(3.0f, 0.6f), 153u);
    // u at 1 or below 0: outside the texture, not drawn
    EXPECT_EQ(SampledColumn(1.0f, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(SampledColumn(1.0f, -0.1f), 0xFFFFFFFFu);
    EXPECT_EQ(SampledColumn(20.0f, 1.0f), 0xFFFFFFFFu);
}

// w = 2^32 / rhw is floored to 32 fraction bits as a 64-bit integer division floors it, on every
// build. At this rhw a double's quotient (rounded to nearest) is one unit above it, which moves u
// times 195 across the border of column 179; an FPU with extended precision did not.
TEST(PolygonKernel, PerspectiveDivisionIsTheIntegerQuotient) {
    EnsureSoftRenderTables();
    const float rhw = 0x1.3b1d8ap+1f, u = 0x1.d5fdc8p-1f;
    const auto fixedRhw = static_cast<uint64_t>(double{rhw} * 67108864.0);
    const auto uq = static_cast<uint64_t>(double{u * rhw} * 67108864.0);
    const uint64_t w = (uint64_t{1} << 58) / fixedRhw;
    const uint64_t column = (((uq >> 10) * w) >> 16) * 195 >> 32;
    ASSERT_EQ(column, 178u);  // u times 195 from u rhw in 16.16 and the floored w: 178.99999999
    EXPECT_EQ(SampledColumn(rhw, u, 195), column);
}

// A texture without columns or rows has no texel to show: no pixel is drawn, but the depth test and
// write come first, as for any pixel outside the texture.
TEST(PolygonKernel, EmptyTextureDrawsNoPixelButWritesDepth) {
    EnsureSoftRenderTables();
    for (const auto& [tw, th] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        ScopedMemImg tex(tw, th, 1), dst(8, 8, 1), z;
        EXPECT_EQ(CreateZBufferMemImg(&z.img, 8, 8), 0);
        FillMemImg(dst.get(), nullptr, 0x123456);
        FillMemImg(z.get(), nullptr, 0xFFFF);
        SetKernelState({0, 0, 8, 8}, 0, 255, kWhite);
        const ImageVertex v[3] = {Vertex(0, 0, 0.5f, 1, 0.5f, 0.5f), Vertex(8, 0, 0.5f, 1, 0.5f, 0.5f),
                                  Vertex(0, 8, 0.5f, 1, 0.5f, 0.5f)};
        RasterPolygonMemImg(dst.get(), z.get(), tex.get(), v, 0, nullptr, 1, 0, 0, 0);
        EXPECT_EQ(dst.Get(1, 1), 0x123456u) << tw << " x " << th;
        EXPECT_EQ(z.Get(1, 1), 0x8000u) << tw << " x " << th;
    }
}

// A texture close up: u from 0 to 1 across 64 pixels over an 8-texel-wide texture puts texel column
// x / 8 at pixel x, whatever the (equal) rhw of the vertices. With w known to an eighth, rhw 3
// reached columns 0 to 5 only, rhw 10 and 30 column 0 alone.
TEST(PolygonKernel, TexturesCloseUpReachEveryTexel) {
    EnsureSoftRenderTables();
    ScopedMemImg tex(8, 1, 1);
    for (int x = 0; x < 8; x++) tex.Set(x, 0, static_cast<uint32_t>(x));
    for (float rhw : {1.0f, 3.0f, 5.0f, 10.0f, 30.0f}) {
        ScopedMemImg dst(64, 64, 1);
        FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
        SetKernelState({0, 0, 64, 64}, 0, 255, kWhite);
        const ImageVertex v[3] = {Vertex(0, 0, 0.5f, rhw, 0), Vertex(64, 0, 0.5f, rhw, 1), Vertex(0, 64, 0.5f, rhw, 0)};
        RasterPolygonMemImg(dst.get(), nullptr, tex.get(), v, 0, nullptr, 0, 0, 0, 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 60; x++) ASSERT_EQ(dst.Get(x, y), static_cast<uint32_t>(x / 8)) << "rhw " << rhw << " pixel " << x << "," << y;
    }
}

// ---- exact texture coordinates ---------------------------------------------------------------
//
// The texel each pixel shows, worked out apart from the kernel's fixed point: u rhw, v rhw and rhw
// are planes over the screen through the vertices' values, in extended precision, and u and v their
// quotients at the pixel's centre. A pixel whose u or v lies outside 0..1 is not drawn. Where a
// texel's border (or the texture's) lies within what the kernel's single-precision equations and
// fixed point may miss it by, the pixel is not judged, nor where the coverage cannot be told.

struct RealPlane {
    Real g0, gx, gy;
    Real At(Real x, Real y) const { return g0 + gx * x + gy * y; }
};

RealPlane PlaneThrough(const ImageVertex* v, const Real q[3]) {
    const Real x1 = Real{v[1].x} - v[0].x, y1 = Real{v[1].y} - v[0].y, x2 = Real{v[2].x} - v[0].x, y2 = Real{v[2].y} - v[0].y;
    const Real det = x1 * y2 - x2 * y1, q1 = q[1] - q[0], q2 = q[2] - q[0];
    const Real gx = (q1 * y2 - q2 * y1) / det, gy = (q2 * x1 - q1 * x2) / det;
    return {q[0] - gx * v[0].x - gy * v[0].y, gx, gy};
}

// How far the kernel's value of a plane may lie from it at (x, y): its gradients and its value at
// the origin are single-precision numbers (a few units of their last place, the vertex values being
// rounded too), then cut to 26 fraction bits of a unit, in each of the terms that sum to the
// pixel's value. The unit is 1, or for a triangle close up the power of two that brings its rhw
// below 32: at most a sixteenth of the largest rhw, an eighth with room for one more halving.
Real KernelError(const RealPlane& p, Real largestVertexValue, Real largestCoordinate, Real unit, Real x, Real y) {
    return 0x1p-22L * (std::fabs(p.gx) * (std::fabs(x) + largestCoordinate) + std::fabs(p.gy) * (std::fabs(y) + largestCoordinate) +
                       std::fabs(p.g0) + largestVertexValue) +
           0x1p-24L * unit * (std::fabs(x) + std::fabs(y) + 4);
}

// The texel (tx + 1) | ty << 12 at pixel (x, y) of the triangle, 0 for none, -1 unknown.
int64_t ExactTexel(const ImageVertex* v, int tw, int th, int x, int y) {
    Real rhw[3], uq[3], vq[3], largest = 0, reach = 0;
    for (int i = 0; i < 3; i++) {
        rhw[i] = v[i].rhw, uq[i] = Real{v[i].u} * v[i].rhw, vq[i] = Real{v[i].v} * v[i].rhw;
        largest = std::max({largest, rhw[i], std::fabs(uq[i]), std::fabs(vq[i])});
        reach = std::max({reach, std::fabs(Real{v[i].x}), std::fabs(Real{v[i].y})});
    }
    const Real unit = std::max<Real>(1, std::max({rhw[0], rhw[1], rhw[2]}) / 8);
    const RealPlane pr = PlaneThrough(v, rhw), pu = PlaneThrough(v, uq), pv = PlaneThrough(v, vq);
    const Real cx = x + 0.5L, cy = y + 0.5L;
    const Real r = pr.At(cx, cy), er = KernelError(pr, largest, reach, unit, cx, cy);
    if (r - er <= 0) return -1;
    // a coordinate's place in texels, and how far off the kernel may take it (u rhw is cut to 16
    // fraction bits of its unit before the division)
    auto texel = [&](const RealPlane& p, int size, int64_t* at) {
        const Real q = p.At(cx, cy), c = q / r;
        const Real e = (size * ((KernelError(p, largest, reach, unit, cx, cy) + std::fabs(c) * er) / (r - er) + 0x1p-16L * unit / r) + 1e-6L);
        const Real t = c * size;
        if (t < -e || t >= size + e) return 0;  // outside the texture
        const Real nearest = std::round(t);
        if (std::fabs(t - nearest) <= e) return -1;
        *at = static_cast<int64_t>(std::floor(t));
        return 1;
    };
    int64_t tx = 0, ty = 0;
    const int ku = texel(pu, tw, &tx), kv = texel(pv, th, &ty);
    if (ku == 0 || kv == 0) return 0;
    if (ku < 0 || kv < 0) return -1;
    return (tx + 1) | ty << 12;
}

// Random triangles near the image, textured, each vertex with its own rhw from rhwOf(n, real);
// every other one with two vertices close to one row or column, where rhw changes steeply. Each
// pixel shows the texel the exact quotients give, or nothing where the coverage or the texture
// leaves it out. Returns the pixels judged.
template <class RhwOf>
int CheckRandomPerspectiveTextures(unsigned seed, int triangles, RhwOf rhwOf) {
    constexpr int kW = 64, kH = 48;
    std::mt19937 rng(seed);
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    const int sizes[] = {1, 5, 8, 16, 64};
    int failures = 0, judged = 0;
    for (int n = 0; n < triangles && failures < 4; n++) {
        const int tw = sizes[rng() % 5], th = sizes[rng() % 5];
        ImageVertex v[3];
        for (ImageVertex& p : v)
            p = Vertex(real(-16, kW + 16), real(-16, kH + 16), 0.5f, rhwOf(n, real), real(-0.3, 1.3), real(-0.3, 1.3));
        if (n % 4 == 1) v[1].x = v[0].x + real(-6, 6), v[1].y = v[0].y + real(-0.3, 0.3);
        if (n % 4 == 3) v[1].x = v[0].x + real(-0.3, 0.3), v[1].y = v[0].y + real(-6, 6);
        ScopedMemImg tex(tw, th, 1), dst(kW, kH, 1);
        for (int y = 0; y < th; y++)
            for (int x = 0; x < tw; x++) tex.Set(x, y, static_cast<uint32_t>((x + 1) | y << 12));
        FillMemImg(dst.get(), nullptr, 0);
        const RECT area = {0, 0, kW, kH};
        SetKernelState(area, 0, 255, kWhite);
        RasterPolygonMemImg(dst.get(), nullptr, tex.get(), v, 0, nullptr, 0, 0, 0, 0);
        const std::vector<int> coverage = ExactPolygonCoverage(v, kW, kH, area, 0);
        std::string wrong;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const int c = coverage[static_cast<size_t>(y) * kW + x];
                const int64_t want = c == 0 ? 0 : c < 0 ? -1 : ExactTexel(v, tw, th, x, y);
                if (want < 0) continue;
                judged++;
                if (dst.Get(x, y) != static_cast<uint32_t>(want) && wrong.size() < 400)
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(dst.Get(x, y)) +
                             " want " + std::to_string(want);
            }
        if (!wrong.empty()) {
            failures++;
            std::string head = "texture " + std::to_string(tw) + "x" + std::to_string(th);
            for (const ImageVertex& p : v) {
                char buf[120];
                std::snprintf(buf, sizeof buf, " (%a, %a, rhw %a, uv %a, %a)", double{p.x}, double{p.y}, double{p.rhw}, double{p.u},
                              double{p.v});
                head += buf;
            }
            ADD_FAILURE() << head << ":" << wrong;
        }
    }
    return judged;
}

// Half of them close up (rhw to 24, so that a texel spans many pixels).
TEST(PolygonKernel, RandomPerspectiveTexturesMatchExactTexels) {
    EnsureSoftRenderTables();
    const int judged = CheckRandomPerspectiveTextures(45, 300, [](int n, auto& real) { return n % 2 ? real(2, 24) : real(0.2, 5); });
    EXPECT_GT(judged, 100000);
}

// rhw from far away to close up, log-uniform from 10^-3 to 10^3 at each vertex: beyond 32, the top
// of rhw in 6.26, pixels were lost.
TEST(PolygonKernel, PerspectiveTexturesFromFarToCloseMatchExactTexels) {
    EnsureSoftRenderTables();
    const int judged = CheckRandomPerspectiveTextures(51, 600, [](int, auto& real) {
        return static_cast<float>(std::exp(static_cast<double>(real(std::log(1e-3), std::log(1e3)))));
    });
    EXPECT_GT(judged, 150000);
}

// The triangle (0, 0), (64, 0), (0, 64) with u from 0 to 1 across an 8-texel texture and the same
// rhw at every vertex: u is x / 64, so pixel x shows texel x / 8, and every covered pixel writes its
// depth, however close up. At rhw 32 and more, past the top of rhw in 6.26, it drew no pixel.
TEST(PolygonKernel, TrianglesCloseUpDrawEveryCoveredPixel) {
    EnsureSoftRenderTables();
    ScopedMemImg tex(8, 1, 1);
    for (int x = 0; x < 8; x++) tex.Set(x, 0, static_cast<uint32_t>(x));
    const RECT area = {0, 0, 64, 64};
    for (float rhw : {24.0f, 31.9f, 32.0f, 32.5f, 40.0f, 50.0f, 63.99f, 64.0f, 70.0f, 100.0f, 1e3f, 1e6f, 1e20f, 3e38f}) {
        const ImageVertex v[3] = {Vertex(0, 0, 0.5f, rhw, 0), Vertex(64, 0, 0.5f, rhw, 1), Vertex(0, 64, 0.5f, rhw, 0)};
        ScopedMemImg dst(64, 64, 1), z;
        ASSERT_EQ(CreateZBufferMemImg(&z.img, 64, 64), 0);
        FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
        FillMemImg(z.get(), nullptr, 0xFFFF);
        SetKernelState(area, 0, 255, kWhite);
        RasterPolygonMemImg(dst.get(), z.get(), tex.get(), v, 0, nullptr, 1, 0, 0, 0);
        const std::vector<int> coverage = ExactPolygonCoverage(v, 64, 64, area, 0);
        int wrong = 0, covered = 0;
        std::string first;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                const int c = coverage[static_cast<size_t>(y) * 64 + x];
                if (c < 0) continue;
                covered += c;
                const uint32_t wantPixel = c ? static_cast<uint32_t>(x / 8) : 0xFFFFFFFF, wantZ = c ? 0x8000 : 0xFFFF;
                if (dst.Get(x, y) == wantPixel && z.Get(x, y) == wantZ) continue;
                if (wrong++ == 0)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(dst.Get(x, y)) +
                            " z " + std::to_string(z.Get(x, y));
            }
        EXPECT_GT(covered, 1900) << "rhw " << rhw;
        EXPECT_EQ(wrong, 0) << "rhw " << rhw << first;
    }
}

// Vertices with rhw just below 32 (or 64, which halves to it), far from the origin: the pixels take rhw through rounded gradients and can pass
// the largest vertex's value, so that rhw in 6.26 would reach its sign bit. Every covered pixel
// writes its depth and shows its exact texel.
TEST(PolygonKernel, PixelsNearTheTopOfRhwAreDrawn) {
    EnsureSoftRenderTables();
    constexpr int kW = 4096, kH = 72;
    const float below32 = std::nextafter(32.0f, 0.0f), below64 = std::nextafter(64.0f, 0.0f);
    const float below32b = std::nextafter(below32, 0.0f), below64b = std::nextafter(below64, 0.0f);
    const std::array<ImageVertex, 3> triangles[] = {
        {Vertex(4077.5f, 1.5f, 0.5f, below32, 0.1f, 0.2f), Vertex(4040.5f, 52.5f, 0.5f, below32b, 0.9f, 0.3f),
         Vertex(4057.5f, 33.5f, 0.5f, below32b, 0.4f, 0.8f)},
        {Vertex(2023.5f, 67.5f, 0.5f, below32, 0.7f, 0.1f), Vertex(2023.64319f, 8.5f, 0.5f, below32b, 0.2f, 0.6f),
         Vertex(2064.5f, 62.5f, 0.5f, below32b, 0.9f, 0.9f)},
        {Vertex(4077.5f, 1.5f, 0.5f, below64, 0.1f, 0.2f), Vertex(4040.5f, 52.5f, 0.5f, below64b, 0.9f, 0.3f),
         Vertex(4057.5f, 33.5f, 0.5f, below64b, 0.4f, 0.8f)},
    };
    ScopedMemImg tex(8, 8, 1), dst(kW, kH, 1), z;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) tex.Set(x, y, static_cast<uint32_t>((x + 1) | y << 12));
    ASSERT_EQ(CreateZBufferMemImg(&z.img, kW, kH), 0);
    for (const auto& v : triangles) {
        FillMemImg(dst.get(), nullptr, 0);
        FillMemImg(z.get(), nullptr, 0xFFFF);
        const int left = static_cast<int>(v[0].x) / 64 * 64 - 64;
        const RECT area = {left, 0, left + 128, kH};
        SetKernelState(area, 0, 255, kWhite);
        RasterPolygonMemImg(dst.get(), z.get(), tex.get(), v.data(), 0, nullptr, 1, 0, 0, 0);
        const std::vector<int> coverage = ExactPolygonCoverage(v.data(), kW, kH, area, 0);
        int covered = 0, lost = 0, wrong = 0;
        for (int y = 0; y < kH; y++)
            for (int x = area.left; x < area.right; x++) {
                if (coverage[static_cast<size_t>(y) * kW + x] <= 0) continue;
                covered++;
                if (z.Get(x, y) != 0x8000) lost++;
                const int64_t want = ExactTexel(v.data(), 8, 8, x, y);
                if (want >= 0 && dst.Get(x, y) != static_cast<uint32_t>(want)) wrong++;
            }
        EXPECT_GT(covered, 50) << "triangle at " << v[0].x << ", rhw " << v[0].rhw;
        EXPECT_EQ(lost, 0) << "triangle at " << v[0].x << ", rhw " << v[0].rhw;
        EXPECT_EQ(wrong, 0) << "triangle at " << v[0].x << ", rhw " << v[0].rhw;
    }
}

// One triangle over a 4 x 4 image whose Z buffer holds `stored`; returns the pixel at (1, 1) and
// its Z value afterwards.
struct ZResult {
    uint32_t pixel, z;
};
ZResult DrawOverZ(float depth0, float depth1, uint32_t stored, int zWrite, bool withZ = true) {
    ScopedMemImg dst(4, 4, 1), z;
    EXPECT_EQ(CreateZBufferMemImg(&z.img, 4, 4), 0);
    FillMemImg(dst.get(), nullptr, 0);
    FillMemImg(z.get(), nullptr, stored);
    SetKernelState({0, 0, 4, 4}, 0, 255, kWhite);
    const ImageVertex v[3] = {Vertex(0, 0, depth0), Vertex(8, 0, depth1), Vertex(0, 8, depth0)};
    RasterPolygonMemImg(dst.get(), withZ ? z.get() : nullptr, nullptr, v, 0, nullptr, zWrite, 0, 0, 0);
    return {dst.Get(1, 1), z.Get(1, 1)};
}

TEST(PolygonKernel, ZTestAndWrite) {
    EnsureSoftRenderTables();
    // depth 0.5 is 0x8000
    struct Row {
        float depth;
        uint32_t stored;
        int zWrite;
        bool withZ;
        uint32_t pixel, z;
    } rows[] = {
        {0.5f, 0x8000, 1, true, 0xFFFFFFFF, 0x8000},   // equal passes
        {0.5f, 0x7FFF, 1, true, 0, 0x7FFF},            // farther fails
        {0.25f, 0x8000, 1, true, 0xFFFFFFFF, 0x4000},  // nearer passes and writes
        {0.25f, 0x8000, 0, true, 0xFFFFFFFF, 0x8000},  // tested, not written
        {0.75f, 0x8000, 1, false, 0xFFFFFFFF, 0x8000}, // no Z buffer: no test
    };
    for (const Row& r : rows) {
        const ZResult got = DrawOverZ(r.depth, r.depth, r.stored, r.zWrite, r.withZ);
        EXPECT_EQ(got.pixel, r.pixel) << "depth " << r.depth << " stored " << r.stored;
        EXPECT_EQ(got.z, r.z) << "depth " << r.depth << " stored " << r.stored;
    }
    // Depths from 1 up (unclipped) are the farthest value: they neither pass a nearer stored value
    // nor write 0.
    const ZResult beyond = DrawOverZ(1.5f, 1.5f, 0x8000, 1);
    EXPECT_EQ(beyond.pixel, 0u);
    EXPECT_EQ(beyond.z, 0x8000u);
    const ZResult farther = DrawOverZ(0.9f, 1.9f, 0xFFFF, 1);
    EXPECT_EQ(farther.pixel, 0xFFFFFFFFu);
    EXPECT_EQ(farther.z, 0xFFFFu);
}

TEST(PolygonKernel, DepthClipping) {
    EnsureSoftRenderTables();
    // inside the range: as without clipping
    const ImageVertex inside[3] = {Vertex(2, 2, 0), Vertex(30, 5, 1), Vertex(8, 28, 0.3f)};
    EXPECT_EQ(DrawnRows(inside, 32, 32, 1), DrawnRows(inside, 32, 32, 0));
    // all three beyond one end of the range: nothing
    for (float z : {-0.5f, 1.5f}) {
        const ImageVertex beyond[3] = {Vertex(2, 2, z), Vertex(30, 5, z * 2), Vertex(8, 28, z)};
        for (const std::string& r : DrawnRows(beyond, 32, 32, 1)) EXPECT_EQ(DrawnCount(r), 0) << z;
    }
    const ImageVertex across[3] = {Vertex(2, 2, -0.5f), Vertex(30, 5, 1.5f), Vertex(8, 28, 1.5f)};
    // flag 2 does not clip: the same triangle is drawn where its depth is below 1
    EXPECT_GT(DrawnCount(DrawnRows(across, 32, 32, 2)[6]), 0);

    // V1 beyond the far plane: cut at depth 1, halfway along both its edges
    const ImageVertex cutFar[3] = {Vertex(0, 0, 0.5f, 1, 0.5f, 0.5f, 0xFF0000FF), Vertex(32, 0, 1.5f, 1, 0.5f, 0.5f, 0xFF0000FF),
                                Vertex(0, 32, 0.5f, 1, 0.5f, 0.5f, 0xFF0000FF)};
    ScopedMemImg dst(32, 32, 1), z;
    EXPECT_EQ(CreateZBufferMemImg(&z.img, 32, 32), 0);
    FillMemImg(dst.get(), nullptr, 0);
    FillMemImg(z.get(), nullptr, 0xFFFF);
    SetKernelState({0, 0, 32, 32}, 0, 255, kWhite);
    RasterPolygonMemImg(dst.get(), z.get(), nullptr, cutFar, 0, nullptr, 1, 0, 0, 1);
    // drawn up to x = 16 on row 0 and no further; the pieces keep the caller's choice of no vertex
    // colours, so the blue diffuse does not tint the white texture
    EXPECT_EQ(dst.Get(14, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Get(2, 20), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Get(17, 0), 0u);
    EXPECT_EQ(dst.Get(20, 10), 0u);
    // the pieces were given a Z-write flag of 0: no depth written
    EXPECT_EQ(z.Get(2, 2), 0xFFFFu);
    // with the piece flag set they write it
    RasterPolygonMemImg(dst.get(), z.get(), nullptr, cutFar, 0, nullptr, 0, 1, 0, 1);
    EXPECT_EQ(z.Get(2, 2), 37888u);  // depth 0.5 + 2.5 / 32 at the pixel's centre
}

// A triangle whose far cut lands a hair beyond depth 1 every time: its pieces would be cut again
// without end. The call returns, and draws.
TEST(PolygonKernel, RepeatedFarCutsEnd) {
    EnsureSoftRenderTables();
    const ImageVertex v[3] = {Vertex(11, 60, 0x1.2c8b44p+0f, 0x1.a7ae14p+2f), Vertex(29, 14, 0x1.09374cp-1f, 0x1.41eb86p+3f),
                              Vertex(23, 23, 0x1.0978d4p+0f, 0x1.6a3d7p+1f)};
    int drawn = 0;
    for (const std::string& r : DrawnRows(v, 64, 64, 1)) drawn += DrawnCount(r);
    EXPECT_GT(drawn, 0);
}

TEST(PolygonKernel, RefusedVerticesDrawNothing) {
    EnsureSoftRenderTables();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Bad {
        int vertex;
        float ImageVertex::*field;
        float value;
    } cases[] = {{1, &ImageVertex::rhw, 0.0f}, {1, &ImageVertex::rhw, -1.0f}, {0, &ImageVertex::rhw, nan},
                 {2, &ImageVertex::rhw, inf},  {1, &ImageVertex::x, nan},     {1, &ImageVertex::y, -inf},
                 {0, &ImageVertex::z, nan},    {2, &ImageVertex::u, inf},     {0, &ImageVertex::v, nan}};
    for (const Bad& b : cases) {
        ImageVertex v[3] = {Vertex(2, 2), Vertex(30, 5), Vertex(8, 28)};
        v[b.vertex].*b.field = b.value;
        for (int zClip : {0, 1})
            for (const std::string& r : DrawnRows(v, 32, 32, zClip))
                EXPECT_EQ(DrawnCount(r), 0) << "vertex " << b.vertex << " value " << b.value << " clip " << zClip;
    }
}

TEST(PolygonKernel, TemporaryTextureIsReleasedOnEveryPath) {
    EnsureSoftRenderTables();
    const ImageVertex v[3] = {Vertex(2, 2), Vertex(30, 5), Vertex(8, 28)};
    ScopedMemImg alpha(32, 32, 1, 0, 1), plain(32, 32, 1), small(31, 32, 3);
    for (int i = 0; i < 32 * 32 * 4; i++) alpha->Body->Pixels[i] = plain->Body->Pixels[i] = 0x5A;
    const std::vector<uint8_t> alphaBefore = alpha.Bytes(), plainBefore = plain.Bytes();
    const int live = g_TrackedMemory.count;
    // a destination with alpha; blend modes that draw nothing; a Z buffer of another size; drawn
    for (int mode : {0, 7, 12}) {
        SetKernelState({0, 0, 32, 32}, mode, 255, kWhite);
        RasterPolygonMemImg(alpha.get(), nullptr, nullptr, v, 0, nullptr, 0, 0, 0, 0);
        RasterPolygonMemImg(plain.get(), mode == 0 ? small.get() : nullptr, nullptr, v, 0, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(g_TrackedMemory.count, live) << "mode " << mode;
    }
    EXPECT_EQ(alpha.Bytes(), alphaBefore);
    EXPECT_EQ(plain.Bytes(), plainBefore);
    SetKernelState({0, 0, 32, 32}, 0, 255, kWhite);
    RasterPolygonMemImg(plain.get(), nullptr, nullptr, v, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(plain.Get(8, 8), 0xFFFFFFFFu);
    EXPECT_EQ(g_TrackedMemory.count, live);
}

// The vertex-colour pixel rules on a single texel: a triangle of one diffuse colour over (0, 0).
struct ShadedExample {
    int format, mode, factor;  // factor: the blend graph's, -1 without a graph
    uint32_t texel, diffuse, dest, want;
};

constexpr uint32_t R565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

TEST(PolygonKernel, VertexColourExamples) {
    EnsureSoftRenderTables();
    const ShadedExample examples[] = {
        // no blending: c = 255 takes 255 to 254
        {1, 0, -1, 0xFFFFFF, 0xFFFFFFFF, 0xAA000000, 0xAAFEFEFE},
        // alpha: 255 over 0 gives 254, then 253; RGB565 red 31 gives 30, then 29; e = 128: 30 over 31
        {1, 1, -1, 0xFF, 0xFFFFFFFF, 0, 0xFD},
        {0, 1, -1, R565(31, 0, 0), 0xFFFFFFFF, 0, R565(29, 0, 0)},
        {0, 1, -1, R565(31, 0, 0), 0x80FFFFFF, R565(31, 0, 0), R565(30, 0, 0)},
        // e = 0: the pixel keeps its colour
        {1, 1, -1, 0xFF, 0x00FFFFFF, 0x123456, 0x123456},
        // add and subtract 253; RGB565 red adds 30
        {1, 2, -1, 0xFF, 0xFFFFFFFF, 0, 0xFD},
        {0, 2, -1, R565(31, 0, 0), 0xFFFFFFFF, 0, R565(30, 0, 0)},
        {1, 3, -1, 0xFF, 0xFFFFFFFF, 0xFF, 0x010102},  // green and red take the no-borrow bits
        // multiply: 253 per byte, RGB565 red 29; c = 128 gives 127 (not 126)
        {1, 4, -1, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFF, 0xFDFDFD},
        {0, 4, -1, R565(31, 0, 0), 0xFFFFFFFF, R565(31, 0, 0), R565(29, 0, 0)},
        {1, 4, -1, 0xFF, 0xFF000080, 0xFF, 0x7F},
        // inverted: black over black gives 253
        {1, 10, -1, 0, 0xFFFFFFFF, 0, 0xFDFDFD},
        // multiply-alpha with a blend-graph factor of 255: RGB565 red 31 over 31 gives 29
        {0, 11, 255, R565(31, 0, 0), 0xFFFFFFFF, R565(31, 0, 0), R565(29, 0, 0)},
    };
    for (const ShadedExample& e : examples) {
        ScopedMemImg dst(1, 1, e.format), tex(1, 1, e.format), graph(1, 1, 2);
        dst.Set(0, 0, e.dest);
        tex.Set(0, 0, e.texel);
        graph.Set(0, 0, 9);
        BlendGraphBorderTable[9] = static_cast<uint8_t>(e.factor);
        // the brightness and the parameter have no effect with vertex colours
        SetKernelState({0, 0, 1, 1}, e.mode, 0, 0x102030);
        const ImageVertex v[3] = {Vertex(0, 0, 0.5f, 1, 0.5f, 0.5f, e.diffuse), Vertex(4, 0, 0.5f, 1, 0.5f, 0.5f, e.diffuse),
                                  Vertex(0, 4, 0.5f, 1, 0.5f, 0.5f, e.diffuse)};
        RasterPolygonMemImg(dst.get(), nullptr, tex.get(), v, 0, e.factor < 0 ? nullptr : graph.get(), 0, 0, 1, 0);
        EXPECT_EQ(dst.Get(0, 0), e.want) << "format " << e.format << " mode " << e.mode << " texel " << e.texel;
    }
}

// Triangles that cut through each other, drawn with the Z buffer in one order and in the reverse
// order: the nearest surface wins wherever the depths differ, so the images agree. Texture
// coordinates stay well inside the texture, so that no edge pixel writes a depth without a colour.
TEST(PolygonKernel, ZBufferedSceneIsTheSameInEitherOrder) {
    EnsureSoftRenderTables();
    std::mt19937 rng(8);
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    std::vector<ImageVertex> scene;
    for (int i = 0; i < 24; i++)
        for (int k = 0; k < 3; k++)
            scene.push_back(Vertex(real(0, 64), real(0, 64), real(0.05, 0.95), real(0.5, 2), real(0.1, 0.9), real(0.1, 0.9),
                                   static_cast<uint32_t>(rng()) | 0xFF000000u));
    ScopedMemImg tex(16, 16, 1);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) tex.Set(x, y, static_cast<uint32_t>(rng()) & 0xFFFFFF);
    auto draw = [&](bool reversed) {
        ScopedMemImg dst(64, 64, 1), z;
        EXPECT_EQ(CreateZBufferMemImg(&z.img, 64, 64), 0);
        FillMemImg(dst.get(), nullptr, 0);
        FillMemImg(z.get(), nullptr, 0xFFFF);
        SetKernelState({0, 0, 64, 64}, 0, 255, kWhite);
        for (int i = 0; i < 24; i++) {
            const size_t t = static_cast<size_t>(reversed ? 23 - i : i) * 3;
            RasterPolygonMemImg(dst.get(), z.get(), tex.get(), &scene[t], 0, nullptr, 1, 1, static_cast<int>(t / 3 % 2), 1);
        }
        return dst.Bytes();
    };
    const std::vector<uint8_t> forward = draw(false), backward = draw(true);
    int differing = 0;
    for (size_t i = 0; i < forward.size(); i += 4) differing += std::memcmp(&forward[i], &backward[i], 4) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(std::count(forward.begin(), forward.end(), 0), 0);  // not covered whole
}

}  // namespace
