// Direct3D device records and cached states; see device3d.h.
#include "graphics/d3d/device3d.h"

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/d3d/d3d_driver.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"

// One record per device slot; a slot is free while InUse is 0. CreateDevice3D and DeleteDevice3D
// zero the whole record.
Device3D g_Device3D[kDevice3DSlots];

// Indexed by blend mode 0 to 11. Each row holds the two blend factors and the stage kind that
// chooses the texture-stage block. A factor of -1 means keep the device's current one; rows 0, 6
// and 7 keep both.
const BlendFactorRow kBlendFactorTable[12] = {
    {-1, -1, 0},                                  // none
    {BLEND_INVSRCALPHA, BLEND_SRCALPHA, 0},       // alpha
    {BLEND_ONE, BLEND_SRCALPHA, 0},               // add
    {BLEND_ZERO, BLEND_INVDESTCOLOR, 0},          // subtract
    {BLEND_SRCCOLOR, BLEND_ZERO, 0},              // multiply
    {BLEND_ONE, BLEND_SRCALPHA, 0},               // add (internal)
    {-1, -1, 0},                                  // none (alternative)
    {-1, -1, 0},                                  // keep factors
    {BLEND_ONE, BLEND_ZERO, 0},                   // destination only
    {BLEND_ZERO, BLEND_INVDESTCOLOR, 0},          // invert
    {BLEND_INVSRCALPHA, BLEND_SRCALPHA, 2},       // alpha, inverted colour
    {BLEND_SRCCOLOR, BLEND_ZERO, 1},              // multiply with alpha
};

namespace {

// kKeep in a stage entry means send nothing for that state and leave the device's value as it is.
constexpr int16_t kKeep = -1;
// Filter tables indexed 0 to 5. The code here uses index 1 for FilterMode 0 and index 2 for
// FilterMode 1.
const int kMagFilterTable[6] = {1, 1, 2, 5, 3, 4};
const int kMinFilterTable[6] = {1, 1, 2, 3, 3, 3};
const int kMipFilterTable[6] = {1, 2, 3, 3, 3, 3};

// Builds an entry from six values in the order alpha arg1, arg2, op, then colour arg1, arg2, op.
// First and Second stay zero.
StageStateEntry Stage(int aa1, int aa2, int aop, int ca1, int ca2, int cop) {
    StageStateEntry e{};
    e.AlphaArg1 = static_cast<int16_t>(aa1);
    e.AlphaArg2 = static_cast<int16_t>(aa2);
    e.AlphaOp = static_cast<int16_t>(aop);
    e.ColorArg1 = static_cast<int16_t>(ca1);
    e.ColorArg2 = static_cast<int16_t>(ca2);
    e.ColorOp = static_cast<int16_t>(cop);
    return e;
}
// A stage that disables both colour and alpha and touches no arguments. Every stage past the used
// ones holds this.
const StageStateEntry kOff = Stage(kKeep, kKeep, TOP_DISABLE, kKeep, kKeep, TOP_DISABLE);

// Built on first use: 72 blocks of 8 stage entries. A block's index is kind*24 + A*6 + B*3 + a,
// with kind 0-2, A 0-3, B 0-1 and a 0-2, so the largest is 48+18+3+2 = 71. Each block keeps its
// stage count in the First field of its first entry.
struct StageTables {
    StageStateEntry Blocks[72][8];
    StageStateEntry ShapeSub[8];
    StageTables() {
        for (auto& block : Blocks) {
            for (auto& e : block) e = kOff;
        }
        for (int kind = 0; kind < 3; ++kind) {
            for (int A = 0; A < 4; ++A) {
                for (int B = 0; B < 2; ++B) {
                    for (int a = 0; a < 3; ++a) Build(Blocks[kind * 24 + A * 6 + B * 3 + a], kind, A, B, a);
                }
            }
        }
        // The block for subtract mode without a texture: a single stage that passes both the
        // diffuse colour and the diffuse alpha through.
        for (auto& e : ShapeSub) e = kOff;
        ShapeSub[0] = Stage(kKeep, TA_DIFFUSE, TOP_SELECTARG2, TA_DIFFUSE, kKeep, TOP_SELECTARG1);
        ShapeSub[0].First = 1;
    }
    // Colour comes through ic: even A selects the texture colour, odd A multiplies it by diffuse,
    // and kind 2 complements the texture. For A 0-1, a 0 takes diffuse alpha; otherwise B 0 takes
    // texture alpha and B 1 texture times diffuse. Example: kind 0, A 1, B 1, a 1 is block 10, one
    // stage.
    static void Build(StageStateEntry* s, int kind, int A, int B, int a) {
        const int tex = kind == 2 ? (TA_TEXTURE | TA_COMPLEMENT) : TA_TEXTURE;
        auto ic = [&](StageStateEntry e) {
            if (A % 2 == 0) {
                e.ColorArg1 = static_cast<int16_t>(tex);
                e.ColorArg2 = kKeep;
                e.ColorOp = TOP_SELECTARG1;
            } else {
                e.ColorArg1 = static_cast<int16_t>(tex);
                e.ColorArg2 = TA_DIFFUSE;
                e.ColorOp = TOP_MODULATE;
            }
            return e;
        };
        int count = 0;
        // A 2 and 3 are for blend graphs. Stage 0 adds the texture factor's alpha to the blend
        // texture's alpha, and the later stages bring in the image. With kind 1 these blocks have
        // no stages at all.
        if (A < 2) {
            StageStateEntry s0;
            if (a == 0) {
                s0 = Stage(kKeep, TA_DIFFUSE, TOP_SELECTARG2, 0, 0, 0);
            } else if (B == 0) {
                s0 = Stage(TA_TEXTURE, kKeep, TOP_SELECTARG1, 0, 0, 0);
            } else {
                s0 = Stage(TA_TEXTURE, TA_DIFFUSE, TOP_MODULATE, 0, 0, 0);
            }
            s[0] = ic(s0);
            count = 1;
            if (kind == 1) {
                // Kind 1: the image colour of kind 0, then a blend toward the texture factor by alpha.
                s[1] = Stage(TA_CURRENT, kKeep, TOP_SELECTARG1, TA_CURRENT, TA_TFACTOR, TOP_BLENDCURRENTALPHA);
                count = 2;
            }
        } else if (kind == 1) {
            count = 0;
        } else {
            s[0] = Stage(TA_TEXTURE, TA_TFACTOR, TOP_ADD, kKeep, TA_DIFFUSE, TOP_SELECTARG2);
            const StageStateEntry passColour = Stage(TA_DIFFUSE, TA_CURRENT, TOP_MODULATE, TA_CURRENT, kKeep, TOP_SELECTARG1);
            if (a == 0) {
                s[1] = ic(B == 0 ? Stage(TA_CURRENT, TA_DIFFUSE, TOP_MODULATE, 0, 0, 0)
                                 : Stage(TA_DIFFUSE, TA_CURRENT, TOP_MODULATE, 0, 0, 0));
                count = 2;
            } else if (a == 1) {
                s[1] = Stage(TA_SPECULAR, TA_CURRENT, TOP_MODULATE, TA_CURRENT, kKeep, TOP_SELECTARG1);
                s[2] = ic(Stage(TA_TEXTURE, TA_CURRENT, TOP_MODULATE, 0, 0, 0));
                count = 3;
                if (B == 1) s[count++] = passColour;
            } else {
                s[1] = ic(Stage(TA_TEXTURE, TA_CURRENT, TOP_MODULATE, 0, 0, 0));
                count = 2;
                if (B == 1) s[count++] = passColour;
            }
        }
        // First and Second are cleared in all 8 entries before the count is stored. Entries past
        // the count stay kOff, as the constructor set them.
        for (int i = 0; i < 8; ++i) {
            s[i].First = 0;
            s[i].Second = 0;
        }
        s[0].First = count;
    }
};

// Function-local static, so the tables are built once, on the first call, with C++11-safe
// initialisation.
const StageTables& Tables() {
    static const StageTables tables;
    return tables;
}

D3DDriver& Drv() { return g_D3DDriver; }

Device3D* Usable(int slot) { return GetUsableDevice3D(slot); }

// Sends a render state with no caching and ignores the driver's result.
void SetRs(Device3D* d, int state, int value) { Drv().SetRenderState(d->Device, state, static_cast<uint32_t>(value)); }

// One cached render state: the device call only on a change or while forcing.
int CachedRs(int slot, int* mirror, int state, int value, bool flushFirst) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (*mirror == value && !d->ForceApply) return 0;
    if (flushFirst) FlushVertexBatch(slot);
    *mirror = value;
    SetRs(d, state, value);
    return 0;
}

