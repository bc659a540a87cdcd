// The screen draw bracket; see screen_draw.h. Every surface call goes through g_DisplayDriver.
#include "graphics/drawing/screen_draw.h"

#include <climits>

#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/drawing/mask.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "image/convert_blit.h"
#include "image/image_util.h"
#include "softrender/clip_rect.h"

ScreenDrawState g_ScreenDraw;

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

const ColorData* SoftwareColorData() { return GetMemImgColorData(SoftwareMemImgFormat(), 0, 0); }

RECT Moved(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

RECT Ordered(const RECT& r) {
    RECT o = r;
    if (o.left > o.right) o.left = r.right, o.right = r.left;
    if (o.top > o.bottom) o.top = r.bottom, o.bottom = r.top;
    return o;
}

// The rectangle moved from target coordinates into the target surface's: the front screen's window
// offset and the target's position inside its surface. The mask's copy, which stands in for the
// target while the mask is active, is addressed in the target's own coordinates.
RECT InTargetSurface(const RECT& r) {
    if (IsMaskScreenActive()) return r;
    const RECT& front = g_DrawState.FrontOffset;
    return Moved(r, front.left + g_ScreenState.TargetOffsetX, front.top + g_ScreenState.TargetOffsetY);
}

// Converts a rectangle of locked memory in place between two formats of the same pixel size.
void ConvertInPlace(void* pixels, int pitch, int width, int height, const ColorData* to, const ColorData* from) {
    const RECT area{0, 0, width, height};
    ConvertGraphImageBlt(pixels, pitch, to, pixels, pitch, from, nullptr, 0, nullptr, 0, 0, &area, 0, 0, 0, 0, 0, 0, 0,
                         0);
}

// A view over locked pixels whose first locked pixel is (left, top) of the view. The view's origin
// lies before the locked block, so it is reached by integer arithmetic rather than by stepping a
// pointer out of the block; the kernels only touch the locked part.
int MakeLockedView(MEMIMG* view, void* locked, int pitch, int left, int top, int width, int height,
                   uint32_t transColor) {
    const int bytes = SoftwareColorData()->PixelByte;
    const uintptr_t origin = reinterpret_cast<uintptr_t>(locked) - static_cast<uintptr_t>(left) * bytes -
                             static_cast<uintptr_t>(top) * static_cast<uintptr_t>(pitch);
    MemFill(view, 0, sizeof(*view));
    return CreateMemImg(view, width, height, pitch, transColor, SoftwareMemImgFormat(), 0, 0, 0,
                        reinterpret_cast<void*>(origin));
}

// Screen-format colours as the kernel must write them into a destination of the given format.
void ConvertColours(const ColorData* to, uint32_t* colour1, uint32_t* colour2) {
    ScreenDrawState& b = g_ScreenDraw;
    const ColorData* screen = GetScreenColorData();
    b.KernelColorData = IsSameColorData(to, screen) ? nullptr : to;
    if (b.KernelColorData == nullptr) return;
    if (colour1 != nullptr) *colour1 = ConvertColorCode(to, screen, *colour1);
    if (colour2 != nullptr) *colour2 = ConvertColorCode(to, screen, *colour2);
}

void ReleaseViews() {
    ScreenDrawState& b = g_ScreenDraw;
    if (IsValidMemImg(&b.DestView)) ReleaseMemImg(&b.DestView);
    if (IsValidMemImg(&b.SourceView)) ReleaseMemImg(&b.SourceView);
    if (IsValidMemImg(&b.DestBuffer)) ReleaseMemImg(&b.DestBuffer);
    if (IsValidMemImg(&b.SourceBuffer)) ReleaseMemImg(&b.SourceBuffer);
    if (b.DestBefore != nullptr) TrackedFree(b.DestBefore);
    if (b.DestFirst != nullptr) TrackedFree(b.DestFirst);
    b.DestBefore = nullptr;
    b.DestFirst = nullptr;
    b.DestFormat = nullptr;
}

// The format the bracket writes target's pixels in: the screen's for the mask's copy, which stands in
// for the target while the mask is active, else the target surface's own.
const ColorData* TargetSurfaceColorData(const void* target) {
    return IsMaskScreenActive() ? GetScreenColorData() : DrawTargetSurfaceColorData(target);
}

// Whether a rectangle fits into the work surfaces, which are as large as the screen.
bool FitsWorkSurface(const RECT& r) {
    return r.right - r.left <= g_ScreenState.ScreenWidth && r.bottom - r.top <= g_ScreenState.ScreenHeight;
}

// A heap image in the software format as large as r.
int MakeBuffer(MEMIMG* buffer, const RECT& r) {
    MemFill(buffer, 0, sizeof(*buffer));
    return CreateMemImg(buffer, r.right - r.left, r.bottom - r.top, -1, 0, SoftwareMemImgFormat(), 0, 0, 0, nullptr);
}

// Converts rect of a surface in the screen format into buffer at (0, 0) (toBuffer), or buffer back
// into rect, through the work surface piece by piece, each piece no larger than the work surface.
int TransferThroughWork(void* work, void* surface, const RECT& rect, MEMIMG* buffer, bool toBuffer) {
    const ScreenState& s = g_ScreenState;
    if (work == nullptr || s.ScreenWidth <= 0 || s.ScreenHeight <= 0) return -1;
    const ColorData* screen = GetScreenColorData();
    const ColorData* software = SoftwareColorData();
    const int pitch = MemImgPitch(buffer);
    for (int top = rect.top; top < rect.bottom; top += s.ScreenHeight) {
        for (int left = rect.left; left < rect.right; left += s.ScreenWidth) {
            const RECT piece{left, top, rect.right - left < s.ScreenWidth ? rect.right : left + s.ScreenWidth,
                             rect.bottom - top < s.ScreenHeight ? rect.bottom : top + s.ScreenHeight};
            const RECT inWork{0, 0, piece.right - piece.left, piece.bottom - piece.top};
            if (toBuffer && CopySurfaceRect(work, surface, 0, 0, &piece, -1) != 0) return -1;
            void* pixels = nullptr;
            int workPitch = 0;
            if (Drv().LockRect(work, &inWork, 0, &pixels, &workPitch) != 0 || pixels == nullptr) return -1;
            uint8_t* at = buffer->Pixels + static_cast<size_t>(top - rect.top) * pitch +
                          static_cast<size_t>(left - rect.left) * software->PixelByte;
            if (toBuffer) {
                ConvertGraphImageBlt(at, pitch, software, pixels, workPitch, screen, nullptr, 0, nullptr, 0, 0, &inWork,
                                     0, 0, 0, 0, 0, 0, 0, 0);
            } else {
                const RECT inBuffer{0, 0, inWork.right, inWork.bottom};
                ConvertGraphImageBlt(pixels, workPitch, screen, at, pitch, software, nullptr, 0, nullptr, 0, 0,
                                     &inBuffer, 0, 0, 0, 0, 0, 0, 0, 0);
            }
            Drv().UnlockRect(work, &inWork);
            if (!toBuffer && CopySurfaceRect(surface, work, piece.left, piece.top, &inWork, -1) != 0) return -1;
        }
    }
    return 0;
}

// Whether the second run of the kernel (over the complement of before) changed a pixel.
bool SecondRunChanged(const uint8_t* second, const uint8_t* before, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        if (second[i] != static_cast<uint8_t>(~before[i])) return true;
    }
    return false;
}

