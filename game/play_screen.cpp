// The play screen and the HI-SCORE view. Owns g_ScreenAnimation (blink phase, chain scroll, gear
// angle, HI-SCORE row places). Reads the ring field, the play state, the rules overlay, the
// high-score table and the pacing; draws only through the entry layer. Called by the game loop and
// the title menu.
#include "game/play_screen.h"

#include <cmath>

#include "api/api_graphics.h"
#include "base/strutil.h"
#include "api/api_font.h"
#include "api/api_graphics.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/rules_overlay.h"

// Zero-initialised, so until PlaceHiScoreRows runs every HI-SCORE row starts at x 0 and is lifted
// to 40 on the first drawn frame.
ScreenAnimation g_ScreenAnimation = {};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRingX = 240.0, kRingY = 240.0, kRingRadius = 154.0;

int Trunc(double v) { return static_cast<int>(v); }
int ClampColour(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void SetGrey(int v) { Api_SetDrawBrightness(v, v, v); }

// The ring point at a degrees (0 at the bottom, growing toward the right), shifted by d.
int RingX(double degrees, double d) { return Trunc(kRingX + kRingRadius * std::sin(degrees * kPi / 180.0) + d); }
// Screen y grows downward: degrees 0 gives y 240 + 154 = 394, the bottom; 180 gives 86, the top;
// 90 gives x 394, the right.
int RingY(double degrees, double d) { return Trunc(kRingY + kRingRadius * std::cos(degrees * kPi / 180.0) + d); }

// Row 1 of both arms sits at 180, the top; arm 0 then gains 15 degrees a row toward the left (row
// 3: 210) and arm 1 loses 15 toward the right (row 3: 150).
double CellAngle(int arm, int row) { return arm == 0 ? 165.0 + 15.0 * row : 195.0 - 15.0 * row; }
// The cell's angle carried on along its arm by offset degrees: arm 1, row 2, offset 5 gives 195 -
// 30 - 5 = 160.
double MovedAngle(int arm, int row, int offset) {
    return arm == 0 ? 165.0 + 15.0 * row + offset : 195.0 - 15.0 * row - offset;
}

int PictureOf(const int* pictures, int count, int index) {
    return index >= 0 && index < count ? pictures[index] : -1;
}

// Two-pixel bands along the top and bottom edges (and the sides when asked), band n from the edge
// drawn with brightness 255 - step x n, so the innermost is the darkest.
void DrawEdgeBands(int last, int step, uint32_t colour, bool sides) {
    // Band n covers 2 pixels at 2n from each edge; with last 25 and step 10 the edge band gets 255
    // and band 25 gets 5.
    for (int n = last; n >= 0; --n) {
        SetGrey(255 - step * n);
        Api_DrawRectangle(0, 2 * n, 640, 2 * n + 2, colour, 1);
        Api_DrawRectangle(0, 480 - 2 * n, 640, 478 - 2 * n, colour, 1);
        if (sides) {
            Api_DrawRectangle(2 * n, 0, 2 * n + 2, 480, colour, 1);
            Api_DrawRectangle(638 - 2 * n, 0, 640 - 2 * n, 480, colour, 1);
        }
    }
    SetGrey(255);
}

void DrawChainsAndGears() {
    ScreenAnimation& a = g_ScreenAnimation;
    const int frozen = g_PlayState.AnimationsFrozen;
    const int half = g_PlayState.HalfRateDrawing;
    if (!frozen) {
        a.ChainScroll += 0.4f;
        // Chain copies are 80 pixels apart, so resetting at 80 moves the pattern by exactly one
        // copy and the jump does not show.
        if (a.ChainScroll >= 80.0f) a.ChainScroll = 0.0f;
    }
    const GamePictures& p = g_GamePictures;
    if (g_PlayState.ShowDecorations == 1) {
        SetGrey(180);
        for (int i = 0; i < 9; ++i) {
            // The "up" copies climb as the scroll grows, and the "down" copies, which start one
            // copy above the top, fall.
            const int up = Trunc(80.0 * i - a.ChainScroll);
            const int down = Trunc(80.0 * i + a.ChainScroll - 80.0);
            Api_DrawImage(5, up, p.ChainGraph, 1);
            Api_DrawImage(450, up, p.ChainGraph, 1);
            Api_DrawImage(35, down, p.ChainGraph, 1);
            Api_DrawImage(490, down, p.ChainGraph, 1);
            Api_DrawImage(610, down, p.ChainGraph, 1);
        }
        SetGrey(255);
    }
    if (!frozen) a.GearAngle += half ? 4.0f : 2.0f;
    if (g_PlayState.ShowDecorations == 1) {
        SetGrey(235);
        // GearAngle turned into radians: at 2 per frame that is 0.00628 radians a frame, and each
        // gear's sign sets its turning direction.
        const double turn = a.GearAngle * 0.001 * 3.14;
        struct Gear {
            int x, y, sign;
        };
        constexpr Gear kGears[] = {{30, 10, 1}, {430, 0, -1}, {100, 520, -1}, {480, 480, 1}, {624, 370, -1}, {555, 202, 1}};
        for (const Gear& g : kGears) Api_DrawImageRotated(g.x, g.y, 1.0, g.sign * turn, p.GearGraph, 1, 0);
        SetGrey(255);
    }
}

void DrawQueue() {
    const RingField& f = g_RingField;
    for (int i = 0; i < kQueueLength; ++i) {
        // Only the last slot fades as the queue slides down: brightness 255 - 12 x QueueSlide,
        // which is 135 at slide 10 and 0 from slide 22.
        if (i == kQueueLength - 1) SetGrey(ClampColour(255 - 12 * f.QueueSlide));
        Api_DrawImage(220, 66 + 41 * i + f.QueueSlide, PictureOf(g_GamePictures.BallGraphs, 6, f.BallQueue[i]), 1);
    }
    SetGrey(255);
}

void DrawBalls() {
    const RingField& f = g_RingField;
    const bool blinkShown = g_ScreenAnimation.AnimationPhase >= 2;
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            const int state = f.CellState[arm][row];
            // Exploding cells, and blinking ones in phases 0 and 1, draw no ball in this pass.
            if (state != Resting && state != Moving && !(state == Blinking && blinkShown)) continue;
            const double a = state == Resting ? CellAngle(arm, row) : MovedAngle(arm, row, f.CellOffset[arm][row]);
            Api_DrawImage(RingX(a, -20.0), RingY(a, -20.0), PictureOf(g_GamePictures.BallGraphs, 6, f.CellColour[arm][row]),
                          1);
        }
    }
    // The blend mode changes only around the explosion pass and is put back to 0 before the rings.
    Api_SetBlendMode(2, 255);
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            if (f.CellState[arm][row] != Exploding || (arm == 1 && row == kBottomRow)) continue;
            const double a = CellAngle(arm, row);
            Api_DrawImage(RingX(a, -48.0), RingY(a, -48.0),
                          PictureOf(g_GamePictures.ExplosionGraphs, 16, f.ExplodeTimer[arm][row] / 3), 1);
        }
    }
    Api_SetBlendMode(0, 0);
    const uint32_t white = Colour(255, 255, 255);
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            const int t = f.BlinkTimer[arm][row];
            // Rings are drawn only for timer 0 to 11, dimming from 255 to 79 while the radius
            // grows from 20 to 64.
            if (f.CellState[arm][row] != Blinking || t >= 12) continue;
            const int v = ClampColour(255 - 16 * t);
            const int c = f.CellColour[arm][row];
            // Colour 0 rings red, 1 green and 2 blue; any other colour gets all channels at 0.
            Api_SetDrawBrightness(c == 0 ? v : 0, c == 1 ? v : 0, c == 2 ? v : 0);
            const double a = CellAngle(arm, row);
            Api_DrawCircleShape(RingX(a, 0.0), RingY(a, 0.0), 20 + 4 * t, white, 0);
        }
    }
    SetGrey(255);
}