// Sets the mag and min filters of one stage from the same table index. The mip filter is set only
// in CreateDevice3D.
void SetFilters(Device3D* d, int stage, int index) {
    Drv().SetTextureStageState(d->Device, stage, TSS_MAGFILTER, static_cast<uint32_t>(kMagFilterTable[index]));
    Drv().SetTextureStageState(d->Device, stage, TSS_MINFILTER, static_cast<uint32_t>(kMinFilterTable[index]));
}

}  // namespace

// A device is usable only when the slot is in range and in use, holds an interface, and the
// Direct3D object exists. The setters start here, so after ReleaseDevice3D they return -1 until
// RecreateDevice3D.
Device3D* GetUsableDevice3D(int slot) {
    if (slot < 0 || slot >= kDevice3DSlots) return nullptr;
    Device3D* d = &g_Device3D[slot];
    if (!d->InUse || d->Device == nullptr || g_Direct3DState.Direct3DObject == nullptr) return nullptr;
    return d;
}

const StageStateEntry* GetTextureStageBlock(int block) { return Tables().Blocks[block]; }
const StageStateEntry* GetShapeSubtractBlock() { return Tables().ShapeSub; }

// Takes the first free slot; returns -1 when the Direct3D object is missing or all kDevice3DSlots
// slots are in use. If creation fails, the value AddLogText returns is passed back and the slot
// stays zeroed with InUse 0.
int CreateDevice3D(void* target) {
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    int slot = 0;
    while (slot < kDevice3DSlots && g_Device3D[slot].InUse) ++slot;
    if (slot == kDevice3DSlots) return -1;
    Device3D* d = &g_Device3D[slot];
    MemFill(d, 0, sizeof(*d));
    AddLogText("３Ｄデバイスを作成します... ");
    void* device = nullptr;
    if (Drv().CreateDevice(g_Direct3DState.Direct3DObject, g_Direct3DState.DeviceDesc.Guid, target, &device) != 0 ||
        device == nullptr) {
        return AddLogText("３Ｄデバイスの作成に失敗しました\n");
    }
    d->Device = device;
    // Nothing writes z, rhw or the specular colour of a batched vertex again, except a draw that sets z.
    for (auto& v : d->ShapeBuffer) v.rhw = 1.0f;
    for (auto& v : d->ImageBuffer) v.rhw = 1.0f;
    for (auto& v : d->BlendImageBuffer) {
        v.rhw = 1.0f;
        v.Specular = 0xFFFFFFFFu;
    }
    // BatchBuffers gives the vertex buffer for each VertexKind: 0 shapes, 1 images, 2 images with
    // a blend graph. ApplyBlendStageState and RecreateDevice3D point BatchWrite at the buffer for
    // the current kind.
    d->BatchBuffers[0] = d->ShapeBuffer;
    d->BatchBuffers[1] = d->ImageBuffer;
    d->BatchBuffers[2] = d->BlendImageBuffer;
    // A draw-state TextureAddress of 0 is treated as unset and replaced by 3 before it is sent to
    // all 8 stages.
    if (g_DrawState.TextureAddress == 0) g_DrawState.TextureAddress = 3;
    // FilterMode is 0 straight after the zero fill, so filterIndex is 1 here.
    const int filterIndex = d->FilterMode == 0 ? 1 : 2;
    for (int stage = 0; stage < 8; ++stage) {
        Drv().SetTextureStageState(device, stage, TSS_ADDRESS, static_cast<uint32_t>(g_DrawState.TextureAddress));
        d->MagFilter[stage] = d->MinFilter[stage] = d->MipFilter[stage] = filterIndex;
        SetFilters(d, stage, filterIndex);
        Drv().SetTextureStageState(device, stage, TSS_MIPFILTER, static_cast<uint32_t>(kMipFilterTable[filterIndex]));
    }
    Drv().SetRenderState(device, RS_COLORKEYBLENDENABLE, 0);
    Drv().SetRenderState(device, RS_CULLMODE, CULL_NONE);
    Drv().SetRenderState(device, RS_LIGHTING, 0);
    Drv().SetRenderState(device, RS_TEXTUREPERSPECTIVE, 0);
    Drv().SetRenderState(device, RS_SHADEMODE, 1);
    Drv().SetRenderState(device, RS_COLORKEYENABLE, 0);
    Drv().SetRenderState(device, RS_DITHERENABLE, 0);
    // The stage mirrors start out as disabled stages. ReapplyDevice3DState below forces every
    // cached state out regardless.
    for (auto& e : d->Stages) e = Stage(TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE);
    d->ZEnable = 1;
    d->ZFunc = CMP_LESSEQUAL;
    d->ShadeMode = 1;
    // -1 differs from any real parameter, so the first SetBlendGraphParam3D with one records a
    // change.
    d->BlendGraphParam = -1;
    d->StateDirty = 1;
    d->TextureAddress = 3;
    d->InUse = 1;
    // Kept so that RecreateDevice3D can create the device on the same surface.
    d->CreationTarget = target;
    d->VertexKind = 1;
    // VertexKind 1 goes with the image buffer; ApplyBlendStageState keeps the two in step from
    // here on.
    d->BatchWrite = reinterpret_cast<uint8_t*>(d->ImageBuffer);
    ReapplyDevice3DState(slot);
    AddLogText("３Ｄデバイスの作成に成功しました\n");
    return slot;
}

