// The 32-byte pixel-format record in which the display system describes a surface's format, its
// flags, and the filler of an RGB one. Shared by the screen code, graphs, movies and software images.
#pragma once

#include <cstdint>

// Same 32-byte layout as the DirectDraw pixel format record.
struct PixelFormatDesc {
    uint32_t Size;
    uint32_t Flags;
    uint32_t FourCC;
    uint32_t BitCount;  // RGB bit count, or Z-buffer bit depth
    uint32_t RMask;
    uint32_t GMask;     // Z mask for a Z-buffer format
    uint32_t BMask;
    uint32_t AMask;
};
static_assert(sizeof(PixelFormatDesc) == 32, "pixel format is 32 bytes");

constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfZBuffer = 0x400;
constexpr uint32_t kPfStencil = 0x4000;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kPfBumpLuminance = 0x40000;
constexpr uint32_t kPfBumpDuDv = 0x80000;

// Clears out and describes an RGB format of bitCount bits with the given channel masks. 0.
int SetRgbPixelFormat(PixelFormatDesc* out, int bitCount, uint32_t red, uint32_t green, uint32_t blue,
                      uint32_t alpha);
