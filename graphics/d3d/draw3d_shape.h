// Direct3D shape and target backends: filled and outlined boxes and circles as untextured vertices
// coloured by the caller's colour under the brightness and blend parameter, graph filling, the draw
// target switch and clear, and the transform and Z setters. While the target is a graph Direct3D
// cannot render into, the shapes go to their 2D-surface twins. State: the target flags of
// g_Direct3DState. Called by the draw front ends and the draw state.
#pragma once

#include <cstdint>

#include "graphics/device/matrix.h"

int G_D3D_FillBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_D3D_FrameBox(int x1, int y1, int x2, int y2, uint32_t colour);
int G_D3D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill);
int G_D3D_FillGraph(int graph, int r, int g, int b, int a);
int G_D3D_SetDrawTarget(int target, int previousTarget);
int G_D3D_ClearDrawTarget();
int G_D3D_SetWorldTransform(const Matrix4* m, int index);
int G_D3D_SetViewTransform(const Matrix4* m);
int G_D3D_SetProjectionTransform(const Matrix4* m);
int G_D3D_SetZWriteEnable(int flag);
int G_D3D_SetZFunc(int function);
// The diffuse colour of a shape: the caller's screen pixel value under the vertex colour.
uint32_t ShapeDiffuse(uint32_t colour);
