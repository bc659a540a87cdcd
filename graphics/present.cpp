// Presentation of the back screen; see present.h.
#include "graphics/present.h"

#include "base/log.h"
#include "graphics/backends.h"
#include "graphics/display_driver.h"
#include "graphics/draw_state.h"
#include "graphics/gfx_system.h"
#include "graphics/screen.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// Waiting for vertical sync is the default; only a nonzero NoVSync turns it off, which adds
// kFlipNoVSync to flips and skips the pacing before copies.
bool VSyncWait() { return g_DrawState.NoVSync == 0; }

// A mode change whose re-creation failed leaves the object without screens; nothing is shown then.
bool HasDirectDrawScreens() {
    return g_ScreenState.PrimarySurface != nullptr && g_ScreenState.BackSurface != nullptr;
}

// Builds a picture for PresentDib that points at the image's own pixel buffer, so the image must
// stay alive until the present returns. The bit count and the red, green and blue masks come from
// the image's colour format; no alpha mask is passed.
DibPicture PictureOf(const MEMIMG* image) {
    DibPicture p{};
    p.Pixels = image->Pixels;
    p.Width = image->Width;
    p.Height = image->Height;
    const ColorData* f = image->Body->Format;
    p.BitCount = f->ColorBitDepth;
    p.RMask = f->RM;
    p.GMask = f->GM;
    p.BMask = f->BM;
    return p;
}

// Polls the blank status until it equals `wanted`, pumping before each poll; false when the pump
// reports quitting. Bounded in time.
bool PollBlank(int wanted) {
    // The start time is taken once, and the unsigned subtraction below keeps the elapsed time
    // right across a wrap of the millisecond counter.
    const uint32_t start = Drv().MilliCount();
    for (;;) {
        if (g_GraphicsSystemLink.PumpMessages() != 0) return false;
        int inBlank = 0;
        // A failing status query ends the wait as if the wanted state had been reached, so a
        // driver that cannot report the blank never stalls the caller.
        if (Drv().GetVerticalBlankStatus(g_ScreenState.DirectDrawObject, &inBlank) != 0) return true;
        // The two sides are compared as booleans, so any nonzero inBlank matches any nonzero
        // wanted.
        if ((inBlank != 0) == (wanted != 0)) return true;
        // After kVerticalBlankWaitLimitMs the poll gives up and still returns true; only a nonzero
        // pump result returns false.
        if (Drv().MilliCount() - start >= kVerticalBlankWaitLimitMs) return true;
    }
}

// Draws the on-screen log over the whole screen, unblended and at full brightness, then puts the
// game's draw area, blend mode and brightness back.
void DrawOnScreenLog() {
    if (!g_GraphicsSystemLink.ScreenLogDrawFlag()) return;
    DrawState& d = g_DrawState;
    // These are saved before the full-screen settings below overwrite them; the brightness is put
    // back as one packed value.
    const RECT area = d.DrawArea;
    const int mode = d.BlendMode, param = d.BlendParam;
    const uint32_t bright = d.DrawBright;
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    SetDrawClipArea(0, 0, width, height);
    SetBlendMode(0, 0);
    SetDrawBrightness(255, 255, 255);
    g_GraphicsSystemLink.DrawScreenLog();
    SetDrawClipArea(area.left, area.top, area.right, area.bottom);
    SetBlendMode(mode, param);
    SetDrawBrightPacked(bright);
}

