// The title screen and its menu. Owns g_TitleMenu and g_TitleAnimation. The menu runs the chosen
// play or HI-SCORE view to its end inside UpdateTitleMenu. Called by GameMain and the title loop.
#include "game/title_screen.h"

#include <cmath>

#include "api/api_graphics.h"
#include "api/api_sound.h"
#include "api/api_system.h"
#include "base/strutil.h"
#include "api/api_font.h"
#include "api/api_graphics.h"
#include "game/game_assets.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/play_screen.h"
#include "game/records.h"

// MenuCursor indexes MenuItems; UpdateTitleMenu keeps it between 0 and ItemQuit by wrapping, and
// the draw code turns it into a row by adding MenuSpacing per item plus RowShift.
TitleMenu g_TitleMenu = {};
TitleAnimation g_TitleAnimation = {};

namespace {

// SetUpTitleScreen copies kLabels[i] for every item up to ItemQuit, so the order here must match
// the item numbers and ItemQuit must not pass the last entry.
constexpr const char* kLabels[] = {"ゲームスタート", "ルール説明", "デモプレイ", "裏デモ", "ハイスコア", "ＢＧＭ", "終了"};
// BgmChoice 1 to 3 plays entry choice - 1; choice 0 halts the music instead.
constexpr const char* kBgmFiles[] = {"bgm/scene02.MID", "bgm/scene12.MID", "bgm/tower01.MID"};

// Casts toward zero, so 7.9 gives 7 and -0.5 gives 0.
int Trunc(double v) { return static_cast<int>(v); }

// Rows below the hidden item move up one row while it is locked.
int RowShift(int item) {
    // With MenuSpacing 32 and the hidden demo locked, every item after ItemHiddenDemo is drawn 32
    // pixels higher, closing the gap the skipped row would leave.
    return !IsHiddenDemoUnlocked() && item > ItemHiddenDemo ? -g_TitleMenu.MenuSpacing : 0;
}

// Dropped files are refused for the whole play, since PlayGame only returns when the play ends.
void StartPlay(int mode) {
    StartGameSound(SoundDecide);
    Api_SetDropFileAccept(0);
    PlayGame(mode);
    Api_SetDropFileAccept(1);
}

void ShowHiScoreView() {
    StartGameSound(SoundDecide);
    Api_SetDropFileAccept(0);
    // These two reads take the decide press that opened the view as already seen; without them the
    // loop condition would see Decide at 1 and end at once.
    ReadGameInput();
    ReadGameInput();
    g_PlayState.NewEntryRow = 6;
    PlaceHiScoreRows();
    while (Api_PumpMainMessages() == 0 && g_GameInput.InputPressed.Decide != 1) {
        ReadGameInput();
        HandleGlobalKeys();
        DrawHiScoreScreen();
        WaitFrame();
        // Leaves without the closing sound and with drops still refused; RunTitleFrame accepts
        // drops again on its next frame.
        if (g_PlayState.BackToTitle == 1) return;
    }
    StartGameSound(SoundDecide);
    Api_SetDropFileAccept(1);
}

void RenewSandColumn(SandColumn* c) {
    c->Active = 1;
    c->Phase = 1;
    // Redraws all three channels until at least one reaches 140, so a renewed column is never
    // uniformly dark.
    do {
        c->Red = Api_GetRandomRange(180);
        c->Green = Api_GetRandomRange(180);
        c->Blue = Api_GetRandomRange(180);
    } while (c->Red < 140 && c->Green < 140 && c->Blue < 140);
    // At Fade 255 every channel's brightness, colour minus Fade, is clamped to 0; Phase 1 then
    // brightens the column by 1 per frame.
    c->Fade = 255;
    c->X = Api_GetRandomRange(576);
    c->Scroll[0] = c->Scroll[1] = c->Scroll[2] = 0.0f;
}

int NotBelowZero(int v) { return v < 0 ? 0 : v; }

void DrawSand() {
    TitleAnimation& t = g_TitleAnimation;
    int order[4] = {0, 1, 2, 3};
    // A stable exchange sort, largest Fade first: darker columns go under brighter ones.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3 - i; ++j) {
            if (t.SandColumns[order[j]].Fade < t.SandColumns[order[j + 1]].Fade) {
                const int swap = order[j];
                order[j] = order[j + 1];
                order[j + 1] = swap;
            }
        }
    }
    if (g_PlayState.ShowDecorations != 1) return;
    for (int i : order) {
        const SandColumn& c = t.SandColumns[i];
        // Each channel is the column colour minus Fade, clamped at zero: Red 150 with Fade 200
        // draws at 0.
        Api_SetDrawBrightness(NotBelowZero(c.Red - c.Fade), NotBelowZero(c.Green - c.Fade), NotBelowZero(c.Blue - c.Fade));
        for (int layer = 0; layer < 3; ++layer) {
            const int graph = g_GamePictures.TitleSandGraphs[layer];
            // Three copies at Scroll, Scroll - 240 and Scroll + 240 keep the 240-pixel tile
            // covering the column while UpdateTitleSand wraps Scroll from above 240 back to 0.
            Api_DrawImage(c.X, Trunc(c.Scroll[layer]), graph, 1);
            Api_DrawImage(c.X, Trunc(c.Scroll[layer] - 240.0f), graph, 1);
            Api_DrawImage(c.X, Trunc(c.Scroll[layer] + 240.0f), graph, 1);
        }
    }
    Api_SetDrawBrightness(255, 255, 255);
}

