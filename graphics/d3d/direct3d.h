// Direct3D start-up and end on top of the DirectDraw device: the hardware device, the Z-buffer
// format, the nine texture formats and the device's texture limits; release and re-acquisition
// around device loss. State: g_Direct3DState. Called by the screen-mode change, the restore sequence
// and the graph manager's start.
#pragma once

#include <cstdint>

#include "graphics/d3d/d3d_driver.h"
#include "graphics/device/display_driver.h"
#include "image/color_data.h"

struct Surface3DData;
constexpr int kSurface3DDataSlots = 65536;

struct TextureFormatRecord {
    PixelFormatDesc Format;
    ColorData Color;  // ColorBitDepth 0: empty
};

struct Direct3DState {
    void* Direct3DObject;
    int CurrentDevice3D;
    int TnLDeviceFound;
    Device3DInfo DeviceDesc;
    uint32_t MinTextureSize;
    uint32_t MaxTextureSize;
    int FixedPieceSize;
    Surface3DData* Surface3DDataTable[kSurface3DDataSlots];  // texture pieces (texture_pieces.h)
    int Surface3DDataCount;
    int Surface3DDataNextCheck;  // 0..2047
    int Surface3DDataBound;      // one past the highest slot in use
    TextureFormatRecord TextureFormats[9];
    int DrawToFront3D;
    int DrawTargetUnusable3D;
    // Where the draw target's pixels start in the render target: a derived graph's place in the
    // texture or surface it shares; 0, 0 for the screens.
    int TargetOffsetX, TargetOffsetY;
    PixelFormatDesc ZBufferFormat;
    int CaptureMethod, CaptureMethodAlt;
    int Direct3DStarted;
    // Diffuse colour of image vertices: the blend parameter as alpha over the draw brightness.
    uint32_t VertexDiffuse;
    // Size of the blend graph's texture and its reciprocals, which map graph pixels to its u, v.
    int BlendTextureWidth, BlendTextureHeight;
    float BlendTextureInvWidth, BlendTextureInvHeight;
};
extern Direct3DState g_Direct3DState;

int InitializeDirect3D();
int TerminateDirect3D();
int ReleaseDirect3DObject();
int ReacquireDirect3DObject();
int ProbeDirect3D();
const ColorData* GetTextureColorDataByFlags(int alphaChannel, int alphaTest, int is32, int drawable);
// The nine creation flag bytes a graph hands to its pieces, by position.
enum {
    FLAGBYTE_TEXTURE, FLAGBYTE_ALPHACH, FLAGBYTE_DRAWVALID, FLAGBYTE_SYSTEMMEM, FLAGBYTE_NOMANAGE,
    FLAGBYTE_ALPHATEST, FLAGBYTE_COLORBITDEPTH, FLAGBYTE_SINGLECHANNEL, FLAGBYTE_PALETTE, FLAGBYTE_COUNT
};
// The texture format those flag bytes choose (as GetTextureColorDataByFlags).
const ColorData* SelectTextureColorData(const uint8_t* flagBytes);
int TextureFormatIndex(int alphaChannel, int alphaTest, int is32, int drawable);
const PixelFormatDesc* GetTexturePixelFormat(int index);
const ColorData* GetTextureColorData(int index);
const PixelFormatDesc* GetZBufferPixelFormat();
void* GetCurrentDevice3DInterface();

int EnumDevice3DCallback(const Device3DInfo* info, void* context);
int EnumTextureFormatCallback(const PixelFormatDesc* format, void* context);
int EnumZBufferFormatCallback(const PixelFormatDesc* format, void* context);
