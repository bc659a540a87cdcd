// The mask screen; see mask.h.
#include "graphics/drawing/mask.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"
#include "image/convert_blit.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg_convert.h"

// Masked drawing starts switched on but not active: MaskActive stays 0 until a mask is created and
// EnableMaskScreen or ReleaseMaskScreen recomputes it from MaskEnabled and MaskCreated.
MaskScreenState g_MaskScreenState = [] {
    MaskScreenState m{};
    m.MaskEnabled = 1;
    return m;
}();

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// True when the draw target is a valid software image; the bracket then converts pixels between
// formats instead of blitting between surfaces.
bool HasTargetImage() {
    const MEMIMG* image = g_ScreenState.TargetImage;
    return image != nullptr && IsValidMemImg(image);
}

// A software image seen as a pixel buffer of its own format.
GraphImage ImageView(const MEMIMG* image) {
    // The format is copied by value, but Pixels points at the image's own memory, so writes
    // through the view change the image.
    GraphImage view{};
    view.Format = *image->Body->Format;
    view.Width = image->Width;
    view.Height = image->Height;
    view.Pitch = MemImgPitch(image);
    view.Pixels = image->Pixels;
    return view;
}

// One masked rectangle: Area in the draw target's coordinates, which are also those of the copy and
// of the mask; Source the same pixels in the target's own surface or image.
struct MaskedRect {
    RECT Area;
    RECT Source;
    bool Software;
};

// What both halves of the bracket share: the copy must exist, and the rectangle is cut to the draw
// area and to the mask (a draw target larger than the screen reaches past both buffers). False when
// there is nothing to do.
bool PrepareMaskedRect(int left, int top, int right, int bottom, MaskedRect* out) {
    // The copy that must exist depends on the screen kind: the software image on the software
    // screen, else the surface. The scene is ended before either buffer is touched. Example:
    // rectangle (-10, 5, 700, 50) with a 640x480 draw area and mask becomes (0, 5, 640, 50).
    const MaskScreenState& m = g_MaskScreenState;
    const bool software = IsSoftwareScreenInEffect() != 0;
    if (software ? !m.MaskImageValid : m.MaskSurface == nullptr) return false;
    if (m.MaskBuffer == nullptr) return false;
    EndCurrentScene3D();
    RECT rect{left, top, right, bottom};
    ClipRectToRect(&rect, &g_DrawState.DrawArea);
    const RECT maskArea{0, 0, m.MaskWidth, m.MaskHeight};
    ClipRectToRect(&rect, &maskArea);
    if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
    out->Area = rect;
    out->Source = rect;
    out->Software = software;
    // A derived graph target lies at its position inside the shared image or surface.
    const ScreenState& s = g_ScreenState;
    int dx = s.TargetOffsetX, dy = s.TargetOffsetY;
    // Only the back screen drawn through surfaces sits inside the window's client area. Example:
    // client left 100, area left 10 and TargetOffsetX 0 give a source left of 110.
    if (!software && !HasTargetImage() && g_DrawState.DrawTarget == -4) {
        RECT client{};
        GetScreenClientRect(&client);
        dx += client.left;
        dy += client.top;
    }
    out->Source = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    return true;
}

