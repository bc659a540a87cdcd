// The blit kernel's and the blend arithmetic's literal examples, and the faults mended.
#include <climits>

#include "softrender/blit_kernel.h"
#include "softrender_fixture.h"

namespace {

// One pixel of source s drawn over destination d (both XRGB8888 or both RGB565).
uint32_t BlitOne(int format, uint32_t s, uint32_t d, int mode, int p, uint32_t bright = 0xFFFFFF, int alpha = 0,
                 int trans = 0) {
    // The source is a one-pixel image. Its alpha argument selects an alpha source, and 0xDEAD is
    // passed as its key for the transparent cases.
    ScopedMemImg dst(1, 1, format), src(1, 1, format, 0, alpha, 0xDEAD);
    dst.Set(0, 0, d);
    src.Set(0, 0, s);
    // The drawing area covers exactly the one destination pixel.
    SetKernelState({0, 0, 1, 1}, mode, p, bright);
    BlitMemImg(dst.get(), src.get(), 0, 0, trans, nullptr);
    return dst.Get(0, 0);
}

TEST(BlendAnchors, ParameterZeroAndFull) {
    EnsureSoftRenderTables();
    for (int format = 0; format < 2; format++)
        for (int mode = 1; mode <= 3; mode++) EXPECT_EQ(BlitOne(format, 0x1234, 0x4321, mode, 0), 0x4321u);
    // At p = 255, mode 1 draws as mode 0, brightness included.
    EXPECT_EQ(BlitOne(1, 0x102030, 0xFFFFFF, 1, 255, 0x808080), BlitOne(1, 0x102030, 0xFFFFFF, 0, 0, 0x808080));
    EXPECT_EQ(BlitOne(1, 0x102030, 0xFFFFFF, 1, 255, 0x808080) & 0xFFFFFF, 0x081018u);
}

TEST(BlendAnchors, Mode1Xrgb) {
    EnsureSoftRenderTables();
    // p = 128 unscaled with white brightness averages the halves: (1 >> 1) + (3 >> 1) = 1. At p =
    // 127, L8 gives (768 - 254) >> 8 = 2, and at 129 it gives (768 - 258) >> 8 = 1.
    EXPECT_EQ(BlitOne(1, 0x010101, 0x030303, 1, 128) & 0xFFFFFF, 0x010101u);
    EXPECT_EQ(BlitOne(1, 0x010101, 0x030303, 1, 127) & 0xFFFFFF, 0x020202u);
    EXPECT_EQ(BlitOne(1, 0x010101, 0x030303, 1, 129) & 0xFFFFFF, 0x010101u);
    // p = 128 with a brightness uses L8 rather than the average of halves: (3*256 + (1-3)*128) >> 8 = 2
    EXPECT_EQ(BlitOne(1, 0x010101, 0x030303, 1, 128, 0xFEFFFF) & 0xFFFF, 0x0202u);
}

TEST(BlendAnchors, PackedAddLowBitsAndMmx) {
    EnsureSoftRenderTables();
    const uint32_t s = 0x800110, d = 0x900220;
    // The general packed add: an alpha source of alpha 255 drawn with transparency has no factor
    // and is not the plain case.
    EXPECT_EQ(BlitOne(1, 0xFF000000 | s, d, 2, 255, 0xFFFFFF, 1, 1), 0x01FF0330u);
    SetSoftRenderMmxFlag(0);
    // Without MMX the plain add has no or term, so green's low bit stays cleared: 0x01 + 0x02
    // gives 0x02.
    EXPECT_EQ(BlitOne(1, s, d, 2, 255) & 0xFFFFFF, 0xFF0230u);
    SetSoftRenderMmxFlag(1);
    // With MMX each byte is added with saturation: 0x80 + 0x90 clamps to 0xFF, 0x01 + 0x02 = 0x03,
    // 0x10 + 0x20 = 0x30.
    EXPECT_EQ(BlitOne(1, s, d, 2, 255), 0xFF0330u);
    // Saturated bytes, destination minus source: 0x80 - 0x60 = 0x20, and every other byte clamps
    // to 0.
    EXPECT_EQ(BlitOne(1, 0x02405060, 0x01204080, 3, 255), 0x00000020u);
    SetSoftRenderMmxFlag(0);
    // The packed subtract keeps blue, which borrows nothing (0x80 - 0x60), and clears green and
    // red, whose borrows use up their guard bits.
    EXPECT_EQ(BlitOne(1, 0x405060, 0x204080, 3, 255) & 0xFFFF, 0x0020u);
}

TEST(BlendAnchors, AlphaGates) {
    EnsureSoftRenderTables();
    // Alpha 0 with transparency leaves the destination in every drawn mode.
    for (int mode : {0, 1, 2, 3, 4, 10, 11}) EXPECT_EQ(BlitOne(1, 0x00FFFFFF, 0x123456, mode, 200, 0xFFFFFF, 1, 1), 0x123456u);
    for (int mode : {0, 1, 10, 11}) EXPECT_EQ(BlitOne(1, 0x00FFFFFF, 0x123456, mode, 200, 0xFFFFFF, 1, 0) & 0xFFFFFF, 0x123456u);
    // Without transparency, alpha 0 still becomes a factor of 0. Mode 4 multiplies by it and gives
    // black, while the blending modes stay at the destination.
    EXPECT_EQ(BlitOne(1, 0x00FFFFFF, 0x123456, 4, 200, 0xFFFFFF, 1, 0) & 0xFFFFFF, 0u);
    // Alpha 255 without transparency is still a factor: (255 * 255) >> 8 = 254 per channel. With
    // transparency, 255 is the plain copy.
    EXPECT_EQ(BlitOne(1, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFF, 1, 0) & 0xFFFFFF, 0xFEFEFEu);
    EXPECT_EQ(BlitOne(1, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFF, 1, 1), 0xFFFFFFFFu);
    // RGB565 alpha source: 0 leaves, 255 writes the colour, 128 blends by L8 per channel
    EXPECT_EQ(BlitOne(0, 0x00FFFF, 0x1234, 0, 0, 0xFFFFFF, 1, 1), 0x1234u);
    EXPECT_EQ(BlitOne(0, 0xFFABCD, 0x1234, 0, 0, 0xFFFFFF, 1, 1), 0xABCDu);
    // Red 20 over 10 at alpha 128 gives (2560 + 1280) >> 8 = 15. Green and blue follow the same L8
    // rule.
    const uint32_t s = (20u << 11) | (40u << 5) | 10u, d = (10u << 11) | (20u << 5) | 30u;
    const uint32_t want = (((10 * 256 + 10 * 128) >> 8) << 11) | (((20 * 256 + 20 * 128) >> 8) << 5) | ((30 * 256 - 20 * 128) >> 8);
    EXPECT_EQ(BlitOne(0, 0x800000 | s, d, 0, 0, 0xFFFFFF, 1, 1), want);
}

TEST(BlendAnchors, Mode10InvertsBeforeTheBrightness) {
    EnsureSoftRenderTables();
    // x = Mul(128, 255 - 0) = 128, blended fully over 0: (128 * 255) >> 8 = 127
    EXPECT_EQ(BlitOne(1, 0, 0, 10, 255, 0x808080) & 0xFF, 127u);
}

TEST(BlendAnchors, Rgb565PairsUseTheOnePixelForm) {
    EnsureSoftRenderTables();
    // The left pixel's red overflows; the right pixel's blue must not take its carry.
    ScopedMemImg dst(4, 1, 0), src(4, 1, 0);
    for (int x = 0; x < 4; x++) dst.Set(x, 0, 0xF800), src.Set(x, 0, 0x1000);
    SetKernelState({0, 0, 4, 1}, 2, 255, 0xFFFFFF);
    BlitMemImg(dst.get(), src.get(), 0, 0, 0, nullptr);
    // One pixel alone: 0xF000 + 0x1000 sets bit 16, which saturates red back to 0xF800 and is
    // masked off. In a two-pixel word, that bit would be the right pixel's blue.
    for (int x = 0; x < 4; x++) EXPECT_EQ(dst.Get(x, 0), 0xF800u) << x;
}

TEST(BlitAnchors, NegativePositionReadsGraphAtTheSameOffset) {
    EnsureSoftRenderTables();
    ScopedMemImg dst(4, 4, 1), src(4, 3, 1), graph(4, 3, 2);
    FillMemImg(dst.get(), nullptr, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) src.Set(x, y, 0xFF), graph.Set(x, y, x == 2 && y == 1 ? 255 : 0);
    BuildBlendGraphBorderTable(128, 255);  // factor = graph value
    SetKernelState({0, 0, 4, 4}, 0, 0, 0xFFFFFF);
    // At (-2, -1), destination (0, 0) reads source and graph at (2, 1), the only graph value of
    // 255, so only that pixel gets (0xFF * 255) >> 8.
    BlitMemImg(dst.get(), src.get(), -2, -1, 0, graph.get());
    EXPECT_EQ(dst.Get(0, 0), (0xFFu * 255) >> 8);
    EXPECT_EQ(dst.Get(1, 0), 0u);
    EXPECT_EQ(dst.Get(0, 1), 0u);
}

TEST(BlitAnchors, PaletteKeyIsTheIndex) {
    EnsureSoftRenderTables();
    ScopedMemImg dst(3, 1, 1), src(3, 1, 1, 1, 0, 5);
    auto* pal = static_cast<uint32_t*>(src->Body->Palette);
    // Indices 5 and 6 share one colour, so only a key compared against the index can skip 5 and
    // draw 6.
    pal[5] = pal[6] = 0x00ABCDEF;
    src->Body->PaletteCount = 7;
    src.Set(0, 0, 5), src.Set(1, 0, 6), src.Set(2, 0, 5);
    FillMemImg(dst.get(), nullptr, 0x111111);
    SetKernelState({0, 0, 3, 1}, 0, 0, 0xFFFFFF);
    for (int trans : {1, 2}) {
        BlitMemImg(dst.get(), src.get(), 0, 0, trans, nullptr);
        EXPECT_EQ(dst.Get(0, 0), 0x111111u);
        EXPECT_EQ(dst.Get(1, 0), 0xABCDEFu);
        EXPECT_EQ(dst.Get(2, 0), 0x111111u);
    }
}

TEST(BlitAnchors, ClipsToAreaAndImageAndRefusesMismatches) {
    EnsureSoftRenderTables();
    ScopedMemImg dst(6, 6, 0), src(9, 9, 0), small(3, 3, 2), other(9, 9, 1);
    FillMemImg(src.get(), nullptr, 0xFFFF);
    auto check = [&](RECT area, int x, int y, const MEMIMG* graph, const MEMIMG* source, int expectCount) {
        FillMemImg(dst.get(), nullptr, 0);
        SetKernelState(area, 0, 0, 0xFFFFFF);
        BlitMemImg(dst.get(), source, x, y, 0, graph);
        int n = 0;
        for (int yy = 0; yy < 6; yy++)
            for (int xx = 0; xx < 6; xx++) {
                if (dst.Get(xx, yy)) {
                    n++;
                    EXPECT_TRUE(xx >= area.left && xx < area.right && yy >= area.top && yy < area.bottom);
                }
            }
        EXPECT_EQ(n, expectCount);
    };
    // The 9x9 source at (-1, -1) covers the whole destination, so the 3x3 area alone limits the
    // count to 9.
    check({1, 2, 4, 5}, -1, -1, nullptr, src.get(), 9);
    check({-5, -5, 50, 50}, -1, -1, nullptr, src.get(), 36);  // area beyond the image
    check({3, 0, 3, 6}, 0, 0, nullptr, src.get(), 0);         // empty area
    check({0, 0, 6, 6}, 0, 0, small.get(), src.get(), 0);     // blend graph smaller than the source
    check({0, 0, 6, 6}, 0, 0, nullptr, other.get(), 0);       // formats differ
    // Positions at the ends of the int range must draw nothing rather than wrap into the image.
    check({0, 0, 6, 6}, INT_MAX, INT_MAX, nullptr, src.get(), 0);
    check({0, 0, 6, 6}, INT_MIN, INT_MIN, nullptr, src.get(), 0);
}

}  // namespace