// Ends any open scene before the release, then zeroes the whole record, which frees the slot.
int DeleteDevice3D(int slot) {
    if (slot < 0 || slot >= kDevice3DSlots || !g_Device3D[slot].InUse) return -1;
    Device3D* d = &g_Device3D[slot];
    if (d->Device != nullptr) {
        EndScene3D(slot);
        Drv().ReleaseDevice(d->Device);
    }
    MemFill(d, 0, sizeof(*d));
    AddLogText("３Ｄデバイスの削除は正常に終了しました\n");
    return 0;
}

int DeleteAllDevice3D() {
    for (int slot = 0; slot < kDevice3DSlots; ++slot) {
        if (g_Device3D[slot].InUse) DeleteDevice3D(slot);
    }
    return 0;
}

// Drops the interface and the Surface3DData surfaces but keeps InUse, the settings and
// CreationTarget, so RecreateDevice3D can rebuild the device with the same state. A slot that is
// already released returns 0.
int ReleaseDevice3D(int slot) {
    if (slot < 0 || slot >= kDevice3DSlots || !g_Device3D[slot].InUse) return -1;
    Device3D* d = &g_Device3D[slot];
    if (d->Device == nullptr) return 0;
    ReleaseAllSurface3DDataSurfaces();
    Drv().ReleaseDevice(d->Device);
    d->Device = nullptr;
    d->InScene = 0;
    for (auto& t : d->StageTextures) t = nullptr;
    AddLogText("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
    return 0;
}

// Works only on a slot in use whose device has been released; a slot with a live device returns 0
// at once. ForceApply stays 1 for the whole rebuild, so each setter sends its value even when the
// cached one matches.
int RecreateDevice3D(int slot) {
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    if (slot < 0 || slot >= kDevice3DSlots || !g_Device3D[slot].InUse) return -1;
    Device3D* d = &g_Device3D[slot];
    if (d->Device != nullptr) return 0;
    AddLogText("３Ｄデバイスを作成します... ");
    void* device = nullptr;
    if (Drv().CreateDevice(g_Direct3DState.Direct3DObject, g_Direct3DState.DeviceDesc.Guid, d->CreationTarget,
                           &device) != 0 ||
        device == nullptr) {
        return AddLogText("３Ｄデバイスの作成に失敗しました\n");
    }
    d->Device = device;
    d->ForceApply = 1;
    // A render target other than the creation one is set again. If that fails, the record falls
    // back to the creation target, which the new device already renders into.
    if (d->CurrentTarget != nullptr && d->CurrentTarget != d->CreationTarget &&
        Drv().SetRenderTarget(device, d->CurrentTarget) != 0) {
        d->CurrentTarget = d->CreationTarget;
    }
    d->Texture = nullptr;
    // The textures are made anew below: the blend graph's old one is released. The draw state hands
    // the blend graph over again once the restore has the graphs back.
    d->BlendTexture = nullptr;
    d->StateDirty = 1;
    // Vertices batched before the release are dropped, and writing restarts at the start of the
    // buffer for the current VertexKind.
    d->BatchCount = 0;
    d->BatchWrite = static_cast<uint8_t*>(d->BatchBuffers[d->VertexKind]);
    d->InScene = 0;
    SetBlendState3D(d->BlendMode, d->AlphaTest, d->AlphaChannel, slot);
    SetCullMode3D(d->CullFlag, slot);
    SetFilterMode3D(d->FilterMode, slot);
    SetRs(d, RS_COLORKEYENABLE, d->ColorKeyEnable);
    SetViewportFromDrawArea();
    ReapplyDevice3DState(slot);
    ApplyBlendStageState(slot);
    // Texture surfaces are recreated last, once the device and its states exist.
    RecreateAllSurface3DDataSurfaces();
    d->ForceApply = 0;
    AddLogText("３Ｄデバイスの作成に成功しました\n");
    return 0;
}

// ForceApply makes each cached setter send its value even when its mirror matches. The viewport,
// the stage 0-3 address and coordinate sets, and the render states are sent from the record;
// ApplyBlendStageState then sends the blend and stage state.
int ReapplyDevice3DState(int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    d->ForceApply = 1;
    SetViewport3D(slot, d->Viewport[0], d->Viewport[1], d->Viewport[2], d->Viewport[3]);
    SetRs(d, RS_COLORKEYENABLE, d->ColorKeyEnable);
    SetRs(d, RS_COLORKEYENABLE, 0);
    FlushVertexBatch(slot);
    for (int stage = 0; stage < 4; ++stage) {
        Drv().SetTextureStageState(d->Device, stage, TSS_ADDRESS, static_cast<uint32_t>(d->TextureAddress));
    }
    // Stages 1 and 2 read the second texture-coordinate set; stages 0 and 3 read the first.
    const int coordIndex[4] = {0, 1, 1, 0};
    for (int stage = 0; stage < 4; ++stage) {
        Drv().SetTextureStageState(d->Device, stage, TSS_TEXCOORDINDEX, static_cast<uint32_t>(coordIndex[stage]));
    }
    SetRs(d, RS_TEXTUREPERSPECTIVE, d->TexturePerspective);
    SetRs(d, RS_SHADEMODE, d->ShadeMode);
    SetRs(d, RS_COLORKEYENABLE, d->ColorKeyEnable);
    SetRs(d, RS_LIGHTING, d->Lighting);
    SetRs(d, RS_CULLMODE, CULL_NONE);
    SetRs(d, RS_DITHERENABLE, 0);
    SetFilterMode3D(d->FilterMode, slot);
    ApplyBlendStageState(slot);
    SetZEnable3D(d->ZEnable, slot);
    SetZWriteEnable3D(d->ZWriteEnable, slot);
    SetZFunc3D(d->ZFunc, slot);
    SetZBias3D(d->ZBias, slot);
    SetCullMode3D(d->CullFlag, slot);
    SetTexturePerspective3D(d->TexturePerspective, slot);
    SetShadeMode3D(d->ShadeMode, slot);
    d->ForceApply = 0;
    return 0;
}

// Returns -1 when nothing is dirty. A texture change that keeps the same kind only rebinds the
// texture at its stage: stage 0 without a blend texture, otherwise 2 with an alpha channel and 1
// without.
int ApplyBlendStageState(int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (!d->ForceApply && !d->StateDirty && !d->TextureDirty) return -1;
    if (d->TextureDirty && !d->StateDirty && !d->ForceApply) {
        const int stage = d->BlendTexture == nullptr ? 0 : (d->AlphaChannel ? 2 : 1);
        Drv().SetTexture(d->Device, stage, d->Texture);
        d->StageTextures[stage] = d->Texture;
        d->TextureDirty = 0;
        return 0;
    }
    d->TextureDirty = 0;
    d->StateDirty = 0;

    // want starts from the mirrored values. keep marks states that are left as they are unless
    // forcing.
    int want[10];
    for (int i = 0; i < 10; ++i) want[i] = d->BlendStates[i];
    bool keep[10] = {};
    // A mode outside 0 to 11 is treated as 0. Modes 0 and 6 do no blending.
    const int mode = (d->BlendMode >= 0 && d->BlendMode < 12) ? d->BlendMode : 0;
    want[BS_DESTBLEND] = kBlendFactorTable[mode].DestBlend;
    want[BS_SRCBLEND] = kBlendFactorTable[mode].SrcBlend;
    want[BS_TEXTUREFACTOR] = static_cast<int>(0xFFFFFFFFu);
    const bool blends = mode != 0 && mode != 6;
    void* textures[8] = {};
    StageStateEntry stages[8];
    for (auto& e : stages) e = kOff;
    int n = 1;

    // No texture means shapes. Subtract (mode 3) has its own block. Otherwise stage kind 0 passes
    // the diffuse colour, kind 1 blends it toward the texture factor by diffuse alpha, and kind 2
    // complements it. Alpha test is off and the texture factor keeps its value.
    if (d->Texture == nullptr) {
        d->DiscardBatch = 0;
        if (mode == 3) {
            for (int i = 0; i < 8; ++i) stages[i] = Tables().ShapeSub[i];
        } else {
            const int kind = kBlendFactorTable[mode].StageKind;
            if (kind == 0) {
                stages[0] = Stage(kKeep, TA_DIFFUSE, TOP_SELECTARG2, kKeep, TA_DIFFUSE, TOP_SELECTARG2);
            } else if (kind == 1) {
                stages[0] = Stage(kKeep, TA_DIFFUSE, TOP_SELECTARG2, TA_DIFFUSE, TA_TFACTOR, TOP_BLENDDIFFUSEALPHA);
            } else {
                stages[0] = Stage(kKeep, TA_DIFFUSE, TOP_SELECTARG2, TA_DIFFUSE | TA_COMPLEMENT, kKeep, TOP_SELECTARG1);
            }
            stages[1] = kOff;
        }
        want[BS_ALPHATESTENABLE] = 0;
        keep[BS_ALPHAREF] = keep[BS_ALPHAFUNC] = true;
        want[BS_TEXTUREFACTOR] = d->BlendStates[BS_TEXTUREFACTOR];
        want[BS_ALPHABLENDENABLE] = blends ? 1 : 0;
        d->VertexKind = 0;
        d->BatchWrite = static_cast<uint8_t*>(d->BatchBuffers[0]);
        n = 1;
    } else if (d->BlendTexture != nullptr) {
        // Blend graphs use blocks 12 to 23: A is 2 plus ColorModulate, B is AlphaModulate, and a
        // is 1 with an alpha channel, else 2 with alpha test, else 0. Example: ColorModulate 1,
        // AlphaModulate 0, alpha test only gives (2+1)*6 + 0 + 2 = 20.
        const StageStateEntry* block = Tables().Blocks[(2 + d->ColorModulate) * 6 + d->AlphaModulate * 3 +
                                                       (d->AlphaChannel ? 1 : (d->AlphaTest ? 2 : 0))];
        for (int i = 0; i < 8; ++i) stages[i] = block[i];
        n = block[0].First;
        // A mode that does not blend still gets the alpha row's factors here.
        if (!blends) {
            want[BS_DESTBLEND] = kBlendFactorTable[1].DestBlend;
            want[BS_SRCBLEND] = kBlendFactorTable[1].SrcBlend;
        }
        // A parameter of 255 sets DiscardBatch; this function only sets the flag.
        d->DiscardBatch = d->BlendGraphParam == 255 ? 1 : 0;
        d->VertexKind = 2;
        d->BatchWrite = static_cast<uint8_t*>(d->BatchBuffers[2]);
        // The blend graph goes to stage 0; the image goes to stage 2 with an alpha channel, else
        // to stage 1.
        textures[0] = d->BlendTexture;
        textures[d->AlphaChannel ? 2 : 1] = d->Texture;
        const int R = d->BlendGraphRange, P = d->BlendGraphParam;
        // A range of 1 or less uses an alpha test instead of blending: reference P (1 when P is 0
        // and the image has an alpha channel or test), comparison greater-or-equal, and
        // texture-factor alpha 0.
        if (R <= 1) {
            want[BS_ALPHATESTENABLE] = 1;
            want[BS_ALPHAREF] = (P == 0 && (d->AlphaChannel || d->AlphaTest)) ? 1 : P;
            want[BS_ALPHAFUNC] = CMP_GREATEREQUAL;
            want[BS_ALPHABLENDENABLE] = 0;
            want[BS_TEXTUREFACTOR] = 0x00FFFFFF;
        } else {
            want[BS_ALPHATESTENABLE] = 0;
            keep[BS_ALPHAREF] = keep[BS_ALPHAFUNC] = true;
            want[BS_ALPHABLENDENABLE] = 1;
            int t, alpha;
            if (R <= 64) {
                t = 1280 - P * 1280 / 255;
                stages[1].AlphaOp = TOP_MODULATE4X;
                if (t < 1024) {
                    alpha = 255 - t * 255 / 1024;
                    stages[0].AlphaOp = TOP_SUBTRACT;
                } else {
                    alpha = (t * 64 - 65536) / 256;
                    stages[0].AlphaOp = TOP_ADD;
                }
            } else if (R <= 128) {
                t = 768 - P * 768 / 255;
                stages[1].AlphaOp = TOP_MODULATE2X;
                if (t < 512) {
                    alpha = 255 - t * 255 / 512;
                    stages[0].AlphaOp = TOP_SUBTRACT;
                } else {
                    alpha = (t * 128 - 65536) / 256;
                    stages[0].AlphaOp = TOP_ADD;
                }
            } else {
                t = 512 - P * 512 / 255;
                stages[1].AlphaOp = TOP_MODULATE;
                if (t < 256) {
                    alpha = 255 - t * 255 / 256;
                    stages[0].AlphaOp = TOP_SUBTRACT;
                } else {
                    alpha = (t * 255 - 65280) / 256;
                    stages[0].AlphaOp = TOP_ADD;
                }
            }
            // The computed alpha goes into the top byte, over a white colour.
            want[BS_TEXTUREFACTOR] = static_cast<int>((static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu);
        }
    } else {
        // Plain texture. The stage kind comes from the mode row, A is ColorModulate, B is
        // AlphaModulate, and a is chosen as for blend graphs. Alpha test uses reference 16 with
        // greater; with z on it uses reference 0 with greater, so only fully transparent texels
        // are dropped.
        d->DiscardBatch = 0;
        d->VertexKind = 1;
        d->BatchWrite = static_cast<uint8_t*>(d->BatchBuffers[1]);
        const int kind = kBlendFactorTable[mode].StageKind;
        const StageStateEntry* block =
            Tables().Blocks[kind * 24 + d->ColorModulate * 6 + d->AlphaModulate * 3 +
                            (d->AlphaChannel ? 1 : (d->AlphaTest ? 2 : 0))];
        for (int i = 0; i < 8; ++i) stages[i] = block[i];
        n = block[0].First;
        if (d->AlphaTest) {
            want[BS_ALPHATESTENABLE] = 1;
            want[BS_ALPHAREF] = 16;
            want[BS_ALPHAFUNC] = CMP_GREATER;
        } else if (d->ZEnable) {
            want[BS_ALPHATESTENABLE] = 1;
            want[BS_ALPHAREF] = 0;
            want[BS_ALPHAFUNC] = CMP_GREATER;
        } else {
            want[BS_ALPHATESTENABLE] = 0;
            keep[BS_ALPHAREF] = keep[BS_ALPHAFUNC] = true;
        }
        // An image with an alpha channel under a non-blending mode still blends, using the alpha
        // row's factors.
        if (d->AlphaChannel && !blends) {
            want[BS_DESTBLEND] = kBlendFactorTable[1].DestBlend;
            want[BS_SRCBLEND] = kBlendFactorTable[1].SrcBlend;
        }
        want[BS_ALPHABLENDENABLE] = (d->AlphaChannel || blends) ? 1 : 0;
        textures[0] = d->Texture;
    }

    // A new stage count means the filters must be sent for the stages now in use. SetFilterMode3D
    // loops over StageCount, so ForceApply is raised just for that call and then restored.
    if (n != d->StageCount) {
        d->StageCount = n;
        const int saved = d->ForceApply;
        d->ForceApply = 1;
        SetFilterMode3D(d->FilterMode, slot);
        d->ForceApply = saved;
    }
    // One stage past the used ones is processed as well, so it can be disabled. For example, n 1
    // handles stages 0 and 1.
    const int processed = n < 8 ? n + 1 : 8;
    want[BS_DIFFUSEMATERIALSOURCE] = 1;
    want[BS_SPECULARMATERIALSOURCE] = 2;
    want[BS_SPECULARENABLE] = 0;

    // kOrder is the order the states are sent in. kStateOf is indexed by the BS_ value, so its
    // entries must follow the numbering of the BS_ constants.
    static const int kOrder[10] = {BS_DIFFUSEMATERIALSOURCE, BS_SPECULARMATERIALSOURCE, BS_SPECULARENABLE,
                                   BS_ALPHAFUNC, BS_ALPHAREF, BS_ALPHATESTENABLE, BS_ALPHABLENDENABLE,
                                   BS_TEXTUREFACTOR, BS_SRCBLEND, BS_DESTBLEND};
    static const int kStateOf[10] = {RS_ALPHATESTENABLE, RS_ALPHAREF, RS_ALPHAFUNC, RS_ALPHABLENDENABLE,
                                     RS_DIFFUSEMATERIALSOURCE, RS_SPECULARMATERIALSOURCE, RS_SPECULARENABLE,
                                     RS_TEXTUREFACTOR, RS_SRCBLEND, RS_DESTBLEND};
    for (int idx : kOrder) {
        int value = want[idx];
        const bool factor = idx == BS_SRCBLEND || idx == BS_DESTBLEND;
        // Kept states and -1 factors are skipped unless forcing, in which case the mirrored value
        // is sent again.
        if (keep[idx] || (factor && value == -1)) {
            if (!d->ForceApply) continue;
            value = d->BlendStates[idx];
        }
        if (!d->ForceApply && value == d->BlendStates[idx]) continue;
        d->BlendStates[idx] = value;
        SetRs(d, kStateOf[idx], value);
    }
    for (int i = 0; i < processed; ++i) {
        // From stage 2 on, the loop stops once the stage before has a disabled alpha op in the
        // mirror, as just updated.
        if (i >= 2 && d->Stages[i - 1].AlphaOp == TOP_DISABLE) break;
        if (d->ForceApply || textures[i] != d->StageTextures[i]) {
            d->StageTextures[i] = textures[i];
            Drv().SetTexture(d->Device, i, textures[i]);
        }
        const StageStateEntry& w = stages[i];
        StageStateEntry& m = d->Stages[i];
        // send skips kKeep entries and any value the mirror already holds, unless forcing.
        auto send = [&](int16_t wanted, int16_t* mirror, int type) {
            if (wanted == kKeep) return;
            if (!d->ForceApply && wanted == *mirror) return;
            *mirror = wanted;
            Drv().SetTextureStageState(d->Device, i, type, static_cast<uint32_t>(wanted));
        };
        send(w.AlphaOp, &m.AlphaOp, TSS_ALPHAOP);
        send(w.AlphaArg1, &m.AlphaArg1, TSS_ALPHAARG1);
        send(w.AlphaArg2, &m.AlphaArg2, TSS_ALPHAARG2);
        send(w.ColorOp, &m.ColorOp, TSS_COLOROP);
        send(w.ColorArg1, &m.ColorArg1, TSS_COLORARG1);
        send(w.ColorArg2, &m.ColorArg2, TSS_COLORARG2);
    }
    return 0;
}

// Copies only the blend mode, alpha flags, filter mode and texture. The blend texture and modulate
// flags of dst stay as they are, and StateDirty makes the apply call rebuild the stages.
int CopyDevice3DDrawState(int dst, int src) {
    if (Usable(dst) == nullptr || Usable(src) == nullptr) return -1;
    Device3D& to = g_Device3D[dst];
    const Device3D& from = g_Device3D[src];
    to.BlendMode = from.BlendMode;
    to.AlphaTest = from.AlphaTest;
    to.AlphaChannel = from.AlphaChannel;
    to.FilterMode = from.FilterMode;
    to.Texture = from.Texture;
    to.StateDirty = 1;
    return ApplyBlendStageState(dst);
}

// Mode 0 maps to filter index 1 and mode 1 to index 2; any other mode is stored but sends nothing.
// Only stages below StageCount are set, so ApplyBlendStageState calls this again when that count
// changes.
int SetFilterMode3D(int mode, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (mode == d->FilterMode && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->FilterMode = mode;
    const int index = mode == 0 ? 1 : (mode == 1 ? 2 : -1);
    if (index < 0) return 0;
    for (int stage = 0; stage < d->StageCount; ++stage) {
        if (d->MagFilter[stage] == index && d->MinFilter[stage] == index && !d->ForceApply) continue;
        d->MagFilter[stage] = d->MinFilter[stage] = index;
        SetFilters(d, stage, index);
    }
    return 0;
}

// Only records the change and marks StateDirty; the device sees it at the next
// ApplyBlendStageState. Pending vertices are flushed first so they draw with the old state.
int SetBlendState3D(int mode, int alphaTest, int alphaChannel, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (mode == d->BlendMode && alphaTest == d->AlphaTest && alphaChannel == d->AlphaChannel && !d->ForceApply) {
        return 0;
    }
    FlushVertexBatch(slot);
    d->BlendMode = mode;
    d->AlphaTest = alphaTest;
    d->AlphaChannel = alphaChannel;
    d->StateDirty = 1;
    return 0;
}

// Like SetBlendState3D: flushes, records the flag, and leaves the stages to the next apply.
int SetColorModulate3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (flag == d->ColorModulate && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->ColorModulate = flag;
    d->StateDirty = 1;
    return 0;
}

int SetAlphaModulate3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (flag == d->AlphaModulate && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->AlphaModulate = flag;
    d->StateDirty = 1;
    return 0;
}

// Switching between textured and untextured, or any change of blend texture, needs the full stage
// rebuild (StateDirty). Swapping one texture for another of the same kind only rebinds it
// (TextureDirty). ForceApply is not consulted here.
int SetDrawTexture3D(void* texture, void* blendTexture, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (texture == d->Texture && blendTexture == d->BlendTexture) return 0;
    FlushVertexBatch(slot);
    const bool kindChanged = (texture == nullptr) != (d->Texture == nullptr) || blendTexture != d->BlendTexture;
    d->Texture = texture;
    d->BlendTexture = blendTexture;
    if (kindChanged) {
        d->StateDirty = 1;
    } else {
        d->TextureDirty = 1;
    }
    return 0;
}

// ForceApply is not consulted; an unchanged parameter and range return 0 with no flush.
int SetBlendGraphParam3D(int param, int range, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (param == d->BlendGraphParam && range == d->BlendGraphRange) return 0;
    FlushVertexBatch(slot);
    d->BlendGraphParam = param;
    d->BlendGraphRange = range;
    d->StateDirty = 1;
    return 0;
}

// Any flag other than 1 is sent as 0.
int SetZEnable3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->ZEnable, RS_ZENABLE, flag == 1 ? 1 : 0, true);
}
int SetZWriteEnable3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->ZWriteEnable, RS_ZWRITEENABLE, flag, true);
}
int SetZFunc3D(int function, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->ZFunc, RS_ZFUNC, function, true);
}
int SetZBias3D(int bias, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->ZBias, RS_ZBIAS, bias, true);
}
// A nonzero flag culls counter-clockwise faces; 0 culls none.
int SetCullMode3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (flag == d->CullFlag && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->CullFlag = flag;
    SetRs(d, RS_CULLMODE, flag != 0 ? CULL_CCW : CULL_NONE);
    return 0;
}
// Unlike the CachedRs setters, this one reports a failing device call as -1.
int SetShadeMode3D(int mode, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (mode == d->ShadeMode && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->ShadeMode = mode;
    return Drv().SetRenderState(d->Device, RS_SHADEMODE, static_cast<uint32_t>(mode)) != 0 ? -1 : 0;
}
// Stages are set from 3 down to 0, and the value returned reflects only the stage 0 call.
int SetTextureAddress3D(int mode, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (mode == d->TextureAddress && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->TextureAddress = mode;
    long r = 0;
    for (int stage = 3; stage >= 0; --stage) {
        r = Drv().SetTextureStageState(d->Device, stage, TSS_ADDRESS, static_cast<uint32_t>(mode));
    }
    return r != 0 ? -1 : 0;
}
int SetTexturePerspective3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->TexturePerspective, RS_TEXTUREPERSPECTIVE, flag, false);
}
int SetLighting3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->Lighting, RS_LIGHTING, flag, false);
}

