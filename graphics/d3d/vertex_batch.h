// The vertex batch of the Direct3D device records and the preparation of every draw: vertices of one
// kind and primitive type collect in the buffer of the current record until a texture, state,
// primitive type, target or viewport change, a full buffer or the end of the scene draws them with
// one DrawPrimitive. Also the render target, texture, colour-key and viewport of a record and the
// indexed grid draw. State: the batch fields of g_Device3D (device3d.h). Called by the Direct3D
// drawing backends, and by everything that touches surfaces outside Direct3D (flush / end scene).
#pragma once

#include <cstdint>

#include "graphics/d3d/device3d.h"

struct Surface3DData;

// PrepareDraw3D flag word.
enum {
    PREP_TRANSPARENT = 0x001,       // take the texture's transparency into account
    PREP_KEEP_ALPHA_FLAGS = 0x002,  // keep the texture's own transparency flags under bilinear filtering
    PREP_ZBUFFER = 0x004,
    PREP_GOURAUD = 0x008,
    PREP_PERSPECTIVE = 0x010,
    PREP_COLOR_MODULATE = 0x020,    // modulate by the diffuse colour even at full brightness
    PREP_ALPHA_MODULATE = 0x040,    // modulate by the diffuse alpha even in blend mode 0
    PREP_FOG = 0x080,
    PREP_KEEP_TEXTURE = 0x100,      // leave texture, transparency and blend set-up as they are
    PREP_LIGHTING = 0x200,
};

int FlushVertexBatch(int slot);
int FlushCurrentVertexBatch();
int PrepareDraw3D(const Surface3DData* piece, int flags);
int SetRenderTarget3D(void* surface, int slot);
int SetTexture3D(void* texture, int slot);
int SetColorKeyEnable3D(int flag, int slot);
int SetViewport3D(int slot, int x, int y, int width, int height);
// Where pixel (0, 0) of the draw target lies in the render target: the front screen's window
// offset, or a derived graph's place in the texture or surface it shares. The mask's copy, which
// stands in for the target while the mask is active, is addressed in the target's own coordinates.
POINT DrawOrigin3D();
// The viewport from the draw area of the draw state, moved to the draw origin.
int SetViewportFromDrawArea();
void* GetDevice3DInterface(int slot);
int SetLightingCurrent(int flag);
int EndCurrentScene3D();
int DrawImageVertexGrid3D(const ImageVertex* vertices, int columns, int rows, int slot);

// Room for n vertices of primitive type `type` at the end of the current record's batch, after the
// pending blend set-up is applied and the batch drawn when it holds another type or would reach its
// capacity (`exceedOnly`: only when it would exceed it). The caller writes the n vertices of the
// record's VertexKind there. Null without a usable record.
void* AppendToBatch(int n, int type, int exceedOnly);
// Byte size of one vertex of a kind.
int VertexSizeOfKind(int kind);
uint32_t VertexFormatOfKind(int kind);
