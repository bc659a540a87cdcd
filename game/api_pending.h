// Drawing and font entries of the public entry layer that the game calls: picture, shape and text
// drawing and font creation, each forwarding to one graphics or font function. Called by the game.
#pragma once

#include <cstdint>

#include "api/api_graphics.h"

int Api_CreateFontToHandle(const char* face, int size, int thickness, int type, int charset, int edge, int italic,
                           int slot, int check);
int Api_DrawTextWithFont(int x, int y, const char* text, uint32_t colour, int font, uint32_t edgeColour, int vertical);
int Api_DrawFormatTextWithFont(int x, int y, uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int Api_DrawFormatTextDefaultFont(int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int Api_MeasureStringWithFont(const char* text, int length, int font, int vertical);
int Api_MeasureFormatStringWithFont(int font, const char* format, ...) __attribute__((format(printf, 2, 3)));
