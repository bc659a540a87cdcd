/*
 * Tests the colour-format description and single-pixel access. ColorData is built either from
 * channel masks or from the preset setters, and the tests check the mask widths, shifts and
 * unused-bit mask it ends up with. They also check colour codes, conversions between formats and
 * comparisons of two formats. GraphImage pixels are then created, written, read and disposed, and
 * the tracked memory count must come back to its starting value.
 */
#include <cstring>

#include "image_test_support.h"

namespace {

// Starts from a zeroed struct, so every field that SetColorDataFromMasks does not set stays zero.
ColorData Masks(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorData f = {};
    SetColorDataFromMasks(&f, depth, r, g, b, a);
    return f;
}

TEST(ColorData, PaletteSearchTakesFirstNearest) {
    ColorData grey = {};
    SetColorDataGray8(&grey);
    EXPECT_EQ(GetColorCode(&grey, 10, 10, 10, 0), 10u);
    ColorData pal = {};
    SetColorDataPalette8(&pal);
    // The brace order here is blue, green, red, reserved, so both entries hold red 10, green 20,
    // blue 30, an exact match for the query, and the lower index, 3, is the one expected.
    pal.Palette[3] = {30, 20, 10, 0};
    pal.Palette[7] = {30, 20, 10, 0};
    EXPECT_EQ(GetColorCode(&pal, 10, 20, 30, 0), 3u);
}

TEST(ColorData, CodesConversionsAndSplits) {
    const ColorData c565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    const ColorData c555 = Masks(16, 0x7C00, 0x3E0, 0x1F, 0);
    EXPECT_EQ(GetColorCode(&c565, 255, 255, 255, 9), 0xFFFFu);
    // The unused top bit of 555 (the none mask, 0x8000) is set even for black.
    EXPECT_EQ(GetColorCode(&c555, 0, 0, 0, 0), 0x8000u);
    ColorData xrgb = {}, argb = {};
    SetColorDataXRGB32(&xrgb);
    SetColorDataARGB32(&argb);
    // 565 white widens by shifting alone (F8, FC, F8), and the unused top byte of XRGB32 comes
    // from its none mask.
    EXPECT_EQ(ConvertColorCode(&xrgb, &c565, 0xFFFF), 0xFFF8FCF8u);
    // Red FF>>3 = 1F gives F800, green 80>>2 = 20 gives 0400, blue 40>>3 = 8: together FC08, with
    // alpha dropped.
    EXPECT_EQ(ConvertColorCode(&c565, &argb, 0x80FF8040u), 0xFC08u);
    int b = -1;
    // Null pointers skip the unwanted channels. Widening fills the low bits: 5-bit 0x10 gives
    // (16<<3) + 16*7/31 = 128 + 3 = 131.
    GetColorRGBAFromCode(&c565, 0x1F, nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(b, 255);
    GetColorRGBAFromCode(&c565, 0x10, nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(b, 131);
}

TEST(ColorData, FormatsFromMasks) {
    const ColorData f = Masks(16, 0x7C00, 0x3E0, 0x1F, 0);
    EXPECT_EQ(f.PixelByte, 2);
    EXPECT_EQ(f.RW, 5);
    EXPECT_EQ(f.GW, 5);
    EXPECT_EQ(f.BW, 5);
    EXPECT_EQ(f.AW, 0);
    EXPECT_EQ(f.RL, 10);
    EXPECT_EQ(f.GL, 5);
    EXPECT_EQ(f.BL, 0);
    EXPECT_EQ(f.NM, 0x8000u);
    EXPECT_EQ(f.NL, 15);
    EXPECT_EQ(f.NW, 1);
    EXPECT_EQ(Masks(32, 0xFF0000, 0xFF00, 0xFF, 0).NM, 0xFF000000u);
    // A mask with a gap keeps only its lowest run in the width.
    EXPECT_EQ(Masks(16, 0x0F0F, 0, 0, 0).RW, 4);

    // XRGB32 and ARGB32 differ only in their alpha mask, and that is enough to compare unequal.
    ColorData x = {}, a = {};
    SetColorDataXRGB32(&x);
    SetColorDataARGB32(&a);
    EXPECT_EQ(IsSameColorData(&x, &a), 0);
    // For this 32-bit format the palette contents play no part in the comparison.
    ColorData x2 = x;
    x2.Palette[5].Red = 99;
    EXPECT_EQ(IsSameColorData(&x, &x2), 1);

    ColorData z1 = {}, z2 = {};
    z2.FormatCode = 7;
    EXPECT_EQ(IsSameColorData(&z1, &z2), 0);
    EXPECT_EQ(IsSameColorData(&z1, &z1), 1);

    // UpdateColorDataNoneMask recomputes NM from the channel masks, overwriting the stale value:
    // 565 uses all 16 bits, so it gives 0.
    ColorData none = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    none.NM = 0x1234;
    EXPECT_EQ(UpdateColorDataNoneMask(&none)->NM, 0u);
    ColorData gap = Masks(32, 0xFF0000, 0xFF00, 0xFF, 0);
    gap.NM = 0;
    EXPECT_EQ(UpdateColorDataNoneMask(&gap)->NM, 0xFF000000u);
}

TEST(ColorData, ImagesAndPixels) {
    // The tracked block count is compared again at the end, so every image made here must be
    // released.
    const int live = g_TrackedMemory.count;
    GraphImage img = {};
    ASSERT_EQ(CreateGraphImageRGB24(5, 2, &img), 0);
    // A row of 5 pixels is 15 bytes, padded to a pitch of 16.
    EXPECT_EQ(img.Pitch, 16);
    EXPECT_EQ(img.Format.ColorBitDepth, 24);
    // The x value -1 wraps to a huge unsigned coordinate, and 5 equals the width: both are refused
    // with -1.
    EXPECT_EQ(SetGraphImagePixel(&img, static_cast<uint32_t>(-1), 0, 1, 2, 3, 4), -1);
    EXPECT_EQ(SetGraphImagePixel(&img, 5, 0, 1, 2, 3, 4), -1);
    FillGraphImage(&img, 10, 20, 30, 0);
    ASSERT_EQ(SetGraphImagePixel(&img, 4, 1, 200, 100, 50, 0), 0);
    EXPECT_EQ(PixelAt(img, 4, 1), 0xC86432u);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x0A141Eu);
    int r, g, b, a;
    ASSERT_EQ(GetGraphImagePixelRGBA(&img, 4, 1, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(GetGraphImagePixel(&img, 4, 1), 0x00C86432u);
    DisposeGraphImage(&img);
    GraphImage empty = {};
    // Disposing zeroes the whole struct.
    EXPECT_EQ(std::memcmp(&img, &empty, sizeof img), 0);

    ASSERT_EQ(CreateGraphImageARGB32(2, 2, &img), 0);
    FillGraphImage(&img, 1, 2, 3, 0x80);
    EXPECT_EQ(PixelAt(img, 1, 1), 0x80010203u);
    EXPECT_EQ(GetGraphImagePixel(&img, 1, 1), 0x80010203u);
    FreeGraphImage(&img);

    GraphImage p565 = {};
    // These pixels are borrowed from a local variable and never released.
    p565.Format = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    uint16_t white = 0xFFFF;
    p565.Width = p565.Height = 1;
    p565.Pitch = 2;
    p565.Pixels = &white;
    EXPECT_EQ(GetGraphImagePixel(&p565, 0, 0), 0x00F8FCF8u);  // no alpha channel: alpha bits 0

    GraphImage pal = {};
    // Each pixel is an index into the palette, and its alpha comes from the entry's reserved byte.
    SetColorDataPalette8(&pal.Format);
    pal.Format.Palette[2] = {30, 20, 10, 77};
    uint8_t idx = 2;
    pal.Width = pal.Height = pal.Pitch = 1;
    pal.Pixels = &idx;
    ASSERT_EQ(GetGraphImagePixelRGBA(&pal, 0, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(a, 77);
    EXPECT_EQ(g_TrackedMemory.count, live);
}

}  // namespace
