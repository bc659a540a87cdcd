// Capture of the draw screen into graphs; see screen_capture.h.
#include "graphics/screen_capture.h"

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/display_driver.h"
#include "graphics/draw_state.h"
#include "graphics/gfx_system.h"
#include "graphics/graph_manager.h"
#include "graphics/present.h"
#include "graphics/queries.h"
#include "graphics/screen.h"
#include "graphics/surface2d.h"
#include "image/convert_blit.h"
#include "softrender/memimg_convert.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// Capture needs either GDI output or a DirectDraw object; without them the 2D path fails with -1.
bool GraphicsReady() { return g_ScreenState.GdiOutputMode != 0 || g_ScreenState.DirectDrawObject != nullptr; }

void SetSpareBits(void* base, int pitch, const ColorData* format, int w, int h) {
    const RECT all{0, 0, w, h};
    // The format's spare bits across the w x h block at base are set through FillSpareBitsInRect
    // with 255.
    FillSpareBitsInRect(&all, base, pitch, format, 255);
}

// The source of a Direct3D capture: the draw target's surface and the area of it that is read.
struct CaptureSource {
    void* Surface;
    int OffsetX, OffsetY, Width, Height;
    // Set when the desktop is read; the offsets then stay 0 and the size is the desktop's.
    bool Desktop;
};

// In window mode, an absolute capture (relative 0) of draw target -4 reads the desktop, and
// Function1 also requires drawing to the primary for this. Otherwise the draw target graph's size
// is used, shifted by the front offset's top-left.
CaptureSource SourceOf(int relative, bool desktopNeedsPrimary) {
    CaptureSource c{GetDrawTargetSurface(), 0, 0, 0, 0, false};
    const DrawState& d = g_DrawState;
    const bool desktop = relative == 0 && g_GraphicsSystemLink.WindowMode() && d.DrawTarget == -4 &&
                         (!desktopNeedsPrimary || IsDrawingToPrimary());
    if (desktop) {
        g_GraphicsSystemLink.DesktopSize(&c.Width, &c.Height);
        c.Desktop = true;
        return c;
    }
    QueryGraphSize(d.DrawTarget, &c.Width, &c.Height);
    c.OffsetX = d.FrontOffset.left;
    c.OffsetY = d.FrontOffset.top;
    return c;
}

// Accepts only a non-empty rectangle whose start is non-negative and within the source size, and
// which fits in the graph. The end may pass the source edge, because PieceSource cuts each piece.
// Example: a 100 x 50 graph takes (0,0)-(100,50) but not (0,0)-(101,50).
bool CaptureRectAccepted(int x1, int y1, int x2, int y2, const GraphData* graph, const CaptureSource& c) {
    return 0 <= x1 && x1 < x2 && 0 <= y1 && y1 < y2 && x1 <= c.Width && y1 <= c.Height && graph->Width >= x2 - x1 &&
           graph->Height >= y2 - y1;
}

// The part of a piece that the source holds: its source rectangle, false when there is none.
bool PieceSource(const Surface3DData* p, int x1, int y1, const CaptureSource& c, RECT* src) {
    // The piece's place in the graph is shifted by the capture start and cut at the source edge.
    // Example: with a source 640 wide, x1 600, GraphX 32 and Width 64, sx is 632 and w is 8.
    const int sx = x1 + p->GraphX, sy = y1 + p->GraphY;
    if (sx > c.Width || sy > c.Height) return false;
    const int w = p->Width < c.Width - sx ? p->Width : c.Width - sx;
    const int h = p->Height < c.Height - sy ? p->Height : c.Height - sy;
    if (w <= 0 || h <= 0) return false;
    *src = RECT{sx + c.OffsetX, sy + c.OffsetY, sx + c.OffsetX + w, sy + c.OffsetY + h};
    return true;
}

