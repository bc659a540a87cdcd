// The records of a pixel format (ColorData) and of a decoded image (GraphImage). They sit in base/
// because the system services' record keeps an image (the picture shown while inactive); the
// operations on them are in image/color_data.h.
#pragma once

#include <cstdint>

struct ColorPaletteEntry {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Reserved;
};

struct ColorData {
    uint16_t ColorBitDepth;  // 8, 16, 24 or 32; 0 in a cleared record
    uint16_t PixelByte;      // 1 to 4
    uint8_t RW, GW, BW, AW;  // channel widths in bits; 0 = absent
    uint8_t RL, GL, BL, AL;  // lowest bit of each channel
    uint32_t RM, GM, BM, AM;
    uint32_t NM;  // bits in no channel, set to 1 in every composed code
    ColorPaletteEntry Palette[256];
    uint8_t NL;  // lowest NM bit
    uint8_t NW;  // consecutive NM bits from NL
    uint32_t FormatCode;  // always 0 in formats the library builds
};

// Rows run top to bottom; Pixels (Pitch x Height bytes, TrackedAlloc) belongs to the record holding
// it. A cleared record is an empty image.
struct GraphImage {
    ColorData Format;
    int Width;
    int Height;
    int Pitch;
    void* Pixels;
};
