// Font handles: the font table (g_FontManager), creation with its fallbacks, release, the default
// font and the re-creation of every font after a device loss. See font_handle.h.
#include "font/font_handle.h"

#include <climits>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "font/font_gdi.h"
#include "font/glyph_cache.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"

// A null pointer marks a free slot; CreateFontToHandle takes the lowest free index when no slot is
// asked for.
FontManager g_FontManager;
// Indexed by a font's CharsetIndex, 0 to 2; CharsetOf checks the range before reading.
const int FontCharsetTable[3] = {kCharsetDefault, kCharsetShiftJis, kCharsetHangeul};

// The face that an empty face name stands for.
static const char kDefaultFace[] = "ＭＳ ゴシック";

bool FontsWaitForDirectDraw() { return IsDirectDrawUsed() && GetDirectDrawObject() == nullptr; }

// A handle resolves only when its kind, its slot range and its check value all match the stored
// record, so a handle kept after its font was released and the slot refilled under another check
// yields null.
FontData* GetFontData(HandleValue font) {
    const int slot = HandleSlotIfValid(font, HANDLE_KIND_FONT, kFontSlots);
    if (slot < 0) return nullptr;
    FontData* f = g_FontManager.Fonts[slot];
    if (f == nullptr || f->CheckId != HandleCheck(font)) return nullptr;
    return f;
}

// Graph -1 is refused first because fonts without a texture cache hold -1 in both fields and would
// otherwise match it.
int IsGlyphCacheGraph(HandleValue graph) {
    for (const FontData* f : g_FontManager.Fonts) {
        if (f != nullptr && graph != -1 && (f->CacheGraph == graph || f->EdgeGraph == graph)) return 1;
    }
    return 0;
}

// Sizes are worked out in 64 bits and refused where they leave the int range: an edge or a face near
// it must not wrap into a small, a zero or a negative cell, nor into a small cache.
static bool FitsInt(int64_t value) { return value >= 0 && value <= INT_MAX; }

// The width is the widest character plus a 2-pixel margin and both edges, rounded up to a multiple
// of 8; the height gets both edges and is made even. Example: width 9, height 17, edge 2 gives (9
// + 2 + 4 + 7) / 8 * 8 = 16 and 21 raised to 22, so CellSize is 22. A zeroed result later makes
// both cache geometries come back with capacity 0.
FontCellGeometry ComputeFontCellGeometry(int maxCharWidth, int height, int edgeSize) {
    FontCellGeometry g{};
    const int64_t width = (int64_t{maxCharWidth} + 2 + 2 * int64_t{edgeSize} + 7) / 8 * 8;
    int64_t high = int64_t{height} + 2 * int64_t{edgeSize};
    if (high % 2 != 0) high++;
    const int64_t cell = width > high ? width : high;
    if (cell < 1 || !FitsInt(width) || !FitsInt(high)) return g;
    g.CellWidth = static_cast<int>(width);
    g.CellHeight = static_cast<int>(high);
    g.CellSize = static_cast<int>(cell);
    return g;
}

// A side of the texture cache doubles no further than this: the cache graph of an edged font, twice
// as wide, still has an int width.
constexpr int kMaxTextureCacheSide = 1 << 29;

GlyphCacheGeometry ComputeTextureCacheGeometry(int cellSize, int cacheSize) {
    GlyphCacheGeometry g{};
    if (cellSize < 1) return g;
    // Automatic size starts at 512 x 512 and doubles the smaller side, width on a tie, until 10
    // cells fit. Example: cell 200 gives 2 x 2 = 4, then 1024 x 512 gives 5 x 2 = 10, so capacity
    // is 10 with 2 glyphs per column.
    int width = 512, height = 512;
    if (cacheSize == 0) {
        while ((width / cellSize) * (height / cellSize) < 10) {
            int& side = width <= height ? width : height;
            if (side >= kMaxTextureCacheSide) return g;
            side *= 2;
        }
    } else {
        // Root is the integer square root of cacheSize, and the side is the smallest power of two
        // from 8 that holds root + 1 cells. Example: cacheSize 100 and cell 16 give root 10 and
        // 176 wanted, so side 256 and capacity 256, which can exceed the size asked for.
        int root = 0;
        while (int64_t{root + 1} * (root + 1) <= cacheSize) ++root;
        const int64_t wanted = int64_t{root + 1} * cellSize;
        int side = 8;
        while (side < wanted) {
            if (side >= kMaxTextureCacheSide) return g;
            side *= 2;
        }
        width = height = side;
    }
    const int64_t capacity = int64_t{width / cellSize} * (height / cellSize);
    g.Width = width;
    g.Height = height;
    // The cap of 2024 is one below kGlyphSlotCount because ClearGlyphCache writes a -1 sentinel
    // into Glyphs[Capacity].
    g.Capacity = capacity < kGlyphCapacityLimit ? static_cast<int>(capacity) : kGlyphCapacityLimit;
    g.GlyphsPerColumn = height / cellSize;
    return g;
}

