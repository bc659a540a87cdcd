// The stretched blit kernel: draws a whole MEMIMG scaled into a rectangle of another, nearest
// pixel, mirrored on each axis whose corners come reversed, under the draw state's blend mode,
// parameter, brightness and draw area. Stateless. Called by the 2D-surface backend's stretched
// drawing.
#pragma once

#include "base/wintypes.h"
#include "softrender/memimg.h"

// rect: the corners (left, top) and (right, bottom) as given, in any order; the larger coordinate
// of each axis is exclusive, and right < left (bottom < top) mirrors the image on that axis. An
// unmirrored rectangle of the source's size draws through BlitMemImg. Draws nothing when the
// rectangle is empty, for sources of 65536 pixels or more across or down, a blend graph smaller
// than the source, and on the preconditions of BlitMemImg.
void StretchBlitMemImg(MEMIMG* dest, const MEMIMG* source, const RECT* rect, int transparent, const MEMIMG* blendGraph);