int SetFogEnable3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->FogEnable, RS_FOGENABLE, flag, true);
}
int SetFogVertexMode3D(int mode, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->FogVertexMode, RS_FOGVERTEXMODE, mode, true);
}
int SetFogColor3D(uint32_t color, int slot) {
    Device3D* d = Usable(slot);
    return d == nullptr ? -1 : CachedRs(slot, &d->FogColor, RS_FOGCOLOR, static_cast<int>(color), true);
}

namespace {

// A float render state travels as its bit pattern.
void SetFloatRs(Device3D* d, int state, float value) {
    // MemCopy keeps the float's bit pattern, whereas a cast would convert the value to an integer.
    uint32_t bits = 0;
    MemCopy(&bits, &value, sizeof(bits));
    Drv().SetRenderState(d->Device, state, bits);
}

}  // namespace

int SetFogDensity3D(float density, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (density == d->FogDensity && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->FogDensity = density;
    SetFloatRs(d, RS_FOGDENSITY, density);
    return 0;
}
// Start and end are compared and sent separately, with a single flush for both.
int SetFogRange3D(float start, float end, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    const bool startChanged = start != d->FogStart || d->ForceApply;
    const bool endChanged = end != d->FogEnd || d->ForceApply;
    if (!startChanged && !endChanged) return 0;
    FlushVertexBatch(slot);
    if (startChanged) {
        d->FogStart = start;
        SetFloatRs(d, RS_FOGSTART, start);
    }
    if (endChanged) {
        d->FogEnd = end;
        SetFloatRs(d, RS_FOGEND, end);
    }
    return 0;
}

// Copied field by field from LightData into Light3DRecord, whose size matches D3DLIGHT7.
int SetLight3D(int index, const LightData* light, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr || light == nullptr) return -1;
    Light3DRecord r;
    r.Type = light->Type;
    MemCopy(r.Diffuse, light->Diffuse, sizeof(r.Diffuse));
    MemCopy(r.Specular, light->Specular, sizeof(r.Specular));
    MemCopy(r.Ambient, light->Ambient, sizeof(r.Ambient));
    MemCopy(r.Position, light->Position, sizeof(r.Position));
    MemCopy(r.Direction, light->Direction, sizeof(r.Direction));
    r.Range = light->Range;
    r.Falloff = light->Falloff;
    MemCopy(r.Attenuation, light->Attenuation, sizeof(r.Attenuation));
    r.Theta = light->Theta;
    r.Phi = light->Phi;
    return Drv().SetLight(d->Device, index, &r) != 0 ? -1 : 0;
}
int EnableLight3D(int index, int flag, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    return Drv().LightEnable(d->Device, index, flag) != 0 ? -1 : 0;
}
int SetMaterial3D(const Material3DRecord* material, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr || material == nullptr) return -1;
    return Drv().SetMaterial(d->Device, material) != 0 ? -1 : 0;
}
int SetAmbient3D(uint32_t color, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    return Drv().SetRenderState(d->Device, RS_AMBIENT, color) != 0 ? -1 : 0;
}
// There is no mirror, so every call flushes and reaches the device.
int SetNormalizeNormals3D(int flag, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    FlushVertexBatch(slot);
    return Drv().SetRenderState(d->Device, RS_NORMALIZENORMALS, static_cast<uint32_t>(flag)) != 0 ? -1 : 0;
}

