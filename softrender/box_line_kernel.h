// The box and line kernels: one pixel value drawn into a MEMIMG under the draw state's blend mode,
// parameter, brightness and draw area. Stateless. Called by the 2D-surface backend (filled boxes,
// clearing the target, outlines, line lists) and by the polygon kernel's substitute texture.
#pragma once

#include <cstdint>

#include "softrender/memimg.h"

struct LineSegment {
    int32_t x1, y1;  // drawn
    int32_t x2, y2;  // not drawn
    uint32_t value;  // raw pixel value in the destination's format
    int32_t param;   // blend parameter; not read by the line kernel
};

// rect: right and bottom exclusive, corners in any order; null fills the whole view.
void FillRectMemImg(MEMIMG* dest, const RECT* rect, uint32_t value);
void FillBoxMemImg(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t value);
// The line from (x1, y1) towards (x2, y2), the end point excluded.
void RasterLineMemImg(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t value);
void DrawLinesMemImg(MEMIMG* dest, const LineSegment* lines, int count);
