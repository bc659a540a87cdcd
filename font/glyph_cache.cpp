// The glyph cache: string splitting, glyph rendering through GDI into the cache bitmap or the cache
// graph, the slot ring and the code map, and the cache targets. See glyph_cache.h.
#include "font/glyph_cache.h"

#include <climits>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "font/font_gdi.h"
#include "font/string_draw.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"

namespace {

constexpr int kStaticListBytes = 256;

// Working lists of PrepareStringGlyphs for strings up to 256 bytes, and whether a glyph that GDI
// could not render has been logged.
struct GlyphCacheWork {
    GlyphCharRecord Records[kStaticListBytes];
    GlyphCharRecord NewRecords[kStaticListBytes];
    uint16_t Codes[kStaticListBytes];
    int GlyphFailureLogged;
};
GlyphCacheWork g_GlyphCacheWork;

// Neighbours an edge of size 1 to 4 covers, centred on the pixel.
const uint8_t EdgeBrushMask[4][9][9] = {
    {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}},
    {{0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}},
    {{0, 0, 0, 1, 0, 0, 0},
     {0, 1, 1, 1, 1, 1, 0},
     {0, 1, 1, 1, 1, 1, 0},
     {1, 1, 1, 1, 1, 1, 1},
     {0, 1, 1, 1, 1, 1, 0},
     {0, 1, 1, 1, 1, 1, 0},
     {0, 0, 0, 1, 0, 0, 0}},
    {{0, 0, 1, 1, 1, 1, 1, 0, 0},
     {0, 1, 1, 1, 1, 1, 1, 1, 0},
     {1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1},
     {0, 1, 1, 1, 1, 1, 1, 1, 0},
     {0, 0, 1, 1, 1, 1, 1, 0, 0}},
};

// Calls visit(x, y) for every neighbour an edge of size e covers around (x, y): the four direct
// neighbours for size 1, the brush masks for 2 to 4, the whole square beyond. An edge of size 0
// covers none: the glyph is drawn without an edge.
template <typename Visit>
void ForEachEdgeNeighbour(int e, int x, int y, Visit visit) {
    if (e < 1) return;
    if (e == 1) {
        visit(x, y - 1);
        visit(x, y + 1);
        visit(x + 1, y);
        visit(x - 1, y);
        return;
    }
    for (int dy = -e; dy <= e; ++dy) {
        for (int dx = -e; dx <= e; ++dx) {
            if (e >= 5 || EdgeBrushMask[e - 1][dy + e][dx + e]) visit(x + dx, y + dy);
        }
    }
}

// A glyph as GDI delivered it: 1-bit rows (most significant bit first) or grey levels 0 to 16.
struct GlyphBits {
    const uint8_t* Rows;
    int Pitch;
    int Width, Height;
    bool Grey;
    int At(int x, int y) const {
        const uint8_t* row = Rows + y * Pitch;
        if (!Grey) return (row[x >> 3] >> (7 - (x & 7))) & 1;
        return row[x] > 16 ? 16 : row[x];
    }
};

// From this size on the brush is the whole square, and the edge is built in one pass over the cell
// (BuildSquareEdge) instead of one brush per glyph pixel, whose cost grows with the edge's square.
constexpr int kSquareBrushEdge = 5;

// Under the square brush of size e, the edge pixel (X, Y) of a glyph placed at (e, e) is made from
// the glyph pixels of columns X - 2e to X and rows Y - 2e to Y, taken row after row, left to right,
// as the brush loop visits them. Each kind of edge folds those pixels with an associative step
// (a maximum, or the chain of grey coverings), so a window is put together from pieces: each glyph
// row folded over the columns a run of edge columns sees, then those pieces folded down the rows.
// Along one axis, output i sees inputs max(0, i - 2e) to min(n - 1, i); neighbouring outputs that
// see the same inputs form one run. All outputs whose window holds the whole glyph form a single
// run, so the folds cost the glyph's size, not the edge's, and the cell is only written.
struct WindowRun {
    int From, To;  // outputs From to To - 1
    int Lo, Hi;    // see inputs Lo to Hi
};

