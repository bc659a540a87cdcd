// Reference pixel rules; see blend_reference.h. Channels are handled as arrays of three values in
// their own units (blue, green, red), combined back into words at the end.
#include "blend_reference.h"

#include "softrender/blend_tables.h"

namespace {

// Per channel, in the order blue, green, red: the bit position, the bit count and the largest
// value.
struct Layout {
    int shift[3];
    int width[3];
    int max[3];
};
// Index 0 is RGB565 (fields of 5, 6 and 5 bits at 0, 5 and 11), and index 1 is XRGB8888.
const Layout kLayouts[2] = {{{0, 5, 11}, {5, 6, 5}, {31, 63, 31}}, {{0, 8, 16}, {8, 8, 8}, {255, 255, 255}}};

int Mul(int k, int c) { return MemImgMulTable[k][c]; }
// The lerp table's column is the difference x - d shifted by 255, so differences from -255 to 255
// index columns 0 to 510.
int LT(int d, int x, int k) { return d + MemImgLerpTable[k][x - d + 255]; }
// Moves d toward x by k / 2^n, rounding down. It uses 64 bits because k can be the product of p
// with one or two 8-bit factors, with n up to 24.
int64_t Ln(int64_t d, int64_t x, int64_t k, int n) { return ((d << n) + (x - d) * k) >> n; }
int L8(int d, int x, int k) { return static_cast<int>(Ln(d, x, k, 8)); }

void Split(const Layout& l, uint32_t pixel, int c[3]) {
    for (int i = 0; i < 3; i++) c[i] = static_cast<int>((pixel >> l.shift[i]) & static_cast<uint32_t>(l.max[i]));
}
// Values are not masked, so a channel above its max spills into the bits above it.
uint32_t Join(const Layout& l, const int c[3]) {
    uint32_t p = 0;
    for (int i = 0; i < 3; i++) p |= static_cast<uint32_t>(c[i]) << l.shift[i];
    return p;
}

uint32_t Add(int format, uint32_t s, uint32_t d, bool orTerm) {
    if (format == 1) {
        // Low bits of green and red are cleared so that bits 8, 16 and 24 of the sum hold only the
        // carries out of blue, green and red. c - (c >> 8) turns each carry into a full 0xFF
        // channel. The or term puts back the cleared low bits from either operand.
        uint32_t t = (s & 0xFEFEFF) + (d & 0xFEFEFF), c = t & 0x1010100;
        return t | (c - (c >> 8)) | (orTerm ? ((d | s) & 0x10100) : 0);
    }
    uint32_t t = (s & 0xF7DF) + (d & 0xF7DF), c = t & 0x10820;
    return ((c - (c >> 5)) | t | (orTerm ? ((d | s) & 0x820) : 0)) & 0xFFFF;
}
uint32_t Sub(int format, uint32_t s, uint32_t d, uint32_t mask1) {
    if (format == 1) {
        // A guard bit sits above each byte of d. A guard still set after the subtraction means
        // that channel did not borrow and is kept, and a used-up guard clears the channel to 0.
        // mask1 chooses which source bits are subtracted.
        uint32_t t = (d | 0x1010100) - (s & mask1), c = t & 0x1010100;
        return t & (c - (c >> 8));
    }
    uint32_t t = (d | 0x10820) - (s & 0xF7DF), c = t & 0x10820;
    return ((c - (c >> 5)) & t) & 0xFFFF;
}

// The mode drawn for (mode, p), -1 for nothing.
int DrawnMode(int mode, int p, bool paletteSubtractsAtZero = false) {
    // Modes 5 to 9 and anything outside 0 to 11 draw nothing.
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return -1;
    // For palette sources on kernels that pass this flag, mode 3 still subtracts at p = 0.
    // Otherwise p = 0 draws nothing in modes 1 to 3.
    if (mode == 3 && p == 0 && paletteSubtractsAtZero) return 3;
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return -1;
    return mode == 1 && p == 255 ? 0 : mode;
}

// Each of the four bytes added (mode 2) or subtracted (mode 3) with saturation.
uint32_t ByteSaturated(int mode, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 4; i++) {
        const int sv = static_cast<int>((s >> (8 * i)) & 0xFF), dv = static_cast<int>((d >> (8 * i)) & 0xFF);
        int v = mode == 2 ? sv + dv : dv - sv;
        // Each byte is clamped on its own, so 0x80 + 0x90 gives 0xFF without touching the byte
        // above it.
        v = v > 255 ? 255 : (v < 0 ? 0 : v);
        r |= static_cast<uint32_t>(v) << (8 * i);
    }
    return r;
}

