// Differential test of the unscaled blit: random small fixtures drawn through every combination of
// format, source kind, blend mode, blend graph, brightness, transparency, parameter and MMX flag,
// compared whole (padding included) with the reference pixel rules.
#include <random>
#include <string>

#include "diff_fixture.h"
#include "softrender/blit_kernel.h"
#include "softrender/kernel_isa.h"
#include "softrender_fixture.h"

namespace {

// Draws one random fixture; returns false (after reporting) on the first difference.
bool RunFixture(const DiffCase& c, std::mt19937& rng, bool wide = false) {
    auto rnd = [&](int lo, int hi) { return DiffFixture::Rnd(rng, lo, hi); };
    // wide: rows long enough for the loops that look at blocks of pixels, with alpha in runs
    const int dw = wide ? rnd(30, 50) : rnd(1, 9), dh = rnd(1, wide ? 3 : 7);
    const int sw = wide ? rnd(17, 45) : rnd(1, 8), sh = rnd(1, wide ? 3 : 6);
    DiffFixture fx(c.format, c.kind, dw, dh, sw, sh, rng, wide);
    SetKernelState(fx.area, c.mode, c.param, c.bright);
    SetSoftRenderMmxFlag(c.mmx);
    // the source mostly overlaps the area
    const int px = rnd(-sw + 1, dw - 1), py = rnd(-sh + 1, dh - 1);

    const RefBlend rb = {c.format, c.mode, c.param, c.bright, c.mmx};
    const RefSource rs = fx.Source(c.trans, c.graph);
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            const int sx = x - px, sy = y - py;
            if (fx.InArea(x, y) && sx >= 0 && sy >= 0 && sx < sw && sy < sh) fx.Expect(rb, rs, x, y, sx, sy);
        }

    BlitMemImg(fx.dst.get(), fx.src.get(), px, py, c.trans, c.graph ? fx.graph.get() : nullptr);
    return fx.Matches(Describe(c) + " at " + std::to_string(px) + "," + std::to_string(py));
}

class BlitDifferential : public ::testing::TestWithParam<int> {};

// Every build of the loops the processor runs (baseline, SSE4.1, AVX2) against the reference.
TEST_P(BlitDifferential, EveryCombinationMatchesReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(12345);
    ForEveryCase(3, [&](const DiffCase& c) { return RunFixture(c, rng); });
    SetSoftRenderMmxFlag(0);
    SetKernelInstructionSet(0);
}

// Rows long enough for the vectorised loop bodies and, in alpha sources, for blocks of clear,
// opaque, faint and mixed pixels.
TEST_P(BlitDifferential, WideRowsMatchReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(777);
    ForEveryWideCase([&](const DiffCase& c) { return RunFixture(c, rng, true); });
    SetKernelInstructionSet(0);
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, BlitDifferential, ::testing::Values(1, 2, 3));

}  // namespace
