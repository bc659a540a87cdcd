// The game's shared play state, its input flags and the list of sounds asked for in this frame.
// Owns g_PlayState, g_GameInput and g_SoundRequests.
#include "game/game_state.h"

// Starts windowed (flag 1) with the frame rate and decorations shown and music choice 1; the game
// loop sets the per-play fields at each start.
PlayState g_PlayState = {
    .GameMode = ModeLive,
    .HiddenDemoSelected = 0,
    .FrameIndex = 0,
    .SecondsLeft = 0,
    .FramesInSecond = 0,
    .ReadyCountdown = 0,
    .AnimationsFrozen = 0,
    .ShowTimeUp = 0,
    .NewEntryRow = 0,
    .BackToTitle = 0,
    .InGameFrame = 0,
    .WindowModeFlag = 1,
    .ShowFps = 1,
    .ShowDecorations = 1,
    .HalfRateDrawing = 0,
    .BgmChoice = 1,
};
GameInput g_GameInput = {};
SoundRequests g_SoundRequests = {};

namespace {
// A press is a rising edge: up at the last read, down at this one.
int Pressed(int before, int held) { return (before == 0 && held == 1) ? 1 : 0; }
}  // namespace

void UpdateGameInput(int padBits, int decideKeyDown, int functionKeyDown) {
    InputFlags& held = g_GameInput.InputHeld;
    // Pad bits: 0x1 down, 0x2 left, 0x4 right, 0x8 up, 0x10 decide.
    held.Down = (padBits & 0x1) ? 1 : 0;
    held.Up = (padBits & 0x8) ? 1 : 0;
    held.Left = (padBits & 0x2) ? 1 : 0;
    held.Right = (padBits & 0x4) ? 1 : 0;
    held.Decide = ((padBits & 0x10) || decideKeyDown) ? 1 : 0;
    held.Function = functionKeyDown ? 1 : 0;

    // This still holds the last frame's flags, because the copy into it happens only after every
    // press is worked out.
    const InputFlags& before = g_GameInput.InputHeldBefore;
    InputFlags& pressed = g_GameInput.InputPressed;
    pressed.Left = Pressed(before.Left, held.Left);
    pressed.Right = Pressed(before.Right, held.Right);
    pressed.Up = Pressed(before.Up, held.Up);
    pressed.Down = Pressed(before.Down, held.Down);
    pressed.Decide = Pressed(before.Decide, held.Decide);
    pressed.Function = Pressed(before.Function, held.Function);
    g_GameInput.InputHeldBefore = held;
}

void PlayGameSound(int sound) {
    // With all 32 slots used, later requests are dropped and earlier ones kept.
    if (g_SoundRequests.Count >= kMaxSoundRequests) return;
    g_SoundRequests.Sounds[g_SoundRequests.Count++] = sound;
}

void ClearSoundRequests() { g_SoundRequests.Count = 0; }