// A bitmap cache is a single column of cells. Automatic capacity is 0x50000 divided by the cell
// area, at least 20. Example: cell 16 at 1 bit gives 1280 glyphs, height 20480, pitch 2 and 40960
// bytes; cell 200 at 8 bits gives 8, raised to 20, so height 4000 and pitch 200.
GlyphCacheGeometry ComputeBitmapCacheGeometry(int cellSize, int cacheSize, int bitsPerPixel) {
    GlyphCacheGeometry g{};
    if (cellSize < 1) return g;
    int64_t capacity = cacheSize;
    if (capacity == 0) {
        capacity = 0x50000 / (int64_t{cellSize} * cellSize);
        if (capacity < 20) capacity = 20;
    }
    if (capacity > kGlyphCapacityLimit) capacity = kGlyphCapacityLimit;
    const int64_t height = capacity * cellSize;
    const int64_t pitch = (int64_t{bitsPerPixel} * cellSize + 7) / 8;
    if (!FitsInt(height) || !FitsInt(pitch * height)) return g;
    g.Capacity = static_cast<int>(capacity);
    g.Width = cellSize;
    g.Height = static_cast<int>(height);
    g.GlyphsPerColumn = static_cast<int>(capacity);
    g.Pitch = static_cast<int>(pitch);
    return g;
}

