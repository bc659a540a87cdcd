// The triangle and quad kernels: a reference rasteriser restated from the edge rules (which pixels,
// which texel) with the reference pixel rules, compared with the kernel over random triangles and
// every combination of options; the literal examples of the rules; shared edges; quads and turned
// pictures drawn once per pixel against an exact cover of their triangles; the packed add and
// subtract against a field-by-field reference over every input.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "blend_reference.h"
#include "diff_fixture.h"
#include "softrender/blend_pixel.h"
#include "softrender/kernel_isa.h"
#include "softrender/rotate_blit_kernel.h"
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

// Row widths of the destination: small, long enough for the vectorised row loops, or longer than
// one gathered run of texels (1024).
enum class TriWidth { Small, Wide, PastOneRun };

bool RunTriangle(const TriCase& c, std::mt19937& rng, TriWidth width = TriWidth::Small) {
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&]() { return static_cast<uint32_t>(rng()); };
    int dw, dh, sw, sh;
    if (width == TriWidth::Small) dw = rnd(1, 24), dh = rnd(1, 20), sw = rnd(1, 9), sh = rnd(1, 9);
    else if (width == TriWidth::Wide) dw = rnd(40, 90), dh = rnd(3, 12), sw = rnd(5, 40), sh = rnd(2, 9);
    else dw = rnd(1030, 1100), dh = rnd(2, 4), sw = rnd(300, 1500), sh = rnd(1, 4);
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
    // beyond the image: the kernel stays inside it
    if (width == TriWidth::PastOneRun || rnd(0, 5) == 0) area = {-3, -3, dw + 3, dh + 3};
    else area = {rnd(0, dw / 2), rnd(0, dh / 2), rnd(dw / 2, dw), rnd(dh / 2, dh)};
    SetKernelState(area, c.mode, c.param, c.bright);
    const RECT clip = {std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, dw),
                       std::min<LONG>(area.bottom, dh)};

    TriangleVertex v[3];
    RandomTriangle(rng, dw, dh, sw, sh, v);
    if (width == TriWidth::PastOneRun) {
        // rows across the whole destination, reading the source forwards or backwards
        const bool backwards = rnd(0, 1) == 1;
        v[0] = {-3, -1, backwards ? sw : rnd(0, 2), 0};
        v[1] = {dw + 3, rnd(-1, 1), backwards ? rnd(0, 2) : sw, rnd(0, sh)};
        v[2] = {rnd(-3, dw), 2 * dh + 2, rnd(0, sw), sh};
    }
    const uint32_t value = word() & (c.format == 0 ? 0xFFFF : 0xFFFFFFFF);

    ScopedMemImg expected(dw, dh, c.format);
    std::memcpy(expected->Body->Pixels, dst->Body->Pixels, dst->Body->Pitch * dh);
    RefBlend rb = {c.format, c.mode, c.param, c.bright, 0};
    rb.Kernel = kRefTriangle;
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

// The textured spans are drawn by the row loops of the chosen instruction set; rows long enough for
// their vector bodies, and rows longer than one gathered run, with every option.
class TriangleInstructionSets : public ::testing::TestWithParam<int> {};

TEST_P(TriangleInstructionSets, WideRowsMatchReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(31337);
    ForEveryWideCase([&](const DiffCase& d) {
        const TriCase c = {d.format, d.kind, d.mode, d.graph, d.trans, d.param, d.bright};
        // the MMX flag means nothing here: one of its two turns takes the rows past one run
        return RunTriangle(c, rng, d.mmx && d.param == 200 && !d.graph ? TriWidth::PastOneRun : TriWidth::Wide);
    });
    SetKernelInstructionSet(0);
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, TriangleInstructionSets, ::testing::Values(1, 2, 3));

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

namespace {

constexpr uint32_t R565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }
constexpr int kFlat = -1, kPlain = kRefPlain, kPal = kRefPalette, kAlpha = kRefAlpha;
constexpr uint32_t kWhite = 0xFFFFFF;

struct PixelExample {
    int format, kind, mode, param;
    uint32_t bright;
    int trans, factor;  // factor: the blend graph's factor, -1 without a graph
    uint32_t texel;     // texel word, palette entry (index 0), or the flat colour value
    uint32_t dest, want;
};

// The pixel at (0, 0) of a triangle whose every texel is the source's (0, 0).
uint32_t DrawExample(const PixelExample& e) {
    ScopedMemImg dst(1, 1, e.format);
    ScopedMemImg src(1, 1, e.format, e.kind == kPal, e.kind == kAlpha, 0x7777);
    ScopedMemImg graph(1, 1, 2);
    dst.Set(0, 0, e.dest);
    graph.Set(0, 0, 7);
    BlendGraphBorderTable[7] = static_cast<uint8_t>(e.factor);
    if (e.kind == kPal) {
        if (e.format == 0) static_cast<uint16_t*>(src->Body->Palette)[0] = static_cast<uint16_t>(e.texel);
        else static_cast<uint32_t*>(src->Body->Palette)[0] = e.texel;
        src.Set(0, 0, 0);
    } else {
        src.Set(0, 0, e.texel);
    }
    SetKernelState({0, 0, 1, 1}, e.mode, e.param, e.bright);
    const TriangleVertex v[3] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}};
    RasterTriangleMemImg(dst.get(), e.kind == kFlat ? nullptr : src.get(), v, e.trans, e.factor < 0 ? nullptr : graph.get(),
                         e.texel);
    return dst.Get(0, 0);
}

