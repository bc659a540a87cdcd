// Public entry layer of the graphics services; see api_graphics.h. The drawing, loading and text
// entries join this file with their components.
#include "api/api_graphics.h"

#include "graphics/device/backends.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"

// Each entry below returns exactly what its graphics function returns, with the arguments in the
// same order. The entry adds no range or handle checks, so the callee's rules on invalid input are
// the only ones that apply.
const PixelFormatDesc* Api_GetScreenPixelFormat() { return GetScreenPixelFormat(); }
uint32_t Api_GetColorValue(int r, int g, int b) { return GetColorValue(r, g, b); }
int Api_SetColorDataFromMasks(ColorData* out, int bitDepth, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha) {
    return SetColorDataFromMasks(out, bitDepth, red, green, blue, alpha);
}
// The out structure is passed through as given, so the caller owns it and it must be valid for the
// call.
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
// The counts, piece sizes and handles buffer go through untouched, and nothing here compares
// columns times rows with count. The buffer the caller passes must hold whatever
// LoadSplitGraphFile stores into it.
int Api_LoadSplitGraphFile(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                           int* handles, int keep2D) {
    return LoadSplitGraphFile(fileName, count, columns, rows, pieceWidth, pieceHeight, handles, keep2D);
}
int Api_DrawImage(int x, int y, int graph, int transparent) { return DrawImage(x, y, graph, transparent); }
int Api_DrawImageStretched(int x1, int y1, int x2, int y2, int graph, int transparent) {
    return DrawImageStretched(x1, y1, x2, y2, graph, transparent);
}
// Scale and angle are forwarded as doubles with no conversion or rounding. The turn argument goes
// through as an int, as it does for the pivot form.
int Api_DrawImageRotated(int x, int y, double scale, double angle, int graph, int transparent, int turn) {
    return DrawImageRotated(x, y, scale, angle, graph, transparent, turn);
}
int Api_DrawImageRotatedPivot(int x, int y, int pivotX, int pivotY, double scale, double angle, int graph,
                              int transparent, int turn) {
    return DrawImageRotatedPivot(x, y, pivotX, pivotY, scale, angle, graph, transparent, turn);
}
int Api_DrawImageMirrored(int x, int y, int graph, int transparent) {
    return DrawImageMirrored(x, y, graph, transparent);
}
// The colour is the packed uint32_t form, such as a value from Api_GetColorValue. The fill flag is
// passed on unchanged.
int Api_DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
    return DrawRectangle(x1, y1, x2, y2, colour, fill);
}
int Api_DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill) {
    return DrawCircleShape(x, y, radius, colour, fill);
}
