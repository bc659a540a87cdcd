// String drawing and measuring through the glyph cache. See string_draw.h.
#include "font/string_draw.h"

#include <bit>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "font/font_handle.h"
#include "font/glyph_cache.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/drawing/draw_string_backends.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"

namespace {

constexpr int kStaticListBytes = 256;
GlyphCharRecord g_StringCharList[kStaticListBytes];

// A colour as the text and bitmap roads use it: the pixel form (screen format, spare bits removed)
// and the bright form (0xFF, red, green, blue) of the colour tinted by the draw brightness.
struct TextColour {
    uint32_t Pixel;
    uint32_t Bright;
};

TextColour MakeTextColour(uint32_t value) {
    int r = 0, g = 0, b = 0;
    GetColorRGB(value, &r, &g, &b);
    const uint32_t bright = g_DrawState.DrawBright;
    r = r * static_cast<int>((bright >> 16) & 0xFF) / 255;
    g = g * static_cast<int>((bright >> 8) & 0xFF) / 255;
    b = b * static_cast<int>(bright & 0xFF) / 255;
    TextColour c;
    c.Pixel = GetColorValue(r, g, b) & ~GetColorValue(0, 0, 0);
    c.Bright = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
    return c;
}

// Where one glyph lands: horizontally its rectangle's top-left; vertically the column R of its first
// row and the row T of its first column.
struct GlyphPlace {
    int Left, Top;
    int Vertical;
};

// The glyph pixel a target pixel shows.
inline void GlyphPixelOf(const GlyphPlace& p, int dx, int dy, int* gx, int* gy) {
    if (!p.Vertical) {
        *gx = dx - p.Left;
        *gy = dy - p.Top;
    } else {
        *gx = dy - p.Top;
        *gy = p.Left - dx;
    }
}

// The cache value of a glyph pixel: 1-bit for font type 0, else a byte.
inline int CacheValue(const FontData* f, int cellY, int gx, int gy) {
    const uint8_t* row = f->CacheBitmap + (cellY + gy) * f->CacheBitmapPitch;
    if (f->CacheBitmapBits == 1) return (row[gx >> 3] >> (7 - (gx & 7))) & 1;
    return row[gx];
}

// Upright glyphs: the glyph pixels of a target row are one run of a cache row, so a row is walked
// straight, skipping eight empty bytes at once.
template <typename Pixel, typename ValueOf>
void PaintUprightGlyph(const FontData* f, int cellY, const GlyphPlace& place, const RECT& area, MEMIMG* target,
                       ValueOf valueOf) {
    const int pitch = MemImgPitch(target);
    const int gx0 = area.left - place.Left, n = area.right - area.left;
    const uint8_t* cache = f->CacheBitmap + static_cast<ptrdiff_t>(cellY + area.top - place.Top) * f->CacheBitmapPitch;
    uint8_t* line = target->Pixels + static_cast<ptrdiff_t>(area.top) * pitch;
    for (int dy = area.top; dy < area.bottom; ++dy, cache += f->CacheBitmapPitch, line += pitch) {
        Pixel* out = reinterpret_cast<Pixel*>(line) + area.left;
        const uint8_t* values = cache + gx0;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t eight = 0;
            std::memcpy(&eight, values + i, sizeof(eight));
            if (eight == 0) continue;
            for (int k = i; k < i + 8; ++k) {
                if (values[k] != 0) out[k] = static_cast<Pixel>(valueOf(values[k]));
            }
        }
        for (; i < n; ++i) {
            if (values[i] != 0) out[i] = static_cast<Pixel>(valueOf(values[i]));
        }
    }
}

// Plain and edged glyphs put down one of two colours or nothing, so four target pixels go at once
// without a branch per pixel (which the glyph's pattern would make the processor guess wrong half
// the time): each takes the body colour, the edge colour or stays, picked by masks of four lanes.
// Lane masks by four bits, the first pixel in bit 3.
template <typename Pixel>
struct LaneMasks {
    Pixel Lane[16][4];
};

