// The backend entry points that the draw state, the screen code and the presentation hand their
// changes to. Both backends are the work of the drawing components; until they are complete these
// are the screen-only forms: the screens can be targets, graphs cannot yet.
#pragma once

#include <cstdint>

#include "graphics/matrix.h"

// 2D-surface backend.
#include "graphics/draw2d.h"

// Direct3D backend.
int G_D3D_SetDrawTarget(int newTarget, int oldTarget);
int G_D3D_SetBlendMode(int mode, int param);
int G_D3D_SetBlendGraph(int graph, int param, int range);
int G_D3D_SetDrawBright(uint32_t rgb);
int G_D3D_SetFilterMode(int mode);
int G_D3D_SetWorldTransform(const Matrix4* m, int index);
int G_D3D_SetViewTransform(const Matrix4* m);
int G_D3D_SetProjectionTransform(const Matrix4* m);
int G_D3D_SetZWriteEnable(int flag);
int G_D3D_SetZFunc(int function);
int SetViewportFromDrawArea();
int EndCurrentScene3D();
int FlushCurrentVertexBatch();

// Draw front end: fills the draw area of the target with the background colour.
int ClearDrawTarget();
