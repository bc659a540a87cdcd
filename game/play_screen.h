// The play screen and the HI-SCORE view, each drawn whole onto the back screen and presented, and
// the brown border that the HI-SCORE view and the replay-save dialog share. Owns g_ScreenAnimation.
// Called by the game loop once per frame of READY, play, TIME UP and the views after a game, and by
// the title menu for its HI-SCORE view.
#pragma once

#include <cstdint>

struct ScreenAnimation {
    int AnimationPhase;  // blink phase 0 to 3; blinking things show in 2 and 3
    float ChainScroll;   // 0 up to 80
    float GearAngle;     // the gears turn by GearAngle x 0.001 x 3.14 radians
    float HiScoreRowY[6];
    float HiScoreRowX[6];  // placed by the caller before a view; the rows slide toward 40
};
extern ScreenAnimation g_ScreenAnimation;

void DrawPlayScreen();
void DrawHiScoreScreen();
// Where the HI-SCORE rows start before they slide in: row 0 at 1800, rows 1 to 5 at 800 to 1600.
void PlaceHiScoreRows();
// 26 two-pixel bands along the four edges of the screen, brightest at the edge; brightness 255 after.
void DrawBrownBorder();
// Text in a font, centred on x (its left edge at x - width / 2, the half rounded toward zero).
void DrawCentredText(int x, int y, const char* text, uint32_t colour, int font);