// Only the low 24 bits count. The top byte of the brightness is ignored.
bool IsWhite(uint32_t bright) { return (bright & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace

uint32_t RefImagePixel(const RefBlend& b, const RefSource& src, uint32_t raw, uint32_t g, uint32_t d) {
    const int fmt = b.Format;
    const Layout& l = kLayouts[fmt];
    const int p = b.Param;
    // The unscaled and run kernels are the only ones where palette mode 3 at p = 0 draws nothing.
    const bool subtractsAtZero = b.Kernel != kRefUnscaled && b.Kernel != kRefRuns;
    const int mode = DrawnMode(b.Mode, p, subtractsAtZero && src.Kind == kRefPalette);
    if (mode < 0) return d;

    // gate
    bool alphaFactor = false;
    int a = 0;
    uint32_t colour = raw;
    if (src.Kind == kRefAlpha) {
        // RGB565 alpha sources carry alpha in bits 16 to 23 above the 16-bit colour, and XRGB ones
        // carry it in the top byte.
        a = fmt == 0 ? static_cast<int>((raw >> 16) & 0xFF) : static_cast<int>(raw >> 24);
        colour = fmt == 0 ? (raw & 0xFFFF) : raw;
        // With transparency, alpha 0 is skipped and 255 draws without a factor. Without it, even
        // 255 scales the source, so white over black gives 254.
        if (src.Trans) {
            if (a == 0) return d;
            alphaFactor = a != 255;
        } else {
            alphaFactor = true;
        }
    } else {
        if (src.Trans) {
            // Palette sources and the triangle and polygon kernels compare the whole key. Other
            // RGB565 sources compare only its low 16 bits.
            const uint32_t key = src.Kind == kRefPalette || (b.Kernel == kRefTriangle || b.Kernel == kRefPolygon) ? src.Key : (fmt == 0 ? (src.Key & 0xFFFF) : src.Key);
            if (raw == key) return d;
        }
        // The lookup comes after the key test, so the key matches the index and not the colour.
        if (src.Kind == kRefPalette) colour = src.Palette[raw];
    }
    const bool white = IsWhite(b.Bright);
    const int bb[3] = {static_cast<int>(b.Bright & 0xFF), static_cast<int>((b.Bright >> 8) & 0xFF),
                       static_cast<int>((b.Bright >> 16) & 0xFF)};

    // special forms of the plain case
    if (!src.HasGraph && src.Kind != kRefAlpha && white && b.Kernel == kRefStretched) {
        // Only the stretched kernel with MMX has this form, saturating each byte as in the
        // unscaled case.
        if (mode == 3 && p == 255 && fmt == 1 && b.Mmx) return ByteSaturated(3, colour, d);
    }
    if (!src.HasGraph && src.Kind != kRefAlpha && white && b.Kernel == kRefUnscaled) {
        // At p = 128 the halves are added without rounding: 1 and 3 give 0 + 1 = 1, while L8 would
        // give 2.
        if (mode == 1 && p == 128) {
            if (fmt == 1) return ((colour >> 1) & 0x7F7F7F) + ((d >> 1) & 0x7F7F7F);
            return ((colour >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF);
        }
        if (mode == 1 && fmt == 0) {
            int s[3], dc[3], r[3];
            Split(l, colour, s);
            Split(l, d, dc);
            // RGB565 mode 1 uses the 6-bit lerp table, with p / 4 mapping 0 to 255 onto rows 0 to
            // 63.
            for (int i = 0; i < 3; i++) r[i] = MemImgLerp6Table[p / 4][s[i]][dc[i]];
            return Join(l, r);
        }
        if ((mode == 2 || mode == 3) && p == 255) {
            if (fmt == 1 && b.Mmx) return ByteSaturated(mode, colour, d);
            return mode == 2 ? Add(fmt, colour, d, false) : Sub(fmt, colour, d, 0xFEFEFF);
        }
    }

    // factors
    int n = 0;
    int64_t K = 1;
    // Each factor is 8 bits wide, so K is a product of up to two 8-bit values and n counts the
    // shift that undoes them (0, 8 or 16).
    if (src.HasGraph) K *= BlendGraphBorderTable[g], n += 8;
    if (alphaFactor) K *= a, n += 8;

    int s[3], dc[3], r[3];
    Split(l, colour, s);
    Split(l, d, dc);
    // The top byte of an XRGB destination survives every blended result of this function.
    const uint32_t kept = fmt == 1 ? (d & 0xFF000000) : 0;

    // Mode 0 with no factor and white brightness copies the colour, including its top byte for
    // XRGB.
    if (mode == 0 && n == 0 && white) return fmt == 0 ? (colour & 0xFFFF) : colour;

    if (mode == 2 || mode == 3) {
        int sp[3];
        for (int i = 0; i < 3; i++) {
            // RGB565 alpha sources without a graph scale each channel by alpha first, then by p
            // through the multiply table.
            if (fmt == 0 && alphaFactor && !src.HasGraph) {
                const int ca = (s[i] * a) >> 8;
                sp[i] = Mul(p, white ? ca : Mul(bb[i], ca));
                continue;
            }
            const int sb = white ? s[i] : Mul(bb[i], s[i]);
            if (n == 0) sp[i] = Mul(p, sb);
            else if (fmt == 1) sp[i] = static_cast<int>((static_cast<int64_t>(sb) * p * K) >> (8 + n));
            else sp[i] = Mul(p, static_cast<int>((sb * K) >> n));
        }
        const uint32_t sw = Join(l, sp);
        return mode == 2 ? Add(fmt, sw, d, true) : Sub(fmt, sw, d, 0xFEFEFEFF);
    }

    for (int i = 0; i < 3; i++) {
        // Mode 10 takes the complement before the brightness is applied.
        int sb = mode == 10 ? l.max[i] - s[i] : s[i];
        if (!white) sb = Mul(bb[i], sb);
        const int w = l.width[i];
        switch (mode) {
            case 0: r[i] = n == 0 ? sb : static_cast<int>(Ln(dc[i], sb, K, n)); break;
            case 4:
                // Mode 4 multiplies source by destination and divides by the channel width's power
                // of two, scaled by K when there are factors.
                r[i] = n == 0 ? (sb * dc[i]) >> w : static_cast<int>((static_cast<int64_t>(sb) * K * dc[i]) >> (w + n));
                break;
            default: {
                // Mode 11 moves toward the product of source and destination instead of toward the
                // source.
                const int x = mode == 11 ? (sb * dc[i]) >> w : sb;
                // Without factors, XRGB interpolates by arithmetic and RGB565 through the lerp
                // table. With factors, p * K is one 8 + n bit fraction.
                if (n == 0) r[i] = fmt == 1 ? L8(dc[i], x, p) : LT(dc[i], x, p);
                else r[i] = static_cast<int>(Ln(dc[i], x, p * K, 8 + n));
                // RGB565 green in mode 11 with alpha and no graph is replaced by a separate
                // fixed-point form with 21 and 16 bit scaling, computed from the unbrightened
                // source channel.
                if (mode == 11 && fmt == 0 && i == 1 && alphaFactor && !src.HasGraph && white) {
                    const int64_t dd = dc[i];
                    r[i] = static_cast<int>((((dd << 21) + (((static_cast<int64_t>(s[i]) * dd) >> 1) - (dd << 5)) * a * p) >> 16) >> 5);
                }
            }
        }
    }
    return kept | Join(l, r);
}

// A single colour value takes the place of a texel, so there is no gate, key or graph factor.
uint32_t RefValuePixel(const RefBlend& b, uint32_t v, uint32_t d) {
    const int fmt = b.Format;
    const Layout& l = kLayouts[fmt];
    const int p = b.Param;
    const int mode = DrawnMode(b.Mode, p);
    if (mode < 0) return d;
    if (fmt == 0) v &= 0xFFFF;
    int c[3], dc[3], r[3];
    Split(l, v, c);
    if (!IsWhite(b.Bright)) {
        for (int i = 0; i < 3; i++) {
            const int bb = static_cast<int>((b.Bright >> (8 * i)) & 0xFF);
            // Triangle and polygon kernels scale through the multiply table. The others use (c *
            // bb) >> 8.
            c[i] = (b.Kernel == kRefTriangle || b.Kernel == kRefPolygon) ? Mul(bb, c[i]) : (c[i] * bb) >> 8;
        }
        // Bits outside the three channels, such as the XRGB top byte, are kept from v.
        const uint32_t others = v & ~Join(l, l.max);
        v = others | Join(l, c);
    }
    // Mode 0 returns the scaled value whole, so its top byte replaces the destination's.
    if (mode == 0) return v;
    Split(l, d, dc);
    if (mode == 2 || mode == 3) {
        int sp[3];
        for (int i = 0; i < 3; i++) sp[i] = Mul(p, c[i]);
        return mode == 2 ? Add(fmt, Join(l, sp), d, true) : Sub(fmt, Join(l, sp), d, 0xFEFEFEFF);
    }
    for (int i = 0; i < 3; i++) {
        const int w = l.width[i];
        if (mode == 4) {
            r[i] = (c[i] * dc[i]) >> w;
            continue;
        }
        int x = mode == 10 ? l.max[i] - c[i] : c[i];
        if (mode == 11) x = (x * dc[i]) >> w;
        r[i] = fmt == 1 ? L8(dc[i], x, p) : LT(dc[i], x, p);
    }
    return (fmt == 1 ? (d & 0xFF000000) : 0) | Join(l, r);
}

// Unlike the other two functions, b.Param is not read and DrawnMode is not applied. The vertex
// colour and e scale the texel instead, so p = 0 does not skip and mode 1 is not turned into mode
// 0.
uint32_t RefShadedPixel(const RefBlend& b, const RefSource& src, uint32_t raw, uint32_t g, const int colour[3], int e,
                        uint32_t d) {
    const int fmt = b.Format;
    const Layout& l = kLayouts[fmt];
    const int mode = b.Mode;
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return d;

    // gate, as without vertex colours
    bool alphaPath = false;
    int64_t a = 0;
    uint32_t word = raw;
    if (src.Kind == kRefAlpha) {
        a = fmt == 0 ? (raw >> 16) & 0xFF : raw >> 24;
        word = fmt == 0 ? (raw & 0xFFFF) : raw;
        if (src.Trans && a == 0) return d;
        // Alpha is a factor whenever there is no transparency, and with transparency for every
        // alpha but 255.
        alphaPath = !src.Trans || a != 255;
    } else {
        // The key is compared with the raw word unmasked, for every kernel.
        if (src.Trans && raw == src.Key) return d;
        if (src.Kind == kRefPalette) word = src.Palette[raw];
    }
    const bool graph = src.HasGraph != 0;
    const int64_t f = graph ? BlendGraphBorderTable[g] : 0;
    int s[3], dc[3], r[3];
    Split(l, word, s);
    Split(l, d, dc);

    if (mode == 2 || mode == 3) {
        int k[3];
        for (int i = 0; i < 3; i++) {
            const int64_t c = colour[i], sc = s[i];
            // Each 8-bit factor in the product adds 8 to the shift: texel times e times colour
            // needs 16, and each of alpha and graph adds 8 more.
            if (!graph && !alphaPath) k[i] = static_cast<int>((sc * e * c) >> 16);
            else if (graph && !alphaPath) k[i] = static_cast<int>((sc * c * e * f) >> 24);
            else if (!graph) k[i] = static_cast<int>((sc * a * e * c) >> 24);
            else k[i] = static_cast<int>((((sc * c) >> 8) * f * a * e) >> 24);
        }
        return mode == 2 ? Add(fmt, Join(l, k), d, true) : Sub(fmt, Join(l, k), d, 0xFEFEFEFF);
    }
    for (int i = 0; i < 3; i++) {
        const int64_t c = colour[i], sc = s[i], dd = dc[i];
        const int w = l.width[i];
        if (mode == 4) {
            if (!graph && !alphaPath) r[i] = static_cast<int>((sc * c * dd) >> (w + 8));
            else if (!graph) r[i] = static_cast<int>((sc * c * a * dd) >> (w + 16));
            else if (!alphaPath) r[i] = static_cast<int>((sc * c * f * dd) >> (w + 16));
            else r[i] = static_cast<int>((((sc * c) >> 8) * f * a * dd) >> (w + 16));
            continue;
        }
        // the colour moved toward: modulated texel, its complement, or its product with d
        int64_t x = (sc * c) >> 8;
        if (mode == 10) x = ((l.max[i] - sc) * c) >> 8;
        if (mode == 11) x = (sc * c * dd) >> (w + 8);
        if (mode == 0) {
            // Mode 0 blends by alpha, graph or both, but never by e.
            if (!graph && !alphaPath) r[i] = static_cast<int>(x);
            else if (!graph) r[i] = static_cast<int>((x * a + dd * (256 - a)) >> 8);
            else if (!alphaPath) r[i] = static_cast<int>((x * f + dd * (256 - f)) >> 8);
            else r[i] = static_cast<int>((x * f * a + dd * (65536 - f * a)) >> 16);
            continue;
        }
        // The remaining modes interpolate by e, multiplied by alpha or graph when present, with
        // the shift growing by 8 per factor.
        if (!graph && !alphaPath) r[i] = static_cast<int>(Ln(dd, x, e, 8));
        else if (!graph) r[i] = static_cast<int>(Ln(dd, x, a * e, 16));
        else if (!alphaPath) r[i] = static_cast<int>(Ln(dd, x, f * e, 16));
        else r[i] = static_cast<int>(Ln(dd, x, f * a * e, 24));
    }
    return (fmt == 1 ? (d & 0xFF000000) : 0) | Join(l, r);
}
