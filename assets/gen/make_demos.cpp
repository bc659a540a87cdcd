// The three demo files: demo0, the game under the rules explanation, shows each page's rule while
// that page is on screen; demo1 and demo2 are good games for the demo and the hidden demo. Each
// is played by a scripted player on the rules engine and written as a replay record. No state.
// Called by make_assets through MakeDemos.
#include <cstdio>
#include <iterator>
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
constexpr int kRulesDemoSeed = 20090525;
constexpr int kRulesDemoSeedTries = 200;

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
    // Page 4: balls that fall after an explosion make a match: a chain; few balls are left, so
    // that the bonus can follow.
    {2404, 3500, 3844, EventChainStep, 2470, 3760, EventBonusInChain | EventFieldFull, 18, 0, 14, 3, nullptr},
};

// Page 5: a drop whose match leaves every ball on the field blinking: the bonus. Page 6: balls
// stacked without a match until the field is full and breaks. Both found by searching the drops.
constexpr DropSearch kBonusSearch = {EventBonus, 3908, 5300, EventFieldFull, 9, 400000, 2};
constexpr int kBonusSearchFrom = 3860;  // drops may begin while the page fades in
constexpr int kFullSearchFrom = 5524;
constexpr DropSearch kFullSearch = {EventFieldFull, 5590, 6340, EventMatch, 23, 20000, 1};

const DemoSegment kRulesLastSegments[] = {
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

int PlaySegments(const DemoSegment* segments, int count) {
    for (int i = 0; i < count; ++i) {
        if (PlayDemoSegment(segments[i], static_cast<uint32_t>(segments[i].Start + 1)) != 0) {
            std::fprintf(stderr, "make_assets: no scripted player met the rules demo from frame %d\n", segments[i].Start);
            return -1;
        }
    }
    return 0;
}

// Frames without a press up to `end`; -1 when a forbidden event happened or the field is still busy
// at the end.
int PlayQuietTo(int end, uint32_t forbidden) {
    while (g_PlayState.FrameIndex < end) {
        if (PlayDemoFrame(0, 0) & forbidden) return -1;
    }
    return IsFieldBusy() ? -1 : 0;
}

// After the bonus: the rest of the game, from the quiet stretch to the full field and the last page.
int PlayAfterBonus() {
    if (PlayQuietTo(kFullSearchFrom, EventFieldFull) != 0) return -1;
    if (SearchDrops(kFullSearch) != 0) return -1;
    if (PlayQuietTo(kRulesLastSegments[0].Start, EventMatch) != 0) return -1;
    return PlaySegments(kRulesLastSegments, static_cast<int>(std::size(kRulesLastSegments)));
}

int PlayRulesDemo(int seed) {
    StartDemoGame(seed);
    if (PlaySegments(kRulesSegments, static_cast<int>(std::size(kRulesSegments))) != 0) return -1;
    // Which drops make the bonus also decides the colours that come after it, so the bonus is
    // only taken when the full field and the last page can follow it.
    if (PlayQuietTo(kBonusSearchFrom, EventFieldFull) != 0 || SearchDrops(kBonusSearch, PlayAfterBonus) != 0) {
        std::fprintf(stderr, "make_assets: no drops found for the rules demo's bonus and full field\n");
        return -1;
    }
    // The explanation ends after frame 7198 with the field settled, so the game's last frame
    // changes nothing and the file plays to the same result as a whole game.
    const int score = g_RingField.Score;
    PlayDemoFrame(0, 0);
    return g_RingField.Score == score ? 0 : -1;
}

// Not every game lends itself to every page: the games of a few seeds are tried in turn.
int MakeRulesDemo(const std::string& path) {
    for (int seed = kRulesDemoSeed; seed < kRulesDemoSeed + kRulesDemoSeedTries; ++seed) {
        if (PlayRulesDemo(seed) == 0) return FinishDemo(path, DateRecord{2009, 4, 22, 12, 0, 0}, g_RingField.Score);
        std::fprintf(stderr, "make_assets: the rules demo's game of seed %d does not show every page\n", seed);
    }
    return -1;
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
