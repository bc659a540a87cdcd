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
// The program's first frame, and a frame that saw the clock jump, have no previous one to measure
// from; each counts as one paced frame.
constexpr int kFirstFrameMs = 17;

// The millisecond counter wraps at 32 bits; differences and sums are taken modulo 2^32.
int Wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Offset of slot k (1 to 59) from its window's start; 0 for the window's first frame.
int SlotOffset(int k) { return k == 0 ? 0 : static_cast<int>(k * kSlotMs); }

// Milliseconds from now to the slot of the frame at position k.
int UntilSlot(const FramePacing& p, int k, int now) {
    return Wrap(static_cast<int64_t>(p.WindowStart) + (k == 0 ? kWindowMs : SlotOffset(k)) - now);
}

// No slot lies more than a second ahead of the clock unless it went back, or on by 2^31 ms or more;
// a frame more than a second behind its slot and its previous frame (or, on by nearly 2^31 ms,
// seemingly before the previous one) was held up by the machine (asleep, suspended), not by the
// game, whose slow frames fall behind a little at a time.
bool ClockJumped(const FramePacing& p, int untilSlot, int now) {
    const int sincePrevious = Wrap(static_cast<int64_t>(now) - p.PreviousFrameTime);
    return untilSlot > kWindowMs || (untilSlot < -kWindowMs && (sincePrevious > kWindowMs || sincePrevious < 0));
}

// After a jump the slots of the window are meaningless: the frame keeps its place, so that a play's
// frames and windows stay aligned, and the window's start moves to put that place at now. The time
// since the previous frame is not measured.
void TakeClockJump(FramePacing& p, int k, int now) {
    p.WindowStart = Wrap(static_cast<int64_t>(now) - SlotOffset(k));
    p.HasPreviousFrame = 0;
}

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
    // The program's first frame has no earlier window or frame to count from.
    if (k == 0 && p.HasPreviousFrame == 0) return 0;
    if (k == 0 && p.ResetPending == 1) {
        // The first frame of a play starts its window at once: a reset leaves no window start to
        // count from (0 there, on a counter past 2^31, reads as the future). It is due as soon as
        // the frame before it ended; a clock that went back or jumped on since then is a jump.
        const int sincePrevious = Wrap(static_cast<int64_t>(now) - p.PreviousFrameTime);
        if (sincePrevious < 0 || sincePrevious > kWindowMs) p.HasPreviousFrame = 0;
        return 0;
    }
    const int wait = UntilSlot(p, k, now);
    if (ClockJumped(p, wait, now)) {
        // The frame goes on at once.
        TakeClockJump(p, k, now);
        return 0;
    }
    return wait;
}

void EndFrameWait(int t) {
    FramePacing& p = g_FramePacing;
    const int k = p.FramePosition;
    // The clock may also jump while the frame sleeps for its slot, which is where a game that keeps
    // up spends most of its time: the frame then ends far off its slot. A play's first frame does
    // not sleep.
    if (p.HasPreviousFrame == 1 && !(k == 0 && p.ResetPending == 1) && ClockJumped(p, UntilSlot(p, k, t), t)) {
        TakeClockJump(p, k, t);
    }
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
