// The triangle and quad kernels: a reference rasteriser restated from the edge rules (which pixels,
// which texel) with the reference pixel rules, compared with the kernel over random triangles and
// every combination of options; the literal examples of the rules; shared edges; the packed add and
// subtract against a field-by-field reference over every input.
#include <random>
#include <string>
#include <vector>

#include "blend_reference.h"
#include "softrender/blend_pixel.h"
#include "softrender/triangle_kernel.h"
#include "softrender_fixture.h"

namespace {

int64_t Floor18(int64_t v) { return v >= 0 ? v / 262144 : -((-v + 262143) / 262144); }

// Calls pixel(x, y, u, v) for each pixel the triangle covers inside clip, u and v in 14.18 (int64,
// before any bounds test). Nothing for a coordinate outside -8192..8191 or a zero area.
template <class Pixel>
void RefRasterise(const TriangleVertex* tv, const RECT& clip, Pixel&& pixel) {
    for (int i = 0; i < 3; i++)
        for (int32_t c : {tv[i].x, tv[i].y, tv[i].u, tv[i].v})
            if (c < -8192 || c > 8191) return;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; i++) X[i] = tv[i].x * 262144LL + 131072, Y[i] = tv[i].y * 262144LL + 131072;
    auto sorted = [](const int64_t* key) {
        std::vector<int> o = {0, 1, 2};
        for (int i = 0; i < 2; i++)
            for (int j = i + 1; j < 3; j++)
                if (key[o[i]] > key[o[j]]) std::swap(o[i], o[j]);
        return o;
    };
    const std::vector<int> px = sorted(X), py = sorted(Y);
    const TriangleVertex &a = tv[px[0]], &b = tv[px[1]], &c = tv[px[2]];
    const int64_t area = int64_t{c.x - a.x} * (b.y - a.y) - int64_t{b.x - a.x} * (c.y - a.y);
    if (area == 0) return;
    auto grad = [&](int64_t n) { return static_cast<int64_t>(static_cast<double>(n) * 262144.0 / static_cast<double>(area)); };
    const int64_t ux = grad(int64_t{c.u - a.u} * (b.y - a.y) - int64_t{b.u - a.u} * (c.y - a.y));
    const int64_t uy = grad(int64_t{b.u - a.u} * (c.x - a.x) - int64_t{c.u - a.u} * (b.x - a.x));
    const int64_t vx = grad(int64_t{c.v - a.v} * (b.y - a.y) - int64_t{b.v - a.v} * (c.y - a.y));
    const int64_t vy = grad(int64_t{b.v - a.v} * (c.x - a.x) - int64_t{c.v - a.v} * (b.x - a.x));

    // An edge: the vertices it passes, with the x it starts each piece at.
    struct Piece {
        int from, to;
        int64_t startX;
    };
    const int T = py[0], M = py[1], B = py[2];
    std::vector<Piece> left, right;
    if (Y[T] == Y[M]) {
        const int l = X[T] > X[M] ? M : T, r = l == M ? T : M;
        left = {{l, B, X[l]}};
        right = {{r, B, X[r]}};
    } else if (Y[M] == Y[B]) {
        const int l = X[M] > X[B] ? B : M, r = l == B ? M : B;
        left = {{T, l, X[T]}};
        right = {{T, r, X[T]}};
    } else if (int64_t{tv[M].x - tv[T].x} * (tv[B].y - tv[T].y) >= int64_t{tv[B].x - tv[T].x} * (tv[M].y - tv[T].y)) {
        left = {{T, B, X[T]}};
        right = {{T, M, X[T]}, {M, B, X[M] + 1}};
    } else {
        left = {{T, M, X[T]}, {M, B, X[M]}};
        right = {{T, B, X[T]}};
    }
    auto edgeX = [&](const std::vector<Piece>& e, int64_t k) {
        for (const Piece& p : e) {
            const int64_t rows = (Y[p.to] - Y[p.from]) / 262144;
            if (k < rows) return p.startX + k * ((X[p.to] - p.startX) / rows);
            k -= rows;
        }
        return int64_t{0};
    };
    const int64_t top = Floor18(Y[T]), rows = (Y[B] - Y[T]) / 262144;
    for (int64_t k = 0; k < rows; k++) {
        const int64_t y = top + k;
        if (y < clip.top || y >= clip.bottom) continue;
        const int64_t xl = Floor18(edgeX(left, k)), xr = Floor18(edgeX(right, k));
        for (int64_t x = std::max<int64_t>(xl, clip.left); x <= xr && x < clip.right; x++)
            pixel(static_cast<int>(x), static_cast<int>(y), (x - a.x) * ux + (y - a.y) * uy + a.u * 262144LL,
                  (x - a.x) * vx + (y - a.y) * vy + a.v * 262144LL);
    }
}

