// The rotated blit kernel: draws a MEMIMG scaled and turned about its centre into another, nearest
// pixel, under the draw state's blend mode, parameter, brightness and draw area; mirrored
// left-right first through the quad kernel when asked. Stateless. Called by the 2D-surface
// backend's rotated drawing.
#pragma once

#include "softrender/memimg.h"

// The source's pixel (width div 2, height div 2) lands on (cx, cy); angle in radians, clockwise on
// the screen; scale 1 is natural size, a negative scale adds a half turn. turn non-zero mirrors
// the image left-right before turning it. Pixels are written only inside the bounding box of the
// turned corners widened by 2 pixels before and 4 after. Draws nothing for a NaN or infinite angle
// or scale, a scale of 0, sources of 8192 pixels or more across or down, a blend graph smaller than
// the source, a layout the destination cannot take, a turned image 2^41 pixels or more across, and
// where positions in the box would not fit 32 bits (scales so small that the box's margins lie
// billions of pixels away in the source).
void RotateBlitMemImg(MEMIMG* dest, const MEMIMG* source, int cx, int cy, float angle, float scale, int transparent,
                      int turn, const MEMIMG* blendGraph);
