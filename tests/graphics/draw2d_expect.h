// The expected picture of a 2D draw: its kernel run on a copy of the target, on a locked surface
// under the draw area narrowed as the screen draw bracket narrows it (the destination rectangle,
// corners ordered, cut to the draw area).
#pragma once

#include <functional>
#include <utility>

#include "graphics/draw_state.h"
#include "softrender/clip_rect.h"

inline RECT OrderedCorners(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

inline void Expect(bool locked, RECT dst, const std::function<void()>& kernel) {
    const RECT saved = g_DrawState.DrawArea;
    if (locked) {
        RECT area = OrderedCorners(dst);
        ClipRectToRect(&area, &saved);
        g_DrawState.DrawArea = area;
    }
    kernel();
    g_DrawState.DrawArea = saved;
}
