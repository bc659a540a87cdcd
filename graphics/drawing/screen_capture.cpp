// Capture of the draw screen into graphs; see screen_capture.h.
#include "graphics/drawing/screen_capture.h"

#include <algorithm>

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "graphics/graphs/surface2d.h"
#include "image/convert_blit.h"
#include "softrender/memimg_convert.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

bool GraphicsReady() { return g_ScreenState.GdiOutputMode != 0 || g_ScreenState.DirectDrawObject != nullptr; }

void SetSpareBits(void* base, int pitch, const ColorData* format, int w, int h) {
    const RECT all{0, 0, w, h};
    FillSpareBitsInRect(&all, base, pitch, format, 255);
}

// The source of a Direct3D capture: the draw target's surface and the area of it that is read.
struct CaptureSource {
    void* Surface;
    int OffsetX, OffsetY, Width, Height;
    bool Desktop;
};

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
    // A derived graph target lies at its position inside the shared texture or surface.
    c.OffsetX = d.FrontOffset.left + g_ScreenState.TargetOffsetX;
    c.OffsetY = d.FrontOffset.top + g_ScreenState.TargetOffsetY;
    return c;
}

bool CaptureRectAccepted(int x1, int y1, int x2, int y2, const GraphData* graph, const CaptureSource& c) {
    return 0 <= x1 && x1 < x2 && 0 <= y1 && y1 < y2 && x1 <= c.Width && y1 <= c.Height && graph->Width >= x2 - x1 &&
           graph->Height >= y2 - y1;
}

// The part of a piece that the source holds: its source rectangle, false when there is none.
bool PieceSource(const Surface3DData* p, int x1, int y1, const CaptureSource& c, RECT* src) {
    const int sx = x1 + p->GraphX, sy = y1 + p->GraphY;
    if (sx > c.Width || sy > c.Height) return false;
    const int w = p->Width < c.Width - sx ? p->Width : c.Width - sx;
    const int h = p->Height < c.Height - sy ? p->Height : c.Height - sy;
    if (w <= 0 || h <= 0) return false;
    *src = RECT{sx + c.OffsetX, sy + c.OffsetY, sx + c.OffsetX + w, sy + c.OffsetY + h};
    return true;
}

bool HasTransparency(const GraphData* graph) {
    const Surface3DData* p = GetSurface3DData(graph->Pieces[0]);
    const SurfaceData* d = p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
    return d != nullptr && (d->Flags.AlphaChFlag || d->Flags.AlphaTestFlag);
}

// Runs copy (piece, its texture, its source rectangle) for every piece that the source reaches and
// sets the colour key of each piece filled; -1 at a piece or texture that is gone or a failed copy.
template <typename Copy>
int ForEachCapturedPiece(const GraphData* graph, int x1, int y1, const CaptureSource& c, Copy copy) {
    for (int i = 0; i < graph->PieceCount; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        RECT src;
        if (!PieceSource(p, x1, y1, c, &src)) continue;
        const SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
        if (texture == nullptr || texture->Surface == nullptr) return -1;
        if (copy(p, texture, src) != 0) return -1;
        SetSurfaceDataColorKey(p->SurfaceDataHandle);
    }
    return 0;
}

// The device contexts a capture through GDI holds: the source's for the whole capture, a texture's
// for one piece; whatever is still held when a step fails is given back.
struct HeldDC {
    void* Surface = nullptr;
    void* Dc = nullptr;
    long Take(void* surface) {
        const long r = Drv().GetSurfaceDC(surface, &Dc);
        if (r == 0) Surface = surface;
        return r;
    }
    long Give() {
        if (Surface == nullptr) return 0;
        const long r = Drv().ReleaseSurfaceDC(Surface, Dc);
        Surface = nullptr;
        return r;
    }
    ~HeldDC() { Give(); }
};

int Hr(long r) { return static_cast<int>(r); }

