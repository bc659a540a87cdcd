// The per-pixel rules of every software kernel, written once per blend mode and format: the gate
// (transparent colour, alpha), brightness, blend-graph and alpha factors, the mode arithmetic, the
// packed add and subtract, the special forms of the plain case, and the one-value rules of the box,
// line and circle kernels. The kernels instantiate these templates into loops that test nothing per
// pixel but the data; the unscaled blit, box, line and circle kernels use them, the scaled and
// triangle kernels through the blit's row loops, the polygon kernel through the texel stages of
// texel_pixel.h. Stateless.
//
// The arithmetic is exact to the lookup tables (blend_tables.h): products divided by 255 or 63 are
// computed with the division's exact integer equivalents rather than the tables, so that loops can
// stay free of memory lookups; the tests check both against each other over every input.
#pragma once

#include <cstdint>

// Every function here is local to the file that uses it (and forced inline): the blit loops are also
// compiled for newer instruction sets in their own files, and a copy made there must never be the
// one the linker keeps for callers built for the baseline processor.
#define QV_PIXEL_INLINE __attribute__((always_inline)) static inline

// Channel layout of the two colour formats: channel 0 blue, 1 green, 2 red.
struct PixelRgb565 {
    using Pixel = uint16_t;
    static constexpr int kFormat = 0;
    static constexpr int kShift[3] = {0, 5, 11};
    static constexpr int kWidth[3] = {5, 6, 5};
    static constexpr uint32_t kMax[3] = {31, 63, 31};
};
struct PixelXrgb8888 {
    using Pixel = uint32_t;
    static constexpr int kFormat = 1;
    static constexpr int kShift[3] = {0, 8, 16};
    static constexpr int kWidth[3] = {8, 8, 8};
    static constexpr uint32_t kMax[3] = {255, 255, 255};
};

// Which factors weigh a source pixel: the blend graph's, the source alpha, both, or none.
enum class BlendFactors { None, Graph, Alpha, Both };

// What a source pixel holds: a colour word, a palette index, or a colour word with its alpha.
enum class SourceKind { Plain, Palette, Alpha };

template <bool Graph, bool AlphaFactor>
constexpr BlendFactors FactorsOf() {
    if constexpr (Graph && AlphaFactor) return BlendFactors::Both;
    else if constexpr (Graph) return BlendFactors::Graph;
    else if constexpr (AlphaFactor) return BlendFactors::Alpha;
    else return BlendFactors::None;
}

// How a pixel value is brightened: the value kernels take (c * b) >> 8, the triangle kernel
// MemImgMulTable[b][c] (so that a brightness byte of 255 keeps 255).
enum class BrightScale { Shift8, Div255 };

// The forms that only the plain case (no blend graph, source without alpha, white brightness) has.
enum class PlainForm {
    General,     // no special form
    Average,     // mode 1, p = 128: average of halves
    Lerp6,       // mode 1, RGB565: 64-level table blend
    Packed255,   // modes 2 and 3, p = 255, without MMX
    Packed255Mmx // modes 2 and 3, p = 255, XRGB8888 with MMX: per-byte saturation
};

// Per-call constants of the blend arithmetic.
struct BlendContext {
    uint32_t Param;      // p
    uint32_t Bright[3];  // brightness bytes of blue, green, red
};

