// Presentation of the back screen: the full-screen flip, the clipped copy into the window, the GDI
// copy of the software back image, vertical-blank pacing and waiting, and the software front image.
// State: the presentation fields of g_ScreenState and g_DrawState. Called by the game through
// Api_FlipBackScreen, by the window procedure (WM_PAINT) and the restore sequence.
#pragma once

#include <cstdint>

#include "base/wintypes.h"

int FlipBackScreen();
int CopyBackScreenToWindow(const RECT* paintRect);
int WaitVerticalBlank(int count);
uint32_t PaceToVerticalBlank();
int CopySurfaceRect(void* dst, void* src, int x, int y, const RECT* srcRect, int method);
int GetScreenClientRect(RECT* out);
int CopySoftScreenToDisplay(const RECT* rect);
int ReadBackFrontScreen();