// Writes back the pixels of DestBuffer that the kernel drew into the locked target memory in the
// target's own format; the others keep their exact old value (and alpha), which a conversion to the
// software format and back would not keep. After a second run the first run's result is the one
// written, for every pixel that either run changed.
void WriteBackChangedPixels() {
    const ScreenDrawState& b = g_ScreenDraw;
    const ColorData* software = SoftwareColorData();
    const int bytes = software->PixelByte, targetBytes = b.DestFormat->PixelByte;
    const int width = b.DestBuffer.Width, height = b.DestBuffer.Height, pitch = MemImgPitch(&b.DestBuffer);
    const uint8_t* result = b.DestFirst != nullptr ? b.DestFirst : b.DestBuffer.Pixels;
    for (int y = 0; y < height; ++y) {
        const uint8_t* now = result + static_cast<size_t>(y) * pitch;
        const uint8_t* before = b.DestBefore + static_cast<size_t>(y) * pitch;
        const uint8_t* second = b.DestBuffer.Pixels + static_cast<size_t>(y) * pitch;
        uint8_t* out = b.DestLockPixels + static_cast<size_t>(y) * b.DestLockPitch;
        for (int x = 0; x < width; ++x) {
            if (MemCompare(now + x * bytes, before + x * bytes, bytes) == 0 &&
                (b.DestFirst == nullptr || !SecondRunChanged(second + x * bytes, before + x * bytes, bytes))) {
                continue;
            }
            StorePixel(out + x * targetBytes, targetBytes,
                       ConvertColorCode(b.DestFormat, software, LoadPixel(now + x * bytes, bytes)));
        }
    }
}

