/*
 * Fakes the display, DirectDraw-style and Direct3D drivers that the graphics code calls through
 * function tables, so tests run with no device. InstallGraphicsFakes resets the fake state and the
 * shared graphics globals. It then fills g_DisplayDriver, g_GraphicsSystemLink and g_D3DDriver
 * with lambdas that answer from g_Fake and g_FakeD3D and record calls there as text lines. Plain
 * and texture surfaces get real pixel memory held in g_MemorySurfaces, so locks and blits move
 * bytes; other surfaces are slots of a 64-entry array with nothing behind them. Fake time is
 * g_Fake.now, advanced by blank polls, BltFast, GdiBitBlt and Sleep.
 */
#include "graphics_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "base/log.h"
#include "base/platform.h"
#include "base/strutil.h"
#include "font/font_gdi.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"

FakeDisplay g_Fake;
FakeD3D g_FakeD3D;

namespace {

// Only their addresses are used, as distinct handles for the object, clipper, Direct3D, device and
// palette.
char g_Object, g_Clipper, g_Direct3D, g_Device, g_Palette;
// Memoryless surfaces are handed out round-robin through g_NextSurface, so after 64 creations
// addresses repeat.
char g_Surfaces[64];
int g_NextSurface;
// Owns the memory surfaces. FakeSurfacePixels and LiveFakeSurfaces search it, and ReleaseSurface
// erases from it, which frees the pixels.
std::vector<std::unique_ptr<FakeSurfaceMemory>> g_MemorySurfaces;

// Pixels start as 0xCD, so bytes never written can be told apart. The returned pointer is itself
// the surface handle and lives until ReleaseSurface or the next InstallGraphicsFakes.
void* NewMemorySurface(int width, int height, int bytes, int inVideoMemory) {
    auto m = std::make_unique<FakeSurfaceMemory>();
    m->width = width;
    m->height = height;
    m->bytes = bytes;
    m->inVideoMemory = inVideoMemory;
    m->pixels.assign(static_cast<size_t>(width) * height * bytes, 0xCD);
    g_MemorySurfaces.push_back(std::move(m));
    return g_MemorySurfaces.back().get();
}

// A line longer than 255 characters is cut by vsnprintf.
void RecordTo(std::vector<std::string>* log, const char* format, va_list args) {
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    log->push_back(buffer);
}
// The format attribute lets GCC and Clang check each call's arguments against its format string.
void Rec(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Rec(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordTo(&g_Fake.calls, format, args);
    va_end(args);
}
void RecD3D(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RecD3D(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordTo(&g_FakeD3D.calls, format, args);
    va_end(args);
}

// The screen surface a fake pointer stands for, so that recorded copies name their direction.
const char* SurfaceName(const void* p) {
    const ScreenState& s = g_ScreenState;
    if (p == nullptr) return "none";
    if (p == s.PrimarySurface) return "primary";
    if (p == s.BackSurface) return "back";
    if (p == s.IntermediateSurface) return "intermediate";
    if (p == s.Surface320) return "s320";
    if (p == s.WorkSurface1) return "work1";
    if (p == s.WorkSurface2) return "work2";
    if (p == s.ZBufferSurface) return "z";
    // Any pointer matching none of the screen surfaces reads as other.
    return "other";
}

// A null rectangle means the whole surface and prints as all. {1, 2, 3, 4} prints as 1,2,3,4.
std::string RectText(const RECT* r) {
    if (r == nullptr) return "all";
    char text[64];
    snprintf(text, sizeof(text), "%ld,%ld,%ld,%ld", static_cast<long>(r->left), static_cast<long>(r->top),
             static_cast<long>(r->right), static_cast<long>(r->bottom));
    return text;
}

// What a call made to fail answers; 0 for a call that works.
long Failure(const char* call) {
    // Keyed by the name the lambdas pass, such as LockRect, Blt or GdiBitBlt.
    const auto it = g_Fake.failing.find(call);
    return it != g_Fake.failing.end() ? it->second : 0;
}

// The first 2 ms of each blank period count as blank, and a period of 0 is never blank. With a
// period of 16, now 32 and 33 are blank and 34 is not.
bool InBlank() {
    if (g_Fake.blankPeriodMs == 0) return false;
    return (g_Fake.now % static_cast<uint32_t>(g_Fake.blankPeriodMs)) < 2;
}

}  // namespace

// Null for pointers with no memory behind them, such as screen surfaces from g_Surfaces.
FakeSurfaceMemory* FakeSurfacePixels(void* surface) {
    for (auto& m : g_MemorySurfaces) {
        if (m.get() == surface) return m.get();
    }
    return nullptr;
}
int LiveFakeSurfaces() { return static_cast<int>(g_MemorySurfaces.size()); }

// Replaces any earlier block with exactly size bytes, all set to value.
void ExactBlock::assign(size_t size, uint8_t value) {
    bytes_.reset(new uint8_t[size]);
    size_ = size;
    MemFill(bytes_.get(), value, size);
}

// Copies an unscaled rectangle. Width and height are computed in 64 bits before the range checks.
// A null source rectangle, any rectangle outside either surface, or differing bytes per pixel give
// -1 with nothing copied.
long FakeCopyPixels(void* dst, int x, int y, void* src, const RECT* srcRect) {
    FakeSurfaceMemory* d = FakeSurfacePixels(dst);
    FakeSurfaceMemory* s = FakeSurfacePixels(src);
    if (d == nullptr || s == nullptr || srcRect == nullptr) return -1;
    const RECT& r = *srcRect;
    const int64_t width = static_cast<int64_t>(r.right) - r.left, height = static_cast<int64_t>(r.bottom) - r.top;
    if (width <= 0 || height <= 0 || r.left < 0 || r.top < 0 || r.right > s->width || r.bottom > s->height) return -1;
    if (x < 0 || y < 0 || x + width > d->width || y + height > d->height || d->bytes != s->bytes) return -1;
    for (int row = 0; row < height; ++row) {
        // Row by row because the two surfaces' rows differ in length. MemMove also allows source
        // and destination in one surface.
        MemMove(d->pixels.data() + (static_cast<size_t>(y + row) * d->width + x) * d->bytes,
                s->pixels.data() + (static_cast<size_t>(r.top + row) * s->width + r.left) * s->bytes,
                static_cast<size_t>(width) * s->bytes);
    }
    return 0;
}

// Null rectangles mean whole surfaces. Scaling picks the nearest pixel rounded down: destination
// column x reads source column sr.left + x * sw / dw, so stretching 2 pixels across 4 reads
// columns 0, 0, 1, 1.
long FakeBltPixels(void* dst, const RECT* dstRect, void* src, const RECT* srcRect) {
    FakeSurfaceMemory* d = FakeSurfacePixels(dst);
    FakeSurfaceMemory* s = FakeSurfacePixels(src);
    if (d == nullptr || s == nullptr || d->bytes != s->bytes) return -1;
    const RECT dr = dstRect != nullptr ? *dstRect : RECT{0, 0, d->width, d->height};
    const RECT sr = srcRect != nullptr ? *srcRect : RECT{0, 0, s->width, s->height};
    // Empty rectangles and ones reaching past the surface are refused.
    auto inside = [](const RECT& r, const FakeSurfaceMemory* m) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= m->width &&
               r.bottom <= m->height;
    };
    if (!inside(dr, d) || !inside(sr, s)) return -1;
    const int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    for (int64_t y = 0; y < dh; ++y) {
        const int64_t fromY = sr.top + y * sh / dh;
        for (int64_t x = 0; x < dw; ++x) {
            const int64_t fromX = sr.left + x * sw / dw;
            MemMove(d->pixels.data() + ((dr.top + y) * d->width + dr.left + x) * d->bytes,
                    s->pixels.data() + (fromY * s->width + fromX) * s->bytes, static_cast<size_t>(s->bytes));
        }
    }
    return 0;
}

// Size 32 with the RGB flag, and the alpha flag only when an alpha mask is given.
PixelFormatDesc RgbFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormatDesc f{};
    f.Size = 32;
    f.Flags = kPfRgb | (a ? kPfAlphaPixels : 0);
    f.BitCount = static_cast<uint32_t>(bits);
    f.RMask = r;
    f.GMask = g;
    f.BMask = b;
    f.AMask = a;
    return f;
}