// Writes the colour key into the copy wherever the mask keeps the target as it was, so that only the
// pixels drawing may change are carried over. pixels addresses the area's top-left pixel of the copy.
void KeyKeptPixels(uint8_t* pixels, int pitch, int pixelBytes, const RECT& area) {
    // With MaskReverse 0 a mask byte of 0 keeps the target; with 1 a nonzero byte does. The mask
    // is indexed by area coordinates, which PrepareMaskedRect has cut to the mask, while copy rows
    // step by the copy's pitch.
    const MaskScreenState& m = g_MaskScreenState;
    const uint32_t key = m.MaskColorKey;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4) return;
    for (int j = 0; j < h; ++j) {
        const uint8_t* mask = m.MaskBuffer + static_cast<size_t>(area.top + j) * m.MaskPitch + area.left;
        uint8_t* row = pixels + static_cast<ptrdiff_t>(j) * pitch;
        for (int i = 0; i < w; ++i) {
            const bool drawable = m.MaskReverse ? mask[i] == 0 : mask[i] != 0;
            if (drawable) continue;
            uint8_t* p = row + i * pixelBytes;
            if (pixelBytes == 1) {
                *p = static_cast<uint8_t>(key);
            } else if (pixelBytes == 2) {
                // Two-byte pixels take the key's low 16 bits. MemCopy writes them and the
                // four-byte key without needing an aligned address.
                const uint16_t v = static_cast<uint16_t>(key);
                MemCopy(p, &v, 2);
            } else {
                MemCopy(p, &key, 4);
            }
        }
    }
}

}  // namespace

int IsMaskScreenEnabled() { return g_MaskScreenState.MaskEnabled; }

// Returns -1 with every flag unchanged when there is no mask buffer. FrontOffset becomes the
// window's client rectangle only while no mask is active and the back screen is drawn directly in
// window mode; otherwise it is the whole target.
int EnableMaskScreen(int flag) {
    MaskScreenState& m = g_MaskScreenState;
    if (m.MaskBuffer == nullptr) return -1;
    m.MaskEnabled = flag;
    m.MaskActive = flag && m.MaskCreated ? 1 : 0;
    DrawState& d = g_DrawState;
    const ScreenState& s = g_ScreenState;
    if (!m.MaskActive && d.DrawTarget == -4 && s.IntermediateMode == 0 && g_GraphicsSystemLink.WindowMode() &&
        !IsSoftwareScreenInEffect()) {
        g_GraphicsSystemLink.ClientScreenRect(&d.FrontOffset);
    } else {
        d.FrontOffset = RECT{0, 0, d.TargetWidth, d.TargetHeight};
    }
    if (g_Direct3DState.Direct3DObject == nullptr) return 0;
    // The pending vertices are flushed before the render target changes, so that they reach the
    // target they were batched for.
    FlushCurrentVertexBatch();
    const int slot = g_Direct3DState.CurrentDevice3D;
    // While masked drawing is enabled and its surface exists, Direct3D renders into the copy
    // surface; otherwise it renders into the draw target.
    void* target = m.MaskEnabled && m.MaskSurface != nullptr ? m.MaskSurface : GetDrawTargetSurface();
    if (target != nullptr) SetRenderTarget3D(target, slot);
    // On the primary the viewport is set straight from the draw area and the target is marked
    // usable again; a failure is logged and the log call's result returned.
    if (IsDrawingToPrimary() && m.MaskEnabled) {
        g_Direct3DState.DrawTargetUnusable3D = 0;
        const RECT& a = d.DrawArea;
        if (SetViewport3D(slot, a.left, a.top, a.right - a.left, a.bottom - a.top) != 0) {
            return AddLogText("ビューポートのセットに失敗しました\n");
        }
        return 0;
    }
    SetViewportFromDrawArea();
    return 0;
}

