// The BMP kinds the loader does not decode itself (1, 16 and 32 bits, bit fields, other
// compressions) are handed to GDI, which converts them into a 24-bit top-down DIB section. The
// host build has no GDI and its seam refuses them.
#pragma once

#include <cstdint>

#include "image/color_data.h"

// info: the working header (BITMAPINFO layout, with colour table or masks); data: the pixel data,
// which the caller has checked holds |height| rows (uncompressed kinds) or the image size field
// describes. Fills image as RGB24; 0, or -1 (failures to make the section or its copy are logged;
// a kind that GDI does not draw either is refused silently).
int ConvertBmpThroughGdi(const void* info, const void* data, int width, int height, GraphImage* image);
