// Vertex batch and draw preparation; see vertex_batch.h.
#include "graphics/d3d/vertex_batch.h"

#include "base/log.h"
#include "graphics/d3d/d3d_driver.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/surface_data.h"

namespace {

// The three tables are indexed by a record's VertexKind (0 shapes, 1 images, 2 blend images), so
// their order must stay the same; capacities count vertices, not bytes.
const int kCapacity[3] = {kShapeBatchCapacity, kImageBatchCapacity, kBlendImageBatchCapacity};
const uint32_t kFormat[3] = {kShapeVertexFormat, kImageVertexFormat, kBlendImageVertexFormat};
const int kSize[3] = {sizeof(ShapeVertex), sizeof(ImageVertex), sizeof(BlendImageVertex)};

int CurrentSlot() { return g_Direct3DState.CurrentDevice3D; }

// Points the write cursor back at the start of the buffer of the record's current vertex kind.
void RewindBatch(Device3D* d) {
    d->BatchCount = 0;
    d->BatchWrite = static_cast<uint8_t*>(d->BatchBuffers[d->VertexKind]);
}

}  // namespace

int VertexSizeOfKind(int kind) { return kSize[kind]; }
uint32_t VertexFormatOfKind(int kind) { return kFormat[kind]; }

// Every call rewinds the batch, even when nothing is drawn, so vertices pending while quitting or
// while DiscardBatch is set are dropped, not kept for later; -1 only without a usable record.
int FlushVertexBatch(int slot) {
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    if (d->BatchCount != 0 && !g_GraphicsSystemLink.QuitFlag() && !d->DiscardBatch) {
        g_D3DDriver.DrawPrimitive(d->Device, d->PrimitiveType, kFormat[d->VertexKind], d->BatchBuffers[d->VertexKind],
                                  d->BatchCount);
    }
    RewindBatch(d);
    return 0;
}

int FlushCurrentVertexBatch() { return FlushVertexBatch(CurrentSlot()); }

// Pending blend set-up is applied before room is handed out, so the vertices written next are
// drawn with it.
void* AppendToBatch(int n, int type, int exceedOnly) {
    const int slot = CurrentSlot();
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return nullptr;
    if (d->StateDirty || d->TextureDirty) ApplyBlendStageState(slot);
    // An empty batch is never flushed. For example, with 2336 image vertices pending and n = 4
    // (capacity 2340, total 2340), exceedOnly 0 flushes first while exceedOnly 1 appends and fills
    // the buffer exactly.
    if (d->BatchCount != 0) {
        const int total = d->BatchCount + n;
        const int capacity = kCapacity[d->VertexKind];
        if (d->PrimitiveType != type || (exceedOnly ? total > capacity : total >= capacity)) FlushVertexBatch(slot);
    }
    // The type is set after any flush, so the drawn batch keeps its old type; the returned pointer
    // is the write position before the advance.
    d->PrimitiveType = type;
    void* at = d->BatchWrite;
    d->BatchWrite += n * kSize[d->VertexKind];
    d->BatchCount += n;
    return at;
}