// x / 255 rounded down, exact for 0 <= x <= 65534 (65535 gives 256, not 257); products of two bytes
// stay within that and equal the MemImgMulTable entries.
QV_PIXEL_INLINE uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
// x / 63 rounded down, exact for 0 <= x <= 3969 (equals the MemImgLerp6Table entries).
QV_PIXEL_INLINE uint32_t Div63(uint32_t x) { return (x * 2081) >> 17; }
// Mul(k, c) = MemImgMulTable[k][c]
QV_PIXEL_INLINE uint32_t MulDiv255(uint32_t k, uint32_t c) { return Div255(k * c); }
// LT(d, x, k) = d + MemImgLerpTable[k][x - d]: the step truncates toward zero.
QV_PIXEL_INLINE uint32_t LerpTrunc(uint32_t d, uint32_t x, uint32_t k) {
    const int32_t diff = static_cast<int32_t>(x) - static_cast<int32_t>(d);
    const uint32_t q = Div255(k * static_cast<uint32_t>(diff < 0 ? -diff : diff));
    return diff < 0 ? d - q : d + q;
}
// L8(d, x, k) = (256 d + (x - d) k) >> 8, rounding down. For channels and k up to 255 the sum lies
// in 0..65280, so it is computed modulo 2^16 with unsigned wrap-around: exact, one multiplication,
// and vectorised loops can work in 16-bit lanes.
QV_PIXEL_INLINE uint32_t Lerp8(uint32_t d, uint32_t x, uint32_t k) {
    return static_cast<uint16_t>((d << 8) + (x - d) * k) >> 8;
}
// L8 on all three XRGB8888 channels at once, byte 3 of d kept: red and blue share one product (each
// field's sum lies in 0..65280, so neither disturbs the other), green takes a second.
QV_PIXEL_INLINE uint32_t Lerp8Packed(uint32_t d, uint32_t x, uint32_t k) {
    const uint32_t rbd = d & 0xFF00FF, rbx = x & 0xFF00FF;
    const uint32_t gd = (d >> 8) & 0xFF, gx = (x >> 8) & 0xFF;
    const uint32_t rb = (((rbd << 8) + (rbx - rbd) * k) >> 8) & 0xFF00FF;
    const uint32_t g = ((gd << 8) + (gx - gd) * k) & 0xFF00;
    return (d & 0xFF000000) | rb | g;
}
// Ln(d, x, k, n) = ((d << n) + (x - d) k) >> n; k < 2^n. Wide enough for n = 24.
template <int N>
QV_PIXEL_INLINE uint32_t LerpN(uint32_t d, uint32_t x, uint32_t k) {
    if constexpr (N == 8) {
        return Lerp8(d, x, k);
    } else if constexpr (N <= 16) {
        return static_cast<uint32_t>((static_cast<int32_t>(d << N) +
                                      (static_cast<int32_t>(x) - static_cast<int32_t>(d)) * static_cast<int32_t>(k)) >> N);
    } else {
        return static_cast<uint32_t>(((static_cast<int64_t>(d) << N) +
                                      (static_cast<int64_t>(x) - static_cast<int64_t>(d)) * static_cast<int64_t>(k)) >> N);
    }
}

// Packed saturating add and subtract on whole pixel words; blue is exact, the lowest bits of green
// and red follow the packed forms' own rules. The p = 255 forms of the plain case leave out the add's
// last OR term (and, in XRGB8888, mask the subtrahend's byte 3 as well).
QV_PIXEL_INLINE uint32_t PackedAdd255(PixelXrgb8888, uint32_t s, uint32_t d) {
    const uint32_t t = (s & 0xFEFEFF) + (d & 0xFEFEFF);
    const uint32_t c = t & 0x1010100;
    return t | (c - (c >> 8));
}
QV_PIXEL_INLINE uint32_t PackedAdd(PixelXrgb8888, uint32_t s, uint32_t d) {
    return PackedAdd255(PixelXrgb8888{}, s, d) | ((d | s) & 0x10100);
}
template <uint32_t SourceMask>
QV_PIXEL_INLINE uint32_t PackedSubMasked(uint32_t s, uint32_t d) {
    const uint32_t t = (d | 0x1010100) - (s & SourceMask);
    const uint32_t c = t & 0x1010100;
    return t & (c - (c >> 8));
}
QV_PIXEL_INLINE uint32_t PackedSub(PixelXrgb8888, uint32_t s, uint32_t d) { return PackedSubMasked<0xFEFEFEFF>(s, d); }
QV_PIXEL_INLINE uint32_t PackedSub255(PixelXrgb8888, uint32_t s, uint32_t d) { return PackedSubMasked<0xFEFEFF>(s, d); }
// RGB565 works one pixel at a time: the two-pixels-per-word form leaves a wrong low blue bit in
// the second pixel of each pair (the first pixel's red carry lands there).
QV_PIXEL_INLINE uint32_t PackedAdd255(PixelRgb565, uint32_t s, uint32_t d) {
    const uint32_t t = (s & 0xF7DF) + (d & 0xF7DF);
    const uint32_t c = t & 0x10820;
    return ((c - (c >> 5)) | t) & 0xFFFF;
}
QV_PIXEL_INLINE uint32_t PackedAdd(PixelRgb565, uint32_t s, uint32_t d) {
    return PackedAdd255(PixelRgb565{}, s, d) | ((d | s) & 0x820);
}
QV_PIXEL_INLINE uint32_t PackedSub(PixelRgb565, uint32_t s, uint32_t d) {
    const uint32_t t = (d | 0x10820) - (s & 0xF7DF);
    const uint32_t c = t & 0x10820;
    return ((c - (c >> 5)) & t) & 0xFFFF;
}
QV_PIXEL_INLINE uint32_t PackedSub255(PixelRgb565, uint32_t s, uint32_t d) { return PackedSub(PixelRgb565{}, s, d); }
// Per-byte saturation over all four bytes (what the MMX instructions compute), without branches:
// a per-byte wrapping sum or difference, then every byte that carried or borrowed forced to 255 or 0.
QV_PIXEL_INLINE uint32_t SaturatingAddBytes(uint32_t s, uint32_t d) {
    const uint32_t sum = ((s & 0x7F7F7F7F) + (d & 0x7F7F7F7F)) ^ ((s ^ d) & 0x80808080);
    const uint32_t carry = ((s & d) | ((s | d) & ~sum)) & 0x80808080;
    const uint32_t m = carry >> 7;
    return sum | ((m << 8) - m);
}
QV_PIXEL_INLINE uint32_t SaturatingSubBytes(uint32_t s, uint32_t d) {
    const uint32_t diff = ((d | 0x80808080) - (s & 0x7F7F7F7F)) ^ ((d ^ ~s) & 0x80808080);
    const uint32_t borrow = ((~d & s) | (~(d ^ s) & diff)) & 0x80808080;
    const uint32_t m = borrow >> 7;
    return diff & ~((m << 8) - m);
}