// Steps 1 of the two captures through a work texture: a texture in system memory of the piece
// texture's size and format, with the piece's source rectangle copied by GDI to the piece's texel
// position. Null after logging a failure.
void* CopyPieceToWorkTexture(const char* name, const HeldDC& source, const SurfaceData* texture,
                             const Surface3DData* p, const RECT& src) {
    void* work = nullptr;
    long r = Drv().CreateTextureSurface(g_ScreenState.DirectDrawObject, texture->Width, texture->Height,
                                        GetTexturePixelFormat(texture->FormatIndex), kTextureSystemMemory, &work);
    if (r != 0 || work == nullptr) {
        AddLogTextF("Error  %s 　作業用テクスチャサーフェスの作成に失敗しました  CreateSurface  ReturnValue:%d", name, Hr(r));
        return nullptr;
    }
    HeldDC dc;
    r = dc.Take(work);
    if (r != 0) {
        AddLogTextF("Error  %s 　作業用テクスチャサーフェスのＤＣ取得に失敗しました  GetDC  ReturnValue:%d", name, Hr(r));
    } else {
        r = Drv().BitBltDC(dc.Dc, p->TexelX, p->TexelY, src.right - src.left, src.bottom - src.top, source.Dc,
                           src.left, src.top);
        if (r != 0) {
            AddLogTextF("Error  %s 　作業用テクスチャサーフェスへのイメージ転送に失敗しました  BitBlt  ErrorCode:%x", name,
                        static_cast<unsigned>(r));
        } else {
            r = dc.Give();
            if (r != 0) {
                AddLogTextF("Error  %s 　作業用テクスチャサーフェスのＤＣ解放に失敗しました  ReleaseDC  ReturnValue:%d", name,
                            Hr(r));
            }
        }
    }
    if (r != 0) {
        dc.Give();
        Drv().ReleaseSurface(work);
        return nullptr;
    }
    return work;
}

// The part of the piece that a work texture received: its texel rectangle cut to the source. Only
// that part is carried into the piece's texture, which other graphs may share.
RECT CopiedTexels(const Surface3DData* p, const RECT& src) {
    return RECT{p->TexelX, p->TexelY, p->TexelX + (src.right - src.left), p->TexelY + (src.bottom - src.top)};
}

// The two captures through a work texture: the GDI copy into it, then `transfer` into the piece.
typedef int (*WorkTransfer)(const char* name, void* work, const SurfaceData* texture, const Surface3DData* p,
                            const RECT& texels, int x1, int y1, const CaptureSource& c);

int CaptureThroughWorkTexture(const char* name, WorkTransfer transfer, int x1, int y1, int x2, int y2,
                              GraphData* graph, int relative) {
    const CaptureSource c = SourceOf(relative, false);
    if (c.Surface == nullptr || !CaptureRectAccepted(x1, y1, x2, y2, graph, c)) return -1;
    HeldDC source;
    const long r = source.Take(c.Surface);
    if (r != 0) return AddLogTextF("Error  %s 　ＤＣ取得に失敗しました  GetDC  ReturnValue:%d", name, Hr(r));
    return ForEachCapturedPiece(graph, x1, y1, c, [&](const Surface3DData* p, const SurfaceData* texture, const RECT& src) {
        void* work = CopyPieceToWorkTexture(name, source, texture, p, src);
        if (work == nullptr) return -1;
        const int result = transfer(name, work, texture, p, CopiedTexels(p, src), x1, y1, c);
        Drv().ReleaseSurface(work);
        return result;
    });
}

