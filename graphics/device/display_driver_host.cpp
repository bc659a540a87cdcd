// Host build: there is no display; every device call fails and the clock is the system's.
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "graphics/device/display_driver.h"

// Fills every slot of the display driver table for a machine with no display. Each device call
// fails with -1 and never writes its output pointers. The release calls do nothing. The queries
// return fixed values. Only the sleep and the two clocks do real work.
DisplayDriver MakePlatformDisplayDriver() {
    DisplayDriver d{};
    // Reports kEnumNoLibrary and never calls the callback, so callers react as they would when the
    // display library cannot be loaded.
    d.EnumerateDevices = [](DisplayDeviceCallback, void*) -> long { return kEnumNoLibrary; };
    // Fails without writing *out, so a caller must check the result before using the object
    // pointer.
    d.CreateObject = [](void**) -> long { return -1; };
    d.InitializeObject = [](void*, const uint8_t*) -> long { return -1; };
    // Releasing does nothing, because no object is ever created here.
    d.ReleaseObject = [](void*) {};
    d.SetCooperativeLevel = [](void*, void*, uint32_t) -> long { return -1; };
    d.SetDisplayMode = [](void*, int, int, int, int) -> long { return -1; };
    d.RestoreDisplayMode = [](void*) -> long { return -1; };
    d.GetDisplayMode = [](void*, PixelFormatDesc*) -> long { return -1; };
    d.CreateClipper = [](void*, void*, void**) -> long { return -1; };
    d.ReleaseClipper = [](void*) {};
    d.GetVerticalBlankStatus = [](void*, int*) -> long { return -1; };
    d.GetScanLine = [](void*, uint32_t*) -> long { return -1; };
    d.WaitForVerticalBlank = [](void*) -> long { return -1; };
    d.FlipToGDISurface = [](void*) -> long { return -1; };
    d.GetVideoMemory = [](void*, uint32_t*, uint32_t*) -> long { return -1; };
    d.GetDriverCaps = [](void*, void*) -> long { return -1; };
    d.GetDeviceIdentifier = [](void*, char*, char*, uint32_t*, uint32_t*) -> long { return -1; };
    d.CreateOverlaySurface = [](void*, const PixelFormatDesc*, void**, int*) -> long { return -1; };
    // The shift key always reads as not held.
    d.ShiftKeyHeld = []() { return 0; };
    d.CreatePalette = [](void*, const uint8_t (*)[4], void**) -> long { return -1; };
    d.ReleasePalette = [](void*) {};
    d.SetSurfacePalette = [](void*, void*) -> long { return -1; };
    d.SetAttachedPalette = [](void*, void*) -> long { return -1; };
    d.SetPaletteEntries = [](void*, const uint8_t (*)[4]) -> long { return -1; };
    d.GetPaletteEntries = [](void*, uint8_t (*)[4]) -> long { return -1; };
    d.CreateSurface = [](void*, int, int, int, void**) -> long { return -1; };
    d.GetBackBuffer = [](void*, void**) -> long { return -1; };
    d.AttachSurface = [](void*, void*) -> long { return -1; };
    d.DetachSurface = [](void*, void*) -> long { return -1; };
    d.ReleaseSurface = [](void*) {};
    d.SetSurfaceClipper = [](void*, void*) -> long { return -1; };
    d.SetSourceColorKey = [](void*, uint32_t) -> long { return -1; };
    d.ColorFill = [](void*, const RECT*, uint32_t) -> long { return -1; };
    d.DepthFill = [](void*, const RECT*, uint32_t) -> long { return -1; };
    d.Blt = [](void*, const RECT*, void*, const RECT*) -> long { return -1; };
    d.BltFast = [](void*, int, int, void*, const RECT*, int) -> long { return -1; };
    d.GdiBitBlt = [](void*, int, int, void*, const RECT*) -> long { return -1; };
    d.Flip = [](void*, uint32_t) -> long { return -1; };
    // Returns 0, not -1, so a caller that checks whether a surface is lost sees it as present
    // rather than lost.
    d.IsLost = [](void*) -> long { return 0; };
    d.Restore = [](void*) -> long { return -1; };
    // Reports that no surface is in video memory.
    d.IsInVideoMemory = [](void*) { return 0; };
    d.Lock = [](void*, void**, int*) -> long { return -1; };
    d.Unlock = [](void*) -> long { return -1; };
    d.CreateTextureSurface = [](void*, int, int, const PixelFormatDesc*, uint32_t, void**) -> long { return -1; };
    d.LockRect = [](void*, const RECT*, int, void**, int*) -> long { return -1; };
    d.UnlockRect = [](void*, const RECT*) -> long { return -1; };
    d.BitmapToSurface = [](void*, int, int, void*, const RECT*) -> long { return -1; };
    d.GetSurfaceDC = [](void*, void**) -> long { return -1; };
    d.ReleaseSurfaceDC = [](void*, void*) -> long { return -1; };
    d.BitBltDC = [](void*, int, int, int, int, void*, int, int) -> long { return -1; };
    d.ChangeDisplaySettings = [](int, int, int, int, int) -> long { return -1; };
    // Restoring the display settings reports success, since nothing was ever changed.
    d.ResetDisplaySettings = []() -> long { return 0; };
    // Fixed answers stand in for screen queries: a 32-bit desktop, 60 Hz and 768 screen lines.
    d.GetDesktopDepth = []() { return 32; };
    d.GetDriverRefreshRate = [](void*) { return 60; };
    d.GetScreenLines = []() { return 768; };
    // Fails with -1, while the Windows version returns 0 even when it draws nothing.
    d.PresentDib = [](void*, const DibPicture*, const RECT*, const RECT*) { return -1; };
    d.CaptureWindowDib = [](void*, int, int, uint32_t*) { return -1; };
    d.SetWindowTimer = [](void*, uint32_t, uint32_t, void (*)()) -> long { return -1; };
    d.KillWindowTimer = [](void*, uint32_t) -> long { return -1; };
    // Real sleep, so timing loops still pace themselves on the host.
    d.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    d.MilliCount = []() { return GetMilliCount(); };
    // Microseconds since the steady clock's epoch. That epoch is unspecified, so only differences
    // between two readings mean anything, and the value shares no base with MilliCount.
    d.MicroCount = []() -> int64_t {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    return d;
}