template <class F>
QV_PIXEL_INLINE constexpr uint32_t Channel(uint32_t pixel, int ch) {
    return (pixel >> F::kShift[ch]) & F::kMax[ch];
}
// The bits of a destination pixel that channel-by-channel forms leave alone (byte 3 of XRGB8888).
template <class F>
QV_PIXEL_INLINE constexpr uint32_t KeptBits(uint32_t d) {
    return F::kFormat == 1 ? (d & 0xFF000000u) : 0;
}

// The image-kernel rule for one source colour s (the palette entry for palette sources, the
// colour bits for alpha sources) over destination d, after the gate. f: the blend-graph factor,
// a: the alpha factor (each read only when the factor kind says so). Mode 1 with p = 255 must be
// passed as mode 0, and p = 0 in modes 1 to 3 never reaches here.
template <class F, int Mode, bool Bright, BlendFactors Factors>
QV_PIXEL_INLINE typename F::Pixel BlendImagePixel(const BlendContext& bc, uint32_t s, uint32_t f, uint32_t a,
                                         typename F::Pixel d) {
    using Pixel = typename F::Pixel;
    constexpr int n = Factors == BlendFactors::None ? 0 : (Factors == BlendFactors::Both ? 16 : 8);
    const uint32_t k = Factors == BlendFactors::Graph ? f
                       : Factors == BlendFactors::Alpha ? a
                       : Factors == BlendFactors::Both ? f * a
                                                        : 0;
    const uint32_t p = bc.Param;
    if constexpr (Mode == 0 && n == 0 && !Bright) {
        return static_cast<Pixel>(s);
    } else if constexpr (Mode == 2 || Mode == 3) {
        uint32_t scaled = 0;
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t c = Channel<F>(s, ch);
            uint32_t v;
            if constexpr (F::kFormat == 0 && Factors == BlendFactors::Alpha) {
                // RGB565 applies the alpha before the brightness here.
                const uint32_t ca = (c * a) >> 8;
                v = MulDiv255(p, Bright ? MulDiv255(bc.Bright[ch], ca) : ca);
            } else {
                const uint32_t sb = Bright ? MulDiv255(bc.Bright[ch], c) : c;
                if constexpr (n == 0) {
                    v = MulDiv255(p, sb);
                } else if constexpr (F::kFormat == 1) {
                    v = static_cast<uint32_t>((static_cast<uint64_t>(sb) * p * k) >> (8 + n));
                } else {
                    v = MulDiv255(p, (sb * k) >> n);
                }
            }
            scaled |= v << F::kShift[ch];
        }
        return static_cast<Pixel>(Mode == 2 ? PackedAdd(F{}, scaled, d) : PackedSub(F{}, scaled, d));
    } else if constexpr (F::kFormat == 1 && !Bright && ((Mode == 0 && n == 8) || (Mode == 1 && n == 0))) {
        return Lerp8Packed(d, s, Mode == 0 ? k : p);
    } else {
        uint32_t out = KeptBits<F>(d);
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t c = Channel<F>(s, ch);
            const uint32_t dc = Channel<F>(d, ch);
            uint32_t sb;
            if constexpr (Mode == 10) {
                sb = Bright ? MulDiv255(bc.Bright[ch], F::kMax[ch] - c) : F::kMax[ch] - c;
            } else {
                sb = Bright ? MulDiv255(bc.Bright[ch], c) : c;
            }
            uint32_t r;
            if constexpr (Mode == 0) {
                if constexpr (n == 0) r = sb;
                else r = LerpN<n>(dc, sb, k);
            } else if constexpr (Mode == 4) {
                if constexpr (n == 0) r = (sb * dc) >> F::kWidth[ch];
                else if constexpr (n == 8) r = (sb * k * dc) >> (F::kWidth[ch] + n);
                else r = static_cast<uint32_t>((static_cast<uint64_t>(sb) * k * dc) >> (F::kWidth[ch] + n));
            } else {
                // modes 1, 10, 11: blend toward x by p (and the factors)
                uint32_t x = sb;
                if constexpr (Mode == 11) x = (sb * dc) >> F::kWidth[ch];
                if constexpr (Mode == 11 && F::kFormat == 0 && Factors == BlendFactors::Alpha && !Bright) {
                    if (ch == 1) {
                        // Green keeps five more bits of the product before the blend.
                        const int32_t d5 = static_cast<int32_t>(dc << 5);
                        const int32_t x5 = static_cast<int32_t>((sb * dc) >> 1);
                        out |= ((((static_cast<uint32_t>((dc << 21)) + static_cast<uint32_t>((x5 - d5) * static_cast<int32_t>(a * p))) >> 16) >> 5)
                                << F::kShift[ch]);
                        continue;
                    }
                }
                if constexpr (n == 0) r = F::kFormat == 1 ? Lerp8(dc, x, p) : LerpTrunc(dc, x, p);
                else r = LerpN<8 + n>(dc, x, p * k);
            }
            out |= r << F::kShift[ch];
        }
        return static_cast<Pixel>(out);
    }
}