void RestoreDrawArea() {
    ScreenDrawState& b = g_ScreenDraw;
    if (!b.AreaNarrowed) return;
    g_DrawState.DrawArea = b.SavedDrawArea;
    b.AreaNarrowed = 0;
}

// Undoes a bracket that failed halfway.
int FailBracket() {
    ScreenDrawState& b = g_ScreenDraw;
    ReleaseViews();
    if (b.DestLocked && b.DestSurface != nullptr) Drv().UnlockRect(b.DestSurface, &b.DestRect);
    if (b.SourceLocked && b.SourceSurface != nullptr) Drv().UnlockRect(b.SourceSurface, &b.SourceRect);
    b.DestLocked = 0;
    b.SourceLocked = 0;
    b.DestImage = nullptr;
    b.SourceImage = nullptr;
    return -1;
}

// DestView over DestBuffer, which holds ClipRect in the software format; the colours are given in
// that format.
int ViewDestBuffer(int width, int height, uint32_t* colour1, uint32_t* colour2) {
    ScreenDrawState& b = g_ScreenDraw;
    ConvertColours(SoftwareColorData(), colour1, colour2);
    if (MakeLockedView(&b.DestView, b.DestBuffer.Pixels, MemImgPitch(&b.DestBuffer), b.ClipRect.left, b.ClipRect.top,
                       width, height, 0) != 0) {
        return -1;
    }
    b.DestImage = &b.DestView;
    return 0;
}