void DrawReadyCount() {
    const int c = g_PlayState.ReadyCountdown;
    // Each sound starts on the one frame where the countdown equals its value.
    if (c == 300) StartGameSound(SoundLand);
    if (c == 180 || c == 120 || c == 60) StartGameSound(SoundCountdown);
    if (c == 1) StartGameSound(SoundTimeUp);
    if (c < 1 || c > 300) return;
    const uint32_t colour = Colour(250, 200, 250);
    const int r = (c - 1) % 60;
    // Which dots: 0 none, 1 those up to r, 2 those from r on.
    int dots = 0;
    const char* text = "READY";
    // 300 to 241 show READY alone and 240 to 181 READY with dots, then ３, ２ and １ follow for 60
    // frames each; r = (c - 1) % 60, so the ring drains under dots 1 and fills under dots 2.
    if (c <= 60) {
        dots = 1, text = "１";
    } else if (c <= 120) {
        dots = 2, text = "２";
    } else if (c <= 180) {
        dots = 1, text = "３";
    } else if (c <= 240) {
        dots = 2;
    }
    for (int k = 59; k >= 0 && dots != 0; --k) {
        // With c 150, r is 29: dots 1 draws k 0 to 29, and dots 2 draws k 29 to 59.
        if (dots == 1 ? k > r : k < r) continue;
        // Sixty dots sit 6 degrees apart; the +30 puts k 0 at 180 degrees, the top of the
        // radius-80 circle, at (240, 160).
        const double b = (k + 30) * 6.0 * kPi / 180.0;
        Api_DrawCircleShape(Trunc(240.0 + 80.0 * std::sin(b)), Trunc(240.0 + 80.0 * std::cos(b)), 2, colour, 1);
    }
    DrawCentredText(240, 195, text, colour, g_GameFonts[Font90]);
}

