// Differential tests of the stretched and rotated blits: random small fixtures drawn through every
// combination of format, source kind, blend mode, blend graph, brightness, transparency, parameter
// and MMX flag, over tables of scales, mirrorings, angles and clip areas, compared whole (padding
// included) with a reference that maps every destination pixel to its source pixel by the closed
// formulas and draws it with the reference pixel rules.
#include <cmath>
#include <random>
#include <string>

#include "diff_fixture.h"
#include "softrender/kernel_isa.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"
#include "softrender/triangle_kernel.h"

namespace {

// Destination extent for a source extent: the same, doubled, halved, one more or less, a single
// pixel, a wide stretch, or anything.
int ScaledExtent(int source, std::mt19937& rng) {
    switch (DiffFixture::Rnd(rng, 0, 7)) {
        case 0: return source;
        case 1: return 2 * source;
        case 2: return std::max(1, source / 2);
        case 3: return source + 1;
        case 4: return std::max(1, source - 1);
        case 5: return 1;
        case 6: return 3 * source + 1;
        default: return DiffFixture::Rnd(rng, 1, 20);
    }
}

// wide: rows long enough for the vectorised loops (gathering and drawing), with alpha in runs
bool RunStretch(const DiffCase& c, std::mt19937& rng, bool wide = false) {
    auto rnd = [&](int lo, int hi) { return DiffFixture::Rnd(rng, lo, hi); };
    const int dw = wide ? rnd(40, 100) : rnd(1, 12), dh = wide ? rnd(2, 6) : rnd(1, 9);
    const int sw = wide ? rnd(20, 150) : rnd(1, 8), sh = wide ? rnd(1, 8) : rnd(1, 6);
    DiffFixture fx(c.format, c.kind, dw, dh, sw, sh, rng, wide);
    SetKernelState(fx.area, c.mode, c.param, c.bright);
    SetSoftRenderMmxFlag(c.mmx);
    const int width = ScaledExtent(sw, rng), height = ScaledExtent(sh, rng);
    const bool mirrorX = rnd(0, 2) == 0, mirrorY = rnd(0, 2) == 0;
    // an empty rectangle now and then
    const int emptyAxis = rnd(0, 15);
    const int left = rnd(-width, dw), top = rnd(-height, dh);
    const int right = emptyAxis == 0 ? left : left + width, bottom = emptyAxis == 1 ? top : top + height;
    const RECT rect = {mirrorX ? right : left, mirrorY ? bottom : top, mirrorX ? left : right, mirrorY ? top : bottom};

    const bool drawn = right > left && bottom > top;
    const bool unscaled = drawn && width == sw && height == sh && !mirrorX && !mirrorY;
    RefBlend rb = {c.format, c.mode, c.param, c.bright, c.mmx, unscaled ? kRefUnscaled : kRefStretched};
    const RefSource rs = fx.Source(c.trans, c.graph);
    if (drawn) {
        const int64_t stepX = (int64_t{width} << 16) / sw, stepY = (int64_t{height} << 16) / sh;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++) {
                if (!fx.InArea(x, y)) continue;
                const int u = static_cast<int>((int64_t{x - left} << 16) / stepX);
                const int v = static_cast<int>((int64_t{y - top} << 16) / stepY);
                fx.Expect(rb, rs, x, y, mirrorX ? sw - 1 - u : u, mirrorY ? sh - 1 - v : v);
            }
    }
    StretchBlitMemImg(fx.dst.get(), fx.src.get(), &rect, c.trans, c.graph ? fx.graph.get() : nullptr);
    return fx.Matches(Describe(c) + " rect " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                      std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " source " + std::to_string(sw) +
                      "x" + std::to_string(sh));
}

// The scaled kernels draw their gathered rows through every build of the row loops.
class ScaledDifferential : public ::testing::TestWithParam<int> {};

TEST_P(ScaledDifferential, StretchedMatchesReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(4242);
    ForEveryCase(3, [&](const DiffCase& c) { return RunStretch(c, rng); });
    SetSoftRenderMmxFlag(0);
    SetKernelInstructionSet(0);
}

// Whole-number scales (halving, the same width) gather at a fixed step; rows long enough for that
// and for the row loops' vector bodies, with every option.
TEST_P(ScaledDifferential, StretchedWideRowsMatchReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(2718);
    ForEveryWideCase([&](const DiffCase& c) { return RunStretch(c, rng, true); });
    SetSoftRenderMmxFlag(0);
    SetKernelInstructionSet(0);
}

