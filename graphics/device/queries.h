// Graphics queries: colour values in the screen format and back, graph and screen sizes, handle
// validity, pixel formats to ColorData, the spare-bit fill and the reserved records of kind
// 8. State: g_Reserved8Table. Called by the game (through the entry layer), the draw state, the
// screen code, the backends and movies.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "graphics/device/display_driver.h"
#include "image/color_data.h"

constexpr int kReserved8Slots = 512;
struct Reserved8Record {
    int CheckId;
    void* OwnedBlock;
    int InUse;
    int Unused[4];
};
extern Reserved8Record g_Reserved8Table[kReserved8Slots];

uint32_t GetColorValue(int r, int g, int b);
int GetColorRGB(uint32_t value, int* r, int* g, int* b);
int QueryGraphSize(int handle, int* width, int* height);
int GetScreenSizeDepth(int* width, int* height, int* depth);
int IsValidGraphHandle(int value);
int BuildColorDataFromPixelFormat(const PixelFormatDesc* format, ColorData* out);
int FillSpareBitsInRect(const RECT* rect, void* base, int pitch, const ColorData* format, uint32_t value);
int ReleaseReserved8(HandleValue handle);
int ReleaseAllReserved8();
