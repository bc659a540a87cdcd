// Texture pieces; see texture_pieces.h. Device calls go through g_DisplayDriver and g_D3DDriver.
#include "graphics/d3d/texture_pieces.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/graphs/record_table.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "image/convert_blit.h"

namespace {

// Bounds the planning arrays here and the number of pieces a graph may hold.
constexpr int kMaxPieces = kGraphMaxPieces;

Direct3DState& D() { return g_Direct3DState; }

// A planned piece: its top-left corner in graph coordinates and the full size of its texture,
// which may reach past the graph's edge.
struct PieceRect {
    int x, y, textureWidth, textureHeight;
};

// Corner i takes bit 0 for the column (0 left, 1 right) and bit 1 for the row, so the order is
// top-left, top-right, bottom-left, bottom-right. Positions are in graph coordinates and u, v are
// texels over texture size. For example, TexelX 0, Width 100 and a 128-wide texture give u from 0
// to 0.78125.
void BuildCorners(Surface3DData* p, int textureWidth, int textureHeight) {
    const float gx[2] = {static_cast<float>(p->GraphX), static_cast<float>(p->GraphX + p->Width)};
    const float gy[2] = {static_cast<float>(p->GraphY), static_cast<float>(p->GraphY + p->Height)};
    const float tu[2] = {static_cast<float>(p->TexelX) / static_cast<float>(textureWidth),
                         static_cast<float>(p->TexelX + p->Width) / static_cast<float>(textureWidth)};
    const float tv[2] = {static_cast<float>(p->TexelY) / static_cast<float>(textureHeight),
                         static_cast<float>(p->TexelY + p->Height) / static_cast<float>(textureHeight)};
    for (int i = 0; i < 4; ++i) {
        ImageVertex& v = p->Corners[i];
        v.x = gx[i & 1];
        v.y = gy[i >> 1];
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.Diffuse = 0xFFFFFFFFu;
        v.u = tu[i & 1];
        v.v = tv[i >> 1];
    }
}

// Marks each corner 1 when it lies on or above the line from (0, graphHeight) to (graphWidth, 0),
// else 0. In a 100 by 100 graph, corner (0, 0) gets 1 because the line is at y 100 there, and
// corner (100, 100) gets 0 because the line is at y 0. A zero width puts the line at graphHeight
// for every x.
void SetCornerSides(Surface3DData* p, int graphWidth, int graphHeight) {
    for (int i = 0; i < 4; ++i) {
        const double x = p->Corners[i].x, y = p->Corners[i].y;
        const double onDiagonal =
            graphWidth > 0 ? graphHeight - x * graphHeight / graphWidth : static_cast<double>(graphHeight);
        p->CornerSide[i] = onDiagonal >= y ? 1 : 0;
    }
}

// The pieces of a graph row by row, square-only devices' extra squares after them; -1 when more than
// the limit would be needed.
int PlanPieces(int width, int height, int keepWhole, PieceRect* out) {
    int xs[kMaxPieces], ys[kMaxPieces];
    const int nx = ComputeTexturePieceSizes(width, xs, keepWhole);
    const int ny = ComputeTexturePieceSizes(height, ys, keepWhole);
    // The product is checked before any piece is written, so a plan that is too large never
    // overruns out.
    if (nx * ny > kMaxPieces) return -1;
    int n = 0;
    // The outer loop sums row heights into y and the inner loop sums column widths into x, giving
    // pieces in row-major order.
    for (int i = 0, y = 0; i < ny; y += ys[i++]) {
        for (int j = 0, x = 0; j < nx; x += xs[j++]) out[n++] = PieceRect{x, y, xs[j], ys[i]};
    }
    // On a device that takes only square textures, each oblong piece is cut to a square of its
    // shorter side. The rest of its longer side is appended as further squares after all the
    // rectangles.
    if ((D().DeviceDesc.TriTextureCaps & kTexCapsSquareOnly) == 0) return n;
    // Only the original rectangles are visited; the squares appended behind them need no cut.
    const int rectangles = n;
    for (int k = 0; k < rectangles; ++k) {
        PieceRect& p = out[k];
        if (p.textureWidth == p.textureHeight) continue;
        const bool wide = p.textureWidth > p.textureHeight;
        const int side = wide ? p.textureHeight : p.textureWidth;
        // A 256 by 64 piece at (0, 0) gives side 64 and 256 / 64 - 1 = 3 extra squares at x 64,
        // 128 and 192.
        const int extra = (wide ? p.textureWidth : p.textureHeight) / side - 1;
        if (n + extra > kMaxPieces) return -1;
        for (int e = 1; e <= extra; ++e) {
            out[n++] = PieceRect{wide ? p.x + e * side : p.x, wide ? p.y : p.y + e * side, side, side};
        }
        p.textureWidth = p.textureHeight = side;
    }
    return n;
}

}  // namespace

