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
// The program's first frame, and the first after the clock jumped, have no previous one to measure
// from; each counts as one paced frame.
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
    FramePacing& p = g_FramePacing;
    const int k = p.FramePosition;
    // The first frame of the program and of a play starts a window: there is no earlier window
    // start to count from (a reset leaves 0 there, which on a counter past 2^31 reads as the future).
    if (k == 0 && (p.HasPreviousFrame == 0 || p.ResetPending == 1)) return 0;
    const int slot = k == 0 ? kWindowMs : static_cast<int>(k * kSlotMs);
    const int wait = Wrap(static_cast<int64_t>(p.WindowStart) + slot - now);
    if (wait > kWindowMs) {
        // No slot lies more than a second ahead of its window's start: the clock went back, or
        // on by more than 2^31 ms. Every slot of this window is meaningless now, so this frame
        // goes on at once and starts a new one, and the time since the previous frame is not
        // measured.
        p.FramePosition = 0;
        p.HasPreviousFrame = 0;
        return 0;
    }
    return wait;
}

void EndFrameWait(int t) {
    FramePacing& p = g_FramePacing;
    const int k = p.FramePosition;
    if (k == 0) {
        p.WindowStart = t;
        p.ResetPending = 0;
    }
    p.FrameTimes[k] = p.HasPreviousFrame ? Wrap(static_cast<int64_t>(t) - p.PreviousFrameTime) : kFirstFrameMs;
    p.PreviousFrameTime = t;
    p.HasPreviousFrame = 1;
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
