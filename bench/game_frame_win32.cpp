// The game's frame code without the frame wait: title-screen frames, then a whole demo game played
// over its recorded drops, each frame as the game runs it but for WaitFrame. Reports the CPU time of
// the main thread per frame (GetThreadTimes) and the whole process's (GetProcessTimes), the wall
// time, and how the play frame's wall time divides between the rules, the drawing and the present.
// Run in the game's folder (its pictures, fonts, sounds and demos):
//   cd build/win64/game && ../../../tools/wine-run.sh ../tests/game/game_frame_bench.exe [d3d] [vsync] [runs]
// Without "d3d" the library renders in software; without "vsync" the present does not wait for the
// vertical blank, so that only the frame's own work is timed.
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
#include "graphics/device/draw_state.h"
#include "graphics/device/screen.h"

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
    double rulesMs, drawMs;        // wall time per frame
    double rulesCpuMs, drawCpuMs;  // thread CPU time per frame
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
    double rules = 0.0, draw = 0.0, rulesCpu = 0.0, drawCpu = 0.0;
    const Span start = Span::Now();
    for (; s.FrameIndex < kLogFrames; ++s.FrameIndex) {
        if (Api_PumpMainMessages() != 0) std::exit(1);
        const Span t0 = Span::Now();
        ReadGameInput();
        RunRulesFrame();
        PlayRequestedSounds();
        UpdateRulesOverlay();
        TickClock();
        HandleGlobalKeys();
        const Span t1 = Span::Now();
        DrawPlayScreen();
        const Span t2 = Span::Now();
        rules += t1.wall - t0.wall, rulesCpu += t1.cpu.thread - t0.cpu.thread;
        draw += t2.wall - t1.wall, drawCpu += t2.cpu.thread - t1.cpu.thread;
    }
    r.frame = start.PerFrame(kLogFrames);
    r.rulesMs = rules * 1000.0 / kLogFrames;
    r.drawMs = draw * 1000.0 / kLogFrames;
    r.rulesCpuMs = rulesCpu * 1000.0 / kLogFrames;
    r.drawCpuMs = drawCpu * 1000.0 / kLogFrames;
    r.score = g_RingField.Score;
    return r;
}

// The present alone: a cleared back screen flipped, for the share of the frame the flip takes.
Phase Present(int frames) {
    const Span start = Span::Now();
    for (int i = 0; i < frames; ++i) {
        Api_PumpMainMessages();
        Api_ClearDrawTarget();
        Api_FlipBackScreen();
    }
    return start.PerFrame(frames);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // d3d: draw through Direct3D; vsync: keep the present's wait for the vertical blank (by default it
    // is off, so that nothing but the frame's work is timed).
    bool d3d = false, vsync = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "d3d") == 0) d3d = true;
        else if (std::strcmp(argv[i], "vsync") == 0) vsync = true;
        else runs = std::max(1, std::atoi(argv[i]));
    }
    Api_ChangeWindowMode(1);
    Api_SetWindowTitle("Nolvy");
    SetUse3D(d3d ? 1 : 0);
    if (Api_InitLibrary() != 0) return 1;
    SetWaitVSync(vsync ? 1 : 0);
    LoadGameAssets();
    LoadSoundTable();
    SetUpTitleScreen();
    LoadHiScoreTable();
    g_TitleMenu.MenuItems[0].Highlight = 10.0f;
    std::printf("path %s, software screen %d, %d-bit screen, vertical-blank wait %s; %d title frames and %d demo "
                "frames per run; ms per frame\n",
                d3d ? "Direct3D" : "software", IsSoftwareScreen(), GetScreenColorBitDepth(), vsync ? "on" : "off",
                kTitleFrames, kLogFrames);
    std::printf("run | title: thread process wall | play: thread process wall | play parts, thread (wall): rules+input"
                " draw+present, present alone | score\n");
    std::vector<double> v[12];
    for (int run = 0; run < runs; ++run) {
        const Span start = Span::Now();
        for (int i = 0; i < kTitleFrames; ++i) {
            if (Api_PumpMainMessages() != 0) return 1;
            TitleFrame();
        }
        const Phase t = start.PerFrame(kTitleFrames);
        const PlayResult p = PlayDemo("demo/demo1.dem");
        const Phase flip = Present(600);
        const double row[12] = {t.threadMs,    t.processMs, t.wallMs,    p.frame.threadMs, p.frame.processMs,
                                p.frame.wallMs, p.rulesCpuMs, p.rulesMs, p.drawCpuMs,      p.drawMs,
                                flip.threadMs, flip.wallMs};
        std::printf("%d | %.3f %.3f %.3f | %.3f %.3f %.3f | %.3f (%.3f) %.3f (%.3f), %.3f (%.3f) | %d%s\n", run, row[0],
                    row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9], row[10], row[11], p.score,
                    p.score == p.recorded ? "" : " (not the recorded score)");
        for (int i = 0; i < 12; ++i) v[i].push_back(row[i]);
    }
    std::printf("median | %.3f %.3f %.3f | %.3f %.3f %.3f | %.3f (%.3f) %.3f (%.3f), %.3f (%.3f)\n", Median(v[0]),
                Median(v[1]), Median(v[2]), Median(v[3]), Median(v[4]), Median(v[5]), Median(v[6]), Median(v[7]),
                Median(v[8]), Median(v[9]), Median(v[10]), Median(v[11]));
    Api_EndLibrary();
    return 0;
}