// A number centred on x 540, the way the clock, score and chain are shown.
void DrawCounterText(int y, const char* text, uint32_t colour, int font) {
    const int w = Api_MeasureStringWithFont(text, static_cast<int>(StrLength(text)), font, 0);
    Api_DrawTextWithFont(Trunc(540.0 - 0.5 * w), y, text, colour, font, 0, 0);
}

void DrawCounters() {
    const RingField& f = g_RingField;
    const uint32_t white = Colour(255, 255, 255);
    const uint32_t clock = g_PlayState.SecondsLeft > 10 ? white : Colour(255, 50, 50);
    char number[16];
    DrawCounterText(85, "ＴＩＭＥ", clock, g_GameFonts[Font24]);
    FormatString(number, "%d", g_PlayState.SecondsLeft);
    DrawCounterText(113, number, clock, g_GameFonts[Font40]);
    DrawCounterText(205, "ＳＣＯＲＥ", white, g_GameFonts[Font24]);
    FormatString(number, "%d", f.Score);
    DrawCounterText(233, number, white, g_GameFonts[Font40]);
    DrawCounterText(325, "ＣＨＡＩＮ", white, g_GameFonts[Font24]);
    // A running chain is reddish and whitens with ChainAge (green and blue are 100 + 20 x age,
    // full from age 8); otherwise the last chain shows in grey.
    if (f.Chain > 0) {
        const int v = ClampColour(100 + 20 * f.ChainAge);
        FormatString(number, "%d", f.Chain);
        DrawCounterText(353, number, Colour(255, v, v), g_GameFonts[Font40]);
    } else {
        FormatString(number, "%d", f.LastChain);
        DrawCounterText(353, number, Colour(205, 205, 205), g_GameFonts[Font40]);
    }
}

