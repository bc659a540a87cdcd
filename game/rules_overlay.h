// The rules explanation's overlay: a window that slides in over the field and seven pages of rule
// text that fade out and in on a fixed timeline of rules frames. Owns g_RulesOverlay. The game loop
// resets it at the start of every play and updates it once per rules frame (in every mode; only the
// rules explanation draws it).
#pragma once

constexpr int kRulesLineCount = 10;
constexpr int kRulesLineBytes = 32;

struct RulesLine {
    int Visible;
    char Text[kRulesLineBytes];
};

struct RulesOverlay {
    float WindowX;
    float WindowY;
    int PageRequest;  // 1 while a page change is under way
    int PageNumber;   // the page the next change loads
    int TextFade;     // 0 full brightness to 256 black
    RulesLine Lines[kRulesLineCount];
};
extern RulesOverlay g_RulesOverlay;

void ResetRulesOverlay();
// One frame of the timeline at g_PlayState.FrameIndex.
void UpdateRulesOverlay();
// Fills the lines from the page named by PageNumber: pages 1 to 7 hold text, 0 and 8 clear every
// line, any other number changes nothing.
void LoadRulesPage();
