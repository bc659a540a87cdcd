// Determinism of the rules engine: a live game played from scripted presses and then played back
// from its seed and drop logs gives the same field, score and max chain in every frame, and so does
// a second playback of the same logs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/random.h"
#include "game/records.h"
#include "game_test_util.h"

namespace {

// What a frame must reproduce: the whole field, the queue and the counters, and the max chain.
struct FrameState {
    RingField field;
    int maxChain;
};

FrameState Capture() { return FrameState{g_RingField, g_CurrentRecord.MaxChain}; }

bool SameState(const FrameState& a, const FrameState& b) {
    return std::memcmp(&a.field, &b.field, sizeof a.field) == 0 && a.maxChain == b.maxChain;
}

// A scripted player: each frame it presses left and right with the given chances per 1000.
std::vector<FrameState> PlayLiveGame(int seed, uint32_t playerSeed, int leftPer1000, int rightPer1000) {
    ClearRulesState(ModeLive);
    g_CurrentRecord.Seed = seed;
    BeginRulesGame(ModeLive);
    std::mt19937 player(playerSeed);
    std::vector<FrameState> states;
    states.reserve(kLogFrames);
    for (int k = 0; k < kLogFrames; ++k) {
        const int left = static_cast<int>(player() % 1000) < leftPer1000 ? 1 : 0;
        const int right = static_cast<int>(player() % 1000) < rightPer1000 ? 1 : 0;
        PlayRulesFrame(left, right);
        states.push_back(Capture());
    }
    g_CurrentRecord.Score = g_RingField.Score;
    return states;
}

TEST(Playback, LiveGamesReplayFrameForFrame) {
    int gamesWithChains = 0;
    for (int game = 0; game < 12; ++game) {
        const std::vector<FrameState> live = PlayLiveGame(1000 + game * 7919, game, 60 + game * 20, 90 + game * 15);
        const ReplayRecord recorded = g_CurrentRecord;
        if (recorded.MaxChain >= 2) ++gamesWithChains;

        g_CurrentRecord.MaxChain = 0;  // a playback raises it from where it stands
        BeginRulesGame(ModeReplay);
        for (int k = 0; k < kLogFrames; ++k) {
            PlayRulesFrame(0, 0);
            ASSERT_TRUE(SameState(live[k], Capture())) << "game " << game << " frame " << k;
        }
        EXPECT_EQ(std::memcmp(recorded.LeftDropLog, g_CurrentRecord.LeftDropLog, kLogFrames), 0);
        EXPECT_EQ(std::memcmp(recorded.RightDropLog, g_CurrentRecord.RightDropLog, kLogFrames), 0);
    }
    EXPECT_GT(gamesWithChains, 0);  // the scripted games reach the chain rules at all
}

TEST(Playback, HundredsOfGeneratedGamesReplayToTheirRecordedScore) {
    std::mt19937 pick(2024);
    int scored = 0;
    for (int game = 0; game < 300; ++game) {
        const int seed = static_cast<int>(pick());
        PlayLiveGame(seed, pick(), static_cast<int>(pick() % 300), static_cast<int>(pick() % 300));
        const int score = g_CurrentRecord.Score;
        const int maxChain = g_CurrentRecord.MaxChain;
        if (score > 0) ++scored;

        // Through the file format, as a saved replay is played.
        uint8_t bytes[kReplayRecordSize];
        EncodeReplayRecord(&g_CurrentRecord, bytes);
        g_CurrentRecord = ReplayRecord{};
        DecodeReplayRecord(bytes, &g_CurrentRecord);
        g_CurrentRecord.MaxChain = 0;
        PlayBackRecord(ModeReplay, kLogFrames);
        ASSERT_EQ(g_RingField.Score, score) << "game " << game << " seed " << seed;
        ASSERT_EQ(g_CurrentRecord.MaxChain, maxChain) << "game " << game;
    }
    EXPECT_GT(scored, 150);
}

TEST(Playback, ArbitraryLogsPlayTheSameTwice) {
    std::mt19937 bytes(77);
    for (int round = 0; round < 20; ++round) {
        ClearRulesState(ModeDemo);
        g_CurrentRecord.Seed = static_cast<int>(bytes());
        for (int k = 0; k < kLogFrames; ++k) {
            // Mostly no drop, some ones, and some bytes that are neither.
            const uint32_t v = bytes() % 16;
            g_CurrentRecord.LeftDropLog[k] = static_cast<uint8_t>(v < 2 ? 1 : v == 3 ? 7 : 0);
            g_CurrentRecord.RightDropLog[k] = static_cast<uint8_t>(bytes() % 9 == 0 ? 1 : 0);
        }
        std::vector<FrameState> first;
        BeginRulesGame(ModeDemo);
        for (int k = 0; k < kLogFrames; ++k) {
            PlayRulesFrame(0, 0);
            first.push_back(Capture());
        }
        g_CurrentRecord.MaxChain = 0;
        BeginRulesGame(ModeDemo);
        for (int k = 0; k < kLogFrames; ++k) {
            PlayRulesFrame(1, 1);  // presses do nothing in playback
            ASSERT_TRUE(SameState(first[k], Capture())) << "round " << round << " frame " << k;
        }
    }
}

// The only draws of a game are the 30 of the field reset and one per dropped ball.
TEST(Playback, DrawsAreThirtyPlusOnePerDrop) {
    PlayLiveGame(4242, 9, 150, 150);
    int drops = 0;
    for (int k = 0; k < kLogFrames; ++k) drops += g_CurrentRecord.LeftDropLog[k] + g_CurrentRecord.RightDropLog[k];
    const RandomState after = g_Random;
    SeedRandom(4242);
    for (int i = 0; i < 30 + drops; ++i) GetRandomRange(2);
    EXPECT_EQ(g_Random.index, after.index);
    EXPECT_EQ(std::memcmp(g_Random.state, after.state, sizeof after.state), 0);
    EXPECT_GT(drops, 100);
}

}  // namespace