// Splits one axis of the given length into texture sizes, writes them to sizes and returns their
// count; their sum covers the length.
int ComputeTexturePieceSizes(int length, int* sizes, int keepWhole) {
    const Direct3DState& d = D();
    const int minimum = static_cast<int>(d.MinTextureSize);
    const int m = minimum > 32 ? minimum : 32;
    int screenWidth = 0;
    GetScreenSize(&screenWidth, nullptr);
    // Short lengths take one piece. It is halved down from m, which is at least 32, while it stays
    // above the device minimum and the length still fits in half. With minimum 8, length 10 gives
    // 16 and length 20 gives 32.
    if (length <= m) {
        int s = m;
        while (s > minimum && length <= s / 2) s /= 2;
        sizes[0] = s;
        return 1;
    }
    const int maximum = static_cast<int>(d.MaxTextureSize);
    // The largest piece is FixedPieceSize when set. Otherwise it is the maximum texture size when
    // keepWhole is set or that maximum is narrower than the screen. Failing both, it is the
    // smallest power of two from 8 up that reaches the screen width; an 800-wide screen gives
    // 1024.
    int largest;
    if (d.FixedPieceSize != 0) {
        largest = d.FixedPieceSize;
    } else if (keepWhole || maximum < screenWidth) {
        largest = maximum;
    } else {
        largest = 8;
        while (largest < screenWidth) largest *= 2;
    }
    int p = largest;
    while (m < p && length < p) p /= 2;
    // One doubled piece covers the length when keepWhole is set, or when the length is under the
    // screen width with no fixed size, as long as largest has room. Length 300 with p 256 and
    // largest 1024 gives one size of 512.
    if ((keepWhole || (length < screenWidth && d.FixedPieceSize == 0)) && largest >= 2 * p) {
        sizes[0] = length > p ? p * 2 : p;
        return 1;
    }
    int n = 0;
    sizes[n++] = p;
    int rest = length - p;
    // The greedy split, checked with FixedPieceSize 256 and length 600, gives 256, 256, 64, 32. A
    // remainder above three quarters of p instead doubles the last size and ends the loop, when
    // largest allows.
    while (rest > 0 && n < kMaxPieces) {
        if (rest > 3 * p / 4 && largest > p) {
            sizes[n - 1] *= 2;
            break;
        }
        if (p > rest) {
            while (p > rest && p > m) p /= 2;
        }
        sizes[n++] = p;
        rest -= p;
    }
    // Two equal trailing sizes merge into one of twice the size when largest allows it, which
    // saves a piece.
    if (n >= 2 && sizes[n - 1] == sizes[n - 2] && largest >= 2 * sizes[n - 1]) {
        sizes[n - 2] *= 2;
        --n;
    }
    return n;
}

// Resolves a handle in the piece table through LookupRecord with the texture handle kind and each
// record's CheckNumber.
Surface3DData* GetSurface3DData(HandleValue handle) {
    return LookupRecord(D().Surface3DDataTable, kSurface3DDataSlots, HANDLE_KIND_TEXTURE, handle,
                        &Surface3DData::CheckNumber);
}