TEST(TriangleKernel, PixelExamples) {
    EnsureSoftRenderTables();
    const PixelExample examples[] = {
        // no blending: brightness through the table, the alpha path's 254, the plain copy's fourth byte
        {0, kPlain, 0, 255, 0x00FEFFFF, 0, -1, R565(31, 63, 31), 0, R565(30, 63, 31)},
        {1, kAlpha, 0, 255, kWhite, 0, -1, 0xFFFFFFFF, 0, 0x00FEFEFE},
        {0, kAlpha, 0, 255, kWhite, 0, -1, 0x00FFF800, 0, R565(30, 0, 0)},
        {1, kAlpha, 0, 255, kWhite, 1, -1, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {1, kPlain, 0, 255, kWhite, 0, 255, 0x00FFFFFF, 0, 0x00FEFEFE},
        {1, kPlain, 0, 255, kWhite, 0, 255, 0, 0x00FFFFFF, 0},
        {1, kPal, 0, 255, kWhite, 0, -1, 0x00123456, 0xAA000000, 0x00123456},
        {1, kPal, 0, 255, 0, 0, -1, 0x00123456, 0xAA000000, 0xAA000000},
        // the transparent colour (0x7777) is compared with the whole texel word or palette index
        {1, kPlain, 0, 255, kWhite, 1, -1, 0x00007777, 0x55, 0x55},
        {1, kPlain, 0, 255, kWhite, 1, -1, 0x01007777, 0x55, 0x01007777},
        {0, kPlain, 0, 255, kWhite, 1, -1, 0x7777, 0x55, 0x55},
        {0, kPal, 0, 255, kWhite, 1, -1, 0x1234, 0x55, 0x1234},
        // alpha blending
        {0, kPlain, 1, 128, kWhite, 0, -1, R565(31, 0, 0), 0, R565(15, 0, 0)},
        {0, kPlain, 1, 128, kWhite, 0, -1, 0, R565(31, 0, 0), R565(16, 0, 0)},
        {1, kPlain, 1, 128, kWhite, 0, -1, 0xFF, 0, 0x7F},
        {1, kPlain, 1, 128, kWhite, 0, -1, 0, 0xFF, 0x7F},
        {0, kPlain, 1, 254, kWhite, 0, -1, R565(31, 0, 0), 0, R565(30, 0, 0)},
        {1, kPlain, 1, 254, kWhite, 0, -1, 0xFF, 0, 0xFD},
        {0, kPlain, 1, 1, kWhite, 0, -1, R565(31, 0, 0), 0, 0},
        {1, kPlain, 1, 1, kWhite, 0, -1, 0xFF, 0, 0},
        {1, kAlpha, 1, 200, kWhite, 1, -1, 0xFF0000FF, 0, 0xC7},
        {1, kAlpha, 1, 200, kWhite, 0, -1, 0xFF0000FF, 0, 0xC6},
        {1, kPlain, 1, 128, kWhite, 0, 128, 0xFF, 0, 63},
        {1, kPlain, 1, 255, kWhite, 0, -1, 0xAB123456, 0xCD000000, 0xAB123456},
        {1, kPlain, 1, 254, kWhite, 0, -1, 0xAB000000, 0xCD000000, 0xCD000000},
        {1, kPlain, 1, 0, kWhite, 0, -1, 0xFFFFFF, 0x123456, 0x123456},
        // add
        {0, kPlain, 2, 128, kWhite, 0, -1, R565(31, 0, 0), 0, R565(15, 0, 0)},
        {1, kPlain, 2, 128, kWhite, 0, -1, 0xFF, 0, 0x80},
        {1, kPlain, 2, 255, kWhite, 0, 255, 0xFFFFFF, 0, 0xFDFDFD},
        {1, kAlpha, 2, 255, kWhite, 0, -1, 0xFFFFFFFF, 0, 0xFDFDFD},
        {1, kAlpha, 2, 255, kWhite, 1, -1, 0xFFFFFFFF, 0, 0xFFFFFF},
        {0, kAlpha, 2, 255, 0x0080FFFF, 0, -1, 0x00FFF800, 0, R565(15, 0, 0)},
        {1, kPlain, 2, 255, 0, 0, -1, 0xFFFFFF, 0xAB123456, 0x00123456},
        {1, kPal, 2, 0, kWhite, 0, -1, 0xFFFFFF, 0xAB123456, 0xAB123456},
        // subtract; a parameter of 0 changes nothing for a direct-colour source, while a palette
        // source subtracts an amount of 0, which still sets the lowest bits
        {0, kPlain, 3, 255, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(1, 0, 0)},
        {1, kPlain, 3, 255, kWhite, 0, -1, 0xFFFFFF, 0xFFFFFF, 0x010100},
        {1, kPlain, 3, 255, kWhite, 0, -1, 0x000001, 0x808080, 0x81817F},
        {1, kPlain, 3, 255, kWhite, 0, -1, 0x0000FF, 0x808080, 0x818000},
        {1, kPlain, 3, 0, kWhite, 0, -1, 0, 0x80402010, 0x80402010},
        {0, kPal, 3, 0, kWhite, 0, -1, 0xFFFF, 0, R565(1, 0, 0)},
        {0, kPal, 3, 0, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(31, 62, 31)},
        {1, kPal, 3, 0, kWhite, 0, -1, 0x00FFFFFF, 0x80402010, 0x00412110},
        // multiply; alpha 0 with the transparency flag on is skipped as in every mode
        {0, kPlain, 4, 0, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(30, 62, 30)},
        {1, kPlain, 4, 0, kWhite, 0, -1, 0xFFFFFF, 0xABFFFFFF, 0xABFEFEFE},
        {1, kAlpha, 4, 255, kWhite, 1, -1, 0x00FFFFFF, 0xFFFFFF, 0xFFFFFF},
        {1, kAlpha, 4, 255, kWhite, 1, -1, 0x80FFFFFF, 0xFFFFFF, 0x7F7F7F},
        {1, kAlpha, 4, 255, kWhite, 0, -1, 0xFFFFFFFF, 0xFFFFFF, 0xFDFDFD},
        {1, kPlain, 4, 255, kWhite, 0, 0, 0xFFFFFF, 0xFFFFFF, 0},
        // inverted
        {0, kPlain, 10, 255, kWhite, 0, -1, 0, R565(5, 6, 7), 0xFFFF},
        {1, kPlain, 10, 255, kWhite, 0, -1, 0, 0, 0xFEFEFE},
        {0, kPlain, 10, 128, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(16, 32, 16)},
        {1, kPlain, 10, 128, kWhite, 0, -1, 0xFFFFFF, 0xFFFFFF, 0x7F7F7F},
        {0, kPlain, 10, 255, kWhite, 0, 255, 0, 0, R565(30, 62, 30)},
        {0, kAlpha, 10, 255, kWhite, 1, -1, 0x00FF0000, 0, 0xFFFF},
        {0, kAlpha, 10, 255, kWhite, 0, -1, 0x00FF0000, 0, R565(30, 62, 30)},
        {1, kAlpha, 10, 255, kWhite, 1, 255, 0xFF000000, 0, 0xFDFDFD},
        {1, kAlpha, 10, 255, kWhite, 0, 255, 0xFF000000, 0, 0xFCFCFC},
        {0, kAlpha, 10, 255, kWhite, 1, 255, 0x00800000, 0, R565(15, 31, 15)},
        // multiply and blend
        {0, kPlain, 11, 255, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(30, 62, 30)},
        {1, kPlain, 11, 255, kWhite, 0, -1, 0xFFFFFF, 0x12FFFFFF, 0x12FEFEFE},
        {1, kAlpha, 11, 255, kWhite, 0, 255, 0xFF000000, 0xFFFFFF, 0x020202},
        {1, kAlpha, 11, 255, kWhite, 1, 255, 0xFF000000, 0xFFFFFF, 0x010101},
        {0, kAlpha, 11, 255, kWhite, 0, -1, 0x00C00020, R565(0, 19, 0), R565(0, 5, 0)},
        {0, kAlpha, 11, 255, 0x00FEFFFF, 0, -1, 0x00C00020, R565(0, 19, 0), R565(0, 4, 0)},
        {0, kPlain, 11, 255, 0x0080FFFF, 0, -1, R565(31, 0, 0), R565(31, 0, 0), R565(14, 0, 0)},
        // flat triangles: the colour brightened through the table once, then the mode
        {1, kFlat, 1, 255, kWhite, 0, -1, 0xAB123456, 0, 0xAB123456},
        {0, kFlat, 0, 255, 0x00FF0000, 0, -1, 0xFFFF, 0, R565(31, 0, 0)},
        {1, kFlat, 0, 255, 0x00FF0000, 0, -1, 0xFFFFFF, 0, 0xFF0000},
        {1, kFlat, 0, 255, 0x00FFFF00, 0, -1, 0xFFFFFF, 0, 0xFFFF00},
        {0, kFlat, 3, 1, kWhite, 0, -1, 0, 0, R565(1, 0, 0)},
        {1, kFlat, 3, 1, kWhite, 0, -1, 0, 0x80123456, 0x00133556},
        {1, kFlat, 2, 255, kWhite, 0, -1, 0xFE0000, 0xFE0000, 0x01FF0000},
        {0, kFlat, 4, 0, kWhite, 0, -1, 0xFFFF, 0xFFFF, R565(30, 62, 30)},
        {1, kFlat, 4, 0, kWhite, 0, -1, 0xFFFFFF, 0x77FFFFFF, 0x77FEFEFE},
        {1, kFlat, 10, 255, kWhite, 0, -1, 0, 0x10, 0xFEFEFE},
        {0, kFlat, 10, 255, kWhite, 0, -1, 0, R565(3, 4, 5), 0xFFFF},
        {1, kFlat, 2, 0, kWhite, 0, -1, 0xFFFFFF, 0x123456, 0x123456},
    };
    for (const PixelExample& e : examples)
        EXPECT_EQ(DrawExample(e), e.want) << "format " << e.format << " kind " << e.kind << " mode " << e.mode << " p "
                                          << e.param << " trans " << e.trans << " factor " << e.factor << " texel "
                                          << std::hex << e.texel << " over " << e.dest;
}

// Rows of a flat triangle onto a clear RGB8888 image: the columns drawn in each row, as a string.
std::vector<std::string> DrawnRows(const TriangleVertex* v, int w, int h) {
    ScopedMemImg dst(w, h, 1);
    FillMemImg(dst.get(), nullptr, 0);
    SetKernelState({0, 0, w, h}, 0, 255, kWhite);
    RasterTriangleMemImg(dst.get(), nullptr, v, 0, nullptr, 1);
    return DrawnPixelRows(dst);
}

TEST(TriangleKernel, EdgeExamples) {
    EnsureSoftRenderTables();
    // vertices one row apart: exactly one row, from the left vertex's column to the right's
    const TriangleVertex oneRow[3] = {{1, 1, 0, 0}, {5, 2, 0, 0}, {3, 1, 0, 0}};
    EXPECT_EQ(DrawnRows(oneRow, 7, 4), (std::vector<std::string>{".......", ".###...", ".......", "......."}));
    // both edges from the top vertex: a one-pixel span there; the bottom row is not drawn
    const TriangleVertex apex[3] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {6, 3, 0, 0}};
    EXPECT_EQ(DrawnRows(apex, 7, 4), (std::vector<std::string>{"...#...", "..###..", ".#####.", "......."}));
    // collinear or coincident vertices, and any coordinate outside -8192..8191, draw nothing
    const std::vector<std::string> empty(4, ".......");
    const TriangleVertex line[3] = {{0, 0, 0, 0}, {2, 1, 0, 0}, {6, 3, 0, 0}};
    const TriangleVertex point[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 3, 0, 0}};
    const TriangleVertex wide[3] = {{0, 0, 0, 0}, {8192, 0, 0, 0}, {0, 3, 0, 0}};
    const TriangleVertex farTexel[3] = {{0, 0, 0, 0}, {6, 0, -8193, 0}, {0, 3, 0, 0}};
    EXPECT_EQ(DrawnRows(line, 7, 4), empty);
    EXPECT_EQ(DrawnRows(point, 7, 4), empty);
    EXPECT_EQ(DrawnRows(wide, 7, 4), empty);
    EXPECT_EQ(DrawnRows(farTexel, 7, 4), empty);
    // the largest triangle in range covers the whole image (edge differences pass 32 bits)
    const TriangleVertex huge[3] = {{-8192, -8192, 0, 0}, {8191, 0, 0, 0}, {-8192, 8191, 0, 0}};
    EXPECT_EQ(DrawnRows(huge, 7, 4), std::vector<std::string>(4, "#######"));
}

