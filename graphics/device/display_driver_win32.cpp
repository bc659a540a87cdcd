// Windows build: the display driver table over DirectDraw 7 (through COM) and GDI.
#include <windows.h>

#include <ddraw.h>

#include <cstddef>

#include "base/clock.h"
#include "base/strutil.h"
#include "graphics/device/display_driver.h"

// PixelFormatDesc is byte-copied to and from DDPIXELFORMAT in the display-mode, texture and
// overlay calls, so both layouts must be the same size.
static_assert(sizeof(DDPIXELFORMAT) == sizeof(PixelFormatDesc), "pixel format layouts agree");
// GetDriverCaps hands the caller's buffer straight to GetCaps as a DDCAPS. The shared size and the
// two overlay-stretch offsets let callers read those fields from the raw buffer.
static_assert(sizeof(DDCAPS) == kDriverCapsSize, "capability record size");
static_assert(offsetof(DDCAPS, dwMinOverlayStretch) == kCapsMinOverlayStretchOffset, "overlay stretch offsets");
static_assert(offsetof(DDCAPS, dwMaxOverlayStretch) == kCapsMaxOverlayStretchOffset, "overlay stretch offsets");
// Driver results pass through unchanged, so callers can compare them with kErrSurfaceBusy
// directly.
static_assert(kErrSurfaceBusy == DDERR_SURFACEBUSY, "busy surface result");

