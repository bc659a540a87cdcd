// What the 2D drawing asks of the mask screen: whether masked drawing is active, and the mask's copy
// image (software screen) or copy surface with its memory kind.
#pragma once

struct MEMIMG;

int IsMaskScreenActive();
MEMIMG* GetMaskImage();
void* GetMaskSurface();
int IsMaskSurfaceInVideo();
