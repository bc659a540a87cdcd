// The window procedure's rules that need no window (portable): character filtering for the
// text-input layer, the key-down table and the WM_SIZING arithmetic.
#pragma once

#include "base/wintypes.h"

// The code WM_CHAR hands to the text-input layer, or -1 when the character is dropped.
int CharMessageCode(int code);
// The control code WM_KEYDOWN hands to the text-input layer for a virtual key, or -1.
int KeyDownControlCode(int virtualKey);
// 1 when code is one of the control codes of the key-down table.
int IsKeyDownControlCode(int code);
// WM_SIZING: adjusts the proposed window rectangle for the dragged edge (1..8) so that the client
// area keeps the screen's aspect ratio, or with clamp stays within the screen size x scale; returns
// the new window scale (unchanged when clamping).
double AdjustSizingRect(int edge, RECT* proposed, int frameWidth, int frameHeight, int screenWidth, int screenHeight,
                        int clamp, double scale);
