// Frame pacing against a simulated millisecond clock: slot times, waits, the measured rate of
// games that keep up or fall behind, the record's mean rate, and the counter's wrap.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "game/game_state.h"
#include "game/pacing.h"
#include "game/records.h"

namespace {

// The clock and the sleep of WaitFrame, simulated: every frame does `work` milliseconds of work
// before its wait.
struct SimulatedClock {
    int now;
    int sleeps = 0;
    void Frame(int work) {
        now = static_cast<int>(static_cast<uint32_t>(now) + static_cast<uint32_t>(work));
        const int wait = FrameWaitMs(now);
        if (wait > 0) {
            ++sleeps;
            now = static_cast<int>(static_cast<uint32_t>(now) + static_cast<uint32_t>(wait));
        }
        EndFrameWait(now);
    }
};

class PacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_FramePacing = FramePacing{};
        g_PlayState.InGameFrame = 0;
        g_PlayState.ShowFps = 1;
        g_CurrentRecord = ReplayRecord{};
    }
    // A play as the game loop runs it: the reset, 360 frames of READY, 7200 frames in the game.
    void PlayGame(SimulatedClock& clock, int work) {
        ResetFramePacing();
        for (int k = 0; k < 360; ++k) clock.Frame(work);
        g_CurrentRecord.MeanFrameRate = 0.0;
        for (int k = 0; k < 7200; ++k) {
            g_PlayState.InGameFrame = 1;
            clock.Frame(work);
            g_PlayState.InGameFrame = 0;
        }
    }
};

TEST_F(PacingTest, SlotsOfAWindowLieAtWholeSixtiethsOfASecond) {
    g_FramePacing.PreviousFrameTime = 1;
    g_FramePacing.HasPreviousFrame = 1;
    g_FramePacing.WindowStart = 50000;
    const int slots[][2] = {{1, 16}, {2, 33}, {3, 50}, {4, 66}, {5, 83}, {6, 100}, {30, 500}, {59, 983}, {0, 1000}};
    for (const auto& s : slots) {
        g_FramePacing.FramePosition = s[0];
        EXPECT_EQ(FrameWaitMs(50000), s[1]) << s[0];
        EXPECT_EQ(FrameWaitMs(50000 + s[1] + 7), -7) << s[0];
    }
}

TEST_F(PacingTest, FirstCallOfTheProgramAndOfAPlayDoNotWait) {
    EXPECT_EQ(FrameWaitMs(123456), 0);
    EndFrameWait(123456);
    EXPECT_EQ(g_FramePacing.WindowStart, 123456);
    EXPECT_EQ(g_FramePacing.FramePosition, 1);
    ResetFramePacing();
    EXPECT_LE(FrameWaitMs(200000), 0);
    EXPECT_EQ(g_FramePacing.MeanFrameMs, 0.0);
}

TEST_F(PacingTest, GameThatKeepsUpShowsAndStoresSixty) {
    SimulatedClock clock{1000000};
    for (int k = 0; k < 100; ++k) clock.Frame(3);  // title frames before the play
    PlayGame(clock, 5);
    EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, 1000.0 / 60.0);
    EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, 60.0, 1e-9);
    char text[32];
    ASSERT_EQ(FormatFpsText(text, sizeof text), 0);
    EXPECT_STREQ(text, "60.0FPS");
}

TEST_F(PacingTest, TwentyMillisecondFramesNeverSleepAndMeasureFifty) {
    SimulatedClock clock{5000000};
    for (int k = 0; k < 60; ++k) clock.Frame(20);
    clock.sleeps = 0;
    PlayGame(clock, 20);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, 20.0);
    EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, 50.0, 1e-9);
    char text[32];
    ASSERT_EQ(FormatFpsText(text, sizeof text), 0);
    EXPECT_STREQ(text, "50.0FPS");
}

