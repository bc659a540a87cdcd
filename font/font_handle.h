// Font handles (HandleKind 4): the font table and its state block g_FontManager, the per-handle
// record FontData with its glyph cache records, creation with its face and charset fallbacks and the
// choice between the texture and the bitmap glyph cache, release, the default font, the re-creation
// of every font after a device loss, and the small setters.
// Called by the graph manager's start and end, the restore sequence, the screen-mode change, the
// on-screen log, string drawing and the entry layer.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "image/color_data.h"

constexpr int kFontSlots = 40;
constexpr int kGlyphSlotCount = 2025;
constexpr int kGlyphCapacityLimit = 2024;
constexpr int kGlyphCodeCount = 65536;
constexpr int kFontFaceSize = 256;
constexpr int kDefaultFaceSize = 128;

// Font type bits.
constexpr int kFontTypeEdge = 1;
constexpr int kFontTypeAntialias = 2;

struct GlyphMapEntry;

// One slot of a font's glyph cache.
struct GlyphCacheEntry {
    int16_t InUse;
    int16_t OffsetX;   // left edge relative to the pen
    int16_t OffsetY;   // top edge below the top of the line
    int16_t Advance;
    int32_t SlotIndex; // decides the slot's cell in the cache
    int16_t Width;     // 0 for blank characters (2e for edged fonts)
    int16_t Height;
    GlyphMapEntry* Map;  // the code-map cell that points here
};

// One cell of the code map, indexed by the 16-bit character code.
struct GlyphMapEntry {
    int32_t Cached;
    GlyphCacheEntry* Glyph;
};

struct FontData {
    int CheckId;
    int* LostNotify;  // receives 1 when the handle is deleted
    GlyphCacheEntry Glyphs[kGlyphSlotCount];
    GlyphMapEntry CodeMap[kGlyphCodeCount];
    int RingPosition;  // next slot to fill
    int Capacity;      // usable glyph slots, at most 2024
    uint8_t* CacheBitmap;  // bitmap cache only
    int CacheBitmapPitch;
    int CacheBitmapBits;  // 1 for font type 0, else 8
    char FaceName[kFontFaceSize];  // empty when the default face was used
    int Thickness;  // GDI weight / 100
    int Size;       // character height passed to GDI
    int CellHeight;
    int Italic;
    int CharSpacing;
    int CellSize;  // side of one square cache cell
    void* GdiFont;
    int FontType;
    int CharsetIndex;
    int EdgeSize;
    int CacheWidth, CacheHeight;
    int GlyphsPerColumn;
    HandleValue DrawSurface;  // 2D surface the 2D backend composes blended text in, or -1
    int DrawSurfaceLost;
    HandleValue CacheGraph;  // texture cache, or -1
    HandleValue EdgeGraph;   // right half of the cache graph (edged fonts), or -1
    int CacheGraphLost;
    GraphImage GlyphImage;  // 16-bit scratch image a glyph reaches the cache graph through
    int TextureCache;
};

struct FontManager {
    FontData* Fonts[kFontSlots];
    int NextCheck;
    int TextureCacheRefused;  // nothing sets it
    int GlyphCacheSize;       // glyphs per cache, 0 automatic; nothing sets it
    HandleValue DefaultFont;
    char DefaultFace[kDefaultFaceSize];
    int DefaultSize;
    int DefaultThickness;
    int DefaultFontType;
    int DefaultCharsetIndex;
    int DefaultEdgeSize;
    int DefaultItalic;
    int DefaultCharSpacing;
};
extern FontManager g_FontManager;

// GDI character sets by charset index.
extern const int FontCharsetTable[3];

HandleValue CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                               int italic, int slot, int checkNumber);
int ReleaseFontHandle(HandleValue font);
int SetFontLostNotify(HandleValue font, int* notify);
int SetFontCharSpacing(int spacing, HandleValue font);
int SetDefaultFontSize(int size, int thickness);
FontData* GetFontData(HandleValue font);
int SyncDefaultFont();
int StartupFontSystem();
int ShutdownFontSystem();
int RebuildAllFonts();
int InitFontManager();

// Cache geometry, fixed at creation from the text metrics. A cell below 1 pixel or beyond the int
// range comes back as all zeros.
struct FontCellGeometry {
    int CellWidth, CellHeight, CellSize;
};
FontCellGeometry ComputeFontCellGeometry(int maxCharWidth, int height, int edgeSize);
struct GlyphCacheGeometry {
    int Width, Height, Capacity, GlyphsPerColumn, Pitch;
};
// cacheSize 0: automatic. Pitch is 0 for a texture cache. A cache that cannot be sized in an int
// (its sides, or the bitmap's bytes), or a cell of 0, comes back as all zeros: capacity 0.
GlyphCacheGeometry ComputeTextureCacheGeometry(int cellSize, int cacheSize);
GlyphCacheGeometry ComputeBitmapCacheGeometry(int cellSize, int cacheSize, int bitsPerPixel);

// 1 when the graph is a font's glyph cache or its edge half.
int IsGlyphCacheGraph(HandleValue graph);
// True while DirectDraw is in use but its object is not made yet: fonts cannot be made or drawn.
bool FontsWaitForDirectDraw();
