// Frame pacing against a simulated millisecond clock: slot times, waits, the measured rate of
// games that keep up or fall behind, the record's mean rate, the counter's wrap, and clock jumps,
// also through the driven WaitFrame of the tests that play the game's loops.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "game/game_state.h"
#include "game/pacing.h"
#include "game/records.h"
#include "driven_frame_wait.h"

namespace {

// The clock and the sleep of WaitFrame, simulated: every frame does `work` milliseconds of work
// before its wait; the clock moves by `jumpInSleep` while the frame sleeps.
struct SimulatedClock {
    int now;
    int sleeps = 0;
    void Frame(int work, int64_t jumpInSleep = 0) {
        now = static_cast<int>(static_cast<uint32_t>(now) + static_cast<uint32_t>(work));
        const int wait = FrameWaitMs(now);
        if (wait > 0) {
            ++sleeps;
            now = static_cast<int>(static_cast<uint32_t>(now) + static_cast<uint32_t>(wait) +
                                   static_cast<uint32_t>(static_cast<uint64_t>(jumpInSleep)));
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

// Slot k of a window, in whole milliseconds after its start: the whole part of k x 50 / 3.
int Slot(int k) { return k * 50 / 3; }

constexpr int64_t kPast2To31 = (int64_t{1} << 31) + 1234;

// A clock that jumps inside a window (a machine that slept, for seconds or past 2^31 ms; a clock
// set back) leaves slots that lie far ahead or far behind: the frame that sees it goes on at once,
// keeps its place in the window, whose start moves to put that place at now, and counts as one
// paced frame. A clock set back by less than a second is waited out.
TEST_F(PacingTest, ClockJumpKeepsThePlaceInTheWindowAndMovesItsStart) {
    const struct {
        int64_t jump;
        bool isJump;
    } cases[] = {{kPast2To31, true}, {-5000, true}, {10000, true}, {600000, true}, {-600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        g_FramePacing = FramePacing{};
        SimulatedClock clock{100000};
        for (int k = 0; k < 30; ++k) clock.Frame(2);  // the window starts at 100002
        ASSERT_EQ(clock.now, 100002 + Slot(29));
        clock.now = static_cast<int>(static_cast<uint32_t>(clock.now) + static_cast<uint32_t>(c.jump));
        const uint32_t before = static_cast<uint32_t>(clock.now);
        clock.Frame(2);  // frame 30, the first to see the jump
        const uint32_t t0 = static_cast<uint32_t>(clock.now);
        EXPECT_EQ(g_FramePacing.FramePosition, 31);
        EXPECT_EQ(g_FramePacing.FrameTimes[30], 17);
        if (c.isJump) {
            EXPECT_EQ(t0, before + 2u);  // no wait
            EXPECT_EQ(static_cast<uint32_t>(g_FramePacing.WindowStart), t0 - static_cast<uint32_t>(Slot(30)));
        } else {
            EXPECT_EQ(t0, 100002u + static_cast<uint32_t>(Slot(30)));  // waited for its slot
        }
        // The window ends 29 frames on, its frames measured as on time: 17 ms for frame 0 (the
        // program's first) and for frame 30, the slots' steps for the others.
        for (int k = 0; k < 29; ++k) clock.Frame(2);
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, (17 + Slot(29) + 17 + Slot(59) - Slot(30)) / 60.0);
        // 119 frames after frame 30 is slot 29 of the window two seconds on.
        for (int k = 0; k < 90; ++k) clock.Frame(2);
        EXPECT_EQ(static_cast<uint32_t>(clock.now) - t0, static_cast<uint32_t>(2000 + Slot(29) - Slot(30)));
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, 1000.0 / 60.0);
    }
}

// A frame whose slot lies more than a second ahead (a clock set back, or on by 2^31 ms or more), or
// that ends more than a second after its slot and after the previous frame (a machine that slept;
// also when the clock went on so far that the previous frame seems to lie ahead), is a jump: it does not wait, keeps its place, and counts 17 ms. A frame late by a second or less
// is measured as it is, and so is one late past its slot only because the frames before it were
// slow.
TEST_F(PacingTest, FrameOffItsSlotByMoreThanASecondIsAJump) {
    const struct {
        int k;
        int windowStart, previous, now;
        bool isJump;
    } cases[] = {
        {0, 90000, 89000, 85000, true},  // ahead
        {1, 90000, 89000, 85000, true},
        {30, 90000, 89000, 85000, true},
        {59, 90000, 89000, 85000, true},
        {30, INT_MIN + 5000, INT_MAX - 200, INT_MAX - 100, true},  // ahead across the wrap
        {30, 90000, 90000 + Slot(29), 90000 + Slot(30) + 1001, true},  // late
        {0, 90000, 90000 + Slot(59), 90000 + 1000 + 1001, true},
        {30, INT_MAX - 400, INT_MAX - 100, INT_MIN + 1200, true},  // late across the wrap
        // On by just under 2^31 ms: late by as much, and seemingly before the previous frame.
        {30, 90000, 90000 + Slot(29), static_cast<int>(90000u + 500u + 0x7FFFFFFBu), true},
        {30, 90000, 90000 + Slot(29), 90000 + Slot(30) + 1000, false},  // late by a second only
        {0, 90000, 90000 + Slot(59), 90000 + 1000 + 1000, false},
        {59, 90000, 90000 + 2320, 90000 + 2360, false},  // a slow game: 40 ms frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " now " << c.now);
        g_FramePacing = FramePacing{};
        g_FramePacing.PreviousFrameTime = c.previous;
        g_FramePacing.HasPreviousFrame = 1;
        g_FramePacing.FramePosition = c.k;
        g_FramePacing.WindowStart = c.windowStart;
        const int slot = c.k == 0 ? 1000 : Slot(c.k);
        const int wait = FrameWaitMs(c.now);
        EXPECT_EQ(g_FramePacing.FramePosition, c.k);
        if (c.isJump) {
            EXPECT_EQ(wait, 0);
            if (c.k > 0) {
                EXPECT_EQ(g_FramePacing.WindowStart, static_cast<int>(static_cast<uint32_t>(c.now) - static_cast<uint32_t>(slot)));
            }
        } else {
            EXPECT_EQ(wait, c.windowStart + slot - c.now);
        }
        EndFrameWait(c.now);
        EXPECT_EQ(g_FramePacing.FrameTimes[c.k],
                  c.isJump ? 17 : static_cast<int>(static_cast<uint32_t>(c.now) - static_cast<uint32_t>(c.previous)));
        if (c.k == 0) {
            EXPECT_EQ(g_FramePacing.WindowStart, c.now);
        }
        EXPECT_EQ(g_FramePacing.FramePosition, (c.k + 1) % 60);
    }
}

// A game too slow to keep its slots falls further behind them with every frame of a window: that is
// no jump, and every frame is measured as it is.
TEST_F(PacingTest, SlowGameIsNeverTakenForAJump) {
    SimulatedClock clock{3000000};
    for (int k = 0; k < 60; ++k) clock.Frame(40);
    PlayGame(clock, 40);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, 40.0);
    EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, 25.0, 1e-9);
}

// A play of 360 READY frames and 7200 frames in the game through the driven WaitFrame, whose clock
// is moved by `jump` just before frame `jumpAt` (counted from the first READY frame).
void PlayWithDrivenClock(int jumpAt, int64_t jump, uint32_t* jumpFrameEnd) {
    ResetFramePacing();
    for (int i = 0; i < 360 + 7200; ++i) {
        if (i == 360) g_CurrentRecord.MeanFrameRate = 0.0;
        if (i == jumpAt) MoveDrivenClock(jump);
        g_PlayState.InGameFrame = i >= 360 ? 1 : 0;
        WaitFrame();
        g_PlayState.InGameFrame = 0;
        if (i == jumpAt) *jumpFrameEnd = DrivenMilliCount();
    }
}

// A clock jump inside a play leaves its frames and windows aligned: the game's 7200 frames still
// complete 120 windows in the game, the window with the jump counts it as one paced frame, and
// the frames after it keep their slots from the jump on.
TEST_F(PacingTest, ClockJumpInAPlayKeepsItsHundredAndTwentyWindows) {
    for (const int64_t jump : {kPast2To31, int64_t{-5000}, int64_t{10000}, int64_t{600000}}) {
        for (const int jumpAt : {360 + 3030, 360 + 3001, 260}) {
            SCOPED_TRACE(testing::Message() << "jump " << jump << " at " << jumpAt);
            for (int k = 0; k < 100; ++k) WaitFrame();  // title frames
            uint32_t jumpEnd = 0;
            PlayWithDrivenClock(jumpAt, jump, &jumpEnd);
            const int k = jumpAt % 60;
            // The window with the jump: 1000 ms of slots less the jump frame's step, plus 17.
            const double jumpWindowRate = 60000.0 / (1000 - (Slot(k) - Slot(k - 1)) + 17);
            const double expected = jumpAt >= 360 ? (119 * 60.0 + jumpWindowRate) / 120 : 60.0;
            EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, expected, 1e-9);
            // From the jump frame to the last frame (slot 59), whole windows and no burst.
            const int windows = (7559 - jumpAt + k) / 60;
            EXPECT_EQ(DrivenMilliCount() - jumpEnd, static_cast<uint32_t>(windows * 1000 + Slot(59) - Slot(k)));
        }
    }
}

