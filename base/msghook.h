// The system-keys message hook on the NT family: its DLL (built beside the library and carried in
// the program as bytes) is written to HookDllPath, loaded while the window is active, and removed
// again. Works on the hook fields of SystemState. Called by the window procedure's activation
// handling and by TerminateWindow.
#pragma once

#include <windows.h>

#include <cstddef>

// The DLL's bytes (generated at build time from the qv_msghook target).
extern const unsigned char kMessageHookDll[];
extern const std::size_t kMessageHookDllSize;

// Writes the DLL when this program has not yet written it, loads it and hooks the window's
// messages through its "SetMSGHookDll"; 0, or -1 when the DLL could not be written or loaded. A file
// that already stands at the path is never loaded: the DLL is written with a create-new open.
int InstallMessageHook(HWND window);
// Removes the hook and frees the DLL; 0.
int RemoveMessageHook();
// RemoveMessageHook, then deletes the DLL file when this program wrote it; 0.
int DeleteMessageHookDll();
