// Builders of the blend lookup tables; see blend_tables.h. State: the tables themselves.
#include "softrender/blend_tables.h"

int32_t MemImgMulTable[256][256];
int32_t MemImgLerpTable[256][512];
uint8_t MemImgLerp6Table[64][64][64];
uint8_t BlendGraphBorderTable[256];

int BuildMemImgTables() {
    for (int i = 0; i < 256; i++) {
        // Column j + 255 maps j = -255..255 onto 0..510, e.g. i = 255, j = -255 stores -255 in
        // column 0.
        for (int j = -255; j <= 255; j++) MemImgLerpTable[i][j + 255] = i * j / 255;
        MemImgLerpTable[i][511] = 0;
    }
    for (int i = 0; i < 256; i++) {
        int product = 0;
        // product steps by i, so it equals i * j without a multiply.
        for (int j = 0; j < 256; j++, product += i) MemImgMulTable[i][j] = product / 255;
    }
    for (int f = 0; f < 64; f++)
        for (int s = 0; s < 64; s++)
            for (int d = 0; d < 64; d++) MemImgLerp6Table[f][s][d] = static_cast<uint8_t>((f * s + (63 - f) * d) / 63);
    return 0;
}

void BuildBlendGraphBorderTable(int border, int range) {
    const int r = range + 1;
    const int a = border * (65536 / r + 256);
    const int c = 256 - a / 256;
    for (int v = 0; v < 256; v++) {
        // E.g. border 1, range 255: r = 256, c = 254, so v = 0 gives 254 and every higher v clamps
        // to 255.
        int e = v * 256 / r + c;
        if (e > 255) e = 255;
        if (e < 0) e = 0;
        BlendGraphBorderTable[v] = static_cast<uint8_t>(e);
    }
}
