// Slow reference of the software kernels' pixel rules, written straight from the arithmetic with
// the lookup tables, for the differential tests. One pixel at a time, every choice tested per call.
#pragma once

#include <cstdint>

// Which image kernel's rules: the unscaled blit has special forms of the plain case; the stretched
// blit only its full-strength byte subtract; the rotated blit none. The triangle kernel has no
// special forms, brightens values through MemImgMulTable and compares RGB565 texels with the whole
// 32-bit transparent colour; the polygon kernel follows the triangle kernel's rules. The scaled,
// triangle and polygon kernels subtract at p = 0 for palette sources (an amount of 0). The
// unscaled blit, and its run road without special forms, draw nothing at p = 0.
enum RefKernel { kRefUnscaled, kRefStretched, kRefRotated, kRefTriangle, kRefPolygon, kRefRuns };

struct RefBlend {
    int Format;         // 0 RGB565, 1 XRGB8888
    int Mode;           // BlendMode as set (0..11 and beyond)
    int Param;          // BlendParam
    uint32_t Bright;    // DrawBright
    int Mmx;            // MmxFlag
    int Kernel = kRefUnscaled;
};

enum RefSourceKind { kRefPlain, kRefPalette, kRefAlpha };

struct RefSource {
    int Kind;
    int Trans;               // the blit's transparent argument
    uint32_t Key;            // transparent colour
    const uint32_t* Palette; // entries (palette kind)
    int HasGraph;
};

// New destination pixel for source pixel word `raw` (palette index, RGB565, XRGB8888 or alpha word)
// with blend-graph byte g over destination d. Returns d when nothing is drawn.
uint32_t RefImagePixel(const RefBlend& b, const RefSource& src, uint32_t raw, uint32_t g, uint32_t d);
// New destination pixel of the value kernels for value v over d.
uint32_t RefValuePixel(const RefBlend& b, uint32_t v, uint32_t d);

// The polygon kernel's pixel with vertex colours: colour[3] (blue, green, red) and alpha e, 0..255,
// in place of the brightness and the parameter. Bright and Param of b are not read.
uint32_t RefShadedPixel(const RefBlend& b, const RefSource& src, uint32_t raw, uint32_t g, const int colour[3], int e,
                        uint32_t d);
