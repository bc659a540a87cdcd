// Differential test of the unscaled blit: random small fixtures drawn through every combination of
// format, source kind, blend mode, blend graph, brightness, transparency, parameter and MMX flag,
// compared whole (padding included) with the reference pixel rules.
#include <random>
#include <string>

#include "blend_reference.h"
#include "softrender/blit_kernel.h"
#include "softrender/kernel_isa.h"
#include "softrender_fixture.h"

namespace {

struct BlitCase {
    int format, kind, mode, graph, trans, param, mmx;
    uint32_t bright;
};

std::string Describe(const BlitCase& c) {
    return "format " + std::to_string(c.format) + " kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) +
           " graph " + std::to_string(c.graph) + " trans " + std::to_string(c.trans) + " p " + std::to_string(c.param) +
           " mmx " + std::to_string(c.mmx) + " bright " + std::to_string(c.bright);
}

// Draws one random fixture; returns false (after reporting) on the first difference.
bool RunFixture(const BlitCase& c, std::mt19937& rng, bool wide = false) {
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&]() { return static_cast<uint32_t>(rng()); };
    // wide: rows long enough for the loops that look at blocks of pixels, with alpha in runs
    const int dw = wide ? rnd(30, 50) : rnd(1, 9), dh = rnd(1, wide ? 3 : 7);
    const int sw = wide ? rnd(17, 45) : rnd(1, 8), sh = rnd(1, wide ? 3 : 6);
    const uint32_t colourMask = c.format == 0 ? 0xFFFF : 0xFFFFFFFF;

    ScopedMemImg dst(dw, dh, c.format);
    const uint32_t key = c.kind == kRefPalette ? static_cast<uint32_t>(rnd(0, 255)) : (word() & colourMask);
    ScopedMemImg src(sw, sh, c.format, c.kind == kRefPalette, c.kind == kRefAlpha, key);
    ScopedMemImg graph(sw + rnd(0, 2), sh + rnd(0, 2), 2);
    uint32_t palette[256];
    if (c.kind == kRefPalette) {
        for (int i = 0; i < 256; i++) {
            palette[i] = word() & colourMask;
            if (c.format == 0) static_cast<uint16_t*>(src->Body->Palette)[i] = static_cast<uint16_t>(palette[i]);
            else static_cast<uint32_t*>(src->Body->Palette)[i] = palette[i];
        }
        src->Body->PaletteCount = 256;
        // an index whose colour equals the key's colour is still drawn
        palette[(key + 1) & 0xFF] = palette[key];
        if (c.format == 0) static_cast<uint16_t*>(src->Body->Palette)[(key + 1) & 0xFF] = static_cast<uint16_t>(palette[key]);
        else static_cast<uint32_t*>(src->Body->Palette)[(key + 1) & 0xFF] = palette[key];
    }
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++) {
            uint32_t v;
            if (c.kind == kRefPalette) {
                v = rnd(0, 3) == 0 ? key : static_cast<uint32_t>(rnd(0, 255));
            } else if (c.kind == kRefAlpha) {
                // wide fixtures: runs of 16 clear, opaque, faint (1..40) and mixed pixels
                const int run = wide ? ((x + y * 3) / 16) % 4 : 3;
                const int pick = run == 3 ? rnd(0, 3) : run;
                const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? static_cast<uint32_t>(rnd(1, 40))
                                                                             : static_cast<uint32_t>(rnd(0, 255));
                v = c.format == 0 ? ((word() & 0xFFFF) | a << 16 | (word() & 0xFF000000)) : ((word() & 0xFFFFFF) | a << 24);
            } else {
                v = rnd(0, 3) == 0 ? key : (word() & colourMask);
            }
            src.Set(x, y, v);
        }
    for (int i = 0; i < graph->Body->Pitch * graph->Height; i++) graph->Body->Pixels[i] = static_cast<uint8_t>(word());
    // gentle ramps half the time, so that factors between 0 and 255 are common
    BuildBlendGraphBorderTable(rnd(0, 255), rnd(0, 1) ? rnd(0, 255) : rnd(160, 255));
    // whole block, padding included
    for (int i = 0; i < dst->Body->Pitch * dh; i++) dst->Body->Pixels[i] = static_cast<uint8_t>(word());

    // Mostly an area that overlaps the image (sometimes reaching beyond it), now and then any area
    // at all, empty ones included; the source mostly overlaps the area.
    RECT area;
    if (rnd(0, 7) == 0) {
        const int l = rnd(-2, dw), t = rnd(-2, dh);
        area = {l, t, rnd(l, dw + 3), rnd(t, dh + 3)};
    } else {
        area = {rnd(-2, dw / 2), rnd(-2, dh / 2), rnd(dw / 2 + 1, dw + 3), rnd(dh / 2 + 1, dh + 3)};
    }
    SetKernelState(area, c.mode, c.param, c.bright);
    SetSoftRenderMmxFlag(c.mmx);
    const int px = rnd(-sw + 1, dw - 1), py = rnd(-sh + 1, dh - 1);

    ScopedMemImg expected(dw, dh, c.format);
    std::memcpy(expected->Body->Pixels, dst->Body->Pixels, dst->Body->Pitch * dh);
    const RefBlend rb = {c.format, c.mode, c.param, c.bright, c.mmx};
    const RefSource rs = {c.kind, c.trans, key, palette, c.graph};
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) continue;
            const int sx = x - px, sy = y - py;
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
            expected.Set(x, y, RefImagePixel(rb, rs, src.Get(sx, sy), graph.Get(sx, sy), dst.Get(x, y)));
        }

    BlitMemImg(dst.get(), src.get(), px, py, c.trans, c.graph ? graph.get() : nullptr);
    if (dst.Bytes() != expected.Bytes()) {
        const std::string diff = DescribeDifferences(dst, expected);
        ADD_FAILURE() << Describe(c) << " at " << px << "," << py << ":" << diff;
        return false;
    }
    return true;
}