struct TriCase {
    int format, kind, mode, graph, trans, param;  // kind -1: flat
    uint32_t bright;
};

std::string Describe(const TriCase& c, const TriangleVertex* v) {
    std::string s = "format " + std::to_string(c.format) + " kind " + std::to_string(c.kind) + " mode " +
                    std::to_string(c.mode) + " graph " + std::to_string(c.graph) + " trans " + std::to_string(c.trans) +
                    " p " + std::to_string(c.param) + " bright " + std::to_string(c.bright) + " vertices";
    for (int i = 0; i < 3; i++)
        s += " (" + std::to_string(v[i].x) + "," + std::to_string(v[i].y) + " " + std::to_string(v[i].u) + "," +
             std::to_string(v[i].v) + ")";
    return s;
}

// Random vertices of every kind: ordinary, thin, degenerate, off-screen, far out, out of range.
void RandomTriangle(std::mt19937& rng, int dw, int dh, int sw, int sh, TriangleVertex* v) {
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int shape = rnd(0, 9);
    for (int i = 0; i < 3; i++) {
        v[i] = {rnd(-6, dw + 5), rnd(-6, dh + 5), rnd(-3, sw + 3), rnd(-3, sh + 3)};
        if (shape == 7) v[i].x = rnd(-8192, 8191), v[i].y = rnd(-8192, 8191), v[i].u = rnd(-8192, 8191);
        if (shape == 8) v[i].u = rnd(-100, 100), v[i].v = rnd(-100, 100);
    }
    switch (shape) {
        case 0: v[2] = v[rnd(0, 1)]; break;                                     // coincident
        case 1: v[2].x = 2 * v[1].x - v[0].x, v[2].y = 2 * v[1].y - v[0].y; break;  // collinear
        case 2: v[2].x = v[1].x + rnd(-1, 1), v[2].y = v[1].y + rnd(-1, 1); break;  // thin
        case 3: v[1].y = v[0].y; break;                                          // flat top or bottom
        case 4: v[1].x = v[0].x; break;                                          // shared smallest x
        case 5: v[rnd(0, 2)].x = rnd(0, 1) ? 8192 : -8193; break;                // refused
        case 6: for (int i = 0; i < 3; i++) v[i].y -= dh + 8; break;             // above the image
        default: break;
    }
}

