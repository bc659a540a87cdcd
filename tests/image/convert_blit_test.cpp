/*
 * Tests ConvertGraphImageBlt, which converts a rectangle of pixels from one format into another.
 * The tests cover the fixed fast paths for common format pairs, the general rescaling rule,
 * ordered and carry dithering, transparent-colour handling, mirroring, palette indices and a
 * separate alpha image. Convert packs 32-bit values little-endian into byte buffers, runs one blit
 * over a w-by-h rectangle and unpacks the result. Reference restates the general rule so that
 * random pixels can be checked against it.
 */
#include <cstring>
#include <random>
#include <vector>

#include "image/convert_blit.h"
#include "image_test_support.h"

namespace {

ColorData Masks(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorData f = {};
    SetColorDataFromMasks(&f, depth, r, g, b, a);
    return f;
}
const ColorData k565 = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
const ColorData k555 = Masks(16, 0x7C00, 0x3E0, 0x1F, 0);
const ColorData k1555 = Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
const ColorData k4444 = Masks(16, 0xF00, 0xF0, 0xF, 0xF000);
// Runs a preset setter on a zeroed format; its return value is not used.
ColorData Preset(int (*preset)(ColorData*)) {
    ColorData f = {};
    preset(&f);
    return f;
}
const ColorData kRGB24 = Preset(SetColorDataRGB24);
const ColorData kXRGB32 = Preset(SetColorDataXRGB32);
const ColorData kARGB32 = Preset(SetColorDataARGB32);

// 24-bit gives 3 bytes and 16-bit gives 2.
int Bytes(const ColorData& f) { return f.ColorBitDepth == 8 ? 1 : f.ColorBitDepth / 8; }

// Passed in this order to the trailing arguments of ConvertGraphImageBlt; the defaults turn every
// option off.
struct Options {
    int mirror = 0, t2a = 0;
    uint32_t tc = 0;
    int dither = 0, zero = 0, alphaFromRed = 0, skip = 0;
};

// Converts a row of source values (w x h, rows of w) and returns the destination values.
std::vector<uint32_t> Convert(const ColorData& dest, const ColorData& src, const std::vector<uint32_t>& values, int w,
                              const Options& o = Options(), std::vector<uint32_t> initial = {}, int* result = nullptr) {
    // Only whole rows form the rectangle; values past the last full row are packed but never
    // converted.
    const int h = static_cast<int>(values.size()) / w;
    const int sb = Bytes(src), db = Bytes(dest);
    // Byte k of a pixel holds bits 8k upward, so 565 0xF800 is stored as 00 F8.
    std::vector<uint8_t> s(values.size() * sb), d(values.size() * db);
    for (size_t i = 0; i < values.size(); ++i)
        for (int k = 0; k < sb; ++k) s[i * sb + k] = static_cast<uint8_t>(values[i] >> (8 * k));
    // Prefilling the destination shows which pixels a skip leaves untouched; without it they read
    // as zero.
    for (size_t i = 0; i < initial.size(); ++i)
        for (int k = 0; k < db; ++k) d[i * db + k] = static_cast<uint8_t>(initial[i] >> (8 * k));
    const RECT rect = {0, 0, w, h};
    // Pitches are rows packed with no padding, and no alpha image is given.
    const int rc = ConvertGraphImageBlt(d.data(), w * db, &dest, s.data(), w * sb, &src, nullptr, 0, nullptr, 0, 0, &rect,
                                        o.mirror, o.t2a, o.tc, o.dither, o.zero, o.alphaFromRed, o.skip, 0);
    if (result) *result = rc;
    std::vector<uint32_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        for (int k = 0; k < db; ++k) out[i] |= static_cast<uint32_t>(d[i * db + k]) << (8 * k);
    return out;
}
uint32_t One(const ColorData& dest, const ColorData& src, uint32_t v, const Options& o = Options()) {
    return Convert(dest, src, {v}, 1, o)[0];
}

TEST(ConvertBlit, EmptyRectangleWritesNothing) {
    uint8_t d[4] = {7, 7, 7, 7}, s[4] = {};
    const RECT rect = {0, 0, 0, 5};
    EXPECT_EQ(ConvertGraphImageBlt(d, 4, &kXRGB32, s, 4, &kXRGB32, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(d[0], 7);
}

TEST(ConvertBlit, FixedPathValues) {
    // FF>>3, 80>>2 and 07>>3 give 1F, 20 and 0, packed as FC00. The 555 line sets the none bit
    // 8000 as well: 7C00|0200|8000 = FE00.
    EXPECT_EQ(One(k565, kRGB24, 0xFF8007), 0xFC00u);
    EXPECT_EQ(One(k555, kRGB24, 0xFF8007), 0xFE00u);
    // This fixed path leaves the top bit clear.
    EXPECT_EQ(One(k555, k565, 0xFFFF), 0x7FFFu);
    // The 555 fields shift up one place, and green's new low bit repeats its old one: (1,1,1)
    // becomes (1,3,1).
    EXPECT_EQ(One(k565, k555, 0x0421), 0x0861u);
    // The fixed path shifts without filling the low bits and leaves the top byte at 0.
    EXPECT_EQ(One(kXRGB32, k565, 0xF800), 0x00F80000u);
    // Not in the table: the general rule widens to the full range and makes alpha opaque.
    EXPECT_EQ(One(kARGB32, k565, 0xFFFF), 0xFFFFFFFFu);
}

TEST(ConvertBlit, OrderedDitherThresholds) {
    // Red byte 0x17 into 4 bits: the dropped bits are 7; threshold 0 at k = 0, 8 at k = 1, 7 at k = 13.
    Options o;
    o.dither = 1;
    // A 4 by 4 block of one colour visits each cell of the dither matrix once, with k = y*4 + x.
    std::vector<uint32_t> src(16, 0xFF170000u);
    const std::vector<uint32_t> out = Convert(k4444, kARGB32, src, 4, o);
    // The red field of 4444 is bits 8 to 11. 0x17 keeps 1; the dropped 7 exceeds threshold 0 and
    // rounds up to 2, but not 8 or 7, so 1 stays.
    EXPECT_EQ((out[0] >> 8) & 0xF, 2u);
    EXPECT_EQ((out[1] >> 8) & 0xF, 1u);
    EXPECT_EQ((out[13] >> 8) & 0xF, 1u);
}

TEST(ConvertBlit, CarryDitherAccumulatesAcrossPixels) {
    // Red 0x17 drops 7 of 15 each pixel: the sum passes 15 on the third pixel (7, 14, 21 -> 5).
    Options o;
    o.dither = 2;
    const std::vector<uint32_t> out = Convert(k4444, kARGB32, {0xFF170000u, 0xFF170000u, 0xFF170000u, 0xFF170000u}, 4, o);
    EXPECT_EQ((out[0] >> 8) & 0xF, 1u);
    EXPECT_EQ((out[1] >> 8) & 0xF, 1u);
    EXPECT_EQ((out[2] >> 8) & 0xF, 2u);
    // A channel pushed past its mask by the dither is clamped.
    const std::vector<uint32_t> top = Convert(k4444, kARGB32, {0xFFFF0000u, 0xFFFF0000u}, 2, o);
    EXPECT_EQ((top[1] >> 8) & 0xF, 0xFu);
}

TEST(ConvertBlit, TransparentColourOptions) {
    Options o;
    o.t2a = 1;
    o.tc = 0xFF00FF;
    // Matching ignores the source's top byte 0x12: the colour gets alpha 0 and keeps its RGB,
    // while any other colour gets alpha FF.
    EXPECT_EQ(One(kARGB32, kXRGB32, 0x12FF00FF, o), 0x00FF00FFu);
    EXPECT_EQ(One(kARGB32, kXRGB32, 0x12FF00FE, o), 0xFFFF00FEu);
    // Fixed paths with the transparent colour.
    EXPECT_EQ(One(kARGB32, kRGB24, 0xFF00FF, o), 0x00FF00FFu);
    EXPECT_EQ(One(kARGB32, kRGB24, 0x010203, o), 0xFF010203u);
    // Red 1F<<10 and blue 1F give 7C1F, with the alpha bit clear for the transparent colour. A
    // non-matching colour sets 8000 as well.
    EXPECT_EQ(One(k1555, kRGB24, 0xFF00FF, o), 0x7C1Fu);
    EXPECT_EQ(One(k1555, k565, 0xF81F, o), 0x7C1Fu);
    EXPECT_EQ(One(k1555, k565, 0xF800, o), 0xFC00u);

    Options skip;
    skip.skip = 1;
    skip.tc = 0;
    // The black pixel matches tc 0 and is skipped, so it keeps the marker value.
    const std::vector<uint32_t> out = Convert(kXRGB32, k565, {0x0000, 0xF800}, 2, skip, {0xDEADBEEF, 0xDEADBEEF});
    EXPECT_EQ(out[0], 0xDEADBEEFu);
    EXPECT_EQ(out[1], 0xFFFF0000u);  // general rule: 5 bits widened to 255
}

TEST(ConvertBlit, MirrorAndIndexCopy) {
    Options m;
    m.mirror = 1;
    // Mirroring reverses each row on the plain copy and on the general path alike.
    const std::vector<uint32_t> out = Convert(kXRGB32, kXRGB32, {1, 2, 3}, 3, m);
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 2, 1}));
    const std::vector<uint32_t> general = Convert(kARGB32, k565, {0x001F, 0x07E0, 0xF800}, 3, m);
    EXPECT_EQ(general, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));

    ColorData p8 = Preset(SetColorDataPalette8);
    int rc = 0;
    // Identical palette formats copy the indices unchanged; the call returns 9, the largest index
    // copied here.
    const std::vector<uint32_t> idx = Convert(p8, p8, {3, 9, 4}, 3, Options(), {}, &rc);
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(idx, (std::vector<uint32_t>{3, 9, 4}));
}

