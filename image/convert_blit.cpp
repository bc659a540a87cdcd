// The conversion blit. The fast paths for common pairs are part of the behaviour: where one of
// them writes something other than the general rule would, callers get the fast path's value
// (they were tuned to what the screens and textures of the time expected). Stateless; the dither
// accumulators live for one call.
#include "image/convert_blit.h"

#include <cstring>

#include "image/image_util.h"

namespace {

// Ordered-dither thresholds 0..15, each used once, read as a 4 by 4 grid at (row & 3) * 4 +
// (column & 3).
const int DitherMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// A source value by depth; an 8-bit source gives its palette entry as a 32-bit value.
inline uint32_t ReadValue(const uint8_t* p, const ColorData& f) {
    // A palette entry is unpacked with blue at bit 0, green at 8, red at 16 and Reserved at 24.
    // This is the layout SetColorDataPalette8's masks describe, so the general rule can split it
    // like any other pixel.
    switch (f.ColorBitDepth) {
        case 8: {
            const ColorPaletteEntry& e = f.Palette[p[0]];
            return static_cast<uint32_t>(e.Blue) | static_cast<uint32_t>(e.Green) << 8 |
                   static_cast<uint32_t>(e.Red) << 16 | static_cast<uint32_t>(e.Reserved) << 24;
        }
        case 16: return LoadPixel(p, 2);
        case 24: return LoadPixel(p, 3);
        // Depths other than 8, 16 and 24 read 4 bytes.
        default: return LoadPixel(p, 4);
    }
}

inline void WriteValue(uint8_t* p, int depth, uint32_t v) {
    switch (depth) {
        // An 8-bit destination keeps only the low byte.
        case 8: p[0] = static_cast<uint8_t>(v); break;
        case 16: StorePixel(p, 2, v); break;
        case 24: StorePixel(p, 3, v); break;
        default: StorePixel(p, 4, v); break;
    }
}

// Source pixel size in bytes as the blit reads it (by depth).
inline int DepthBytes(int depth) { return depth == 8 ? 1 : depth == 16 ? 2 : depth == 24 ? 3 : 4; }

// Cuts a key to the pixel size for comparison: 0xFF00FF00 at 3 bytes becomes 0x00FF00.
inline uint32_t TruncateToBytes(uint32_t v, int bytes) { return bytes >= 4 ? v : v & ((1u << (8 * bytes)) - 1); }

// Shifts of 32 or more, or negative ones, give 0 instead of being undefined.
inline uint32_t Shl(uint32_t v, int s) { return s >= 0 && s < 32 ? v << s : 0; }
inline uint32_t Shr(uint32_t v, int s) { return s >= 0 && s < 32 ? v >> s : 0; }
inline uint32_t LowMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : bits <= 0 ? 0 : (1u << bits) - 1; }

// Narrowing drops low bits; widening appends bits so that the largest source value becomes the
// largest destination value.
inline uint32_t Rescale(uint32_t c, int srcWidth, int destWidth) {
    const int d = srcWidth - destWidth;
    if (d > 0) return Shr(c, d);
    if (d < 0) {
        const int k = -d;
        if (srcWidth <= 0) return 0;
        // The appended low bits are c scaled to the added width: 5 to 8 bits turns 0x1F into 248 +
        // 31 * 7 / 31 = 255, and 0x10 into 128 + 3 = 131.
        return Shl(c, k) + static_cast<uint32_t>(static_cast<uint64_t>(c) * LowMask(k) / LowMask(srcWidth));
    }
    return c;
}

// Everything one blit needs, filled once by ConvertGraphImageBlt; the formats are copies. left,
// top, w and h are the source rectangle and tc is the transparent colour. mirror, t2a, skip and
// alphaFromImage hold the decisions made from the caller's flags.
struct BlitArgs {
    uint8_t* dest;
    int destPitch;
    ColorData df;
    const uint8_t* src;
    int srcPitch;
    ColorData sf;
    const uint8_t* alpha;
    int alphaPitch;
    ColorData af;
    int destX, destY;
    int left, top, w, h;
    int mirror, t2a, dither, colourAsZero, alphaFromRed, skip;
    uint32_t tc;
    bool alphaFromImage;
};

