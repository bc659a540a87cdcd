// String drawing and measuring: RenderGlyphString, the one routine that walks a Shift-JIS string
// through a font's glyph cache and measures it or draws it (texture road through the draw front ends,
// bitmap road by copying glyph pixels into a MEMIMG), horizontally or vertically; the drawing entry
// DrawTextWithFont, the font queries and the lead-byte test. State: the static character list.
// Called by the text backends, the on-screen log, text input and the entry layer.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"

struct MEMIMG;

struct GlyphStringSize {
    int Width, Height;
};

// draw 0 measures, 1 draws. Returns the total advance (the pen truncated), 0 for a null or empty
// string, -1 on failure.
int RenderGlyphString(int draw, int x, int y, int scaleFlag, double xScale, double yScale, const char* text,
                      uint32_t colour, MEMIMG* target, const RECT* clip, int transparent, HandleValue font,
                      uint32_t edgeColour, int length, int vertical, GlyphStringSize* size);
int MeasureStringWithFont(const char* text, int length, HandleValue font, int vertical = 0);
int DrawTextWithFont(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                     int vertical);
int DrawTextDefaultFont(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour);
int GetFontInfo(char* face, int* size, int* thickness, HandleValue font);
HandleValue GetDefaultFontHandle();
int CheckFontHandle(HandleValue font);
int GetFontSize(HandleValue font);
// A pixel of an edged anti-aliased glyph: body level (low four bits of s) and edge level (high four)
// mixed between the text and edge colours, 5-6-5 channels (wide false) or 8-8-8, alpha at alphaShift.
uint32_t MixBodyAndEdge(int s, uint32_t colour, uint32_t edge, bool wide, int alphaShift);
// Lead byte of a two-byte character: charset index 2 any byte from 0x80, else the Shift-JIS ranges.
int IsDoubleByteLead(unsigned char byte, int charsetIndex);
