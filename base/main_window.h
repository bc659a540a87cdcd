// What the subsystems' Windows platform files need of the main window: its handle, the message pump,
// the wait while the window is inactive, its client rectangle and mouse position, and the clipboard
// text, which is opened for the window. The window and its pump belong to the application shell
// (base/app), which sits above those subsystems; it defines g_MainWindowCalls with its own functions,
// so that input and sound reach the window through this record and include nothing of the shell.
#pragma once

#include <cstddef>

#include "base/wintypes.h"

struct MainWindowCalls {
    HWND (*MainWindow)();
    int (*PumpMessages)();
    int (*WaitWhileInactive)();
    int (*IsActiveForInput)();
    int (*ClientScreenRect)(RECT* out);
    int (*MouseClientPoint)(int* x, int* y);
    int (*GetClipboardText)(char* buffer, size_t bufferSize);
    int (*SetClipboardText)(const char* text);
};

// Constant-initialised by the shell, so it is complete before any start-up code runs.
extern const MainWindowCalls g_MainWindowCalls;
