// The glyph cache of a font handle: characters split from Shift-JIS strings into 3-byte records,
// glyphs fetched from GDI once (1-bit, or 17 grey levels), their edges built, and written into the
// font's 1- or 8-bit cache bitmap or, through the 16-bit glyph image, into its cache graph; slots
// reused round-robin, the 65536-cell code map, and the (re)creation of the cache targets.
// State: the glyph records inside each FontData (font_handle.h) and the static working lists.
// Called by font creation, string drawing and the two text backends.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "font/font_handle.h"

// A character as its bytes in string order, zero-padded.
struct GlyphCharRecord {
    uint8_t Bytes[3];
};
static_assert(sizeof(GlyphCharRecord) == 3, "a character record is 3 bytes");

// Map index of a character (its first two bytes, little-endian) and the code GDI is given.
inline int GlyphMapIndex(const GlyphCharRecord& r) { return r.Bytes[0] | (r.Bytes[1] << 8); }
uint32_t GlyphGdiCode(const GlyphCharRecord& r, int charsetIndex);
// Space and the full-width space draw no pixels.
bool IsBlankGlyphChar(const GlyphCharRecord& r);
// Cell position of a slot in the cache.
void GlyphCellPosition(const FontData* font, int slotIndex, int* x, int* y);

int ClearGlyphCache(HandleValue font);
int PrepareGlyphCacheTarget(HandleValue font);
int PrepareStringGlyphs(HandleValue font, const char* text, int length, GlyphCharRecord* records, int* count);
GlyphCacheEntry* RenderGlyphsToCache(int count, const GlyphCharRecord* records, HandleValue font);