template <typename Pixel>
constexpr LaneMasks<Pixel> MakeLaneMasks() {
    LaneMasks<Pixel> m{};
    for (int bits = 0; bits < 16; ++bits) {
        for (int k = 0; k < 4; ++k) m.Lane[bits][k] = ((bits >> (3 - k)) & 1) != 0 ? static_cast<Pixel>(~Pixel{0}) : 0;
    }
    return m;
}

template <typename Pixel>
constexpr LaneMasks<Pixel> kLaneMasks = MakeLaneMasks<Pixel>();

template <typename Pixel>
inline void PutFourPixels(Pixel* out, unsigned body, unsigned edge, Pixel colour, Pixel edgeColour) {
    const Pixel* b = kLaneMasks<Pixel>.Lane[body];
    const Pixel* e = kLaneMasks<Pixel>.Lane[edge];
    for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<Pixel>((out[k] & ~(b[k] | e[k])) | (colour & b[k]) | (edgeColour & e[k]));
    }
}

// Pixels gx to gx + count - 1 (count up to 32) of a 1-bit cache row, the first in the top bit. Only
// the bytes that hold them are read; the bits after them are whatever those bytes hold.
inline uint32_t CacheRowBits(const uint8_t* row, int gx, int count) {
    const uint8_t* p = row + (gx >> 3);
    const int bytes = ((gx & 7) + count + 7) >> 3;
    uint64_t word = 0;
    for (int b = 0; b < bytes; ++b) word |= static_cast<uint64_t>(p[b]) << (56 - 8 * b);
    return static_cast<uint32_t>((word << (gx & 7)) >> 32);
}

// Bit 0 of each byte of four (the first pixel in the low byte, as a little-endian load puts it)
// gathered into lane bits, the first pixel in bit 3: the product puts byte k's bit at bit 27 - k, and
// no two partial products meet.
static_assert(std::endian::native == std::endian::little, "four cache bytes are read as one little-endian word");
inline unsigned LaneBitsOfBytes(uint32_t lowBits) { return (lowBits * 0x08040201u) >> 24 & 15; }

// Font types 0 (a 1-bit cache) and 1 (bytes: 0 nothing, 1 body, 2 edge).
template <typename Pixel>
void PaintUprightTwoColourGlyph(const FontData* f, int cellY, const GlyphPlace& place, const RECT& area,
                                MEMIMG* target, uint32_t colour, uint32_t edgeColour) {
    const auto c = static_cast<Pixel>(colour), e = static_cast<Pixel>(edgeColour);
    const int pitch = MemImgPitch(target);
    const int gx0 = area.left - place.Left, n = area.right - area.left;
    const uint8_t* cache = f->CacheBitmap + static_cast<ptrdiff_t>(cellY + area.top - place.Top) * f->CacheBitmapPitch;
    uint8_t* line = target->Pixels + static_cast<ptrdiff_t>(area.top) * pitch;
    const bool bitCache = f->CacheBitmapBits == 1;
    for (int dy = area.top; dy < area.bottom; ++dy, cache += f->CacheBitmapPitch, line += pitch) {
        Pixel* out = reinterpret_cast<Pixel*>(line) + area.left;
        if (bitCache) {
            for (int i = 0; i < n; i += 32) {
                const int count = n - i < 32 ? n - i : 32;
                uint32_t bits = CacheRowBits(cache, gx0 + i, count);
                int k = i;
                for (; bits != 0 && k + 4 <= i + count; k += 4, bits <<= 4) {
                    PutFourPixels<Pixel>(out + k, bits >> 28, 0, c, e);
                }
                for (; bits != 0 && k < i + count; ++k, bits <<= 1) {
                    if ((bits >> 31) != 0) out[k] = c;
                }
            }
            continue;
        }
        const uint8_t* values = cache + gx0;
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            uint32_t four = 0;
            std::memcpy(&four, values + k, sizeof(four));
            if (four == 0) continue;
            const unsigned body = LaneBitsOfBytes(four & 0x01010101u), edge = LaneBitsOfBytes(four >> 1 & 0x01010101u);
            PutFourPixels<Pixel>(out + k, body, edge, c, e);
        }
        for (; k < n; ++k) {
            if (values[k] != 0) out[k] = values[k] == 2 ? e : c;
        }
    }
}