void DrawTitleBands() {
    Api_SetBlendMode(2, 255);
    const uint32_t colour = Colour(90, 60, 0);
    // Band n is drawn at brightness 255 - 10n, so the 4-pixel strips run from 255 at the screen
    // edges (n = 0) down to 5 at 100 pixels in (n = 25); the bottom strips mirror the top ones.
    for (int n = 25; n >= 0; --n) {
        const int v = 255 - 10 * n;
        Api_SetDrawBrightness(v, v, v);
        Api_DrawRectangle(0, 4 * n, 640, 4 * n + 4, colour, 1);
        Api_DrawRectangle(0, 480 - 4 * n, 640, 476 - 4 * n, colour, 1);
    }
    Api_SetDrawBrightness(255, 255, 255);
    Api_SetBlendMode(0, 255);
}

void DrawPendulum() {
    if (g_PlayState.ShowDecorations != 1) return;
    TitleAnimation& t = g_TitleAnimation;
    // The time advances only while decorations are shown, so hiding them pauses the swing; sin(t /
    // 30) repeats about every 188 frames.
    t.PendulumTime += 1;
    const double angle = 0.3 * std::sin(t.PendulumTime / 30.0);
    Api_SetDrawBrightness(215, 215, 215);
    Api_DrawImageRotatedPivot(320, -120, 58, -60, 1.0, angle, g_GamePictures.PendulumGraph, 1, 0);
    Api_SetDrawBrightness(255, 255, 255);
    Api_SetBlendMode(1, 205);
    Api_DrawImageRotatedPivot(320, -120, 58, -60, 1.0, angle, g_GamePictures.PendulumStoneGraph, 1, 0);
    Api_SetBlendMode(0, 255);
}

