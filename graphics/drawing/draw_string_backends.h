// The two text backends: G_2D_DrawString (bitmap-cache fonts drawn by the 2D-surface backend,
// straight into software images or composed in the font's draw surface) and G_D3D_DrawString
// (texture-cache fonts drawn through Direct3D). Each hands a font of the other kind to its twin.
// State: none. Called by DrawTextWithFont.
#pragma once

#include <cstdint>

#include "base/handle.h"

int G_2D_DrawString(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                    int vertical);
int G_D3D_DrawString(int x, int y, const char* text, uint32_t colour, HandleValue font, uint32_t edgeColour,
                     int vertical);
