// One play of the game: its start, the READY count, the 7200 rules frames, TIME UP, the high-score
// entry, the replay-save dialog and the end; and the keys that act on every screen. Owns g_GameLoop.
// Called by the title menu (live game, demos, rules explanation) and the title loop (dropped
// replays).
#include "game/game_loop.h"

#include <cstdint>
#include <cstdlib>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/app/winstate.h"
#include "api/api_font.h"
#include "api/api_graphics.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/play_screen.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/rules_overlay.h"

GameLoop g_GameLoop = {};

namespace {

constexpr int kKeyEsc = 0x01, kKeyF12 = 0x58, kKeyF4 = 0x3E, kKeyF5 = 0x3F, kKeyF6 = 0x40;
constexpr int kReadyFrames = 360;
constexpr int kRulesDemoFrames = 7199;  // the rules explanation stops one frame short of a game

void Toggle(int* flag) { *flag = *flag == 0 ? 1 : 0; }

// One frame of a screen that waits for decide; true when F12 asked to go back to the title.
using WaitFrameBody = bool (*)();

// Runs frames until decide is pressed after at least `minimum` frames or the pump reports quitting;
// false when a frame asked to go back to the title.
bool RunDecideWait(int minimum, WaitFrameBody frame) {
    int k = 0;
    while (Api_PumpMainMessages() == 0) {
        if (g_GameInput.InputPressed.Decide == 1 && k >= minimum) break;
        k += 1;
        if (frame()) return false;
    }
    return true;
}

void EndProgramIfQuitting() {
    if (Api_PumpMainMessages() != 0) EndProgram();
}

bool TimeUpFrame() {
    ReadGameInput();
    HandleGlobalKeys();
    DrawPlayScreen();
    WaitFrame();
    return g_PlayState.BackToTitle == 1;
}

bool HiScoreFrame() {
    ReadGameInput();
    HandleGlobalKeys();
    DrawHiScoreScreen();
    WaitFrame();
    return g_PlayState.BackToTitle == 1;
}

void DrawDialogText(int y, const char* text, uint32_t colour) { DrawCentredText(320, y, text, colour, g_GameFonts[Font24]); }

void DrawSaveQuestion() {
    Api_ClearDrawTarget();
    DrawBrownBorder();
    const int font = g_GameFonts[Font24];
    DrawDialogText(195, "リプレイを保存しますか？", Colour(250, 220, 190));
    const uint32_t choiceColour = Colour(250, 185, 120);
    Api_DrawTextWithFont(230, 230, "はい", choiceColour, font, 0, 0);
    Api_DrawTextWithFont(230, 265, "いいえ", choiceColour, font, 0, 0);
    Api_DrawImageStretched(220, 255, 420, 259, g_GamePictures.UnderlineGraph, 1);
    Api_DrawImageStretched(220, 290, 420, 294, g_GamePictures.UnderlineGraph, 1);
    GameLoop& l = g_GameLoop;
    l.DialogArrowCounter += 1;
    if (l.DialogArrowCounter >= 32) l.DialogArrowCounter = 0;
    Api_SetDrawBrightness(240, 175, 110);
    Api_DrawImage(210, 232 + 35 * l.ReplaySaveChoice, g_GamePictures.ArrowCursorGraphs[l.DialogArrowCounter / 4], 1);
    Api_SetDrawBrightness(255, 255, 255);
    DrawFpsText();
    Api_FlipBackScreen();
}

bool SaveQuestionFrame() {
    ReadGameInput();
    if (g_GameInput.InputPressed.Up == 1) {
        g_GameLoop.ReplaySaveChoice = 0;
        StartGameSound(SoundCursor);
    }
    if (g_GameInput.InputPressed.Down == 1) {
        g_GameLoop.ReplaySaveChoice = 1;
        StartGameSound(SoundCursor);
    }
    HandleGlobalKeys();
    WaitFrame();
    if (g_PlayState.BackToTitle == 1) return true;
    DrawSaveQuestion();
    return false;
}

// Whether the last save wrote the file: the confirmation never claims a save that failed.
int g_ReplaySaved = 0;

bool SavedFrame() {
    ReadGameInput();
    HandleGlobalKeys();
    WaitFrame();
    if (g_PlayState.BackToTitle == 1) return true;
    Api_ClearDrawTarget();
    DrawBrownBorder();
    DrawDialogText(230, g_ReplaySaved ? "リプレイを保存しました" : "リプレイを保存できませんでした", Colour(250, 220, 190));
    DrawFpsText();
    Api_FlipBackScreen();
    return false;
}

// Seed and record of the play. false when a demo file could not be read whole: that play is skipped.
bool StartRecord(int mode) {
    if (mode == ModeLive) {
        ReplayRecord& r = g_CurrentRecord;
        Api_GetLocalDate(&r.Date);
        GameLoop& l = g_GameLoop;
        l.LiveGameCounter += 1;
        if (l.LiveGameCounter > 10) l.LiveGameCounter = 1;
        r.Seed = LiveGameSeed(l.LiveGameCounter, r.Date.Mon, r.Date.Day, r.Date.Hour, r.Date.Min, r.Date.Sec);
        Api_SeedRandom(r.Seed);
        r.MaxChain = 0;
        r.MeanFrameRate = 0.0;
        MemFill(r.LeftDropLog, 0, sizeof r.LeftDropLog);
        MemFill(r.RightDropLog, 0, sizeof r.RightDropLog);
        return true;
    }
    if (mode == ModeDemo || mode == ModeRulesDemo) {
        const char* path = mode == ModeRulesDemo ? "demo/demo0.dem"
                           : g_PlayState.HiddenDemoSelected == 1 ? "demo/demo2.dem"
                                                                  : "demo/demo1.dem";
        if (ReadRecordFile(path, &g_CurrentRecord) != 0) {
            AddLogTextF("デモファイルを読み込めませんでした %s", path);
            return false;
        }
    }
    Api_SeedRandom(g_CurrentRecord.Seed);
    return true;
}

void TickClock(int mode) {
    PlayState& s = g_PlayState;
    s.FramesInSecond += 1;
    if (s.FramesInSecond < 60) return;
    s.SecondsLeft -= 1;
    if (s.SecondsLeft >= 1 && s.SecondsLeft <= 10 && mode != ModeRulesDemo) StartGameSound(SoundCountdown);
    s.FramesInSecond = 0;
    if (s.SecondsLeft < 0) s.SecondsLeft = 0;
}

// The screens after a live game: the high-score entry and view, the save dialog and the save.
// false when F12 went back to the title.
bool RunLiveGameEnd() {
    g_CurrentRecord.Version = kRecordVersion;
    g_CurrentRecord.Score = g_RingField.Score;
    InsertHiScore();
    ReadGameInput();
    ReadGameInput();
    PlaceHiScoreRows();
    if (!RunDecideWait(12, HiScoreFrame)) return false;
    EndProgramIfQuitting();
    StartGameSound(SoundDecide);

    ReadGameInput();
    ReadGameInput();
    g_GameLoop.ReplaySaveChoice = 0;
    if (!RunDecideWait(12, SaveQuestionFrame)) return false;
    EndProgramIfQuitting();
    StartGameSound(SoundDecide);
    if (g_GameLoop.ReplaySaveChoice == 1) return true;

    g_CurrentRecord.Version = kRecordVersion;
    g_CurrentRecord.Score = g_RingField.Score;
    g_ReplaySaved = WriteReplayFile(&g_CurrentRecord, nullptr, 0) == 0 ? 1 : 0;
    ReadGameInput();
    ReadGameInput();
    if (!RunDecideWait(12, SavedFrame)) return false;
    StartGameSound(SoundDecide);
    return true;
}

}  // namespace