int PrepareDraw3D(const Surface3DData* piece, int flags) {
    const int slot = CurrentSlot();
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    const DrawState& ds = g_DrawState;
    if ((flags & PREP_LIGHTING) != 0 && d->Lighting == 0) SetLightingCurrent(1);
    if ((flags & PREP_LIGHTING) == 0 && d->Lighting == 1) SetLightingCurrent(0);

    // A null piece, or a piece whose surface data is missing, leaves the texture null, and none of
    // the transparency modes is turned on.
    if ((flags & PREP_KEEP_TEXTURE) == 0) {
        const SurfaceData* data = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
        void* texture = data != nullptr ? data->Surface : nullptr;
        int alphaChannel = 0, alphaTest = 0, colorKey = 0;
        // A texture with its own alpha channel or alpha-test flag uses them, and one with neither
        // uses the colour key. For example, blend mode 0 with bilinear filtering (FilterMode 1)
        // and no PREP_KEEP_ALPHA_FLAGS gives alphaChannel 1 and alphaTest 0 even for an alpha-test
        // texture.
        if ((flags & PREP_TRANSPARENT) != 0 && data != nullptr) {
            const int ownChannel = data->Flags.AlphaChFlag != 0 ? 1 : 0;
            const int ownTest = data->Flags.AlphaTestFlag != 0 ? 1 : 0;
            if (ownChannel || ownTest) {
                // Blending or bilinear filtering spreads the edges of a cut-out into half-transparent
                // texels, which only the alpha channel draws right.
                if ((ds.BlendMode != 0 && ds.BlendMode != 8) ||
                    ((flags & PREP_KEEP_ALPHA_FLAGS) == 0 && ds.FilterMode == 1)) {
                    alphaChannel = 1;
                    alphaTest = 0;
                } else {
                    alphaChannel = ownChannel;
                    alphaTest = ownTest;
                }
            } else {
                colorKey = 1;
            }
        }
        // Only the low 24 bits of DrawBright count, so full white brightness with any alpha byte
        // needs no colour modulation.
        const int colorModulate = ((flags & PREP_COLOR_MODULATE) != 0 || (ds.DrawBright & 0xFFFFFF) != 0xFFFFFF) ? 1 : 0;
        const int alphaModulate = ((flags & PREP_ALPHA_MODULATE) != 0 || ds.BlendMode != 0) ? 1 : 0;
        SetTexturePerspective3D((flags & PREP_PERSPECTIVE) != 0 ? 1 : 0, slot);
        SetColorModulate3D(colorModulate, slot);
        SetAlphaModulate3D(alphaModulate, slot);
        // Texture and blend state are set only when they differ from the record's, and each of
        // these setters flushes the batch.
        if (texture != d->Texture) SetTexture3D(texture, slot);
        if (ds.BlendMode != d->BlendMode || alphaTest != d->AlphaTest || alphaChannel != d->AlphaChannel) {
            SetBlendState3D(ds.BlendMode, alphaTest, alphaChannel, slot);
        }
        // Applied again here because the setters above only mark the record dirty, and it must be
        // current before the colour key is changed.
        if (d->StateDirty || d->TextureDirty) ApplyBlendStageState(slot);
        SetColorKeyEnable3D(colorKey, slot);
    }
    SetShadeMode3D((flags & PREP_GOURAUD) != 0 ? 2 : 1, slot);
    SetFilterMode3D(ds.FilterMode, slot);
    SetCullMode3D(ds.CullFlag, slot);
    if ((flags & PREP_ZBUFFER) != 0) {
        // The draws pass this flag when the draw state tests or writes Z. ZENABLE goes on whatever the
        // draw state's ZEnable says: the device writes no depth while ZENABLE is off, and ZEnable has
        // no setter (it stays 0), so taking it would leave SetZWrite without effect. ZFUNC decides
        // the test (always, for the Z-only draw).
        SetZEnable3D(1, slot);
        SetZWriteEnable3D(ds.ZWrite, slot);
        SetZFunc3D(ds.ZFunc, slot);
        SetZBias3D(ds.ZBias, slot);
    } else if (d->ZEnable != 0) {
        SetZEnable3D(0, slot);
    }
    if ((flags & PREP_FOG) != 0) {
        SetFogEnable3D(ds.FogFlag, slot);
    } else if (d->FogEnable != 0) {
        SetFogEnable3D(0, slot);
    }
    // Kept even for a null piece, with the flags as passed.
    d->LastPrepared = const_cast<Surface3DData*>(piece);
    d->LastPrepareFlags = flags;
    return 0;
}

// A null surface means the target the device was created with; switching flushes first so pending
// vertices land on the old target. A null request while no target is current leaves it null.
int SetRenderTarget3D(void* surface, int slot) {
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    if (surface == d->CurrentTarget && !d->ForceApply) return 0;
    if (surface != nullptr) {
        FlushVertexBatch(slot);
        // A refused surface leaves the device drawing where it drew before.
        if (g_D3DDriver.SetRenderTarget(d->Device, surface) != 0) return -1;
    } else if (d->CurrentTarget != nullptr) {
        FlushVertexBatch(slot);
        g_D3DDriver.SetRenderTarget(d->Device, d->CreationTarget);
        surface = d->CreationTarget;
    }
    d->CurrentTarget = surface;
    return 0;
}

// The driver is not called here: TextureDirty makes ApplyBlendStageState set the stage texture
// later. The flush keeps pending vertices on the old texture.
int SetTexture3D(void* texture, int slot) {
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    if (texture == d->Texture && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    d->TextureDirty = 1;
    // Between textured and untextured the whole blend set-up changes, not only the stage texture.
    if ((texture == nullptr) != (d->Texture == nullptr)) d->StateDirty = 1;
    d->Texture = texture;
    return 0;
}

int SetColorKeyEnable3D(int flag, int slot) {
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr) return -1;
    if (flag == d->ColorKeyEnable && !d->ForceApply) return 0;
    FlushVertexBatch(slot);
    g_D3DDriver.SetRenderState(d->Device, RS_COLORKEYENABLE, static_cast<uint32_t>(flag));
    d->ColorKeyEnable = flag;
    return 0;
}

