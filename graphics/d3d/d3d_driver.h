// The seam between the Direct3D backend and Direct3D 7: every call that device start-up, the
// device records and their cached states make goes through g_D3DDriver, so that the decisions run
// against recording fakes in tests. The Windows build fills it with the real interface calls
// (d3d_driver_win32.cpp). Objects, devices and surfaces are opaque pointers here.
#pragma once

#include <cstdint>

#include "graphics/device/display_driver.h"
#include "graphics/device/matrix.h"

// What the backend keeps of a device description.
struct Device3DInfo {
    uint8_t Guid[16];
    int IsTnLHal;  // the hardware transform-and-lighting device class
    int IsHal;     // the hardware device class
    uint32_t RenderBitDepths;  // DDBD_ flags
    uint32_t MinTextureWidth, MinTextureHeight, MaxTextureWidth, MaxTextureHeight;
    uint32_t TriTextureCaps;
    int MaxTextureBlendStages;
    int MaxSimultaneousTextures;
};
constexpr uint32_t kDdbd16 = 0x400;
constexpr uint32_t kDdbd32 = 0x100;
constexpr uint32_t kTexCapsPow2 = 0x2;
constexpr uint32_t kTexCapsSquareOnly = 0x20;

// A light as the device takes it (type, colours, position, direction, range, falloff, attenuation,
// cone angles) and a material (diffuse, ambient, specular and emissive colours, specular power).
struct Light3DRecord {
    int Type;
    float Diffuse[4], Specular[4], Ambient[4];
    float Position[3], Direction[3];
    float Range, Falloff;
    float Attenuation[3];
    float Theta, Phi;
};
struct Material3DRecord {
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Power;
};

// Enumeration callbacks return 1 to go on, 0 to stop.
typedef int (*Device3DEnumCallback)(const Device3DInfo* info, void* context);
typedef int (*PixelFormatEnumCallback)(const PixelFormatDesc* format, void* context);

struct D3DDriver {
    long (*QueryDirect3D)(void* directDraw, void** direct3d);
    void (*ReleaseDirect3D)(void* direct3d);
    long (*EnumDevices)(void* direct3d, Device3DEnumCallback callback, void* context);
    long (*EnumZBufferFormats)(void* direct3d, PixelFormatEnumCallback callback, void* context);  // HAL class
    long (*CreateDevice)(void* direct3d, const uint8_t* guid, void* surface, void** device);
    void (*ReleaseDevice)(void* device);
    long (*EnumTextureFormats)(void* device, PixelFormatEnumCallback callback, void* context);
    long (*SetRenderTarget)(void* device, void* surface);
    long (*SetRenderState)(void* device, int state, uint32_t value);
    long (*SetTextureStageState)(void* device, int stage, int type, uint32_t value);
    long (*SetTexture)(void* device, int stage, void* surface);
    long (*BeginScene)(void* device);
    long (*EndScene)(void* device);
    long (*SetViewport)(void* device, int x, int y, int width, int height, float minZ, float maxZ);
    long (*SetTransform)(void* device, int type, const Matrix4* m);
    long (*ClearTarget)(void* device, uint32_t argb);
    long (*SetLight)(void* device, int index, const Light3DRecord* light);
    long (*LightEnable)(void* device, int index, int enable);
    long (*SetMaterial)(void* device, const Material3DRecord* material);
    // Copies srcRect of the texture src to (x, y) of the texture dst through the device.
    long (*LoadTexture)(void* device, void* dst, int x, int y, void* src, const RECT* srcRect);
    // Pre-transformed vertices of the given vertex format, drawn as they are.
    long (*DrawPrimitive)(void* device, int primitiveType, uint32_t vertexFormat, const void* vertices, int count);
    long (*DrawIndexedPrimitive)(void* device, int primitiveType, uint32_t vertexFormat, const void* vertices,
                                 int vertexCount, const uint16_t* indices, int indexCount);
};

extern D3DDriver g_D3DDriver;
D3DDriver MakePlatformD3DDriver();

// Render states.
enum {
    RS_TEXTUREPERSPECTIVE = 4, RS_ZENABLE = 7, RS_SHADEMODE = 9, RS_ZWRITEENABLE = 14, RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22, RS_ZFUNC = 23, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27, RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_FOGCOLOR = 34,
    RS_FOGSTART = 36, RS_FOGEND = 37, RS_FOGDENSITY = 38, RS_COLORKEYENABLE = 41, RS_ZBIAS = 47,
    RS_TEXTUREFACTOR = 60, RS_LIGHTING = 137, RS_AMBIENT = 139, RS_FOGVERTEXMODE = 140, RS_NORMALIZENORMALS = 143,
    RS_COLORKEYBLENDENABLE = 144, RS_DIFFUSEMATERIALSOURCE = 145, RS_SPECULARMATERIALSOURCE = 146,
};
// Texture-stage states.
enum {
    TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5, TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11, TSS_ADDRESS = 12, TSS_MAGFILTER = 16, TSS_MINFILTER = 17, TSS_MIPFILTER = 18,
};
// Stage operations and arguments.
enum {
    TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4, TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6, TOP_ADD = 7, TOP_SUBTRACT = 10, TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDCURRENTALPHA = 16,
};
enum { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4, TA_COMPLEMENT = 0x10 };
enum {
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCCOLOR = 3, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6,
    BLEND_INVDESTCOLOR = 10,
};
enum { CMP_LESSEQUAL = 4, CMP_GREATER = 5, CMP_GREATEREQUAL = 7 };
enum { CULL_NONE = 1, CULL_CCW = 3 };
enum { PT_POINTLIST = 1, PT_LINELIST = 2, PT_TRIANGLELIST = 4, PT_TRIANGLESTRIP = 5, PT_TRIANGLEFAN = 6 };
enum { TRANSFORM_WORLD = 1, TRANSFORM_VIEW = 2, TRANSFORM_PROJECTION = 3, TRANSFORM_WORLD1 = 4 };
