// Frame pacing at 60 frames per second and the measured frame rate. Owns g_FramePacing. The
// decisions live here and take the millisecond count as an argument; WaitFrame (pacing_win32.cpp)
// reads the clock and sleeps. Every loop of the game ends its frame with WaitFrame; the start of a
// play calls ResetFramePacing.
#pragma once

constexpr int kPacingWindow = 60;  // frames per measuring window, one second when the game keeps up

struct FramePacing {
    int FramePosition;      // position of the next frame in the window, 0 to 59
    int WindowStart;        // when the window's first frame ended its wait (ms)
    int PreviousFrameTime;  // when the previous call ended its wait (ms), once HasPreviousFrame
    int HasPreviousFrame;   // 0 before the first call, and from a jump of the clock to the frame's end
    int FrameTimes[kPacingWindow];
    double MeanFrameMs;  // of the last completed window; 0.0 when none completed since the reset
    int ResetPending;    // 1 from a reset until the next window starts: that frame does not wait
};
extern FramePacing g_FramePacing;

void ResetFramePacing();
// Milliseconds to sleep before the next frame, given the clock now; 0 or less means no wait, and
// never more than a second. A slot more than a second ahead, or more than a second behind when the
// previous frame also ended more than a second ago, means the clock jumped (a clock set back, a
// machine that slept): that frame does not wait, keeps its place in the window, whose start moves
// to put that place at now, and counts as one paced frame. So does a play's first frame when the
// clock went back or on by more than a second since the frame before it.
int FrameWaitMs(int now);
// Records the end of a frame's wait at time t: window start, frame time, and at the end of a
// window the mean, which a play's frame loop (InGameFrame 1) adds into g_CurrentRecord's mean rate.
// A frame that ends off its slot as a jump would leave it (the clock jumped while it slept) is
// taken as one too.
void EndFrameWait(int t);
// The frame-rate text "%.1fFPS" into out; 0, or -1 when nothing is to be shown (no window measured
// yet, or the display is off).
int FormatFpsText(char* out, int outSize);
// The whole wait of a frame: sleeps until the frame's slot and measures. Windows build only.
int WaitFrame();
