// The circle kernel: a midpoint circle outline or filled circle of one pixel value drawn into a
// MEMIMG under the draw state's blend mode, parameter, brightness and draw area. Stateless. Called
// by the 2D-surface backend.
#pragma once

#include <cstdint>

#include "softrender/memimg.h"

// fill 0: outline (points that coincide are drawn as often as they are listed); else filled, each
// row once.
void RasterCircleMemImg(MEMIMG* dest, int x, int y, int radius, uint32_t value, int fill);
