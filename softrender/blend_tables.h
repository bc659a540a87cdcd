// The blend lookup tables of the software kernels: products and divisions by 255 (and by 63 for
// the 64-level RGB565 blend) looked up instead of computed, and the blend graph's border ramp.
// State: the four tables below (static storage, never freed). BuildMemImgTables runs at graphics
// start-up; BuildBlendGraphBorderTable whenever the blend graph's border settings change.
#pragma once

#include <cstdint>

// [i][j] = i * j / 255
extern int32_t MemImgMulTable[256][256];
// [i][j + 255] = i * j / 255 truncated toward zero, j = -255..255; entry 511 unused
extern int32_t MemImgLerpTable[256][512];
// [f][s][d] = (f * s + (63 - f) * d) / 63
extern uint8_t MemImgLerp6Table[64][64][64];
// blend factor of each blend-graph pixel value
extern uint8_t BlendGraphBorderTable[256];

int BuildMemImgTables();
void BuildBlendGraphBorderTable(int border, int range);
