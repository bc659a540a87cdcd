// The draw front ends: every drawing operation the entry layer and the library call (graphs at a
// point, stretched, rotated, mirrored, clipped, on four corners or through a vertex list; boxes,
// circles and thick lines; filling graphs; clearing the target). Each checks its arguments and the
// draw state, waits while the window is inactive, keeps movie graphs current, chooses the Direct3D or
// the 2D-surface backend, brackets the call for the mask screen and for subtraction on Direct3D,
// and shows what it drew on a software front screen. Keeps no state (reads g_DrawState).
// Called by the entry layer, fonts, the on-screen log and start-up.
#pragma once

#include <cstdint>

#include "base/wintypes.h"

// A vertex of DrawVertexList: position, texture coordinates and colour (bytes blue, green, red, alpha).
struct DrawVertex {
    float x, y, u, v;
    uint8_t b, g, r, a;
};
static_assert(sizeof(DrawVertex) == 20, "draw vertex layout");

// Vertex-list kinds and the graph value that draws without a texture.
enum { VERTEX_LIST = 4, VERTEX_STRIP = 5, VERTEX_FAN = 6 };
constexpr int kNoTextureGraph = -5;

int DrawImage(int x, int y, int graph, int transparent);
int DrawImageStretched(int x1, int y1, int x2, int y2, int graph, int transparent);
int DrawImageStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent);
int DrawImageRotated(int x, int y, double scale, double angle, int graph, int transparent, int turn);
int DrawImageRotatedF(float x, float y, double scale, double angle, int graph, int transparent, int turn);
int DrawImageRotatedPivot(int x, int y, int pivotX, int pivotY, double scale, double angle, int graph,
                          int transparent, int turn);
int DrawImageMirrored(int x, int y, int graph, int transparent);
// Corners: where the graph's top-left, top-right, bottom-right and bottom-left go.
int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                  int transparent);
int DrawImageClipped(int x, int y, int srcX, int srcY, int width, int height, int graph, int transparent, int turn);
int DrawImageRegionStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth, int srcHeight,
                             int graph, int transparent);
int DrawVertexList(const DrawVertex* vertices, int count, int kind, int graph, int transparent);
int DrawThickLine(int x1, int y1, int x2, int y2, uint32_t colour, int thickness);
int FillGraphColor(int graph, int r, int g, int b, int a);
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
int FillBox(int x1, int y1, int x2, int y2, uint32_t colour);
int FrameBox(int x1, int y1, int x2, int y2, uint32_t colour);
int DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill);
// Fills the draw area of the target with the background colour.
int ClearDrawTarget();
int UpdateGraphMovieFrame(int graph, int flag);
int PlaceGraphMovieOverlay(int x, int y, int scale, int graph, int flag);
// The steps every drawing shares around its backend call, for drawing that is not a graph or a shape
// (strings): the mask bracket, the read-back of a stale software front screen, the subtract emulation
// when the backend is Direct3D and the blend mode 3, and the copy of the software front screen. rect
// is what the drawing may change; it is read only when DrawBracketsNeeded says so.
bool DrawBracketsNeeded(bool direct3D);
int DrawInBrackets(bool direct3D, const RECT& rect, int (*draw)(void* context), void* context);
