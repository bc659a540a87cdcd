// ClipRectToRect; see clip_rect.h. Stateless.
#include "softrender/clip_rect.h"

int ClipRectToRect(RECT* rect, const RECT* bound) {
    if (rect->left > rect->right) rect->right = rect->left;
    if (rect->top > rect->bottom) rect->bottom = rect->top;
    // The order (bottom, top, right, left) matters for bounds that are not well formed.
    if (bound->bottom < rect->bottom) rect->bottom = bound->bottom;
    else if (bound->top > rect->bottom) rect->bottom = bound->top;
    if (bound->bottom < rect->top) rect->top = bound->bottom;
    else if (bound->top > rect->top) rect->top = bound->top;
    if (bound->right < rect->right) rect->right = bound->right;
    else if (bound->left > rect->right) rect->right = bound->left;
    if (bound->right < rect->left) rect->left = bound->right;
    else if (bound->left > rect->left) rect->left = bound->left;
    return 0;
}
