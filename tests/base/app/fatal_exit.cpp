// A program that starts the library with the window title given on its command line and then ends
// through FatalErrorExit, as the library does after a failure it cannot continue from.
#include <windows.h>

#include "api/api_system.h"
#include "base/log.h"
#include "base/system_state.h"
#include "base/app/winstate.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    ChangeWindowMode(1);
    SetWindowTitle(commandLine);
    g_SystemState.NoGraphicsFlag = 1;
    g_SystemState.NoInputFlag = 1;
    g_SystemState.RunWhileInactiveFlag = 1;
    if (Api_InitLibrary() == -1) return 4;
    FatalErrorExit("続行できない失敗のテスト");
}
