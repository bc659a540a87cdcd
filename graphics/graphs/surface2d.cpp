// 2D surfaces; see surface2d.h.
#include "graphics/graphs/surface2d.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/backends.h"
#include "graphics/graphs/record_table.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "image/convert_blit.h"
#include "image/dib_image.h"
#include "softrender/blit_kernel.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"
#include "softrender/memimg_convert.h"

#ifdef QV_WIN32
#include <windows.h>
#endif

// Records of 2D surfaces, kept under the slot policy of record_table.h.
Surface2DTableState g_Surface2DTable;

namespace {

// Surfaces can be used once GDI output is on or a DirectDraw object exists.
bool GraphicsReady() { return g_ScreenState.GdiOutputMode != 0 || g_ScreenState.DirectDrawObject != nullptr; }

// A GDI bitmap (a DIB section) described as a decoded image in the given format.
bool DescribeBitmap(void* bitmap, const ColorData* format, GraphImage* out) {
    // Zeroed first, so a false return leaves an empty description.
    MemFill(out, 0, sizeof(*out));
    if (bitmap == nullptr || format == nullptr) return false;
#ifdef QV_WIN32
    DIBSECTION dib;
    MemFill(&dib, 0, sizeof(dib));
    // Only a DIB section fills the whole DIBSECTION; another bitmap, or one without bits, makes
    // the call return false.
    if (GetObjectA(static_cast<HBITMAP>(bitmap), sizeof(dib), &dib) != sizeof(dib) || dib.dsBm.bmBits == nullptr) {
        return false;
    }
    out->Format = *format;
    out->Width = dib.dsBm.bmWidth;
    // The height is taken as its magnitude, whatever sign the row order gives it.
    out->Height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    // The pitch is rounded up to a multiple of 4; for example, 30 bytes becomes 32.
    out->Pitch = (dib.dsBm.bmWidthBytes + 3) & ~3;
    out->Pixels = dib.dsBm.bmBits;
    return true;
#else
    // Without Win32 no bitmap can be described, so every bitmap route fails.
    return false;
#endif
}

// The GDI route of an 8-bit screen: the picture becomes a DIB section that is blitted onto the surface.
int TransferThroughGdi(void* surface, void* bitmap, int fromBitmap, const GraphImage* image, const RECT* srcRect,
                       int dstX, int dstY) {
    // A GDI bitmap goes straight to the driver; a decoded image is first turned into a temporary
    // DIB section.
    if (fromBitmap) return g_DisplayDriver.BitmapToSurface(surface, dstX, dstY, bitmap, srcRect) == 0 ? 0 : -1;
#ifdef QV_WIN32
    alignas(8) uint8_t infoBytes[kDibInfoBytes];
    BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(infoBytes);
    void* bits = nullptr;
    const int converted = ConvertGraphImageToDIB(image, info, &bits, 0, 0);
    if (converted < 0) return AddLogText("GraphImage を BMP に変換する処理が失敗しました");
    HBITMAP made = CreateDIBGraph(info, bits, 0, nullptr);
    // A result of 1 means the conversion allocated the bits, which are freed once the bitmap has
    // been made from them.
    if (converted == 1) TrackedFree(bits);
    if (made == nullptr) return AddLogText("ＢＭＰデータからＢＭＰハンドルを作成する処理が失敗しました");
    const long r = g_DisplayDriver.BitmapToSurface(surface, dstX, dstY, made, srcRect);
    // The temporary bitmap is deleted whether or not the blit worked.
    DeleteObject(made);
    return r == 0 ? 0 : -1;
#else
    (void)image;
    return -1;
#endif
}

// The index of the first palette entry that is the transparent colour, 0 when none is.
uint32_t PaletteIndexOfTransColor(const MEMIMG* image) {
    const MemImgBody* body = image->Body;
    const uint32_t rgb = g_DrawState.TransColor;
    // The 0xRRGGBB transparent colour is turned into the image format's colour code, with alpha
    // 255.
    const uint32_t code = GetColorCode(body->Format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    for (uint32_t i = 0; i < 256; ++i) {
        // 565 palettes compare the 16-bit entry; other palettes compare only the low 24 bits.
        if (body->MemImgFormat == kMemImgRgb565) {
            if (static_cast<const uint16_t*>(body->Palette)[i] == static_cast<uint16_t>(code)) return i;
        } else if ((static_cast<const uint32_t*>(body->Palette)[i] & 0xFFFFFF) == (code & 0xFFFFFF)) {
            return i;
        }
    }
    // The same 0 is returned when entry 0 matches.
    return 0;
}

int TransferIntoImage(SurfaceData* d, const GraphImage* colour, const GraphImage* alpha, const RECT& src, int dstX,
                      int dstY) {
    // When TransferFlag is 0, the last argument passed to the conversion is 1, otherwise 0.
    const int r = ConvertImageToMemImg(colour, alpha, &d->Image, src.left, src.top, src.right - src.left,
                                       src.bottom - src.top, dstX, dstY, g_DrawState.TransferFlag == 0 ? 1 : 0);
    if (r < 0) return -1;
    // After conversion, a palette surface stores its transparent colour as a palette index.
    if (d->Flags.PaletteFlag == 1 && d->Image.Body->PaletteFlag && d->Image.Body->Palette != nullptr) {
        d->Image.Body->TransColor = PaletteIndexOfTransColor(&d->Image);
    }
    return 0;
}

}  // namespace

// Clips to the smaller size of the colour and alpha images. A negative left or top moves the
// destination instead; for example, left -5 with dstX 10 gives left 0 and dstX 15. False when
// nothing is left.
bool ClipTransferRect(const GraphImage* image, const GraphImage* alphaImage, RECT* srcRect, int* dstX, int* dstY) {
    int width = image->Width, height = image->Height;
    if (alphaImage != nullptr) {
        if (alphaImage->Width < width) width = alphaImage->Width;
        if (alphaImage->Height < height) height = alphaImage->Height;
    }
    RECT& r = *srcRect;
    if (r.left < 0) {
        *dstX -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        *dstY -= r.top;
        r.top = 0;
    }
    if (r.right > width) r.right = width;
    if (r.bottom > height) r.bottom = height;
    return r.left < r.right && r.top < r.bottom;
}

// Turns the destination into piece coordinates and trims the rectangle to the piece. For example,
// destX 10 on a piece at 64 gives dx -54, so src.left moves right by 54 and dx becomes 0.
bool ClipRectToPiece(const RECT* srcRect, int destX, int destY, int pieceX, int pieceY, int pieceWidth,
                     int pieceHeight, RECT* src, int* dx, int* dy) {
    *src = *srcRect;
    *dx = destX - pieceX;
    *dy = destY - pieceY;
    if (*dx < 0) {
        src->left -= *dx;
        *dx = 0;
    }
    if (*dy < 0) {
        src->top -= *dy;
        *dy = 0;
    }
    if (src->right - src->left > pieceWidth - *dx) src->right = src->left + pieceWidth - *dx;
    if (src->bottom - src->top > pieceHeight - *dy) src->bottom = src->top + pieceHeight - *dy;
    return src->left < src->right && src->top < src->bottom;
}

// With shareFrom, the record takes a reference to that record's surface data at surfaceX,
// surfaceY; otherwise it gets new data of its own size. Positions and sizes are stored in 16 bits.
HandleValue AddSurface2D(int width, int height, int graphX, int graphY, int owner, const Surface2D* shareFrom,
                         int surfaceX, int surfaceY, const GraphFlagBytes* flagBytes) {
    Surface2DTableState& t = g_Surface2DTable;
    if (!GraphicsReady()) return AddLogText("ＱＶライブラリが初期化されていません\n");
    if (t.Count >= kSurface2DSlots) return AddLogText("２Ｄグラフィックの量が許容量を越えました\n");
    const int slot = PickRecordSlot(t.Records, kSurface2DSlots, t.Bound);
    if (slot < 0) return AddLogText("２Ｄグラフィックの量が許容量を越えました\n");
    auto* s = static_cast<Surface2D*>(LibraryCalloc(sizeof(Surface2D)));
    if (s == nullptr) return AddLogText("メモリの確保に失敗しました in AddSurface2D \n");
    if (shareFrom != nullptr) {
        // A reference count above 0 counts as success; otherwise the handle is -1 and the record
        // is freed below.
        s->SurfaceDataHandle = AddSurfaceDataRef(shareFrom->SurfaceDataHandle) > 0 ? shareFrom->SurfaceDataHandle : -1;
    } else {
        s->SurfaceDataHandle = AddSurfaceData(1, width, height, g_DrawState.TransColor, flagBytes);
    }
    if (s->SurfaceDataHandle == -1) {
        TrackedFree(s);
        return AddLogText("メモリの確保に失敗しました in AddSurface2D \n");
    }
    s->GraphX = static_cast<uint16_t>(graphX);
    s->GraphY = static_cast<uint16_t>(graphY);
    s->Owner = owner;
    s->SurfaceX = static_cast<uint16_t>(surfaceX);
    s->SurfaceY = static_cast<uint16_t>(surfaceY);
    s->Width = static_cast<uint16_t>(width);
    s->Height = static_cast<uint16_t>(height);
    // Same check-number scheme as the graph table, so a reused slot gets a new handle.
    s->CheckId = t.NextCheck;
    t.NextCheck = NextHandleCheck(t.NextCheck);
    t.Records[slot] = s;
    t.Count++;
    if (slot == t.Bound) t.Bound++;
    return MakeHandle(HANDLE_KIND_SURFACE2D, slot, s->CheckId);
}

Surface2D* GetSurface2D(HandleValue handle) {
    return LookupRecord(g_Surface2DTable.Records, kSurface2DSlots, HANDLE_KIND_SURFACE2D, handle, &Surface2D::CheckId);
}

// Does nothing and always returns 0.
int EndSurface2DAccess() { return 0; }

int DeleteSurface2D(HandleValue handle) {
    Surface2D* s = GetSurface2D(handle);
    // An unknown handle gives 0, not -1.
    if (s == nullptr) return 0;
    Surface2DTableState& t = g_Surface2DTable;
    // Drops this record's reference to its surface data, which other records may share.
    DropSurfaceDataRef(s->SurfaceDataHandle);
    if (s->LostFlag != nullptr) *s->LostFlag = 1;
    const int slot = HandleSlot(handle);
    t.Records[slot] = nullptr;
    t.Count--;
    t.Bound = LowerRecordBound(t.Records, slot, t.Bound);
    TrackedFree(s);
    return 0;
}

int SetSurface2DLostFlag(HandleValue handle, int* flag) {
    Surface2D* s = GetSurface2D(handle);
    if (s == nullptr) return -1;
    s->LostFlag = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

int DeleteAllSurface2D() {
    if (!GraphicsReady()) return -1;
    Surface2DTableState& t = g_Surface2DTable;
    // Top-down, rebuilding each handle from slot and check number so that DeleteSurface2D's lookup
    // matches.
    for (int i = t.Bound - 1; i >= 0; --i) {
        Surface2D* s = t.Records[i];
        if (s != nullptr) DeleteSurface2D(MakeHandle(HANDLE_KIND_SURFACE2D, i, s->CheckId));
    }
    return 0;
}

int ClearSurface2DTable() { return DeleteAllSurface2D(); }

// Drops only the device surfaces behind each record's data; records and handles stay for
// RecreateAllSurface2DSurfaces.
int ReleaseAllSurface2DSurfaces() {
    if (!GraphicsReady()) return 0;
    const Surface2DTableState& t = g_Surface2DTable;
    for (int i = 0; i < t.Bound; ++i) {
        if (t.Records[i] != nullptr) ReleaseSurfaceDataSurface(t.Records[i]->SurfaceDataHandle);
    }
    return 0;
}

int RecreateAllSurface2DSurfaces() {
    if (!GraphicsReady()) return 0;
    const Surface2DTableState& t = g_Surface2DTable;
    for (int i = 0; i < t.Bound; ++i) {
        if (t.Records[i] == nullptr) continue;
        CreateSurfaceDataSurface(t.Records[i]->SurfaceDataHandle);
        // The colour key is set again on each new surface.
        SetSurfaceDataColorKey(t.Records[i]->SurfaceDataHandle);
    }
    return 0;
}

int RestoreAllSurface2DData() {
    int result = 0;
    const Surface2DTableState& t = g_Surface2DTable;
    for (int i = 0; i < t.Bound; ++i) {
        // Results are ORed, so any nonzero result makes the whole result nonzero.
        if (t.Records[i] != nullptr) result |= RestoreSurfaceDataIfLost(t.Records[i]->SurfaceDataHandle);
    }
    return result;
}

int TransferImageToSurface2DAt(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, int x, int y,
                               HandleValue handle, int fromBitmap, const GraphImage* colourImage,
                               const GraphImage* alphaImage, int singleChannel) {
    const Surface2D* s = GetSurface2D(handle);
    if (s == nullptr) return -1;
    // The source is the piece-sized rectangle at x, y, and the destination is the piece's place in
    // its surface.
    const RECT src{x, y, x + s->Width, y + s->Height};
    return TransferImageToSurface2D(bitmapFormat, bitmap, alphaBitmap, &src, s->SurfaceX, s->SurfaceY, handle,
                                    fromBitmap, colourImage, alphaImage, singleChannel);
}

int TransferImageToSurface2D(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const RECT* srcRect,
                             int dstX, int dstY, HandleValue handle, int fromBitmap, const GraphImage* colourImage,
                             const GraphImage* alphaImage, int singleChannel) {
    // -1 when surfaces cannot be used yet, 0 when graphics are off.
    if (!GraphicsReady()) return -1;
    if (g_DrawState.GraphicsOff) return 0;
    const Surface2D* s = GetSurface2D(handle);
    if (s == nullptr) return -1;
    SurfaceData* d = GetSurfaceData(s->SurfaceDataHandle);
    if (d == nullptr) return -1;
    GraphImage bitmapImage, bitmapAlpha;
    const GraphImage* colour = colourImage;
    const GraphImage* alpha = alphaImage;
    // A bitmap transfer replaces both images with descriptions of the bitmaps; the alpha bitmap
    // may be missing.
    if (fromBitmap) {
        if (!DescribeBitmap(bitmap, bitmapFormat, &bitmapImage)) return -1;
        colour = &bitmapImage;
        alpha = DescribeBitmap(alphaBitmap, bitmapFormat, &bitmapAlpha) ? &bitmapAlpha : nullptr;
    }
    if (colour == nullptr) return -1;
    RECT src = *srcRect;
    // No pixel of the image falls on this surface: nothing to copy.
    if (!ClipTransferRect(colour, alpha, &src, &dstX, &dstY)) return 0;
    // One of three routes: the data's memory image, GDI blitting on an 8-bit screen, or locking
    // the surface and converting into it.
    if (d->MemImgFlag == 1) {
        if (!IsValidMemImg(&d->Image) || TransferIntoImage(d, colour, alpha, src, dstX, dstY) != 0) return -1;
    } else if (d->Surface == nullptr) {
        return -1;
    } else if (g_ScreenState.ScreenDepth == 8) {
        if (TransferThroughGdi(d->Surface, bitmap, fromBitmap, colour, &src, dstX, dstY) != 0) return -1;
    } else {
        // The locked area is the destination rectangle with the clipped source's size.
        const RECT area{dstX, dstY, dstX + (src.right - src.left), dstY + (src.bottom - src.top)};
        void* pixels = nullptr;
        int pitch = 0;
        if (g_DisplayDriver.LockRect(d->Surface, &area, 1, &pixels, &pitch) != 0 || pixels == nullptr) {
            return AddLogText("２Ｄサーフェスのロックに失敗しました");
        }
        // The bitmap route uses the image dither flag, while the image route passes the
        // single-channel setting instead.
        if (fromBitmap) {
            ConvertGraphImageBlt(pixels, pitch, GetScreenColorData(), colour->Pixels, colour->Pitch, &colour->Format,
                                 nullptr, 0, nullptr, 0, 0, &src, 0, 0, 0, GetImageDitherFlag(), 0, 0, 0, 0);
        } else {
            ConvertGraphImageBlt(pixels, pitch, GetScreenColorData(), colour->Pixels, colour->Pitch, &colour->Format,
                                 nullptr, 0, nullptr, 0, 0, &src, 0, 0, 0, 0, 0, singleChannel, 0, 0);
        }
        g_DisplayDriver.UnlockRect(d->Surface, &area);
    }
    // The colour key is set again after every successful transfer.
    SetSurfaceDataColorKey(s->SurfaceDataHandle);
    return 0;
}

int DrawSurface2D(int x, int y, HandleValue handle, int transparent) {
    if (!GraphicsReady()) return -1;
    const Surface2D* s = GetSurface2D(handle);
    SurfaceData* d = s != nullptr ? GetSurfaceData(s->SurfaceDataHandle) : nullptr;
    if (d == nullptr) return -1;
    // On a software screen the memory images are blitted directly, and each view is released
    // afterwards.
    if (IsSoftwareScreenInEffect()) {
        MEMIMG destView{}, sourceView{}, blendView{};
        MEMIMG* dest = SoftwareDestination(&destView);
        const MEMIMG* source = Surface2DImage(s, d, &sourceView);
        const MEMIMG* blend = GetBlendGraphMemImg(&blendView);
        if (dest != nullptr && source != nullptr) BlitMemImg(dest, source, x, y, transparent, blend);
        ReleaseMemImg(&blendView);
        ReleaseMemImg(&sourceView);
        ReleaseMemImg(&destView);
        return 0;
    }
    if (g_ScreenState.FlushBeforeSurfaceDraw) EndCurrentScene3D();
    // Pending 3D vertices are flushed so that they are drawn before this surface.
    FlushCurrentVertexBatch();
    // In doubles, saturated: a picture at the end of the int range would overflow an int.
    RECT dst;
    RectFromDoubles(x, y, static_cast<double>(x) + s->Width, static_cast<double>(y) + s->Height, &dst);
    ClipRectToRect(&dst, &g_DrawState.DrawArea);
    if (dst.top >= dst.bottom || dst.right <= dst.left) return 0;
    // The source moves by what clipping cut off; for example, x -10 clipped to a left edge of 0
    // gives src.left 10.
    const RECT src{dst.left - x, dst.top - y, dst.right - x, dst.bottom - y};
    if (BeginScreenDraw(s, 1, &src, &dst, 0, nullptr, nullptr) < 0) return -1;
    const ScreenDrawState& b = g_ScreenDraw;
    if (b.BltFastMode == 1) {
        // A copy the driver refused (a lost surface, say) drew nothing: the caller hears of it.
        return g_DisplayDriver.BltFast(b.DestSurface, b.DestRect.left, b.DestRect.top, b.SourceSurface, &b.SourceRect,
                                       transparent ? kBltFastSourceKey : 0) != 0
                   ? -1
                   : 0;
    }
    MEMIMG blendView{};
    const MEMIMG* blend = GetBlendGraphMemImg(&blendView);
    // The kernel runs at least once and again for as long as RepeatScreenDrawKernel asks.
    do BlitMemImg(b.DestImage, b.SourceImage, x, y, transparent, blend);
    while (RepeatScreenDrawKernel());
    EndScreenDraw();
    ReleaseMemImg(&blendView);
    return 0;
}

MEMIMG* GetBlendGraphMemImg(MEMIMG* view) {
    // Null means no blend: there is no blend graph, or it is not a live surface graph with a valid
    // memory image.
    if (g_DrawState.BlendGraph == -1) return nullptr;
    const GraphData* g = GetGraphData(g_DrawState.BlendGraph);
    if (g == nullptr || g->Flags.TextureFlag == 1 || g->PieceCount < 1) return nullptr;
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    if (s == nullptr) return nullptr;
    SurfaceData* d = GetSurfaceData(s->SurfaceDataHandle);
    if (d == nullptr || !IsValidMemImg(&d->Image)) return nullptr;
    // A blend graph derived from another is read at its own place in the image it shares.
    return Surface2DImage(s, d, view);
}

// One surface covering the whole graph, owned by the graph's handle.
int G_2D_CreateGraphSurface(GraphData* graph) {
    if (!GraphicsReady()) return -1;
    graph->PieceCount = 1;
    graph->Pieces[0] = AddSurface2D(graph->Width, graph->Height, 0, 0, graph->Handle, nullptr, 0, 0, &graph->Flags);
    return graph->Pieces[0] == -1 ? -1 : 0;
}

int G_2D_DeriveGraphSurface(GraphData* graph, int x, int y, int width, int height, const GraphData* source) {
    if (!GraphicsReady()) return -1;
    const Surface2D* from = GetSurface2D(source->Pieces[0]);
    if (from == nullptr) return -1;
    // Shares the source's first surface data at the source's surface position plus x and y.
    const HandleValue h =
        AddSurface2D(width, height, 0, 0, graph->Handle, from, from->SurfaceX + x, from->SurfaceY + y, &graph->Flags);
    if (h == -1) return -1;
    graph->Pieces[0] = h;
    graph->PieceCount = 1;
    return 0;
}

int G_2D_ReleaseGraphSurfaces(GraphData* graph) {
    if (!GraphicsReady()) return -1;
    int result = 0;
    // Deletion results are ORed, and PieceCount is cleared whatever they are.
    for (int i = 0; i < graph->PieceCount; ++i) result |= DeleteSurface2D(graph->Pieces[i]);
    graph->PieceCount = 0;
    return result;
}

int G_2D_TransferImage(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, int x, int y, GraphData* graph,
                       int fromBitmap, const GraphImage* colourImage, const GraphImage* alphaImage) {
    if (!GraphicsReady()) return -1;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface2D* s = GetSurface2D(graph->Pieces[i]);
        if (s == nullptr) return -1;
        // Each piece takes the picture starting at x and y plus its place in the graph.
        if (TransferImageToSurface2DAt(bitmapFormat, bitmap, alphaBitmap, x + s->GraphX, y + s->GraphY,
                                       graph->Pieces[i], fromBitmap, colourImage, alphaImage,
                                       graph->SingleChannelMode) != 0) {
            return -1;
        }
    }
    return 0;
}

int G_2D_TransferImageRect(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const RECT* srcRect, int x,
                           int y, GraphData* graph, int fromBitmap, const GraphImage* colourImage,
                           const GraphImage* alphaImage) {
    if (!GraphicsReady()) return -1;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface2D* s = GetSurface2D(graph->Pieces[i]);
        if (s == nullptr) return -1;
        RECT src;
        int dx = 0, dy = 0;
        // Pieces the rectangle does not reach are skipped.
        if (!ClipRectToPiece(srcRect, x, y, s->GraphX, s->GraphY, s->Width, s->Height, &src, &dx, &dy)) continue;
        if (TransferImageToSurface2D(bitmapFormat, bitmap, alphaBitmap, &src, dx + s->SurfaceX, dy + s->SurfaceY,
                                     graph->Pieces[i], fromBitmap, colourImage, alphaImage, 0) != 0) {
            return -1;
        }
    }
    return 0;
}

int G_2D_RestoreGraphSurfaces(GraphData* graph) {
    int result = 0;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface2D* s = GetSurface2D(graph->Pieces[i]);
        // A missing piece stops the restore with -1.
        if (s == nullptr) return -1;
        result |= RestoreSurfaceDataIfLost(s->SurfaceDataHandle);
    }
    return result;
}