// With shared set, the piece reuses that piece's surface data under an added reference. Its texel
// and source offsets are then relative to the shared piece and the texture size arguments go
// unused. Otherwise it gets new surface data of the given texture size, keyed with the draw
// state's transparent colour.
HandleValue AddSurface3DData(int textureWidth, int textureHeight, int graphX, int graphY, int width, int height,
                             int sourceX, int sourceY, HandleValue ownerGraph, const Surface3DData* shared, int texelX,
                             int texelY, const GraphFlagBytes* flags) {
    Direct3DState& d = D();
    if (d.Direct3DObject == nullptr) return AddLogText("３Ｄグラフィックエンジンが初期化されていません\n");
    if (d.Surface3DDataCount >= kSurface3DDataSlots) return AddLogText("３Ｄグラフィックの数が許容量を越えました。\n");
    const int slot = PickRecordSlot(d.Surface3DDataTable, kSurface3DDataSlots, d.Surface3DDataBound);
    if (slot < 0) return AddLogText("３Ｄグラフィックの数が許容量を越えました。\n");
    auto* p = static_cast<Surface3DData*>(LibraryCalloc(sizeof(Surface3DData)));
    if (p == nullptr) return AddLogText("メモリの確保に失敗しました in AddSurface3DData \n");
    // A failed reference add frees the record and returns -1, and the table stays unchanged.
    if (shared != nullptr) {
        if (AddSurfaceDataRef(shared->SurfaceDataHandle) < 1) {
            TrackedFree(p);
            return -1;
        }
        p->SurfaceDataHandle = shared->SurfaceDataHandle;
        texelX += shared->TexelX;
        texelY += shared->TexelY;
        sourceX += shared->SourceX;
        sourceY += shared->SourceY;
    } else {
        p->SurfaceDataHandle = AddSurfaceData(1, textureWidth, textureHeight, g_DrawState.TransColor, flags);
        if (p->SurfaceDataHandle == -1) {
            TrackedFree(p);
            return -1;
        }
    }
    const SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
    // All positions and sizes are stored as uint16_t, so values above 65535 are truncated.
    p->GraphX = static_cast<uint16_t>(graphX);
    p->GraphY = static_cast<uint16_t>(graphY);
    p->TexelX = static_cast<uint16_t>(texelX);
    p->TexelY = static_cast<uint16_t>(texelY);
    p->SourceX = static_cast<uint16_t>(sourceX);
    p->SourceY = static_cast<uint16_t>(sourceY);
    p->Width = static_cast<uint16_t>(width);
    p->Height = static_cast<uint16_t>(height);
    p->OwnerGraph = ownerGraph;
    p->CheckNumber = d.Surface3DDataNextCheck;
    // The check number is advanced, so a later record in this slot gets a handle that differs from
    // this one.
    d.Surface3DDataNextCheck = NextHandleCheck(d.Surface3DDataNextCheck);
    // Texture coordinates use the surface data's actual size, which is also right for shared
    // textures where the size arguments are 0.
    BuildCorners(p, texture->Width, texture->Height);
    d.Surface3DDataTable[slot] = p;
    d.Surface3DDataCount++;
    // Surface3DDataBound ends the range that every scan of the table walks.
    if (slot == d.Surface3DDataBound) d.Surface3DDataBound++;
    return MakeHandle(HANDLE_KIND_TEXTURE, slot, p->CheckNumber);
}

// Only this piece's reference to the surface data is dropped, so a texture shared with derived
// graphs stays alive. LostNotify, when set, is told that the piece is gone before the record is
// freed.
int DeleteSurface3DData(HandleValue handle) {
    Surface3DData* p = GetSurface3DData(handle);
    if (p == nullptr) return -1;
    Direct3DState& d = D();
    DropSurfaceDataRef(p->SurfaceDataHandle);
    const int slot = HandleSlot(handle);
    d.Surface3DDataTable[slot] = nullptr;
    d.Surface3DDataCount--;
    d.Surface3DDataBound = LowerRecordBound(d.Surface3DDataTable, slot, d.Surface3DDataBound);
    if (p->LostNotify != nullptr) *p->LostNotify = 1;
    TrackedFree(p);
    return 0;
}

int DeleteAllSurface3DData() {
    Direct3DState& d = D();
    if (d.Direct3DObject == nullptr) return -1;
    // Walking down from the top lets each deletion lower the bound without skipping a live slot;
    // each handle is rebuilt from slot and check number.
    for (int i = d.Surface3DDataBound - 1; i >= 0; --i) {
        const Surface3DData* p = d.Surface3DDataTable[i];
        if (p != nullptr) DeleteSurface3DData(MakeHandle(HANDLE_KIND_TEXTURE, i, p->CheckNumber));
    }
    return 0;
}

