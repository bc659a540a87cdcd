// Font entry points the on-screen log calls. They stand in until the font subsystem is built;
// see font_pending.cpp.
#pragma once

int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize,
                       int italic, int slot, int checkNumber);
int ReleaseFontHandle(int font);
int SetFontLostNotify(int font, int* lostFlag);
int DrawTextWithFont(int x, int y, const char* text, int color, int font, int edgeColor, int vertical);
// Width in pixels of the first length bytes of text; -1 on failure.
int MeasureStringWithFont(const char* text, int length, int font);
// Lead byte of a two-byte character under the character set (1 Shift-JIS, 2 code page 949).
int IsDoubleByteLead(unsigned char c, int charSet);
