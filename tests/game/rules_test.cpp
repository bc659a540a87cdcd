// The rules engine against worked cases: drops and the queue, moves and landings around the bottom
// cell, matching along and around the arms, chains, bonus and score, timers and the full field.
// Expected values are worked out by hand from the rules, not read back from the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/random.h"
#include "game/records.h"
#include "game_test_util.h"

namespace {

RingField& F = g_RingField;

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRulesState(ModeLive); }
};

// Draws the generator would give next, without disturbing it.
std::vector<int> NextDraws(int count) {
    const RandomState saved = g_Random;
    std::vector<int> draws;
    for (int i = 0; i < count; ++i) draws.push_back(GetRandomRange(2));
    g_Random = saved;
    return draws;
}

TEST_F(RulesTest, FieldResetDrawsTwentyFourCellsThenSixQueueEntries) {
    SeedRandom(777);
    const std::vector<int> draws = NextDraws(31);
    F.Score = 5;
    F.Chain = 2;
    F.LastChain = 3;
    F.ChainAge = 4;
    F.QueueSlide = 6;
    ResetRingField();
    for (int arm = 0; arm < 2; ++arm) {
        for (int row = 2; row <= 13; ++row) {
            EXPECT_EQ(F.CellState[arm][row], Empty);
            EXPECT_EQ(F.CellColour[arm][row], draws[arm * 12 + row - 2]) << arm << " " << row;
        }
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(F.BallQueue[k], draws[24 + k]);
    EXPECT_EQ(GetRandomRange(2), draws[30]);  // exactly 30 draws were made
    EXPECT_EQ(F.Score + F.Chain + F.LastChain + F.ChainAge + F.QueueSlide, 0);
}

TEST_F(RulesTest, LiveDropsTakeTheQueueInOrderAndDrawOncePerBall) {
    SeedRandom(99);
    const int queue[6] = {2, 0, 1, 1, 0, 2};
    for (int k = 0; k < 6; ++k) F.BallQueue[k] = queue[k];
    const std::vector<int> draws = NextDraws(3);
    g_PlayState.FrameIndex = 1234;
    g_GameInput.InputPressed.Left = 1;
    g_GameInput.InputPressed.Right = 1;
    ApplyDrops();
    EXPECT_EQ(F.CellState[0][2], Moving);
    EXPECT_EQ(F.CellColour[0][2], 2);
    EXPECT_EQ(F.CellState[1][2], Moving);
    EXPECT_EQ(F.CellColour[1][2], 0);  // the ball behind the left one
    EXPECT_EQ(F.CellOffset[0][2], -15);
    EXPECT_EQ(F.CellOffset[1][2], -15);
    EXPECT_EQ(F.LandingFlag[0][2], Dropped);
    EXPECT_EQ(F.LandingFlag[1][2], Dropped);
    const int expectedQueue[6] = {1, 1, 0, 2, draws[0], draws[1]};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(F.BallQueue[k], expectedQueue[k]) << k;
    EXPECT_EQ(F.QueueSlide, 36);
    EXPECT_EQ(g_CurrentRecord.LeftDropLog[1234], 1);
    EXPECT_EQ(g_CurrentRecord.RightDropLog[1234], 1);
    EXPECT_EQ(GetRandomRange(2), draws[2]);
}

TEST_F(RulesTest, LivePressIntoAnOccupiedTopCellDoesNothing) {
    for (int state : {Resting, Moving, Blinking, Exploding}) {
        ClearRulesState(ModeLive);
        SeedRandom(5);
        PutBall(0, 2, 1, state);
        F.QueueSlide = 3;
        const int index = g_Random.index;
        g_GameInput.InputPressed.Left = 1;
        ApplyDrops();
        EXPECT_EQ(F.CellState[0][2], state);
        EXPECT_EQ(F.CellColour[0][2], 1);
        EXPECT_EQ(g_CurrentRecord.LeftDropLog[0], 0);
        EXPECT_EQ(g_Random.index, index);
        EXPECT_EQ(F.QueueSlide, 0);
    }
}

TEST_F(RulesTest, PlaybackDropsFromTheLogsOnlyOnByteOne) {
    g_PlayState.GameMode = ModeReplay;
    SeedRandom(1);
    PutBall(0, 2, 2, Resting);
    F.BallQueue[0] = 1;
    g_PlayState.FrameIndex = 10;
    g_CurrentRecord.LeftDropLog[10] = 1;  // dropped even onto a ball: the cell is overwritten
    g_CurrentRecord.RightDropLog[10] = 2;
    g_GameInput.InputPressed.Right = 1;  // playback ignores the input
    ApplyDrops();
    EXPECT_EQ(F.CellState[0][2], Moving);
    EXPECT_EQ(F.CellColour[0][2], 1);
    EXPECT_EQ(F.CellState[1][2], Empty);
    EXPECT_EQ(g_CurrentRecord.RightDropLog[10], 2);
}

// A dropped ball slides one row per five frames: the offset runs -15 (already -12 at the end of the
// drop frame), -9, -6, -3, 0, and the fifth following frame moves it on.
TEST_F(RulesTest, DroppedBallFallsOneRowPerFiveFramesAndRestsAtTheBottomWithoutLanding) {
    F.BallQueue[0] = 1;
    PlayRulesFrame(1, 0);
    EXPECT_EQ(F.CellOffset[0][2], -12);
    const int offsets[] = {-9, -6, -3, 0};
    for (int off : offsets) {
        PlayRulesFrame(0, 0);
        EXPECT_EQ(F.CellState[0][2], Moving);
        EXPECT_EQ(F.CellOffset[0][2], off);
    }
    PlayRulesFrame(0, 0);  // frame 5: rests, falls on into row 3
    EXPECT_EQ(F.CellState[0][2], Empty);
    EXPECT_EQ(F.CellState[0][3], Moving);
    EXPECT_EQ(F.CellOffset[0][3], -12);
    EXPECT_EQ(F.LandingFlag[0][3], Dropped);
    // Row 13 is entered in frame 55 and the ball rests there in frame 60; with the other arm's row
    // 12 empty it has nothing under it: no landing flag, no sound.
    while (g_PlayState.FrameIndex < 55) PlayRulesFrame(0, 0);
    EXPECT_EQ(F.CellState[0][12], Moving);
    PlayRulesFrame(0, 0);
    EXPECT_EQ(F.CellState[0][13], Moving);
    EXPECT_EQ(F.CellOffset[0][13], -12);
    EXPECT_EQ(F.CellState[1][13], Moving);
    EXPECT_EQ(F.CellOffset[1][13], 12);
    EXPECT_EQ(F.CellColour[1][13], 1);
    while (g_PlayState.FrameIndex < 60) PlayRulesFrame(0, 0);
    EXPECT_EQ(F.CellState[0][13], Moving);
    PlayRulesFrame(0, 0);
    EXPECT_EQ(F.CellState[0][13], Resting);
    EXPECT_EQ(F.CellState[1][13], Resting);
    EXPECT_EQ(F.LandingFlag[0][13], Dropped);
    for (int s : SoundsAsked()) EXPECT_NE(s, SoundLand);
}

TEST_F(RulesTest, BottomCellLandsOnTheOtherArmsRowTwelve) {
    PutBall(1, 12, 2, Resting);
    for (int arm = 0; arm < 2; ++arm) {
        F.CellState[arm][13] = Moving;
        F.CellColour[arm][13] = 0;
        F.LandingFlag[arm][13] = Dropped;
    }
    FallBalls();
    // Arm 0's copy sees arm 1's row 12 through its mirror row; arm 1's copy sees arm 0's empty row 12.
    EXPECT_EQ(F.LandingFlag[0][13], LandedDropped);
    EXPECT_EQ(F.LandingFlag[1][13], Dropped);
    EXPECT_EQ(SoundsAsked(), std::vector<int>{SoundLand});
    // The landing flag lasts until the next FallBalls.
    ClearSoundRequests();
    FallBalls();
    EXPECT_EQ(F.LandingFlag[0][13], NotLanded);
    EXPECT_TRUE(SoundsAsked().empty());
}

TEST_F(RulesTest, LandingFlagsFollowTheBall) {
    struct Case {
        int belowState;
        int flagBefore;
        int flagAfter;
        bool sound;
    };
    const Case cases[] = {
        {Resting, Dropped, LandedDropped, true},   {Blinking, NotLanded, LandedFallen, true},
        {Exploding, Dropped, LandedDropped, true}, {Moving, Dropped, Dropped, false},
        {Empty, NotLanded, NotLanded, false},
    };
    for (const Case& c : cases) {
        ClearRulesState(ModeLive);
        for (int row = 7; row <= 13; ++row) PutBall(0, row, row % 3, Resting);
        F.CellState[0][5] = Moving;
        F.LandingFlag[0][5] = c.flagBefore;
        F.CellState[0][6] = c.belowState;
        F.CellOffset[0][6] = c.belowState == Moving ? -6 : 0;
        FallBalls();
        if (c.belowState == Empty) {
            // Came to rest without landing, and falls on in the same frame with its flag.
            EXPECT_EQ(F.CellState[0][5], Empty);
            EXPECT_EQ(F.CellState[0][6], Moving);
            EXPECT_EQ(F.LandingFlag[0][6], c.flagAfter);
        } else {
            EXPECT_EQ(F.CellState[0][5], Resting) << c.belowState;
            EXPECT_EQ(F.LandingFlag[0][5], c.flagAfter) << c.belowState;
        }
        EXPECT_EQ(!SoundsAsked().empty(), c.sound) << c.belowState;
    }
}

// A ball that lands on a ball which falls away in the same frame falls after it: a landed drop goes
// on as Dropped, a landed fallen ball keeps its flag.
TEST_F(RulesTest, BallLandingOnAFallingBallFollowsItWithItsFlag) {
    const int flags[][2] = {{Dropped, Dropped}, {NotLanded, LandedFallen}};
    for (const auto& f : flags) {
        ClearRulesState(ModeLive);
        F.CellState[1][7] = Moving;
        F.CellColour[1][7] = 2;
        F.LandingFlag[1][7] = f[0];
        PutBall(1, 8, 1, Resting);
        FallBalls();
        EXPECT_EQ(F.CellState[1][7], Empty);
        EXPECT_EQ(F.CellColour[1][7], 0);
        EXPECT_EQ(F.LandingFlag[1][7], NotLanded);
        EXPECT_EQ(F.CellState[1][8], Moving);
        EXPECT_EQ(F.CellColour[1][8], 2);
        EXPECT_EQ(F.LandingFlag[1][8], f[1]);
        EXPECT_EQ(F.CellState[1][9], Moving);
        EXPECT_EQ(F.LandingFlag[1][9], NotLanded);
        EXPECT_EQ(SoundsAsked(), std::vector<int>{SoundLand});
    }
}

TEST_F(RulesTest, WholeColumnAboveAGapMovesDownInOneFrame) {
    PutBall(0, 9, 0, Resting);
    PutBall(0, 10, 1, Resting);
    PutBall(0, 11, 2, Resting);
    FallBalls();
    for (int row : {10, 11, 12}) {
        EXPECT_EQ(F.CellState[0][row], Moving) << row;
        EXPECT_EQ(F.CellOffset[0][row], -12) << row;
    }
    EXPECT_EQ(F.CellColour[0][12], 2);
    EXPECT_EQ(F.CellColour[0][10], 0);
    EXPECT_EQ(F.CellState[0][9], Empty);
}

TEST_F(RulesTest, EmptyBottomCellTakesTheLeftArmsBall) {
    PutBall(0, 12, 1, Resting);
    PutBall(1, 12, 2, Resting);
    FallBalls();
    EXPECT_EQ(F.CellState[0][12], Empty);
    EXPECT_EQ(F.CellState[1][12], Resting);
    EXPECT_EQ(F.CellState[0][13], Moving);
    EXPECT_EQ(F.CellState[1][13], Moving);
    EXPECT_EQ(F.CellColour[1][13], 1);
    EXPECT_EQ(F.CellOffset[0][13], -12);
    EXPECT_EQ(F.CellOffset[1][13], 12);
}

TEST_F(RulesTest, MatchesRunAroundTheBottomButNotAcrossTheTop) {
    PutBall(0, 12, 1, Resting);
    PutBall(0, 13, 1, Resting);
    PutBall(1, 12, 1, Resting);
    PutBall(0, 2, 2, Resting);
    PutBall(0, 3, 2, Resting);
    PutBall(1, 2, 2, Resting);
    MatchBalls();
    EXPECT_EQ(F.CellState[0][12], Blinking);
    EXPECT_EQ(F.CellState[0][13], Blinking);
    EXPECT_EQ(F.CellState[1][13], Blinking);
    EXPECT_EQ(F.CellState[1][12], Blinking);
    EXPECT_EQ(F.CellState[0][2], Resting);
    EXPECT_EQ(F.CellState[0][3], Resting);
    EXPECT_EQ(F.CellState[1][2], Resting);
}

TEST_F(RulesTest, CellMatchedByRunLengthOrByTouchingAMatchedBall) {
    struct Case {
        int neighbourState;
        int neighbourColour;
        int neighbourRow;
        int matched;
    };
    const Case cases[] = {
        {Blinking, 0, 6, 1},  {Exploding, 0, 6, 1}, {Blinking, 0, 4, 1}, {Exploding, 0, 4, 1},
        {Blinking, 1, 6, 0},  {Resting, 0, 6, 0},   {Moving, 0, 6, 0},   {Empty, 0, 6, 0},
    };
    for (const Case& c : cases) {
        ClearRulesState(ModeLive);
        PutBall(0, 5, 0, Resting);
        PutBall(0, c.neighbourRow, c.neighbourColour, c.neighbourState);
        EXPECT_EQ(IsCellMatched(0, 5), c.matched) << c.neighbourState << " " << c.neighbourRow;
    }
    ClearRulesState(ModeLive);
    PutBall(1, 4, 2, Resting);
    PutBall(1, 5, 2, Resting);
    EXPECT_EQ(IsCellMatched(1, 4), 0);
    PutBall(1, 6, 2, Resting);
    EXPECT_EQ(IsCellMatched(1, 4), 1);
    PutBall(1, 5, 2, Moving);  // a moving ball breaks the run
    EXPECT_EQ(IsCellMatched(1, 4), 0);
}

TEST_F(RulesTest, FirstMatchLeavingNothingElseGivesChainOneAndCountsTheBottomOnce) {
    PutBall(0, 11, 0, Resting);
    PutBall(0, 12, 0, Resting);
    PutBall(0, 13, 0, Resting);
    MatchBalls();
    EXPECT_EQ(SoundsAsked(), (std::vector<int>{SoundMatch, SoundBonus}));
    EXPECT_EQ(F.Chain, 1);
    EXPECT_EQ(F.Score, 3);  // three balls, the bottom cell once, times chain 1
    EXPECT_EQ(g_CurrentRecord.MaxChain, 1);
    EXPECT_EQ(F.ChainAge, 1);
}

TEST_F(RulesTest, FallenBallCompletingAMatchStepsTheChainAndRestartsEveryGroup) {
    // An earlier group blinks in arm 0; a ball that fell after an explosion lands on two of its
    // colour in arm 1; a lone resting ball keeps the field from being all blinking.
    for (int row : {11, 12, 13}) {
        PutBall(0, row, 0, Blinking);
        F.BlinkTimer[0][row] = 50;
    }
    F.BlinkTimer[1][13] = 50;
    PutBall(0, 10, 2, Resting);
    PutBall(1, 11, 1, Resting);
    PutBall(1, 12, 1, Resting);
    F.CellState[1][10] = Moving;
    F.CellColour[1][10] = 1;
    F.CellOffset[1][10] = 0;
    F.LandingFlag[1][10] = NotLanded;
    F.Chain = 1;
    F.ChainAge = 40;
    F.Score = 100;
    FallBalls();
    EXPECT_EQ(F.LandingFlag[1][10], LandedFallen);
    MatchBalls();
    for (int row : {10, 11, 12}) EXPECT_EQ(F.CellState[1][row], Blinking) << row;
    for (int row : {11, 12, 13}) EXPECT_EQ(F.BlinkTimer[0][row], 0) << row;
    EXPECT_EQ(F.BlinkTimer[1][13], 0);
    EXPECT_EQ(F.Chain, 2);
    EXPECT_EQ(F.ChainAge, 1);
    EXPECT_EQ(F.Score, 100 + 6 * 2);
    EXPECT_EQ(SoundsAsked(), (std::vector<int>{SoundLand, SoundChain, SoundMatch}));
    EXPECT_EQ(g_CurrentRecord.MaxChain, 2);
}

TEST_F(RulesTest, DroppedBallNeverStepsTheChain) {
    PutBall(0, 12, 2, Resting);
    PutBall(0, 13, 2, Resting);
    PutBall(1, 12, 0, Resting);
    F.CellState[0][11] = Moving;
    F.CellColour[0][11] = 2;
    F.LandingFlag[0][11] = Dropped;
    FallBalls();
    EXPECT_EQ(F.LandingFlag[0][11], LandedDropped);
    MatchBalls();
    EXPECT_EQ(F.Chain, 1);
    EXPECT_EQ(F.Score, 3);
}

TEST_F(RulesTest, BonusAddsOneToARunningChain) {
    for (int row : {2, 3}) PutBall(1, row, 1, Blinking);
    PutBall(1, 4, 1, Resting);  // joins the blinking group; nothing else is left
    F.Chain = 2;
    MatchBalls();
    EXPECT_EQ(F.Chain, 3);
    EXPECT_EQ(F.Score, 3 * 3);
    EXPECT_EQ(SoundsAsked(), (std::vector<int>{SoundMatch, SoundBonus}));
}

TEST_F(RulesTest, NewMatchTurnsExplodingBallsBackToBlinking) {
    for (int row : {2, 3, 4}) {
        PutBall(0, row, 0, Exploding);
        F.ExplodeTimer[0][row] = 12;
    }
    for (int row : {8, 9, 10}) PutBall(1, row, 2, Resting);
    PutBall(1, 12, 1, Resting);
    F.Chain = 1;
    MatchBalls();
    for (int row : {2, 3, 4}) {
        EXPECT_EQ(F.CellState[0][row], Blinking);
        EXPECT_EQ(F.BlinkTimer[0][row], 0);
        EXPECT_EQ(F.ExplodeTimer[0][row], 12);
    }
    EXPECT_EQ(F.Score, 6);
}

TEST_F(RulesTest, ChainEndsWhenNothingBlinksAndNoFallenBallMoves) {
    struct Case {
        int state;
        int flag;
        int chainAfter;
        int lastChainAfter;
    };
    const Case cases[] = {
        {Moving, Dropped, 0, 4},     // a dropped ball in flight does not keep the chain
        {Moving, NotLanded, 4, 0},   // a ball falling after an explosion does
        {Exploding, Dropped, 4, 0},  // an explosion still running does
        {Resting, NotLanded, 0, 4},
    };
    for (const Case& c : cases) {
        ClearRulesState(ModeReplay);
        F.CellState[1][6] = c.state;
        F.CellColour[1][6] = 1;
        F.CellOffset[1][6] = -9;
        F.LandingFlag[1][6] = c.flag;
        F.Chain = 4;
        MatchBalls();
        EXPECT_EQ(F.Chain, c.chainAfter) << c.state << " " << c.flag;
        EXPECT_EQ(F.LastChain, c.lastChainAfter) << c.state << " " << c.flag;
        EXPECT_EQ(F.Score, 0);
    }
}

// Matched in frame N: blinking through N + 118, exploding from N + 119, empty in N + 149.
TEST_F(RulesTest, BlinkAndExplosionTimeline) {
    g_PlayState.GameMode = ModeReplay;
    for (int row : {11, 12, 13}) PutBall(0, row, 0, Resting);
    const int n = 0;
    for (int frame = n; frame <= n + 150; ++frame) {
        ClearSoundRequests();
        PlayRulesFrame(0, 0);
        const int state = F.CellState[0][12];
        const std::vector<int> sounds = SoundsAsked();
        const bool explodeSound = std::find(sounds.begin(), sounds.end(), SoundExplode) != sounds.end();
        if (frame <= n + 118) {
            ASSERT_EQ(state, Blinking) << frame;
        } else if (frame <= n + 148) {
            ASSERT_EQ(state, Exploding) << frame;
        } else {
            ASSERT_EQ(state, Empty) << frame;
        }
        EXPECT_EQ(explodeSound, frame == n + 119) << frame;
    }
    // The balls above the empty cells do not fall here: nothing rests on them. The colour stays.
    EXPECT_EQ(F.CellColour[0][12], 0);
    EXPECT_EQ(F.Chain, 0);
    EXPECT_EQ(F.LastChain, 1);
}

// Colours alternate around the ring, so no three touch.
void FillFieldWithoutMatch() {
    for (int row = 2; row <= 13; ++row) PutBall(0, row, row % 2, Resting);
    for (int row = 2; row <= 12; ++row) PutBall(1, row, (24 - row) % 2, Resting);
}

TEST_F(RulesTest, FullFieldBreaksAndHalvesTheScore) {
    FillFieldWithoutMatch();
    F.Score = 7;
    F.Chain = 0;
    MatchBalls();
    EXPECT_EQ(F.CellState[0][5], Resting);
    CheckFieldFull();
    EXPECT_EQ(F.Score, 3);
    for (int arm = 0; arm < 2; ++arm) {
        for (int row = 2; row <= 13; ++row) {
            EXPECT_EQ(F.CellState[arm][row], Exploding);
            EXPECT_EQ(F.ExplodeTimer[arm][row], 0);
        }
    }
    EXPECT_EQ(SoundsAsked(), std::vector<int>{SoundFieldFull});
    EXPECT_EQ(IsChainRunning(), 1);
}

TEST_F(RulesTest, FullFieldThatMatchesIsNotBroken) {
    FillFieldWithoutMatch();
    PutBall(0, 4, 1, Resting);  // rows 3, 4 and 5 now hold colour 1
    F.Score = 7;
    MatchBalls();
    CheckFieldFull();
    EXPECT_EQ(F.CellState[0][4], Blinking);
    EXPECT_EQ(F.CellState[0][8], Resting);
    EXPECT_EQ(F.Score, 7 + 3);
}

TEST_F(RulesTest, AllBlinkingAndChainRunningTests) {
    EXPECT_EQ(IsFieldAllBlinking(), 1);
    EXPECT_EQ(IsChainRunning(), 0);
    PutBall(1, 9, 0, Blinking);
    EXPECT_EQ(IsFieldAllBlinking(), 1);
    EXPECT_EQ(IsChainRunning(), 1);
    PutBall(0, 2, 0, Moving);
    EXPECT_EQ(IsFieldAllBlinking(), 0);
}

}  // namespace