namespace {

// The two 16-bit texture formats the texture cache draws from: 4-4-4-4 with alpha, 1-5-5-5 with
// alpha test.
bool TextureFormatsFit() {
    const ColorData* a = GetTextureColorDataByFlags(1, 0, 0, 0);
    const ColorData* t = GetTextureColorDataByFlags(0, 1, 0, 0);
    if (a == nullptr || t == nullptr) return false;
    // WriteTextureGlyph packs texels from these formats' masks and widths, so any other layout
    // refuses the texture cache.
    const bool alpha4 = a->ColorBitDepth == 16 && a->AW == 4 && a->RW == 4 && a->GW == 4 && a->BW == 4;
    const bool alpha1 = t->ColorBitDepth == 16 && t->AW == 1 && t->RW == 5 && t->GW == 5 && t->BW == 5;
    return alpha4 && alpha1;
}

bool TextureCacheWanted() {
    // TextureCacheRefused is never set, so the choice rests on 3D drawing, Direct3D, a hardware
    // screen and the two formats.
    return g_FontManager.TextureCacheRefused == 0 && g_DrawState.Use3D == 1 && g_GraphManager.Direct3DUsable == 1 &&
           g_ScreenState.SoftwareScreen == 0 && TextureFormatsFit();
}

int CharsetOf(int charsetIndex) {
    // An index outside the table would read past it; such a font asks for the default charset.
    if (charsetIndex < 0 || charsetIndex > 2) return kCharsetDefault;
    return FontCharsetTable[charsetIndex];
}

// The GDI font with the fallbacks of a named and of the default face; null when none can be made.
void* MakeGdiFont(const FontData& f, const char* face) {
    const FontGdi& gdi = g_FontGdi;
    // Thickness is kept in hundreds: the default 6 gives weight 600.
    const int weight = f.Thickness * 100;
    const int charset = CharsetOf(f.CharsetIndex);
    void* font = nullptr;
    // A named face tries the requested charset, then the default charset, then Shift-JIS, and
    // never falls back to another face.
    if (face != nullptr && face[0] != '\0') {
        font = gdi.MakeFont(f.Size, weight, f.Italic, charset, face);
        if (font == nullptr) font = gdi.MakeFont(f.Size, weight, f.Italic, kCharsetDefault, face);
        if (font == nullptr) font = gdi.MakeFont(f.Size, weight, f.Italic, kCharsetShiftJis, face);
        if (font == nullptr) AddLogText("指定のフォントの作成に失敗しました\n");
        return font;
    }
    // With no face name: the default face in the requested charset, then upright in the default
    // charset, then no face name at all, leaving GDI to choose any face of that height.
    font = gdi.MakeFont(f.Size, weight, f.Italic, charset, kDefaultFace);
    if (font == nullptr) font = gdi.MakeFont(f.Size, weight, 0, kCharsetDefault, kDefaultFace);
    if (font == nullptr) font = gdi.MakeFont(f.Size, weight, 0, kCharsetDefault, nullptr);
    if (font == nullptr) AddLogText("フォントの作成に失敗しました\n");
    return font;
}

// Reads the text metrics of font into the record's cell geometry; -1 when no DC can be had.
int ReadCellGeometry(FontData* f, void* font) {
    const FontGdi& gdi = g_FontGdi;
    void* dc = gdi.MakeDC();
    if (dc == nullptr) return AddLogText("ＤＣの取得に失敗しました\n");
    // The font must be selected for the text metrics to describe it, and the previous object goes
    // back before the DC is freed.
    void* old = gdi.PickFont(dc, font);
    FontTextMetrics tm{};
    const int read = gdi.ReadTextMetrics(dc, &tm);
    if (old != nullptr) gdi.PickFont(dc, old);
    gdi.FreeDC(dc);
    // A failed selection fails even if metrics were read, since they would describe the DC's own
    // font rather than this one.
    if (old == nullptr || read != 0) return AddLogText("ＤＣの取得に失敗しました\n");
    // Only edged fonts reserve room for the edge; the EdgeSize of a font without the edge bit is
    // ignored.
    const int edge = (f->FontType & kFontTypeEdge) ? f->EdgeSize : 0;
    // A negative edge would put glyphs before their cell and give them negative sizes: it gets no
    // cell, so the cache refuses the font.
    const FontCellGeometry g =
        edge < 0 ? FontCellGeometry{} : ComputeFontCellGeometry(tm.MaxCharWidth, tm.Height, edge);
    // The cell width serves only to choose CellSize and is not kept.
    f->CellHeight = g.CellHeight;
    f->CellSize = g.CellSize;
    return 0;
}

// The texture cache: its graph and the 16-bit glyph image. 1 when the font fell back to the bitmap
// cache, 0 when the texture cache is ready, -1 on failure.
int SetUpTextureCache(FontData* f, HandleValue handle) {
    const GlyphCacheGeometry g = ComputeTextureCacheGeometry(f->CellSize, g_FontManager.GlyphCacheSize);
    f->CacheWidth = g.Width;
    f->CacheHeight = g.Height;
    f->Capacity = g.Capacity;
    f->GlyphsPerColumn = g.GlyphsPerColumn;
    // CacheGraphLost 1 makes PrepareGlyphCacheTarget create the cache graph; a capacity of 0
    // leaves it 0, so no graph is made.
    f->CacheGraphLost = g.Capacity > 0 ? 1 : 0;
    // On failure TextureCache is cleared and 1 returned, so CreateFontToHandle goes on to set up
    // the bitmap cache instead.
    if (g.Capacity == 0 || PrepareGlyphCacheTarget(handle) != 0) {
        AddLogText("テクスチャ文字キャッシュの作成に失敗しました\n");
        f->TextureCache = 0;
        return 1;
    }
    const bool antialias = (f->FontType & kFontTypeAntialias) != 0;
    const bool edged = (f->FontType & kFontTypeEdge) != 0;
    // Antialiased fonts need the 4-bit alpha format for their 17 grey levels; the others use the
    // alpha-test format. TextureCacheWanted confirmed both exist.
    const ColorData* format = antialias ? GetTextureColorDataByFlags(1, 0, 0, 0) : GetTextureColorDataByFlags(0, 1, 0, 0);
    GraphImage& image = f->GlyphImage;
    image.Format = *format;
    // Edged fonts keep the body in the left half and the edge in the right, each a cell wide and 2
    // * EdgeSize taller. Example: cell 22, edge 2, 2 bytes per pixel gives 44 x 26, pitch 88 and
    // 2288 bytes.
    const int64_t width = edged ? int64_t{f->CellSize} * 2 : f->CellSize;
    const int64_t height = edged ? int64_t{f->CellSize} + 2 * int64_t{f->EdgeSize} : f->CellSize;
    const int64_t bytes = width * height * format->PixelByte;
    if (!FitsInt(width * format->PixelByte) || !FitsInt(height) || !FitsInt(bytes)) {
        return AddLogText("文字キャッシュ処理用メモリの確保に失敗しました\n");
    }
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Pitch = image.Width * format->PixelByte;
    image.Pixels = LibraryCalloc(static_cast<int>(bytes));
    if (image.Pixels == nullptr) return AddLogText("文字キャッシュ処理用メモリの確保に失敗しました\n");
    return 0;
}

int SetUpBitmapCache(FontData* f, HandleValue handle) {
    // Type 0 stores 1 bit per pixel; every other type stores one byte per pixel, as
    // WriteBitmapGlyph expects.
    f->CacheBitmapBits = f->FontType == 0 ? 1 : 8;
    const GlyphCacheGeometry g =
        ComputeBitmapCacheGeometry(f->CellSize, g_FontManager.GlyphCacheSize, f->CacheBitmapBits);
    f->Capacity = g.Capacity;
    f->CacheWidth = g.Width;
    f->CacheHeight = g.Height;
    f->GlyphsPerColumn = g.GlyphsPerColumn;
    f->CacheBitmapPitch = g.Pitch;
    // A cache that cannot be sized in an int has no memory to be had either.
    if (g.Capacity > 0) f->CacheBitmap = static_cast<uint8_t*>(LibraryAlloc(g.Pitch * g.Height));
    if (f->CacheBitmap == nullptr) {
        return AddLogText("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    }
    // DrawSurfaceLost 1 makes PrepareGlyphCacheTarget create the screen-sized 2D draw surface.
    f->DrawSurfaceLost = 1;
    if (PrepareGlyphCacheTarget(handle) != 0) return AddLogText("フォント用描画スクリーンの作成に失敗しました\n");
    return 0;
}

}  // namespace

HandleValue CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                               int italic, int slot, int checkNumber) {
    FontManager& m = g_FontManager;
    if (FontsWaitForDirectDraw()) return -1;
    if (fontType == -1) fontType = 0;
    // This runs before edge -1 becomes 1, so the default edge never sets the edge bit; only an
    // edge of 2 or more does.
    if (edgeSize > 1) fontType |= kFontTypeEdge;
    if (size == -1) size = 16;
    if (thickness == -1) thickness = 6;
    if (edgeSize == -1) edgeSize = 1;
    // Code page 949 selects charset index 2, any other index 1.
    if (charsetIndex == -1) charsetIndex = g_FontGdi.OemCodePage() == 949 ? 2 : 1;

    if (slot == -1) {
        for (int i = 0; i < kFontSlots; ++i) {
            if (m.Fonts[i] == nullptr) {
                slot = i;
                break;
            }
        }
        if (slot == -1) return AddLogTextF("作成できるフォントハンドル数 %d の限界を超えました", kFontSlots);
    } else if (slot < 0 || slot >= kFontSlots || m.Fonts[slot] != nullptr) {
        return -1;
    }

    auto* f = static_cast<FontData*>(LibraryAlloc(sizeof(FontData)));
    if (f == nullptr) return AddLogText("フォント管理用メモリ領域の確保に失敗しました\n");
    // The record is zeroed and its graphs set to -1 before it enters the table, so a failure below
    // can go through ReleaseFontHandle, which skips every object still unmade.
    MemFill(f, 0, sizeof(FontData));
    f->DrawSurface = -1;
    f->CacheGraph = -1;
    f->EdgeGraph = -1;
    m.Fonts[slot] = f;

    // An 8-bit screen cannot show grey levels, so antialiasing is dropped before the type is
    // stored.
    if (GetScreenColorBitDepth() == 8) fontType &= ~kFontTypeAntialias;
    f->Size = size;
    f->Thickness = thickness;
    f->FontType = fontType;
    f->EdgeSize = edgeSize;
    f->Italic = italic;
    f->CharSpacing = 0;
    f->CharsetIndex = charsetIndex;
    if (checkNumber == -1) {
        f->CheckId = m.NextCheck;
        m.NextCheck = NextHandleCheck(m.NextCheck);
    } else {
        // The given check is masked to fit the handle's check field.
        f->CheckId = checkNumber & kHandleCheckMask;
    }
    const HandleValue handle = MakeHandle(HANDLE_KIND_FONT, slot, f->CheckId);

    if (m.TextureCacheRefused == 0) f->TextureCache = TextureCacheWanted() ? 1 : 0;
    if (face != nullptr) StrCopy(f->FaceName, face);

    // FaceName stays empty when face is null, which SyncDefaultFont compares with DefaultFace.
    void* font = MakeGdiFont(*f, face);
    int failed = font == nullptr ? -1 : 0;
    if (failed == 0 && ReadCellGeometry(f, font) != 0) {
        g_FontGdi.FreeFont(font);
        failed = -1;
    }
    if (failed == 0) {
        f->GdiFont = font;
        int bitmap = 1;
        if (f->TextureCache == 1) {
            bitmap = SetUpTextureCache(f, handle);
            if (bitmap < 0) failed = -1;
        }
        if (failed == 0 && bitmap == 1 && SetUpBitmapCache(f, handle) != 0) failed = -1;
    }
    if (failed != 0) {
        // With CheckId 0, the handle built with check 0 resolves, so the release frees whatever
        // was made so far and empties the slot.
        f->CheckId = 0;
        ReleaseFontHandle(MakeHandle(HANDLE_KIND_FONT, slot, 0));
        return -1;
    }
    // The slots are numbered by the final Capacity, so this follows cache setup.
    ClearGlyphCache(handle);
    f->CharsetIndex = charsetIndex;
    f->LostNotify = nullptr;
    return handle;
}

int ReleaseFontHandle(HandleValue font) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    // The edge graph is released only together with the cache graph. LostNotify receives 1 before
    // the record is freed.
    if (f->GdiFont != nullptr) g_FontGdi.FreeFont(f->GdiFont);
    if (f->CacheBitmap != nullptr) TrackedFree(f->CacheBitmap);
    if (f->DrawSurface != -1) DeleteSurface2D(f->DrawSurface);
    if (f->CacheGraph != -1) {
        ReleaseGraph(f->CacheGraph, 0);
        if (f->EdgeGraph != -1) ReleaseGraph(f->EdgeGraph, 0);
    }
    if (f->GlyphImage.Pixels != nullptr) TrackedFree(f->GlyphImage.Pixels);
    if (f->LostNotify != nullptr) *f->LostNotify = 1;
    g_FontManager.Fonts[HandleSlot(font)] = nullptr;
    TrackedFree(f);
    return 0;
}