void DrawMenu() {
    const TitleMenu& m = g_TitleMenu;
    TitleAnimation& t = g_TitleAnimation;
    const GamePictures& p = g_GamePictures;
    const int cursorShift = RowShift(m.MenuCursor);
    Api_SetBlendMode(3, 255);
    Api_DrawImage(m.MenuX - 40, m.MenuY + m.MenuSpacing * m.MenuCursor + cursorShift - 16, p.MenuShadowGraph, 1);
    Api_SetBlendMode(0, 255);

    const uint32_t labelColour = Colour(240, 175, 110);
    const int font = g_GameFonts[Font30];
    const bool locked = !IsHiddenDemoUnlocked();
    for (int i = 0; i < kMenuItemCount; ++i) {
        if ((locked && i == ItemHiddenDemo) || m.MenuItems[i].Used != 1) continue;
        Api_DrawFormatTextWithFont(Trunc(m.MenuX + 6 - m.MenuItems[i].Highlight), m.MenuY + m.MenuSpacing * i + RowShift(i),
                                   labelColour, font, "%s", m.MenuItems[i].Label);
    }
    const float bgmHighlight = m.MenuItems[ItemBgm].Highlight;
    const int bgmY = m.MenuY + 5 * m.MenuSpacing + RowShift(ItemBgm);
    // Prints the choice after a zero, so choice 2 shows as ♪02, on the BGM item's row.
    Api_DrawFormatTextWithFont(Trunc(m.MenuX + 206 - bgmHighlight), bgmY, labelColour, font, "♪0%d", g_PlayState.BgmChoice);
    for (int i = 0; i < kMenuItemCount; ++i) {
        if ((locked && i == ItemHiddenDemo) || m.MenuItems[i].Used != 1) continue;
        Api_DrawImage(Trunc(m.MenuX - m.MenuItems[i].Highlight), m.MenuY + m.MenuSpacing * i + RowShift(i) + 30,
                      p.UnderlineGraph, 1);
    }

    // The bob keeps running whether or not the cursor is on BGM, rising 0.3 per frame and
    // resetting after passing 8.
    t.BgmArrowBob += 0.3f;
    if (t.BgmArrowBob > 8.0f) t.BgmArrowBob = 0.0f;
    if (m.MenuCursor == ItemBgm) {
        Api_SetDrawBrightness(240, 175, 110);
        const int y = bgmY + 6;
        Api_DrawImageMirrored(Trunc(m.MenuX + 192 - bgmHighlight - t.BgmArrowBob + 10), y, p.ArrowCursorGraphs[0], 1);
        Api_DrawImage(Trunc(m.MenuX + 261 - bgmHighlight + t.BgmArrowBob + 15), y, p.ArrowCursorGraphs[0], 1);
        Api_SetDrawBrightness(255, 255, 255);
    }

    // The counter runs from 0 to 31, and dividing by 4 steps through eight arrow images, each held
    // for four frames.
    t.CursorAnimFrame += 1;
    if (t.CursorAnimFrame >= 32) t.CursorAnimFrame = 0;
    Api_SetDrawBrightness(240, 175, 110);
    Api_DrawImage(m.MenuX - 20, m.MenuY + m.MenuSpacing * m.MenuCursor + cursorShift + 6,
                  p.ArrowCursorGraphs[t.CursorAnimFrame / 4], 1);
    Api_SetDrawBrightness(255, 255, 255);
}

}  // namespace

void SetUpTitleScreen() {
    TitleMenu& m = g_TitleMenu;
    m.MenuCursor = 0;
    m.MenuX = 168;
    m.MenuY = 230;
    m.MenuSpacing = 32;
    for (int i = 0; i < kMenuItemCount; ++i) {
        MenuItem& item = m.MenuItems[i];
        // Items after ItemQuit stay unused with an empty label, and both drawing loops skip them.
        item.Used = i <= ItemQuit ? 1 : 0;
        StrCopy(item.Label, i <= ItemQuit ? kLabels[i] : "");
    }
    constexpr int kColumnX[4] = {0, 100, 400, 500};
    for (int i = 0; i < 4; ++i) {
        SandColumn& c = g_TitleAnimation.SandColumns[i];
        c.Active = 1;
        c.Phase = 1;
        c.Red = Api_GetRandomRange(205);
        c.Green = Api_GetRandomRange(205);
        c.Blue = Api_GetRandomRange(205);
        // Columns start at Fade 0, fully coloured, at fixed x positions; only later renewals pick
        // a random x.
        c.Fade = 0;
        c.X = kColumnX[i];
        c.Scroll[0] = c.Scroll[1] = c.Scroll[2] = 0.0f;
    }
}

void UpdateMenuHighlights() {
    for (int i = 0; i < kMenuItemCount; ++i) {
        MenuItem& item = g_TitleMenu.MenuItems[i];
        if (i == g_TitleMenu.MenuCursor) {
            // The item under the cursor slides in 4 per frame up to 10 (0, 4, 8, 10) and the
            // others slide back to 0 in the same steps.
            item.Highlight += 4.0f;
            if (item.Highlight > 10.0f) item.Highlight = 10.0f;
        } else {
            item.Highlight -= 4.0f;
            if (item.Highlight < 0.0f) item.Highlight = 0.0f;
        }
    }
}

// Unlocks once entry 1 of the high-score table holds at least 10000.
int IsHiddenDemoUnlocked() { return g_HiScoreTable[1].Score >= 10000 ? 1 : 0; }

void PlaySelectedBgm() {
    const int choice = g_PlayState.BgmChoice;
    if (choice == 0) {
        Api_HaltBgmFile();
    } else if (choice >= 1 && choice <= 3) {
        Api_StartBgmFile(kBgmFiles[choice - 1], 3);
    }
}