// A source whose texel at (x, y) is x + 16 y.
void FillIndexTexture(ScopedMemImg& src) {
    for (int y = 0; y < src->Height; y++)
        for (int x = 0; x < src->Width; x++) src.Set(x, y, static_cast<uint32_t>(x + 16 * y));
}

TEST(QuadKernel, UprightQuadCopiesTheSourceOneToOne) {
    EnsureSoftRenderTables();
    ScopedMemImg src(5, 4, 1);
    FillIndexTexture(src);
    for (const QuadPoint at : {QuadPoint{3, 2}, QuadPoint{-2, -1}}) {
        ScopedMemImg dst(12, 10, 1);
        FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
        SetKernelState({0, 0, 12, 10}, 0, 255, kWhite);
        const QuadCorners q = {{{at.x, at.y}, {at.x + 5, at.y}, {at.x, at.y + 4}, {at.x + 5, at.y + 4}}};
        RasterQuadMemImg(dst.get(), src.get(), &q, 0, nullptr);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 12; x++) {
                const int tx = x - at.x, ty = y - at.y;
                const uint32_t want = tx >= 0 && tx < 5 && ty >= 0 && ty < 4 ? static_cast<uint32_t>(tx + 16 * ty) : 0xFFFFFFFF;
                EXPECT_EQ(dst.Get(x, y), want) << "quad at " << at.x << "," << at.y << " pixel " << x << "," << y;
            }
    }
}