// A clock that jumps between the last frame before a play and its first frame (which never waits)
// is taken as a jump as well: that frame counts 17 ms, so the first window of a live play shows
// 60.0, and the rules explanation, which has no READY count, records all its 119 windows.
TEST_F(PacingTest, ClockJumpJustBeforeAPlayCountsAsOneFrame) {
    for (const int64_t jump : {int64_t{-5000}, int64_t{-600}, kPast2To31, int64_t{10000}, int64_t{600000}}) {
        SCOPED_TRACE(jump);
        for (int k = 0; k < 100; ++k) WaitFrame();  // title frames
        MoveDrivenClock(jump);
        ResetFramePacing();
        for (int k = 0; k < 60; ++k) WaitFrame();  // READY
        EXPECT_EQ(g_FramePacing.FrameTimes[0], 17);
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, (17 + Slot(59)) / 60.0);
        char text[32];
        ASSERT_EQ(FormatFpsText(text, sizeof text), 0);
        EXPECT_STREQ(text, "60.0FPS");

        for (int k = 0; k < 100; ++k) WaitFrame();
        MoveDrivenClock(jump);
        ResetFramePacing();
        g_CurrentRecord.MeanFrameRate = 0.0;
        for (int i = 0; i < 7199; ++i) {
            g_PlayState.InGameFrame = 1;
            WaitFrame();
            g_PlayState.InGameFrame = 0;
        }
        EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, 119 * 60.0 / 120, 1e-9);
    }
}