// Full screen on the system with the intermediate front screen. While the GDI surface is shown (a
// menu or the GDI flip mode) the window system draws on the primary, so the primary's picture is
// taken into the back screen rather than covered; a plain repaint likewise only brings the back
// screen in step with what is shown. The 320 x 240 doubling goes through Surface320 and a flip.
void PresentFullScreenIntermediate(const RECT& src, bool doubling) {
    ScreenState& s = g_ScreenState;
    if (s.GdiFlipRequested == 1 || g_GraphicsSystemLink.MenuInUse()) {
        Drv().Blt(s.BackSurface, nullptr, s.PrimarySurface, &src);
        Drv().FlipToGDISurface(s.DirectDrawObject);
    } else if (doubling && s.Surface320 != nullptr) {
        // The 320 x 240 area is copied out to Surface320 and back onto the back screen with no
        // destination rectangle, and then the back screen is flipped.
        Drv().Blt(s.Surface320, nullptr, s.BackSurface, &src);
        Drv().Blt(s.BackSurface, nullptr, s.Surface320, &src);
        Drv().Flip(s.PrimarySurface, VSyncWait() ? kFlipWait : kFlipWait | kFlipNoVSync);
    } else {
        Drv().BltFast(s.BackSurface, 0, 0, s.PrimarySurface, &src, 1);
    }
}

}  // namespace

// Keeps presents at least FrameInterval ms apart (5 when it is -1), then lines up with a blank.
// Example: with an interval of 16 and 10 ms since the last present, it sleeps in 1 ms steps until
// 16 ms have passed and then waits for a blank. With 20 ms passed, it only yields with Sleep(0)
// and waits only when the status says the beam is not already in a blank.
uint32_t PaceToVerticalBlank() {
    ScreenState& s = g_ScreenState;
    const uint32_t interval = s.FrameInterval == -1 ? 5u : static_cast<uint32_t>(s.FrameInterval);
    uint32_t elapsed = Drv().MilliCount() - s.LastPresentTime;
    if (elapsed < interval) {
        while (elapsed < interval) {
            Drv().Sleep(1);
            elapsed = Drv().MilliCount() - s.LastPresentTime;
        }
        if (s.DirectDrawObject != nullptr) Drv().WaitForVerticalBlank(s.DirectDrawObject);
    } else {
        Drv().Sleep(0);
        int inBlank = 1;
        if (s.DirectDrawObject != nullptr) {
            Drv().GetVerticalBlankStatus(s.DirectDrawObject, &inBlank);
            if (!inBlank) Drv().WaitForVerticalBlank(s.DirectDrawObject);
        }
    }
    // The time is taken after the waits, so the next interval counts from the present, not from
    // entry.
    s.LastPresentTime = Drv().MilliCount();
    return s.LastPresentTime;
}

// Returns -1 without a DirectDraw object, and 0 at once when graphics are off. A count of 0 only
// waits until a blank is in progress. Each further count waits for the blank to end and to start
// again, so a count of 2 sees two blank starts. A nonzero pump result stops the loop early; the
// final pump result decides between -1 and 0.
int WaitVerticalBlank(int count) {
    if (g_ScreenState.DirectDrawObject == nullptr) return -1;
    if (g_DrawState.GraphicsOff) return 0;
    g_GraphicsSystemLink.WaitWhileInactive();
    if (count == 0) {
        PollBlank(1);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (!PollBlank(0)) break;
        if (!PollBlank(1)) break;
    }
    return g_GraphicsSystemLink.PumpMessages() < 0 ? -1 : 0;
}

int FlipBackScreen() {
    ScreenState& s = g_ScreenState;
    if (!s.GdiOutputMode && s.DirectDrawObject == nullptr) return -1;
    g_GraphicsSystemLink.WaitWhileInactive();
    // Every case except a real DirectDraw full-screen flip goes to CopyBackScreenToWindow, which
    // draws the on-screen log itself, so the log is drawn once either way.
    if (s.SoftwareScreen || s.GdiFlipRequested || s.GdiOutputMode || g_GraphicsSystemLink.WindowMode() ||
        g_GraphicsSystemLink.MenuInUse() || g_DrawState.Mode320) {
        return CopyBackScreenToWindow(nullptr);
    }
    DrawOnScreenLog();
    // With draw target -4 and vertical sync on, nothing is flipped; the frame is counted and one
    // blank is waited for.
    if (g_DrawState.DrawTarget == -4 && g_DrawState.NoVSync == 0) {
        CountScreenFlip();
        return WaitVerticalBlank(1);
    }
    if (!HasDirectDrawScreens()) return -1;
    // Pending vertices and the open 3D scene are finished first, so the flip shows everything
    // drawn this frame.
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    uint32_t flags = kFlipWait;
    if (!VSyncWait()) flags |= kFlipNoVSync;
    Drv().Flip(s.PrimarySurface, flags);
    if (VSyncWait()) Drv().Sleep(1);
    CountScreenFlip();
    return 0;
}