bool HasTransparency(const GraphData* graph) {
    // Only the first piece's flags are read; alpha channel or alpha test selects the separately
    // remembered capture method.
    const Surface3DData* p = GetSurface3DData(graph->Pieces[0]);
    const SurfaceData* d = p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
    return d != nullptr && (d->Flags.AlphaChFlag || d->Flags.AlphaTestFlag);
}

typedef int (*CaptureMethodFunc)(int, int, int, int, GraphData*, int);
// The ways tried in this order; the ones that copy through device contexts are not built.
const CaptureMethodFunc kCaptureMethods[] = {G_D3D_GetDrawScreenGraphFunction5, G_D3D_GetDrawScreenGraphFunction1};
constexpr int kCaptureMethodCount = 2;

}  // namespace

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int relative) {
    // Graphics off returns 0 without capturing. A texture graph goes to the Direct3D capture with
    // relative; any other graph goes to the 2D path, which ignores relative.
    if (g_DrawState.GraphicsOff) return 0;
    GraphData* g = GetGraphData(graph);
    if (g == nullptr) return -1;
    g_GraphicsSystemLink.WaitWhileInactive();
    EndCurrentScene3D();
    if (g->Flags.TextureFlag) return G_D3D_GetDrawScreenGraph(x1, y1, x2, y2, g, relative);
    return G_2D_GetDrawScreenGraph(x1, y1, x2, y2, g);
}

int G_2D_GetDrawScreenGraph(int x1, int y1, int x2, int y2, GraphData* graph) {
    if (!GraphicsReady()) return -1;
    ScreenState& s = g_ScreenState;
    if (s.FlushBeforeSurfaceDraw) EndCurrentScene3D();
    const int w = x2 - x1, h = y2 - y1;
    const DrawState& ds = g_DrawState;
    // The rectangle must match the graph size exactly and lie inside the draw target; for example,
    // a 64 x 64 graph needs x2 - x1 == 64.
    if (w < 1 || h < 1 || w != graph->Width || h != graph->Height || x1 < 0 || y1 < 0 || x2 > ds.TargetWidth ||
        y2 > ds.TargetHeight) {
        return -1;
    }
    const Surface2D* piece = GetSurface2D(graph->Pieces[0]);
    SurfaceData* d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
    if (d == nullptr) return -1;
    // The graph's pixels sit at this offset inside the shared surface data, so every copy below
    // lands at (gx, gy).
    const int gx = piece->SurfaceX, gy = piece->SurfaceY;
    RECT src{x1, y1, x2, y2};
    if (IsSoftwareScreenInEffect()) {
        // On a software screen with draw target -4, the front image is refilled from the last
        // presented image first.
        if (ds.DrawTarget == -4) ReadBackFrontScreen();
        if (s.TargetImage == nullptr || !IsValidMemImg(&d->Image)) return -1;
        return ConvertMemImgBlt(&d->Image, s.TargetImage, &src, gx, gy) < 0 ? -1 : 0;
    }
    if (ds.DrawTarget == -4) {
        RECT client{};
        GetScreenClientRect(&client);
        src.left += client.left;
        src.right += client.left;
        src.top += client.top;
        src.bottom += client.top;
    }
    FlushCurrentVertexBatch();
    if (s.FlushBeforeSurfaceDraw) EndCurrentScene3D();
    const ColorData* screen = GetScreenColorData();
    const RECT graphArea{gx, gy, gx + w, gy + h};
    void* pixels = nullptr;
    int pitch = 0;
    // Chooses by what holds each side: surface to surface with Blt; image to image by conversion;
    // a target surface into an image through the work surface; a target image into a locked
    // surface. Any other pairing fails.
    if (s.TargetSurface != nullptr && d->Surface != nullptr) {
        Drv().Blt(d->Surface, &graphArea, s.TargetSurface, &src);
        // When the screen format has spare bits (NM nonzero), they are filled after the copy,
        // which needs a lock of the graph's area.
        if (screen->NM != 0) {
            if (Drv().LockRect(d->Surface, &graphArea, 1, &pixels, &pitch) != 0) return -1;
            SetSpareBits(pixels, pitch, screen, w, h);
            Drv().UnlockRect(d->Surface, &graphArea);
        }
    } else if (s.TargetImage != nullptr && IsValidMemImg(s.TargetImage) && IsValidMemImg(&d->Image)) {
        if (ConvertMemImgBlt(&d->Image, s.TargetImage, &src, gx, gy) < 0) return -1;
    } else if (s.TargetSurface != nullptr && IsValidMemImg(&d->Image)) {
        void* work = GetWorkSurface();
        // The target area is first copied to the work surface's corner, so the lock below covers
        // (0,0)-(w,h).
        if (work == nullptr || CopySurfaceRect(work, s.TargetSurface, 0, 0, &src, -1) != 0) return -1;
        const RECT area{0, 0, w, h};
        if (Drv().LockRect(work, &area, 0, &pixels, &pitch) != 0) return -1;
        MEMIMG& image = d->Image;
        ConvertGraphImageBlt(image.Pixels, MemImgPitch(&image), image.Body->Format, pixels, pitch, screen, nullptr, 0,
                             nullptr, gx, gy, &area, 0, 0, 0, 0, 0, 0, 0, 0);
        // Here the spare bits are set in the graph image's own format, without a check of NM.
        SetSpareBits(image.Pixels + gy * MemImgPitch(&image) + gx * MemImgPixelByte(&image), MemImgPitch(&image),
                     image.Body->Format, w, h);
        Drv().UnlockRect(work, &area);
    } else if (s.TargetImage != nullptr && IsValidMemImg(s.TargetImage) && d->Surface != nullptr) {
        if (Drv().LockRect(d->Surface, &graphArea, 1, &pixels, &pitch) != 0) return -1;
        const MEMIMG* target = s.TargetImage;
        ConvertGraphImageBlt(pixels, pitch, screen, target->Pixels, MemImgPitch(target), target->Body->Format, nullptr,
                             0, nullptr, 0, 0, &src, 0, 0, 0, 0, 0, 0, 0, 0);
        SetSpareBits(pixels, pitch, screen, w, h);
        Drv().UnlockRect(d->Surface, &graphArea);
    } else {
        return -1;
    }
    return 0;
}