// A screen size of 0 falls back to 640x480. The pitch rounds the width up to a multiple of 4 (642
// gives 644). The zeroed buffer keeps every pixel as it was until mask data is written, while
// MaskReverse is 0. An existing buffer is reused as it is.
int AllocMaskScreen(int flag) {
    if (!flag) return 0;
    MaskScreenState& m = g_MaskScreenState;
    ScreenState& s = g_ScreenState;
    const int w = s.ScreenWidth != 0 ? s.ScreenWidth : 640;
    const int h = s.ScreenHeight != 0 ? s.ScreenHeight : 480;
    if (m.MaskBuffer == nullptr) {
        m.MaskPitch = (w + 3) / 4 * 4;
        m.MaskBuffer = static_cast<uint8_t*>(LibraryCalloc(m.MaskPitch * h));
        if (m.MaskBuffer == nullptr) FatalErrorExit("マスク用バッファの確保に失敗しました");
        m.MaskWidth = w;
        m.MaskHeight = h;
    }
    if (IsSoftwareScreenInEffect()) {
        if (!m.MaskImageValid) {
            if (CreateScreenMemImg(&m.MaskImage, w, h, -1, GetScreenColorBitDepth()) != 0)
                FatalErrorExit("マスク用 MEMIMG の作成に失敗しました");
            m.MaskImageValid = 1;
        }
    } else if (m.MaskSurface == nullptr) {
        // The copy surface gets the mask colour key as its source key, which EndMaskedArea's keyed
        // BltFast relies on to skip kept pixels.
        const int kind = s.SoftwareScreen ? SURFACE_PLAIN_SYSTEM : SURFACE_PLAIN_3D;
        if (Drv().CreateSurface(s.DirectDrawObject, kind, w, h, &m.MaskSurface) != 0 || m.MaskSurface == nullptr) {
            m.MaskSurface = nullptr;
            FatalErrorExit("マスク用サーフェスの作成に失敗しました");
        }
        Drv().SetSourceColorKey(m.MaskSurface, m.MaskColorKey);
        m.MaskSurfaceInVideo = Drv().IsInVideoMemory(m.MaskSurface);
        m.MaskImageValid = 0;
    }
    return 0;
}

// The buffer is freed before the copy is released, so no draw can find an active mask with a freed
// buffer.
int FreeMaskScreen() {
    MaskScreenState& m = g_MaskScreenState;
    if (m.MaskBuffer != nullptr) {
        TrackedFree(m.MaskBuffer);
        m.MaskBuffer = nullptr;
    }
    // Without its buffer and copy the mask is not active: the draws would read a copy that is gone.
    m.MaskActive = 0;
    return ReleaseMaskCopy();
}

int ReleaseMaskCopy() {
    MaskScreenState& m = g_MaskScreenState;
    if (m.MaskImageValid) {
        ReleaseMemImg(&m.MaskImage);
        m.MaskImageValid = 0;
    }
    if (m.MaskSurface != nullptr) {
        Drv().ReleaseSurface(m.MaskSurface);
        m.MaskSurface = nullptr;
    }
    return 0;
}

// AllocMaskScreen does nothing when no mask is wanted. EnableMaskScreen(1) points the render
// target at the new copy surface again.
int RecreateMaskScreen() {
    MaskScreenState& m = g_MaskScreenState;
    AllocMaskScreen(m.MaskCreated);
    if (m.MaskEnabled) EnableMaskScreen(1);
    return 0;
}

// Masked drawing is switched off first, so the render target goes back to the draw target before
// the copy surface is released.
int ReleaseMaskScreen() {
    MaskScreenState& m = g_MaskScreenState;
    g_GraphicsSystemLink.WaitWhileInactive();
    if (m.MaskEnabled) EnableMaskScreen(0);
    FreeMaskScreen();
    m.MaskCreated = 0;
    m.MaskActive = m.MaskEnabled && m.MaskCreated ? 1 : 0;
    return 0;
}

int IsMaskScreenActive() { return g_MaskScreenState.MaskActive; }
void* GetMaskSurface() { return g_MaskScreenState.MaskSurface; }
MEMIMG* GetMaskImage() { return &g_MaskScreenState.MaskImage; }
int IsMaskSurfaceInVideo() { return g_MaskScreenState.MaskSurfaceInVideo; }