// Moving a picture by whole pixels moves what is drawn by as much, at negative coordinates too.
TEST(QuadKernel, DrawingMovesWithTheCorners) {
    EnsureSoftRenderTables();
    ScopedMemImg src(7, 6, 1);
    FillIndexTexture(src);
    std::mt19937 rng(5);
    for (int rep = 0; rep < 100; rep++) {
        QuadCorners q;
        for (QuadPoint& p : q.Point) p = {static_cast<int32_t>(rng() % 15) - 12, static_cast<int32_t>(rng() % 15) - 12};
        auto draw = [&](int shift) {
            ScopedMemImg dst(40, 40, 1);
            FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
            SetKernelState({0, 0, 40, 40}, 0, 255, kWhite);
            QuadCorners moved = q;
            for (QuadPoint& p : moved.Point) p.x += shift, p.y += shift;
            RasterQuadMemImg(dst.get(), src.get(), &moved, 0, nullptr);
            return dst.Bytes();
        };
        // drawn at +20 into a 40-pixel image and at +12 (partly off the image): rows and columns
        // that are on both must agree
        ScopedMemImg a(40, 40, 1), b(40, 40, 1);
        const std::vector<uint8_t> farDraw = draw(20), nearDraw = draw(8);
        std::memcpy(a->Body->Pixels, farDraw.data(), farDraw.size());
        std::memcpy(b->Body->Pixels, nearDraw.data(), nearDraw.size());
        for (int y = 12; y < 40; y++)
            for (int x = 12; x < 40; x++)
                ASSERT_EQ(a.Get(x, y), b.Get(x - 12, y - 12)) << "rep " << rep << " pixel " << x << "," << y;
    }
}

