// The window procedure's rules that need no window: character filtering, the key-down table and the
// sizing arithmetic. Portable, so they are tested on every build. Called by MainWindowProc.
#include "base/strutil.h"
#include "base/window_rules.h"

// Edge codes of WM_SIZING.
enum { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeTopLeft = 4, kEdgeTopRight = 5, kEdgeBottom = 6,
       kEdgeBottomLeft = 7, kEdgeBottomRight = 8 };

int CharMessageCode(int code) {
    if (code == 10) return 13;
    switch (code) {
    case 1: case 3: case 8: case 9: case 13: case 16: case 22: case 24: case 27:
        return code;
    default:
        return code >= 32 ? code : -1;
    }
}

// Pairs of virtual key and the control code WM_KEYDOWN pushes for it.
static const int kKeyDownTable[][2] = {
    {0x2E, 0x10},  // VK_DELETE
    {0x25, 0x1D},  // VK_LEFT
    {0x27, 0x1C},  // VK_RIGHT
    {0x26, 0x1E},  // VK_UP
    {0x28, 0x1F},  // VK_DOWN
    {0x24, 0x1A},  // VK_HOME
    {0x23, 0x19},  // VK_END
    {0x21, 0x17},  // VK_PRIOR
    {0x22, 0x15},  // VK_NEXT
};

int KeyDownControlCode(int virtualKey) {
    for (const auto& e : kKeyDownTable)
        if (e[0] == virtualKey) return e[1];
    return -1;
}

int IsKeyDownControlCode(int code) {
    for (const auto& e : kKeyDownTable)
        if (e[1] == code) return 1;
    return 0;
}

double AdjustSizingRect(int edge, RECT* r, int frameWidth, int frameHeight, int sw, int sh, int clamp, double scale) {
    int cw = (r->right - r->left) - frameWidth;
    int ch = (r->bottom - r->top) - frameHeight;
    if (clamp) {
        const int limitW = DoubleToInt(sw * scale), limitH = DoubleToInt(sh * scale);
        if (cw > limitW) r->right = r->left + limitW + frameWidth;
        if (ch > limitH) r->bottom = r->top + limitH + frameHeight;
        return scale;
    }
    if (sw <= 0 || sh <= 0) return scale;
    bool followWidth;
    if (edge == kEdgeLeft || edge == kEdgeRight)
        followWidth = true;
    else if (edge == kEdgeTop || edge == kEdgeBottom)
        followWidth = false;
    else
        followWidth = static_cast<double>(ch) / sh < static_cast<double>(cw) / sw;
    if (followWidth) {
        ch = cw * sh / sw;
        r->bottom = r->top + ch + frameHeight;
    } else {
        cw = ch * sw / sh;
        r->right = r->left + cw + frameWidth;
    }
    return static_cast<double>(cw) / sw;
}
