// Nolvy's entry: WinMain hands over to GameMain, which starts the library, loads the game's
// pictures, fonts and sounds, reads the high-score table, starts the music and runs the title loop
// (the menu's plays and views run nested inside it). Its result is the process exit code.
#include <windows.h>

#include "api/api_sound.h"
#include "api/api_system.h"
#include "game/game_assets.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/records.h"
#include "game/title_loop.h"
#include "game/title_screen.h"

static int GameMain() {
    Api_SetWindowIconResource(101);
    Api_ChangeWindowMode(1);
    Api_SetWindowTitle("Nolvy");
    if (Api_InitLibrary() == -1) return -1;
    LoadGameAssets();
    LoadSoundTable();
    SetUpTitleScreen();
    LoadHiScoreTable();
    PlaySelectedBgm();
    Api_SetDropFileAccept(1);
    g_TitleMenu.MenuItems[0].Highlight = 10.0f;
    RunTitleLoop();
    Api_EndLibrary();
    return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GameMain(); }