// Vertical glyphs, turned a quarter: a target row crosses the cache's rows, so it goes pixel by pixel.
template <typename Pixel, typename ValueOf>
void PaintTurnedGlyph(const FontData* f, int cellY, const GlyphPlace& place, const RECT& area, MEMIMG* target,
                      ValueOf valueOf) {
    const int pitch = MemImgPitch(target);
    for (int dy = area.top; dy < area.bottom; ++dy) {
        auto* row = reinterpret_cast<Pixel*>(target->Pixels + static_cast<ptrdiff_t>(dy) * pitch);
        for (int dx = area.left; dx < area.right; ++dx) {
            int gx = 0, gy = 0;
            GlyphPixelOf(place, dx, dy, &gx, &gy);
            const int s = CacheValue(f, cellY, gx, gy);
            if (s != 0) row[dx] = static_cast<Pixel>(valueOf(s));
        }
    }
}

// Anti-aliased glyphs, whose cache holds a byte per pixel.
template <typename Pixel, typename ValueOf>
void PaintLevelGlyph(const FontData* f, int cellY, const GlyphPlace& place, const RECT& area, MEMIMG* target,
                     ValueOf valueOf) {
    if (!place.Vertical) {
        PaintUprightGlyph<Pixel>(f, cellY, place, area, target, valueOf);
    } else {
        PaintTurnedGlyph<Pixel>(f, cellY, place, area, target, valueOf);
    }
}

}  // namespace

uint32_t MixBodyAndEdge(int s, uint32_t colour, uint32_t edge, bool wide, int alphaShift) {
    const int b = s & 15, g = s >> 4;
    if (b == 0) return edge | static_cast<uint32_t>(g * 16) << alphaShift;
    if (b == 15) return colour | 255u << alphaShift;
    const int alpha = b * 16 + (15 - b) * g;
    const int ratio = b * 4096 / alpha;
    const int shifts[3] = {wide ? 16 : 11, wide ? 8 : 5, 0};
    const int masks[3] = {wide ? 0xFF : 0x1F, wide ? 0xFF : 0x3F, wide ? 0xFF : 0x1F};
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int t = static_cast<int>(colour >> shifts[i]) & masks[i];
        const int e = static_cast<int>(edge >> shifts[i]) & masks[i];
        const int c = e + ((t - e) * ratio >> 8);
        out |= static_cast<uint32_t>(c & masks[i]) << shifts[i];
    }
    return out | static_cast<uint32_t>(alpha) << alphaShift;
}

