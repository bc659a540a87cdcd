// The 2D-surface backend operations the Direct3D shapes and the draw front ends call, with the
// argument lists of that backend.
#pragma once

#include <cstdint>

struct GraphData;
struct ImageVertex;

int G_2D_DrawImage(int x, int y, GraphData* graph, int transparent);
int G_2D_DrawVertexList(const ImageVertex* vertices, int triangleCount, GraphData* graph, int transparent, int plain,
                        int useZ);
int G_2D_DrawImageStretched(int x1, int y1, int x2, int y2, GraphData* graph, int transparent);
int G_2D_DrawImageRotated(float x, float y, double scale, double angle, GraphData* graph, int transparent, int turn);
int G_2D_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                       GraphData* graph, int transparent);
int G_2D_FillBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_2D_FrameBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_2D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill);
int G_2D_ClearDrawTarget();
int G_2D_FillGraphColor(GraphData* graph, int r, int g, int b, int a);