inline uint8_t* DestPixel(const BlitArgs& a, int i, int j, int bytes) {
    // Mirroring reverses columns within the destination span, so i = 0 lands at destX + w - 1.
    const int x = a.mirror ? a.destX + a.w - 1 - i : a.destX + i;
    return a.dest + static_cast<ptrdiff_t>(a.destY + j) * a.destPitch + static_cast<ptrdiff_t>(x) * bytes;
}
inline const uint8_t* SrcRow(const BlitArgs& a, int j) {
    // Source bytes per pixel come from the depth, not from PixelByte.
    return a.src + static_cast<ptrdiff_t>(a.top + j) * a.srcPitch + static_cast<ptrdiff_t>(a.left) * DepthBytes(a.sf.ColorBitDepth);
}

// Only depth and colour masks are compared; callers add whatever alpha test they need.
bool IsFormat(const ColorData& f, int depth, uint32_t r, uint32_t g, uint32_t b) {
    return f.ColorBitDepth == depth && f.RM == r && f.GM == g && f.BM == b;
}
bool Is565(const ColorData& f) { return IsFormat(f, 16, 0xF800, 0x7E0, 0x1F) && f.AM == 0; }
bool Is555(const ColorData& f) { return IsFormat(f, 16, 0x7C00, 0x3E0, 0x1F) && f.AM == 0; }
bool Is1555(const ColorData& f) { return IsFormat(f, 16, 0x7C00, 0x3E0, 0x1F) && f.AM == 0x8000; }
bool IsRGB24(const ColorData& f) { return IsFormat(f, 24, 0xFF0000, 0xFF00, 0xFF); }
bool Is32Std(const ColorData& f) { return IsFormat(f, 32, 0xFF0000, 0xFF00, 0xFF); }
bool IsXRGB32(const ColorData& f) { return Is32Std(f) && f.AM == 0; }
bool IsARGB32(const ColorData& f) { return Is32Std(f) && f.AM == 0xFF000000u; }

// Takes 8-bit channels and keeps their top bits.
inline uint32_t To565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; }
inline uint32_t To555(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }

// Each source index goes through the source palette to the nearest destination palette entry.
// Mirror and skip are not applied here.
int PaletteRemap(const BlitArgs& a) {
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        uint8_t* d = a.dest + static_cast<ptrdiff_t>(a.destY + j) * a.destPitch + a.destX;
        for (int i = 0; i < a.w; ++i) {
            const ColorPaletteEntry& e = a.sf.Palette[s[i]];
            d[i] = static_cast<uint8_t>(GetColorCode(&a.df, e.Red, e.Green, e.Blue, 0));
        }
    }
    return 0;
}

int IntoPalette(const BlitArgs& a) {
    const int depth = a.sf.ColorBitDepth;
    // Sources of other depths are left unconverted, and 0 is still returned.
    if (depth != 16 && depth != 24 && depth != 32) return 0;
    const int sb = DepthBytes(depth);
    const ColorData& f = a.sf;
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        uint8_t* d = a.dest + static_cast<ptrdiff_t>(a.destY + j) * a.destPitch + a.destX;
        for (int i = 0; i < a.w; ++i) {
            const uint32_t v = LoadPixel(s + i * sb, sb);
            // Channel fields go to the nearest-entry search unscaled, at the source's own widths.
            d[i] = static_cast<uint8_t>(GetColorCode(&a.df, Shr(v & f.RM, f.RL), Shr(v & f.GM, f.GL),
                                                     Shr(v & f.BM, f.BL), Shr(v & f.AM, f.AL)));
        }
    }
    return 0;
}

