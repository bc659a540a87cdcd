// Direct3D image drawing: plain, stretched, rotated, four-corner and vertex-list draws of texture
// graphs, placed from the corner vertices of their texture pieces, clipped where the quad stays
// axis-aligned and appended to the vertex batch; and the draw-state setters the device mirrors
// (filter, blend mode, brightness, blend graph). State: the vertex colour and blend-texture fields of
// g_Direct3DState. Called by the draw front ends and the draw state.
#pragma once

#include <cstdint>

#include "softrender/vertex_types.h"

struct GraphData;

int G_D3D_DrawImage(int x, int y, float xf, float yf, const GraphData* graph, int transparent, int keepAlphaFlags);
int G_D3D_DrawImageStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                             const GraphData* graph, int transparent, int keepAlphaFlags);
int G_D3D_DrawImageRotated(float x, float y, double scale, double angle, const GraphData* graph, int transparent,
                           int turn);
// Corners in the order top-left, top-right, bottom-left, bottom-right of the graph.
int G_D3D_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        const GraphData* graph, int transparent);
int G_D3D_DrawImageQuadAffine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const GraphData* graph,
                              int transparent);
// One texture piece onto four points (top-left, top-right, bottom-left, bottom-right; x then y).
int DrawQuadPiece3D(const float* points, int piece);
// quadCoords 1: every six vertices take the u, v of the graph's first piece.
int G_D3D_DrawVertexList(ImageVertex* vertices, int triangleCount, const GraphData* graph, int flags, int quadCoords,
                         int useZ);
int G_D3D_SetFilterMode(int mode);
int G_D3D_SetBlendMode(int mode, int param);
int G_D3D_SetDrawBright(uint32_t rgb);
int G_D3D_SetBlendGraph(int graph, int param, int range);
