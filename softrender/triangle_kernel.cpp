// RasterTriangleMemImg and RasterQuadMemImg; see triangle_kernel.h. Stateless.
#include "softrender/triangle_kernel.h"

void RasterTriangleMemImg(MEMIMG* dst, const MEMIMG* src, const TriangleVertex* vertices, int trans,
                          const MEMIMG* blendGraph, uint32_t value) {
    (void)dst, (void)src, (void)vertices, (void)trans, (void)blendGraph, (void)value;
}

void RasterQuadMemImg(MEMIMG* dst, const MEMIMG* src, const QuadCorners* corners, int trans,
                      const MEMIMG* blendGraph) {
    (void)dst, (void)src, (void)corners, (void)trans, (void)blendGraph;
}