int PrepareDestination(void* target, bool targetInVideo, bool blended, int solidOnly, uint32_t* colour1,
                       uint32_t* colour2) {
    ScreenDrawState& b = g_ScreenDraw;
    const ScreenState& s = g_ScreenState;
    const int width = g_DrawState.TargetWidth, height = g_DrawState.TargetHeight;
    b.DestLocked = 0;
    b.DestViaWork = 0;
    b.KernelColorData = nullptr;
    if (!IsMaskScreenActive() && s.TargetImage != nullptr && IsValidMemImg(s.TargetImage)) {
        b.DestImage = SoftwareDestination(&b.DestView);
        if (b.DestImage == nullptr) return -1;
        // A graph held as a software image keeps the depth it was made with, not the screen's.
        ConvertColours(b.DestImage->Body->Format, colour1, colour2);
        return 0;
    }
    if (target == nullptr) return -1;
    const int clipWidth = b.ClipRect.right - b.ClipRect.left, clipHeight = b.ClipRect.bottom - b.ClipRect.top;
    b.DestViaWork = (targetInVideo && blended) || (b.DestConvert && (blended || solidOnly == 0)) ? 1 : 0;
    b.ClipRectInSurface = InTargetSurface(b.ClipRect);
    b.DestTargetSurface = target;
    const ColorData* own = TargetSurfaceColorData(target);
    if (!IsSameColorData(own, GetScreenColorData())) {
        // A target in a format of its own: its locked pixels are converted into a buffer in the
        // software format, which the kernel draws in and which sources and colours are given in.
        b.DestViaWork = 0;
        b.DestSurface = target;
        b.DestRect = b.ClipRectInSurface;
        void* pixels = nullptr;
        int pitch = 0;
        if (Drv().LockRect(target, &b.DestRect, 0, &pixels, &pitch) != 0 || pixels == nullptr) return -1;
        b.DestLocked = 1;
        b.DestLockPixels = static_cast<uint8_t*>(pixels);
        b.DestLockPitch = pitch;
        if (MakeBuffer(&b.DestBuffer, b.ClipRect) != 0) return -1;
        const RECT area{0, 0, clipWidth, clipHeight};
        const size_t size = static_cast<size_t>(MemImgPitch(&b.DestBuffer)) * clipHeight;
        if (size > static_cast<size_t>(INT_MAX)) return -1;
        b.DestBefore = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(size)));
        if (b.DestBefore == nullptr) return -1;
        b.DestFormat = own;
        ConvertGraphImageBlt(b.DestBuffer.Pixels, MemImgPitch(&b.DestBuffer), SoftwareColorData(), pixels, pitch, own,
                             nullptr, 0, nullptr, 0, 0, &area, 0, 0, 0, 0, 0, 0, 0, 0);
        MemCopy(b.DestBefore, b.DestBuffer.Pixels, size);
        return ViewDestBuffer(width, height, colour1, colour2);
    }
    if (b.DestViaWork && !FitsWorkSurface(b.ClipRect)) {
        // Larger than the work surface: the rectangle goes through it piece by piece into a buffer.
        if (MakeBuffer(&b.DestBuffer, b.ClipRect) != 0 ||
            TransferThroughWork(s.WorkSurface1, target, b.ClipRectInSurface, &b.DestBuffer, true) != 0) {
            return -1;
        }
        return ViewDestBuffer(width, height, colour1, colour2);
    }
    if (b.DestViaWork) {
        if (s.WorkSurface1 == nullptr) return -1;
        if (CopySurfaceRect(s.WorkSurface1, target, 0, 0, &b.ClipRectInSurface, -1) != 0) return -1;
        b.DestSurface = s.WorkSurface1;
        b.DestRect = RECT{0, 0, clipWidth, clipHeight};
    } else {
        b.DestSurface = target;
        b.DestRect = b.ClipRectInSurface;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (Drv().LockRect(b.DestSurface, &b.DestRect, 0, &pixels, &pitch) != 0 || pixels == nullptr) return -1;
    b.DestLocked = 1;
    b.DestLockPixels = static_cast<uint8_t*>(pixels);
    b.DestLockPitch = pitch;
    if (b.DestViaWork && b.DestConvert) {
        ConvertInPlace(pixels, pitch, clipWidth, clipHeight, SoftwareColorData(), GetScreenColorData());
        ConvertColours(SoftwareColorData(), colour1, colour2);
    }
    if (MakeLockedView(&b.DestView, pixels, pitch, b.ClipRect.left, b.ClipRect.top, width, height, 0) != 0) return -1;
    b.DestImage = &b.DestView;
    return 0;
}