namespace {

// Where a glyph lands, before any clipping, in 64 bits: near the ends of the int range the position,
// the pen (which grows over the whole string) and the glyph's offset and size add up past an int. An
// unscaled glyph whose box meets the target or the draw area lies within its own size of it, so its
// place is an int again.
struct GlyphBox {
    int64_t Left, Top, Right, Bottom;
};

// The part of the box inside a bound (the target or the draw area), false when none is.
bool CutGlyphBox(const GlyphBox& box, const RECT& bound, RECT* out) {
    const int64_t left = box.Left < box.Right ? box.Left : box.Right, right = box.Left < box.Right ? box.Right : box.Left;
    const int64_t top = box.Top < box.Bottom ? box.Top : box.Bottom, bottom = box.Top < box.Bottom ? box.Bottom : box.Top;
    const int64_t l = left > bound.left ? left : bound.left, r = right < bound.right ? right : bound.right;
    const int64_t t = top > bound.top ? top : bound.top, b = bottom < bound.bottom ? bottom : bound.bottom;
    if (l >= r || t >= b) return false;
    *out = RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
    return true;
}

// Whole pixels of a pen position or a scaled offset, truncated. Nothing this far is on any target;
// holding such values there keeps the sum of a few of them and an int inside 64 bits.
int64_t TruncatedPixels(double value) {
    constexpr double kFar = 1152921504606846976.0;  // 2^60
    if (!(value > -kFar)) return -static_cast<int64_t>(kFar);
    return value < kFar ? static_cast<int64_t>(value) : static_cast<int64_t>(kFar);
}

// How far the pen moves past a glyph. In doubles: a large character spacing added to the advance would
// overflow an int.
double PenAdvance(const FontData* f, const GlyphCacheEntry& s, double scale) {
    return (static_cast<double>(s.Advance) + f->CharSpacing) * scale;
}

void DrawGlyphBitmap(const FontData* f, const GlyphCacheEntry& s, int64_t penX, int x, int y, int vertical,
                     const TextColour& colour, const TextColour& edge, MEMIMG* target, const RECT* clip) {
    int cellX = 0, cellY = 0;
    GlyphCellPosition(f, s.SlotIndex, &cellX, &cellY);
    int64_t placeLeft = 0, placeTop = 0;
    GlyphBox box{};
    if (!vertical) {
        placeLeft = penX + x + s.OffsetX;
        placeTop = static_cast<int64_t>(y) + s.OffsetY;
        box = {placeLeft, placeTop, placeLeft + s.Width, placeTop + s.Height};
    } else {
        placeLeft = static_cast<int64_t>(x) + f->CellHeight - s.OffsetY;
        placeTop = y + penX + s.OffsetX;
        box = {placeLeft - s.Height + 1, placeTop, placeLeft + 1, placeTop + s.Width};
    }
    // Never outside the target, whatever the clip rectangle says. A glyph that reaches the target has
    // its place within a glyph's size of it.
    const RECT image{0, 0, target->Width, target->Height};
    RECT area{};
    if (!CutGlyphBox(box, image, &area)) return;
    ClipRectToRect(&area, clip);
    if (area.left >= area.right || area.top >= area.bottom) return;
    const GlyphPlace place{static_cast<int>(placeLeft), static_cast<int>(placeTop), vertical};

    const int depth = GetScreenColorBitDepth();
    const int type = f->FontType;
    const int want = depth == 8 ? 1 : (depth == 16 && type < 2 ? 2 : 4);
    if (MemImgPixelByte(target) != want) return;
    const uint32_t c = colour.Pixel, e = edge.Pixel;
    const int alphaShift = depth == 16 ? 16 : 24;
    switch (type) {
        case 0:
        case 1: {
            if (!vertical) {
                if (want == 1) PaintUprightTwoColourGlyph<uint8_t>(f, cellY, place, area, target, c, e);
                if (want == 2) PaintUprightTwoColourGlyph<uint16_t>(f, cellY, place, area, target, c, e);
                if (want == 4) PaintUprightTwoColourGlyph<uint32_t>(f, cellY, place, area, target, c, e);
                break;
            }
            auto value = [c, e](int v) { return v == 2 ? e : c; };
            if (want == 1) PaintTurnedGlyph<uint8_t>(f, cellY, place, area, target, value);
            if (want == 2) PaintTurnedGlyph<uint16_t>(f, cellY, place, area, target, value);
            if (want == 4) PaintTurnedGlyph<uint32_t>(f, cellY, place, area, target, value);
            break;
        }
        case 2:
            PaintLevelGlyph<uint32_t>(f, cellY, place, area, target,
                                      [c, alphaShift](int v) { return c | static_cast<uint32_t>(v * 16) << alphaShift; });
            break;
        default:
            PaintLevelGlyph<uint32_t>(f, cellY, place, area, target, [c, e, depth, alphaShift](int v) {
                return MixBodyAndEdge(v, c, e, depth == 32, alphaShift);
            });
            break;
    }
}

// Which parts of an edged glyph a texture draw puts down; a plain glyph has only its body.
enum GlyphParts { kGlyphEdge = 1, kGlyphBody = 2, kGlyphWhole = 3 };

// The screen box of an upright glyph on the texture road.
GlyphBox UprightGlyphBox(const GlyphCacheEntry& s, double pen, int x, int y, double xScale, double yScale) {
    const int64_t left = TruncatedPixels(pen) + x + TruncatedPixels(s.OffsetX * xScale);
    const int64_t top = y + TruncatedPixels(s.OffsetY * yScale);
    return GlyphBox{left, top, left + TruncatedPixels(s.Width * xScale), top + TruncatedPixels(s.Height * yScale)};
}

// A glyph on the texture road is drawn only where it meets the draw area: one outside it would draw
// nothing, and the front end's sums of its far position and its cell would overflow an int.
void DrawGlyphTexture(const FontData* f, const GlyphCacheEntry& s, double pen, int x, int y, int vertical,
                      double xScale, double yScale, const TextColour& colour, const TextColour& edge, int parts) {
    DrawState& d = g_DrawState;
    const RECT saved = d.DrawArea;
    RECT shown{};
    // Vertically: R, the column of the glyph's top row, and T, the row of its left column; the box
    // reaches a column further left than the glyph.
    const int64_t r = static_cast<int64_t>(x) + f->CellHeight - s.OffsetY;
    const int64_t t = y + TruncatedPixels(pen) + s.OffsetX;
    const GlyphBox at = vertical ? GlyphBox{r - s.Height - 1, t, r + 1, t + s.Width}
                                 : UprightGlyphBox(s, pen, x, y, xScale, yScale);
    if (!CutGlyphBox(at, saved, &shown)) return;
    int cellX = 0, cellY = 0;
    GlyphCellPosition(f, s.SlotIndex, &cellX, &cellY);
    const int blendGraph = d.BlendGraph, borderParam = d.BlendGraphBorderParam, borderRange = d.BlendGraphBorderRange;
    const uint32_t bright = d.DrawBright;
    SetBlendGraph(-1, 0, 0);
    const bool edged = (f->FontType & kFontTypeEdge) != 0 && f->EdgeGraph != -1;
    if (!vertical) {
        // Scaled boxes can reach past the int range where they meet the draw area; their far edges are
        // held at its ends, where the draw area cuts them anyway.
        RECT box{};
        RectFromDoubles(static_cast<double>(at.Left), static_cast<double>(at.Top), static_cast<double>(at.Right),
                        static_cast<double>(at.Bottom), &box);
        const bool scaled = at.Right - at.Left != s.Width || at.Bottom - at.Top != s.Height;
        auto draw = [&](HandleValue graph) {
            if (scaled) {
                DrawImageRegionStretched(box.left, box.top, box.right, box.bottom, cellX, cellY, s.Width, s.Height,
                                         graph, 1);
            } else {
                DrawImageClipped(box.left, box.top, cellX, cellY, s.Width, s.Height, graph, 1, 0);
            }
        };
        if (edged && (parts & kGlyphEdge) != 0) {
            SetDrawBrightPacked(edge.Bright);
            draw(f->EdgeGraph);
        }
        if ((parts & kGlyphBody) != 0) {
            SetDrawBrightPacked(colour.Bright);
            draw(f->CacheGraph);
        }
    } else {
        SetDrawClipArea(shown.left, shown.top, shown.right, shown.bottom);
        // The quarter turn runs the graph's rows leftwards, so the half-pixel shift that puts texel
        // centres on pixel centres goes the other way in x: with -0.5 there the glyph's top row would
        // land in column R - 1 instead of R.
        auto draw = [&](HandleValue graph) {
            int gw = 0, gh = 0;
            QueryGraphSize(graph, &gw, &gh);
            const float c0 = static_cast<float>(r + cellY) + 0.5f, rr = static_cast<float>(t - cellX) - 0.5f;
            const float fw = static_cast<float>(gw), fh = static_cast<float>(gh);
            DrawImageQuad(c0, rr, c0, rr + fw, c0 - fh, rr + fw, c0 - fh, rr, graph, 1);
        };
        if (edged) {
            SetDrawBrightPacked(edge.Bright);
            draw(f->EdgeGraph);
        }
        SetDrawBrightPacked(colour.Bright);
        draw(f->CacheGraph);
        SetDrawClipArea(saved.left, saved.top, saved.right, saved.bottom);
    }
    SetBlendGraph(blendGraph, borderParam, borderRange);
    SetDrawBrightPacked(bright);
}

bool IsDrawnBlank(const GlyphCharRecord& r, const GlyphCacheEntry& s) {
    return IsBlankGlyphChar(r) || (s.Width == 0 && s.Height == 0);
}

// Whether all edges of an upright string on the texture road may go down before all its bodies: only
// when every glyph is cached already (a glyph fetched on the way could take the slot of one drawn
// before it) and no two glyph rectangles share a column, so that no edge can fall on another glyph's
// body. Then a string changes texture and colour twice, not twice per glyph, and looks the same.
bool EdgesCanGoFirst(const FontData* f, const GlyphCharRecord* list, int count, int x, int y, double xScale,
                     double yScale) {
    double pen = 0.0;
    int64_t right = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const GlyphMapEntry& cell = f->CodeMap[GlyphMapIndex(list[i])];
        if (!cell.Cached) return false;
        const GlyphCacheEntry& s = *cell.Glyph;
        if (!IsDrawnBlank(list[i], s)) {
            const GlyphBox at = UprightGlyphBox(s, pen, x, y, xScale, yScale);
            if (at.Right > at.Left) {
                if (any && at.Left < right) return false;
                right = at.Right;
                any = true;
            }
        }
        pen += PenAdvance(f, s, xScale);
    }
    return true;
}

}  // namespace