int SetFontLostNotify(HandleValue font, int* notify) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    f->LostNotify = notify;
    // The flag is reset on registration, so a later 1 means this handle was deleted since.
    if (notify != nullptr) *notify = 0;
    return 0;
}

int SetFontCharSpacing(int spacing, HandleValue font) {
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    f->CharSpacing = spacing;
    return 0;
}

int SetDefaultFontSize(int size, int thickness) {
    if (FontsWaitForDirectDraw()) return -1;
    g_FontManager.DefaultSize = size == -1 ? 16 : size;
    g_FontManager.DefaultThickness = thickness == -1 ? 6 : thickness;
    SyncDefaultFont();
    return 0;
}

// Every attribute except character spacing is compared; a matching default font is kept, so a
// change to DefaultCharSpacing alone does not reach it.
int SyncDefaultFont() {
    FontManager& m = g_FontManager;
    const FontData* f = GetFontData(m.DefaultFont);
    if (f != nullptr && StrCompare(f->FaceName, m.DefaultFace) == 0 && f->FontType == m.DefaultFontType &&
        f->Size == m.DefaultSize && f->Thickness == m.DefaultThickness && f->CharsetIndex == m.DefaultCharsetIndex &&
        f->EdgeSize == m.DefaultEdgeSize && f->Italic == m.DefaultItalic) {
        return 0;
    }
    ReleaseFontHandle(m.DefaultFont);
    // A font without the edge bit passes edge -1, taking the creation default. If creation fails
    // DefaultFont becomes -1 and the spacing call returns -1.
    m.DefaultFont = CreateFontToHandle(m.DefaultFace, m.DefaultSize, m.DefaultThickness, m.DefaultFontType,
                                       m.DefaultCharsetIndex,
                                       (m.DefaultFontType & kFontTypeEdge) ? m.DefaultEdgeSize : -1, m.DefaultItalic,
                                       -1, -1);
    SetFontCharSpacing(m.DefaultCharSpacing, m.DefaultFont);
    return 0;
}