// Copies indices as they are, honouring mirror. It returns the largest index seen rather than 0,
// and that becomes the blit's result.
int IndexCopy(const BlitArgs& a) {
    int largest = 0;
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        for (int i = 0; i < a.w; ++i) {
            *DestPixel(a, i, j, 1) = s[i];
            if (s[i] > largest) largest = s[i];
        }
    }
    return largest;
}

int SameFormatCopy(const BlitArgs& a) {
    const int bytes = DepthBytes(a.sf.ColorBitDepth);
    // Skipping compares each whole stored pixel with the transparent colour cut to the pixel size.
    const uint32_t key = TruncateToBytes(a.tc, bytes);
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        // Without mirror or skip, each row is one block copy.
        if (!a.mirror && !a.skip) {
            std::memcpy(DestPixel(a, 0, j, bytes), s, static_cast<size_t>(a.w) * bytes);
            continue;
        }
        for (int i = 0; i < a.w; ++i) {
            const uint8_t* p = s + i * bytes;
            if (a.skip && LoadPixel(p, bytes) == key) continue;
            std::memcpy(DestPixel(a, i, j, bytes), p, bytes);
        }
    }
    return 0;
}

int TransparentToAlphaCopy(const BlitArgs& a) {
    const ColorData& f = a.df;
    // The key is the transparent colour in destination form, compared on colour bits only.
    const uint32_t key = GetColorCode(&f, a.tc >> 16 & 0xFF, a.tc >> 8 & 0xFF, a.tc & 0xFF, 255);
    const uint32_t rgb = f.RM | f.GM | f.BM;
    const int bytes = DepthBytes(a.sf.ColorBitDepth);
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        for (int i = 0; i < a.w; ++i) {
            uint32_t v = LoadPixel(s + i * bytes, bytes);
            // A 32-bit pixel first gets all non-colour bits set. Its padding therefore comes out
            // as ones, and the alpha decision below starts from a full field.
            if (bytes == 4) v |= ~rgb;
            if ((v & rgb) == (key & rgb))
                v &= ~f.AM;
            else
                v |= f.AM;
            // Reads at the source size and writes at the destination depth; the caller sends only
            // equal depths here.
            WriteValue(DestPixel(a, i, j, bytes), f.ColorBitDepth, v);
        }
    }
    return 0;
}

// One loop per fixed pair; `convert` maps a source pixel (by address) to the written value.
template <int SrcBytes, int DestBytes, typename F>
void FixedLoop(const BlitArgs& a, F convert) {
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        uint8_t* d = a.dest + static_cast<ptrdiff_t>(a.destY + j) * a.destPitch + static_cast<ptrdiff_t>(a.destX) * DestBytes;
        for (int i = 0; i < a.w; ++i) StorePixel(d + i * DestBytes, DestBytes, convert(s + i * SrcBytes));
    }
}

// 565 <-> 555 two pixels per 32-bit step; the masks keep bits from crossing into the neighbour.
template <bool To555Direction>
void PackedSixteenLoop(const BlitArgs& a) {
    for (int j = 0; j < a.h; ++j) {
        const uint8_t* s = SrcRow(a, j);
        uint8_t* d = a.dest + static_cast<ptrdiff_t>(a.destY + j) * a.destPitch + static_cast<ptrdiff_t>(a.destX) * 2;
        int i = 0;
        for (; i + 2 <= a.w; i += 2) {
            const uint32_t p = LoadPixel(s + i * 2, 4);
            // Example: 565 white 0xFFFF becomes 0x7FE0 | 0x1F = 0x7FFF, losing green's lowest bit.
            // The other way, 0x7FFF becomes 0xFFC0 | 0x3F = 0xFFFF, because the kept bit 5 also
            // serves as the new lowest green bit.
            const uint32_t v = To555Direction ? ((p & 0xFFC0FFC0u) >> 1) | (p & 0x001F001Fu)
                                              : ((p & 0x7FE07FE0u) << 1) | (p & 0x003F003Fu);
            StorePixel(d + i * 2, 4, v);
        }
        // An odd last pixel is converted alone with 2-byte access.
        if (i < a.w) {
            const uint32_t p = LoadPixel(s + i * 2, 2);
            StorePixel(d + i * 2, 2, To555Direction ? (p & 0xFFC0) >> 1 | (p & 0x1F) : (p & 0x7FE0) << 1 | (p & 0x3F));
        }
    }
}