// Fills runs (room for at most 2n + 1, or outputs when that is fewer) and returns their number.
int SquareWindowRuns(int n, int e, int outputs, WindowRun* runs) {
    int count = 0;
    for (int i = 0; i < outputs;) {
        int to = i + 1;
        if (i >= n - 1 && i < 2 * e) to = 2 * e + 1 < outputs ? 2 * e + 1 : outputs;
        runs[count++] = WindowRun{i, to, i - 2 * e > 0 ? i - 2 * e : 0, i < n - 1 ? i : n - 1};
        i = to;
    }
    return count;
}

// Folds inputs 0 to n - 1 (get(j)) over each run's window, in input order, and hands put(k, fold) the
// fold of run k. The windows only move forward: inputs up to a split point are kept as folds from
// each of them to the split, those after it as one fold that grows; once the window has left the
// split behind, a new split is made at its end. Every input is folded in a constant number of times.
template <typename Fold, typename Get, typename Put>
void FoldWindows(const Fold& fold, const WindowRun* runs, int count, typename Fold::Elem* suffix, Get get, Put put) {
    int split = 0, backHi = -1;
    typename Fold::Elem back = fold.Identity();
    for (int k = 0; k < count; ++k) {
        const int lo = runs[k].Lo, hi = runs[k].Hi;
        if (lo >= split) {
            split = hi + 1;
            suffix[hi] = get(hi);
            for (int j = hi - 1; j >= lo; --j) suffix[j] = fold.Then(get(j), suffix[j + 1]);
            back = fold.Identity();
            backHi = hi;
        }
        while (backHi < hi) {
            ++backHi;
            back = fold.Then(back, get(backHi));
        }
        put(k, fold.Then(suffix[lo], back));
    }
}

// The bitmap edges and the 1-bit texture edge: the largest level under the brush, where a glyph
// pixel of level v counts as v - Less (none below 1).
struct MaxFold {
    using Elem = uint8_t;
    int Less;
    Elem Of(int v) const { return static_cast<Elem>(v > Less ? v - Less : 0); }
    static Elem Identity() { return 0; }
    static Elem Then(Elem a, Elem b) { return a > b ? a : b; }
    static int Value(Elem a) { return a; }
};

// The grey texture edge: each glyph pixel of level v turns the edge level n into
// (256 - (16 - n)(16 - v)) >> 4, which on the uncovered part c = 16 - n is c -> ceil(c (16 - v) / 16).
// The rounding makes the steps depend on their order, so a piece of the window is the map of all 17
// levels through its steps, and pieces join by composing maps.
struct GreyCoverMap {
    uint8_t To[17];
};
struct GreyCoverTable {
    GreyCoverMap Step[17];  // by glyph level; level 0 leaves every level as it is
    constexpr GreyCoverTable() : Step{} {
        for (int v = 0; v <= 16; ++v) {
            for (int c = 0; c <= 16; ++c) Step[v].To[c] = static_cast<uint8_t>(v == 0 ? c : (c * (16 - v) + 15) / 16);
        }
    }
};
constexpr GreyCoverTable kGreyCover;
struct GreyFold {
    using Elem = GreyCoverMap;
    static Elem Of(int v) { return kGreyCover.Step[v]; }
    static Elem Identity() { return kGreyCover.Step[0]; }
    // a's steps first, then b's.
    static Elem Then(const Elem& a, const Elem& b) {
        Elem r;
        for (int c = 0; c <= 16; ++c) r.To[c] = b.To[a.To[c]];
        return r;
    }
    static int Value(const Elem& a) { return 16 - a.To[16]; }
};