int ConvertWorkTexture(const char* name, void* work, const SurfaceData* texture, const Surface3DData*,
                       const RECT& texels, int, int, const CaptureSource&) {
    void* to = nullptr;
    void* from = nullptr;
    int toPitch = 0, fromPitch = 0;
    long r = Drv().LockRect(texture->Surface, nullptr, 1, &to, &toPitch);
    if (r != 0) {
        return AddLogTextF("Error  %s 　転送先テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d", name, Hr(r));
    }
    r = Drv().LockRect(work, nullptr, 0, &from, &fromPitch);
    if (r != 0) {
        Drv().UnlockRect(texture->Surface, nullptr);
        return AddLogTextF("Error  %s 　作業用テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d", name, Hr(r));
    }
    const ColorData* format = GetTextureColorData(texture->FormatIndex);
    ConvertGraphImageBlt(to, toPitch, format, from, fromPitch, format, nullptr, 0, nullptr, texels.left, texels.top,
                         &texels, 0, format->AW != 0 ? 1 : 0, texture->KeyColor, GetImageDitherFlag(), 0, 0, 0, 0);
    Drv().UnlockRect(work, nullptr);
    return Drv().UnlockRect(texture->Surface, nullptr) != 0 ? -1 : 0;
}

constexpr int kLoadTries = 10;

int LoadWorkTexture(const char*, void* work, const SurfaceData* texture, const Surface3DData* p, const RECT& texels,
                    int x1, int y1, const CaptureSource& c) {
    long r = 0;
    for (int tries = 1;; ++tries) {
        r = g_D3DDriver.LoadTexture(GetCurrentDevice3DInterface(), texture->Surface, texels.left, texels.top, work,
                                    &texels);
        if (r == 0) return 0;
        if (r != kErrSurfaceBusy || tries == kLoadTries) break;
        Drv().Restore(texture->Surface);
        Drv().Sleep(1);
    }
    const ScreenState& s = g_ScreenState;
    RECT client{};
    g_GraphicsSystemLink.ClientScreenRect(&client);
    AddLogTextF("hr:%d  W:%d  H:%d  FullMode:%d  Point x:%d y:%d   Rect top:%d bottom:%d left:%d right:%d", Hr(r),
                texture->Width, texture->Height, g_GraphicsSystemLink.WindowMode() ? 0 : 1,
                static_cast<int>(texels.left), static_cast<int>(texels.top), static_cast<int>(texels.top), static_cast<int>(texels.bottom),
                static_cast<int>(texels.left), static_cast<int>(texels.right));
    AddLogTextF("AlphaCh:%d  AlphaTest:%d  ColorBitDepth:%d", texture->Flags.AlphaChFlag, texture->Flags.AlphaTestFlag,
                texture->Flags.ColorBitDepth);
    AddLogTextF("ScreenColor:%d  SizeX:%d  SizeY:%d  DrawPointX:%d  DrawPointY:%d  WndRect.left:%d  WndRect.top:%d  "
                "left:%d  top:%d",
                s.ScreenDepth, c.Width, c.Height, x1 + p->GraphX, y1 + p->GraphY, static_cast<int>(client.left),
                static_cast<int>(client.top), c.OffsetX, c.OffsetY);
    return -1;
}

// The ways tried in this order; the null entry ends the table.
typedef int (*CaptureMethodFunc)(int, int, int, int, GraphData*, int);
const CaptureMethodFunc kCaptureMethods[] = {G_D3D_GetDrawScreenGraphFunction5, G_D3D_GetDrawScreenGraphFunction1,
                                             G_D3D_GetDrawScreenGraphFunction3, G_D3D_GetDrawScreenGraphFunction2,
                                             G_D3D_GetDrawScreenGraphFunction4, nullptr};
constexpr int kCaptureMethodCount = 5;

// Converts fromRect of the pixels at from (in format) into the graph's software image at (gx, gy),
// and sets the spare bits of that area.
void ConvertIntoImage(MEMIMG& image, int gx, int gy, const void* from, int fromPitch, const ColorData* format,
                      const RECT& fromRect) {
    const int pitch = MemImgPitch(&image);
    ConvertGraphImageBlt(image.Pixels, pitch, image.Body->Format, from, fromPitch, format, nullptr, 0, nullptr, gx, gy,
                         &fromRect, 0, 0, 0, 0, 0, 0, 0, 0);
    SetSpareBits(image.Pixels + gy * pitch + gx * MemImgPixelByte(&image), pitch, image.Body->Format,
                 fromRect.right - fromRect.left, fromRect.bottom - fromRect.top);
}

