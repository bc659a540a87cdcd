// The one seam between the screen code and the display system: every DirectDraw, GDI, clock and
// sleep call that the device, main-surface and presentation components make goes through the
// function table g_DisplayDriver. The Windows build fills it with the real calls
// (display_driver_win32.cpp); the host build starts with a driver that refuses everything, and
// tests install recording fakes. Surfaces, the object and the clipper are opaque pointers here.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "image/pixel_format.h"

// Cooperative levels.
constexpr uint32_t kCoopNormal = 0x8;
constexpr uint32_t kCoopFullScreen = 0x1;
constexpr uint32_t kCoopExclusive = 0x10;
constexpr uint32_t kCoopMultithreaded = 0x400;
constexpr uint32_t kCoopFpuPreserve = 0x1000;

// Results the mode code looks at.
constexpr long kErrExclusiveModeAlreadySet = static_cast<long>(0x88760245u);
constexpr long kErrHwndAlreadySet = static_cast<long>(0x8876023Bu);
constexpr long kErrHwndSubclassed = static_cast<long>(0x8876023Au);
constexpr long kErrSurfaceLost = static_cast<long>(0x887601C2u);
constexpr long kErrSurfaceBusy = static_cast<long>(0x887601AEu);

// Driver capability record: its size and where the overlay stretch factors lie in it.
constexpr int kDriverCapsSize = 380;
constexpr int kCapsMinOverlayStretchOffset = 136;
constexpr int kCapsMaxOverlayStretchOffset = 140;
constexpr int kDeviceTextSize = 512;

// Flip flags.
constexpr uint32_t kFlipWait = 0x1;
constexpr uint32_t kFlipNoVSync = 0x8;

// BltFast flags: wait while the blitter is busy; skip the source's colour key.
constexpr int kBltFastWait = 0x1;
constexpr int kBltFastSourceKey = 0x2;

// Kinds of surface the screen code asks for.
enum SurfaceKind {
    SURFACE_PRIMARY = 0,          // window-mode primary (3D device capable)
    SURFACE_PRIMARY_FLIP = 1,     // full-screen primary with one back buffer
    SURFACE_PLAIN_3D = 2,         // off-screen, 3D device capable (back, intermediate, 320x240)
    SURFACE_PLAIN_SYSTEM = 3,     // off-screen in system memory (work surfaces)
    SURFACE_ZBUFFER16 = 4,        // 16-bit Z buffer in video memory
    SURFACE_PRIMARY_SYSTEM = 5,   // primary in system memory (software screen without GDI output)
    SURFACE_PLAIN_VIDEO = 6,      // off-screen in local video memory (surface graphs)
};

// Texture surfaces of graphs.
constexpr uint32_t kTextureDrawable = 0x1;      // can be a Direct3D render target
constexpr uint32_t kTextureManaged = 0x2;       // kept by the system's texture management
constexpr uint32_t kTextureSystemMemory = 0x4;  // a work texture in system memory

// Software image shown through GDI: the pixels and the top-down DIB description of their format.
struct DibPicture {
    const void* Pixels;
    int Width;
    int Height;     // positive; the DIB header gets -Height
    int BitCount;
    uint32_t RMask, GMask, BMask;
};

// One display device as the device enumeration reports it.
struct DisplayDeviceInfo {
    uint8_t Guid[16];  // all zero for the default device
    char DriverName[512];
    char Description[512];
    int Has3D;
    uint32_t VideoMemoryTotal, VideoMemoryFree;
};
using DisplayDeviceCallback = void (*)(const DisplayDeviceInfo* device, void* context);
// Results of EnumerateDevices besides 0.
constexpr long kEnumNoLibrary = -1;   // the DirectDraw library could not be loaded
constexpr long kEnumNoFunction = -2;  // it has no enumeration function

struct DisplayDriver {
    // Reports every display device, attached secondary ones included, each read through an object
    // of its own.
    long (*EnumerateDevices)(DisplayDeviceCallback callback, void* context);

    // DirectDraw object.
    long (*CreateObject)(void** object);      // CoCreateInstance of the DirectDraw 7 object
    // Initialize for the device of a 16-byte GUID; null: the default display driver.
    long (*InitializeObject)(void* object, const uint8_t* guid);
    void (*ReleaseObject)(void* object);
    long (*SetCooperativeLevel)(void* object, void* window, uint32_t flags);
    long (*SetDisplayMode)(void* object, int width, int height, int bitDepth, int refresh);
    long (*RestoreDisplayMode)(void* object);
    long (*GetDisplayMode)(void* object, PixelFormatDesc* format);
    long (*CreateClipper)(void* object, void* window, void** clipper);
    void (*ReleaseClipper)(void* clipper);
    long (*GetVerticalBlankStatus)(void* object, int* inBlank);
    long (*GetScanLine)(void* object, uint32_t* line);
    long (*WaitForVerticalBlank)(void* object);  // block until the blank begins
    long (*FlipToGDISurface)(void* object);
    long (*GetVideoMemory)(void* object, uint32_t* total, uint32_t* free);
    // Driver capabilities (kDriverCapsSize bytes, size field set by the caller) read through the
    // first-version interface; negative when the object does not offer that interface.
    long (*GetDriverCaps)(void* object, void* caps);
    // Driver name and description (kDeviceTextSize chars each) and the 64-bit driver version.
    long (*GetDeviceIdentifier)(void* object, char* driver, char* description, uint32_t* versionHigh,
                                uint32_t* versionLow);