// Two triangles sharing an edge: every row of their union is one run (no seam), no pixel is drawn
// twice except next to a sloping shared edge, and a level shared edge is drawn once.
TEST(QuadKernel, SharedEdgesLeaveNoSeam) {
    EnsureSoftRenderTables();
    std::mt19937 rng(11);
    for (int rep = 0; rep < 300; rep++) {
        // a convex quad: corners on a circle at increasing angles, in the order 0, 1, 3, 2 round it
        const double cx = static_cast<double>(rng() % 40) - 20, cy = static_cast<double>(rng() % 40) - 20;
        const double r = 4 + static_cast<double>(rng() % 16), start = static_cast<double>(rng() % 628) / 100;
        double angle[4];
        for (double& a : angle) a = static_cast<double>(rng() % 628) / 100;
        std::sort(angle, angle + 4);
        QuadPoint ring[4];
        for (int k = 0; k < 4; k++)
            ring[k] = {static_cast<int32_t>(std::lround(cx + r * std::cos(start + angle[k]))),
                       static_cast<int32_t>(std::lround(cy + r * std::sin(start + angle[k])))};
        if (rep % 10 == 0) {
            // a diamond whose diagonal is level
            const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
            auto len = [&]() { return 2 + static_cast<int32_t>(rng() % 12); };
            ring[0] = {x + static_cast<int32_t>(rng() % 3) - 1, y - len()};
            ring[1] = {x + len(), y};
            ring[2] = {x + static_cast<int32_t>(rng() % 3) - 1, y + len()};
            ring[3] = {x - len(), y};
        }
        // rounding can fold corners that lie close together: only strictly convex quads
        bool convex = true;
        for (int k = 0; k < 4; k++) {
            const QuadPoint &p = ring[k], &q = ring[(k + 1) % 4], &n = ring[(k + 2) % 4];
            if ((q.x - p.x) * (n.y - q.y) - (q.y - p.y) * (n.x - q.x) <= 0) convex = false;
        }
        if (!convex) continue;
        const TriangleVertex v[4] = {{ring[0].x, ring[0].y, 0, 0}, {ring[1].x, ring[1].y, 0, 0},
                                     {ring[3].x, ring[3].y, 0, 0}, {ring[2].x, ring[2].y, 0, 0}};
        ScopedMemImg dst(64, 64, 1);
        FillMemImg(dst.get(), nullptr, 0);
        SetKernelState({0, 0, 64, 64}, 2, 255, kWhite);
        // drawn at an offset of 32, so that the quads reach negative coordinates before it
        TriangleVertex a[3], b[3];
        for (int k = 0; k < 3; k++) a[k] = v[k], b[k] = v[k + 1];
        for (TriangleVertex* t : {a, b})
            for (int k = 0; k < 3; k++) t[k].x += 32, t[k].y += 32;
        RasterTriangleMemImg(dst.get(), nullptr, a, 0, nullptr, 1);
        RasterTriangleMemImg(dst.get(), nullptr, b, 0, nullptr, 1);
        const double x1 = v[1].x + 32.5, y1 = v[1].y + 32.5, x2 = v[2].x + 32.5, y2 = v[2].y + 32.5;
        const double len = std::hypot(x2 - x1, y2 - y1);
        for (int y = 0; y < 64; y++) {
            int runs = 0, prev = 0;
            for (int x = 0; x < 64; x++) {
                const uint32_t n = dst.Get(x, y) & 0xFF;
                ASSERT_LE(n, 2u);
                if (n && !prev) runs++;
                prev = static_cast<int>(n);
                if (n == 2) {
                    ASSERT_NE(y1, y2) << "rep " << rep << ": a level shared edge drawn twice at " << x << "," << y;
                    const double dist = std::abs((x2 - x1) * (y1 - (y + 0.5)) - (x1 - (x + 0.5)) * (y2 - y1)) / len;
                    ASSERT_LT(dist, 1.5) << "rep " << rep << ": drawn twice away from the shared edge at " << x << "," << y;
                }
            }
            ASSERT_LE(runs, 1) << "rep " << rep << ": a seam in row " << y;
        }
    }
}

