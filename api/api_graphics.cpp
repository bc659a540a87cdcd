// Public entry layer of the graphics services; see api_graphics.h. The drawing, loading and text
// entries join this file with their components.
#include "api/api_graphics.h"

#include "graphics/backends.h"
#include "graphics/draw_state.h"
#include "graphics/graph_load.h"
#include "graphics/present.h"
#include "graphics/queries.h"
#include "graphics/screen.h"

const PixelFormatDesc* Api_GetScreenPixelFormat() { return GetScreenPixelFormat(); }
uint32_t Api_GetColorValue(int r, int g, int b) { return GetColorValue(r, g, b); }
int Api_SetColorDataFromMasks(ColorData* out, int bitDepth, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha) {
    return SetColorDataFromMasks(out, bitDepth, red, green, blue, alpha);
}
int Api_SetRgbPixelFormat(PixelFormatDesc* out, int bitCount, uint32_t red, uint32_t green, uint32_t blue,
                          uint32_t alpha) {
    return SetRgbPixelFormat(out, bitCount, red, green, blue, alpha);
}
int Api_FlipBackScreen() { return FlipBackScreen(); }
int Api_ClearDrawTarget() { return ClearDrawTarget(); }
int Api_SetBlendMode(int mode, int parameter) { return SetBlendMode(mode, parameter); }
int Api_SetDrawBrightness(int r, int g, int b) { return SetDrawBrightness(r, g, b); }
int Api_SetDrawTarget(int target) { return SetDrawTarget(target); }
int Api_LoadGraphFile(const char* fileName, int keep2D) { return LoadGraphFile(fileName, keep2D); }
int Api_LoadSplitGraphFile(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                           int* handles, int keep2D) {
    return LoadSplitGraphFile(fileName, count, columns, rows, pieceWidth, pieceHeight, handles, keep2D);
}