int StartupFontSystem() {
    FontManager& m = g_FontManager;
    if (FontsWaitForDirectDraw()) return -1;
    AddLogText("フォントの初期化を行います\n");
    PushLogIndent();
    // The default font's attributes are copied before the release loop frees its record; without a
    // default, an empty face and -1 sentinels are used. The Default fields of the manager are not
    // consulted here.
    const FontData* d = GetFontData(m.DefaultFont);
    const bool had = d != nullptr;
    char face[kFontFaceSize] = "";
    int size = 16, thickness = 6, type = -1, charset = -1, edge = -1, italic = 0;
    if (had) {
        StrCopy(face, d->FaceName);
        size = d->Size;
        thickness = d->Thickness;
        type = d->FontType;
        charset = d->CharsetIndex;
        edge = d->EdgeSize;
        italic = d->Italic;
    }
    for (int i = 0; i < kFontSlots; ++i) {
        // Each font's own CheckId is used so the handle resolves and the release succeeds.
        if (m.Fonts[i] != nullptr) ReleaseFontHandle(MakeHandle(HANDLE_KIND_FONT, i, m.Fonts[i]->CheckId));
    }
    m.DefaultFont = CreateFontToHandle(face, size, thickness, type, charset, edge, italic, -1, -1);
    PopLogIndent();
    AddLogText("フォントの初期化は正常に終了しました\n");
    return 0;
}

