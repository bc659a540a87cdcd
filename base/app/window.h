// The main window: start and end of the window system (InitializeWindow, TerminateWindow) and the
// window procedure. Works on SystemState. Called by library start-up and shut-down; the procedure
// runs inside the message pump.
#pragma once

#include <windows.h>

int InitializeWindow();
int TerminateWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Private messages of the window procedure.
constexpr UINT kMsgF10KeyNotify = 0x46F;
constexpr UINT kMsgKeyNotify = 0x470;
// The sockets' event message, kMsgSocketEvent, is net's own (net/netsocket.h).

#include "base/window_rules.h"