int IsDoubleByteLead(unsigned char byte, int charsetIndex) {
    if (charsetIndex == 2) return (byte & 0x80) ? 1 : 0;
    return static_cast<uint8_t>((byte ^ 0x20) + 0x5F) < 0x3C ? 1 : 0;
}

int RenderGlyphString(int draw, int x, int y, int scaleFlag, double xScale, double yScale, const char* text,
                      uint32_t colour, MEMIMG* target, const RECT* clip, int /*transparent*/, HandleValue font,
                      uint32_t edgeColour, int length, int vertical, GlyphStringSize* size) {
    if (g_DrawState.GraphicsOff || FontsWaitForDirectDraw()) return -1;
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    if (!f->TextureCache || (draw == 1 && scaleFlag == 0)) xScale = yScale = 1.0;
    const TextColour body = MakeTextColour(colour), edge = MakeTextColour(edgeColour);
    if (text == nullptr || text[0] == '\0') {
        if (size != nullptr) *size = GlyphStringSize{0, 0};
        return 0;
    }
    const int whole = static_cast<int>(StrLength(text));
    if (length < 0 || length > whole) length = whole;
    GlyphCharRecord* list = g_StringCharList;
    void* block = nullptr;
    if (length > kStaticListBytes) {
        block = LibraryAlloc(length * 3);
        if (block == nullptr) return -1;
        list = static_cast<GlyphCharRecord*>(block);
    }
    int count = 0;
    PrepareStringGlyphs(font, text, length, list, &count);
    const double advanceScale = vertical ? yScale : xScale;
    int parts = kGlyphWhole;
    if (draw == 1 && f->TextureCache && !vertical && (f->FontType & kFontTypeEdge) != 0 && f->EdgeGraph != -1 &&
        EdgesCanGoFirst(f, list, count, x, y, xScale, yScale)) {
        double edgePen = 0.0;
        for (int i = 0; i < count; ++i) {
            const GlyphCacheEntry& s = *f->CodeMap[GlyphMapIndex(list[i])].Glyph;
            if (!IsDrawnBlank(list[i], s)) DrawGlyphTexture(f, s, edgePen, x, y, 0, xScale, yScale, body, edge, kGlyphEdge);
            edgePen += PenAdvance(f, s, xScale);
        }
        parts = kGlyphBody;
    }
    double pen = 0.0;
    int result = 0;
    for (int i = 0, used = 0; i < count && (draw == 1 || used < length); ++i) {
        const GlyphCharRecord& r = list[i];
        const GlyphMapEntry& cell = f->CodeMap[GlyphMapIndex(r)];
        const GlyphCacheEntry* s = cell.Cached ? cell.Glyph : RenderGlyphsToCache(1, &r, font);
        if (s == nullptr) {
            result = AddLogText("テキストキャッシュの作成に失敗しました");
            break;
        }
        if (draw == 1 && !IsDrawnBlank(r, *s)) {
            if (f->TextureCache) {
                DrawGlyphTexture(f, *s, pen, x, y, vertical, xScale, yScale, body, edge, parts);
            } else if (target != nullptr && IsValidMemImg(target)) {
                DrawGlyphBitmap(f, *s, TruncatedPixels(pen), x, y, vertical, body, edge, target, clip);
            }
        }
        pen += PenAdvance(f, *s, advanceScale);
        used += IsDoubleByteLead(r.Bytes[0], f->CharsetIndex) ? 2 : 1;
    }
    if (block != nullptr) TrackedFree(block);
    if (result != 0) return result;
    // A total past the int range (a large character spacing over many characters) is held at its end.
    const int total = DoubleToInt(pen);
    if (size != nullptr) *size = vertical ? GlyphStringSize{f->CellHeight, total} : GlyphStringSize{total, f->CellHeight};
    return total;
}