// Fails without Direct3D or a first piece, and returns 0 without capturing when the draw target is
// unusable in 3D. The remembered method is tried first; otherwise the table is tried in order and
// the first success is stored. For example, if Function5 fails and Function1 works, 1 is stored.
// If all fail, -1 is stored, so the next call tries the whole table again.
int G_D3D_GetDrawScreenGraph(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    Direct3DState& d = g_Direct3DState;
    if (d.Direct3DObject == nullptr || graph->PieceCount < 1 || GetSurface3DData(graph->Pieces[0]) == nullptr) {
        return -1;
    }
    if (d.DrawTargetUnusable3D) return 0;
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    // Graphs with transparency remember their working method apart from the others.
    int& memory = HasTransparency(graph) ? d.CaptureMethodAlt : d.CaptureMethod;
    if (memory >= 0 && memory < kCaptureMethodCount && kCaptureMethods[memory](x1, y1, x2, y2, graph, relative) == 0) {
        return 0;
    }
    for (int i = 0; i < kCaptureMethodCount; ++i) {
        if (kCaptureMethods[i](x1, y1, x2, y2, graph, relative) == 0) {
            memory = i;
            return 0;
        }
    }
    memory = -1;
    return -1;
}

int G_D3D_GetDrawScreenGraphFunction1(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    const CaptureSource c = SourceOf(relative, true);
    if (c.Surface == nullptr || !CaptureRectAccepted(x1, y1, x2, y2, graph, c)) return -1;
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        RECT src;
        if (!PieceSource(p, x1, y1, c, &src)) continue;
        const SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
        if (texture == nullptr || texture->Surface == nullptr) return -1;
        // Each piece is copied straight from the source to its texel position; a failed copy logs
        // and returns what AddLogTextF returns.
        const long r = Drv().BltFast(texture->Surface, p->TexelX, p->TexelY, c.Surface, &src, 0);
        if (r != 0) return AddLogTextF("Error G_D3D_GetDrawScreenGraphFunction1  BltFast ReturnValue:%d", static_cast<int>(r));
        // The texture's colour key is set after its pixels are replaced.
        SetSurfaceDataColorKey(p->SurfaceDataHandle);
    }
    return 0;
}

