// The conversion blit: copies a rectangle between two pixel buffers of any two ColorData formats,
// with optional alpha image, mirroring, transparent colour to alpha, skipping, dither and the
// single-channel options. Stateless. Called by image reading, DIB conversion, software images,
// surfaces, textures, screen capture and the mask screen.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "image/color_data.h"

// 0; -1 for an empty rectangle; an index-to-index copy returns the largest index copied.
// Nothing is clipped: both rectangles must lie inside their buffers.
int ConvertGraphImageBlt(void* destPixels, int destPitch, const ColorData* destFormat, const void* srcPixels,
                         int srcPitch, const ColorData* srcFormat, const void* alphaPixels, int alphaPitch,
                         const ColorData* alphaFormat, int destX, int destY, const RECT* srcRect, int mirror,
                         int transparentToAlpha, uint32_t transparentColour, int dither, int colourAsZero,
                         int alphaFromRed, int skipTransparent, int remapPalette);