// A begin during an open scene returns 0 and does nothing. A new scene clears LastPrepared and
// LastPrepareFlags, so nothing from an earlier scene counts as prepared.
int BeginScene3D(int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (d->InScene) return 0;
    if (Drv().BeginScene(d->Device) != 0) return -1;
    d->InScene = 1;
    d->LastPrepared = nullptr;
    d->LastPrepareFlags = 0;
    return 0;
}

// Batched vertices are drawn before the scene closes. The EndScene result is not checked, and
// InScene is cleared anyway.
int EndScene3D(int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (!d->InScene) return 0;
    FlushVertexBatch(slot);
    Drv().EndScene(d->Device);
    d->InScene = 0;
    return 0;
}

// Index 0 is the world matrix; 1 to 3 map to TRANSFORM_WORLD1 onward (4, 5, 6). An index outside 0
// to 3 is ignored and returns 0.
int SetWorldTransform3D(const Matrix4* m, int slot, int index) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    if (index < 0 || index > 3) return 0;
    const int type = index == 0 ? TRANSFORM_WORLD : TRANSFORM_WORLD1 + index - 1;
    return Drv().SetTransform(d->Device, type, m) != 0 ? -1 : 0;
}
int SetViewTransform3D(const Matrix4* m, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    return Drv().SetTransform(d->Device, TRANSFORM_VIEW, m) != 0 ? -1 : 0;
}
int SetProjectionTransform3D(const Matrix4* m, int slot) {
    Device3D* d = Usable(slot);
    if (d == nullptr) return -1;
    return Drv().SetTransform(d->Device, TRANSFORM_PROJECTION, m) != 0 ? -1 : 0;
}