void DrawModeLabel() {
    const char* label = nullptr;
    switch (g_PlayState.GameMode) {
        case ModeRulesDemo: label = "ルール説明"; break;
        case ModeDemo: label = g_PlayState.HiddenDemoSelected == 1 ? "裏デモ" : "デモプレイ"; break;
        case ModeReplay: label = "リプレイ"; break;
        default: return;
    }
    const int font = g_GameFonts[Font40];
    Api_DrawTextWithFont(0, 440, label, Colour(255, 255, 255), font, 0, 0);
    const int w = Api_MeasureStringWithFont(label, static_cast<int>(StrLength(label)), font, 0);
    Api_DrawTextWithFont(w, 463, "Ｆ１２キーでタイトルに戻ります", Colour(205, 205, 205), g_GameFonts[Font14], 0, 0);
}

void DrawRulesWindow() {
    const RulesOverlay& o = g_RulesOverlay;
    Api_DrawImage(Trunc(o.WindowX), Trunc(o.WindowY), g_GamePictures.RulesWindowGraph, 0);
    // The window picture is drawn before this, so only the text fades with TextFade.
    SetGrey(ClampColour(255 - o.TextFade));
    const uint32_t white = Colour(255, 255, 255);
    for (int i = 0; i < kRulesLineCount; ++i) {
        if (o.Lines[i].Visible != 1) continue;
        Api_DrawTextWithFont(469, Trunc(o.WindowY + 14.0f + 22.0f * i), o.Lines[i].Text, white, g_GameFonts[Font14], 0, 0);
    }
    SetGrey(255);
}

}  // namespace

void DrawCentredText(int x, int y, const char* text, uint32_t colour, int font) {
    const int w = Api_MeasureStringWithFont(text, static_cast<int>(StrLength(text)), font, 0);
    Api_DrawTextWithFont(x - w / 2, y, text, colour, font, 0, 0);
}

void DrawBrownBorder() { DrawEdgeBands(25, 10, Colour(150, 100, 50), true); }

void DrawPlayScreen() {
    Api_ClearDrawTarget();
    ScreenAnimation& a = g_ScreenAnimation;
    if (g_PlayState.AnimationsFrozen == 0) {
        // At half rate the phase steps by 2, so from 0 it alternates 0 and 2 and blinking toggles
        // each frame; frozen holds it at 2, with blinking things shown.
        a.AnimationPhase += g_PlayState.HalfRateDrawing ? 2 : 1;
        if (a.AnimationPhase > 3) a.AnimationPhase = 0;
    } else {
        a.AnimationPhase = 2;
    }
    // Drawn back to front, with the frame picture over the decorations; nothing shows until the
    // flip.
    DrawEdgeBands(50, 5, Colour(0, 0, 250), false);
    DrawChainsAndGears();
    Api_DrawImage(0, 0, g_GamePictures.FrameGraph, 1);
    DrawQueue();
    DrawBalls();
    DrawReadyCount();
    DrawCounters();
    DrawModeLabel();
    if (g_PlayState.GameMode == ModeRulesDemo) DrawRulesWindow();
    if (g_PlayState.ShowTimeUp == 1) DrawCentredText(240, 210, "TIME UP!", Colour(255, 200, 250), g_GameFonts[Font60]);
    DrawFpsText();
    Api_FlipBackScreen();
}

void PlaceHiScoreRows() {
    // Row 0 starts farthest out, so it arrives last; rows 1 to 5 each start 200 pixels behind the
    // one above.
    constexpr float kStart[6] = {1800.0f, 800.0f, 1000.0f, 1200.0f, 1400.0f, 1600.0f};
    for (int r = 0; r < 6; ++r) g_ScreenAnimation.HiScoreRowX[r] = kStart[r];
}