// Builds the square edge of size e of glyph g at (e, e) into a plane of planeWidth x planeHeight:
// fill(y, x0, x1, value) receives each row's runs of equal edge values (0 where the brush covers no
// glyph pixel) over the whole rectangle the edge can reach inside the plane. False, with nothing
// filled, when the working memory cannot be had.
template <typename Fold, typename Fill>
bool BuildSquareEdge(const GlyphBits& g, int e, int planeWidth, int planeHeight, const Fold& fold, Fill fill) {
    using Elem = typename Fold::Elem;
    const int64_t reachX = int64_t{g.Width} + 2 * int64_t{e}, reachY = int64_t{g.Height} + 2 * int64_t{e};
    const int outW = static_cast<int>(reachX < planeWidth ? reachX : planeWidth);
    const int outH = static_cast<int>(reachY < planeHeight ? reachY : planeHeight);
    if (g.Width < 1 || g.Height < 1 || outW < 1 || outH < 1) return true;
    const int maxRunsX = outW < 2 * g.Width + 1 ? outW : 2 * g.Width + 1;
    const int maxRunsY = outH < 2 * g.Height + 1 ? outH : 2 * g.Height + 1;
    const int longer = g.Width > g.Height ? g.Width : g.Height;
    // Runs of both axes, the folds of each glyph row per column run, the suffix folds and the values.
    const int64_t bytes = int64_t{maxRunsX + maxRunsY} * sizeof(WindowRun) +
                          (int64_t{g.Height} * maxRunsX + longer) * sizeof(Elem) + int64_t{maxRunsX} * maxRunsY;
    if (bytes > INT_MAX) return false;
    auto* block = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(bytes)));
    if (block == nullptr) return false;
    auto* runsX = reinterpret_cast<WindowRun*>(block);
    WindowRun* runsY = runsX + maxRunsX;
    auto* rowFolds = reinterpret_cast<Elem*>(runsY + maxRunsY);
    Elem* suffix = rowFolds + int64_t{g.Height} * maxRunsX;
    uint8_t* values = reinterpret_cast<uint8_t*>(suffix + longer);
    const int countX = SquareWindowRuns(g.Width, e, outW, runsX);
    const int countY = SquareWindowRuns(g.Height, e, outH, runsY);
    for (int gy = 0; gy < g.Height; ++gy) {
        Elem* folds = rowFolds + int64_t{gy} * countX;
        FoldWindows(fold, runsX, countX, suffix, [&](int gx) { return fold.Of(g.At(gx, gy)); },
                    [&](int k, const Elem& a) { folds[k] = a; });
    }
    for (int kx = 0; kx < countX; ++kx) {
        FoldWindows(fold, runsY, countY, suffix, [&](int gy) { return rowFolds[int64_t{gy} * countX + kx]; },
                    [&](int ky, const Elem& a) { values[int64_t{ky} * countX + kx] = static_cast<uint8_t>(fold.Value(a)); });
    }
    for (int ky = 0; ky < countY; ++ky) {
        for (int y = runsY[ky].From; y < runsY[ky].To; ++y) {
            for (int kx = 0; kx < countX; ++kx) fill(y, runsX[kx].From, runsX[kx].To, values[int64_t{ky} * countX + kx]);
        }
    }
    TrackedFree(block);
    return true;
}

// A rectangle of bytes (or 16-bit pixels) that glyph writes are clipped to.
template <typename Pixel>
struct CellPlane {
    Pixel* Base;  // top-left of the cell
    int Stride;   // in pixels
    int Width, Height;
    Pixel* At(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return nullptr;
        return Base + y * Stride + x;
    }
};

