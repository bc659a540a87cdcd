// Presentation of the back screen; see present.h.
#include "graphics/device/present.h"

#include "base/log.h"
#include "base/memory.h"
#include "graphics/device/backends.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/screen.h"
#include "image/convert_blit.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// Waiting for the blank is on unless NoVSync is set; the flip flags and the PaceToVerticalBlank
// calls both follow this.
bool VSyncWait() { return g_DrawState.NoVSync == 0; }

// A mode change whose re-creation failed leaves the object without screens; nothing is shown then.
bool HasDirectDrawScreens() {
    return g_ScreenState.PrimarySurface != nullptr && g_ScreenState.BackSurface != nullptr;
}

// Only the pixels, the size, the depth and the red, green and blue masks are carried over; the
// format's alpha mask is not.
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

// The argument is ignored; each poll returns whatever the message pump returns.
int PumpBeforePoll(void*) { return g_GraphicsSystemLink.PumpMessages(); }

// The blank waits of presenting pump the window's messages before every poll.
int WaitBlankEdgePumping(int start) {
    // The probe bundles the device object with the driver's blank-status, scan-line and
    // millisecond functions and with the pumping poll. How start is used is left to WaitBlankEdge.
    const BlankProbe probe{g_ScreenState.DirectDrawObject, Drv().GetVerticalBlankStatus, Drv().GetScanLine,
                           Drv().MilliCount, PumpBeforePoll, nullptr};
    return WaitBlankEdge(probe, start);
}

// Draws the on-screen log over the whole screen, unblended and at full brightness, then puts the
// game's draw area, blend mode and brightness back.
void DrawOnScreenLog() {
    // The draw area, blend mode and brightness are saved before the full-screen, mode 0,
    // brightness 255 drawing and restored after it. Brightness goes back through the packed setter
    // because it was saved packed.
    if (!g_GraphicsSystemLink.ScreenLogDrawFlag()) return;
    DrawState& d = g_DrawState;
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
        // The source rectangle goes into Surface320 and then back onto the whole back screen, and
        // the flip comes only after both copies.
        Drv().Blt(s.Surface320, nullptr, s.BackSurface, &src);
        Drv().Blt(s.BackSurface, nullptr, s.Surface320, &src);
        Drv().Flip(s.PrimarySurface, VSyncWait() ? kFlipWait : kFlipWait | kFlipNoVSync);
    } else {
        Drv().BltFast(s.BackSurface, 0, 0, s.PrimarySurface, &src, 1);
    }
}

}  // namespace

uint32_t PaceToVerticalBlank() {
    ScreenState& s = g_ScreenState;
    // A FrameInterval of -1 means 5 ms. Unsigned subtraction keeps elapsed correct across a wrap
    // of the millisecond counter.
    const uint32_t interval = s.FrameInterval == -1 ? 5u : static_cast<uint32_t>(s.FrameInterval);
    uint32_t elapsed = Drv().MilliCount() - s.LastPresentTime;
    // Under the interval, the code sleeps in 1 ms steps and then waits for a blank. With the last
    // present at 1000 and now at 1002, it sleeps until at least 1005. At or past the interval it
    // only yields, and waits only if not already in a blank.
    if (elapsed < interval) {
        while (elapsed < interval) {
            Drv().Sleep(1);
            elapsed = Drv().MilliCount() - s.LastPresentTime;
        }
        if (s.DirectDrawObject != nullptr) Drv().WaitForVerticalBlank(s.DirectDrawObject);
    } else {
        Drv().Sleep(0);
        // Starting at 1 means that no blank wait is made when there is no device object.
        int inBlank = 1;
        if (s.DirectDrawObject != nullptr) {
            Drv().GetVerticalBlankStatus(s.DirectDrawObject, &inBlank);
            if (!inBlank) Drv().WaitForVerticalBlank(s.DirectDrawObject);
        }
    }
    // The time recorded is read after all waiting.
    s.LastPresentTime = Drv().MilliCount();
    return s.LastPresentTime;
}