int CopyBackScreenToWindow(const RECT* paintRect) {
    ScreenState& s = g_ScreenState;
    if (!s.GdiOutputMode && s.DirectDrawObject == nullptr) return -1;
    DrawOnScreenLog();
    if (g_DrawState.DrawTarget == -4) {
        CountScreenFlip();
        return WaitVerticalBlank(1);
    }
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    RECT src{0, 0, width, height};
    // Doubling happens only on a 640 x 480 screen; the source shrinks to its top-left 320 x 240,
    // which is then shown over the full size.
    const bool doubling = g_DrawState.Mode320 && width == 640 && height == 480;
    if (doubling) src = RECT{0, 0, 320, 240};
    RECT dst = src;
    const bool windowed = g_GraphicsSystemLink.WindowMode() != 0;
    if (windowed) {
        const double scale = g_GraphicsSystemLink.WindowScale();
        RECT client{0, 0, 0, 0};
        g_GraphicsSystemLink.ClientScreenRect(&client);
        // The window destination is the client origin plus the screen size times the scale,
        // truncated; for example 640 x 480 at 1.5 gives 960 x 720.
        dst = RECT{client.left, client.top, client.left + static_cast<int>(scale * width),
                   client.top + static_cast<int>(scale * height)};
        // paintRect is in client coordinates. Example: scale 2, client origin (100,50) and
        // paintRect (10,20)-(110,220) give destination (110,70)-(210,270) and source
        // (5,10)-(55,110).
        if (paintRect != nullptr && !doubling) {
            dst = RECT{paintRect->left + client.left, paintRect->top + client.top, paintRect->right + client.left,
                       paintRect->bottom + client.top};
            src = RECT{static_cast<LONG>(paintRect->left / scale), static_cast<LONG>(paintRect->top / scale),
                       static_cast<LONG>(paintRect->right / scale), static_cast<LONG>(paintRect->bottom / scale)};
        }
    }
    // A software screen is shown with PresentDib only in GDI output mode. In both cases the front
    // image is marked stale, so ReadBackFrontScreen refills it from the back image.
    if (IsSoftwareScreenInEffect()) {
        if (s.GdiOutputMode) {
            if (s.BackImage == nullptr || s.BackImage->Pixels == nullptr) return 0;
            if (VSyncWait()) PaceToVerticalBlank();
            const DibPicture picture = PictureOf(s.BackImage);
            RECT clientDst;
            RECT clientSrc = src;
            if (windowed && paintRect != nullptr && !doubling) {
                clientDst = *paintRect;
            } else if (doubling) {
                clientDst = RECT{0, 0, 640, 480};
            } else {
                // The DIB is drawn in client coordinates, so the destination starts at 0,0 with
                // the scaled size and the source is the whole screen.
                clientDst = RECT{0, 0, dst.right - dst.left, dst.bottom - dst.top};
                clientSrc = RECT{0, 0, width, height};
            }
            Drv().PresentDib(GetGraphicsWindow(), &picture, &clientDst, &clientSrc);
        }
        s.FrontImageStale = 1;
    } else {
        if (!HasDirectDrawScreens()) return -1;
        FlushCurrentVertexBatch();
        EndCurrentScene3D();
        if (windowed) {
            if (VSyncWait()) PaceToVerticalBlank();
            Drv().Blt(s.PrimarySurface, &dst, s.BackSurface, &src);
        } else if (g_GraphicsSystemLink.OsVersionCode() == 0x108) {
            PresentFullScreenIntermediate(src, doubling);
        } else if (s.GdiFlipRequested || g_GraphicsSystemLink.MenuInUse() || doubling) {
            if (VSyncWait()) PaceToVerticalBlank();
            Drv().Blt(s.PrimarySurface, nullptr, s.BackSurface, &src);
        } else {
            if (VSyncWait()) PaceToVerticalBlank();
            Drv().BltFast(s.PrimarySurface, 0, 0, s.BackSurface, &src, 1);
        }
    }
    CountScreenFlip();
    return 0;
}

