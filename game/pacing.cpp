// Frame pacing and frame-rate measurement without the clock or the sleep. Owns g_FramePacing.
// Each window of 60 frames is anchored one second after the previous window's start and each slot
// to its window's start, so truncated slots never add up to drift and late frames are not made up.
#include "game/pacing.h"

#include <cstdint>
#include <cstdio>

#include "game/game_state.h"
#include "game/records.h"

FramePacing g_FramePacing = {};

namespace {

constexpr double kSlotMs = 16.666666666666668;
constexpr int kWindowMs = 1000;
// The program's first frame has no previous one to measure from; it counts as one paced frame.
constexpr int kFirstFrameMs = 17;

// The millisecond counter wraps at 32 bits; differences and sums are taken modulo 2^32.
int Wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

void ResetFramePacing() {
    g_FramePacing.FramePosition = 0;
    g_FramePacing.WindowStart = 0;
    g_FramePacing.MeanFrameMs = 0.0;
    g_FramePacing.ResetPending = 1;
}

int FrameWaitMs(int now) {
    const FramePacing& p = g_FramePacing;
    const int k = p.FramePosition;
    // The first frame of the program and of a play starts a window: there is no earlier window
    // start to count from (a reset leaves 0 there, which on a counter past 2^31 reads as the future).
    if (k == 0 && (p.PreviousFrameTime == 0 || p.ResetPending == 1)) return 0;
    const int slot = k == 0 ? kWindowMs : static_cast<int>(k * kSlotMs);
    const int wait = Wrap(static_cast<int64_t>(p.WindowStart) + slot - now);
    // A slot more than a second away lies before the window's start: the clock went back. Waiting
    // for it could hold the game for days.
    return wait > kWindowMs ? kWindowMs : wait;
}

void EndFrameWait(int t) {
    FramePacing& p = g_FramePacing;
    const int k = p.FramePosition;
    if (k == 0) {
        p.WindowStart = t;
        p.ResetPending = 0;
    }
    p.FrameTimes[k] = p.PreviousFrameTime == 0 ? kFirstFrameMs : Wrap(static_cast<int64_t>(t) - p.PreviousFrameTime);
    p.PreviousFrameTime = t;
    if (k == kPacingWindow - 1) {
        double sum = 0.0;
        for (int i = 0; i < kPacingWindow; ++i) sum += p.FrameTimes[i];
        p.MeanFrameMs = sum / kPacingWindow;
        // A window measured as taking no time at all has no rate to add.
        if (g_PlayState.InGameFrame == 1 && p.MeanFrameMs > 0.0) {
            g_CurrentRecord.MeanFrameRate += (1000.0 / p.MeanFrameMs) / 120.0;
        }
    }
    p.FramePosition = (k + 1) % kPacingWindow;
}

int FormatFpsText(char* out, int outSize) {
    if (g_FramePacing.MeanFrameMs == 0.0 || g_PlayState.ShowFps != 1) return -1;
    std::snprintf(out, static_cast<size_t>(outSize), "%.1fFPS", 1000.0 / g_FramePacing.MeanFrameMs);
    return 0;
}
