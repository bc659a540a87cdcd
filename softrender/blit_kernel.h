// The unscaled blit kernel: draws a whole MEMIMG at a position of another under the draw state's
// blend mode, parameter, brightness and draw area, through the transparent colour or the source's
// alpha, optionally weighted by a blend graph. Stateless (its loops come from kernel_isa.h). Called
// by the 2D-surface drawing and by the stretched blit for unscaled, unmirrored rectangles.
#pragma once

#include "softrender/memimg.h"

// dest: format 0 or 1, neither palette nor alpha. source: dest's format, may have palette or alpha.
// transparent 0 draws every pixel (alpha sources: weighted by every alpha, 0 and 255 included).
// transparent 1 with a source whose run table is built, drawn whole (nothing clipped), walks the
// runs and uses only the general blend forms; any other non-zero value tests every pixel.
// blendGraph: null, or a one-byte-per-pixel image at least the source's size (smaller ones are
// refused), read at source positions. Draws nothing on unmet preconditions.
void BlitMemImg(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparent, const MEMIMG* blendGraph);