// The interpolated vertex colour of one polygon pixel: blue, green, red and the alpha, each 0..255.
struct VertexShade {
    uint32_t Colour[3];
    uint32_t Alpha;
};

// The polygon kernel's rule with vertex colours, for source colour s over d after the gate (f, a as
// in BlendImagePixel). Each channel's colour c scales the source by c / 256 (so 255 darkens by one
// step) and the vertex alpha e weighs the blend where the other kernels use the blend parameter;
// neither the parameter nor the brightness is read. Add, subtract and multiply make c one factor of
// a single product; only with all of c, f and a is the source reduced by c first, keeping the
// product within 32 bits.
template <class F, int Mode, BlendFactors Factors>
QV_PIXEL_INLINE typename F::Pixel BlendShadedPixel(const VertexShade& vs, uint32_t s, uint32_t f, uint32_t a,
                                          typename F::Pixel d) {
    using Pixel = typename F::Pixel;
    constexpr bool G = Factors == BlendFactors::Graph || Factors == BlendFactors::Both;
    constexpr bool A = Factors == BlendFactors::Alpha || Factors == BlendFactors::Both;
    constexpr int n = (G ? 8 : 0) + (A ? 8 : 0);
    const uint32_t k = G && A ? f * a : (G ? f : (A ? a : 1));
    const uint32_t e = vs.Alpha;
    if constexpr (Mode == 2 || Mode == 3) {
        uint32_t amount = 0;
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t c = vs.Colour[ch], sc = Channel<F>(s, ch);
            uint32_t v;
            if constexpr (G && A) v = (((sc * c) >> 8) * k * e) >> 24;
            else v = (sc * c * e * k) >> (16 + n);
            amount |= v << F::kShift[ch];
        }
        return static_cast<Pixel>(Mode == 2 ? PackedAdd(F{}, amount, d) : PackedSub(F{}, amount, d));
    } else {
        uint32_t out = KeptBits<F>(d);
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t c = vs.Colour[ch], sc = Channel<F>(s, ch), dc = Channel<F>(d, ch);
            const int width = F::kWidth[ch];
            uint32_t r;
            if constexpr (Mode == 4) {
                if constexpr (G && A) r = (((sc * c) >> 8) * k * dc) >> (width + 16);
                else r = (sc * c * k * dc) >> (width + 8 + n);
            } else {
                uint32_t x;
                if constexpr (Mode == 10) x = ((F::kMax[ch] - sc) * c) >> 8;
                else if constexpr (Mode == 11) x = (sc * c * dc) >> (width + 8);
                else x = (sc * c) >> 8;
                if constexpr (Mode == 0) r = n == 0 ? x : LerpN<(n == 0 ? 8 : n)>(dc, x, k);
                else r = LerpN<8 + n>(dc, x, e * k);
            }
            out |= r << F::kShift[ch];
        }
        return static_cast<Pixel>(out);
    }
}

