// The game's shared play state, its input flags and the sounds its steps ask for. Owns g_PlayState,
// g_GameInput and g_SoundRequests. Every part of the game reads and writes these; the game loop sets
// the play state at the start of each play.
#pragma once

enum GameModeValue : int {
    ModeLive = 0,       // a two-minute game played from the input
    ModeReplay = 1,     // a replay file that was dropped on the window
    ModeDemo = 2,       // one of the recorded demos
    ModeRulesDemo = 3,  // the rules explanation
};

struct PlayState {
    int GameMode;
    int HiddenDemoSelected;
    int FrameIndex;  // rules frames already run in this play; indexes the drop logs
    int SecondsLeft;
    int FramesInSecond;
    int ReadyCountdown;
    int AnimationsFrozen;
    int ShowTimeUp;
    int NewEntryRow;  // high-score row to highlight: 0 unranked, 1 to 5, 6 none
    int BackToTitle;
    int InGameFrame;  // 1 while the frame loop of a play waits for its next frame
    int WindowModeFlag;
    int ShowFps;
    int ShowDecorations;
    int HalfRateDrawing;
    int BgmChoice;
};
extern PlayState g_PlayState;

// One row of input flags, 0 or 1 each.
struct InputFlags {
    int Left, Right, Up, Down, Decide, Function;
};

struct GameInput {
    InputFlags InputHeld;
    InputFlags InputPressed;  // went down at this frame's read
    InputFlags InputHeldBefore;
};
extern GameInput g_GameInput;

// Turns one read of pad 1 (with its keyboard keys) and the extra keys into held and press flags:
// decideKeyDown is Enter or Space, functionKeyDown any of the six function keys of the global group.
void UpdateGameInput(int padBits, int decideKeyDown, int functionKeyDown);

// The entries of the game's sound table, in the table's order.
enum GameSound : int {
    SoundMatch,
    SoundExplode,
    SoundLand,
    SoundChain,
    SoundBonus,
    SoundFieldFull,
    SoundCountdown,
    SoundTimeUp,
    SoundCursor,
    SoundDecide,
    kGameSoundCount
};

// The sounds asked for since the frame code last played them, in order. The portable steps only ask;
// the frame code plays each entry from the sound table and clears the list once per frame.
constexpr int kMaxSoundRequests = 32;
struct SoundRequests {
    int Count;
    int Sounds[kMaxSoundRequests];
};
extern SoundRequests g_SoundRequests;

// Queues one play of the sound; a full list drops it (a frame asks for at most a handful).
void PlayGameSound(int sound);
void ClearSoundRequests();
