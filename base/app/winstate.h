// The message pump and the window state: PumpMainMessages, the wait while inactive, the switch
// between window mode and full screen, placing and sizing of the main window, and the getters and
// setters of the window fields of SystemState. Called by the game (through the Api_ layer), by
// drawing and input code (WaitWhileInactive, getters) and by start-up.
#pragma once

#include <windows.h>

struct StreamFuncs;

int PumpMainMessages();
// 1 while the key-input editor runs inside the pump: the pump then returns 0 at once and serves no
// message.
int IsPumpGuarded();
// The same under the library lock, for callers outside the library (the game, the wait for input).
int PumpMainMessagesLocked();
int WaitWhileInactive();
int ChangeWindowMode(int flag);
int SetWindowModeFlag(int flag);
int ApplyWindowStyle();
int SetWindowStyleIndex(int index);
int FitWindowToScreen();
int OnWindowMoved(LPARAM lParam);
int SetForegroundAndTopmost(HWND window, int flag);
int SetWindowTitle(const char* text);
int SetRunWhileInactive(int flag);
int SetWindowIconResource(int resourceId);
int IsVSyncWaitAllowed();

int GetQuitFlag();
int IsWindowActive();
int IsWindowActiveForInput();
HWND GetMainWindow();
int GetWindowedFlag();
int GetMouseVisibleFlag();
int IsMmxAvailable();
int IsClosePosted();
int IsWindowRegionSet();
double GetWindowScale();
int GetClientScreenRect(RECT* out);
// Colour depth of the desktop: planes times bits per pixel of the screen device context. A test may
// install a query of its own in front of the system's (null puts the system's back).
int QueryDesktopDepth();
void SetDesktopDepthQuery(int (*query)());
int GetDesktopMode(int* width, int* height, int* bits);
const StreamFuncs* GetFileStreamFuncs();
const StreamFuncs* GetMemStreamFuncs();

// The style-table row of index for the current settings: window style and extended style for window
// mode (with the maximize box, visible and sizing-border additions) or the full-screen pair; both
// keep accepting dropped files while that is on.
void GetWindowStyles(int windowMode, DWORD* style, DWORD* exStyle);

// The pollers the pump runs on every call, in order; tests watch them through this hook, which sees
// each poller as it is about to run (the key-input editor with the pump guarded).
typedef void (*PumpPollerHook)(const char* name);
void SetPumpPollerHook(PumpPollerHook hook);

// The longest ChangeWindowMode waits for the display change it caused (milliseconds).
constexpr unsigned kModeChangeWaitMs = 3000;