// SourceView over the read source rectangle's pixels in the software format, addressed in the 2D
// surface's own coordinates.
int MakeSourceView(const Surface2D* source, const SurfaceData* data, const RECT* srcRect, void* pixels, int pitch) {
    ScreenDrawState& b = g_ScreenDraw;
    const uint32_t key = data->KeyColor;
    const uint32_t trans = GetColorCode(SoftwareColorData(), (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 255);
    if (MakeLockedView(&b.SourceView, pixels, pitch, srcRect->left, srcRect->top, source->Width, source->Height,
                       trans) != 0) {
        return -1;
    }
    b.SourceImage = &b.SourceView;
    return 0;
}

int PrepareSource(const Surface2D* source, SurfaceData* data, const RECT* srcRect) {
    ScreenDrawState& b = g_ScreenDraw;
    b.SourceLocked = 0;
    b.SourceViaWork = 0;
    if (source == nullptr) {
        b.SourceImage = nullptr;
        return 0;
    }
    if (data->MemImgFlag == 1) {
        b.SourceImage = Surface2DImage(source, data, &b.SourceView);
        return b.SourceImage != nullptr ? 0 : -1;
    }
    if (data->Surface == nullptr || srcRect == nullptr) return -1;
    const ScreenState& s = g_ScreenState;
    b.SourceViaWork = data->Flags.SystemMemFlag == 0 || b.DestConvert ? 1 : 0;
    const RECT r = Moved(*srcRect, source->SurfaceX, source->SurfaceY);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (b.SourceViaWork && !FitsWorkSurface(r)) {
        // Larger than the work surface: read through it piece by piece into a buffer.
        if (MakeBuffer(&b.SourceBuffer, r) != 0 ||
            TransferThroughWork(s.WorkSurface2, data->Surface, r, &b.SourceBuffer, true) != 0) {
            return -1;
        }
        b.SourceViaWork = 0;
        return MakeSourceView(source, data, srcRect, b.SourceBuffer.Pixels, MemImgPitch(&b.SourceBuffer));
    }
    if (b.SourceViaWork) {
        if (s.WorkSurface2 == nullptr) return -1;
        if (CopySurfaceRect(s.WorkSurface2, data->Surface, 0, 0, &r, -1) != 0) return -1;
        b.SourceSurface = s.WorkSurface2;
        b.SourceRect = RECT{0, 0, width, height};
    } else {
        b.SourceSurface = data->Surface;
        b.SourceRect = r;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (Drv().LockRect(b.SourceSurface, &b.SourceRect, 0, &pixels, &pitch) != 0 || pixels == nullptr) return -1;
    b.SourceLocked = 1;
    if (b.DestConvert) ConvertInPlace(pixels, pitch, width, height, SoftwareColorData(), GetScreenColorData());
    return MakeSourceView(source, data, srcRect, pixels, pitch);
}

}  // namespace

const ColorData* DrawTargetSurfaceColorData(const void* target) {
    const ColorData* screen = GetScreenColorData();
    const int handle = g_DrawState.DrawTarget;
    if (handle == -4 || handle == -2) return screen;
    const GraphData* g = GetGraphData(handle);
    if (g == nullptr || !g->Flags.TextureFlag || g->PieceCount < 1) return screen;
    const Surface3DData* piece = GetSurface3DData(g->Pieces[0]);
    const SurfaceData* data = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
    if (data == nullptr || data->Surface != target) return screen;
    const ColorData* own = GetSurfaceDataColorData(data);
    return own != nullptr ? own : screen;
}

MEMIMG* SoftwareDestination(MEMIMG* view) {
    const ScreenState& s = g_ScreenState;
    if (IsMaskScreenActive()) return GetMaskImage();
    if (s.TargetImage == nullptr || !IsValidMemImg(s.TargetImage)) return nullptr;
    if (s.TargetOffsetX == 0 && s.TargetOffsetY == 0) return s.TargetImage;
    MemFill(view, 0, sizeof(*view));
    DeriveMemImg(view, s.TargetImage, s.TargetOffsetX, s.TargetOffsetY, g_DrawState.TargetWidth,
                 g_DrawState.TargetHeight);
    return IsValidMemImg(view) ? view : nullptr;
}

MEMIMG* Surface2DImage(const Surface2D* source, SurfaceData* data, MEMIMG* view) {
    if (!IsValidMemImg(&data->Image)) return nullptr;
    // A 2D surface smaller than its image is a part of it, also when it starts at (0, 0).
    if (source->SurfaceX == 0 && source->SurfaceY == 0 && source->Width == data->Image.Width &&
        source->Height == data->Image.Height) {
        return &data->Image;
    }
    MemFill(view, 0, sizeof(*view));
    DeriveMemImg(view, &data->Image, source->SurfaceX, source->SurfaceY, source->Width, source->Height);
    return IsValidMemImg(view) ? view : nullptr;
}

int SoftwareMemImgFormat() { return g_ScreenState.ScreenDepth == 16 ? kMemImgRgb565 : kMemImgXrgb8888; }

int BeginScreenDraw(const Surface2D* source, int allowBltFast, const RECT* srcRect, const RECT* dstRect, int solidOnly,
                    uint32_t* colour1, uint32_t* colour2) {
    if (IsSoftwareScreenInEffect()) return 0;
    ScreenDrawState& b = g_ScreenDraw;
    const ScreenState& s = g_ScreenState;
    const DrawState& d = g_DrawState;
    const bool masked = IsMaskScreenActive() != 0;
    void* target = masked ? GetMaskSurface() : s.TargetSurface;
    SurfaceData* data = nullptr;
    if (source != nullptr) {
        data = GetSurfaceData(source->SurfaceDataHandle);
        if (data == nullptr) return -1;
    }
    const bool bright = (d.DrawBright & 0xFFFFFF) != 0xFFFFFF;
    const bool blended = !(d.BlendMode == 0 || (d.BlendMode == 1 && d.BlendParam == 255)) ||
                         (data != nullptr && data->Flags.AlphaChFlag == 1) || d.BlendGraph != -1;
    const bool targetInVideo =
        masked ? target != nullptr && IsMaskSurfaceInVideo() != 0 : d.TargetInVideoMemory != 0;

    // A plain copy keeps the source's format: only for a target in the screen's.
    if (allowBltFast == 1 && data != nullptr && !blended && !bright && data->MemImgFlag == 0 && target != nullptr &&
        srcRect != nullptr && (targetInVideo ? data->Flags.SystemMemFlag == 0 : data->Flags.SystemMemFlag == 1) &&
        IsSameColorData(TargetSurfaceColorData(target), GetScreenColorData())) {
        b.BltFastMode = 1;
        b.SourceSurface = data->Surface;
        b.SourceRect = Moved(*srcRect, source->SurfaceX, source->SurfaceY);
        b.DestSurface = target;
        b.DestRect = InTargetSurface(*dstRect);
        return 0;
    }
    b.BltFastMode = 0;
    // The views and in-place conversions keep a pixel's size; an 8-bit screen's surfaces have no
    // software format of that size, so the kernels do not draw there.
    if (s.ScreenDepth == 8) return -1;
    b.DestConvert = s.ColorKind == 1 || s.ColorKind == 3 ? 1 : 0;
    b.ClipRect = Ordered(*dstRect);
    ClipRectToRect(&b.ClipRect, &d.DrawArea);
    if (b.ClipRect.left == b.ClipRect.right || b.ClipRect.top == b.ClipRect.bottom) return -1;
    if (PrepareDestination(target, targetInVideo, blended, solidOnly, colour1, colour2) != 0 ||
        PrepareSource(source, data, srcRect) != 0) {
        return FailBracket();
    }
    b.SavedDrawArea = g_DrawState.DrawArea;
    b.AreaNarrowed = 1;
    g_DrawState.DrawArea = b.ClipRect;
    b.Open = 1;
    return 0;
}

int RepeatScreenDrawKernel() {
    ScreenDrawState& b = g_ScreenDraw;
    if (IsSoftwareScreenInEffect() || !b.Open || b.DestFormat == nullptr || b.DestFirst != nullptr ||
        !IsValidMemImg(&b.DestBuffer)) {
        return 0;
    }
    const size_t size = static_cast<size_t>(MemImgPitch(&b.DestBuffer)) * b.DestBuffer.Height;
    b.DestFirst = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(size)));
    if (b.DestFirst == nullptr) return 0;
    MemCopy(b.DestFirst, b.DestBuffer.Pixels, size);
    for (size_t i = 0; i < size; ++i) b.DestBuffer.Pixels[i] = static_cast<uint8_t>(~b.DestBefore[i]);
    return 1;
}

