// Drawing calls the text code needs from the draw front ends, which are being
// built beside it; their stand-ins are in draw_calls_pending.cpp.
#pragma once

#include "base/handle.h"

int FillGraphColor(HandleValue graph, int r, int g, int b, int a);
int DrawImageClipped(int x, int y, int srcX, int srcY, int width, int height, HandleValue graph, int transparent,
                     int turn);
int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, HandleValue graph,
                  int transparent);
int DrawImageRegionStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth, int srcHeight,
                             HandleValue graph, int transparent);