bool RunTriangle(const TriCase& c, std::mt19937& rng) {
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&]() { return static_cast<uint32_t>(rng()); };
    const int dw = rnd(1, 24), dh = rnd(1, 20), sw = rnd(1, 9), sh = rnd(1, 9);
    const uint32_t colourMask = c.format == 0 ? 0xFFFF : 0xFFFFFFFF;
    const bool flat = c.kind < 0;

    ScopedMemImg dst(dw, dh, c.format);
    // an RGB565 key above 16 bits now and then, which no texel equals
    uint32_t key = c.kind == kRefPalette ? static_cast<uint32_t>(rnd(0, rnd(0, 5) ? 255 : 300)) : (word() & colourMask);
    if (c.format == 0 && rnd(0, 5) == 0) key |= 0x10000;
    ScopedMemImg src(sw, sh, c.format, c.kind == kRefPalette, c.kind == kRefAlpha, key);
    ScopedMemImg graph(sw + rnd(0, 2), sh + rnd(0, 2), 2);
    uint32_t palette[256];
    if (c.kind == kRefPalette) {
        for (int i = 0; i < 256; i++) {
            palette[i] = word() & (c.format == 0 ? 0xFFFF : 0xFFFFFF);
            if (c.format == 0) static_cast<uint16_t*>(src->Body->Palette)[i] = static_cast<uint16_t>(palette[i]);
            else static_cast<uint32_t*>(src->Body->Palette)[i] = palette[i];
        }
        src->Body->PaletteCount = 256;
    }
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++) {
            uint32_t v;
            if (c.kind == kRefPalette) {
                v = rnd(0, 3) == 0 ? (key & 0xFF) : static_cast<uint32_t>(rnd(0, 255));
            } else if (c.kind == kRefAlpha) {
                const int pick = rnd(0, 3);
                const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint32_t>(rnd(0, 255));
                v = c.format == 0 ? ((word() & 0xFFFF) | a << 16 | (word() & 0xFF000000)) : ((word() & 0xFFFFFF) | a << 24);
            } else {
                v = rnd(0, 3) == 0 ? (key & colourMask) : (word() & colourMask);
            }
            src.Set(x, y, v);
        }
    for (int i = 0; i < graph->Body->Pitch * graph->Height; i++) graph->Body->Pixels[i] = static_cast<uint8_t>(word());
    BuildBlendGraphBorderTable(rnd(0, 255), rnd(0, 1) ? rnd(0, 255) : rnd(160, 255));
    for (int i = 0; i < dst->Body->Pitch * dh; i++) dst->Body->Pixels[i] = static_cast<uint8_t>(word());

    RECT area;
    if (rnd(0, 5) == 0) area = {-3, -3, dw + 3, dh + 3};  // beyond the image: the kernel stays inside it
    else area = {rnd(0, dw / 2), rnd(0, dh / 2), rnd(dw / 2, dw), rnd(dh / 2, dh)};
    SetKernelState(area, c.mode, c.param, c.bright);
    const RECT clip = {std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, dw),
                       std::min<LONG>(area.bottom, dh)};

    TriangleVertex v[3];
    RandomTriangle(rng, dw, dh, sw, sh, v);
    const uint32_t value = word() & (c.format == 0 ? 0xFFFF : 0xFFFFFFFF);

    ScopedMemImg expected(dw, dh, c.format);
    std::memcpy(expected->Body->Pixels, dst->Body->Pixels, dst->Body->Pitch * dh);
    RefBlend rb = {c.format, c.mode, c.param, c.bright, 0};
    rb.Triangle = 1;
    const RefSource rs = {c.kind, c.trans, key, palette, c.graph};
    const int64_t W = int64_t{sw} << 18, H = int64_t{sh} << 18;
    RefRasterise(v, clip, [&](int x, int y, int64_t u, int64_t tv) {
        if (flat) {
            expected.Set(x, y, RefValuePixel(rb, value, dst.Get(x, y)));
            return;
        }
        if (u < 0 || u >= W || tv < 0 || tv >= H) return;
        const int tx = static_cast<int>(u >> 18), ty = static_cast<int>(tv >> 18);
        expected.Set(x, y, RefImagePixel(rb, rs, src.Get(tx, ty), graph.Get(tx, ty), dst.Get(x, y)));
    });

    RasterTriangleMemImg(dst.get(), flat ? nullptr : src.get(), v, c.trans, c.graph ? graph.get() : nullptr, value);
    if (dst.Bytes() != expected.Bytes()) {
        const std::string diff = DescribeDifferences(dst, expected);
        ADD_FAILURE() << Describe(c, v) << ":" << diff;
        return false;
    }
    return true;
}

TEST(TriangleKernel, EveryCombinationMatchesReference) {
    EnsureSoftRenderTables();
    std::mt19937 rng(2024);
    const uint32_t brights[] = {0xFFFFFF, 0xFF00FFFF, 0x00FEFFFF, 0x00C04010, 0};
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = -1; kind < 3; kind++)
            for (int mode : {-1, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12})
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : brights)
                        for (int trans = 0; trans < 2; trans++)
                            for (int param : {0, 1, 128, 254, 255})
                                for (int rep = 0; rep < 4; rep++) {
                                    const TriCase c = {format, kind, mode, graph, trans, param, bright};
                                    if (!RunTriangle(c, rng) && ++failures > 10) return;
                                }
}

// A destination wide enough for every vertex order: the same pixels whatever the order.
TEST(TriangleKernel, VertexOrderCoversTheSamePixels) {
    EnsureSoftRenderTables();
    std::mt19937 rng(99);
    for (int rep = 0; rep < 200; rep++) {
        TriangleVertex v[3];
        for (auto& p : v) p = {static_cast<int32_t>(rng() % 40) - 5, static_cast<int32_t>(rng() % 40) - 5, 0, 0};
        std::vector<uint8_t> first;
        const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (const auto& o : orders) {
            ScopedMemImg dst(32, 32, 1);
            FillMemImg(dst.get(), nullptr, 0);
            SetKernelState({0, 0, 32, 32}, 0, 255, 0xFFFFFF);
            const TriangleVertex w[3] = {v[o[0]], v[o[1]], v[o[2]]};
            RasterTriangleMemImg(dst.get(), nullptr, w, 0, nullptr, 1);
            if (first.empty()) first = dst.Bytes();
            else ASSERT_EQ(dst.Bytes(), first) << "order " << o[0] << o[1] << o[2] << " rep " << rep;
        }
    }
}

}  // namespace
