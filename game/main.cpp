// Nolvy: the start-up code. WinMain hands over to GameMain, whose result is the exit code.
// Until the game itself is built, GameMain starts the library, keeps its window running until it
// is closed (or Esc is pressed), and ends the library so that its log is complete.
#include <windows.h>

#include "api/api_system.h"

static int GameMain() {
    Api_ChangeWindowMode(1);
    Api_SetWindowTitle("Nolvy");
    if (Api_InitLibrary() == -1) return -1;
    while (Api_PumpMainMessages() == 0) {
        if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) break;
        Sleep(16);
    }
    Api_EndLibrary();
    return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GameMain(); }