int WaitVerticalBlank(int count) {
    if (g_ScreenState.DirectDrawObject == nullptr) return -1;
    // With graphics switched off, the call returns 0 at once and does not wait.
    if (g_DrawState.GraphicsOff) return 0;
    g_GraphicsSystemLink.WaitWhileInactive();
    // A count of 0 makes one edge wait with start 1. Any other count makes two edge waits per
    // blank, start 0 then 1, and a stop reported by either wait ends the loop. A negative pump
    // result becomes -1.
    if (count == 0) {
        WaitBlankEdgePumping(1);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (WaitBlankEdgePumping(0) == kBlankWaitStopped || WaitBlankEdgePumping(1) == kBlankWaitStopped) break;
    }
    return g_GraphicsSystemLink.PumpMessages() < 0 ? -1 : 0;
}

int FlipBackScreen() {
    ScreenState& s = g_ScreenState;
    if (!s.GdiOutputMode && s.DirectDrawObject == nullptr) return -1;
    g_GraphicsSystemLink.WaitWhileInactive();
    // Every mode other than a plain full-screen flip goes through the window copy with no paint
    // rectangle, which presents the whole screen.
    if (s.SoftwareScreen || s.GdiFlipRequested || s.GdiOutputMode || g_GraphicsSystemLink.WindowMode() ||
        g_GraphicsSystemLink.MenuInUse() || g_DrawState.Mode320) {
        return CopyBackScreenToWindow(nullptr);
    }
    DrawOnScreenLog();
    // With draw target -4 and vsync on, nothing is flipped: the frame is counted and one blank is
    // waited.
    if (g_DrawState.DrawTarget == -4 && g_DrawState.NoVSync == 0) {
        CountScreenFlip();
        return WaitVerticalBlank(1);
    }
    if (!HasDirectDrawScreens()) return -1;
    // Pending vertices and the open 3D scene are finished first, so the back surface holds the
    // whole frame when it is flipped.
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
    // Here draw target -4 counts the frame and waits even when vsync is off.
    if (g_DrawState.DrawTarget == -4) {
        CountScreenFlip();
        return WaitVerticalBlank(1);
    }
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    RECT src{0, 0, width, height};
    // Only a 640 x 480 screen in Mode320 is doubled; its source is the top-left 320 x 240 corner.
    const bool doubling = g_DrawState.Mode320 && width == 640 && height == 480;
    if (doubling) src = RECT{0, 0, 320, 240};
    RECT dst = src;
    const bool windowed = g_GraphicsSystemLink.WindowMode() != 0;
    // The destination is the client's screen position plus the screen size times the window scale.
    // A 640 x 480 screen at scale 2 with the client at (100, 50) gives (100, 50, 1380, 1010).
    if (windowed) {
        const double scale = g_GraphicsSystemLink.WindowScale();
        RECT client{0, 0, 0, 0};
        g_GraphicsSystemLink.ClientScreenRect(&client);
        dst = RECT{client.left, client.top, client.left + static_cast<int>(scale * width),
                   client.top + static_cast<int>(scale * height)};
        // A paint rectangle is offset by the client position for dst and divided by the scale for
        // src. At scale 2, (200, 100, 400, 300) reads (100, 50, 200, 150).
        if (paintRect != nullptr && !doubling) {
            dst = RECT{paintRect->left + client.left, paintRect->top + client.top, paintRect->right + client.left,
                       paintRect->bottom + client.top};
            src = RECT{static_cast<LONG>(paintRect->left / scale), static_cast<LONG>(paintRect->top / scale),
                       static_cast<LONG>(paintRect->right / scale), static_cast<LONG>(paintRect->bottom / scale)};
        }
    }
    if (IsSoftwareScreenInEffect()) {
        if (s.GdiOutputMode) {
            // Without a back image, the function returns 0 before the frame is counted.
            if (s.BackImage == nullptr || s.BackImage->Pixels == nullptr) return 0;
            if (VSyncWait()) PaceToVerticalBlank();
            const DibPicture picture = PictureOf(s.BackImage);
            RECT clientDst;
            RECT clientSrc = src;
            // The DIB goes to the paint rectangle when one applies, to 640 x 480 when doubling,
            // and otherwise to the scaled size at the client origin from the whole screen.
            if (windowed && paintRect != nullptr && !doubling) {
                clientDst = *paintRect;
            } else if (doubling) {
                clientDst = RECT{0, 0, 640, 480};
            } else {
                clientDst = RECT{0, 0, dst.right - dst.left, dst.bottom - dst.top};
                clientSrc = RECT{0, 0, width, height};
            }
            Drv().PresentDib(GetGraphicsWindow(), &picture, &clientDst, &clientSrc);
        }
        // Every software present marks the front image stale, whether or not GDI output drew
        // anything.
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
    // Method -1 takes UseBitBlt from the screen state. A value of 1 selects the GDI BitBlt, any
    // other value selects BltFast, and a non-zero driver result becomes -1.
    if (method == -1) method = g_ScreenState.UseBitBlt;
    if (method == 1) return Drv().GdiBitBlt(dst, x, y, src, srcRect) != 0 ? -1 : 0;
    return Drv().BltFast(dst, x, y, src, srcRect, 0) != 0 ? -1 : 0;
}

int GetScreenClientRect(RECT* out) {
    *out = RECT{0, 0, g_ScreenState.ScreenWidth, g_ScreenState.ScreenHeight};
    // Outside IntermediateMode, the rectangle is shifted to the client's screen position: 640 x
    // 480 with the client at (100, 50) gives (100, 50, 740, 530).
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
    ClipRectToRect(&r, &bound);
    // An empty rectangle after clipping draws nothing. Otherwise the same rectangle serves as both
    // source and destination.
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    if (s.GdiOutputMode && s.FrontImage != nullptr && s.FrontImage->Pixels != nullptr) {
        const DibPicture picture = PictureOf(s.FrontImage);
        Drv().PresentDib(GetGraphicsWindow(), &picture, &r, &r);
    }
    return 0;
}

int ReadBackFrontScreen() {
    ScreenState& s = g_ScreenState;
    // The flag is cleared only after a successful read, so a failed read is retried on the next
    // call.
    if (!(s.GdiOutputMode || IsSoftwareScreenInEffect()) || s.FrontImageStale != 1) return 0;
    if (s.FrontImage == nullptr || s.FrontImage->Pixels == nullptr) return 0;
    if (s.GdiOutputMode) {
        // The window may show more than the last present (other windows, a repaint): its own pixels
        // are what front-screen drawing continues on. They come as 32-bit XRGB and are converted
        // into the image's format.
        const int width = s.FrontImage->Width, height = s.FrontImage->Height;
        auto* window = static_cast<uint32_t*>(LibraryAlloc(width * height * 4));
        if (window == nullptr) return -1;
        // A window that could not be read leaves the image older than what is shown: it stays stale.
        const bool read = Drv().CaptureWindowDib(GetGraphicsWindow(), width, height, window) == 0;
        if (read) {
            const RECT whole{0, 0, width, height};
            ConvertGraphImageBlt(s.FrontImage->Pixels, MemImgPitch(s.FrontImage), s.FrontImage->Body->Format, window,
                                 width * 4, GetMemImgColorData(kMemImgXrgb8888, 0, 0), nullptr, 0, nullptr, 0, 0,
                                 &whole, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        TrackedFree(window);
        if (!read) return -1;
    } else {
        void* front = GetFrontSurface();
        void* pixels = nullptr;
        int pitch = 0;
        if (front == nullptr || Drv().Lock(front, &pixels, &pitch) != 0) return -1;
        // Only the part of the client rectangle that lies on the desktop is converted; its offset
        // from the client corner is passed along with it.
        RECT area{0, 0, 0, 0};
        GetScreenClientRect(&area);
        int desktopWidth = 0, desktopHeight = 0;
        g_GraphicsSystemLink.DesktopSize(&desktopWidth, &desktopHeight);
        const RECT desktop{0, 0, desktopWidth, desktopHeight};
        RECT read = area;
        ClipRectToRect(&read, &desktop);
        if (read.left < read.right && read.top < read.bottom) {
            ConvertGraphImageBlt(s.FrontImage->Pixels, MemImgPitch(s.FrontImage), s.FrontImage->Body->Format, pixels,
                                 pitch, &s.ScreenColorData, nullptr, 0, nullptr, read.left - area.left,
                                 read.top - area.top, &read, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        // The surface is unlocked whether or not anything was converted.
        Drv().Unlock(front);
    }
    s.FrontImageStale = 0;
    return 0;
}
