// The three demo files: demo0, the game under the rules explanation, shows each page's rule while
// that page is on screen; demo1 and demo2 are good games for the demo and the hidden demo. Each
// is played by a scripted player on the rules engine and written as a replay record. No state.
// Called by make_assets through MakeDemos.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_writer.h"
#include "demo_player.h"
#include "rules_demo.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

namespace {

// The demos' player: score first, and groups kept blinking, since each new match counts them all.
constexpr PlayerWeights kScorer = {100, 300, 25, 15, 20, 10, 8};

// The rules explanation's game: its seed is the first from this one whose colours let every page's
// rule be shown in time.
constexpr int kRulesDemoSeed = 20090525;
constexpr int kRulesDemoSeedTries = 200;
constexpr DateRecord kRulesDemoDate = {2009, 4, 22, 12, 0, 0};

void StartDemoGame(int seed) {
    g_CurrentRecord = ReplayRecord{};
    g_CurrentRecord.Seed = seed;
    g_PlayState = PlayState{};
    BeginRulesGame(ModeLive);
}

int FinishDemo(const std::string& path, const DateRecord& date, int score) {
    g_CurrentRecord.Date = date;
    g_CurrentRecord.Score = score;
    g_CurrentRecord.MeanFrameRate = 60.0;
    g_CurrentRecord.Version = kRecordVersion;
    std::vector<uint8_t> bytes(kReplayRecordSize);
    EncodeReplayRecord(&g_CurrentRecord, bytes.data());
    return WriteWholeFile(path, bytes);
}

// The explanation ends after frame 7198 with the field settled, so the game's last frame changes
// nothing and the file plays back to the same result as a whole game.
int PlayRulesDemo(int seed) {
    StartDemoGame(seed);
    if (PlayRulesDemoGame() != 0) return -1;
    const int score = g_RingField.Score;
    PlayDemoFrame(0, 0);
    return g_RingField.Score == score ? 0 : -1;
}

int MakeRulesDemo(const std::string& path) {
    for (int seed = kRulesDemoSeed; seed < kRulesDemoSeed + kRulesDemoSeedTries; ++seed) {
        if (PlayRulesDemo(seed) == 0) return FinishDemo(path, kRulesDemoDate, g_RingField.Score);
    }
    std::fprintf(stderr, "make_assets: no seed from %d lets the rules demo show every page\n", kRulesDemoSeed);
    return -1;
}

int MakeGoodDemo(const std::string& path, int seed, const PlayerWeights& weights, const DateRecord& date) {
    StartDemoGame(seed);
    PlayGoodGame(weights);
    return FinishDemo(path, date, g_RingField.Score);
}

}  // namespace

int MakeDemos(const std::string& outDir) {
    int result = MakeRulesDemo(outDir + "/demo/demo0.dem");
    result |= MakeGoodDemo(outDir + "/demo/demo1.dem", 31415926, kScorer, DateRecord{2009, 4, 23, 18, 30, 0});
    result |= MakeGoodDemo(outDir + "/demo/demo2.dem", 27182818, kScorer, DateRecord{2009, 5, 1, 21, 45, 0});
    return result;
}