// ---- quads drawn once ---------------------------------------------------------------------------
//
// What one triangle of a quad covers, worked out apart from the kernel's fixed point: the rows from
// the top vertex's down to the bottom one's (excluded); in each, the columns from the one that holds
// the left edge's x to the one that holds the right edge's, both included, an edge's x at row y being
// its line's at that height (vertices at pixel centres); and only where the triangle's affine map of
// the source, taken at the pixel's own coordinates, lands inside the source. 1 covered, 0 not, -1
// where an edge's x falls on a column border or a texel coordinate within a thousandth of the
// source's border, where the kernel's rounding may go either way.
int ExactTriangleCover(const TriangleVertex* t, int w, int h, int x, int y) {
    int top = t[0].y, bottom = t[0].y;
    for (int i = 1; i < 3; i++) top = std::min(top, t[i].y), bottom = std::max(bottom, t[i].y);
    if (y < top || y >= bottom) return 0;
    if (int64_t{t[1].x - t[0].x} * (t[2].y - t[0].y) == int64_t{t[2].x - t[0].x} * (t[1].y - t[0].y)) return 0;  // no area
    // the two edges that pass row y, their x = N / D exactly; on a column border the kernel's
    // truncated steps may put it in the column to the left
    int64_t column[2][2];
    int edges = 0;
    for (int i = 0; i < 3 && edges < 2; i++) {
        const TriangleVertex &p = t[i], &q = t[(i + 1) % 3];
        const TriangleVertex &a = p.y <= q.y ? p : q, &b = p.y <= q.y ? q : p;
        if (!(a.y <= y && y < b.y)) continue;
        const int64_t D = 2 * int64_t{b.y - a.y}, N = (2 * int64_t{a.x} + 1) * (b.y - a.y) + 2 * int64_t{y - a.y} * (b.x - a.x);
        const int64_t c = N >= 0 ? N / D : -((-N + D - 1) / D);
        column[edges][0] = N % D == 0 ? c - 1 : c;
        column[edges][1] = c;
        edges++;
    }
    int cover = -2;
    for (int64_t c0 : column[0])
        for (int64_t c1 : column[1]) {
            const int in = x >= std::min(c0, c1) && x <= std::max(c0, c1);
            cover = cover == -2 || cover == in ? in : -1;
        }
    if (cover <= 0) return cover;
    // the affine map at (x, y)
    auto map = [&](auto coord) {
        const double x1 = t[1].x - t[0].x, y1 = t[1].y - t[0].y, x2 = t[2].x - t[0].x, y2 = t[2].y - t[0].y;
        const double q1 = coord(t[1]) - coord(t[0]), q2 = coord(t[2]) - coord(t[0]), det = x1 * y2 - x2 * y1;
        return coord(t[0]) + ((q1 * y2 - q2 * y1) * (x - t[0].x) + (q2 * x1 - q1 * x2) * (y - t[0].y)) / det;
    };
    const double u = map([](const TriangleVertex& p) { return static_cast<double>(p.u); });
    const double v = map([](const TriangleVertex& p) { return static_cast<double>(p.v); });
    constexpr double kNear = 1e-3;
    if (u < -kNear || u >= w + kNear || v < -kNear || v >= h + kNear) return 0;
    if (std::fabs(u) <= kNear || std::fabs(u - w) <= kNear || std::fabs(v) <= kNear || std::fabs(v - h) <= kNear) return -1;
    return 1;
}

// A quad drawn in the additive mode with texels of blue 1 onto black: each pixel drawn once where
// either triangle covers it, never twice (the diagonal of corners 1 and 2 was blended by both).
// Returns the pixels drawn.
int CheckQuadDrawnOnce(const QuadCorners& q, int* doubled) {
    constexpr int kW = 64, kH = 64, kSw = 16, kSh = 12;
    ScopedMemImg src(kSw, kSh, 1), dst(kW, kH, 1);
    FillMemImg(src.get(), nullptr, 1);
    FillMemImg(dst.get(), nullptr, 0);
    SetKernelState({0, 0, kW, kH}, 2, 255, kWhite);
    RasterQuadMemImg(dst.get(), src.get(), &q, 0, nullptr);
    const TriangleVertex v[4] = {{q.Point[0].x, q.Point[0].y, 0, 0},
                                 {q.Point[1].x, q.Point[1].y, kSw, 0},
                                 {q.Point[2].x, q.Point[2].y, 0, kSh},
                                 {q.Point[3].x, q.Point[3].y, kSw, kSh}};
    int drawn = 0;
    *doubled = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const int a = ExactTriangleCover(v, kSw, kSh, x, y), b = ExactTriangleCover(v + 1, kSw, kSh, x, y);
            const int want = a == 1 || b == 1 ? 1 : (a == 0 && b == 0 ? 0 : -1);
            const uint32_t got = dst.Get(x, y);
            *doubled += got > 1;
            drawn += got != 0;
            if (want >= 0) {
                EXPECT_EQ(got, static_cast<uint32_t>(want)) << "pixel " << x << "," << y << " of quad (" << q.Point[0].x << ","
                                                            << q.Point[0].y << ") (" << q.Point[1].x << "," << q.Point[1].y << ") ("
                                                            << q.Point[2].x << "," << q.Point[2].y << ") (" << q.Point[3].x << ","
                                                            << q.Point[3].y << ")";
            } else {
                EXPECT_LE(got, 1u) << "pixel " << x << "," << y;
            }
        }
    return drawn;
}