// The special forms of the plain case; s is the raw source word (palette entry for palette sources).
template <class F, int Mode, PlainForm Form>
QV_PIXEL_INLINE typename F::Pixel BlendPlainPixel(const BlendContext& bc, uint32_t s, typename F::Pixel d) {
    using Pixel = typename F::Pixel;
    if constexpr (Form == PlainForm::Average) {
        if constexpr (F::kFormat == 1) return ((s >> 1) & 0x7F7F7F) + ((d >> 1) & 0x7F7F7F);
        else return static_cast<Pixel>(((s >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF));
    } else if constexpr (Form == PlainForm::Lerp6) {
        static_assert(F::kFormat == 0);
        const uint32_t f = bc.Param / 4;
        uint32_t out = 0;
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t sc = Channel<F>(s, ch), dc = Channel<F>(d, ch);
            out |= Div63(f * sc + (63 - f) * dc) << F::kShift[ch];
        }
        return static_cast<Pixel>(out);
    } else if constexpr (Form == PlainForm::Packed255) {
        return static_cast<Pixel>(Mode == 2 ? PackedAdd255(F{}, s, d) : PackedSub255(F{}, s, d));
    } else if constexpr (Form == PlainForm::Packed255Mmx) {
        static_assert(F::kFormat == 1);
        return Mode == 2 ? SaturatingAddBytes(s, d) : SaturatingSubBytes(s, d);
    } else {
        return BlendImagePixel<F, Mode, false, BlendFactors::None>(bc, s, 0, 0, d);
    }
}

// The value kernels' one pixel value, prepared once per call.
struct ValueContext {
    uint32_t Value;       // brightened value (mode 0 stores it whole)
    uint32_t Scaled;      // Mul(p, channel) packed: the source of add and subtract
    uint32_t Param;
    uint32_t Channel[3];  // channels of Value; mode 10: their complements
};

// Brightens the value once (per channel, by the scale given) and precomputes what the modes need.
// Returns 0 when the mode draws nothing (modes 5 to 9 and above 11, p = 0 in modes 1 to 3);
// mode 1 with p = 255 comes back as mode 0.
template <class F>
QV_PIXEL_INLINE int PrepareValue(uint32_t value, uint32_t bright, int mode, int param, ValueContext* vc, int* drawMode,
                                 BrightScale scale = BrightScale::Shift8) {
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return 0;
    if ((mode >= 1 && mode <= 3) && param == 0) return 0;
    if (mode == 1 && param == 255) mode = 0;
    if constexpr (F::kFormat == 0) value &= 0xFFFF;
    if ((bright & 0xFFFFFF) != 0xFFFFFF) {
        uint32_t v = value & ~((F::kMax[0] << F::kShift[0]) | (F::kMax[1] << F::kShift[1]) | (F::kMax[2] << F::kShift[2]));
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t b = (bright >> (8 * ch)) & 0xFF;
            const uint32_t c = Channel<F>(value, ch);
            v |= (scale == BrightScale::Div255 ? MulDiv255(b, c) : (c * b) >> 8) << F::kShift[ch];
        }
        value = v;
    }
    vc->Value = value;
    vc->Param = static_cast<uint32_t>(param);
    vc->Scaled = 0;
    for (int ch = 0; ch < 3; ch++) {
        const uint32_t c = Channel<F>(value, ch);
        vc->Channel[ch] = mode == 10 ? F::kMax[ch] - c : c;
        vc->Scaled |= MulDiv255(vc->Param, c) << F::kShift[ch];
    }
    *drawMode = mode;
    return 1;
}

template <class F, int Mode>
QV_PIXEL_INLINE typename F::Pixel BlendValuePixel(const ValueContext& vc, typename F::Pixel d) {
    using Pixel = typename F::Pixel;
    if constexpr (Mode == 0) {
        return static_cast<Pixel>(vc.Value);
    } else if constexpr (Mode == 2) {
        return static_cast<Pixel>(PackedAdd(F{}, vc.Scaled, d));
    } else if constexpr (Mode == 3) {
        return static_cast<Pixel>(PackedSub(F{}, vc.Scaled, d));
    } else {
        uint32_t out = KeptBits<F>(d);
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t dc = Channel<F>(d, ch);
            uint32_t r;
            if constexpr (Mode == 4) {
                r = (vc.Channel[ch] * dc) >> F::kWidth[ch];
            } else {
                uint32_t x = vc.Channel[ch];
                if constexpr (Mode == 11) x = (x * dc) >> F::kWidth[ch];
                r = F::kFormat == 1 ? Lerp8(dc, x, vc.Param) : LerpTrunc(dc, x, vc.Param);
            }
            out |= r << F::kShift[ch];
        }
        return static_cast<Pixel>(out);
    }
}