// Returns false for any pair it does not cover, and the caller then uses the general rule. For a
// covered pair, the plain shifts below decide the result.
bool FixedFormatPath(const BlitArgs& a, bool alphaToWrite) {
    const ColorData& s = a.sf;
    const ColorData& d = a.df;
    const bool t = a.t2a != 0;
    const uint32_t tc = a.tc;
    // The transparent colour reduced to 555, for comparing with pixels already reduced. Colours
    // that differ only in the dropped low bits therefore also count as transparent.
    const uint32_t tc555 = To555(tc >> 16 & 0xFF, tc >> 8 & 0xFF, tc & 0xFF);
    if (s.ColorBitDepth == 8) {
        const ColorPaletteEntry* pal = s.Palette;
        auto entry = [pal](const uint8_t* p) {
            const ColorPaletteEntry& e = pal[p[0]];
            return static_cast<uint32_t>(e.Blue) | static_cast<uint32_t>(e.Green) << 8 |
                   static_cast<uint32_t>(e.Red) << 16 | static_cast<uint32_t>(e.Reserved) << 24;
        };
        if (!t && Is565(d)) {
            FixedLoop<1, 2>(a, [&](const uint8_t* p) { const ColorPaletteEntry& e = pal[p[0]]; return To565(e.Red, e.Green, e.Blue); });
        } else if (!t && Is555(d)) {
            // 555 destinations get their top bit set.
            FixedLoop<1, 2>(a, [&](const uint8_t* p) { const ColorPaletteEntry& e = pal[p[0]]; return 0x8000 | To555(e.Red, e.Green, e.Blue); });
        } else if (!t && IsXRGB32(d)) {
            FixedLoop<1, 4>(a, [&](const uint8_t* p) { return (entry(p) & 0xFFFFFF) | 0xFF000000u; });
        } else if (t && Is1555(d)) {
            FixedLoop<1, 2>(a, [&](const uint8_t* p) {
                const ColorPaletteEntry& e = pal[p[0]];
                // The whole unpacked entry, Reserved byte included, must equal tc for the pixel to
                // be transparent (alpha bit clear).
                return To555(e.Red, e.Green, e.Blue) | (entry(p) != tc ? 0x8000u : 0u);
            });
        } else if (t && IsARGB32(d)) {
            // A transparent entry is written as it is, and its Reserved byte becomes the alpha.
            FixedLoop<1, 4>(a, [&](const uint8_t* p) { const uint32_t e = entry(p); return e != tc ? e | 0xFF000000u : e; });
        } else {
            return false;
        }
        return true;
    }
    if (IsRGB24(s)) {
        if (!t && Is565(d)) {
            FixedLoop<3, 2>(a, [](const uint8_t* p) { return To565(p[2], p[1], p[0]); });
        } else if (!t && Is555(d)) {
            FixedLoop<3, 2>(a, [](const uint8_t* p) { return 0x8000 | To555(p[2], p[1], p[0]); });
        } else if (!t && Is32Std(d)) {
            // Any 32-bit destination with standard colour masks gets a top byte of 0xFF, whatever
            // its alpha mask.
            FixedLoop<3, 4>(a, [](const uint8_t* p) { return LoadPixel(p, 3) | 0xFF000000u; });
        } else if (t && Is1555(d)) {
            FixedLoop<3, 2>(a, [&](const uint8_t* p) { const uint32_t v = To555(p[2], p[1], p[0]); return v != tc555 ? v | 0x8000 : v; });
        } else if (t && IsARGB32(d)) {
            FixedLoop<3, 4>(a, [&](const uint8_t* p) { const uint32_t v = LoadPixel(p, 3); return v != tc ? v | 0xFF000000u : v; });
        } else {
            return false;
        }
        return true;
    }
    if (IsXRGB32(s)) {
        // XRGB32 sources are covered only toward 565.
        if (t || alphaToWrite || !Is565(d)) return false;
        FixedLoop<4, 2>(a, [](const uint8_t* p) { return To565(p[2], p[1], p[0]); });
        return true;
    }
    if (Is565(s)) {
        if (t && Is1555(d)) {
            FixedLoop<2, 2>(a, [&](const uint8_t* p) {
                const uint32_t px = LoadPixel(p, 2);
                // Green's lowest bit is dropped before the transparency test.
                const uint32_t v = (px & 0xFFC0) >> 1 | (px & 0x1F);
                return v != tc555 ? v | 0x8000 : v;
            });
            return true;
        }
        if (t || alphaToWrite) return false;
        if (IsRGB24(d)) {
            FixedLoop<2, 3>(a, [](const uint8_t* p) {
                const uint32_t px = LoadPixel(p, 2);
                // Plain shifts leave the low bits zero: 565 white becomes 0xF8FCF8, where the
                // general rule would give 0xFFFFFF.
                return ((px & 0x1F) << 3) | (((px >> 5) & 0x3F) << 2) << 8 | ((px >> 11) << 3) << 16;
            });
        } else if (IsXRGB32(d)) {
            FixedLoop<2, 4>(a, [](const uint8_t* p) {
                const uint32_t px = LoadPixel(p, 2);
                // The same shifts, with the padding byte left 0.
                return (px >> 11) << 19 | ((px >> 5) & 0x3F) << 10 | (px & 0x1F) << 3;
            });
        } else if (Is555(d)) {
            PackedSixteenLoop<true>(a);
        } else {
            return false;
        }
        return true;
    }
    if (Is555(s) && !t && !alphaToWrite && Is565(d)) {
        PackedSixteenLoop<false>(a);
        return true;
    }
    return false;
}