TEST_F(PacingTest, NothingShownUntilAWindowCompletesOrWhenTheDisplayIsOff) {
    SimulatedClock clock{77777};
    clock.Frame(1);
    ResetFramePacing();
    char text[32];
    for (int k = 0; k < 59; ++k) {
        clock.Frame(4);
        EXPECT_EQ(FormatFpsText(text, sizeof text), -1) << k;
    }
    clock.Frame(4);
    EXPECT_EQ(FormatFpsText(text, sizeof text), 0);
    g_PlayState.ShowFps = 0;
    EXPECT_EQ(FormatFpsText(text, sizeof text), -1);
    // Measuring and the record's rate go on without the display.
    g_PlayState.InGameFrame = 1;
    for (int k = 0; k < 60; ++k) clock.Frame(4);
    EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, 0.5, 1e-9);  // one window of 60 fps, over 120
}

TEST_F(PacingTest, LateFrameIsNotMadeUpAndTheWindowKeepsItsSlots) {
    SimulatedClock clock{10000};
    clock.Frame(0);
    ResetFramePacing();
    clock.Frame(0);  // frame 0 starts the window
    const int start = g_FramePacing.WindowStart;
    for (int k = 1; k < 10; ++k) clock.Frame(2);
    EXPECT_EQ(clock.now, start + 150);
    clock.Frame(100);  // frame 10 runs late: no wait
    EXPECT_EQ(clock.now, start + 250);
    clock.Frame(2);  // frame 11's slot (183) is past too
    EXPECT_EQ(clock.now, start + 252);
    for (int k = 12; k < 17; ++k) clock.Frame(2);
    EXPECT_EQ(clock.now, start + 266);  // frame 16's slot: caught up
    while (g_FramePacing.FramePosition != 0) clock.Frame(2);
    clock.Frame(2);
    EXPECT_EQ(g_FramePacing.WindowStart, start + 1000);  // the next window starts one second on
}

TEST_F(PacingTest, SlotsAcrossTheCounterWrap) {
    g_FramePacing.PreviousFrameTime = INT_MAX - 10;
    g_FramePacing.HasPreviousFrame = 1;
    g_FramePacing.WindowStart = INT_MAX - 5;
    g_FramePacing.FramePosition = 59;
    EXPECT_EQ(FrameWaitMs(INT_MAX - 5), 983);
    g_FramePacing.FramePosition = 0;
    EXPECT_EQ(FrameWaitMs(INT_MIN + 500), 1000 - 6 - 500);
    g_FramePacing.WindowStart = -10;  // the counter above 2^31
    EXPECT_EQ(FrameWaitMs(980), 10);
    g_FramePacing.FramePosition = 1;
    EndFrameWait(INT_MIN + 3);
    EXPECT_EQ(g_FramePacing.FrameTimes[1], 14);
}

// Plays started once the millisecond counter has passed 2^31 (Windows up about 24.9 days) and up
// to its wrap: the first frame after the reset does not wait, no frame waits longer than a second,
// and the play keeps its 60 frames a second from its first frame on.
TEST_F(PacingTest, PlayStartsAtOnceWhereverTheCounterStands) {
    const uint32_t counters[] = {0x7FFFFFFFu, 0x80000000u + 500u, 3000000000u, 0xFFFFFFFFu};
    for (const uint32_t start : counters) {
        g_FramePacing = FramePacing{};
        // Title frames before the play.
        uint32_t now = start - 5000u;
        for (int k = 0; k < 200; ++k) {
            now += 3u;
            const int wait = FrameWaitMs(static_cast<int>(now));
            if (wait > 0) now += static_cast<uint32_t>(wait);
            EndFrameWait(static_cast<int>(now));
        }
        ASSERT_LT(now, start) << start;
        now = start;
        ResetFramePacing();
        EXPECT_LE(FrameWaitMs(static_cast<int>(now)), 0) << start;
        int longest = 0;
        for (int k = 0; k < 360; ++k) {
            now += 5u;
            const int wait = FrameWaitMs(static_cast<int>(now));
            longest = wait > longest ? wait : longest;
            if (wait > 0) now += static_cast<uint32_t>(wait);
            EndFrameWait(static_cast<int>(now));
        }
        EXPECT_LE(longest, 1000) << start;
        // Frame 0 ends after its 5 ms of work and starts the window; frame 359 is slot 59 (983 ms)
        // of the sixth window.
        EXPECT_EQ(now - start, 5u + 5000u + 983u) << start;
    }
}

