// One play of the game from its start to the return to the title (live game, dropped replay, demo
// or rules explanation), the screens after a live game, and the global keys. Owns g_GameLoop.
// Called by the title menu and the title loop; the global keys by every loop of the game.
#pragma once

struct GameLoop {
    int LiveGameCounter;     // 1 to 10, part of a live game's seed
    int ReplaySaveChoice;    // the save dialog's cursor: 0 yes, 1 no
    int DialogArrowCounter;  // 0 to 31, the dialog's arrow animation
};
extern GameLoop g_GameLoop;

// The seed of a live game from the counter and the local date (the year takes no part).
int LiveGameSeed(int counter, int month, int day, int hour, int minute, int second);

void PlayGame(int mode);
void HandleGlobalKeys();
// Ends the library and the program with exit code 0; never returns.
[[noreturn]] void EndProgram();