// Offers one hardware device with 16- and 32-bit rendering and texture sides from 1 to 256. Five
// texture formats come with it: 565, 4444, 1555, 8888, and 888 in 32 bits.
void OfferFakeHalDevice() {
    Device3DInfo hal{};
    hal.IsHal = 1;
    hal.RenderBitDepths = kDdbd16 | kDdbd32;
    hal.MinTextureWidth = hal.MinTextureHeight = 1;
    hal.MaxTextureWidth = hal.MaxTextureHeight = 256;
    hal.MaxTextureBlendStages = 8;
    g_FakeD3D.devices = {hal};
    g_FakeD3D.textureFormats = {RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0), RgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000),
                                RgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000),
                                RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
                                RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)};
}

// rfind(prefix, 0) == 0 is true exactly when a line starts with prefix.
int CountCalls(const std::string& prefix) {
    int n = 0;
    for (const auto& c : g_Fake.calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
std::vector<std::string> RecordedCalls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : g_Fake.calls) {
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
}
int CountD3DCalls(const std::string& prefix) {
    int n = 0;
    for (const auto& c : g_FakeD3D.calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

void InstallGraphicsFakes() {
    // Everything is reset before the tables are filled, so each test starts with no recorded
    // calls, no memory surfaces and zeroed graphics globals.
    g_Fake = FakeDisplay{};
    // The fake display has no GDI fonts: the graph manager's start makes no default font (and so no
    // glyph cache of its own among the graphs and surfaces the tests count).
    g_FontGdi.MakeFont = [](int, int, int, int, const char*) -> void* { return nullptr; };
    g_Fake.displayFormat = RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    g_FakeD3D = FakeD3D{};
    g_NextSurface = 0;
    g_MemorySurfaces.clear();
    MemFill(&g_ScreenState, 0, sizeof(g_ScreenState));
    MemFill(&g_Direct3DState, 0, sizeof(g_Direct3DState));
    MemFill(g_Device3D, 0, sizeof(g_Device3D));
    MemFill(&g_GraphManager, 0, sizeof(g_GraphManager));
    MemFill(&g_Surface2DTable, 0, sizeof(g_Surface2DTable));
    g_DrawState.RestoreCallback = nullptr;
    g_DrawState.DrawTarget = -4;

    DisplayDriver& d = g_DisplayDriver;
    // A nonzero enumResult fails enumeration before any device is reported.
    d.EnumerateDevices = [](DisplayDeviceCallback cb, void* ctx) -> long {
        if (g_Fake.enumResult != 0) return g_Fake.enumResult;
        for (const auto& dev : g_Fake.displayDevices) cb(&dev, ctx);
        return 0;
    };
    d.CreateObject = [](void** o) -> long {
        Rec("CreateObject");
        *o = &g_Object;
        return 0;
    };
    d.InitializeObject = [](void*, const uint8_t* guid) -> long {
        if (guid == nullptr) {
            Rec("InitializeObject default");
        } else {
            // Only the first and last GUID bytes are recorded, in hex.
            Rec("InitializeObject %02x%02x", guid[0], guid[15]);
        }
        return 0;
    };
    d.ReleaseObject = [](void*) { Rec("ReleaseObject"); };
    d.SetCooperativeLevel = [](void*, void*, uint32_t f) -> long {
        Rec("SetCooperativeLevel %x", f);
        // With reenterRestore set, RestoreGraphicsSystem runs from inside this call, re-entering
        // the graphics code mid-setup.
        if (g_Fake.reenterRestore) RestoreGraphicsSystem();
        return 0;
    };
    d.SetDisplayMode = [](void*, int w, int h, int b, int r) -> long {
        char mode[64];
        snprintf(mode, sizeof(mode), "%dx%dx%d@%d", w, h, b, r);
        Rec("SetDisplayMode %s", mode);
        // An empty acceptedModes list accepts every mode. Otherwise the text must match exactly,
        // such as 640x480x16@60.
        if (g_Fake.acceptedModes.empty()) return 0;
        for (const auto& m : g_Fake.acceptedModes) {
            if (m == mode) return 0;
        }
        return -1;
    };
    d.RestoreDisplayMode = [](void*) -> long {
        Rec("RestoreDisplayMode");
        return 0;
    };
    d.GetDisplayMode = [](void*, PixelFormatDesc* f) -> long {
        *f = g_Fake.displayFormat;
        return 0;
    };
    d.CreateClipper = [](void*, void*, void** c) -> long {
        *c = &g_Clipper;
        return 0;
    };
    d.ReleaseClipper = [](void*) {};
    d.GetVerticalBlankStatus = [](void*, int* in) -> long {
        g_Fake.now += 1;  // every poll costs a millisecond of fake time
        *in = InBlank() ? 1 : 0;
        return 0;
    };
    // A zero scanPeriodMs pins the line at 100. Otherwise the line grows by 48 a millisecond and
    // restarts each period.
    d.GetScanLine = [](void*, uint32_t* line) -> long {
        const uint32_t period = static_cast<uint32_t>(g_Fake.scanPeriodMs);
        *line = period == 0 ? 100 : (g_Fake.now % period) * 48;
        return 0;
    };
    d.WaitForVerticalBlank = [](void*) -> long {
        Rec("WaitForVerticalBlank");
        return 0;
    };
    d.FlipToGDISurface = [](void*) -> long {
        Rec("FlipToGDISurface");
        return 0;
    };
    d.GetVideoMemory = [](void*, uint32_t* total, uint32_t* free) -> long {
        *total = 64u << 20;
        *free = 48u << 20;
        return 0;
    };
    // Without firstInterface the caps query fails. Otherwise only the two overlay stretch values
    // are written into caps, at their offsets.
    d.GetDriverCaps = [](void*, void* caps) -> long {
        if (!g_Fake.firstInterface) return -1;
        uint8_t* bytes = static_cast<uint8_t*>(caps);
        MemCopy(bytes + kCapsMinOverlayStretchOffset, &g_Fake.minOverlayStretch, 4);
        MemCopy(bytes + kCapsMaxOverlayStretchOffset, &g_Fake.maxOverlayStretch, 4);
        return 0;
    };
    d.GetDeviceIdentifier = [](void*, char* driver, char* description, uint32_t* high, uint32_t* low) -> long {
        StrCopy(driver, kDeviceTextSize, g_Fake.driverName.c_str());
        StrCopy(description, kDeviceTextSize, "Fake adapter");
        *high = 0x00040006;
        *low = 0x000A0B0C;
        return 0;
    };
    // The key is the FourCC, or the red mask when there is none. A key in overlaySystemMemory
    // marks the surface as in system memory. A key in overlayRefused fails the call, though a slot
    // is still used up.
    d.CreateOverlaySurface = [](void*, const PixelFormatDesc* f, void** s, int* inSystemMemory) -> long {
        Rec("CreateOverlaySurface %x %x", f->Flags, f->FourCC != 0 ? f->FourCC : f->RMask);
        const int index = g_NextSurface++ % 64;
        *s = &g_Surfaces[index];
        *inSystemMemory = 0;
        const uint32_t key = f->FourCC != 0 ? f->FourCC : f->RMask;
        for (uint32_t k : g_Fake.overlaySystemMemory) {
            if (k == key) *inSystemMemory = 1;
        }
        for (uint32_t k : g_Fake.overlayRefused) {
            if (k == key) return -1;
        }
        return 0;
    };
    d.ShiftKeyHeld = []() { return g_Fake.shiftHeld; };
    d.CreatePalette = [](void*, const uint8_t (*e)[4], void** p) -> long {
        Rec("CreatePalette %d,%d,%d %d,%d,%d", e[0][0], e[0][1], e[0][2], e[255][0], e[255][1], e[255][2]);
        *p = &g_Palette;
        return 0;
    };
    d.ReleasePalette = [](void*) { Rec("ReleasePalette"); };
    d.SetSurfacePalette = [](void* s, void*) -> long {
        Rec("SetPalette %s", SurfaceName(s));
        return 0;
    };
    d.SetAttachedPalette = [](void* s, void*) -> long {
        Rec("SetAttachedPalette %s", SurfaceName(s));
        return 0;
    };
    d.SetPaletteEntries = [](void*, const uint8_t (*e)[4]) -> long {
        Rec("SetPaletteEntries %d,%d,%d", e[1][0], e[1][1], e[1][2]);
        return 0;
    };
    d.GetPaletteEntries = [](void*, uint8_t (*)[4]) -> long {
        Rec("GetPaletteEntries");
        return 0;
    };
    // Only plain video and system surfaces get pixel memory, with bytes per pixel taken from the
    // display format: 2 at 16 bits, 4 at 32.
    d.CreateSurface = [](void*, int kind, int w, int h, void** s) -> long {
        Rec("CreateSurface %d %dx%d", kind, w, h);
        if (kind == SURFACE_PLAIN_VIDEO || kind == SURFACE_PLAIN_SYSTEM) {
            *s = NewMemorySurface(w, h, static_cast<int>(g_Fake.displayFormat.BitCount / 8),
                                  kind == SURFACE_PLAIN_VIDEO ? 1 : 0);
        } else {
            *s = &g_Surfaces[g_NextSurface++ % 64];
        }
        return 0;
    };
    // Bytes per pixel follow the requested format. kTextureSystemMemory in flags marks the texture
    // as not in video memory.
    d.CreateTextureSurface = [](void*, int w, int h, const PixelFormatDesc* f, uint32_t flags, void** s) -> long {
        Rec("CreateTexture %dx%d %u %x", w, h, f->BitCount, flags);
        *s = NewMemorySurface(w, h, static_cast<int>(f->BitCount / 8), (flags & kTextureSystemMemory) ? 0 : 1);
        return 0;
    };
    // On success pitch is the full row, width * bytes, and the pointer is moved to the rectangle's
    // top-left. A 16-wide 16-bit surface locked at (2, 3) gives pitch 32 and offset 3 * 32 + 2 * 2
    // = 100.
    d.LockRect = [](void* s, const RECT* r, int, void** pixels, int* pitch) -> long {
        if (const long failed = Failure("LockRect")) return failed;
        FakeSurfaceMemory* m = FakeSurfacePixels(s);
        if (m == nullptr) return -1;
        // A rectangle that is empty or reaches outside the surface is refused, as DirectDraw does.
        if (r != nullptr && (r->left < 0 || r->top < 0 || r->right > m->width || r->bottom > m->height ||
                             r->left >= r->right || r->top >= r->bottom)) {
            return -1;
        }
        *pitch = m->width * m->bytes;
        const int x = r != nullptr ? r->left : 0, y = r != nullptr ? r->top : 0;
        *pixels = m->pixels.data() + static_cast<size_t>(y) * *pitch + static_cast<size_t>(x) * m->bytes;
        return 0;
    };
    // Unlocking changes nothing and just answers the failure configured for it.
    d.UnlockRect = [](void*, const RECT*) -> long { return Failure("UnlockRect"); };
    d.BitmapToSurface = [](void*, int, int, void*, const RECT*) -> long { return -1; };
    d.GetBackBuffer = [](void*, void** b) -> long {
        Rec("GetBackBuffer");
        *b = &g_Surfaces[g_NextSurface++ % 64];
        return 0;
    };
    d.AttachSurface = [](void*, void*) -> long { return 0; };
    d.DetachSurface = [](void*, void*) -> long { return 0; };
    // Only memory surfaces are freed; for any other pointer the call is just recorded.
    d.ReleaseSurface = [](void* s) {
        Rec("ReleaseSurface");
        for (auto it = g_MemorySurfaces.begin(); it != g_MemorySurfaces.end(); ++it) {
            if (it->get() == s) {
                g_MemorySurfaces.erase(it);
                break;
            }
        }
    };
    d.SetSurfaceClipper = [](void*, void*) -> long { return 0; };
    d.SetSourceColorKey = [](void*, uint32_t) -> long { return 0; };
    d.ColorFill = [](void*, const RECT*, uint32_t v) -> long {
        Rec("ColorFill %x", v);
        return 0;
    };
    d.DepthFill = [](void*, const RECT*, uint32_t v) -> long {
        Rec("DepthFill %x", v);
        return 0;
    };
    // The call is recorded before any configured failure is answered, so failed attempts appear in
    // the log too.
    d.Blt = [](void* dst, const RECT* dr, void* src, const RECT* sr) -> long {
        Rec("Blt %s(%s) > %s(%s)", SurfaceName(src), RectText(sr).c_str(), SurfaceName(dst), RectText(dr).c_str());
        if (const long failed = Failure("Blt")) return failed;
        // Between two surfaces with memory the pixels move; the screen's own surfaces have none.
        if (FakeSurfacePixels(dst) != nullptr && FakeSurfacePixels(src) != nullptr) {
            return FakeBltPixels(dst, dr, src, sr);
        }
        return 0;
    };
    d.BltFast = [](void* dst, int x, int y, void* src, const RECT* sr, int) -> long {
        Rec("BltFast %s(%s) > %s(%d,%d)", SurfaceName(src), RectText(sr).c_str(), SurfaceName(dst), x, y);
        // Each BltFast costs 3 ms of fake time, even when made to fail.
        g_Fake.now += 3;
        if (const long failed = Failure("BltFast")) return failed;
        // Between two surfaces with memory the pixels move; the screen's own surfaces have none.
        if (FakeSurfacePixels(dst) != nullptr && FakeSurfacePixels(src) != nullptr) {
            return FakeCopyPixels(dst, x, y, src, sr);
        }
        return 0;
    };
    d.GdiBitBlt = [](void*, int, int, void*, const RECT*) -> long {
        Rec("GdiBitBlt");
        g_Fake.now += 3;
        return Failure("GdiBitBlt");
    };
    d.Flip = [](void*, uint32_t f) -> long {
        Rec("Flip %x", f);
        return 0;
    };
    // Surfaces listed in lostSurfaces report lost until Restore removes them.
    d.IsLost = [](void* s) -> long {
        for (void* l : g_Fake.lostSurfaces) {
            if (l == s) return kErrSurfaceLost;
        }
        return 0;
    };
    d.Restore = [](void* s) -> long {
        Rec("Restore %s", SurfaceName(s));
        std::erase(g_Fake.lostSurfaces, s);
        return 0;
    };
    // Surfaces without memory, such as the screen's, count as in video memory.
    d.IsInVideoMemory = [](void* s) {
        const FakeSurfaceMemory* m = FakeSurfacePixels(s);
        return m != nullptr ? m->inVideoMemory : 1;
    };
    // Lock always fails. GetSurfaceDC never yields a DC and answers its configured failure or -1.
    d.Lock = [](void*, void**, int*) -> long { return -1; };
    d.GetSurfaceDC = [](void*, void** dc) -> long {
        *dc = nullptr;
        const long r = Failure("GetSurfaceDC");
        return r != 0 ? r : -1;
    };
    d.Unlock = [](void*) -> long { return 0; };
    d.ChangeDisplaySettings = [](int w, int h, int b, int r, int fullScreen) -> long {
        char mode[64];
        snprintf(mode, sizeof(mode), "%dx%dx%d@%d", w, h, b, r);
        Rec("ChangeDisplaySettings %s f%d", mode, fullScreen);
        if (g_Fake.acceptedModes.empty()) return 0;
        for (const auto& m : g_Fake.acceptedModes) {
            if (m == mode) return 0;
        }
        return -1;
    };
    d.ResetDisplaySettings = []() -> long {
        Rec("ResetDisplaySettings");
        return 0;
    };
    d.GetDesktopDepth = []() { return g_Fake.desktopDepth; };
    d.GetDriverRefreshRate = [](void*) { return 60; };
    d.GetScreenLines = []() { return 768; };
    d.PresentDib = [](void*, const DibPicture*, const RECT* dst, const RECT* src) {
        Rec("PresentDib (%s) < (%s)", RectText(dst).c_str(), RectText(src).c_str());
        return 0;
    };
    d.CaptureWindowDib = [](void*, int width, int height, uint32_t* pixels) {
        Rec("CaptureWindowDib %dx%d", width, height);
        if (Failure("CaptureWindowDib") != 0) return -1;
        // The window shows the colour (0x21, 0x82, 0xC6) everywhere.
        for (int i = 0; i < width * height; ++i) pixels[i] = 0x2182C6;
        return 0;
    };
    // The procedure is only stored in g_Fake.timerProc; nothing here schedules or calls it.
    d.SetWindowTimer = [](void*, uint32_t id, uint32_t ms, void (*proc)()) -> long {
        Rec("SetTimer %x %u", id, ms);
        g_Fake.timerProc = proc;
        return 0;
    };
    d.KillWindowTimer = [](void*, uint32_t id) -> long {
        Rec("KillTimer %x", id);
        return 0;
    };
    // Sleep advances fake time by ms instead of waiting.
    d.Sleep = [](int ms) {
        Rec("Sleep %d", ms);
        g_Fake.now += static_cast<uint32_t>(ms);
    };
    d.MilliCount = []() { return g_Fake.now; };
    // Derived from milliseconds, so it moves only in steps of 1000.
    d.MicroCount = []() -> int64_t { return static_cast<int64_t>(g_Fake.now) * 1000; };

    // A 640 x 480 window on a 1024 x 768 desktop that is always active; no system service is asked.
    GraphicsSystemLink& s = g_GraphicsSystemLink;
    s.MainWindow = []() -> void* { return nullptr; };
    s.WindowMode = []() { return g_Fake.windowMode; };
    s.IsActive = []() { return 1; };
    s.DesktopSize = [](int* w, int* h) {
        *w = 1024;
        *h = 768;
    };
    s.OsVersionCode = []() { return g_Fake.osVersionCode; };
    s.FpuPreserve = []() { return 0; };
    s.BackgroundColor = []() -> uint32_t { return 0; };
    s.NoGraphics = []() { return 0; };
    s.LibraryStarting = []() { return 1; };
    s.PumpMessages = []() { return 0; };
    s.WaitWhileInactive = []() {};
    s.ApplyWindowStyle = []() {};
    s.ClientScreenRect = [](RECT* r) { *r = g_Fake.clientRect; };
    s.WindowScale = []() { return g_Fake.windowScale; };
    s.WindowRegionSet = []() { return 0; };
    s.MenuInUse = []() { return g_Fake.menuInUse; };
    s.EndInput = []() {};
    s.ScreenLogDrawFlag = []() { return 0; };
    s.DrawScreenLog = []() {};
    s.InitScreenLog = []() { Rec("InitScreenLog"); };
    // A null driver or description is stored as (kept).
    s.StoreVideoCardInfo = [](const char* driver, const char* description, uint32_t total, uint32_t free) {
        g_Fake.storedDriver = driver != nullptr ? driver : "(kept)";
        g_Fake.storedDescription = description != nullptr ? description : "(kept)";
        g_Fake.storedTotal = total;
        g_Fake.storedFree = free;
    };

    D3DDriver& t = g_D3DDriver;
    t.QueryDirect3D = [](void*, void** o) -> long {
        *o = &g_Direct3D;
        return 0;
    };
    t.ReleaseDirect3D = [](void*) { RecD3D("ReleaseDirect3D"); };
    // Device and format enumerations stop as soon as a callback returns false.
    t.EnumDevices = [](void*, Device3DEnumCallback cb, void* ctx) -> long {
        for (const auto& dev : g_FakeD3D.devices) {
            if (!cb(&dev, ctx)) break;
        }
        return 0;
    };
    t.EnumZBufferFormats = [](void*, PixelFormatEnumCallback cb, void* ctx) -> long {
        for (const auto& f : g_FakeD3D.zFormats) {
            if (!cb(&f, ctx)) break;
        }
        return 0;
    };
    t.CreateDevice = [](void*, const uint8_t*, void*, void** o) -> long {
        RecD3D("CreateDevice");
        *o = &g_Device;
        return 0;
    };
    t.ReleaseDevice = [](void*) { RecD3D("ReleaseDevice"); };
    t.EnumTextureFormats = [](void*, PixelFormatEnumCallback cb, void* ctx) -> long {
        for (const auto& f : g_FakeD3D.textureFormats) {
            if (!cb(&f, ctx)) break;
        }
        return 0;
    };
    t.SetRenderTarget = [](void*, void* s) -> long {
        return s != nullptr && s == g_FakeD3D.refusedTarget ? static_cast<long>(0x88760096) : 0;  // invalid caps
    };
    // With refuseCalls set, render states, lights and materials are still recorded but answered
    // with -1.
    t.SetRenderState = [](void*, int state, uint32_t v) -> long {
        RecD3D("RS %d %x", state, v);
        return g_FakeD3D.refuseCalls ? -1 : 0;
    };
    t.SetTextureStageState = [](void*, int stage, int type, uint32_t v) -> long {
        RecD3D("TSS %d %d %d", stage, type, static_cast<int>(v));
        return 0;
    };
    t.SetTexture = [](void*, int stage, void* texture) -> long {
        // A texture set after ReleaseSurface freed its memory is counted in releasedTextures.
        RecD3D("TEX %d", stage);
        // Every texture of the fake has memory behind it while it lives.
        if (texture != nullptr && FakeSurfacePixels(texture) == nullptr) ++g_FakeD3D.releasedTextures;
        return 0;
    };
    t.BeginScene = [](void*) -> long { return 0; };
    t.EndScene = [](void*) -> long { return 0; };
    t.SetViewport = [](void*, int, int, int, int, float, float) -> long { return 0; };
    t.SetTransform = [](void*, int, const Matrix4*) -> long { return 0; };
    t.ClearTarget = [](void*, uint32_t) -> long { return 0; };
    t.SetLight = [](void*, int index, const Light3DRecord* l) -> long {
        RecD3D("LIGHT %d type %d dir %.3f,%.3f,%.3f", index, l->Type, l->Direction[0], l->Direction[1], l->Direction[2]);
        return g_FakeD3D.refuseCalls ? -1 : 0;
    };
    t.LightEnable = [](void*, int index, int enable) -> long {
        RecD3D("LIGHTENABLE %d %d", index, enable);
        return g_FakeD3D.refuseCalls ? -1 : 0;
    };
    t.SetMaterial = [](void*, const Material3DRecord* m) -> long {
        RecD3D("MATERIAL %.2f %.2f", m->Diffuse[0], m->Power);
        return g_FakeD3D.refuseCalls ? -1 : 0;
    };
    t.LoadTexture = [](void*, void*, int, int, void*, const RECT*) -> long { return -1; };
    // Vertices are copied so tests can inspect them after the call. The vertex size comes from the
    // format: 20 bytes for 0x44, 28 for 0x144 and 40 for any other.
    t.DrawPrimitive = [](void*, int type, uint32_t format, const void* vertices, int count) -> long {
        RecD3D("DRAW %d %x %d", type, format, count);
        FakeDraw d;
        d.type = type;
        d.format = format;
        d.count = count;
        const int size = format == 0x44 ? 20 : (format == 0x144 ? 28 : 40);
        const auto* b = static_cast<const uint8_t*>(vertices);
        d.bytes.assign(b, b + count * size);
        g_FakeD3D.draws.push_back(d);
        return 0;
    };
    // Indexed draws copy vertices at 28 bytes each whatever the format, along with every index.
    t.DrawIndexedPrimitive = [](void*, int type, uint32_t format, const void* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount) -> long {
        RecD3D("DRAWINDEXED %d %x %d %d", type, format, vertexCount, indexCount);
        FakeDraw d;
        d.type = type;
        d.format = format;
        d.count = vertexCount;
        const auto* b = static_cast<const uint8_t*>(vertices);
        d.bytes.assign(b, b + vertexCount * 28);
        d.indices.assign(indices, indices + indexCount);
        g_FakeD3D.draws.push_back(d);
        return 0;
    };
}

namespace {
std::string g_CapturedLog;
}  // namespace

// Runs action with debug output gathered into a string. Afterward the sink is null whatever was
// set before; only UserWindowFlag is put back.
std::string CaptureLog(void (*action)()) {
    g_CapturedLog.clear();
    const int userWindow = g_Log.UserWindowFlag;
    g_Log.UserWindowFlag = 1;  // log pieces go to the debugger output only
    SetDebugOutputSink([](const char* text) { g_CapturedLog += text; });
    action();
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = userWindow;
    return g_CapturedLog;
}