void WriteBitmapGlyph(FontData* f, const GlyphBits& g, int cellY) {
    const int cell = f->CellSize;
    uint8_t* base = f->CacheBitmap + cellY * f->CacheBitmapPitch;
    const int rows = g.Height < cell ? g.Height : cell;
    if (f->FontType == 0) {
        const int bytes = g.Pitch < f->CacheBitmapPitch ? g.Pitch : f->CacheBitmapPitch;
        for (int y = 0; y < rows; ++y) MemCopy(base + y * f->CacheBitmapPitch, g.Rows + y * g.Pitch, bytes);
        return;
    }
    const CellPlane<uint8_t> plane{base, f->CacheBitmapPitch, cell, cell};
    if (f->FontType == 2) {
        for (int y = 0; y < g.Height; ++y) {
            for (int x = 0; x < g.Width; ++x) {
                const int v = g.At(x, y);
                uint8_t* p = plane.At(x, y);
                if (v > 0 && p != nullptr) *p = static_cast<uint8_t>(v - 1);
            }
        }
        return;
    }
    const int e = f->EdgeSize;
    // A body pixel outranks the edge, and the edge keeps to the high four bits: building the whole
    // edge first and the body over it gives what the brush at each body pixel gives.
    bool edgeBuilt = false;
    if (e >= kSquareBrushEdge) {
        const bool bits = f->FontType == 1;
        edgeBuilt = BuildSquareEdge(g, e, cell, cell, MaxFold{bits ? 0 : 1}, [&](int y, int x0, int x1, int level) {
            const uint8_t value = static_cast<uint8_t>(bits ? (level ? 2 : 0) : level * 16);
            MemFill(base + y * f->CacheBitmapPitch + x0, value, static_cast<size_t>(x1 - x0));
        });
    }
    const int brush = edgeBuilt ? 0 : e;
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const int v = g.At(x, y);
            if (v == 0) continue;
            uint8_t* p = plane.At(x + e, y + e);
            if (f->FontType == 1) {
                if (p != nullptr) *p = 1;
                ForEachEdgeNeighbour(brush, x + e, y + e, [&](int nx, int ny) {
                    uint8_t* n = plane.At(nx, ny);
                    if (n != nullptr && *n != 1) *n = 2;
                });
            } else {
                const int a = v - 1;
                if (p != nullptr) *p = static_cast<uint8_t>(*p | a);
                ForEachEdgeNeighbour(brush, x + e, y + e, [&](int nx, int ny) {
                    uint8_t* n = plane.At(nx, ny);
                    if (n != nullptr && (*n & 0xF0) < a * 16) *n = static_cast<uint8_t>((*n & 0x0F) | (a * 16));
                });
            }
        }
    }
}

uint16_t GreyToTexel(int v, int shift, uint32_t rgb) {
    if (v == 0) return static_cast<uint16_t>(rgb);
    return static_cast<uint16_t>((((static_cast<uint32_t>(v) << shift) - 1) | rgb) & 0xFFFF);
}

void TransferGlyphRect(FontData* f, int left, int width, int height, int destX, int destY) {
    RECT r{left, 0, left + width, height};
    TransferImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &f->GlyphImage, nullptr, &r, destX, destY,
                             f->CacheGraph, 0);
}

void WriteTextureGlyph(FontData* f, const GlyphBits& g, int cellX, int cellY) {
    GraphImage& image = f->GlyphImage;
    const ColorData& format = image.Format;
    const uint32_t rgb = format.RM | format.GM | format.BM;
    const uint32_t alpha = format.AM;
    const int shift = format.AW + format.AL - 4;
    const int cell = f->CellSize;
    auto* pixels = static_cast<uint16_t*>(image.Pixels);
    const int stride = image.Pitch / 2;
    const CellPlane<uint16_t> body{pixels, stride, cell, image.Height};
    const bool edged = (f->FontType & kFontTypeEdge) != 0;
    if (!edged) {
        for (int y = 0; y < g.Height; ++y) {
            for (int x = 0; x < g.Width; ++x) {
                uint16_t* p = body.At(x, y);
                if (p == nullptr) continue;
                const int v = g.At(x, y);
                *p = g.Grey ? GreyToTexel(v, shift, rgb) : static_cast<uint16_t>((v ? alpha : 0) | rgb);
            }
        }
        TransferGlyphRect(f, 0, cell, cell, cellX, cellY);
        return;
    }
    const int e = f->EdgeSize;
    const CellPlane<uint16_t> edge{pixels + cell, stride, cell, image.Height};
    // The edge half is a plane of its own, so it can be built before the bodies.
    bool edgeBuilt = false;
    if (e >= kSquareBrushEdge) {
        auto fillEdge = [&](int y, int x0, int x1, uint16_t value) {
            uint16_t* row = edge.Base + static_cast<int64_t>(y) * stride;
            for (int x = x0; x < x1; ++x) row[x] = value;
        };
        if (g.Grey) {
            edgeBuilt = BuildSquareEdge(g, e, cell, image.Height, GreyFold{}, [&](int y, int x0, int x1, int level) {
                fillEdge(y, x0, x1, static_cast<uint16_t>(level));
            });
        } else {
            edgeBuilt = BuildSquareEdge(g, e, cell, image.Height, MaxFold{0}, [&](int y, int x0, int x1, int level) {
                fillEdge(y, x0, x1, static_cast<uint16_t>(level ? alpha | rgb : 0));
            });
        }
    }
    const int brush = edgeBuilt ? 0 : e;
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const int v = g.At(x, y);
            if (v == 0) continue;
            uint16_t* p = body.At(x + e, y + e);
            if (!g.Grey) {
                if (p != nullptr) *p = static_cast<uint16_t>(alpha | rgb);
                ForEachEdgeNeighbour(brush, x + e, y + e, [&](int nx, int ny) {
                    uint16_t* n = edge.At(nx, ny);
                    if (n != nullptr && (*n & alpha) == 0) *n = static_cast<uint16_t>(alpha | rgb);
                });
            } else {
                if (p != nullptr) *p = static_cast<uint16_t>(v);
                ForEachEdgeNeighbour(brush, x + e, y + e, [&](int nx, int ny) {
                    uint16_t* n = edge.At(nx, ny);
                    if (n != nullptr) *n = static_cast<uint16_t>((256 - (16 - *n) * (16 - v)) >> 4);
                });
            }
        }
    }
    int w = g.Width + 2 * e, h = g.Height + 2 * e;
    if (w > cell) w = cell;
    if (h > cell) h = cell;
    if (g.Grey) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint16_t* p = body.At(x, y);
                uint16_t* n = edge.At(x, y);
                if (p != nullptr) *p = GreyToTexel(*p, shift, rgb);
                if (n != nullptr) *n = GreyToTexel(*n, shift, rgb);
            }
        }
    }
    TransferGlyphRect(f, 0, w, h, cellX, cellY);
    TransferGlyphRect(f, cell, w, h, f->CacheWidth + cellX, cellY);
}