TEST(QuadKernel, EveryPixelOfAQuadIsDrawnOnce) {
    EnsureSoftRenderTables();
    int doubled = 0;
    EXPECT_GT(CheckQuadDrawnOnce({{{10, 5}, {40, 9}, {6, 35}, {37, 40}}}, &doubled), 800);
    EXPECT_EQ(doubled, 0);
    // upright, mirrored, turned a quarter, a level and an upright diagonal, folded (corners 0 and 1
    // swapped), and random ones, convex or not
    const QuadCorners shapes[] = {
        {{{4, 4}, {20, 4}, {4, 16}, {20, 16}}},   {{{40, 4}, {24, 4}, {40, 16}, {24, 16}}},
        {{{50, 10}, {50, 26}, {38, 10}, {38, 26}}}, {{{30, 2}, {50, 20}, {10, 20}, {30, 38}}},
        {{{5, 40}, {20, 30}, {20, 60}, {35, 50}}}, {{{20, 4}, {4, 4}, {4, 16}, {20, 16}}},
    };
    for (const QuadCorners& q : shapes) {
        CheckQuadDrawnOnce(q, &doubled);
        EXPECT_EQ(doubled, 0) << q.Point[0].x << "," << q.Point[0].y;
    }
    std::mt19937 rng(45);
    for (int rep = 0; rep < 60; rep++) {
        QuadCorners q;
        for (QuadPoint& p : q.Point) p = {static_cast<int32_t>(rng() % 70) - 3, static_cast<int32_t>(rng() % 70) - 3};
        CheckQuadDrawnOnce(q, &doubled);
        EXPECT_EQ(doubled, 0) << "rep " << rep;
    }
}

// A turned picture goes through the quad kernel: in the additive and the alpha modes its pixels
// take one blend each, with no seam along the diagonal, and it covers what it covers unblended.
TEST(QuadKernel, TurnedPicturesBlendEachPixelOnce) {
    EnsureSoftRenderTables();
    ScopedMemImg src(24, 16, 1);
    FillMemImg(src.get(), nullptr, 0x808080);
    for (float angle : {0.0f, 0.3f, 1.1f, 2.5f, 4.0f}) {
        auto draw = [&](int mode, int param) {
            ScopedMemImg dst(64, 64, 1);
            FillMemImg(dst.get(), nullptr, 0);
            SetKernelState({0, 0, 64, 64}, mode, param, kWhite);
            RotateBlitMemImg(dst.get(), src.get(), 32, 30, angle, 1.5f, 0, 1, nullptr);
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++) pixels.push_back(dst.Get(x, y));
            return pixels;
        };
        const std::vector<uint32_t> plain = draw(0, 255), added = draw(2, 255), blended = draw(1, 128);
        int covered = 0;
        for (size_t i = 0; i < plain.size(); i++) {
            covered += plain[i] != 0;
            // 0x80 once onto black; twice it saturates to 0xFF (added) or reaches 0x60 (halfway twice)
            EXPECT_EQ(added[i], plain[i] ? 0x808080u : 0u) << "angle " << angle << " pixel " << i % 64 << "," << i / 64;
            EXPECT_EQ(blended[i], plain[i] ? 0x404040u : 0u) << "angle " << angle << " pixel " << i % 64 << "," << i / 64;
        }
        EXPECT_GT(covered, 24 * 16 * 2) << "angle " << angle;
    }
}

