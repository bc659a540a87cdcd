// Surface data: the pixels of one piece of a graph, held in a DirectDraw surface (a Direct3D texture
// or a plain off-screen surface) or in a MEMIMG software image, shared by the 2D surfaces and texture
// pieces that show it through a reference count. Owns the record table (HandleKind 7, kept in
// g_GraphManager), the surface's creation from a graph's nine flag bytes, the colour key, the optional
// Z buffer, the restore after loss, nested locks and the colour fill.
// Called by the 2D surfaces, the texture pieces, the backends and screen capture.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "image/color_data.h"
#include "softrender/memimg.h"

// The creation flags a graph hands to every surface of its own, in this order.
struct GraphFlagBytes {
    uint8_t TextureFlag;        // Direct3D texture
    uint8_t AlphaChFlag;        // pixels carry alpha
    uint8_t DrawValid;          // can be a draw target
    uint8_t SystemMemFlag;      // kept in a software image in system memory
    uint8_t NoManageFlag;       // texture without the system's texture management
    uint8_t AlphaTestFlag;      // transparency by alpha test
    uint8_t ColorBitDepth;      // 16 or 32
    uint8_t SingleChannelFlag;  // one 8-bit channel
    uint8_t PaletteFlag;        // 8-bit palette pixels
};
static_assert(sizeof(GraphFlagBytes) == 9, "nine flag bytes");

constexpr int kSurfaceDataSlots = 65536;
// FormatIndex beyond the nine texture formats.
constexpr int kFormatPlainSurface = 9;
constexpr int kFormatMemImg16 = 10;  // + 1 with alpha, + 2 for 32 bits

struct SurfaceData {
    int CheckId;
    int* LostFlag;
    GraphFlagBytes Flags;
    int MemImgFlag;
    int FormatIndex;
    int ZBufferFlag;
    void* Surface;
    MEMIMG Image;
    void* ZSurface;
    MEMIMG ZImage;
    uint32_t KeyColor;  // 0x00RRGGBB
    uint16_t Width, Height;
    int RefCount;
    int LockPitch;
    uint8_t* LockAddress;
    int LockCount;
    HandleValue Handle;
    // Corner of the outermost lock's rectangle, which the address a nested lock hands out points at.
    uint16_t LockLeft, LockTop;
};
static_assert(sizeof(void*) != 4 || sizeof(SurfaceData) == 112, "the surface record is 112 bytes");

HandleValue AddSurfaceData(int refCount, int width, int height, uint32_t transColor, const GraphFlagBytes* flags);
SurfaceData* GetSurfaceData(HandleValue handle);
int AddSurfaceDataRef(HandleValue handle);
int ReleaseSurfaceDataRef(HandleValue handle);
int DeleteSurfaceData(HandleValue handle);
int DeleteAllSurfaceData();
int CreateSurfaceDataSurface(HandleValue handle);
int ReleaseSurfaceDataSurface(HandleValue handle);
int SetSurfaceDataColorKey(HandleValue handle);
int SetSurfaceDataZBuffer(HandleValue handle, int flag);
// 0 when the surface is not lost (or there is none), -1 when it was lost and was just restored.
int RestoreSurfaceDataIfLost(HandleValue handle);
// 0, -2 for a nested lock (same address and pitch), -1 on failure. rect null: the whole surface.
int LockSurfaceData(HandleValue handle, int* pitch, uint8_t** address, int writeOnly, const RECT* rect,
                    const ColorData** format);
int UnlockSurfaceData(HandleValue handle, const RECT* rect);
int FillSurfaceDataColor(HandleValue handle, int r, int g, int b, int a);
// The same within rect of the surface (null: the whole surface).
int FillSurfaceDataRectColor(HandleValue handle, const RECT* rect, int r, int g, int b, int a);
int GetTextureFormatIndex(const GraphFlagBytes* flags);
// Pixel format of the record's pixels (texture format, software image or screen format).
const ColorData* GetSurfaceDataColorData(const SurfaceData* data);
// Drops one reference and deletes the record with the last one.
int DropSurfaceDataRef(HandleValue handle);
