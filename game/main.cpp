// Nolvy: the start-up code. WinMain hands over to GameMain, whose result is the exit code.
// Until the game itself is built, GameMain starts and ends the library so that its log is written.
#include <windows.h>

#include "base/library.h"

static int GameMain() {
    if (InitLibrary() == -1) return -1;
    EndLibrary();
    return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GameMain(); }