// Asks GDI for one glyph's size or bits; a glyph GDI cannot render is logged once and drawn blank.
bool ReadGlyph(void* dc, uint32_t code, int format, FontGlyphMetrics* gm, uint32_t size, void* buffer,
               uint32_t* result) {
    *result = g_FontGdi.ReadGlyph(dc, code, format, gm, size, buffer);
    if (*result != kGlyphError) return true;
    if (!g_GlyphCacheWork.GlyphFailureLogged) {
        g_GlyphCacheWork.GlyphFailureLogged = 1;
        AddLogTextF("GetGlyphOutline 関数が失敗しました 文字コード:0x%X\n", code);
    }
    return false;
}

}  // namespace

uint32_t GlyphGdiCode(const GlyphCharRecord& r, int charsetIndex) {
    if (IsDoubleByteLead(r.Bytes[0], charsetIndex)) return static_cast<uint32_t>(r.Bytes[0]) << 8 | r.Bytes[1];
    return r.Bytes[0];
}

bool IsBlankGlyphChar(const GlyphCharRecord& r) {
    return r.Bytes[0] == 0x20 || (r.Bytes[0] == 0x81 && r.Bytes[1] == 0x40);
}

void GlyphCellPosition(const FontData* font, int slotIndex, int* x, int* y) {
    *x = slotIndex / font->GlyphsPerColumn * font->CellSize;
    *y = slotIndex % font->GlyphsPerColumn * font->CellSize;
}

int ClearGlyphCache(HandleValue font) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    MemFill(f->CodeMap, 0, sizeof(f->CodeMap));
    MemFill(f->Glyphs, 0, sizeof(f->Glyphs));
    for (int i = 0; i < f->Capacity; ++i) f->Glyphs[i].SlotIndex = i;
    f->Glyphs[f->Capacity].SlotIndex = -1;
    f->RingPosition = 0;
    return 0;
}