// Locks graphArea of the graph's surface and converts fromRect of the pixels at from (in format) into
// it in the screen's format, spare bits set; -1 when the lock or the unlock fails (the pixels written
// may be gone with a surface lost in between).
int ConvertIntoSurface(void* surface, const RECT& graphArea, const void* from, int fromPitch, const ColorData* format,
                       const RECT& fromRect) {
    const ColorData* screen = GetScreenColorData();
    void* pixels = nullptr;
    int pitch = 0;
    if (Drv().LockRect(surface, &graphArea, 1, &pixels, &pitch) != 0) return -1;
    ConvertGraphImageBlt(pixels, pitch, screen, from, fromPitch, format, nullptr, 0, nullptr, 0, 0, &fromRect, 0, 0, 0,
                         0, 0, 0, 0, 0);
    SetSpareBits(pixels, pitch, screen, fromRect.right - fromRect.left, fromRect.bottom - fromRect.top);
    return Drv().UnlockRect(surface, &graphArea) != 0 ? -1 : 0;
}

// A texture target in a format of its own: a Blt does not convert between formats and the work
// surface holds the screen's, so the texture's pixels are read under a lock and converted from its
// format into the graph's (the screen's for a surface, the image's own for a software image).
int CaptureFromOwnFormat(void* target, const RECT& src, const ColorData* own, const RECT& graphArea, SurfaceData* d) {
    if (d->Surface == nullptr && !IsValidMemImg(&d->Image)) return -1;
    void* from = nullptr;
    int fromPitch = 0;
    if (Drv().LockRect(target, &src, 0, &from, &fromPitch) != 0) return -1;
    const RECT area{0, 0, src.right - src.left, src.bottom - src.top};
    int result = 0;
    if (d->Surface != nullptr) {
        result = ConvertIntoSurface(d->Surface, graphArea, from, fromPitch, own, area);
    } else {
        ConvertIntoImage(d->Image, graphArea.left, graphArea.top, from, fromPitch, own, area);
    }
    Drv().UnlockRect(target, &src);
    return result;
}

}  // namespace

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int relative) {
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
    const DrawState& ds = g_DrawState;
    // The corners first: with them inside the target the sizes below fit an int.
    if (x1 < 0 || y1 < 0 || x2 > ds.TargetWidth || y2 > ds.TargetHeight || x2 <= x1 || y2 <= y1) return -1;
    const int w = x2 - x1, h = y2 - y1;
    if (w != graph->Width || h != graph->Height) return -1;
    const Surface2D* piece = GetSurface2D(graph->Pieces[0]);
    SurfaceData* d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
    if (d == nullptr) return -1;
    const int gx = piece->SurfaceX, gy = piece->SurfaceY;
    // A graph target derived from another lies at its position inside the shared image or surface.
    RECT src{x1 + s.TargetOffsetX, y1 + s.TargetOffsetY, x2 + s.TargetOffsetX, y2 + s.TargetOffsetY};
    if (IsSoftwareScreenInEffect()) {
        // Without the window's pixels the front image holds an older picture than the one shown.
        if (ds.DrawTarget == -4 && ReadBackFrontScreen() != 0) return -1;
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
    const ColorData* own = s.TargetSurface != nullptr ? DrawTargetSurfaceColorData(s.TargetSurface) : screen;
    if (!IsSameColorData(own, screen)) return CaptureFromOwnFormat(s.TargetSurface, src, own, graphArea, d);
    if (s.TargetSurface != nullptr && d->Surface != nullptr) {
        // A Blt that fails (from a lost surface, say) has copied nothing into the graph.
        if (Drv().Blt(d->Surface, &graphArea, s.TargetSurface, &src) != 0) return -1;
        if (screen->NM != 0) {
            if (Drv().LockRect(d->Surface, &graphArea, 1, &pixels, &pitch) != 0) return -1;
            SetSpareBits(pixels, pitch, screen, w, h);
            if (Drv().UnlockRect(d->Surface, &graphArea) != 0) return -1;
        }
    } else if (s.TargetImage != nullptr && IsValidMemImg(s.TargetImage) && IsValidMemImg(&d->Image)) {
        if (ConvertMemImgBlt(&d->Image, s.TargetImage, &src, gx, gy) < 0) return -1;
    } else if (s.TargetSurface != nullptr && IsValidMemImg(&d->Image)) {
        void* work = GetWorkSurface();
        if (work == nullptr || CopySurfaceRect(work, s.TargetSurface, 0, 0, &src, -1) != 0) return -1;
        const RECT area{0, 0, w, h};
        if (Drv().LockRect(work, &area, 0, &pixels, &pitch) != 0) return -1;
        ConvertIntoImage(d->Image, gx, gy, pixels, pitch, screen, area);
        Drv().UnlockRect(work, &area);
    } else if (s.TargetImage != nullptr && IsValidMemImg(s.TargetImage) && d->Surface != nullptr) {
        const MEMIMG* target = s.TargetImage;
        return ConvertIntoSurface(d->Surface, graphArea, target->Pixels, MemImgPitch(target), target->Body->Format, src);
    } else {
        return -1;
    }
    return 0;
}

int G_D3D_GetDrawScreenGraph(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    Direct3DState& d = g_Direct3DState;
    if (d.Direct3DObject == nullptr || graph->PieceCount < 1 || GetSurface3DData(graph->Pieces[0]) == nullptr) {
        return -1;
    }
    if (d.DrawTargetUnusable3D) return 0;
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    int& memory = HasTransparency(graph) ? d.CaptureMethodAlt : d.CaptureMethod;
    if (memory >= 0 && memory < kCaptureMethodCount && kCaptureMethods[memory](x1, y1, x2, y2, graph, relative) == 0) {
        return 0;
    }
    for (int i = 0; kCaptureMethods[i] != nullptr; ++i) {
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
    return ForEachCapturedPiece(graph, x1, y1, c, [&](const Surface3DData* p, const SurfaceData* texture, const RECT& src) {
        const long r = Drv().BltFast(texture->Surface, p->TexelX, p->TexelY, c.Surface, &src, 0);
        if (r != 0) return AddLogTextF("Error G_D3D_GetDrawScreenGraphFunction1  BltFast ReturnValue:%d", Hr(r));
        return 0;
    });
}

int G_D3D_GetDrawScreenGraphFunction2(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    const CaptureSource c = SourceOf(relative, false);
    if (c.Surface == nullptr || !CaptureRectAccepted(x1, y1, x2, y2, graph, c)) return -1;
    HeldDC source;
    const long r = source.Take(c.Surface);
    if (r != 0) {
        return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction2  ＤＣ取得に失敗しました  GetDC ReturnValue:%d", Hr(r));
    }
    return ForEachCapturedPiece(graph, x1, y1, c, [&](const Surface3DData* p, const SurfaceData* texture, const RECT& src) {
        HeldDC dc;
        long step = dc.Take(texture->Surface);
        if (step != 0) {
            return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスのＤＣ取得に失敗しました  GetDC ReturnValue:%d",
                               Hr(step));
        }
        step = Drv().BitBltDC(dc.Dc, p->TexelX, p->TexelY, src.right - src.left, src.bottom - src.top, source.Dc,
                              src.left, src.top);
        if (step != 0) {
            return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスへのイメージ転送に失敗しました  BitBlt  ErrorCode:%x",
                               static_cast<unsigned>(step));
        }
        step = dc.Give();
        if (step != 0) {
            return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスのＤＣ解放に失敗しました  ReleaseDC ReturnValue:%d",
                               Hr(step));
        }
        return 0;
    });
}