int CopySurfaceRect(void* dst, void* src, int x, int y, const RECT* srcRect, int method) {
    // A method of -1 takes the screen's UseBitBlt setting: 1 copies through GdiBitBlt, and any
    // other value through BltFast. Any nonzero driver result becomes -1.
    if (method == -1) method = g_ScreenState.UseBitBlt;
    if (method == 1) return Drv().GdiBitBlt(dst, x, y, src, srcRect) != 0 ? -1 : 0;
    return Drv().BltFast(dst, x, y, src, srcRect, 0) != 0 ? -1 : 0;
}

// Outside intermediate mode the screen rectangle is moved by the client origin; for example, a 640
// x 480 screen with its client at (100,50) gives (100,50)-(740,530).
int GetScreenClientRect(RECT* out) {
    *out = RECT{0, 0, g_ScreenState.ScreenWidth, g_ScreenState.ScreenHeight};
    if (!g_ScreenState.IntermediateMode) {
        RECT client{0, 0, 0, 0};
        g_GraphicsSystemLink.ClientScreenRect(&client);
        out->left += client.left;
        out->right += client.left;
        out->top += client.top;
        out->bottom += client.top;
    }
    return 0;
}

int CopySoftScreenToDisplay(const RECT* rect) {
    ScreenState& s = g_ScreenState;
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    RECT r = *rect;
    const RECT bound{0, 0, width, height};
    // The rectangle is clipped to the screen first; an empty result shows nothing and still
    // returns 0.
    ClipRectToRect(&r, &bound);
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    if (s.GdiOutputMode && s.FrontImage != nullptr && s.FrontImage->Pixels != nullptr) {
        const DibPicture picture = PictureOf(s.FrontImage);
        Drv().PresentDib(GetGraphicsWindow(), &picture, &r, &r);
    }
    return 0;
}

int ReadBackFrontScreen() {
    ScreenState& s = g_ScreenState;
    // Does nothing unless there is GDI output or a software screen and a present has marked the
    // front image stale.
    if (!(s.GdiOutputMode || IsSoftwareScreenInEffect()) || s.FrontImageStale != 1) return 0;
    // The window shows the back image (the last present), so that is what the front image becomes.
    if (s.FrontImage != nullptr && s.BackImage != nullptr && s.FrontImage->Pixels != nullptr &&
        s.BackImage->Pixels != nullptr) {
        // Only the rows both heights allow are copied. Each row moves the back image's width times
        // its pixel size in bytes, read and written at each image's own pitch.
        const int rowBytes = s.BackImage->Width * MemImgPixelByte(s.BackImage);
        for (int y = 0; y < s.BackImage->Height && y < s.FrontImage->Height; ++y) {
            const uint8_t* from = s.BackImage->Pixels + y * MemImgPitch(s.BackImage);
            uint8_t* to = s.FrontImage->Pixels + y * MemImgPitch(s.FrontImage);
            for (int i = 0; i < rowBytes; ++i) to[i] = from[i];
        }
    }
    // The stale mark is cleared even when either image lacks pixels, so no copy is tried again
    // until the next present.
    s.FrontImageStale = 0;
    return 0;
}