struct ChannelPlan {
    uint32_t srcMask;
    int srcPos, srcWidth;
    uint32_t destMask;
    int destPos, destWidth;
    uint32_t dropped;  // source bits that narrowing throws away (0 when not narrowing)
    // For each dither cell, the value the dropped bits must exceed, kept in source position.
    uint32_t threshold[16];
    // Running sum of dropped bits for the carrying dither; it lives for the whole call, across
    // rows.
    uint32_t acc;
    bool useTable;  // rescaled values looked up instead of computed (narrow, contiguous source)
    uint32_t table[256];
};

void PlanChannel(ChannelPlan* c, uint32_t srcMask, int srcPos, int srcWidth, uint32_t destMask, int destPos,
                 int destWidth) {
    c->srcMask = srcMask;
    c->srcPos = srcPos;
    c->srcWidth = srcWidth;
    c->destMask = destMask;
    c->destPos = destPos;
    c->destWidth = destWidth;
    const int drop = srcWidth - destWidth;
    // Example: 8-bit red at 16 into 5 bits drops 3 bits, so dropped is 7 << 16. threshold[k] is
    // (DitherMatrix[k] << 3 >> 4) << 16, half the matrix value, 0..7.
    c->dropped = drop > 0 ? Shl(LowMask(drop), srcPos) : 0;
    for (int k = 0; k < 16; ++k)
        c->threshold[k] = drop > 0 ? Shl(static_cast<uint32_t>((static_cast<uint64_t>(DitherMatrix[k]) << drop) >> 4), srcPos) : 0;
    c->acc = 0;
    c->useTable = false;
}

