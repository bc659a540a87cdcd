// The public entry layer of the text and font services: each Api_ function forwards its arguments to
// one font or string function and returns its result; the formatted forms format into a buffer of
// 1024 bytes first. Called by the game.
#pragma once

#include <cstdint>

#include "base/handle.h"

int Api_DrawTextWithFont(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                         int vertical);
int Api_DrawFormatTextDefaultFont(int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int Api_DrawFormatTextWithFont(int x, int y, uint32_t colour, HandleValue font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
HandleValue Api_CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charsetIndex,
                                   int edgeSize, int italic, int slot, int checkNumber);
int Api_MeasureStringWithFont(const char* text, int length, HandleValue font, int vertical);
int Api_MeasureFormatStringWithFont(HandleValue font, const char* format, ...) __attribute__((format(printf, 2, 3)));
