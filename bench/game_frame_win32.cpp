// The game's frame code without the frame wait: title-screen frames, then a whole demo game played
// over its recorded drops, each frame as the game runs it but for WaitFrame. Reports the CPU time of
// the main thread per frame (GetThreadTimes) and the whole process's (GetProcessTimes), the wall
// time, and how the play frame's wall time divides between the rules, the drawing and the present.
// Run in the game's folder (its pictures, fonts, sounds and demos):
//   cd build/win64/game && ../../../tools/wine-run.sh ../tests/game/game_frame_bench.exe [d3d] [runs]
// Without "d3d" the library renders in software.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "base/clock.h"
#include "game/game_assets.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/play_screen.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/rules_overlay.h"
#include "game/title_screen.h"
#include "graphics/draw_state.h"
#include "graphics/screen.h"

namespace {

constexpr int kTitleFrames = 1200;

double Seconds() { return static_cast<double>(GetMicroCount()) * 1e-6; }

double FileTimeSeconds(const FILETIME& t) {
    return static_cast<double>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
}

// CPU seconds (user and kernel) of this thread and of the whole process.
struct CpuTimes {
    double thread, process;
};
CpuTimes ReadCpuTimes() {
    FILETIME created, ended, kernel, user;
    CpuTimes c{};
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    c.thread = FileTimeSeconds(kernel) + FileTimeSeconds(user);
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    c.process = FileTimeSeconds(kernel) + FileTimeSeconds(user);
    return c;
}

struct Phase {
    double threadMs, processMs, wallMs;  // per frame
};

struct Span {
    CpuTimes cpu;
    double wall;
    static Span Now() { return Span{ReadCpuTimes(), Seconds()}; }
    Phase PerFrame(int frames) const {
        const Span end = Now();
        const double k = 1000.0 / frames;
        return Phase{(end.cpu.thread - cpu.thread) * k, (end.cpu.process - cpu.process) * k, (end.wall - wall) * k};
    }
};

// The title loop's frame (title_loop.cpp) without the dropped files and the wait; no key is down.
void TitleFrame() {
    UpdateMenuHighlights();
    ReadGameInput();
    UpdateTitleMenu();
    g_PlayState.BackToTitle = 0;
    UpdateTitleSand();
    HandleGlobalKeys();
    DrawTitleScreen();
}

void TickClock() {
    PlayState& s = g_PlayState;
    if (++s.FramesInSecond < 60) return;
    s.SecondsLeft = s.SecondsLeft > 0 ? s.SecondsLeft - 1 : 0;
    s.FramesInSecond = 0;
}

struct PlayResult {
    Phase frame;
    double rulesMs, drawMs;  // wall time per frame
    int score, recorded;
};

// A demo game's 7200 frames as the game loop runs them, the wait left out.
PlayResult PlayDemo(const char* path) {
    PlayResult r{};
    if (ReadRecordFile(path, &g_CurrentRecord) != 0) {
        std::printf("cannot read %s\n", path);
        std::exit(1);
    }
    r.recorded = g_CurrentRecord.Score;
    PlayState& s = g_PlayState;
    s.SecondsLeft = 120;
    s.FramesInSecond = 0;
    s.ReadyCountdown = 0;
    s.AnimationsFrozen = 0;
    s.ShowTimeUp = 0;
    ResetFramePacing();
    ResetRulesOverlay();
    BeginRulesGame(ModeDemo);
    double rules = 0.0, draw = 0.0;
    const Span start = Span::Now();
    for (; s.FrameIndex < kLogFrames; ++s.FrameIndex) {
        if (Api_PumpMainMessages() != 0) std::exit(1);
        const double t0 = Seconds();
        ReadGameInput();
        RunRulesFrame();
        PlayRequestedSounds();
        UpdateRulesOverlay();
        TickClock();
        HandleGlobalKeys();
        const double t1 = Seconds();
        DrawPlayScreen();
        rules += t1 - t0;
        draw += Seconds() - t1;
    }
    r.frame = start.PerFrame(kLogFrames);
    r.rulesMs = rules * 1000.0 / kLogFrames;
    r.drawMs = draw * 1000.0 / kLogFrames;
    r.score = g_RingField.Score;
    return r;
}

// The present alone: an empty back screen flipped, for the share of the frame the flip takes.
double PresentMs(int frames) {
    const double t0 = Seconds();
    for (int i = 0; i < frames; ++i) {
        Api_PumpMainMessages();
        Api_ClearDrawTarget();
        Api_FlipBackScreen();
    }
    return (Seconds() - t0) * 1000.0 / frames;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const bool d3d = argc > 1 && std::strcmp(argv[1], "d3d") == 0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Api_ChangeWindowMode(1);
    Api_SetWindowTitle("Nolvy");
    SetUse3D(d3d ? 1 : 0);
    if (Api_InitLibrary() != 0) return 1;
    LoadGameAssets();
    LoadSoundTable();
    SetUpTitleScreen();
    LoadHiScoreTable();
    g_TitleMenu.MenuItems[0].Highlight = 10.0f;
    std::printf("path %s, software screen %d, %d-bit screen, %d title frames and %d demo frames per run\n",
                d3d ? "Direct3D" : "software", IsSoftwareScreen(), GetScreenColorBitDepth(), kTitleFrames, kLogFrames);
    std::printf("run  title thread/process/wall ms  play thread/process/wall ms  rules/draw/present ms  score\n");
    std::vector<double> title[3], play[3], rules, draw, present;
    for (int run = 0; run < runs; ++run) {
        const Span start = Span::Now();
        for (int i = 0; i < kTitleFrames; ++i) {
            if (Api_PumpMainMessages() != 0) return 1;
            TitleFrame();
        }
        const Phase t = start.PerFrame(kTitleFrames);
        const PlayResult p = PlayDemo("demo/demo1.dem");
        const double flip = PresentMs(600);
        std::printf("%3d  %6.3f %6.3f %6.3f            %6.3f %6.3f %6.3f           %6.3f %6.3f %6.3f   %d%s\n", run,
                    t.threadMs, t.processMs, t.wallMs, p.frame.threadMs, p.frame.processMs, p.frame.wallMs, p.rulesMs,
                    p.drawMs, flip, p.score, p.score == p.recorded ? "" : " (not the recorded score)");
        title[0].push_back(t.threadMs), title[1].push_back(t.processMs), title[2].push_back(t.wallMs);
        play[0].push_back(p.frame.threadMs), play[1].push_back(p.frame.processMs), play[2].push_back(p.frame.wallMs);
        rules.push_back(p.rulesMs), draw.push_back(p.drawMs), present.push_back(flip);
    }
    std::printf("median  title %.3f %.3f %.3f  play %.3f %.3f %.3f  rules %.3f draw %.3f present %.3f\n",
                Median(title[0]), Median(title[1]), Median(title[2]), Median(play[0]), Median(play[1]), Median(play[2]),
                Median(rules), Median(draw), Median(present));
    Api_EndLibrary();
    return 0;
}
