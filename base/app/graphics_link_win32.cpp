// Windows build: the graphics system's link to the shell. The graphics system reaches the main window,
// the system record and the on-screen log only through this record, which the shell fills here.
#include <windows.h>

#include "base/app/screenlog.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/device/gfx_system.h"

// Input services (input/): ends the input devices.
int EndInputSystem();

// Builds the link by value; each member is a captureless lambda that reads the shell's state at
// call time, so the graphics system sees later changes to SystemState or the window rather than
// values taken here. Members not set below stay value-initialised by link{}.
GraphicsSystemLink MakeDefaultGraphicsSystemLink() {
    GraphicsSystemLink link{};
    link.MainWindow = []() -> void* { return GetMainWindow(); };
    link.WindowMode = []() { return GetWindowedFlag(); };
    link.IsActive = []() { return IsWindowActive(); };
    // The desktop's colour depth is read into a local and dropped; only width and height reach the
    // caller.
    link.DesktopSize = [](int* w, int* h) {
        int bits = 0;
        GetDesktopMode(w, h, &bits);
    };
    link.OsVersionCode = []() { return g_SystemState.OsVersionCode; };
    link.FpuPreserve = []() { return g_SystemState.FpuPreserveFlag; };
    // Packs the background as 0x00RRGGBB, each channel masked to its low 8 bits; e.g. red 255,
    // green 128, blue 0 gives 0x00FF8000. With BackgroundColorFlag clear the result is 0, the same
    // value as black.
    link.BackgroundColor = []() -> uint32_t {
        const SystemState& s = g_SystemState;
        if (!s.BackgroundColorFlag) return 0;
        return (static_cast<uint32_t>(s.BackgroundRed & 0xFF) << 16) |
               (static_cast<uint32_t>(s.BackgroundGreen & 0xFF) << 8) | static_cast<uint32_t>(s.BackgroundBlue & 0xFF);
    };
    link.NoGraphics = []() { return g_SystemState.NoGraphicsFlag; };
    // Reports 1 both while InitLibrary runs and after it has finished, so this member does not
    // tell the two apart.
    link.LibraryStarting = []() { return g_SystemState.InitialisingFlag || g_SystemState.InitialisedFlag ? 1 : 0; };
    link.PumpMessages = []() { return PumpMainMessages(); };
    link.WaitWhileInactive = []() { WaitWhileInactive(); };
    link.ApplyWindowStyle = []() { ApplyWindowStyle(); };
    link.ClientScreenRect = [](RECT* r) { GetClientScreenRect(r); };
    link.WindowScale = []() { return GetWindowScale(); };
    link.WindowRegionSet = []() { return IsWindowRegionSet(); };
    link.MenuInUse = []() { return g_SystemState.Menu.MenuUseFlag; };
    link.EndInput = []() { EndInputSystem(); };
    link.ScreenLogDrawFlag = []() { return GetScreenLogDrawFlag(); };
    link.DrawScreenLog = []() { DrawScreenLog(); };
    link.InitScreenLog = []() { InitScreenLog(); };
    // A null driver or description leaves the stored text unchanged; the two memory sizes are
    // stored whatever their values.
    link.StoreVideoCardInfo = [](const char* driver, const char* description, uint32_t total, uint32_t free) {
        if (driver != nullptr) StrCopy(g_SystemState.DisplayDriverName, driver);
        if (description != nullptr) StrCopy(g_SystemState.DisplayDriverDescription, description);
        g_SystemState.VideoMemoryTotal = total;
        g_SystemState.VideoMemoryFree = free;
    };
    link.QuitFlag = []() { return GetQuitFlag(); };
    link.StoreRequestedDrawArea = [](int left, int top, int right, int bottom) {
        g_SystemState.DrawAreaCopy = RECT{left, top, right, bottom};
    };
    return link;
}
