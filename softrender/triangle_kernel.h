// The triangle kernel: one screen-space triangle drawn into a MEMIMG, textured from a source MEMIMG
// with affine texture coordinates or filled with one pixel value, and a whole source drawn onto
// four corner points as two such triangles. Both work under the draw state's blend mode, parameter,
// brightness and draw area. Stateless. Called by the 2D-surface backend's four-corner drawing and by
// the rotated blit's turned drawing.
#pragma once

#include <cstdint>

#include "softrender/memimg.h"

// A corner of a triangle: x, y in destination pixels, u, v in source texels. Each must lie in
// -8192..8191; a triangle with any coordinate outside that range is not drawn.
struct TriangleVertex {
    int32_t x, y;
    int32_t u, v;
};

struct QuadPoint {
    int32_t x, y;
};

// Where the source's corners land: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
struct QuadCorners {
    QuadPoint Point[4];
};

// dst: format 0 or 1, neither palette nor alpha. src: dst's format, may have a palette or alpha; null
// fills the triangle with value (a raw pixel of dst's format, scaled by the brightness) and ignores
// trans and blendGraph. trans non-zero skips the source's transparent colour (alpha sources: alpha 0).
// blendGraph: null, or a one-byte-per-pixel image at least the source's size (smaller ones are
// refused), read at texel positions. The vertices may come in any order and winding. Draws nothing
// on unmet preconditions.
void RasterTriangleMemImg(MEMIMG* dst, const MEMIMG* src, const TriangleVertex* vertices, int trans,
                          const MEMIMG* blendGraph, uint32_t value);

// The whole of src drawn onto the four corners, split along the diagonal from corner 1 to corner 2;
// the pixels both halves reach go to the second, so that each pixel is drawn once. src must not be
// null.
void RasterQuadMemImg(MEMIMG* dst, const MEMIMG* src, const QuadCorners* corners, int trans,
                      const MEMIMG* blendGraph);