// A clock that jumps inside a window (a machine that slept with the game open past 2^31 ms, a
// clock set back) leaves slots that lie more than a second ahead: the frame that sees it goes on at
// once and starts a new window, from which the game keeps its 60 frames a second.
TEST_F(PacingTest, ClockJumpStartsANewWindowWithoutWaiting) {
    const struct {
        int64_t jump;
        bool restarts;
    } cases[] = {
        {(int64_t{1} << 31) + 1234, true},
        {-5000, true},
        {-600, false},  // frame 30's slot is then 615 ms away: within a second, so it is waited for
    };
    for (const auto& c : cases) {
        g_FramePacing = FramePacing{};
        SimulatedClock clock{100000};
        for (int k = 0; k < 30; ++k) clock.Frame(2);  // the window starts at 100002
        ASSERT_EQ(clock.now, 100002 + 483);
        clock.now = static_cast<int>(static_cast<uint32_t>(clock.now) + static_cast<uint32_t>(c.jump));
        const uint32_t before = static_cast<uint32_t>(clock.now);
        clock.Frame(2);  // frame 30, the first to see the jump
        const uint32_t t0 = static_cast<uint32_t>(clock.now);
        for (int k = 0; k < 119; ++k) clock.Frame(2);
        const uint32_t elapsed = static_cast<uint32_t>(clock.now) - t0;
        if (c.restarts) {
            EXPECT_EQ(t0, before + 2u) << c.jump;  // no wait
            // The jump frame is slot 0 of a new window; 119 frames on is slot 59 of the next one.
            EXPECT_EQ(elapsed, 1000u + 983u) << c.jump;
            EXPECT_EQ(static_cast<uint32_t>(g_FramePacing.WindowStart), t0 + 1000u) << c.jump;
        } else {
            EXPECT_EQ(t0, 100002u + 500u) << c.jump;  // waited for the old window's slot 30
            // 119 frames on from slot 30 is slot 29 of the window two seconds on.
            EXPECT_EQ(elapsed, 2000u + 483u - 500u) << c.jump;
        }
        // The window after it measured its 60 frames as one second.
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, 1000.0 / 60.0) << c.jump;
    }
}

// Whether a frame has passed is kept apart from the counter: a frame may end at 0.
TEST_F(PacingTest, FrameEndingAtCounterZeroIsMeasuredAndPaced) {
    // Frame 58 ends at 0 (slot 966); frame 59 runs 30 ms late and measures 30 ms.
    SimulatedClock clock{-966};
    clock.Frame(0);
    for (int k = 1; k < 59; ++k) clock.Frame(2);
    ASSERT_EQ(clock.now, 0);
    clock.Frame(30);
    EXPECT_EQ(g_FramePacing.FrameTimes[59], 30);
    // Frame 59 ends at 0 (slot 983); the next window's frame 0 waits for its slot at 17.
    g_FramePacing = FramePacing{};
    clock.now = -983;
    clock.Frame(0);
    for (int k = 1; k < 60; ++k) clock.Frame(2);
    ASSERT_EQ(clock.now, 0);
    ASSERT_EQ(g_FramePacing.FramePosition, 0);
    clock.Frame(5);
    EXPECT_EQ(clock.now, 17);
    EXPECT_EQ(g_FramePacing.WindowStart, 17);
}

// A window start that lies ahead of the clock (a clock set back) never holds a frame for longer
// than a second: the frame does not wait at all, and the next frame starts a window.
TEST_F(PacingTest, NoWaitIsLongerThanASecond) {
    for (const int k : {0, 1, 30, 59}) {
        for (const int windowStart : {90000, INT_MIN + 5000}) {
            g_FramePacing.PreviousFrameTime = 1;
            g_FramePacing.HasPreviousFrame = 1;
            g_FramePacing.FramePosition = k;
            g_FramePacing.WindowStart = windowStart;
            EXPECT_EQ(FrameWaitMs(windowStart == 90000 ? 85000 : INT_MAX - 100), 0) << k;
            EXPECT_EQ(g_FramePacing.FramePosition, 0) << k;
        }
    }
}

}  // namespace