// Worth its 256 entries only over a larger rectangle.
void PlanRescaleTable(ChannelPlan* c, int pixels) {
    // Needs at least 1024 pixels and a contiguous source mask of 1 to 8 bits, so every field value
    // fits the 256 entries.
    if (pixels < 1024 || c->srcWidth <= 0 || c->srcWidth > 8 || c->srcMask != Shl(LowMask(c->srcWidth), c->srcPos)) return;
    for (uint32_t v = 0; v <= LowMask(c->srcWidth); ++v) c->table[v] = Rescale(v, c->srcWidth, c->destWidth);
    c->useTable = true;
}

inline uint32_t RescaleChannel(const ChannelPlan& c, uint32_t v) {
    return c.useTable ? c.table[v] : Rescale(v, c.srcWidth, c.destWidth);
}

// Adds the dither step to a channel already in destination position.
inline uint32_t DitherChannel(ChannelPlan* c, uint32_t inPosition, uint32_t v, int dither, int k) {
    // When not narrowing, nothing was dropped and there is nothing to dither.
    if (c->dropped == 0) return inPosition;
    const uint32_t bits = v & c->dropped;
    if (dither == 1) {
        // Ordered dither adds one destination step when the dropped bits exceed this cell's
        // threshold. With 3 dropped bits, a value of 5 passes the thresholds 0 to 4.
        if (c->threshold[k] < bits) inPosition += Shl(1, c->destPos);
    } else if (dither == 2) {
        // The carrying dither sums the dropped bits and adds a step when the sum passes the
        // dropped mask, keeping the remainder. Dropping 5 every pixel gives sums 5, 10, 7, 12,
        // with steps at the second and fourth pixel.
        c->acc += bits;
        if (c->acc > c->dropped) inPosition += Shl(1, c->destPos);
        c->acc &= c->dropped;
    }
    return inPosition;
}

