// The public entry layer of the graphics services: each Api_ function forwards its arguments to one
// graphics function and returns its result. Called by the game and, for the pixel-format helpers,
// by the library itself.
#pragma once

#include <cstdint>

#include "graphics/device/display_driver.h"
#include "image/color_data.h"

const PixelFormatDesc* Api_GetScreenPixelFormat();
uint32_t Api_GetColorValue(int r, int g, int b);
int Api_SetColorDataFromMasks(ColorData* out, int bitDepth, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha);
int Api_SetRgbPixelFormat(PixelFormatDesc* out, int bitCount, uint32_t red, uint32_t green, uint32_t blue,
                          uint32_t alpha);
int Api_FlipBackScreen();
int Api_ClearDrawTarget();
int Api_SetBlendMode(int mode, int parameter);
int Api_SetDrawBrightness(int r, int g, int b);
int Api_SetDrawTarget(int target);
int Api_LoadGraphFile(const char* fileName, int keep2D);
int Api_LoadSplitGraphFile(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                           int* handles, int keep2D);
int Api_DrawImage(int x, int y, int graph, int transparent);
int Api_DrawImageStretched(int x1, int y1, int x2, int y2, int graph, int transparent);
int Api_DrawImageRotated(int x, int y, double scale, double angle, int graph, int transparent, int turn);
int Api_DrawImageRotatedPivot(int x, int y, int pivotX, int pivotY, double scale, double angle, int graph,
                              int transparent, int turn);
int Api_DrawImageMirrored(int x, int y, int graph, int transparent);
int Api_DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
int Api_DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill);
