// Filling software images from decoded images and back, and converting between software images of
// any two formats, through the one conversion blit; the software screens' creation in the
// screen's format (its depth passed in by the caller); the formats' pixel-format records.
// State: those records (memimg_convert.cpp). Called by graph loading and transfer, the software
// screens, the mask screen and screen capture.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "image/color_data.h"
#include "image/pixel_format.h"
#include "softrender/memimg.h"

// Clears the handle and creates a pixel-owning image; format -1 takes the format of a screen of
// screenDepth bits (RGB565 on a 16-bit screen, else XRGB8888), which the caller reads from the
// screen. 0, or -1 on failure.
int CreateScreenMemImg(MEMIMG* image, int width, int height, int format, int screenDepth);
// Fills target at (destX, destY) from the rectangle (x, y, width, height) of image (with alphaImage's
// alpha when given). Negative on failure, else zero or more; rectangles that leave either image are
// refused (-1).
int ConvertImageToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* target, int x, int y, int width,
                         int height, int destX, int destY, int transparentToAlpha);
// Converts sourceRect (null: all) of source into dest at (x, y); the conversion's result, -1 for a
// rectangle that leaves either image.
int ConvertMemImgBlt(MEMIMG* dest, const MEMIMG* source, const RECT* sourceRect, int x, int y);
// Copies a rectangle of a format 0 or 1 image without palette or alpha into the pixel buffer that
// target describes; pixels equal to keyColour are skipped when useKey is set.
void CopyMemImgToGraphImage(GraphImage* target, const MEMIMG* source, int x, int y, int width, int height, int destX,
                            int destY, uint32_t keyColour, int useKey);
// The shared 32-byte pixel-format record of a software image format (null for an unknown format),
// built on first request and kept for the process.
const PixelFormatDesc* GetMemImgPixelFormat(int format, int alpha, int palette);
