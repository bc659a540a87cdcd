// The backend entry points that the draw state, the screen code and the presentation hand their
// changes to. The 2D ones here are screen-only forms until the 2D backend is complete.
#pragma once

#include <cstdint>

#include "graphics/matrix.h"

// 2D-surface backend.
int G_2D_SetDrawTarget(int newTarget, int oldTarget);
int G_2D_SetDrawClipArea(const RECT* area);
int G_2D_SetBlendGraphBorder(int graph, int param, int range);

// Direct3D backend, the vertex batch and the draw front ends.
#include "graphics/d3d/draw3d_image.h"
#include "graphics/d3d/draw3d_shape.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/draw_front.h"
