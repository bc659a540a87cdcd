// The polygon kernel: one triangle of pre-transformed 3D vertices drawn into a MEMIMG, clipped to the
// depth range 0..1 when asked, textured with perspective-correct coordinates (a white 8 x 8 texture
// when none is given), with an optional 16-bit Z buffer and optional vertex colours, under the draw
// state's blend mode, parameter, brightness and draw area. State: g_PolygonSpanTable (polygon_kernel.cpp),
// one span table shared by all calls, so polygon draws must stay on one thread. Called by the
// 2D-surface backend's vertex-list drawing, once per triangle.
#pragma once

#include <cstdint>

#include "softrender/memimg.h"
#include "softrender/vertex_types.h"

// Vertices are the pre-transformed image vertices that Direct3D draws too: screen position (pixel
// column i has its centre at i + 0.5), depth 0 nearest to 1 farthest, the reciprocal of the
// homogeneous w (greater than 0), the diffuse colour 0xAARRGGBB and the texture coordinates (0 to 1
// across the texture).

// dst: format 0 or 1, neither palette nor alpha. zImage: null, or 16-bit depths of dst's size
// (smaller is nearer; a pixel is drawn when its depth is not greater than the stored one, which
// zWrite non-zero then replaces). texture: dst's format (palette or alpha allowed), or null for
// white. trans non-zero skips the texture's transparent colour (alpha textures: alpha 0).
// blendGraph: null, or a one-byte-per-pixel image at least the texture's size (smaller ones are
// refused), read at texel positions. vertexColour non-zero scales each texel by the interpolated
// diffuse colour and weighs the blend by its alpha instead of the draw state's brightness and
// parameter. zClip 1: a triangle reaching outside depths 0..1 is cut to them and drawn as a fan of
// pieces, which write depths when pieceZWrite is non-zero (its zWrite is not read) and use vertex
// colours as vertexColour says, like an uncut triangle. Draws nothing on unmet preconditions (a
// vertex whose rhw is not above 0 or any of whose values is not finite, among others). Not
// reentrant across threads: two calls must never run at once.
void RasterPolygonMemImg(MEMIMG* dst, MEMIMG* zImage, const MEMIMG* texture, const ImageVertex* vertices, int trans,
                         const MEMIMG* blendGraph, int zWrite, int pieceZWrite, int vertexColour, int zClip);