// The rect is in the texture's own coordinates, not the graph's.
int LockSurface3DData(HandleValue handle, int* pitch, uint8_t** address, int writeOnly, const RECT* rect,
                      const ColorData** format) {
    const Surface3DData* p = GetSurface3DData(handle);
    if (p == nullptr) return -1;
    return LockSurfaceData(p->SurfaceDataHandle, pitch, address, writeOnly, rect, format);
}

int UnlockSurface3DData(HandleValue handle, const RECT* rect) {
    const Surface3DData* p = GetSurface3DData(handle);
    if (p == nullptr) return -1;
    return UnlockSurfaceData(p->SurfaceDataHandle, rect);
}

int TransferImageToSurface3DData(const GraphImage* image, const RECT* srcRect, int texelX, int texelY,
                                 HandleValue handle, const GraphImage* alphaImage, int transparentToAlpha) {
    if (D().Direct3DObject == nullptr) return -1;
    // Pending vertices may still sample this texture, so they are drawn before its pixels change.
    FlushCurrentVertexBatch();
    const Surface3DData* p = GetSurface3DData(handle);
    if (p == nullptr) return -1;
    SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
    if (texture == nullptr || texture->Surface == nullptr) return -1;
    RECT src = *srcRect;
    // No pixel of the image falls on this piece: nothing to copy.
    if (!ClipTransferRect(image, alphaImage, &src, &texelX, &texelY)) return 0;
    // Nothing may be written beyond the texture.
    if (src.right - src.left > texture->Width - texelX) src.right = src.left + texture->Width - texelX;
    if (src.bottom - src.top > texture->Height - texelY) src.bottom = src.top + texture->Height - texelY;
    // An empty copy after the cut is an error here, unlike an image that misses the piece, which
    // returns 0.
    if (src.right <= src.left || src.bottom <= src.top) return -1;
    const ColorData* format = GetTextureColorData(texture->FormatIndex);
    const RECT area{texelX, texelY, texelX + (src.right - src.left), texelY + (src.bottom - src.top)};
    uint8_t* pixels = nullptr;
    int pitch = 0;
    void* work = nullptr;
    int destX = 0, destY = 0;
    const int locked = LockSurfaceData(p->SurfaceDataHandle, &pitch, &pixels, 1, &area, nullptr);
    // Three lock outcomes. A direct lock writes at the texel position. A result of -2 writes
    // through a lock already open, at offsets from its corner. Any other failure writes into a
    // system-memory work texture that is then loaded into the device texture.
    if (locked == -2) {
        // Someone holds the texture locked: its memory is open at the corner of that lock, and the
        // texture cannot take a Load while it stays locked. Write through the open lock.
        destX = texelX - texture->LockLeft;
        destY = texelY - texture->LockTop;
        // A texel position left of or above the open lock cannot be reached through it.
        if (destX < 0 || destY < 0) {
            UnlockSurfaceData(p->SurfaceDataHandle, &area);
            return AddLogText("グラフィックのロックに失敗しました");
        }
    } else if (locked < 0) {
        // A texture that cannot be locked takes the picture through a work texture in system memory.
        if (g_DisplayDriver.CreateTextureSurface(GetDirectDrawObject(), texture->Width, texture->Height,
                                                 GetTexturePixelFormat(texture->FormatIndex), kTextureSystemMemory,
                                                 &work) != 0 ||
            work == nullptr) {
            FatalErrorExit("テンポラリテクスチャサーフェスの作成に失敗しました");
        }
        void* workPixels = nullptr;
        // The work texture is locked whole, so destX and destY are plain texel positions.
        if (g_DisplayDriver.LockRect(work, nullptr, 1, &workPixels, &pitch) != 0) {
            g_DisplayDriver.ReleaseSurface(work);
            return -1;
        }
        pixels = static_cast<uint8_t*>(workPixels);
        destX = texelX;
        destY = texelY;
    }
    // The key colour becomes transparent alpha only when the caller asks, the texture has alpha
    // bits, there is no separate alpha image, and the image carries no alpha of its own.
    const bool toAlpha = transparentToAlpha && format->AW != 0 && alphaImage == nullptr && image->Format.AW == 0;
    ConvertGraphImageBlt(pixels, pitch, format, image->Pixels, image->Pitch, &image->Format,
                         alphaImage != nullptr ? alphaImage->Pixels : nullptr,
                         alphaImage != nullptr ? alphaImage->Pitch : 0,
                         alphaImage != nullptr ? &alphaImage->Format : nullptr, destX, destY, &src, 0, toAlpha ? 1 : 0,
                         texture->KeyColor, GetImageDitherFlag(), 0, 0, 0, 0);
    if (work == nullptr) {
        UnlockSurfaceData(p->SurfaceDataHandle, &area);
    } else {
        g_DisplayDriver.UnlockRect(work, nullptr);
        g_DisplayDriver.Restore(texture->Surface);
        // Only the copied area is loaded from the work texture, at the same texel position.
        if (g_D3DDriver.LoadTexture(GetCurrentDevice3DInterface(), texture->Surface, texelX, texelY, work, &area) !=
            0) {
            FatalErrorExit("作業用テクスチャサーフェスから描画用テクスチャサーフェスへの画像転送に失敗しました");
        }
        g_DisplayDriver.ReleaseSurface(work);
    }
    // The colour key is applied again after every write, whichever path was taken.
    SetSurfaceDataColorKey(p->SurfaceDataHandle);
    return 0;
}