    // 8-bit palette (256 entries of red, green, blue, flags).
    long (*CreatePalette)(void* object, const uint8_t (*entries)[4], void** palette);
    void (*ReleasePalette)(void* palette);
    long (*SetSurfacePalette)(void* surface, void* palette);
    long (*SetAttachedPalette)(void* surface, void* palette);  // on every surface attached to it
    long (*SetPaletteEntries)(void* palette, const uint8_t (*entries)[4]);
    long (*GetPaletteEntries)(void* palette, uint8_t (*entries)[4]);

    // Surfaces.
    long (*CreateSurface)(void* object, int kind, int width, int height, void** surface);
    long (*GetBackBuffer)(void* primary, void** back);
    long (*AttachSurface)(void* surface, void* attached);
    long (*DetachSurface)(void* surface, void* attached);
    void (*ReleaseSurface)(void* surface);
    long (*SetSurfaceClipper)(void* surface, void* clipper);  // null clipper removes it
    long (*SetSourceColorKey)(void* surface, uint32_t key);
    // A 16 x 16 overlay surface asked for in video memory; *inSystemMemory from the caps it got.
    long (*CreateOverlaySurface)(void* object, const PixelFormatDesc* format, void** surface, int* inSystemMemory);
    long (*ColorFill)(void* surface, const RECT* rect, uint32_t value);  // null rect: whole surface
    long (*DepthFill)(void* surface, const RECT* rect, uint32_t depth);  // a Z-buffer surface, waiting
    long (*Blt)(void* dst, const RECT* dstRect, void* src, const RECT* srcRect);
    long (*BltFast)(void* dst, int x, int y, void* src, const RECT* srcRect, int flags);  // kBltFast* flags
    long (*GdiBitBlt)(void* dst, int x, int y, void* src, const RECT* srcRect);
    long (*Flip)(void* primary, uint32_t flags);
    long (*IsLost)(void* surface);  // 0 or kErrSurfaceLost
    long (*Restore)(void* surface);
    int (*IsInVideoMemory)(void* surface);
    long (*Lock)(void* surface, void** pixels, int* pitch);
    long (*Unlock)(void* surface);
    // A texture of the given pixel format (kTexture* flags).
    long (*CreateTextureSurface)(void* object, int width, int height, const PixelFormatDesc* format, uint32_t flags,
                                 void** surface);
    // Locks rect (null: the whole surface), waiting; pixels points at the rectangle's first pixel.
    long (*LockRect)(void* surface, const RECT* rect, int writeOnly, void** pixels, int* pitch);
    long (*UnlockRect)(void* surface, const RECT* rect);
    // GDI copy of srcRect of a bitmap (an HBITMAP) to (x, y) of the surface.
    long (*BitmapToSurface)(void* surface, int x, int y, void* bitmap, const RECT* srcRect);
    // A surface's device context (an HDC) and its release, and a GDI copy (SRCCOPY) between two
    // such contexts: 0, or the system's error code.
    long (*GetSurfaceDC)(void* surface, void** dc);
    long (*ReleaseSurfaceDC)(void* surface, void* dc);
    long (*BitBltDC)(void* dstDc, int x, int y, int width, int height, void* srcDc, int srcX, int srcY);

    // GDI and window system.
    long (*ChangeDisplaySettings)(int width, int height, int bitDepth, int refresh, int fullScreen);
    long (*ResetDisplaySettings)();
    int (*GetDesktopDepth)();
    int (*GetDriverRefreshRate)(void* window);  // VREFRESH of the window's device context
    int (*GetScreenLines)();
    int (*ShiftKeyHeld)();
    // Draws picture's rectangle src to dst of the window's client area (equal sizes: no scaling).
    int (*PresentDib)(void* window, const DibPicture* picture, const RECT* dst, const RECT* src);
    // Reads the window's client area (width x height from its origin) into pixels as 32-bit XRGB,
    // top row first; -1 when nothing could be read.
    int (*CaptureWindowDib)(void* window, int width, int height, uint32_t* pixels);

    // Window timer: proc runs from the message pump every `milliseconds` until the timer is killed
    // (one procedure at a time; the intermediate front screen is its only user).
    long (*SetWindowTimer)(void* window, uint32_t id, uint32_t milliseconds, void (*proc)());
    long (*KillWindowTimer)(void* window, uint32_t id);

    // Time.
    void (*Sleep)(int milliseconds);
    uint32_t (*MilliCount)();
    int64_t (*MicroCount)();
};

extern DisplayDriver g_DisplayDriver;

// Waiting for one edge of the vertical blank by polling, the one rule of every blank wait: the start
// is the beam in the blank or, since the blank is short and a poll may come too late for it, the
// scan line going back to the top; the end is the beam out of the blank. Bounded to about two
// refreshes, so a device that reports neither cannot hang the caller.
constexpr uint32_t kVerticalBlankWaitLimitMs = 34;
struct BlankProbe {
    void* Object;
    long (*Status)(void* object, int* inBlank);
    long (*ScanLine)(void* object, uint32_t* line);
    uint32_t (*MilliCount)();
    int (*BeforePoll)(void* context);  // runs before every poll; non-zero stops the wait (null: none)
    void* Context;
};
constexpr int kBlankEdgeSeen = 1;
constexpr int kBlankWaitTimedOut = 0;
constexpr int kBlankWaitStopped = -1;  // BeforePoll asked to stop, or the status could not be read
int WaitBlankEdge(const BlankProbe& probe, int start);
// The driver of this build (real calls on Windows, refusing stubs on the host).
DisplayDriver MakePlatformDisplayDriver();