int G_D3D_GetDrawScreenGraphFunction3(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    return CaptureThroughWorkTexture("G_D3D_GetDrawScreenGraphFunction3", ConvertWorkTexture, x1, y1, x2, y2, graph,
                                     relative);
}

int G_D3D_GetDrawScreenGraphFunction4(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    return CaptureThroughWorkTexture("G_D3D_GetDrawScreenGraphFunction4", LoadWorkTexture, x1, y1, x2, y2, graph,
                                     relative);
}

int G_D3D_GetDrawScreenGraphFunction5(int x1, int y1, int x2, int y2, GraphData* graph, int relative) {
    const CaptureSource c = SourceOf(relative, false);
    if (c.Desktop || c.Surface == nullptr || !CaptureRectAccepted(x1, y1, x2, y2, graph, c)) return -1;
    void* work = GetWorkSurface();
    if (work == nullptr) return -1;
    // The work surface takes all of the graph that the source holds, since the graph is filled
    // beyond the rectangle as far as the source reaches.
    const int w = std::min(graph->Width, c.Width - x1);
    const int h = std::min(graph->Height, c.Height - y1);
    if (w <= 0 || h <= 0) return 0;
    // It has the screen's size: from a target larger than the screen it cannot take all of that,
    // and a graph filled only in part is no capture. The ways that copy into the pieces directly
    // take such a target.
    int workWidth = 0, workHeight = 0;
    GetScreenSize(&workWidth, &workHeight);
    if (w > workWidth || h > workHeight) return -1;
    const RECT src{x1 + c.OffsetX, y1 + c.OffsetY, x1 + c.OffsetX + w, y1 + c.OffsetY + h};
    if (CopySurfaceRect(work, c.Surface, 0, 0, &src, -1) != 0) return -1;
    const RECT area{0, 0, w, h};
    void* pixels = nullptr;
    int pitch = 0;
    // Locked for reading: the copy it now holds is what is converted into the pieces.
    long r = Drv().LockRect(work, &area, 0, &pixels, &pitch);
    if (r != 0) {
        return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction5 　作業用テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d",
                           static_cast<int>(r));
    }
    for (int i = 0; i < graph->PieceCount; ++i) {
        // A piece or texture that is gone (released with the device) fails the way, as it fails the
        // others, rather than leave its part of the graph unfilled.
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) {
            Drv().UnlockRect(work, &area);
            return -1;
        }
        RECT pieceSource;
        if (!PieceSource(p, x1, y1, c, &pieceSource)) continue;
        const SurfaceData* texture = GetSurfaceData(p->SurfaceDataHandle);
        if (texture == nullptr || texture->Surface == nullptr) {
            Drv().UnlockRect(work, &area);
            return -1;
        }
        const int pw = std::min(static_cast<int>(pieceSource.right - pieceSource.left), w - p->GraphX);
        const int ph = std::min(static_cast<int>(pieceSource.bottom - pieceSource.top), h - p->GraphY);
        if (pw <= 0 || ph <= 0) continue;
        const RECT pieceArea{p->TexelX, p->TexelY, p->TexelX + p->Width, p->TexelY + p->Height};
        void* texels = nullptr;
        int texturePitch = 0;
        r = Drv().LockRect(texture->Surface, &pieceArea, 1, &texels, &texturePitch);
        if (r != 0) {
            Drv().UnlockRect(work, &area);
            return AddLogTextF("Error  G_D3D_GetDrawScreenGraphFunction5 　転送先テクスチャサーフェスのロックに失敗しました  Lock  ReturnValue:%d",
                               static_cast<int>(r));
        }
        const ColorData* format = GetTextureColorData(texture->FormatIndex);
        const RECT from{p->GraphX, p->GraphY, p->GraphX + pw, p->GraphY + ph};
        ConvertGraphImageBlt(texels, texturePitch, format, pixels, pitch, GetScreenColorData(), nullptr, 0, nullptr, 0, 0,
                             &from, 0, format->AW != 0 ? 1 : 0, texture->KeyColor, GetImageDitherFlag(), 0, 0, 0, 0);
        if (Drv().UnlockRect(texture->Surface, &pieceArea) != 0) {
            Drv().UnlockRect(work, &area);
            return -1;
        }
        SetSurfaceDataColorKey(p->SurfaceDataHandle);
    }
    Drv().UnlockRect(work, &area);
    return 0;
}
