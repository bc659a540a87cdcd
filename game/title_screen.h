// The title screen: its menu, the coloured sand columns and pendulum of its background, and the
// background music choice. Owns g_TitleMenu and g_TitleAnimation. GameMain sets them up; the title
// loop calls UpdateTitleMenu, UpdateTitleSand and DrawTitleScreen once per frame.
#pragma once

constexpr int kMenuItemCount = 10;
constexpr int kMenuLabelBytes = 20;
// The menu's items; item 3 (the hidden demo) is offered only while IsHiddenDemoUnlocked.
enum MenuItemIndex : int { ItemStart, ItemRules, ItemDemo, ItemHiddenDemo, ItemHiScore, ItemBgm, ItemQuit };

struct MenuItem {
    int Used;
    char Label[kMenuLabelBytes];
    float Highlight;  // 0 to 10: how far the label is shifted left
};

struct TitleMenu {
    int MenuX, MenuY, MenuSpacing;
    int MenuCursor;
    MenuItem MenuItems[kMenuItemCount];
};
extern TitleMenu g_TitleMenu;

struct SandColumn {
    int Active;
    int Phase;  // 1 fading in or shown, 2 fading out
    int Red, Green, Blue;
    int Fade;  // 0 fully shown to 255 invisible
    int X;
    float Scroll[3];
};

struct TitleAnimation {
    SandColumn SandColumns[4];
    int SandPick;  // the column that fades out next
    int PendulumTime;
    float BgmArrowBob;
    int CursorAnimFrame;
};
extern TitleAnimation g_TitleAnimation;

// The start-up values of the menu and of the sand columns (12 random colour draws).
void SetUpTitleScreen();
// Eases the labels: the cursor's toward 10, the others toward 0, by 4 a frame.
void UpdateMenuHighlights();
void UpdateTitleMenu();
void UpdateTitleSand();
void DrawTitleScreen();
void PlaySelectedBgm();
int IsHiddenDemoUnlocked();