TEST(ConvertBlit, SingleChannelOptions) {
    Options o;
    o.zero = 1;
    o.alphaFromRed = 1;
    const ColorData low8 = Masks(8, 0xFF, 0xFF, 0xFF, 0xFF);
    // Only the source red, 0x9A, reaches the value. Into 16 bits it is widened by repeating the
    // byte, 0x9A * 257 = 0x9A9A.
    EXPECT_EQ(One(low8, kRGB24, 0x9A0000, o), 0x9Au);
    const ColorData wide16 = Masks(16, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(One(wide16, kRGB24, 0x9A0000, o), 0x9Au * 257);
}

TEST(ConvertBlit, IntoPaletteAndRemap) {
    ColorData p8 = Preset(SetColorDataGray8);
    // Grey 0x404040 maps to index 0x40 in the grey palette.
    EXPECT_EQ(One(p8, kRGB24, 0x404040), 0x40u);
    ColorData other = Preset(SetColorDataPalette8);
    other.Palette[5] = {0x40, 0x40, 0x40, 0};  // nearest to grey 0x40
    uint8_t s = 0x40, d = 0;
    const RECT rect = {0, 0, 1, 1};
    EXPECT_EQ(ConvertGraphImageBlt(&d, 1, &other, &s, 1, &p8, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(d, 5);
}

TEST(ConvertBlit, AlphaFromImageUsesItsRedChannel) {
    const uint8_t src[3] = {1, 2, 3};
    const uint8_t alpha[1] = {0x80};
    ColorData grey = Preset(SetColorDataGray8);
    // The alpha image is an 8-bit grey image: its value is the palette entry, red = 0x80.
    uint32_t d = 0;
    const RECT rect = {0, 0, 1, 1};
    ConvertGraphImageBlt(&d, 4, &kARGB32, src, 3, &kRGB24, alpha, 1, &grey, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
    // The stored bytes 1, 2, 3 are blue, green and red; alpha 0x80 comes from the grey entry's
    // red.
    EXPECT_EQ(d, 0x80030201u);
}

// The general rule written out independently, for option-free conversions between formats of
// channels at most 8 bits wide: used to check the fast paths wherever they agree with it.
uint32_t Reference(const ColorData& d, const ColorData& s, uint32_t v) {
    // Narrowing drops low bits. Widening shifts up and fills with c*(2^k-1)/(2^sw-1): 5-bit 31
    // gives 248 + 7 = 255.
    auto rescale = [](uint32_t c, int sw, int dw) -> uint32_t {
        if (sw > dw) return c >> (sw - dw);
        if (sw < dw) {
            const int k = dw - sw;
            return (c << k) + c * ((1u << k) - 1) / ((1u << sw) - 1);
        }
        return c;
    };
    // A palette source first becomes 0xAARRGGBB from its entry.
    if (s.ColorBitDepth == 8) {
        const ColorPaletteEntry& e = s.Palette[v & 0xFF];
        v = e.Blue | e.Green << 8 | e.Red << 16 | static_cast<uint32_t>(e.Reserved) << 24;
    }
    // Channels, alpha included, are rescaled only when some colour width differs.
    const bool differ = d.RW != s.RW || d.GW != s.GW || d.BW != s.BW;
    uint32_t r = (v & s.RM) >> s.RL, g = (v & s.GM) >> s.GL, b = (v & s.BM) >> s.BL, a;
    if (differ) {
        r = rescale(r, s.RW, d.RW);
        g = rescale(g, s.GW, d.GW);
        b = rescale(b, s.BW, d.BW);
    }
    // A source without alpha gives the destination's full alpha mask. A destination without alpha
    // gets 0.
    if (s.AW == 0)
        a = d.AM >> d.AL;
    else if (d.AW == 0)
        a = 0;
    else
        a = differ ? rescale((v & s.AM) >> s.AL, s.AW, d.AW) : (v & s.AM) >> s.AL;
    uint32_t f = r << d.RL | g << d.GL | b << d.BL | a << d.AL;
    // The none bits are set except at 24 bits, and the result is cut to the pixel's width.
    if (d.ColorBitDepth != 24) f |= d.NM;
    return d.ColorBitDepth == 24 ? f & 0xFFFFFF : d.ColorBitDepth == 16 ? f & 0xFFFF : f;
}

TEST(ConvertBlit, FastPathsAgreeWithTheGeneralRuleOverRandomPixels) {
    // Fixed seeds make every run draw the same pixels.
    std::mt19937 rng(12345);
    ColorData p8 = Preset(SetColorDataPalette8);
    for (auto& e : p8.Palette) e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
    struct Pair {
        const ColorData* dest;
        const ColorData* src;
    };
    const Pair agree[] = {{&k565, &p8},     {&k555, &p8},    {&kXRGB32, &p8},     {&k565, &kRGB24}, {&k555, &kRGB24},
                          {&kXRGB32, &kRGB24}, {&kARGB32, &kRGB24}, {&k565, &kXRGB32}};
    for (const Pair& p : agree) {
        // 257 pixels in one row, an odd length.
        std::vector<uint32_t> values(257);
        // Random values are masked to the source depth; 8-bit values are palette indices.
        for (uint32_t& v : values) v = rng() & (p.src->ColorBitDepth == 32 ? 0xFFFFFFFFu : (1u << p.src->ColorBitDepth) - 1);
        const std::vector<uint32_t> out = Convert(*p.dest, *p.src, values, 257);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(out[i], Reference(*p.dest, *p.src, values[i])) << "pair " << (&p - agree) << " value " << values[i];
    }
    // Where a fast path's formula differs from the general rule, its own formula is what is written.
    for (int i = 0; i < 2000; ++i) {
        const uint32_t px = rng() & 0xFFFF;
        const uint32_t r5 = px >> 11, g6 = (px >> 5) & 0x3F, b5 = px & 0x1F;
        // The 565 to 24/32-bit paths shift each field up with no fill: r5<<3, g6<<2, b5<<3.
        ASSERT_EQ(One(kRGB24, k565, px), (r5 << 3) << 16 | (g6 << 2) << 8 | b5 << 3);
        ASSERT_EQ(One(kXRGB32, k565, px), r5 << 19 | g6 << 10 | b5 << 3);
        ASSERT_EQ(One(k555, k565, px), (px & 0xFFC0) >> 1 | (px & 0x1F));
        ASSERT_EQ(One(k565, k555, px & 0x7FFF), ((px & 0x7FE0) << 1) | (px & 0x3F));
        // The general rule differs from these only by its widening fill and none bits.
        ASSERT_EQ(One(kRGB24, k565, px) & 0xF8FCF8, Reference(kRGB24, k565, px) & 0xF8FCF8);
    }
    // The packed 565/555 loops give the same values for odd and even row lengths.
    std::vector<uint32_t> row(7);
    for (uint32_t& v : row) v = rng() & 0xFFFF;
    // The 7-pixel row is converted in one call and compared pixel by pixel with single-pixel
    // conversions.
    const std::vector<uint32_t> packed = Convert(k555, k565, row, 7);
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(packed[i], One(k555, k565, row[i]));
}

TEST(ConvertBlit, GeneralRuleAgreesWithReferenceForOtherPairs) {
    std::mt19937 rng(99);
    const ColorData k444 = Masks(16, 0xF00, 0xF0, 0xF, 0);
    struct Pair {
        const ColorData* dest;
        const ColorData* src;
    };
    const Pair pairs[] = {{&kARGB32, &k565}, {&kARGB32, &k1555}, {&k4444, &kARGB32}, {&k1555, &kARGB32},
                          {&kRGB24, &k444},  {&k444, &k565},     {&kARGB32, &k4444}};
    for (const Pair& p : pairs) {
        // A small rectangle computes each value; a large one looks rescaled values up.
        for (int width : {10, 64}) {
            std::vector<uint32_t> values(width * 40);
            // 16-bit sources keep all 16 random bits, so for 444 the bits outside every mask vary
            // too.
            for (uint32_t& v : values) v = rng() & (p.src->ColorBitDepth == 32 ? 0xFFFFFFFFu : 0xFFFFu);
            const std::vector<uint32_t> out = Convert(*p.dest, *p.src, values, width);
            for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(out[i], Reference(*p.dest, *p.src, values[i]));
        }
    }
}

}  // namespace
