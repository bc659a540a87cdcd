// A program that starts the library with the window title given on its command line and then ends
// through FatalErrorExit, as the library does after a failure it cannot continue from. With
// "shutdown" after the title, the failure comes during Api_EndLibrary instead, while the window is
// being destroyed; with "keyinput", inside the pump as the key-input editor runs, where the pump is
// guarded against re-entry.
#include <windows.h>

#include <cstring>

#include "api/api_system.h"
#include "base/log.h"
#include "base/system_state.h"
#include "base/app/winstate.h"

namespace {

LRESULT CALLBACK FailWhileDestroyed(HWND, UINT message, WPARAM, LPARAM) {
    static int failed = 0;
    if (message == WM_DESTROY && g_SystemState.EndState == 1 && !failed) {
        failed = 1;
        FatalErrorExit("終了処理中の続行できない失敗のテスト");
    }
    return 0;
}

void FailInKeyInput(const char* poller) {
    if (std::strcmp(poller, "ProcessKeyInput") == 0) FatalErrorExit("キー入力中の続行できない失敗のテスト");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    char* mode = std::strchr(commandLine, ' ');
    if (mode) *mode++ = '\0';
    ChangeWindowMode(1);
    SetWindowTitle(commandLine);
    g_SystemState.NoGraphicsFlag = 1;
    g_SystemState.NoInputFlag = 1;
    g_SystemState.RunWhileInactiveFlag = 1;
    if (Api_InitLibrary() == -1) return 4;
    if (mode && std::strcmp(mode, "shutdown") == 0) {
        g_SystemState.WindowMessageHook = FailWhileDestroyed;
        Api_EndLibrary();
        return 5;
    }
    if (mode && std::strcmp(mode, "keyinput") == 0) {
        SetPumpPollerHook(FailInKeyInput);
        Api_PumpMainMessages();
        return 6;
    }
    FatalErrorExit("続行できない失敗のテスト");
}
