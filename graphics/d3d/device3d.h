// Direct3D device records: one IDirect3DDevice7 each, with a mirror of every render and texture-stage
// state the library sets, the blend set-up of the next draw and the two tables that turn a blend
// set-up into stage states. State: g_Device3D (four records). Called by Direct3D start-up, the draw
// state's backend calls and the drawing backends. Setters talk to the device only on a change.
#pragma once

#include <cstdint>

#include "graphics/d3d/d3d_driver.h"
#include "graphics/device/matrix.h"
#include "softrender/vertex_types.h"

// The Direct3D vertex format codes of the three layouts.
constexpr uint32_t kShapeVertexFormat = 0x44;
constexpr uint32_t kImageVertexFormat = 0x144;
constexpr uint32_t kBlendImageVertexFormat = 0x2C4;

// The vertex batch of a device record holds one buffer per kind: 0 shapes, 1 images, 2 blend images.
constexpr int kShapeBatchCapacity = 3225;
constexpr int kImageBatchCapacity = 2340;
constexpr int kBlendImageBatchCapacity = 1638;

struct StageStateEntry {
    int First;   // mirror: texture set on the stage; table: stage count (first entry) or 0
    int Second;  // table: which texture the stage samples (not read)
    int16_t AlphaArg1, AlphaArg2, AlphaOp, ColorArg1, ColorArg2, ColorOp;  // -1: leave unchanged
};

struct Device3D {
    int InUse;
    void* Device;
    void* CreationTarget;
    void* CurrentTarget;
    void* Texture;
    void* BlendTexture;
    void* LastPrepared;
    int LastPrepareFlags;
    int ColorModulate;
    int AlphaModulate;
    int BlendMode;
    int BlendGraphParam;
    int BlendGraphRange;
    int AlphaChannel;
    int AlphaTest;
    int StateDirty;
    int TextureDirty;
    int DiscardBatch;
    int ForceApply;
    // ALPHATESTENABLE, ALPHAREF, ALPHAFUNC, ALPHABLENDENABLE, DIFFUSEMATERIALSOURCE,
    // SPECULARMATERIALSOURCE, SPECULARENABLE, TEXTUREFACTOR, SRCBLEND, DESTBLEND.
    int BlendStates[10];
    int StageCount;
    StageStateEntry Stages[8];
    void* StageTextures[8];
    int InScene;
    int FilterMode;
    int MagFilter[8], MinFilter[8], MipFilter[8];
    int ZEnable, ZWriteEnable, ZFunc, ZBias, ShadeMode;
    int CullFlag;
    int TextureAddress;
    int FogEnable, FogVertexMode, FogColor;
    float FogStart, FogEnd, FogDensity;
    int TexturePerspective, Lighting, ColorKeyEnable;
    uint8_t* BatchWrite;  // next free vertex in the buffer of VertexKind
    int BatchCount;
    int VertexKind;  // 0 shapes, 1 images, 2 blend images
    int PrimitiveType;
    int Viewport[4];
    void* BatchBuffers[3];
    ShapeVertex ShapeBuffer[kShapeBatchCapacity];
    ImageVertex ImageBuffer[kImageBatchCapacity];
    BlendImageVertex BlendImageBuffer[kBlendImageBatchCapacity];
};

constexpr int kDevice3DSlots = 4;
extern Device3D g_Device3D[kDevice3DSlots];

// Index of each mirrored blend render state in BlendStates.
enum {
    BS_ALPHATESTENABLE, BS_ALPHAREF, BS_ALPHAFUNC, BS_ALPHABLENDENABLE, BS_DIFFUSEMATERIALSOURCE,
    BS_SPECULARMATERIALSOURCE, BS_SPECULARENABLE, BS_TEXTUREFACTOR, BS_SRCBLEND, BS_DESTBLEND,
};

struct BlendFactorRow {
    int DestBlend, SrcBlend, StageKind;
};
extern const BlendFactorRow kBlendFactorTable[12];
// 72 blocks of 8 entries; block = kind * 24 + A * 6 + B * 3 + a.
const StageStateEntry* GetTextureStageBlock(int block);
const StageStateEntry* GetShapeSubtractBlock();

int CreateDevice3D(void* target);
int DeleteDevice3D(int slot);
int DeleteAllDevice3D();
int ReleaseDevice3D(int slot);
int RecreateDevice3D(int slot);
int ReapplyDevice3DState(int slot);
int ApplyBlendStageState(int slot);
int CopyDevice3DDrawState(int dst, int src);

int SetFilterMode3D(int mode, int slot);
int SetBlendState3D(int mode, int alphaTest, int alphaChannel, int slot);
int SetColorModulate3D(int flag, int slot);
int SetAlphaModulate3D(int flag, int slot);
int SetZEnable3D(int flag, int slot);
int SetZWriteEnable3D(int flag, int slot);
int SetZFunc3D(int function, int slot);
int SetZBias3D(int bias, int slot);
int SetCullMode3D(int flag, int slot);
int SetShadeMode3D(int mode, int slot);
int SetTextureAddress3D(int mode, int slot);
int SetTexturePerspective3D(int flag, int slot);
int SetLighting3D(int flag, int slot);
int SetFogEnable3D(int flag, int slot);
int SetFogVertexMode3D(int mode, int slot);
int SetFogColor3D(uint32_t color, int slot);
int SetFogDensity3D(float density, int slot);
int SetFogRange3D(float start, float end, int slot);
// Texture of the next draw and of the blend graph (the drawing backends call these).
int SetDrawTexture3D(void* texture, void* blendTexture, int slot);
int SetBlendGraphParam3D(int param, int range, int slot);

int BeginScene3D(int slot);
int EndScene3D(int slot);
int SetWorldTransform3D(const Matrix4* m, int slot, int index);
int SetViewTransform3D(const Matrix4* m, int slot);
int SetProjectionTransform3D(const Matrix4* m, int slot);
// Lights (index on the device), material and the ambient colour (0xAARRGGBB) go to the device
// uncached; normalising draws the batch first. -1 also when the device refuses the call.
int SetLight3D(int index, const LightData* light, int slot);
int EnableLight3D(int index, int flag, int slot);
int SetMaterial3D(const Material3DRecord* material, int slot);
int SetAmbient3D(uint32_t color, int slot);
int SetNormalizeNormals3D(int flag, int slot);
// The record of a slot that can take device calls (in use, with its device, while Direct3D exists).
Device3D* GetUsableDevice3D(int slot);