namespace {

// Unchecked casts from the table's opaque handles back to their COM interfaces. Each handle must
// really be an object of that interface.
IDirectDraw7* Obj(void* p) { return static_cast<IDirectDraw7*>(p); }
IDirectDrawSurface7* Surf(void* p) { return static_cast<IDirectDrawSurface7*>(p); }

// Builds a surface description from kind and returns the CreateSurface result. *out receives the
// surface, or null when creation fails. An unknown kind returns -1 and leaves *out unwritten.
long CreateSurface(void* object, int kind, int width, int height, void** out) {
    DDSURFACEDESC2 desc;
    MemFill(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    switch (kind) {
        // Primary surfaces carry the 3D cap so Direct3D can draw into them.
        case SURFACE_PRIMARY:
            desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
            break;
        // A flip chain with one back buffer, which GetBackBuffer later fetches.
        case SURFACE_PRIMARY_FLIP:
            desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
            desc.dwBackBufferCount = 1;
            desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
            break;
        case SURFACE_PRIMARY_SYSTEM:
            desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY;
            break;
        case SURFACE_PLAIN_3D:
            desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
            break;
        case SURFACE_PLAIN_SYSTEM:
            desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
            break;
        case SURFACE_PLAIN_VIDEO:
            // Surface graphs in video memory can be Direct3D's draw target, which needs the 3D caps.
            desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
            desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
            break;
        // A 16-bit depth buffer in video memory, with every one of the 16 bits used for depth.
        case SURFACE_ZBUFFER16:
            desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
            desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
            desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
            desc.ddpfPixelFormat.dwZBitMask = 0xFFFF;
            break;
        default:
            return -1;
    }
    // Width and height are set for every kind, but the primary kinds leave out DDSD_WIDTH and
    // DDSD_HEIGHT, so those sizes are ignored.
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    IDirectDrawSurface7* surface = nullptr;
    HRESULT r = Obj(object)->CreateSurface(&desc, &surface, nullptr);
    if (r != DD_OK && kind == SURFACE_PLAIN_VIDEO) {
        // A device that cannot render into a surface of this size or format still keeps it in video
        // memory for 2D drawing (Direct3D then refuses it as a target).
        desc.ddsCaps.dwCaps &= ~static_cast<DWORD>(DDSCAPS_3DDEVICE);
        // Reset so that a failed retry still hands back null.
        surface = nullptr;
        r = Obj(object)->CreateSurface(&desc, &surface, nullptr);
    }
    *out = surface;
    return r;
}

// Maps the texture flags onto caps. Drawable adds the 3D cap, system memory adds the system-memory
// cap, and managed sets the second caps word. The result is the raw CreateSurface result, and *out
// is null on failure.
long CreateTextureSurface(void* object, int width, int height, const PixelFormatDesc* format, uint32_t flags,
                          void** out) {
    DDSURFACEDESC2 desc;
    MemFill(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.dwTextureStage = 0;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    if (flags & kTextureDrawable) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
    if (flags & kTextureSystemMemory) desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    if (flags & kTextureManaged) desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    MemCopy(&desc.ddpfPixelFormat, format, sizeof(DDPIXELFORMAT));
    // Set after the copy, so the caller's format need not fill in its own size field.
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    IDirectDrawSurface7* surface = nullptr;
    const HRESULT r = Obj(object)->CreateSurface(&desc, &surface, nullptr);
    *out = surface;
    return r;
}

// A colour or depth fill of rect (null: the whole surface), waiting.
long FillBlt(void* s, const RECT* r, DWORD fill, uint32_t value) {
    DDBLTFX fx;
    MemFill(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    // One effects record serves both fills. The flag picks whether value is written as a depth or
    // as a colour.
    if (fill == DDBLT_DEPTHFILL) {
        fx.dwFillDepth = value;
    } else {
        fx.dwFillColor = value;
    }
    // Blt takes a non-const rect, so it gets a local copy of the caller's rect. A null rect stays
    // null and fills the whole surface. DDBLT_WAIT makes the call wait while the surface is busy.
    RECT copy = r != nullptr ? *r : RECT{0, 0, 0, 0};
    return Surf(s)->Blt(r != nullptr ? &copy : nullptr, nullptr, nullptr, fill | DDBLT_WAIT, &fx);
}

// Locks rect, or the whole surface when rect is null. The wait flag is always set, and writeOnly
// adds the write-only flag. pixels and pitch are written only on success, which returns 0. The
// lock must be ended with UnlockRect.
long LockRect(void* s, const RECT* rect, int writeOnly, void** pixels, int* pitch) {
    DDSURFACEDESC2 desc;
    MemFill(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    RECT copy = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
    const HRESULT r = Surf(s)->Lock(rect != nullptr ? &copy : nullptr, &desc,
                                    DDLOCK_WAIT | (writeOnly ? DDLOCK_WRITEONLY : 0), nullptr);
    if (FAILED(r)) return r;
    *pixels = desc.lpSurface;
    *pitch = static_cast<int>(desc.lPitch);
    return 0;
}

// Copies the sr region of a GDI bitmap to (x, y) on the surface through the surface's DC. sr must
// not be null. A failure of the surface's GetDC returns that result, and a failed memory DC or
// copy returns -1.
long BitmapToSurface(void* s, int x, int y, void* bitmap, const RECT* sr) {
    HDC memory = CreateCompatibleDC(nullptr);
    if (memory == nullptr) return -1;
    HDC dc = nullptr;
    const HRESULT r = Surf(s)->GetDC(&dc);
    if (FAILED(r)) {
        DeleteDC(memory);
        return r;
    }
    HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(bitmap));
    const BOOL ok = BitBlt(dc, x, y, sr->right - sr->left, sr->bottom - sr->top, memory, sr->left, sr->top, SRCCOPY);
    // The previous object goes back into the memory DC before it is deleted, so the caller's
    // bitmap is not left selected there.
    SelectObject(memory, old);
    Surf(s)->ReleaseDC(dc);
    DeleteDC(memory);
    return ok ? 0 : -1;
}

// Turns the driver's BOOL into 0 or 1. *inBlank is written even when the call fails, and then
// reads 0 unless the driver set it.
long BlankStatus(void* object, int* inBlank) {
    BOOL b = FALSE;
    const HRESULT r = Obj(object)->GetVerticalBlankStatus(&b);
    *inBlank = b ? 1 : 0;
    return r;
}

// *line is written even on failure, and then holds 0 unless the driver set it.
long ScanLine(void* object, uint32_t* line) {
    DWORD l = 0;
    const HRESULT r = Obj(object)->GetScanLine(&l);
    *line = l;
    return r;
}

// The probe's yield step. Sleep(0) gives up the rest of the time slice so the polling does not
// hold the processor. It returns 0 every time.
int YieldBeforePoll(void*) {
    Sleep(0);
    return 0;
}

// Milliseconds from the base clock. It serves as both the probe's clock and the table's
// MilliCount.
uint32_t MilliNow() { return GetMilliCount(); }

// Waits for the start of the next vertical blank by polling (the system's own wait returns at once
// on some drivers); a wait that begins inside a blank first lets it end.
long WaitBlankBounded(void* object) {
    // The probe bundles the device with the status, scan-line, clock and yield calls used while
    // polling.
    const BlankProbe probe{object, BlankStatus, ScanLine, MilliNow, YieldBeforePoll, nullptr};
    int inBlank = 0;
    // If the blank status cannot be read, the wait fails at once, before any polling.
    if (FAILED(BlankStatus(object, &inBlank))) return -1;
    // Starting inside a blank, the first wait (edge 0) lets that blank end. The second wait (edge
    // 1) then catches the start of the next one instead of returning mid-blank. A stopped wait at
    // either step gives -1.
    if (inBlank && WaitBlankEdge(probe, 0) == kBlankWaitStopped) return -1;
    return WaitBlankEdge(probe, 1) == kBlankWaitStopped ? -1 : 0;
}

// Sets the size and depth always, and the frequency only when refresh is non-zero. For example,
// 640, 480, 16, 0 sends just width, height and bits, leaving the rate to the system. fullScreen
// passes CDS_FULLSCREEN. Returns 0 on success, otherwise -1.
long ChangeSettings(int width, int height, int bitDepth, int refresh, int fullScreen) {
    DEVMODEA mode;
    MemFill(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bitDepth);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (refresh != 0) {
        mode.dmDisplayFrequency = static_cast<DWORD>(refresh);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    return ChangeDisplaySettingsA(&mode, fullScreen ? CDS_FULLSCREEN : 0) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
}

// A top-down DIB description of a picture's format (header and the three channel masks).
struct DibInfo {
    // The masks sit directly after the header because, with BI_BITFIELDS, GDI reads the three
    // channel masks where a colour table would be. This is why the struct can be passed as a
    // BITMAPINFO.
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
void DescribeDib(const DibPicture* p, DibInfo* info) {
    MemFill(info, 0, sizeof(*info));
    info->header.biSize = sizeof(BITMAPINFOHEADER);
    info->header.biWidth = p->Width;
    // A negative height marks the rows as top-down, so the first row in memory is the top of the
    // picture.
    info->header.biHeight = -p->Height;
    info->header.biPlanes = 1;
    info->header.biBitCount = static_cast<WORD>(p->BitCount);
    info->header.biCompression = BI_BITFIELDS;
    info->masks[0] = p->RMask;
    info->masks[1] = p->GMask;
    info->masks[2] = p->BMask;
}

// Draws src of the picture into dst of the window's client DC. Returns 0 in every case, including
// when GetDC fails.
int PresentDib(void* window, const DibPicture* p, const RECT* dst, const RECT* src) {
    HDC dc = GetDC(static_cast<HWND>(window));
    if (dc == nullptr) return 0;
    DibInfo info;
    DescribeDib(p, &info);
    const int dw = dst->right - dst->left, dh = dst->bottom - dst->top;
    const int sw = src->right - src->left, sh = src->bottom - src->top;
    // The direct copy is used only when nothing is scaled and the whole picture lands at the
    // origin. Every other case is stretched.
    if (dw == sw && dh == sh && dw == p->Width && dh == p->Height && dst->left == 0 && dst->top == 0) {
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(dw), static_cast<DWORD>(dh), 0, 0, 0,
                          static_cast<UINT>(dh), p->Pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    } else {
        // The source y is measured from the picture's bottom edge. For a 480-row picture and src
        // rows 0 to 240, it is 480 − 240 = 240.
        StretchDIBits(dc, dst->left, dst->top, dw, dh, src->left, p->Height - src->bottom, sw, sh, p->Pixels,
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    }
    ReleaseDC(static_cast<HWND>(window), dc);
    return 0;
}

// The window's picture goes through a bitmap of its own: BitBlt from the window, then GetDIBits
// (the bitmap must not be selected into a DC while it is read). 32-bit XRGB is the one format every
// GDI hands out exactly; 16-bit bit fields come back wrong from some.
int CaptureWindowDib(void* window, int width, int height, uint32_t* pixels) {
    // pixels must hold width × height 32-bit values. They come back top-down in XRGB order, as
    // DescribeDib describes them. The result is 0 only when GetDIBits reports all height rows,
    // otherwise -1.
    HWND w = static_cast<HWND>(window);
    HDC windowDc = GetDC(w);
    if (windowDc == nullptr) return -1;
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    int result = -1;
    if (memoryDc != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        SelectObject(memoryDc, previous);
        DibPicture format{};
        format.Width = width;
        format.Height = height;
        format.BitCount = 32;
        format.RMask = 0xFF0000;
        format.GMask = 0xFF00;
        format.BMask = 0xFF;
        DibInfo info;
        DescribeDib(&format, &info);
        if (GetDIBits(memoryDc, bitmap, 0, static_cast<UINT>(height), pixels, reinterpret_cast<BITMAPINFO*>(&info),
                      DIB_RGB_COLORS) == height) {
            result = 0;
        }
    }
    // Every path past GetDC frees what was made: the bitmap is deleted once deselected, then the
    // memory DC, and the window DC is released last.
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memoryDc != nullptr) DeleteDC(memoryDc);
    ReleaseDC(w, windowDc);
    return result;
}

// The procedure of the one window timer; the trampoline gives it the system's timer signature.
void (*g_TimerProc)();
// Ignores the system's arguments and calls the one stored procedure. Setting any timer replaces
// it, so every live timer calls the most recent procedure.
VOID CALLBACK TimerTrampoline(HWND, UINT, UINT_PTR, DWORD) {
    if (g_TimerProc != nullptr) g_TimerProc();
}

// Carries the caller's callback and context through the single context pointer of the system's
// enumeration.
struct DeviceEnumContext {
    DisplayDeviceCallback Callback;
    void* Context;
};

// Called once per display device. It copies the GUID, driver name and description, with missing
// strings becoming empty. It then opens a temporary DirectDraw object to read 3D support and video
// memory, and releases it. The callback runs once per device, and returning TRUE keeps the
// enumeration going.
BOOL WINAPI DeviceEnumProc(GUID* guid, LPSTR description, LPSTR driverName, LPVOID context, HMONITOR) {
    const DeviceEnumContext* c = static_cast<const DeviceEnumContext*>(context);
    DisplayDeviceInfo info;
    MemFill(&info, 0, sizeof(info));
    if (guid != nullptr) MemCopy(info.Guid, guid, sizeof(info.Guid));
    StrCopy(info.DriverName, driverName != nullptr ? driverName : "");
    StrCopy(info.Description, description != nullptr ? description : "");
    const HRESULT com = CoInitialize(nullptr);
    IDirectDraw7* object = nullptr;
    if (SUCCEEDED(DirectDrawCreateEx(guid, reinterpret_cast<void**>(&object), IID_IDirectDraw7, nullptr)) &&
        object != nullptr) {
        DDCAPS caps;
        MemFill(&caps, 0, sizeof(caps));
        caps.dwSize = sizeof(caps);
        // The caps fields stay 0 when the object cannot be created or GetCaps fails.
        if (SUCCEEDED(object->GetCaps(&caps, nullptr))) {
            info.Has3D = (caps.dwCaps & DDCAPS_3D) != 0 ? 1 : 0;
            info.VideoMemoryTotal = caps.dwVidMemTotal;
            info.VideoMemoryFree = caps.dwVidMemFree;
        }
        object->Release();
    }
    // COM is uninitialized only when CoInitialize succeeded, so the calls stay balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    c->Callback(&info, c->Context);
    return TRUE;
}

IDirectDrawPalette* Pal(void* p) { return static_cast<IDirectDrawPalette*>(p); }

// Surface-enumeration callback with the palette as its context. It sets the palette on each
// attached surface and then releases the reference the enumeration handed over. The SetPalette
// result is ignored, and returning DDENUMRET_OK continues the enumeration.
HRESULT WINAPI SetPaletteOnSurface(IDirectDrawSurface7* surface, DDSURFACEDESC2*, void* palette) {
    surface->SetPalette(Pal(palette));
    surface->Release();
    return DDENUMRET_OK;
}

// Loads DDRAW.DLL at run time, so a system without it reports kEnumNoLibrary or kEnumNoFunction
// instead of failing. The library is freed only after enumeration returns, so every callback has
// finished by then. The enumeration's own result is ignored, and the function returns 0.
long EnumerateDevices(DisplayDeviceCallback callback, void* context) {
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (library == nullptr) return kEnumNoLibrary;
    const auto enumerate = reinterpret_cast<LPDIRECTDRAWENUMERATEEXA>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectDrawEnumerateExA")));
    if (enumerate == nullptr) {
        FreeLibrary(library);
        return kEnumNoFunction;
    }
    DeviceEnumContext c{callback, context};
    // Also lists secondary devices attached to the desktop, not just the primary one.
    enumerate(DeviceEnumProc, &c, DDENUM_ATTACHEDSECONDARYDEVICES);
    FreeLibrary(library);
    return 0;
}

}  // namespace

DisplayDriver MakePlatformDisplayDriver() {
    DisplayDriver d{};
    d.EnumerateDevices = EnumerateDevices;
    // Creates the object through COM, so COM must already be initialized on the calling thread.
    // The object cannot be used until InitializeObject has run. *out is always written.
    d.CreateObject = [](void** out) -> long {
        IDirectDraw7* object = nullptr;
        const HRESULT r = CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7,
                                           reinterpret_cast<void**>(&object));
        *out = object;
        return r;
    };
    // A null guid asks for the default device. Otherwise the 16 bytes are copied into a GUID
    // first.
    d.InitializeObject = [](void* o, const uint8_t* guid) -> long {
        if (guid == nullptr) return Obj(o)->Initialize(nullptr);
        GUID g;
        MemCopy(&g, guid, sizeof(g));
        return Obj(o)->Initialize(&g);
    };
    d.ReleaseObject = [](void* o) { Obj(o)->Release(); };
    d.SetCooperativeLevel = [](void* o, void* w, uint32_t f) -> long {
        return Obj(o)->SetCooperativeLevel(static_cast<HWND>(w), f);
    };
    d.SetDisplayMode = [](void* o, int w, int h, int b, int r) -> long {
        return Obj(o)->SetDisplayMode(static_cast<DWORD>(w), static_cast<DWORD>(h), static_cast<DWORD>(b),
                                      static_cast<DWORD>(r), 0);
    };
    d.RestoreDisplayMode = [](void* o) -> long { return Obj(o)->RestoreDisplayMode(); };
    // Returns only the pixel format of the current mode, and only on success. The mode's width and
    // height are dropped.
    d.GetDisplayMode = [](void* o, PixelFormatDesc* f) -> long {
        DDSURFACEDESC2 desc;
        MemFill(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        const HRESULT r = Obj(o)->GetDisplayMode(&desc);
        if (SUCCEEDED(r)) MemCopy(f, &desc.ddpfPixelFormat, sizeof(*f));
        return r;
    };
    // Binds a new clipper to window w. The SetHWnd result is not checked. *out is written only
    // when creation succeeds.
    d.CreateClipper = [](void* o, void* w, void** out) -> long {
        IDirectDrawClipper* clipper = nullptr;
        HRESULT r = Obj(o)->CreateClipper(0, &clipper, nullptr);
        if (FAILED(r)) return r;
        clipper->SetHWnd(0, static_cast<HWND>(w));
        *out = clipper;
        return 0;
    };
    d.ReleaseClipper = [](void* c) { static_cast<IDirectDrawClipper*>(c)->Release(); };
    d.GetVerticalBlankStatus = BlankStatus;
    d.GetScanLine = ScanLine;
    d.WaitForVerticalBlank = WaitBlankBounded;
    d.FlipToGDISurface = [](void* o) -> long { return Obj(o)->FlipToGDISurface(); };
    // Counts all video memory. Both outputs are written even on failure, and then read 0 unless
    // the driver set them.
    d.GetVideoMemory = [](void* o, uint32_t* total, uint32_t* free) -> long {
        DDSCAPS2 caps;
        MemFill(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_VIDEOMEMORY;
        DWORD t = 0, f = 0;
        const HRESULT r = Obj(o)->GetAvailableVidMem(&caps, &t, &f);
        *total = t;
        *free = f;
        return r;
    };
    // Reads the caps through the older IDirectDraw interface. The caller's buffer goes in as is,
    // so its size field must already be set. The queried interface is released before returning.
    d.GetDriverCaps = [](void* o, void* caps) -> long {
        IDirectDraw* first = nullptr;
        if (FAILED(Obj(o)->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&first))) || first == nullptr) {
            return -1;
        }
        const HRESULT r = first->GetCaps(static_cast<DDCAPS*>(caps), nullptr);
        first->Release();
        return r;
    };
    // Copies kDeviceTextSize bytes of each string and forces a terminator, so both buffers need at
    // least that size. The outputs are written even when the call fails, and then read as empty
    // strings and version 0.
    d.GetDeviceIdentifier = [](void* o, char* driver, char* description, uint32_t* high, uint32_t* low) -> long {
        DDDEVICEIDENTIFIER2 id;
        MemFill(&id, 0, sizeof(id));
        const HRESULT r = Obj(o)->GetDeviceIdentifier(&id, 0);
        MemCopy(driver, id.szDriver, kDeviceTextSize);
        MemCopy(description, id.szDescription, kDeviceTextSize);
        driver[kDeviceTextSize - 1] = 0;
        description[kDeviceTextSize - 1] = 0;
        *high = static_cast<uint32_t>(id.liDriverVersion.HighPart);
        *low = id.liDriverVersion.LowPart;
        return r;
    };
    // Creates a 16×16 overlay in format to test whether the device accepts it. inSystemMemory
    // reports whether the driver put it in system memory anyway, and stays 0 on failure. The
    // caller owns the returned surface.
    d.CreateOverlaySurface = [](void* o, const PixelFormatDesc* format, void** out, int* inSystemMemory) -> long {
        DDSURFACEDESC2 desc;
        MemFill(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = 16;
        desc.dwHeight = 16;
        MemCopy(&desc.ddpfPixelFormat, format, sizeof(DDPIXELFORMAT));
        IDirectDrawSurface7* surface = nullptr;
        const HRESULT r = Obj(o)->CreateSurface(&desc, &surface, nullptr);
        *out = surface;
        *inSystemMemory = 0;
        if (SUCCEEDED(r) && surface != nullptr) {
            DDSCAPS2 caps;
            MemFill(&caps, 0, sizeof(caps));
            surface->GetCaps(&caps);
            *inSystemMemory = (caps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0 ? 1 : 0;
        }
        return r;
    };
    // The 256 four-byte entries are read as PALETTEENTRY records. const_cast is needed because the
    // call takes a non-const pointer.
    d.CreatePalette = [](void* o, const uint8_t (*entries)[4], void** out) -> long {
        static_assert(sizeof(PALETTEENTRY) == 4, "palette entry layout");
        IDirectDrawPalette* palette = nullptr;
        const HRESULT r = Obj(o)->CreatePalette(DDPCAPS_8BIT, reinterpret_cast<PALETTEENTRY*>(const_cast<uint8_t*>(entries[0])),
                                                &palette, nullptr);
        *out = palette;
        return r;
    };
    d.ReleasePalette = [](void* p) { Pal(p)->Release(); };
    d.SetSurfacePalette = [](void* s, void* p) -> long { return Surf(s)->SetPalette(Pal(p)); };
    // Gives p to each surface attached to s, such as the back buffer of a flip chain, through
    // SetPaletteOnSurface.
    d.SetAttachedPalette = [](void* s, void* p) -> long { return Surf(s)->EnumAttachedSurfaces(p, SetPaletteOnSurface); };
    // Always writes or reads all 256 entries, starting at entry 0.
    d.SetPaletteEntries = [](void* p, const uint8_t (*entries)[4]) -> long {
        return Pal(p)->SetEntries(0, 0, 256, reinterpret_cast<PALETTEENTRY*>(const_cast<uint8_t*>(entries[0])));
    };
    d.GetPaletteEntries = [](void* p, uint8_t (*entries)[4]) -> long {
        return Pal(p)->GetEntries(0, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries[0]));
    };
    d.CreateSurface = CreateSurface;
    // Works only on a primary created with a back buffer, such as SURFACE_PRIMARY_FLIP. The
    // returned surface carries its own reference and must be released with ReleaseSurface.
    d.GetBackBuffer = [](void* primary, void** out) -> long {
        DDSCAPS2 caps;
        MemFill(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7* back = nullptr;
        const HRESULT r = Surf(primary)->GetAttachedSurface(&caps, &back);
        *out = back;
        return r;
    };
    d.AttachSurface = [](void* s, void* a) -> long { return Surf(s)->AddAttachedSurface(Surf(a)); };
    d.DetachSurface = [](void* s, void* a) -> long { return Surf(s)->DeleteAttachedSurface(0, Surf(a)); };
    d.ReleaseSurface = [](void* s) { Surf(s)->Release(); };
    d.SetSurfaceClipper = [](void* s, void* c) -> long {
        return Surf(s)->SetClipper(static_cast<IDirectDrawClipper*>(c));
    };
    d.SetSourceColorKey = [](void* s, uint32_t key) -> long {
        // Low and high bounds are both key, so exactly one colour is transparent.
        DDCOLORKEY k{key, key};
        return Surf(s)->SetColorKey(DDCKEY_SRCBLT, &k);
    };
    d.ColorFill = [](void* s, const RECT* r, uint32_t value) -> long { return FillBlt(s, r, DDBLT_COLORFILL, value); };
    d.DepthFill = [](void* s, const RECT* r, uint32_t depth) -> long { return FillBlt(s, r, DDBLT_DEPTHFILL, depth); };
    d.Blt = [](void* dst, const RECT* dr, void* src, const RECT* sr) -> long {
        // Local copies feed Blt's non-const rects. A null rect means the whole surface. The call
        // always waits and uses no effects.
        RECT a = dr != nullptr ? *dr : RECT{}, b = sr != nullptr ? *sr : RECT{};
        return Surf(dst)->Blt(dr != nullptr ? &a : nullptr, Surf(src), sr != nullptr ? &b : nullptr, DDBLT_WAIT,
                              nullptr);
    };
    d.BltFast = [](void* dst, int x, int y, void* src, const RECT* sr, int flags) -> long {
        // sr must not be null. kBltFastWait and kBltFastSourceKey map to the wait and
        // source-color-key flags.
        RECT b = *sr;
        return Surf(dst)->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), Surf(src), &b,
                                  ((flags & kBltFastWait) ? DDBLTFAST_WAIT : 0) |
                                      ((flags & kBltFastSourceKey) ? DDBLTFAST_SRCCOLORKEY : 0));
    };
    // Copies between two surfaces through their GDI DCs. If the source DC fails, the destination
    // DC is released first. GdiFlush completes the drawing before either DC goes back. Returns 0
    // or -1.
    d.GdiBitBlt = [](void* dst, int x, int y, void* src, const RECT* sr) -> long {
        HDC dstDc = nullptr, srcDc = nullptr;
        if (FAILED(Surf(dst)->GetDC(&dstDc))) return -1;
        if (FAILED(Surf(src)->GetDC(&srcDc))) {
            Surf(dst)->ReleaseDC(dstDc);
            return -1;
        }
        const BOOL ok = BitBlt(dstDc, x, y, sr->right - sr->left, sr->bottom - sr->top, srcDc, sr->left, sr->top,
                               SRCCOPY);
        GdiFlush();
        Surf(src)->ReleaseDC(srcDc);
        Surf(dst)->ReleaseDC(dstDc);
        return ok ? 0 : -1;
    };
    // A null target flips to the next surface in the chain.
    d.Flip = [](void* primary, uint32_t flags) -> long {
        DWORD f = 0;
        if (flags & kFlipWait) f |= DDFLIP_WAIT;
        if (flags & kFlipNoVSync) f |= DDFLIP_NOVSYNC;
        return Surf(primary)->Flip(nullptr, f);
    };
    // A surface that is not lost returns DD_OK, which is 0.
    d.IsLost = [](void* s) -> long { return Surf(s)->IsLost(); };
    d.Restore = [](void* s) -> long { return Surf(s)->Restore(); };
    // A failed GetCaps counts as not in video memory.
    d.IsInVideoMemory = [](void* s) {
        DDSCAPS2 caps;
        MemFill(&caps, 0, sizeof(caps));
        if (FAILED(Surf(s)->GetCaps(&caps))) return 0;
        return (caps.dwCaps & DDSCAPS_VIDEOMEMORY) ? 1 : 0;
    };
    // Locks the whole surface, waiting while it is busy. pixels and pitch are written only on
    // success, which returns 0. Unlock must follow.
    d.Lock = [](void* s, void** pixels, int* pitch) -> long {
        DDSURFACEDESC2 desc;
        MemFill(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        const HRESULT r = Surf(s)->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (FAILED(r)) return r;
        *pixels = desc.lpSurface;
        *pitch = static_cast<int>(desc.lPitch);
        return 0;
    };
    d.Unlock = [](void* s) -> long { return Surf(s)->Unlock(nullptr); };
    d.CreateTextureSurface = CreateTextureSurface;
    d.LockRect = LockRect;
    // rect should match the rect given to LockRect, and be null after a whole-surface lock.
    d.UnlockRect = [](void* s, const RECT* rect) -> long {
        RECT copy = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
        return Surf(s)->Unlock(rect != nullptr ? &copy : nullptr);
    };
    d.BitmapToSurface = BitmapToSurface;
    // *dc is written only on success, and the DC must be returned with ReleaseSurfaceDC.
    d.GetSurfaceDC = [](void* s, void** dc) -> long {
        HDC h = nullptr;
        const HRESULT r = Surf(s)->GetDC(&h);
        if (FAILED(r)) return r;
        *dc = h;
        return 0;
    };
    d.ReleaseSurfaceDC = [](void* s, void* dc) -> long { return Surf(s)->ReleaseDC(static_cast<HDC>(dc)); };
    // On failure it returns the thread's last error code, or -1 when none was set.
    d.BitBltDC = [](void* dst, int x, int y, int w, int h, void* src, int sx, int sy) -> long {
        if (BitBlt(static_cast<HDC>(dst), x, y, w, h, static_cast<HDC>(src), sx, sy, SRCCOPY)) {
            GdiFlush();
            return 0;
        }
        const DWORD e = GetLastError();
        return e != 0 ? static_cast<long>(e) : -1;
    };
    d.ChangeDisplaySettings = ChangeSettings;
    // A null mode goes back to the mode stored in the registry. Unlike ChangeSettings, the raw
    // DISP_CHANGE code comes back, which is 0 on success.
    d.ResetDisplaySettings = []() -> long { return ChangeDisplaySettingsA(nullptr, 0); };
    d.GetDesktopDepth = []() {
        HDC dc = GetDC(nullptr);
        const int bits = GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(nullptr, dc);
        return bits;
    };
    // The rate comes from the window's DC and is returned unchecked.
    d.GetDriverRefreshRate = [](void* w) {
        HDC dc = GetDC(static_cast<HWND>(w));
        const int rate = GetDeviceCaps(dc, VREFRESH);
        ReleaseDC(static_cast<HWND>(w), dc);
        return rate;
    };
    d.GetScreenLines = []() { return GetSystemMetrics(SM_CYSCREEN); };
    // The high bit of the key state is set while the key is down.
    d.ShiftKeyHeld = []() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0; };
    d.PresentDib = PresentDib;
    d.CaptureWindowDib = CaptureWindowDib;
    d.SetWindowTimer = [](void* w, uint32_t id, uint32_t ms, void (*proc)()) -> long {
        // Without a window the system would make a thread timer under a new id that no kill reaches.
        if (w == nullptr) return -1;
        // The procedure is stored before SetTimer, for the trampoline to call. It replaces the
        // procedure of every timer already set.
        g_TimerProc = proc;
        return SetTimer(static_cast<HWND>(w), id, ms, TimerTrampoline) != 0 ? 0 : -1;
    };
    d.KillWindowTimer = [](void* w, uint32_t id) -> long {
        if (w == nullptr) return -1;
        return KillTimer(static_cast<HWND>(w), id) ? 0 : -1;
    };
    d.Sleep = [](int ms) { ::Sleep(static_cast<DWORD>(ms)); };
    d.MilliCount = MilliNow;
    d.MicroCount = []() -> int64_t {
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&c);
        // Turns counter ticks into microseconds. For example, at 10,000,000 ticks per second,
        // 25,000,000 ticks gives 2,500,000 µs. A zero frequency falls back to milliseconds × 1000.
        return f.QuadPart != 0 ? c.QuadPart * 1000000 / f.QuadPart : static_cast<int64_t>(GetMilliCount()) * 1000;
    };
    return d;
}