// The graph's DrawValid flag is passed to planning as keepWhole. Each piece keeps its full texture
// size, while the graph area it covers is cut at the graph's edge.
int G_D3D_DivideGraph(GraphData* graph) {
    if (D().Direct3DObject == nullptr) return -1;
    PieceRect plan[kMaxPieces];
    const int n = PlanPieces(graph->Width, graph->Height, graph->Flags.DrawValid, plan);
    if (n < 0) return AddLogTextF("エラー：画像の分割数が最大数の %d を超えました", kMaxPieces);
    graph->PieceCount = 0;
    for (int i = 0; i < n; ++i) {
        const PieceRect& r = plan[i];
        // With sizes 256, 256, 64, 32 on a 600-wide graph, the last piece sits at x 576 and covers
        // 24 columns.
        const int w = r.textureWidth < graph->Width - r.x ? r.textureWidth : graph->Width - r.x;
        const int h = r.textureHeight < graph->Height - r.y ? r.textureHeight : graph->Height - r.y;
        // A square of a square-only device can lie past the graph's edge: it would show nothing.
        if (w <= 0 || h <= 0) continue;
        const HandleValue piece = AddSurface3DData(r.textureWidth, r.textureHeight, r.x, r.y, w, h, r.x, r.y,
                                                   graph->Handle, nullptr, 0, 0, &graph->Flags);
        if (piece == -1) return -1;
        graph->Pieces[graph->PieceCount++] = piece;
        SetCornerSides(GetSurface3DData(piece), graph->Width, graph->Height);
    }
    return 0;
}

namespace {

// One axis of a derived piece: where a source piece [start, start + size) shows inside the window
// [from, from + length); false when it does not.
bool Overlap(int start, int size, int from, int length, int* dest, int* offset, int* visible) {
    const int end = start + size < from + length ? start + size : from + length;
    if (start >= from && start < from + length) {
        *dest = start - from;
        *offset = 0;
        *visible = end - start;
        return true;
    }
    if (start < from && start + size > from) {
        *dest = 0;
        *offset = from - start;
        *visible = end - from;
        return true;
    }
    return false;
}

// Each piece drops its own surface-data reference; PieceCount is zero afterwards.
void DeletePieces(GraphData* graph) {
    for (int i = 0; i < graph->PieceCount; ++i) DeleteSurface3DData(graph->Pieces[i]);
    graph->PieceCount = 0;
}

}  // namespace

