// The title loop and the playback of dropped replay files. No state of its own. Called by GameMain.
#include "game/title_loop.h"

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "api/api_font.h"
#include "api/api_graphics.h"
#include "game/game_assets.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/records.h"
#include "game/title_screen.h"

namespace {

constexpr int kPathBytes = 256;
constexpr int kKeyF1 = 0x3B;

void PlayDroppedFile(const char* path) {
    Api_SetDropFileAccept(0);
    const int refusal = CheckDroppedReplay(path);
    if (refusal != 0) {
        ShowDroppedFileMessage(DroppedFileMessage(refusal));
    } else {
        char description[kPathBytes];
        FormatReplayDescription(&g_CurrentRecord, description, sizeof description);
        Api_SetWindowTitle(description);
        PlayGame(ModeReplay);
        Api_SetWindowTitle("Nolvy");
    }
    Api_SetDropFileAccept(1);
}

}  // namespace

void ShowDroppedFileMessage(const char* message) {
    Api_DrawFormatTextDefaultFont(0, 0, Colour(255, 255, 255), "%s", message);
    Api_FlipBackScreen();
    Api_WaitAnyInput();
    // The wait returns as the dismissing key goes down: two reads take that press as already seen,
    // so it does not reach the menu as decide.
    ReadGameInput();
    ReadGameInput();
}

void RunTitleFrame() {
    UpdateMenuHighlights();
    char path[kPathBytes];
    const int popped = Api_PopDroppedFilePath(path, sizeof path);
    if (popped == 0) {
        PlayDroppedFile(path);
    } else if (popped == -2) {
        // A path too long for the buffer cannot be opened whole: refused as a file that does not open.
        Api_SetDropFileAccept(0);
        ShowDroppedFileMessage(DroppedFileMessage(1));
        Api_SetDropFileAccept(1);
    }
    Api_ClearDroppedFiles();
    ReadGameInput();
    UpdateTitleMenu();
    // F1 held keeps a back-to-title request, so a play started meanwhile returns after its first frame.
    if (!Api_IsKeyDown(kKeyF1)) g_PlayState.BackToTitle = 0;
    UpdateTitleSand();
    HandleGlobalKeys();
    Api_SetDropFileAccept(1);
    DrawTitleScreen();
    WaitFrame();
}

void RunTitleLoop() {
    while (Api_PumpMainMessages() == 0) {
        if (g_GameInput.InputPressed.Decide == 1 && g_TitleMenu.MenuCursor == ItemQuit) break;
        RunTitleFrame();
    }
}