int EndScreenDraw() {
    ScreenDrawState& b = g_ScreenDraw;
    if (IsSoftwareScreenInEffect()) {
        ReleaseViews();
        RestoreDrawArea();
        return 0;
    }
    // Without an open bracket the fields describe an earlier one, whose work area is stale and whose
    // target may have been released since.
    if (!b.Open) return 0;
    b.Open = 0;
    RestoreDrawArea();
    if (b.DestViaWork && b.DestConvert && b.DestLocked) {
        ConvertInPlace(b.DestLockPixels, b.DestLockPitch, b.DestRect.right - b.DestRect.left,
                       b.DestRect.bottom - b.DestRect.top, GetScreenColorData(), SoftwareColorData());
    }
    const bool buffered = IsValidMemImg(&b.DestBuffer) != 0;
    if (buffered && b.DestFormat != nullptr && b.DestLocked) WriteBackChangedPixels();
    if (buffered && b.DestFormat == nullptr) {
        TransferThroughWork(g_ScreenState.WorkSurface1, b.DestTargetSurface, b.ClipRectInSurface, &b.DestBuffer, false);
    }
    ReleaseViews();
    if (b.DestLocked) Drv().UnlockRect(b.DestSurface, &b.DestRect);
    if (b.SourceLocked) Drv().UnlockRect(b.SourceSurface, &b.SourceRect);
    if (b.DestViaWork && !buffered) {
        const RECT& c = b.ClipRectInSurface;
        const RECT work{0, 0, c.right - c.left, c.bottom - c.top};
        CopySurfaceRect(b.DestTargetSurface, g_ScreenState.WorkSurface1, c.left, c.top, &work, -1);
    }
    b.DestLocked = 0;
    b.SourceLocked = 0;
    return 0;
}