// A corner outside the coordinate range refuses only the triangle it belongs to.
TEST(QuadKernel, FarCornerRefusesItsTriangleOnly) {
    EnsureSoftRenderTables();
    ScopedMemImg src(6, 6, 1);
    FillIndexTexture(src);
    ScopedMemImg quad(12, 12, 1), half(12, 12, 1);
    FillMemImg(quad.get(), nullptr, 0xFFFFFFFF);
    FillMemImg(half.get(), nullptr, 0xFFFFFFFF);
    SetKernelState({0, 0, 12, 12}, 0, 255, kWhite);
    const QuadCorners q = {{{1, 1}, {7, 1}, {1, 7}, {INT32_MAX, INT32_MAX}}};
    RasterQuadMemImg(quad.get(), src.get(), &q, 0, nullptr);
    const TriangleVertex first[3] = {{1, 1, 0, 0}, {7, 1, 6, 0}, {1, 7, 0, 6}};
    RasterTriangleMemImg(half.get(), src.get(), first, 0, nullptr, 0);
    EXPECT_NE(half.Get(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(quad.Bytes(), half.Bytes());
}

// A quad whose box, widened by 2 on the left and top and 4 on the right and bottom, misses the
// draw area is refused whole; four equal corners draw nothing.
TEST(QuadKernel, QuadsOutsideTheAreaOrWithoutAreaDrawNothing) {
    EnsureSoftRenderTables();
    ScopedMemImg src(4, 4, 1);
    FillIndexTexture(src);
    ScopedMemImg dst(20, 20, 1);
    FillMemImg(dst.get(), nullptr, 0xFFFFFFFF);
    const std::vector<uint8_t> before = dst.Bytes();
    SetKernelState({5, 5, 15, 15}, 0, 255, kWhite);
    const QuadCorners outside = {{{15, 0}, {19, 0}, {15, 4}, {19, 4}}};
    const QuadCorners point = {{{8, 8}, {8, 8}, {8, 8}, {8, 8}}};
    RasterQuadMemImg(dst.get(), src.get(), &outside, 0, nullptr);
    RasterQuadMemImg(dst.get(), src.get(), &point, 0, nullptr);
    RasterQuadMemImg(dst.get(), nullptr, &outside, 0, nullptr);
    EXPECT_EQ(dst.Bytes(), before);
}

// The packed add and subtract, field by field as their rules give them, over every pair of
// values of each field with every carry or borrow from the field below.
struct Fields {
    uint32_t b, g, r, top;  // top: XRGB8888 byte 3
};

Fields AddFields(int format, Fields k, Fields d) {
    const uint32_t maxB = format ? 255 : 31, halfG = format ? 127 : 31, halfR = format ? 127 : 15;
    Fields out{};
    out.b = std::min(k.b + d.b, maxB);
    const uint32_t hg = (k.g >> 1) + (d.g >> 1), qg = ((k.g | d.g) & 1) | (k.b + d.b > maxB ? 1 : 0);
    out.g = hg <= halfG ? 2 * hg + qg : (format ? 255 : 62 + qg);
    const uint32_t hr = (k.r >> 1) + (d.r >> 1), qr = ((k.r | d.r) & 1) | (hg > halfG ? 1 : 0);
    out.r = hr <= halfR ? 2 * hr + qr : (format ? 255 : 31);
    out.top = format && hr > 127 ? 1 : 0;
    return out;
}

Fields SubFields(int format, Fields d, Fields k) {
    Fields out{};
    out.b = d.b >= k.b ? d.b - k.b : 0;
    const bool gOk = (d.g >> 1) >= (k.g >> 1);
    out.g = gOk ? 2 * ((d.g >> 1) - (k.g >> 1)) + (format && d.b >= k.b ? 1 : 0) : 0;
    out.r = (d.r >> 1) >= (k.r >> 1) ? 2 * ((d.r >> 1) - (k.r >> 1)) + (gOk ? 1 : 0) : 0;
    return out;
}

uint32_t Pack(int format, Fields f) {
    return format ? (f.top << 24 | f.r << 16 | f.g << 8 | f.b) : R565(f.r, f.g, f.b);
}

TEST(PackedAddSubtract, MatchFieldRulesOverEveryInput) {
    for (int format = 0; format < 2; format++) {
        const uint32_t maxB = format ? 255 : 31, maxG = format ? 255 : 63;
        auto check = [&](Fields k, Fields d) {
            const uint32_t K = Pack(format, k), D = Pack(format, d) | (format ? 0xA5000000u : 0);
            const uint32_t add = format ? PackedAdd(PixelXrgb8888{}, K, D) : PackedAdd(PixelRgb565{}, K, D);
            const uint32_t sub = format ? PackedSub(PixelXrgb8888{}, K, D) : PackedSub(PixelRgb565{}, K, D);
            if (add != Pack(format, AddFields(format, k, d)) || sub != Pack(format, SubFields(format, d, k))) {
                ADD_FAILURE() << "format " << format << std::hex << " K " << K << " d " << D << " add " << add << " sub " << sub;
                return false;
            }
            return true;
        };
        // Each field over every pair of its values, with the field below as each pair (k, d) that
        // gives it a carry, a borrow, neither, or a lowest bit: the only ways it reaches the field.
        const uint32_t blueBelow[][2] = {{0, 0}, {maxB, maxB}, {maxB, 1}, {1, 0}, {0, 1}};
        const uint32_t greenBelow[][2] = {{0, 0}, {maxG, maxG}, {maxG, 2}, {2, 0}, {0, 2}, {1, 0}};
        for (uint32_t k = 0; k <= maxG; k++)
            for (uint32_t d = 0; d <= maxG; d++) {
                for (const auto& b : blueBelow)
                    if (!check({b[0], k, 6, 0}, {b[1], d, 9, 0})) return;
                if (k > maxB || d > maxB) continue;
                for (const auto& g : greenBelow)
                    if (!check({k, g[0], 3, 0}, {d, g[1], 5, 0}) || !check({0, g[0], k, 0}, {0, g[1], d, 0})) return;
            }
    }
}

}  // namespace