class BlitDifferential : public ::testing::TestWithParam<int> {};

// Every build of the loops the processor runs (baseline, SSE4.1, AVX2) against the reference.
TEST_P(BlitDifferential, EveryCombinationMatchesReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(12345);
    const int params[] = {0, 1, 128, 254, 255};
    const uint32_t brights[] = {0xFFFFFFFF, 0x00808080, 0x00C04010};
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode = 0; mode <= 12; mode++)
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : brights)
                        for (int trans = 0; trans < 2; trans++)
                            for (int param : params)
                                for (int mmx = 0; mmx < 2; mmx++)
                                    for (int rep = 0; rep < 3; rep++) {
                                        const BlitCase c = {format, kind, mode, graph, trans, param, mmx, bright};
                                        if (!RunFixture(c, rng) && ++failures > 10) break;
                                    }
    SetSoftRenderMmxFlag(0);
    SetKernelInstructionSet(0);
}

// Rows long enough for the vectorised loop bodies and, in alpha sources, for blocks of clear,
// opaque, faint and mixed pixels.
TEST_P(BlitDifferential, WideRowsMatchReference) {
    EnsureSoftRenderTables();
    if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
    std::mt19937 rng(777);
    const uint32_t brights[] = {0xFFFFFF, 0x00C04010};
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode : {0, 1, 2, 3, 4, 10, 11})
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : brights)
                        for (int trans = 0; trans < 2; trans++)
                            for (int param : {1, 128, 200, 255})
                                for (int mmx = 0; mmx < 2; mmx++) {
                                    const BlitCase c = {format, kind, mode, graph, trans, param, mmx, bright};
                                    if (!RunFixture(c, rng, true) && ++failures > 10) break;
                                }
    SetKernelInstructionSet(0);
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, BlitDifferential, ::testing::Values(1, 2, 3));

}  // namespace