// No viewport without a current render target. The batch is drawn and the scene ended before the
// change; on failure the stored viewport stays as it was.
int SetViewport3D(int slot, int x, int y, int width, int height) {
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr || d->CurrentTarget == nullptr) return -1;
    if (x == d->Viewport[0] && y == d->Viewport[1] && width == d->Viewport[2] && height == d->Viewport[3] &&
        !d->ForceApply) {
        return 0;
    }
    FlushVertexBatch(slot);
    EndScene3D(slot);
    const long r = g_D3DDriver.SetViewport(d->Device, x, y, width, height, 0.0f, 1.0f);
    if (r != 0) {
        AddLogTextF("ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(r));
        return -1;
    }
    d->Viewport[0] = x;
    d->Viewport[1] = y;
    d->Viewport[2] = width;
    d->Viewport[3] = height;
    return 0;
}

POINT DrawOrigin3D() {
    const RECT& front = g_DrawState.FrontOffset;
    const Direct3DState& s = g_Direct3DState;
    if (IsMaskScreenActive()) return POINT{front.left, front.top};
    return POINT{front.left + s.TargetOffsetX, front.top + s.TargetOffsetY};
}

// A draw target unusable for Direct3D is left alone with success, while an empty draw area fails.
// For example, area (10, 20)-(650, 500) with origin (100, 0) gives viewport x 110, y 20, 640 x
// 480.
int SetViewportFromDrawArea() {
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    if (g_Direct3DState.DrawTargetUnusable3D) return 0;
    const RECT& a = g_DrawState.DrawArea;
    if (a.right == a.left || a.bottom == a.top) return -1;
    const POINT o = DrawOrigin3D();
    return SetViewport3D(CurrentSlot(), a.left + o.x, a.top + o.y, a.right - a.left, a.bottom - a.top);
}

// Null for an out-of-range slot or a record not in use.
void* GetDevice3DInterface(int slot) {
    if (g_Direct3DState.Direct3DObject == nullptr || slot < 0 || slot >= kDevice3DSlots) return nullptr;
    return g_Device3D[slot].InUse ? g_Device3D[slot].Device : nullptr;
}

int SetLightingCurrent(int flag) { return SetLighting3D(flag, CurrentSlot()); }

// Without a current device interface there is no scene to end, and 0 is returned.
int EndCurrentScene3D() { return GetCurrentDevice3DInterface() != nullptr ? EndScene3D(CurrentSlot()) : 0; }

// The vertices are a row-major grid of columns x rows, drawn as one triangle strip per row pair.
// For columns 3 and rows 3 the indices are 3,0,4,1,5,2, then 2 repeated, then 6 repeated, then
// 6,3,7,4,8,5, 14 in all.
int DrawImageVertexGrid3D(const ImageVertex* vertices, int columns, int rows, int slot) {
    constexpr int kIndexRoom = 1000;
    Device3D* d = GetUsableDevice3D(slot);
    if (d == nullptr || columns < 2 || rows < 2) return -1;
    // A row pair with its join must fit the index buffer, and 16-bit indices name at most 65536
    // vertices.
    if (columns > (kIndexRoom - 2) / 2 || rows > 65536 / columns) return -1;
    FlushVertexBatch(slot);
    uint16_t indices[kIndexRoom];
    int count = 0;
    auto draw = [&]() {
        g_D3DDriver.DrawIndexedPrimitive(d->Device, PT_TRIANGLESTRIP, kImageVertexFormat, vertices, columns * rows,
                                         indices, count);
        count = 0;
    };
    for (int r = 0; r + 1 < rows; ++r) {
        // A row pair needs up to 2 * columns indices plus two join indices; when they would not
        // fit, the strip so far is drawn and the next starts fresh without a join.
        if (count + 2 * columns + 2 > kIndexRoom) draw();
        // Strips of adjacent row pairs join through degenerate triangles.
        if (count != 0) indices[count++] = static_cast<uint16_t>((r + 1) * columns);
        for (int c = 0; c < columns; ++c) {
            indices[count++] = static_cast<uint16_t>((r + 1) * columns + c);
            indices[count++] = static_cast<uint16_t>(r * columns + c);
        }
        // The last row pair gets no trailing repeat, since nothing follows it.
        if (r + 2 < rows) {
            indices[count] = indices[count - 1];
            ++count;
        }
    }
    if (count != 0) draw();
    return 0;
}
