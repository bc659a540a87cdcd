// Drawing and font entries of the public entry layer that the game calls: picture, shape and text
// drawing and font creation, each forwarding to one graphics or font function. Called by the game.
#pragma once

#include <cstdint>

int Api_DrawImage(int x, int y, int graph, int transparent);
int Api_DrawImageStretched(int x1, int y1, int x2, int y2, int graph, int transparent);
int Api_DrawImageMirrored(int x, int y, int graph, int transparent);
int Api_DrawImageRotated(int x, int y, double scale, double angle, int graph, int transparent, int turn);
int Api_DrawImageRotatedPivot(int x, int y, int pivotX, int pivotY, double scale, double angle, int graph,
                              int transparent, int turn);
int Api_DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
int Api_DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill);

int Api_CreateFontToHandle(const char* face, int size, int thickness, int type, int charset, int edge, int italic,
                           int slot, int check);
int Api_DrawTextWithFont(int x, int y, const char* text, uint32_t colour, int font, uint32_t edgeColour, int vertical);
int Api_DrawFormatTextWithFont(int x, int y, uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int Api_DrawFormatTextDefaultFont(int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int Api_MeasureStringWithFont(const char* text, int length, int font, int vertical);
int Api_MeasureFormatStringWithFont(int font, const char* format, ...) __attribute__((format(printf, 2, 3)));
