// Pixel formats (ColorData) and decoded images (GraphImage), with the operations on single pixel
// values that every image and rendering component shares: composing a pixel code from r, g, b, a,
// converting a code between formats, splitting it again, the preset formats and formats built from
// channel masks. State: the image dither setting (g_ImageSetting).
// Called by the loaders, the conversion blit, software images, graphics and movies.
#pragma once

#include <cstdint>

#include "base/image_types.h"

struct ImageSettingState {
    int DitherFlag;  // dither option handed to the 2D-surface conversions; nothing sets it
    int DibFlag;     // CreateDIBGraph treats a wanted 16-bit format as none; nothing sets it
};
extern ImageSettingState g_ImageSetting;

// Creators: preset format, size, pitch rounded up to 4 bytes, uncleared block. The old pixels are not
// freed. -1 when the allocation fails (Pixels null then).
int CreateGraphImageARGB32(int width, int height, GraphImage* image);
int CreateGraphImageXRGB32(int width, int height, GraphImage* image);
int CreateGraphImageRGB24(int width, int height, GraphImage* image);
int DisposeGraphImage(GraphImage* image);
int FreeGraphImage(GraphImage* image);

int FillGraphImage(GraphImage* image, int r, int g, int b, int a);
int SetGraphImagePixel(GraphImage* image, uint32_t x, uint32_t y, int r, int g, int b, int a);
int GetGraphImagePixelRGBA(const GraphImage* image, uint32_t x, uint32_t y, int* r, int* g, int* b, int* a);
// 0xAARRGGBB of the pixel; no bounds check.
uint32_t GetGraphImagePixel(const GraphImage* image, int x, int y);

uint32_t GetColorCode(const ColorData* format, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
uint32_t ConvertColorCode(const ColorData* dest, const ColorData* src, uint32_t code);
int GetColorRGBAFromCode(const ColorData* format, uint32_t code, int* r, int* g, int* b, int* a);

int SetColorDataPalette8(ColorData* format);
int SetColorDataGray8(ColorData* format);
int SetColorDataRGB24(ColorData* format);
int SetColorDataXRGB32(ColorData* format);
int SetColorDataARGB32(ColorData* format);
int SetColorDataFromMasks(ColorData* format, int bitDepth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                          uint32_t alphaMask);
ColorData* UpdateColorDataNoneMask(ColorData* format);
int IsSameColorData(const ColorData* a, const ColorData* b);
int GetImageDitherFlag();