int PrepareGlyphCacheTarget(HandleValue font) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    const bool antialias = (f->FontType & kFontTypeAntialias) != 0;
    const bool edged = (f->FontType & kFontTypeEdge) != 0;
    if (f->DrawSurfaceLost == 1) {
        f->DrawSurfaceLost = 0;
        int width = 0, height = 0;
        GetScreenSize(&width, &height);
        GraphFlagBytes flags{};
        flags.AlphaChFlag = antialias ? 1 : 0;
        flags.SystemMemFlag = 1;
        flags.ColorBitDepth = static_cast<uint8_t>(GetScreenColorBitDepth());
        f->DrawSurface = AddSurface2D(width, height, 0, 0, -1, nullptr, 0, 0, &flags);
        if (f->DrawSurface == -1) return -1;
        SetSurface2DLostFlag(f->DrawSurface, &f->DrawSurfaceLost);
    }
    if (f->CacheGraphLost == 1) {
        f->CacheGraphLost = 0;
        DrawState& d = g_DrawState;
        const int bitDepth = d.CreateBitDepth, use3D = d.Use3D, alphaCh = d.CreateAlphaCh, alphaTest = d.CreateAlphaTest;
        SetCreateGraphColorBitDepth(16);
        SetUse3D(1);
        SetCreateGraphAlphaCh(antialias ? 1 : 0);
        SetCreateGraphAlphaTest(antialias ? 0 : 1);
        f->CacheGraph = CreateBlankGraph(edged ? f->CacheWidth * 2 : f->CacheWidth, f->CacheHeight, 0);
        f->EdgeGraph = -1;
        if (f->CacheGraph != -1 && edged) {
            f->EdgeGraph = DeriveGraph(f->CacheWidth, 0, f->CacheWidth, f->CacheHeight, f->CacheGraph);
        }
        SetCreateGraphColorBitDepth(bitDepth);
        SetUse3D(use3D);
        SetCreateGraphAlphaCh(alphaCh);
        SetCreateGraphAlphaTest(alphaTest);
        if (f->CacheGraph == -1) return -1;
        SetGraphLostFlag(f->CacheGraph, &f->CacheGraphLost);
        FillGraphColor(f->CacheGraph, 255, 255, 255, 0);
        ClearGlyphCache(font);
    }
    return 0;
}

int PrepareStringGlyphs(HandleValue font, const char* text, int length, GlyphCharRecord* records, int* count) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    const int whole = static_cast<int>(StrLength(text));
    const int n = (length < 0 || length > whole) ? whole : length;
    GlyphCacheWork& w = g_GlyphCacheWork;
    GlyphCharRecord* list = w.Records;
    GlyphCharRecord* fresh = w.NewRecords;
    uint16_t* codes = w.Codes;
    void* block = nullptr;
    if (n > kStaticListBytes) {
        block = LibraryAlloc(n * 8);
        if (block == nullptr) return -1;
        list = static_cast<GlyphCharRecord*>(block);
        fresh = list + n;
        codes = reinterpret_cast<uint16_t*>(fresh + n);
    }
    if (records != nullptr) list = records;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int characters = 0, found = 0;
    for (int used = 0; used < n;) {
        GlyphCharRecord r{};
        r.Bytes[0] = bytes[used];
        // A lead byte always takes its trail byte, also past the length: at worst the terminator.
        const int size = IsDoubleByteLead(r.Bytes[0], f->CharsetIndex) ? 2 : 1;
        if (size == 2) r.Bytes[1] = bytes[used + 1];
        list[characters++] = r;
        GlyphMapEntry& cell = f->CodeMap[GlyphMapIndex(r)];
        if (!cell.Cached && found < f->Capacity) {
            cell.Cached = 1;
            codes[found] = static_cast<uint16_t>(GlyphMapIndex(r));
            fresh[found++] = r;
        }
        if (size == 2 && r.Bytes[1] == 0) break;
        used += size;
    }
    for (int i = 0; i < found; ++i) f->CodeMap[codes[i]].Cached = 0;
    if (found > 0) RenderGlyphsToCache(found, fresh, font);
    if (count != nullptr) *count = characters;
    if (block != nullptr) TrackedFree(block);
    return 0;
}

