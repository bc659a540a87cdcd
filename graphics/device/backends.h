// The backend entry points that the draw state, the screen code and the presentation hand their
// changes to: both backends, the vertex batch and the draw front ends.
#pragma once

#include <cstdint>

#include "graphics/device/matrix.h"

// 2D-surface backend.
#include "graphics/drawing/draw2d.h"

// Direct3D backend, the vertex batch and the draw front ends.
#include "graphics/d3d/draw3d_image.h"
#include "graphics/d3d/draw3d_shape.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/drawing/draw_front.h"
