// The three demo files: demo0, the game under the rules explanation, shows each page's rule while
// that page is on screen; demo1 and demo2 are good games for the demo and the hidden demo. Each
// is played by a scripted player on the rules engine and written as a replay record. No state.
// Called by make_assets through MakeDemos.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_writer.h"
#include "demo_player.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

namespace {

// The demos' player: score first, and groups kept blinking, since each new match counts them all.
constexpr PlayerWeights kScorer = {100, 300, 25, 15, 20, 10, 8};

constexpr int kRulesDemoFrames = 7199;  // the rules explanation stops one frame short of a game

// Stretches of the rules explanation's game, each ending once the next page is on screen. The
// pages come up (fully bright) at frames 368, 848, 1508, 2468, 3908, 5588 and 6488 and begin to
// darken at 720, 1380, 2340, 3780, 5460, 6360 and 6840.
const DemoSegment kRulesSegments[] = {
    // Nothing moves until the first page is up.
    {0, 0, 380, 0, 0, 0, EventMatch, 0, 0, 0, 0, nullptr},
    // Page 1: balls dropped to the left and to the right.
    {380, 640, 784, EventDropLeft | EventDropRight, 380, 700, EventMatch | EventFieldFull, 14, 0, 6, 6, nullptr},
    // Page 2: three of a colour meet, blink and explode.
    {784, 1150, 1444, EventMatch | EventExplode, 850, 1379,
     EventSimultaneous | EventChainStep | EventBonusInChain | EventFieldFull, 12, 0, 10, 6, nullptr},
    // Page 3: a second match while the first group still blinks.
    {1444, 2150, 2404, EventSimultaneous, 1510, 2300, EventChainStep | EventBonusInChain | EventFieldFull, 16, 0, 14, 6, nullptr},
    // Page 4: balls that fall after an explosion make a match: a chain.
    {2404, 3500, 3844, EventChainStep, 2470, 3760, EventBonusInChain | EventFieldFull, 18, 0, 14, 6, nullptr},
    // Page 5: play on; none of the scripted players found the bonus here in time, so it is not
    // required.
    {3844, 5200, 5524, 0, 0, 0, EventFieldFull, 18, PressAtRandom, 14, 12, nullptr},
    // Page 6: the field fills up without a match and breaks.
    {5524, 6200, 6424, EventFieldFull, 5590, 6340, EventMatch, 60, FillField, 0, 0, nullptr},
    // Page 7: play on to the end.
    {6424, 7100, kRulesDemoFrames, 0, 0, 0, EventFieldFull, 14, 0, 14, 23, nullptr},
};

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

int MakeRulesDemo(const std::string& path) {
    StartDemoGame(20090422);
    for (const DemoSegment& segment : kRulesSegments) {
        if (PlayDemoSegment(segment, static_cast<uint32_t>(segment.Start + 1)) != 0) {
            std::fprintf(stderr, "make_assets: no scripted player met the rules demo from frame %d\n", segment.Start);
            return -1;
        }
    }
    // The explanation ends after frame 7198 with the field settled, so the game's last frame
    // changes nothing and the file plays to the same result as a whole game.
    const int score = g_RingField.Score;
    PlayDemoFrame(0, 0);
    if (g_RingField.Score != score) return -1;
    return FinishDemo(path, DateRecord{2009, 4, 22, 12, 0, 0}, score);
}

int MakeGoodDemo(const std::string& path, int seed, const PlayerWeights& weights, const DateRecord& date) {
    StartDemoGame(seed);
    PlayGoodGame(weights);
    return FinishDemo(path, date, g_RingField.Score);
}

}  // namespace

int MakeDemos(const std::string& outDir) {
    int result = 0;
    result |= MakeGoodDemo(outDir + "/demo/demo1.dem", 31415926, kScorer, DateRecord{2009, 4, 23, 18, 30, 0});
    result |= MakeGoodDemo(outDir + "/demo/demo2.dem", 27182818, kScorer, DateRecord{2009, 5, 1, 21, 45, 0});
    return result;
}

int MakeRulesDemoFile(const std::string& outDir) { return MakeRulesDemo(outDir + "/demo/demo0.dem"); }