int GeneralRule(BlitArgs& a) {
    const ColorData& s = a.sf;
    const ColorData& d = a.df;
    const int sb = DepthBytes(s.ColorBitDepth);
    const int db = DepthBytes(d.ColorBitDepth);
    const int ab = DepthBytes(a.af.ColorBitDepth);
    // differ decides whether fields are rescaled, dithered and clamped; when false they move by
    // shifts alone.
    const bool differ = d.RW != s.RW || d.GW != s.GW || d.BW != s.BW || (a.alphaFromImage && a.af.RW != d.AW);
    // With transparent-to-alpha the skip test uses tc whole; otherwise tc is cut to the source
    // pixel size. For 8-bit sources it is compared with the unpacked palette entry.
    const uint32_t skipKey = a.t2a ? a.tc : TruncateToBytes(a.tc, sb);
    uint32_t key = 0;
    const bool keyTest = d.AW != 0 && a.t2a;
    // This key, in destination form, is compared with the finished colour fields below.
    if (keyTest) key = GetColorCode(&d, a.tc >> 16 & 0xFF, a.tc >> 8 & 0xFF, a.tc & 0xFF, 255);

    ChannelPlan r, g, b, al;
    PlanChannel(&r, s.RM, s.RL, s.RW, d.RM, d.RL, d.RW);
    PlanChannel(&g, s.GM, s.GL, s.GW, d.GM, d.GL, d.GW);
    PlanChannel(&b, s.BM, s.BL, s.BW, d.BM, d.BL, d.BW);
    if (a.alphaFromImage)
        PlanChannel(&al, a.af.RM, a.af.RL, a.af.RW, d.AM, d.AL, d.AW);
    else
        PlanChannel(&al, s.AM, s.AL, s.AW, d.AM, d.AL, d.AW);
    if (differ) {
        const int pixels = a.w * a.h;
        PlanRescaleTable(&r, pixels);
        PlanRescaleTable(&g, pixels);
        PlanRescaleTable(&b, pixels);
        PlanRescaleTable(&al, pixels);
    }
    // Alpha that is not read from a source channel is never dithered.
    const bool ditherAlpha = (a.alphaFromImage || (s.AW != 0 && d.AW != 0)) && !a.alphaFromRed;

    for (int j = 0; j < a.h; ++j) {
        const uint8_t* srow = SrcRow(a, j);
        const uint8_t* arow = a.alphaFromImage
                                  ? a.alpha + static_cast<ptrdiff_t>(a.top + j) * a.alphaPitch + static_cast<ptrdiff_t>(a.left) * ab
                                  : nullptr;
        for (int i = 0; i < a.w; ++i) {
            const uint32_t v = ReadValue(srow + i * sb, s);
            if (a.skip && v == skipKey) continue;
            // Alpha pixels are read at the alpha format's depth, at the same coordinates as the
            // source.
            const uint32_t av = arow ? ReadValue(arow + i * ab, a.af) : 0;
            uint32_t rc = Shr(v & s.RM, s.RL), gc = Shr(v & s.GM, s.GL), bc = Shr(v & s.BM, s.BL);
            if (differ) {
                rc = RescaleChannel(r, rc);
                gc = RescaleChannel(g, gc);
                bc = RescaleChannel(b, bc);
            }
            uint32_t ac;
            // Alpha comes from the alpha image's red field. Otherwise it is opaque when the source
            // has none, 0 when the destination has none, and the source's own alpha in all other
            // cases.
            if (a.alphaFromImage) {
                ac = Shr(av & a.af.RM, a.af.RL);
                if (differ) ac = RescaleChannel(al, ac);
            } else if (s.AW == 0) {
                ac = Shr(d.AM, d.AL);
            } else if (d.AW == 0) {
                ac = 0;
            } else {
                ac = Shr(v & s.AM, s.AL);
                if (differ) ac = RescaleChannel(al, ac);
            }
            // Uses red after rescaling to the destination's red width, not its alpha width.
            if (a.alphaFromRed) ac = rc;
            // Colour is zeroed only after alpha is taken, so alphaFromRed still sees the red
            // value.
            if (a.colourAsZero) rc = gc = bc = 0;
            uint32_t rp = Shl(rc, d.RL), gp = Shl(gc, d.GL), bp = Shl(bc, d.BL), ap = Shl(ac, d.AL);
            if (differ) {
                if (a.dither != 0) {
                    const int k = (j & 3) * 4 + (i & 3);
                    rp = DitherChannel(&r, rp, v, a.dither, k);
                    gp = DitherChannel(&g, gp, v, a.dither, k);
                    bp = DitherChannel(&b, bp, v, a.dither, k);
                    if (ditherAlpha) ap = DitherChannel(&al, ap, a.alphaFromImage ? av : v, a.dither, k);
                }
                // A dither step can carry a field past its mask: 0x1F plus one in 565 red gives
                // 0x10000. Each field is clamped back to its mask.
                if (rp > d.RM) rp = d.RM;
                if (gp > d.GM) gp = d.GM;
                if (bp > d.BM) bp = d.BM;
                if (ap > d.AM) ap = d.AM;
            }
            uint32_t f = rp | gp | bp | ap;
            // The key test overrides the alpha worked out above: alpha is clear where the colour
            // matches the transparent colour and full otherwise.
            if (keyTest) {
                if (rp == (key & d.RM) && gp == (key & d.GM) && bp == (key & d.BM))
                    f &= ~d.AM;
                else
                    f |= d.AM;
            }
            // Spare bits are set only at 16 and 32 bits, such as 555's top bit and XRGB32's
            // padding byte.
            if (d.ColorBitDepth == 16 || d.ColorBitDepth == 32) f |= d.NM;
            WriteValue(DestPixel(a, i, j, db), d.ColorBitDepth, f);
        }
    }
    return 0;
}

}  // namespace

