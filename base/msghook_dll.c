/* The message-hook library of the system-keys setting: a small DLL of its own, because the system
 * calls a hook procedure in the module that installed it. The program carries it as bytes
 * (msghook.cpp writes it out, loads it and calls SetMSGHookDll while its window is active).
 * While the hook is in place, the key messages of the Windows keys and of the application key
 * become WM_NULL before the window sees them. */
#include <windows.h>

static HINSTANCE g_Instance;
static HHOOK g_Hook;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) g_Instance = instance;
    return TRUE;
}

static int IsSystemKeyMessage(const MSG* m) {
    switch (m->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return m->wParam == VK_LWIN || m->wParam == VK_RWIN || m->wParam == VK_APPS;
    default:
        return 0;
    }
}

static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        MSG* m = (MSG*)lParam;
        if (IsSystemKeyMessage(m)) m->message = WM_NULL;
    }
    return CallNextHookEx(g_Hook, code, wParam, lParam);
}

/* Hooks the messages of the window's thread; returns the hook handle, null on failure. Exported
 * undecorated (the caller looks it up by this name). */
__declspec(dllexport) HHOOK SetMSGHookDll(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, NULL);
    if (thread == 0) return NULL;
    g_Hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, g_Instance, thread);
    return g_Hook;
}