int InitFontManager() {
    FontManager& m = g_FontManager;
    // DefaultFont -1 means StartupFontSystem finds no default font and makes one from sentinels.
    MemFill(&m, 0, sizeof(m));
    m.DefaultFont = -1;
    m.DefaultSize = 16;
    m.DefaultThickness = 6;
    m.DefaultFontType = 0;
    m.DefaultCharsetIndex = 1;
    m.DefaultEdgeSize = 1;
    m.DefaultItalic = 0;
    m.DefaultCharSpacing = 0;
    return StartupFontSystem();
}

int ShutdownFontSystem() {
    // Startup releases every font and remakes the default, which is then released too, leaving
    // every slot free.
    StartupFontSystem();
    ReleaseFontHandle(g_FontManager.DefaultFont);
    g_FontManager.DefaultFont = -1;
    return 0;
}

int RebuildAllFonts() {
    FontManager& m = g_FontManager;
    for (int i = 0; i < kFontSlots; ++i) {
        const FontData* f = m.Fonts[i];
        if (f == nullptr) continue;
        // Attributes are copied before release frees the record. Each font is remade in its slot
        // with its old check, so handles callers hold stay valid and only the glyph cache starts
        // empty; a failed re-creation leaves the slot empty and the spacing call returns -1.
        char face[kFontFaceSize];
        StrCopy(face, f->FaceName);
        const int size = f->Size, thickness = f->Thickness, type = f->FontType, charset = f->CharsetIndex,
                  edge = f->EdgeSize, italic = f->Italic, spacing = f->CharSpacing, check = f->CheckId;
        ReleaseFontHandle(MakeHandle(HANDLE_KIND_FONT, i, check));
        const HandleValue again = CreateFontToHandle(face, size, thickness, type, charset, edge, italic, i, check);
        SetFontCharSpacing(spacing, again);
    }
    return 0;
}
