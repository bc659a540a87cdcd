// The system-keys message hook; see msghook.h.
#include "base/msghook.h"

#include "base/strutil.h"
#include "base/system_state.h"

namespace {

// A per-process name in the temporary folder, so that two copies of a program never share it.
void ChooseDllPath(char (&path)[260]) {
    // GetTempPathA returns 0 on failure and the needed size when the folder does not fit. In
    // either case the current directory is used instead, so the path is still well formed.
    char folder[MAX_PATH] = "";
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) StrCopy(folder, ".\\");
    FormatString(path, "%sQvMsgHook%lu.dll", folder, static_cast<unsigned long>(GetCurrentProcessId()));
}

bool WriteDll(const char* path) {
    // CREATE_NEW fails when anything already stands at the path, so an existing file is never
    // overwritten and then loaded. Sharing 0 keeps others from opening it while it is written.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, kMessageHookDll, static_cast<DWORD>(kMessageHookDllSize), &written, nullptr);
    CloseHandle(file);
    if (ok && written == kMessageHookDllSize) return true;
    // A failed or short write removes the partial file, so a later call can create it afresh at
    // the same path.
    DeleteFileA(path);
    return false;
}

}  // namespace

int InstallMessageHook(HWND window) {
    SystemState& s = g_SystemState;
    if (s.MessageHook != nullptr) return 0;
    // The file is written once per run, and a later install after RemoveMessageHook only reloads
    // it. The path is chosen once and kept in the state, so DeleteMessageHookDll removes the same
    // file.
    if (!s.HookDllWrittenFlag) {
        if (s.HookDllPath[0] == '\0') ChooseDllPath(s.HookDllPath);
        if (!WriteDll(s.HookDllPath)) return -1;
        s.HookDllWrittenFlag = 1;
    }
    s.HookDllModule = LoadLibraryA(s.HookDllPath);
    if (s.HookDllModule == nullptr) return -1;
    typedef HHOOK (*SetHookFunction)(HWND);
    const auto setHook =
        reinterpret_cast<SetHookFunction>(reinterpret_cast<void*>(GetProcAddress(s.HookDllModule, "SetMSGHookDll")));
    if (setHook != nullptr) s.MessageHook = setHook(window);
    // This check covers a missing export as well as a failed hook. The module is freed, but the
    // written file stays for the next attempt.
    if (s.MessageHook == nullptr) {
        FreeLibrary(s.HookDllModule);
        s.HookDllModule = nullptr;
        return -1;
    }
    return 0;
}

int RemoveMessageHook() {
    SystemState& s = g_SystemState;
    if (s.MessageHook != nullptr) UnhookWindowsHookEx(s.MessageHook);
    s.MessageHook = nullptr;
    if (s.HookDllModule != nullptr) FreeLibrary(s.HookDllModule);
    s.HookDllModule = nullptr;
    return 0;
}

int DeleteMessageHookDll() {
    SystemState& s = g_SystemState;
    RemoveMessageHook();
    // The file is deleted only when this run wrote it, and only after the hook and module are
    // released. Clearing the flag lets a later install write it again.
    if (s.HookDllWrittenFlag) {
        DeleteFileA(s.HookDllPath);
        s.HookDllWrittenFlag = 0;
    }
    return 0;
}
