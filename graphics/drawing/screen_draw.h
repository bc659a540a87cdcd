// The screen draw bracket: for one 2D draw call in DirectDraw mode it either picks a plain BltFast or
// locks the clipped destination rectangle (and the source rectangle), through system-memory work
// surfaces where the target lies in video memory or the screen format needs converting (in pieces
// when a rectangle is larger than they are), or through a buffer for a target surface in a format
// of its own, and wraps the locked memory in MEMIMG views addressed in the draw target's own
// coordinates. While a bracket is open the draw area is narrowed to the locked rectangle, so no
// kernel can write outside it.
// State: g_ScreenDraw (one bracket at a time). Called by DrawSurface2D and the 2D drawing backend.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "softrender/memimg.h"

struct Surface2D;
struct SurfaceData;

struct ScreenDrawState {
    MEMIMG* SourceImage;   // what the kernel reads: the source's own image, &SourceView, or null
    MEMIMG SourceView;     // view over locked source memory or over a part of the source image
    int SourceLocked;
    int SourceViaWork;     // the source was copied into WorkSurface2 first
    void* SourceSurface;   // surface locked for the source (or the BltFast source)
    RECT SourceRect;       // locked rectangle of SourceSurface (or the BltFast source rectangle)
    MEMIMG* DestImage;     // what the kernel writes: TargetImage or &DestView
    MEMIMG DestView;       // view over locked destination memory or over a part of TargetImage
    int DestLocked;
    int DestViaWork;       // drawn in WorkSurface1 and copied back at the end
    int DestConvert;       // the screen format is neither RGB565 nor XRGB8888
    void* DestSurface;     // surface locked for the destination (or the BltFast destination)
    RECT DestRect;         // locked rectangle of DestSurface (or the BltFast destination point)
    uint8_t* DestLockPixels;  // first pixel of DestRect while it is locked
    int DestLockPitch;
    RECT ClipRect;         // destination rectangle cut to the draw area, in target coordinates
    void* DestTargetSurface;
    RECT ClipRectInSurface;  // ClipRect in the target surface's coordinates
    // While a bracket is open: the format the kernel's colours must be given in when that is not
    // the screen's (the software format of a converted work surface, or a target image's own), or
    // null when screen-format values are written as they are. colour1 and colour2 are converted to
    // it already; callers convert any other colours they hand the kernel.
    const ColorData* KernelColorData;
    // Draws the work surfaces cannot carry run in heap images in the software format instead: a
    // rectangle larger than the screen-sized work surfaces goes through them piece by piece, and a
    // target surface in a format of its own (a texture of another depth) is converted straight
    // from its locked memory.
    MEMIMG DestBuffer;          // ClipRect of the target, valid while it is used
    const ColorData* DestFormat;  // the target surface's own format, or null for the screen's
    uint8_t* DestBefore;        // DestBuffer as it was before the kernel ran (DestFormat set)
    // The kernel's first result while it runs a second time over the complement of DestBefore
    // (RepeatScreenDrawKernel), else null.
    uint8_t* DestFirst;
    MEMIMG SourceBuffer;        // the read source rectangle, valid while it is used
    int BltFastMode;       // the last BeginScreenDraw chose BltFast
    int Open;              // a bracket is open: BeginScreenDraw locked and EndScreenDraw has not closed
    // The draw area of the caller while the bracket narrows it to ClipRect.
    int AreaNarrowed;
    RECT SavedDrawArea;
};
extern ScreenDrawState g_ScreenDraw;

// source: the 2D surface drawn from, or null for shapes and text; srcRect in its own coordinates
// (null without source). dstRect: what the kernel will write, in target coordinates, not yet
// clipped. solidOnly 1: the kernel writes whole pixels of one colour. colour1/colour2 (or null):
// screen-format values, converted in place to the format the kernel writes when that is another
// (KernelColorData).
// -1: nothing to draw or a lock failed (nothing stays locked; no EndScreenDraw). 0 with BltFastMode
// 1: the caller copies with BltFast itself. 0 with BltFastMode 0: the caller runs its kernel from
// SourceImage into DestImage, then calls EndScreenDraw.
int BeginScreenDraw(const Surface2D* source, int allowBltFast, const RECT* srcRect, const RECT* dstRect, int solidOnly,
                    uint32_t* colour1, uint32_t* colour2);
// Called after the kernel has drawn into DestImage: 1 when the caller must run the same kernel once
// more before EndScreenDraw, else 0. A target in a format of its own takes back only the pixels the
// kernel drew, and a pixel drawn with the value it had reads as untouched; the second run starts
// from the complement of every pixel, so that a drawn pixel changes in one of the two runs.
int RepeatScreenDrawKernel();
// Closes the open bracket; does nothing when none is open.
int EndScreenDraw();

// The format of target, the draw target's surface: a texture graph's own (a graph's depth is chosen
// apart from the screen's, so it need not be the screen's), else the screen's.
const ColorData* DrawTargetSurfaceColorData(const void* target);

// The MEMIMG format the kernels draw in on this screen: RGB565 on a 16-bit screen, else XRGB8888.
int SoftwareMemImgFormat();

// The image a kernel draws into on the software screen: the mask's copy while the mask is active,
// else the target image, or a view of it at the target's position inside its image (made in view;
// release it afterwards). Null when there is none.
MEMIMG* SoftwareDestination(MEMIMG* view);
// The pixels of a 2D surface held as a software image: the whole image when the 2D surface is all
// of it, else a view of its part made in view (release it afterwards). Null when that fails.
MEMIMG* Surface2DImage(const Surface2D* source, SurfaceData* data, MEMIMG* view);