// A machine that sleeps for seconds or minutes inside a window: the frames after it keep their
// slots from the jump on instead of running the rest of the window without waiting, and the
// window's mean leaves the gap out.
TEST_F(PacingTest, LongSleepOfTheMachineIsNotCaughtUp) {
    for (const int64_t jump : {int64_t{10000}, int64_t{600000}}) {
        SCOPED_TRACE(jump);
        g_FramePacing = FramePacing{};
        for (int k = 0; k < 69; ++k) WaitFrame();  // up to slot 8 of the second window
        ASSERT_EQ(g_FramePacing.FramePosition, 9);
        MoveDrivenClock(jump);
        uint32_t before = DrivenMilliCount();
        WaitFrame();  // slot 9 sees the jump
        EXPECT_EQ(DrivenMilliCount(), before);
        for (int k = 10; k < 60; ++k) {
            before = DrivenMilliCount();
            WaitFrame();
            EXPECT_EQ(DrivenMilliCount() - before, static_cast<uint32_t>(Slot(k) - Slot(k - 1))) << k;
        }
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, (17 + Slot(8) + 17 + Slot(59) - Slot(9)) / 60.0);
    }
}

// The clock may also jump while a frame sleeps for its slot, where a game that keeps up spends
// most of its time: a machine suspended there, a clock set back. That frame ends more than a second
// off its slot and counts as one paced frame; the frames after it keep their slots from there on,
// and the play keeps its 120 windows. A clock set back by less than a second there is waited out.
TEST_F(PacingTest, ClockJumpWhileAFrameSleepsIsAJumpToo) {
    for (const int64_t jump : {int64_t{10000}, int64_t{600000}, kPast2To31, int64_t{-1500}, int64_t{-5000}}) {
        SCOPED_TRACE(jump);
        g_FramePacing = FramePacing{};
        SimulatedClock clock{100000};
        for (int k = 0; k < 69; ++k) clock.Frame(2);  // up to slot 8 of the second window
        ASSERT_EQ(g_FramePacing.FramePosition, 9);
        const int start = g_FramePacing.WindowStart;
        clock.Frame(2, jump);  // slot 9 sleeps through the jump
        EXPECT_EQ(static_cast<uint32_t>(clock.now),
                  static_cast<uint32_t>(start + Slot(9)) + static_cast<uint32_t>(static_cast<uint64_t>(jump)));
        EXPECT_EQ(g_FramePacing.FrameTimes[9], 17);
        clock.sleeps = 0;
        for (int k = 10; k < 60; ++k) {
            const uint32_t before = static_cast<uint32_t>(clock.now);
            clock.Frame(2);
            EXPECT_EQ(static_cast<uint32_t>(clock.now) - before, static_cast<uint32_t>(Slot(k) - Slot(k - 1))) << k;
        }
        EXPECT_EQ(clock.sleeps, 50);
        EXPECT_DOUBLE_EQ(g_FramePacing.MeanFrameMs, (17 + Slot(8) + 17 + Slot(59) - Slot(9)) / 60.0);
        char text[32];
        ASSERT_EQ(FormatFpsText(text, sizeof text), 0);
        EXPECT_STREQ(text, "60.0FPS");

        // In a play: the window with the jump has 1000 ms of slots less the jump frame's step, plus 17.
        g_CurrentRecord = ReplayRecord{};
        ResetFramePacing();
        for (int k = 0; k < 360; ++k) clock.Frame(2);
        g_CurrentRecord.MeanFrameRate = 0.0;
        for (int i = 0; i < 7200; ++i) {
            g_PlayState.InGameFrame = 1;
            clock.Frame(2, i == 3001 ? jump : 0);
            g_PlayState.InGameFrame = 0;
        }
        const double jumpWindowRate = 60000.0 / (1000 - (Slot(1) - Slot(0)) + 17);
        EXPECT_NEAR(g_CurrentRecord.MeanFrameRate, (119 * 60.0 + jumpWindowRate) / 120, 1e-9);
    }
    // Set back by less than a second while sleeping: the frame measures what the clock says, and
    // the next one waits for its slot.
    g_FramePacing = FramePacing{};
    SimulatedClock clock{100000};
    for (int k = 0; k < 69; ++k) clock.Frame(2);
    const int start = g_FramePacing.WindowStart;
    clock.Frame(2, -600);
    EXPECT_EQ(g_FramePacing.FrameTimes[9], Slot(9) - Slot(8) - 600);
    clock.Frame(2);
    EXPECT_EQ(clock.now, start + Slot(10));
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

}  // namespace
