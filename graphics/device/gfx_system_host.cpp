// Host build: no window system. The link answers as a 640 x 480 window on a 1024 x 768 desktop that
// is always active; tests replace the entries they care about.
#include "graphics/device/gfx_system.h"

GraphicsSystemLink MakeDefaultGraphicsSystemLink() {
    GraphicsSystemLink link{};
    link.MainWindow = []() -> void* { return nullptr; };
    link.WindowMode = []() { return 1; };
    link.IsActive = []() { return 1; };
    link.DesktopSize = [](int* w, int* h) {
        *w = 1024;
        *h = 768;
    };
    link.OsVersionCode = []() { return 0x106; };
    link.FpuPreserve = []() { return 0; };
    link.BackgroundColor = []() -> uint32_t { return 0; };
    link.NoGraphics = []() { return 0; };
    link.LibraryStarting = []() { return 1; };
    link.PumpMessages = []() { return 0; };
    link.WaitWhileInactive = []() {};
    link.ApplyWindowStyle = []() {};
    link.ClientScreenRect = [](RECT* r) { *r = RECT{0, 0, 640, 480}; };
    link.WindowScale = []() { return 1.0; };
    link.WindowRegionSet = []() { return 0; };
    link.MenuInUse = []() { return 0; };
    link.EndInput = []() {};
    link.ScreenLogDrawFlag = []() { return 0; };
    link.DrawScreenLog = []() {};
    link.InitScreenLog = []() {};
    link.StoreVideoCardInfo = [](const char*, const char*, uint32_t, uint32_t) {};
    link.QuitFlag = []() { return 0; };
    link.StoreRequestedDrawArea = [](int, int, int, int) {};
    return link;
}