int ConvertGraphImageBlt(void* destPixels, int destPitch, const ColorData* destFormat, const void* srcPixels,
                         int srcPitch, const ColorData* srcFormat, const void* alphaPixels, int alphaPitch,
                         const ColorData* alphaFormat, int destX, int destY, const RECT* srcRect, int mirror,
                         int transparentToAlpha, uint32_t transparentColour, int dither, int colourAsZero,
                         int alphaFromRed, int skipTransparent, int remapPalette) {
    BlitArgs a;
    a.dest = static_cast<uint8_t*>(destPixels);
    a.destPitch = destPitch;
    a.df = *destFormat;
    a.src = static_cast<const uint8_t*>(srcPixels);
    a.srcPitch = srcPitch;
    a.sf = *srcFormat;
    a.alpha = static_cast<const uint8_t*>(alphaPixels);
    a.alphaPitch = alphaPitch;
    // A missing alpha format is zeroed, so all its fields have width 0.
    if (alphaFormat)
        a.af = *alphaFormat;
    else
        std::memset(&a.af, 0, sizeof a.af);
    a.destX = destX;
    a.destY = destY;
    a.left = srcRect->left;
    a.top = srcRect->top;
    a.w = srcRect->right - srcRect->left;
    a.h = srcRect->bottom - srcRect->top;
    // Only the value 1 mirrors.
    a.mirror = mirror == 1;
    a.tc = transparentColour;
    a.dither = dither;
    a.colourAsZero = colourAsZero;
    a.alphaFromRed = alphaFromRed;

    // The destination has alpha, and either the alpha image or the source can supply it.
    const bool alphaToWrite = a.df.AW != 0 && (alphaPixels != nullptr || a.sf.AW != 0);
    // The alpha image is used only when the source has no alpha of its own.
    a.alphaFromImage = a.df.AW != 0 && alphaPixels != nullptr && a.sf.AW == 0;
    // Transparent-to-alpha applies only when the destination has alpha that nothing else supplies
    // and alphaFromRed is not exactly 1.
    a.t2a = (alphaToWrite || a.df.AW == 0 || alphaFromRed == 1) ? 0 : transparentToAlpha;
    // Skipping is dropped when alpha is written or the copy is mirrored.
    a.skip = (alphaToWrite || a.mirror) ? 0 : skipTransparent;
    // A reversed rectangle is as empty as a zero-sized one.
    if (a.w <= 0 || a.h <= 0) return -1;

    const ColorData& s = a.sf;
    const ColorData& d = a.df;
    // The order of tests picks the path: palette remap, 8-bit destinations, exact copies, skips,
    // colour keys into alpha, fixed pairs, and the general rule last. Equal palettes fall through
    // to the index copy.
    if (remapPalette && s.PixelByte == 1 && d.PixelByte == 1 && std::memcmp(s.Palette, d.Palette, sizeof s.Palette) != 0)
        return PaletteRemap(a);
    // This also catches 8-bit to 8-bit copies, whose result is the largest index rather than 0.
    if (d.ColorBitDepth == 8 && !colourAsZero && !a.skip) {
        if (s.ColorBitDepth != 8) return IntoPalette(a);
        return IndexCopy(a);
    }
    if (!a.t2a && !a.alphaFromImage && !colourAsZero && !alphaFromRed && s.ColorBitDepth == d.ColorBitDepth &&
        s.RM == d.RM && s.GM == d.GM && s.BM == d.BM && s.AM == d.AM)
        return SameFormatCopy(a);
    // Past this point, skipping is done only by the general rule.
    if (a.skip) return GeneralRule(a);
    if (d.AW != 0 && a.t2a && !colourAsZero && !alphaFromRed && s.ColorBitDepth == d.ColorBitDepth && s.RM == d.RM &&
        s.GM == d.GM && s.BM == d.BM)
        return TransparentToAlphaCopy(a);
    // Fixed pairs are tried only when dither, the colour and alpha flags, mirroring and an alpha
    // image are all absent.
    if (dither == 0 && !colourAsZero && !alphaFromRed && !a.mirror && alphaPixels == nullptr &&
        FixedFormatPath(a, alphaToWrite))
        return 0;
    return GeneralRule(a);
}