int G_D3D_GetDrawScreenGraphFunction5(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    const CaptureSource c = SourceOf(relative, false);
    // Never reads the desktop. The capture rectangle is copied to the work surface's corner, so
    // each piece's (GraphX, GraphY) indexes the work surface directly.
    if (c.Desktop || c.Surface == nullptr || !CaptureRectAccepted(x1, y1, x2, y2, graph, c)) return -1;
    void* work = GetWorkSurface();
    if (work == nullptr) return -1;
    const RECT src{x1 + c.OffsetX, y1 + c.OffsetY, x2 + c.OffsetX, y2 + c.OffsetY};
    CopySurfaceRect(work, c.Surface, 0, 0, &src, -1);
    const RECT area{0, 0, x2 - x1, y2 - y1};
    void* pixels = nullptr;
    int pitch = 0;
    long r = Drv().LockRect(work, &area, 1, &pixels, &pitch);
    if (r != 0) {
        return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction5 　作業用テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d",
                           static_cast<int>(r));
    }
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        RECT pieceSource;
        if (p == nullptr || !PieceSource(p, x1, y1, c, &pieceSource)) continue;
        const SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
        if (texture == nullptr || texture->Surface == nullptr) continue;
        // Only what the work surface holds (the capture rectangle) is taken from it.
        const int w = pieceSource.right - pieceSource.left < area.right - p->GraphX ? pieceSource.right - pieceSource.left
                                                                                    : area.right - p->GraphX;
        // Example: for a capture 100 high and a piece at GraphY 64 that has 64 source rows, h is
        // min(64, 36) = 36.
        const int h = pieceSource.bottom - pieceSource.top < area.bottom - p->GraphY
                          ? pieceSource.bottom - pieceSource.top
                          : area.bottom - p->GraphY;
        if (w <= 0 || h <= 0) continue;
        const RECT pieceArea{p->TexelX, p->TexelY, p->TexelX + p->Width, p->TexelY + p->Height};
        void* texels = nullptr;
        int texturePitch = 0;
        r = Drv().LockRect(texture->Surface, &pieceArea, 1, &texels, &texturePitch);
        if (r != 0) {
            // The work surface stays locked for the whole loop, so a failed texture lock unlocks
            // it before returning.
            Drv().UnlockRect(work, &area);
            return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction5 　転送先テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d",
                               static_cast<int>(r));
        }
        const ColorData* format = GetTextureColorData(texture->FormatIndex);
        const RECT from{p->GraphX, p->GraphY, p->GraphX + w, p->GraphY + h};
        // Pixels are read from the work surface in the screen format, starting at the piece's
        // place, and written into the locked texture in its own format.
        ConvertGraphImageBlt(texels, texturePitch, format, pixels, pitch, GetScreenColorData(), nullptr, 0, nullptr, 0, 0,
                             &from, 0, format->AW != 0 ? 1 : 0, texture->KeyColor, GetImageDitherFlag(), 0, 0, 0, 0);
        Drv().UnlockRect(texture->Surface, &pieceArea);
        SetSurfaceDataColorKey(p->SurfaceDataHandle);
    }
    // Unlocked only after every piece, because all pieces read through this one lock.
    Drv().UnlockRect(work, &area);
    return 0;
}