void UpdateTitleMenu() {
    TitleMenu& m = g_TitleMenu;
    // pressed refers to g_GameInput.InputPressed itself, so each later decide check sees the input
    // as an earlier play left it.
    const InputFlags& pressed = g_GameInput.InputPressed;
    const bool locked = !IsHiddenDemoUnlocked();
    if (pressed.Down == 1) {
        m.MenuCursor += 1;
        StartGameSound(SoundCursor);
        // With the hidden demo locked, moving onto its row jumps one further in the same
        // direction; the wrap below then applies to the result.
        if (locked && m.MenuCursor == ItemHiddenDemo) m.MenuCursor += 1;
    }
    if (pressed.Up == 1) {
        m.MenuCursor -= 1;
        StartGameSound(SoundCursor);
        if (locked && m.MenuCursor == ItemHiddenDemo) m.MenuCursor -= 1;
    }
    if (m.MenuCursor < 0) m.MenuCursor = ItemQuit;
    if (m.MenuCursor > ItemQuit) m.MenuCursor = 0;

    if (pressed.Decide == 1 && m.MenuCursor == ItemStart) StartPlay(ModeLive);
    if (g_GameInput.InputPressed.Decide == 1 && m.MenuCursor == ItemRules) StartPlay(ModeRulesDemo);
    if (g_GameInput.InputPressed.Decide == 1 && m.MenuCursor == ItemDemo) {
        g_PlayState.HiddenDemoSelected = 0;
        StartPlay(ModeDemo);
    }
    if (g_GameInput.InputPressed.Decide == 1 && m.MenuCursor == ItemHiddenDemo) {
        g_PlayState.HiddenDemoSelected = 1;
        StartPlay(ModeDemo);
    }
    if (g_GameInput.InputPressed.Decide == 1 && m.MenuCursor == ItemHiScore) ShowHiScoreView();
    if (m.MenuCursor == ItemBgm) {
        if (g_GameInput.InputPressed.Right == 1) {
            g_PlayState.BgmChoice += 1;
            StartGameSound(SoundCursor);
            // The choice cycles 0, 1, 2, 3 both ways, and each change restarts or halts the music
            // at once.
            if (g_PlayState.BgmChoice > 3) g_PlayState.BgmChoice = 0;
            PlaySelectedBgm();
        }
        if (g_GameInput.InputPressed.Left == 1) {
            g_PlayState.BgmChoice -= 1;
            StartGameSound(SoundCursor);
            if (g_PlayState.BgmChoice < 0) g_PlayState.BgmChoice = 3;
            PlaySelectedBgm();
        }
    }
}

void UpdateTitleSand() {
    TitleAnimation& t = g_TitleAnimation;
    SandColumn& pick = t.SandColumns[t.SandPick];
    // Only the column at SandPick may start fading out, and only once fully coloured; two draws
    // below 2 of 1000 make that chance about 4 in 1000 per frame.
    if (pick.Fade == 0 && (Api_GetRandomRange(1000) < 2 || Api_GetRandomRange(1000) < 2)) {
        pick.Phase = 2;
        t.SandPick = (t.SandPick + 1) % 4;
    }
    for (SandColumn& c : t.SandColumns) {
        if (c.Active != 1) continue;
        constexpr float kSpeed[3] = {1.5f, 2.0f, 2.5f};
        for (int layer = 0; layer < 3; ++layer) {
            c.Scroll[layer] += kSpeed[layer];
            if (c.Scroll[layer] > 240.0f) c.Scroll[layer] = 0.0f;
        }
        if (c.Phase == 1) {
            c.Fade -= 1;
            if (c.Fade < 0) c.Fade = 0;
        } else if (c.Phase == 2) {
            c.Fade += 1;
            // Reaching 255 renews the column, whose Phase 1 then brings the new colour in from
            // dark.
            if (c.Fade >= 255) RenewSandColumn(&c);
        }
    }
}

void DrawTitleScreen() {
    // Drawn back to front: sand, bands, pendulum, menu, logo and frame-rate text, then shown with
    // the flip.
    Api_ClearDrawTarget();
    DrawSand();
    DrawTitleBands();
    DrawPendulum();
    DrawMenu();
    Api_DrawImage(80, 40, g_GamePictures.TitleLogoGraph, 1);
    DrawFpsText();
    Api_FlipBackScreen();
}