// The rotated blit's sample for box pixel (left + i, top + j), straight from the closed formulas.
struct RotateReference {
    bool drawn = false;
    int64_t xs[4], ys[4];  // the turned corners in 14.18: top-left, bottom-left, bottom-right, top-right
    int64_t left, top, right, bottom;
    int64_t u0, v0, ru, rv, pu, pv;

    RotateReference(int w, int h, int cx, int cy, float angle, float k, RECT area) {
        auto fix = [](float v) { return static_cast<int64_t>(std::trunc(v * 262144.0f)); };
        const int64_t sn = fix(static_cast<float>(std::sin(-static_cast<double>(angle))));
        const int64_t cn = fix(static_cast<float>(std::cos(-static_cast<double>(angle))));
        const int64_t sa = fix(static_cast<float>(std::sin(static_cast<double>(angle))));
        const int64_t ca = fix(static_cast<float>(std::cos(static_cast<double>(angle))));
        const float W = static_cast<float>(w * static_cast<double>(k) * 0.5), H = static_cast<float>(h * static_cast<double>(k) * 0.5);
        const float caW = static_cast<float>(static_cast<double>(ca) * W), saW = static_cast<float>(static_cast<double>(sa) * W);
        const float caH = static_cast<float>(static_cast<double>(ca) * H), saH = static_cast<float>(static_cast<double>(sa) * H);
        auto coord = [](double sum, int centre) {
            return static_cast<int64_t>(std::trunc(static_cast<float>(sum))) + int64_t{centre} * 262144;
        };
        const int64_t cxs[4] = {coord(-double{caW} + saH, cx), coord(-double{caW} - saH, cx), coord(double{caW} - saH, cx),
                               coord(double{caW} + saH, cx)};
        const int64_t cys[4] = {coord(-double{saW} - caH, cy), coord(-double{saW} + caH, cy), coord(double{saW} + caH, cy),
                               coord(double{saW} - caH, cy)};
        for (int i = 0; i < 4; i++) xs[i] = cxs[i], ys[i] = cys[i];
        int iMinX = 0, iMaxX = 0, iMinY = 0, iMaxY = 0;
        for (int i = 1; i < 4; i++) {
            if (xs[i] < xs[iMinX]) iMinX = i;
            if (xs[i] > xs[iMaxX]) iMaxX = i;
            if (ys[i] < ys[iMinY]) iMinY = i;
            if (ys[i] > ys[iMaxY]) iMaxY = i;
        }
        left = std::max<int64_t>(xs[iMinX] / 262144 - 2, area.left);
        top = std::max<int64_t>(ys[iMinY] / 262144 - 2, area.top);
        right = std::min<int64_t>(xs[iMaxX] / 262144 + 4, area.right);
        bottom = std::min<int64_t>(ys[iMaxY] / 262144 + 4, area.bottom);
        if (right <= left || bottom <= top || iMinY == iMaxY) return;
        auto quotient = [k](int64_t n) { return static_cast<int64_t>(std::trunc(static_cast<float>(static_cast<double>(n) / k))); };
        auto u = [&](int64_t x, int64_t y) { return quotient(cn * (x - cx) - sn * (y - cy)) + int64_t{w / 2} * 262144; };
        auto v = [&](int64_t x, int64_t y) { return quotient(sn * (x - cx) + cn * (y - cy)) + int64_t{h / 2} * 262144; };
        u0 = u(left, top), v0 = v(left, top);
        ru = (u(left, bottom) - u0) / (bottom - top), rv = (v(left, bottom) - v0) / (bottom - top);
        pu = quotient(ca), pv = quotient(sn);
        drawn = true;
    }
    // The source pixel of destination (x, y), or false when it keeps its value.
    bool Sample(int x, int y, int w, int h, int* sx, int* sy) const {
        if (!drawn || x < left || x >= right || y < top || y >= bottom) return false;
        const int64_t u = u0 + (y - top) * ru + (x - left) * pu, v = v0 + (y - top) * rv + (x - left) * pv;
        if (u < 0 || v < 0 || u >= int64_t{w} * 262144 || v >= int64_t{h} * 262144) return false;
        *sx = static_cast<int>(u >> 18), *sy = static_cast<int>(v >> 18);
        return true;
    }
};