GlyphCacheEntry* RenderGlyphsToCache(int count, const GlyphCharRecord* records, HandleValue font) {
    if (g_DrawState.GraphicsOff || FontsWaitForDirectDraw()) return nullptr;
    FontData* f = GetFontData(font);
    if (f == nullptr) return nullptr;
    const FontGdi& gdi = g_FontGdi;
    void* dc = gdi.MakeDC();
    if (dc == nullptr) FatalErrorExit("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    void* old = gdi.PickFont(dc, f->GdiFont);
    if (old == nullptr) {
        gdi.FreeDC(dc);
        FatalErrorExit("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    }
    FontTextMetrics tm{};
    gdi.ReadTextMetrics(dc, &tm);
    const int e = (f->FontType & kFontTypeEdge) ? f->EdgeSize : 0;
    const int cell = f->CellSize;
    const bool grey = (f->FontType & kFontTypeAntialias) != 0;
    const int format = grey ? kGlyphFormatGray4 : kGlyphFormatBitmap;
    GlyphCacheEntry* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const GlyphCharRecord& r = records[i];
        GlyphCacheEntry& s = f->Glyphs[f->RingPosition];
        if (s.InUse) {
            s.Map->Cached = 0;
            s.Map->Glyph = nullptr;
            s.InUse = 0;
        }
        GlyphMapEntry& map = f->CodeMap[GlyphMapIndex(r)];
        map.Cached = 1;
        map.Glyph = &s;
        s.Map = &map;
        s.InUse = 1;
        int cellX = 0, cellY = 0;
        GlyphCellPosition(f, s.SlotIndex, &cellX, &cellY);
        if (f->TextureCache) {
            MemFill(f->GlyphImage.Pixels, 0, static_cast<size_t>(f->GlyphImage.Pitch) * f->GlyphImage.Height);
        } else {
            MemFill(f->CacheBitmap + cellY * f->CacheBitmapPitch, 0, static_cast<size_t>(cell) * f->CacheBitmapPitch);
        }
        const uint32_t code = GlyphGdiCode(r, f->CharsetIndex);
        FontGlyphMetrics gm{};
        uint32_t size = 0;
        s.Advance = s.Width = s.Height = s.OffsetX = s.OffsetY = 0;
        if (ReadGlyph(dc, code, format, &gm, 0, nullptr, &size)) {
            s.Advance = gm.CellIncX;
            if (!IsBlankGlyphChar(r) && size > 0 && gm.BlackBoxY > 0) {
                const uint32_t rowPitch = size / gm.BlackBoxY / 4 * 4;
                auto* buffer = static_cast<uint8_t*>(LibraryCalloc(static_cast<int>(size + 2 * rowPitch)));
                if (buffer == nullptr) FatalErrorExit("アンチエイリアス文字取得用バッファの確保に失敗しました");
                if (ReadGlyph(dc, code, format, &gm, size, buffer + rowPitch, &size)) {
                    s.OffsetX = static_cast<int16_t>(gm.OriginX);
                    s.OffsetY = static_cast<int16_t>(tm.Ascent - gm.OriginY);
                    s.Width = static_cast<int16_t>(gm.BlackBoxX);
                    s.Height = static_cast<int16_t>(gm.BlackBoxY);
                    s.Advance = gm.CellIncX;
                    // Rows beyond what GDI said it wrote are not read.
                    const int rows = static_cast<int>(rowPitch > 0 ? size / rowPitch : 0);
                    const int pitchPixels = static_cast<int>(grey ? rowPitch : rowPitch * 8);
                    GlyphBits bits{buffer + rowPitch, static_cast<int>(rowPitch),
                                   static_cast<int>(gm.BlackBoxX) < pitchPixels ? static_cast<int>(gm.BlackBoxX) : pitchPixels,
                                   static_cast<int>(gm.BlackBoxY) < rows ? static_cast<int>(gm.BlackBoxY) : rows, grey};
                    if (f->TextureCache) {
                        WriteTextureGlyph(f, bits, cellX, cellY);
                    } else {
                        WriteBitmapGlyph(f, bits, cellY);
                    }
                }
                TrackedFree(buffer);
            }
        }
        s.Advance = static_cast<int16_t>(s.Advance + 2 * e);
        s.Width = static_cast<int16_t>(s.Width + 2 * e);
        s.Height = static_cast<int16_t>(s.Height + 2 * e);
        // A glyph larger than its cell is drawn clipped to the cell.
        if (s.Width > cell) s.Width = static_cast<int16_t>(cell);
        if (s.Height > cell) s.Height = static_cast<int16_t>(cell);
        last = &s;
        if (++f->RingPosition >= f->Capacity) f->RingPosition = 0;
    }
    gdi.PickFont(dc, old);
    gdi.FreeDC(dc);
    return last;
}
