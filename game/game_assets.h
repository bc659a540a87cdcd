// The game's pictures, fonts and sound table, the per-frame input read and the frame-rate text.
// Owns g_GamePictures, g_GameFonts and g_SoundTable. GameMain fills them at start-up, the global
// keys load the pictures and fonts again after a window-mode switch, and every screen draws with them.
#pragma once

#include <cstdint>

struct GamePictures {
    int ArrowCursorGraphs[8];
    int TitleLogoGraph;
    int TitleSandGraphs[3];
    int PendulumGraph;
    int PendulumStoneGraph;
    int MenuShadowGraph;
    int UnderlineGraph;
    int FrameGraph;
    int GearGraph;
    int ChainGraph;
    int BallGraphs[6];
    int ExplosionGraphs[16];
    int RulesWindowGraph;
};
extern GamePictures g_GamePictures;

// The seven fonts, in the order they are created; the screens name each by its pixel size.
enum GameFontIndex : int { Font40, Font24, Font18, Font60, Font90, Font30, Font14, kGameFontCount };
extern int g_GameFonts[kGameFontCount];

// Sound handles, indexed by GameSound (game_state.h).
extern int g_SoundTable[];

// Loads every picture and creates the seven fonts (after start-up and after each window-mode switch).
void LoadGameAssets();
// Loads the ten sounds, each its own copy of its file with three buffers, and sets their volumes.
void LoadSoundTable();
// One read of pad 1 with its keyboard keys, decide (Enter, Space) and the function-key group.
void ReadGameInput();
void StartGameSound(int sound);
// Plays the sounds the rules steps asked for in this frame and empties the list.
void PlayRequestedSounds();
// The measured frame rate at the bottom right, when one was measured and the display is on.
void DrawFpsText();
// A colour value of the screen's format.
uint32_t Colour(int r, int g, int b);
