// Cutting a rectangle to a bound: used by every software kernel, the front ends, the 2D backend,
// fonts and movies. Stateless.
#pragma once

#include "base/wintypes.h"

// Clamps rect in place into bound; a reversed rectangle first collapses onto its left or top edge,
// and a rectangle that misses the bound ends empty on the bound's nearest edge. Returns 0.
int ClipRectToRect(RECT* rect, const RECT* bound);