// Fills the copy's area with the target's current pixels, so the copy starts identical to the
// target before drawing goes into it. A failed lock returns 0 and leaves the copy as it was.
// Without a target image or surface nothing is copied.
int BeginMaskedArea(int left, int top, int right, int bottom, int) {
    MaskedRect a;
    if (!PrepareMaskedRect(left, top, right, bottom, &a)) return 0;
    MaskScreenState& m = g_MaskScreenState;
    const ScreenState& s = g_ScreenState;
    const int x = a.Area.left, y = a.Area.top;
    if (a.Software) {
        if (HasTargetImage()) ConvertMemImgBlt(&m.MaskImage, s.TargetImage, &a.Source, x, y);
        return 0;
    }
    if (HasTargetImage()) {
        void* pixels = nullptr;
        int pitch = 0;
        // The mask surface holds the screen's format, so the target image's pixels are converted
        // into it.
        if (Drv().LockRect(m.MaskSurface, &a.Area, 1, &pixels, &pitch) != 0) return 0;
        const MEMIMG* target = s.TargetImage;
        ConvertGraphImageBlt(pixels, pitch, GetScreenColorData(), target->Pixels, MemImgPitch(target),
                             target->Body->Format, nullptr, 0, nullptr, 0, 0, &a.Source, 0, 0, 0, 0, 0, 0, 0, 0);
        Drv().UnlockRect(m.MaskSurface, &a.Area);
    } else if (s.TargetSurface != nullptr) {
        Drv().BltFast(m.MaskSurface, x, y, s.TargetSurface, &a.Source, kBltFastWait);
    }
    return 0;
}

// Keys the pixels the mask keeps, then copies the copy back to the target with that key
// transparent, so only pixels in allowed places change. Like BeginMaskedArea, it returns 0 both on
// success and when there is nothing to do.
int EndMaskedArea(int left, int top, int right, int bottom, int) {
    MaskedRect a;
    if (!PrepareMaskedRect(left, top, right, bottom, &a)) return 0;
    MaskScreenState& m = g_MaskScreenState;
    const ScreenState& s = g_ScreenState;
    const int x = a.Area.left, y = a.Area.top;
    const int w = a.Area.right - a.Area.left, h = a.Area.bottom - a.Area.top;
    if (a.Software) {
        MEMIMG& copy = m.MaskImage;
        KeyKeptPixels(copy.Pixels + static_cast<ptrdiff_t>(y) * MemImgPitch(&copy) + x * MemImgPixelByte(&copy),
                      MemImgPitch(&copy), MemImgPixelByte(&copy), a.Area);
        if (!HasTargetImage()) return 0;
        GraphImage target = ImageView(s.TargetImage);
        CopyMemImgToGraphImage(&target, &copy, x, y, w, h, a.Source.left, a.Source.top, m.MaskColorKey, 1);
        return 0;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (Drv().LockRect(m.MaskSurface, &a.Area, 0, &pixels, &pitch) != 0) return 0;
    const ColorData* screen = GetScreenColorData();
    KeyKeptPixels(static_cast<uint8_t*>(pixels), pitch, screen->PixelByte, a.Area);
    if (HasTargetImage()) {
        const MEMIMG* target = s.TargetImage;
        // The locked pointer addresses the area's top-left pixel, so the source rectangle runs
        // from 0, 0 to the area's size.
        const RECT all{0, 0, w, h};
        ConvertGraphImageBlt(target->Pixels, MemImgPitch(target), target->Body->Format, pixels, pitch, screen, nullptr,
                             0, nullptr, a.Source.left, a.Source.top, &all, 0, 0, m.MaskColorKey, 0, 0, 0, 1, 0);
        Drv().UnlockRect(m.MaskSurface, &a.Area);
        return 0;
    }
    // The copy surface is unlocked before serving as a blit source, since a locked DirectDraw
    // surface cannot be blitted from.
    Drv().UnlockRect(m.MaskSurface, &a.Area);
    if (s.TargetSurface != nullptr) {
        Drv().BltFast(s.TargetSurface, a.Source.left, a.Source.top, m.MaskSurface, &a.Area,
                      kBltFastWait | kBltFastSourceKey);
    }
    return 0;
}
