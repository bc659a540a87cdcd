// What the graphics components read of the window and system services: the main window, window
// mode, activity, desktop, operating-system code, settings, the message pump. All of it goes through
// the table g_GraphicsSystemLink so that the screen logic runs against fakes in tests. The default
// table forwards to the window and system services: the shell makes it in the Windows build
// (base/app/graphics_link_win32.cpp), gfx_system_host.cpp on the host.
#pragma once

#include <cstdint>

#include "base/wintypes.h"

struct GraphicsSystemLink {
    void* (*MainWindow)();
    int (*WindowMode)();  // 1 window mode, 0 full screen
    int (*IsActive)();
    void (*DesktopSize)(int* width, int* height);
    int (*OsVersionCode)();
    int (*FpuPreserve)();
    uint32_t (*BackgroundColor)();  // 0x00RRGGBB
    int (*NoGraphics)();
    int (*LibraryStarting)();  // start-up running or done
    int (*PumpMessages)();     // non-zero: quitting
    void (*WaitWhileInactive)();
    void (*ApplyWindowStyle)();
    void (*ClientScreenRect)(RECT* rect);
    double (*WindowScale)();
    int (*WindowRegionSet)();
    int (*MenuInUse)();
    void (*EndInput)();  // input devices start again on their next query
    // The on-screen log that presenting draws over the screen while its draw flag is set.
    int (*ScreenLogDrawFlag)();
    void (*DrawScreenLog)();
    void (*InitScreenLog)();  // started again after every mode change (a started log stays as it is)
    // The video-card part of the system report: driver name, description (null: left as they are)
    // and video memory.
    void (*StoreVideoCardInfo)(const char* driver, const char* description, uint32_t total, uint32_t free);
    int (*QuitFlag)();  // non-zero once the program is ending
    // The draw area as the program asked for it, which the window code applies again after a move.
    void (*StoreRequestedDrawArea)(int left, int top, int right, int bottom);
};

extern GraphicsSystemLink g_GraphicsSystemLink;
GraphicsSystemLink MakeDefaultGraphicsSystemLink();

// The window DirectDraw takes its cooperative level for (set by StartGraphicsDevice; the system's
// main window when not set).
void SetGraphicsWindow(void* window);
void* GetGraphicsWindow();
