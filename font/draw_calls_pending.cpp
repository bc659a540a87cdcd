// Stands in for the draw front ends until they are merged.
#include "font/draw_calls_pending.h"

int FillGraphColor(HandleValue, int, int, int, int) { return 0; }
int DrawImageClipped(int, int, int, int, int, int, HandleValue, int, int) { return -1; }
int DrawImageQuad(float, float, float, float, float, float, float, float, HandleValue, int) { return -1; }
int DrawImageRegionStretched(int, int, int, int, int, int, int, int, HandleValue, int) { return -1; }