bool RunRotate(const DiffCase& c, std::mt19937& rng) {
    auto rnd = [&](int lo, int hi) { return DiffFixture::Rnd(rng, lo, hi); };
    static const float kAngles[] = {0.0f, 0.5235988f, 1.5707964f, 3.1415927f, -0.7f, 2.5f, 0.001f, 4.0f};
    static const float kScales[] = {1.0f, 2.0f, 0.5f, -1.0f, 1.7f, 0.3f, -2.5f, 3.0f};
    const int dw = rnd(1, 16), dh = rnd(1, 14), sw = rnd(1, 8), sh = rnd(1, 7);
    DiffFixture fx(c.format, c.kind, dw, dh, sw, sh, rng);
    SetKernelState(fx.area, c.mode, c.param, c.bright);
    SetSoftRenderMmxFlag(c.mmx);
    const float angle = kAngles[rnd(0, 7)], scale = kScales[rnd(0, 7)];
    const int cx = rnd(-4, dw + 4), cy = rnd(-4, dh + 4);

    // The box is clipped to the draw area cut to the destination; the row steps depend on its height.
    const RECT clip = {std::max<LONG>(fx.area.left, 0), std::max<LONG>(fx.area.top, 0), std::min<LONG>(fx.area.right, dw),
                       std::min<LONG>(fx.area.bottom, dh)};
    const RotateReference ref(sw, sh, cx, cy, angle, scale, clip);
    const RefBlend rb = {c.format, c.mode, c.param, c.bright, c.mmx, kRefRotated};
    const RefSource rs = fx.Source(c.trans, c.graph);
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            int sx, sy;
            if (fx.InArea(x, y) && ref.Sample(x, y, sw, sh, &sx, &sy)) fx.Expect(rb, rs, x, y, sx, sy);
        }
    RotateBlitMemImg(fx.dst.get(), fx.src.get(), cx, cy, angle, scale, c.trans, 0, c.graph ? fx.graph.get() : nullptr);
    return fx.Matches(Describe(c) + " centre " + std::to_string(cx) + "," + std::to_string(cy) + " angle " +
                      std::to_string(angle) + " scale " + std::to_string(scale) + " source " + std::to_string(sw) + "x" +
                      std::to_string(sh));
}

TEST_P(ScaledDifferential, RotatedMatchesReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(9191);
    ForEveryCase(3, [&](const DiffCase& c) { return RunRotate(c, rng); });
    SetSoftRenderMmxFlag(0);
    SetKernelInstructionSet(0);
}

// With the turn flag the image goes to the quad kernel, the source's corners (0, 0), (w, 0), (0, h)
// and (w, h) onto the turned corners top-right, top-left, bottom-right and bottom-left, each
// rounded down to a whole pixel.
TEST(RotateTurned, DrawsThroughTheQuadKernel) {
    EnsureSoftRenderTables();
    std::mt19937 rng(31);
    int failures = 0;
    for (int format = 0; format < 2 && failures < 10; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode : {0, 1, 2, 3, 4, 10, 11})
                for (int rep = 0; rep < 4; rep++) {
                    auto rnd = [&](int lo, int hi) { return DiffFixture::Rnd(rng, lo, hi); };
                    const DiffCase c = {format, kind, mode, rnd(0, 1), rnd(0, 1), rnd(0, 255), 0, rnd(0, 1) ? 0xFFFFFFu : 0x808040u};
                    const int dw = rnd(4, 20), dh = rnd(4, 20), sw = rnd(1, 8), sh = rnd(1, 7);
                    DiffFixture fx(c.format, c.kind, dw, dh, sw, sh, rng);
                    SetKernelState(fx.area, c.mode, c.param, c.bright);
                    const float angle = std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
                    const float scale = std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng);
                    const int cx = rnd(-2, dw + 2), cy = rnd(-2, dh + 2);
                    const RotateReference ref(sw, sh, cx, cy, angle, scale, fx.area);
                    QuadCorners quad;
                    const int order[4] = {3, 0, 2, 1};
                    for (int i = 0; i < 4; i++)
                        quad.Point[i] = {static_cast<int32_t>(std::floor(static_cast<double>(ref.xs[order[i]]) / 262144)),
                                         static_cast<int32_t>(std::floor(static_cast<double>(ref.ys[order[i]]) / 262144))};
                    const MEMIMG* graph = c.graph ? fx.graph.get() : nullptr;
                    RasterQuadMemImg(fx.expected.get(), fx.src.get(), &quad, c.trans, graph);
                    RotateBlitMemImg(fx.dst.get(), fx.src.get(), cx, cy, angle, scale, c.trans, 1, graph);
                    if (!fx.Matches(Describe(c) + " angle " + std::to_string(angle) + " scale " + std::to_string(scale))) failures++;
                }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, ScaledDifferential, ::testing::Values(1, 2, 3));

}  // namespace