int G_D3D_DeriveGraph(GraphData* graph, int x, int y, int width, int height, const GraphData* source) {
    // Derived pieces share textures that the pending batch or open scene may use, so both are
    // finished first.
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    graph->PieceCount = 0;
    for (int i = 0; i < source->PieceCount; ++i) {
        const Surface3DData* from = GetSurface3DData(source->Pieces[i]);
        if (from == nullptr) {
            DeletePieces(graph);
            return -1;
        }
        int dx = 0, dy = 0, ox = x, oy = y, w = width, h = height;
        // A one-piece source skips the overlap test: the window maps whole, at dest 0, with the
        // window's corner as offset.
        if (source->PieceCount != 1 && (!Overlap(from->GraphX, from->Width, x, width, &dx, &ox, &w) ||
                                        !Overlap(from->GraphY, from->Height, y, height, &dy, &oy, &h))) {
            continue;
        }
        // The offsets are given as both source and texel offsets; AddSurface3DData adds the source
        // piece's own to them. Texture size 0, 0 is unused because the texture is shared.
        const HandleValue piece = AddSurface3DData(0, 0, dx, dy, w, h, ox, oy, graph->Handle, from, ox, oy,
                                                   &graph->Flags);
        // On any failure every piece made so far is deleted, leaving the graph with none.
        if (piece == -1) {
            DeletePieces(graph);
            return -1;
        }
        graph->Pieces[graph->PieceCount++] = piece;
        SetCornerSides(GetSurface3DData(piece), graph->Width, graph->Height);
    }
    return 0;
}

int G_D3D_DeleteGraphPieces(GraphData* graph) {
    if (D().Direct3DObject == nullptr) return -1;
    DeletePieces(graph);
    return 0;
}

// Each piece takes the image area at its graph position shifted by srcX, srcY, written at its
// texel origin. The first failure stops the loop, so earlier pieces keep the new pixels.
int G_D3D_TransferImageToGraph(const GraphImage* image, int srcX, int srcY, GraphData* graph,
                               const GraphImage* alphaImage) {
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        const RECT src{srcX + p->GraphX, srcY + p->GraphY, srcX + p->GraphX + p->Width, srcY + p->GraphY + p->Height};
        if (TransferImageToSurface3DData(image, &src, p->TexelX, p->TexelY, graph->Pieces[i], alphaImage, 1) != 0) {
            return -1;
        }
    }
    return 0;
}

int G_D3D_TransferImageRectToGraph(const GraphImage* image, const RECT* srcRect, int destX, int destY,
                                   GraphData* graph, const GraphImage* alphaImage) {
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        RECT src;
        int dx = 0, dy = 0;
        // Pieces the placed rectangle misses are skipped; dx, dy give where the clipped part
        // starts inside the piece.
        if (!ClipRectToPiece(srcRect, destX, destY, p->GraphX, p->GraphY, p->Width, p->Height, &src, &dx, &dy)) {
            continue;
        }
        if (TransferImageToSurface3DData(image, &src, p->TexelX + dx, p->TexelY + dy, graph->Pieces[i], alphaImage,
                                         1) != 0) {
            return -1;
        }
    }
    return 0;
}

// Results of all pieces are OR-ed; a piece handle that no longer resolves returns -1 at once.
int G_D3D_RestoreGraphPieces(GraphData* graph) {
    int result = 0;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        result |= RestoreSurfaceDataIfLost(p->SurfaceDataHandle);
    }
    return result;
}

int RestoreAllSurface3DData() {
    const Direct3DState& d = D();
    if (d.Direct3DObject == nullptr) return -1;
    for (int i = 0; i < d.Surface3DDataBound; ++i) {
        if (d.Surface3DDataTable[i] != nullptr) RestoreSurfaceDataIfLost(d.Surface3DDataTable[i]->SurfaceDataHandle);
    }
    return 0;
}

int ReleaseAllSurface3DDataSurfaces() {
    const Direct3DState& d = D();
    for (int i = 0; i < d.Surface3DDataBound; ++i) {
        if (d.Surface3DDataTable[i] != nullptr) ReleaseSurfaceDataSurface(d.Surface3DDataTable[i]->SurfaceDataHandle);
    }
    return 0;
}

// Each surface is recreated first and then given the colour key again.
int RecreateAllSurface3DDataSurfaces() {
    const Direct3DState& d = D();
    for (int i = 0; i < d.Surface3DDataBound; ++i) {
        if (d.Surface3DDataTable[i] == nullptr) continue;
        CreateSurfaceDataSurface(d.Surface3DDataTable[i]->SurfaceDataHandle);
        SetSurfaceDataColorKey(d.Surface3DDataTable[i]->SurfaceDataHandle);
    }
    return 0;
}
