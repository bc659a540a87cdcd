// The 2D-surface drawing backend: every G_2D_ drawing operation runs one software kernel, straight
// into the draw target's MEMIMG on the software screen (or into a target graph held as a software
// image), or through the screen draw bracket on a locked DirectDraw surface; it also selects the
// 2D draw target, clears it and fills graphs. State: the draw-target fields of g_ScreenState.
// Called by the draw front ends, the draw state and the graph code.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/device/matrix.h"
#include "softrender/box_line_kernel.h"
#include "softrender/triangle_kernel.h"
#include "softrender/vertex_types.h"

struct GraphData;

// Drawing operations: 0 after drawing (also when nothing was visible); -1 without GDI output and
// DirectDraw object, for an invalid graph or 2D surface, or when the bracket refuses (the clipped
// destination is empty or a lock failed) or the driver refuses the copy.
int G_2D_DrawImage(int x, int y, GraphData* graph, int transparent);
// triangleCount triangles of three vertices each; graph null draws untextured. plain 1 draws without
// depth writes and vertex colours (see the table in draw2d.cpp); useZ 1 tests the target's Z image.
int G_2D_DrawVertexList(const ImageVertex* vertices, int triangleCount, GraphData* graph, int transparent, int plain,
                        int useZ);
// Reversed corners mirror the picture on that axis.
int G_2D_DrawImageStretched(int x1, int y1, int x2, int y2, GraphData* graph, int transparent);
// The picture's centre at (x, y), scaled, turned by angle radians; turn 1 mirrors it left-right.
int G_2D_DrawImageRotated(float x, float y, double scale, double angle, GraphData* graph, int transparent, int turn);
// graph null fills the triangle with value (a pixel value of the screen format).
int G_2D_DrawTriangle(const TriangleVertex* vertices, GraphData* graph, int transparent, uint32_t value);
// The picture's corners top-left, top-right, bottom-left, bottom-right land on the four points.
int G_2D_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                       GraphData* graph, int transparent);
// Colours are pixel values of the screen format (GetColorValue).
int G_2D_FillBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_2D_FrameBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_2D_DrawLines(const LineSegment* segments, int count);
int G_2D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill);
int G_2D_ClearDrawTarget();
int G_2D_FillGraphColor(GraphData* graph, int r, int g, int b, int a);

// target: -4 front screen, -2 back screen, else a graph handle; previousTarget the one before.
int G_2D_SetDrawTarget(int target, int previousTarget);

// Settings only the Direct3D backend uses; the 2D backend takes them and does nothing (0).
int G_2D_SetDrawClipArea(const RECT* area);  // the kernels clip to the draw area themselves
int G_2D_SetBlendGraphBorder(int graph, int borderParam, int borderRange);
int G_2D_SetWorldMatrix(const Matrix4* matrix);
int G_2D_SetViewMatrix(const Matrix4* matrix);
int G_2D_SetProjectionMatrix(const Matrix4* matrix);
int G_2D_SetZBufferWrite(int flag);
int G_2D_SetZBufferTest(int flag);