void DrawHiScoreScreen() {
    Api_ClearDrawTarget();
    ScreenAnimation& a = g_ScreenAnimation;
    // Row 0 sits at the bottom, at y 420, below the ranked rows at 120 to 360.
    a.HiScoreRowY[0] = 420.0f;
    for (int r = 1; r < 6; ++r) a.HiScoreRowY[r] = 60.0f + 60.0f * r;
    for (int r = 0; r < 6; ++r) {
        // A row moves 3% of its x each frame, held between 0.2 and 10: from 1800 it moves 10 until
        // x falls below about 333, then slows to a stop at 40.
        float step = a.HiScoreRowX[r] * 0.03f;
        if (step < 0.2f) step = 0.2f;
        if (step > 10.0f) step = 10.0f;
        a.HiScoreRowX[r] -= step;
        if (a.HiScoreRowX[r] < 40.0f) a.HiScoreRowX[r] = 40.0f;
    }
    a.AnimationPhase += 1;
    if (a.AnimationPhase > 3) a.AnimationPhase = 0;
    DrawBrownBorder();
    DrawCentredText(320, 40, "HI-SCORE", Colour(255, 210, 150), g_GameFonts[Font60]);
    // Between the heading and row 1, so that it stays clear of the rows as they slide in.
    if (const char* notice = HiScoreNotice()) DrawCentredText(320, 100, notice, Colour(250, 220, 190), g_GameFonts[Font18]);
    const uint32_t rankColour = Colour(255, 210, 150);
    const uint32_t scoreColour = Colour(255, 220, 170);
    const uint32_t detailColour = Colour(220, 170, 100);
    const int font40 = g_GameFonts[Font40];
    const int font18 = g_GameFonts[Font18];
    for (int r = 0; r < kHiScoreRows; ++r) {
        // Row 0 is drawn only when NewEntryRow is 0, meaning the latest result ranked nowhere; a
        // ranked result flashes in its own row instead.
        if (r == 0 && g_PlayState.NewEntryRow != 0) continue;
        const double x = a.HiScoreRowX[r];
        const double y = a.HiScoreRowY[r];
        const HiScoreEntry& e = g_HiScoreTable[r];
        if (r > 0) {
            Api_DrawImageStretched(Trunc(x), Trunc(y + 42), Trunc(x + 560), Trunc(y + 46), g_GamePictures.UnderlineGraph, 1);
        }
        // The new row flashes red in phases 2 and 3; the reset at the end of the loop undoes it.
        if (r == g_PlayState.NewEntryRow && a.AnimationPhase >= 2) Api_SetDrawBrightness(250, 100, 100);
        if (r > 0) {
            // Rank, score and detail lines are right-aligned at x + 50, x + 200 and x + 555 by
            // subtracting their measured widths.
            const int w = Api_MeasureFormatStringWithFont(font40, "%d.", r);
            Api_DrawFormatTextWithFont(Trunc(x + 50 - w), Trunc(y), rankColour, font40, "%d.", r);
        }
        int w = Api_MeasureFormatStringWithFont(font40, "%d", e.Score);
        Api_DrawFormatTextWithFont(Trunc(x + 200 - w), Trunc(y), scoreColour, font40, "%d", e.Score);
        const DateRecord& d = e.Date;
        w = Api_MeasureFormatStringWithFont(font18, "%d/%d/%d %d:%d:%d", d.Year, d.Mon, d.Day, d.Hour, d.Min, d.Sec);
        Api_DrawFormatTextWithFont(Trunc(x + 555 - w), Trunc(y + 4), detailColour, font18, "%d/%d/%d %d:%d:%d", d.Year,
                                   d.Mon, d.Day, d.Hour, d.Min, d.Sec);
        // Rate and version come from a file and go through the shown-value checks first; version
        // 1.01 shows as "ver 1.0.1".
        const double rate = RecordFrameRateShown(e.MeanFrameRate);
        const int whole = RecordVersionWhole(e.Version);
        const double tenths = RecordVersionTenths(e.Version);
        const char* format = "CHAIN %d  FPS %.1f  ver %d.%.1f";
        w = Api_MeasureFormatStringWithFont(font18, format, e.MaxChain, rate, whole, tenths);
        Api_DrawFormatTextWithFont(Trunc(x + 555 - w), Trunc(y + 22), detailColour, font18, format, e.MaxChain, rate, whole,
                                   tenths);
        SetGrey(255);
    }
    DrawFpsText();
    Api_FlipBackScreen();
}