int LiveGameSeed(int counter, int month, int day, int hour, int minute, int second) {
    // 32-bit arithmetic that wraps rather than overflows, whatever a clock reports.
    const uint32_t seed = static_cast<uint32_t>(counter) * 35942400u + static_cast<uint32_t>(month) * 2764800u +
                          static_cast<uint32_t>(day) * 86400u + static_cast<uint32_t>(hour) * 3600u +
                          static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(second);
    return static_cast<int>(seed);
}

void EndProgram() {
    Api_EndLibrary();
    std::exit(0);
}

void HandleGlobalKeys() {
    if (Api_IsKeyDown(kKeyEsc)) EndProgram();
    if (g_GameInput.InputPressed.Function != 1) return;
    PlayState& s = g_PlayState;
    if (Api_IsKeyDown(kKeyF12) && s.BackToTitle == 0) {
        s.BackToTitle = 1;
        Api_SetWindowTitle("Nolvy");
    }
    // Once the window is closed there is nothing left to switch, and the mode change would work on a
    // destroyed window; the next pump ends the program. READY pumps no messages but its frames may
    // still see the window go, with F4 of the Alt+F4 that closed it down.
    if (Api_IsKeyDown(kKeyF4) && GetQuitFlag() == 0) {
        Toggle(&s.WindowModeFlag);
        Api_SetDropFileAccept(0);
        Api_ChangeWindowMode(s.WindowModeFlag);
        LoadGameAssets();
    }
    if (Api_IsKeyDown(kKeyF5)) Toggle(&s.ShowFps);
    if (Api_IsKeyDown(kKeyF6)) Toggle(&s.ShowDecorations);
}

void PlayGame(int mode) {
    PlayState& s = g_PlayState;
    s.GameMode = mode;
    if (!StartRecord(mode)) return;
    s.SecondsLeft = 120;
    s.FramesInSecond = 0;
    ResetFramePacing();
    ResetRulesOverlay();
    ResetRingField();
    s.AnimationsFrozen = 0;
    s.ShowTimeUp = 0;

    if (mode != ModeRulesDemo) {
        for (s.ReadyCountdown = kReadyFrames; s.ReadyCountdown > 0; --s.ReadyCountdown) {
            ReadGameInput();
            HandleGlobalKeys();
            DrawPlayScreen();
            WaitFrame();
            if (s.BackToTitle == 1) return;
        }
    }
    s.ReadyCountdown = 0;
    g_CurrentRecord.MeanFrameRate = 0.0;
    s.FrameIndex = 0;

    const int frames = mode == ModeRulesDemo ? kRulesDemoFrames : kLogFrames;
    ClearSoundRequests();
    while (Api_PumpMainMessages() == 0) {
        if (s.FrameIndex >= frames) break;
        ReadGameInput();
        RunRulesFrame();
        PlayRequestedSounds();
        UpdateRulesOverlay();
        TickClock(mode);
        HandleGlobalKeys();
        DrawPlayScreen();
        s.InGameFrame = 1;
        WaitFrame();
        s.InGameFrame = 0;
        s.FrameIndex += 1;
        if (s.BackToTitle == 1) return;
    }
    EndProgramIfQuitting();

    if (mode != ModeRulesDemo) {
        StartGameSound(SoundTimeUp);
        for (int i = 0; i < 2; ++i) {
            g_ScreenAnimation.AnimationPhase = 2;
            DrawPlayScreen();
        }
        s.AnimationsFrozen = 1;
        s.ShowTimeUp = 1;
        if (!RunDecideWait(60, TimeUpFrame)) return;
        EndProgramIfQuitting();
        if (mode == ModeLive && !RunLiveGameEnd()) return;
    }
    ReadGameInput();
}