int MeasureStringWithFont(const char* text, int length, HandleValue font, int vertical) {
    return RenderGlyphString(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, 1, font, 0, length, vertical, nullptr);
}

namespace {

struct TextCall {
    int X, Y;
    const char* Text;
    uint32_t Colour, EdgeColour;
    HandleValue Font;
    int Vertical;
    bool Texture;
};

int DrawTextBackend(void* context) {
    const TextCall& c = *static_cast<const TextCall*>(context);
    return c.Texture ? G_D3D_DrawString(c.X, c.Y, c.Text, c.Colour, c.Font, c.EdgeColour, c.Vertical)
                     : G_2D_DrawString(c.X, c.Y, c.Text, c.Colour, c.Font, c.EdgeColour, c.Vertical);
}

}  // namespace

int DrawTextWithFont(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                     int vertical) {
    const DrawState& d = g_DrawState;
    if (text == nullptr || text[0] == '\0' || d.GraphicsOff || d.DrawAreaEmpty) return 0;
    const FontData* f = GetFontData(font);
    if (f == nullptr) return AddLogText("フォントハンドル値が異常です\n");
    g_GraphicsSystemLink.WaitWhileInactive();
    const bool texture = f->TextureCache != 0;
    // The text's extent is not measured: a line of the font's size (and a little more) up to the edge
    // of the draw area is what the mask, the subtract emulation and the front copy work on.
    RECT rect{};
    if (DrawBracketsNeeded(texture)) {
        // In doubles, saturated: a line at the end of the int range would overflow an int.
        const double reach = static_cast<double>(f->Size) + 3;
        if (vertical) {
            RectFromDoubles(x, y, x + reach, d.DrawArea.bottom, &rect);
        } else {
            RectFromDoubles(x, y, d.DrawArea.right, y + reach, &rect);
        }
        if (rect.left >= d.DrawArea.right) return 0;
    }
    TextCall call{x, y, text, colour, edgeColour, font, vertical, texture};
    return DrawInBrackets(texture, rect, DrawTextBackend, &call);
}

int DrawTextDefaultFont(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour) {
    SyncDefaultFont();
    return DrawTextWithFont(x, y, text, colour, g_FontManager.DefaultFont, edgeColour, 0);
}

int GetFontInfo(char* face, int* size, int* thickness, HandleValue font) {
    const FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    if (face != nullptr) StrCopy(face, kFontFaceSize, f->FaceName);
    if (size != nullptr) *size = f->Size;
    if (thickness != nullptr) *thickness = f->Thickness;
    return 0;
}

HandleValue GetDefaultFontHandle() { return g_FontManager.DefaultFont; }
int CheckFontHandle(HandleValue font) { return GetFontData(font) != nullptr ? 1 : 0; }
int GetFontSize(HandleValue font) {
    const FontData* f = GetFontData(font);
    return f != nullptr ? f->Size : -1;
}
