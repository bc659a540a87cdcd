// A second copy of a program built on the library: it starts the library with the window title
// given on its command line (the test program's). Exit code 3 when start-up is refused, 0 when it ran.
#include <windows.h>

#include "api/api_system.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    ChangeWindowMode(1);
    SetWindowTitle(commandLine);
    g_SystemState.NoGraphicsFlag = 1;
    g_SystemState.NoInputFlag = 1;
    if (Api_InitLibrary() == -1) return g_SystemState.QuitFlag == 1 ? 3 : 4;
    Api_EndLibrary();
    return 0;
}
