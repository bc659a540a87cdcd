// Scripted players of the demo files. No state of its own: looking ahead saves the engine's
// records, plays frames and puts them back. Called by make_demos.
#include "demo_player.h"

#include <iterator>

#include "asset_writer.h"
#include "base/random.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

namespace {

struct EngineSnapshot {
    RingField Field;
    RandomState Random;
    PlayState Play;
    ReplayRecord Record;
};

void SaveEngine(EngineSnapshot* s) {
    s->Field = g_RingField;
    s->Random = g_Random;
    s->Play = g_PlayState;
    s->Record = g_CurrentRecord;
}

void RestoreEngine(const EngineSnapshot& s) {
    g_RingField = s.Field;
    g_Random = s.Random;
    g_PlayState = s.Play;
    g_CurrentRecord = s.Record;
}

bool AnyCellIn(int stateA, int stateB) {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            const int s = g_RingField.CellState[arm][row];
            if (s == stateA || s == stateB) return true;
        }
    }
    return false;
}

int BallCount() {
    int n = 0;
    for (int arm = 0; arm < kArmCount; ++arm) {
        const int last = arm == 0 ? kBottomRow : kBottomRow - 1;  // the bottom cell once
        for (int row = kTopRow; row <= last; ++row) n += g_RingField.CellState[arm][row] != Empty;
    }
    return n;
}

bool Asked(int sound) {
    for (int i = 0; i < g_SoundRequests.Count; ++i) {
        if (g_SoundRequests.Sounds[i] == sound) return true;
    }
    return false;
}

}  // namespace

int IsFieldBusy() { return AnyCellIn(Blinking, Exploding) || AnyCellIn(Moving, Moving) ? 1 : 0; }

uint32_t PlayDemoFrame(int left, int right) {
    const int frame = g_PlayState.FrameIndex;
    const bool groupBefore = AnyCellIn(Blinking, Exploding);
    const bool chainBefore = g_RingField.Chain > 0;
    ClearSoundRequests();
    PlayRulesFrame(left, right);
    uint32_t events = 0;
    if (frame < kLogFrames && g_CurrentRecord.LeftDropLog[frame] == 1) events |= EventDropLeft;
    if (frame < kLogFrames && g_CurrentRecord.RightDropLog[frame] == 1) events |= EventDropRight;
    if (Asked(SoundMatch)) events |= EventMatch | (groupBefore ? EventSimultaneous : 0u);
    if (Asked(SoundChain)) events |= EventChainStep;
    if (Asked(SoundBonus)) events |= EventBonus | (chainBefore || Asked(SoundChain) ? EventBonusInChain : 0u);
    if (Asked(SoundExplode)) events |= EventExplode;
    if (Asked(SoundFieldFull)) events |= EventFieldFull;
    ClearSoundRequests();
    return events;
}

namespace {

constexpr int kSettleFrames = 75;
constexpr int kHopeless = -1000000;  // the value of a plan that fills the field
constexpr int kLongestWait = 240;    // frames a player waits for room before it fills the field  // resting balls a looking-ahead player does not mind  // enough for a dropped ball to fall the whole arm and land

// What dropping into the arm now, and letting everything settle, brings about.
uint32_t EventsOfDrop(int arm) {
    EngineSnapshot before;
    SaveEngine(&before);
    uint32_t events = PlayDemoFrame(arm == 0, arm == 1);
    for (int k = 0; k < kSettleFrames && g_PlayState.FrameIndex < kLogFrames; ++k) events |= PlayDemoFrame(0, 0);
    RestoreEngine(before);
    return events;
}

bool DropsQuietly(int arm) { return (EventsOfDrop(arm) & EventMatch) == 0; }

// One try of a segment's player; the events and whether the segment was met.
bool TrySegment(const DemoSegment& s, uint32_t seed) {
    NoiseSource noise{seed};
    uint32_t required = 0;
    for (int frame = s.Start; frame < s.End; ++frame) {
        if (s.Player && frame < s.PressEnd) {
            // Now and then the player waits a frame, so that each try plays differently.
            const bool pause = NextNoise(&noise) % 1000 < 40;
            const int before = g_PlayState.FrameIndex;
            const uint32_t events = PlayLookaheadMove(*s.Player, !pause && BallCount() < s.MaxBalls, s.End);
            if (events & s.Forbidden) return false;
            if (frame >= s.RequiredFrom && frame < s.RequiredTo) required |= events & s.Required;
            frame += g_PlayState.FrameIndex - before - 1;
            continue;
        }
        int press[2] = {0, 0};
        if (frame < s.PressEnd) {
            const bool crowded = s.Play != FillField && BallCount() >= s.MaxBalls;
            for (int arm = 0; arm < kArmCount; ++arm) {
                if (static_cast<int>(NextNoise(&noise) % 1000) < s.PressPer1000 && !crowded &&
                    g_RingField.CellState[arm][kTopRow] == Empty) {
                    press[arm] = 1;
                }
            }
            if (s.Play == SeekBonus && frame % 4 == 0) {
                // A drop that leaves every ball blinking goes first, then one that makes a match
                // (each match leaves fewer balls resting); while a chain runs, nothing else.
                const bool chain = g_RingField.Chain > 0;
                if (chain) press[0] = press[1] = 0;
                int matchArm = -1, bonusArm = -1;
                for (int arm = 0; arm < kArmCount; ++arm) {
                    if (g_RingField.CellState[arm][kTopRow] != Empty) continue;
                    const uint32_t events = EventsOfDrop(arm);
                    if ((events & EventBonus) && bonusArm < 0) bonusArm = arm;
                    if ((events & EventMatch) && matchArm < 0) matchArm = arm;
                }
                const int arm = bonusArm >= 0 ? bonusArm : matchArm;
                if (arm >= 0) {
                    press[0] = arm == 0;
                    press[1] = arm == 1;
                }
            }
            if (s.Play == FillField && (press[0] || press[1])) {
                // One ball at a time, into an arm where it makes no match; the other arm if not.
                const int first = press[0] ? 0 : 1;
                press[0] = press[1] = 0;
                if (DropsQuietly(first)) {
                    press[first] = 1;
                } else if (g_RingField.CellState[1 - first][kTopRow] == Empty && DropsQuietly(1 - first)) {
                    press[1 - first] = 1;
                }
            }
        }
        const uint32_t events = PlayDemoFrame(press[0], press[1]);
        if (events & s.Forbidden) return false;
        if (frame >= s.RequiredFrom && frame < s.RequiredTo) required |= events & s.Required;
    }
    return required == s.Required && !IsFieldBusy() && BallCount() <= s.EndBalls;
}

}  // namespace

int PlayDemoSegment(const DemoSegment& segment, uint32_t seed) {
    EngineSnapshot start;
    SaveEngine(&start);
    for (uint32_t attempt = 0; attempt < 20000; ++attempt) {
        RestoreEngine(start);
        if (TrySegment(segment, seed * 7919u + attempt)) return 0;
    }
    RestoreEngine(start);
    return -1;
}

namespace {

constexpr int kSearchWaits[] = {0, 160, 25, 70};

struct SearchRun {
    const DropSearch* Search;
    int (*Then)();  // what has to work out after the wanted event, or null
    int Nodes;
    int Depth;  // the most drops of this round
};

// The wanted event happened: the search is over when what follows works out too.
bool Accept(SearchRun* run) {
    if (run->Then == nullptr) return true;
    EngineSnapshot at;
    SaveEngine(&at);
    if (run->Then() == 0) return true;
    RestoreEngine(at);
    return false;
}

// One frame without a press. false when a forbidden event happened or the search ran out of time;
// *met when a wanted event happened inside its window.
bool SearchFrame(const DropSearch& s, int left, int right, bool* met) {
    const int frame = g_PlayState.FrameIndex;
    if (frame >= s.WantedTo || frame >= kLogFrames) return false;
    const uint32_t events = PlayDemoFrame(left, right);
    if (events & s.Forbidden) return false;
    if ((events & s.Wanted) && frame >= s.WantedFrom) *met = true;
    return true;
}

enum class Settling { Wanted, Lost, Open };

// Lets the field settle without drops: Wanted when the wanted event happened on the way (the engine
// then stands right after it), Lost when a forbidden event or the end of the window came first.
Settling SettleAfterDrop(const DropSearch& s) {
    bool met = false;
    for (int k = 0; k < kSettleFrames && !met; ++k) {
        if (!SearchFrame(s, 0, 0, &met)) return Settling::Lost;
    }
    return met ? Settling::Wanted : Settling::Open;
}

bool SearchFrom(SearchRun* run, int drops) {
    const DropSearch& s = *run->Search;
    for (int w = 0; w < s.WaitSpans && w < static_cast<int>(std::size(kSearchWaits)); ++w) {
        for (int arm = 0; arm < kArmCount; ++arm) {
            if (++run->Nodes > s.MaxNodes) return false;
            EngineSnapshot before;
            SaveEngine(&before);
            bool met = false;
            bool alive = true;
            for (int k = 0; k < kSearchWaits[w] && alive && !met; ++k) alive = SearchFrame(s, 0, 0, &met);
            for (int k = 0; k < kLongestWait && alive && !met && g_RingField.CellState[arm][kTopRow] != Empty; ++k) {
                alive = SearchFrame(s, 0, 0, &met);
            }
            if (alive && !met && g_RingField.CellState[arm][kTopRow] == Empty) {
                alive = SearchFrame(s, arm == 0, arm == 1, &met);
                if (alive && !met) {
                    EngineSnapshot dropped;
                    SaveEngine(&dropped);
                    const Settling settling = SettleAfterDrop(s);
                    if (settling == Settling::Wanted && Accept(run)) return true;
                    RestoreEngine(dropped);
                    if (settling == Settling::Open && drops + 1 < run->Depth && SearchFrom(run, drops + 1)) return true;
                }
            }
            if (alive && met && Accept(run)) return true;
            RestoreEngine(before);
        }
    }
    return false;
}

}  // namespace

int SearchDrops(const DropSearch& search, int (*then)()) {
    EngineSnapshot start;
    SaveEngine(&start);
    // Deepening step by step finds the shortest sequences first, before long useless ones eat
    // the budget.
    SearchRun run{&search, then, 0, 0};
    for (int depth = 1; depth <= search.MaxDrops && run.Nodes <= search.MaxNodes; ++depth) {
        run.Depth = depth;
        if (SearchFrom(&run, 0)) return 0;
    }
    RestoreEngine(start);
    return -1;
}

namespace {

int LineValue(const PlayerWeights& w) {
    const RingField& f = g_RingField;
    // The cells along the ring: arm 0 from the top to the bottom cell, then arm 1 back up.
    int state[23], colour[23];
    int n = 0;
    for (int row = kTopRow; row <= kBottomRow; ++row, ++n) {
        state[n] = f.CellState[0][row];
        colour[n] = f.CellColour[0][row];
    }
    for (int row = kBottomRow - 1; row >= kTopRow; --row, ++n) {
        state[n] = f.CellState[1][row];
        colour[n] = f.CellColour[1][row];
    }
    int value = 0;
    int resting = 0;
    for (int i = 0; i < n; ++i) {
        if (state[i] == Blinking) value += w.Blinking;
        if (state[i] != Resting) continue;
        ++resting;
        // Two of a colour side by side are half a match.
        if (i + 1 < n && state[i + 1] == Resting && colour[i + 1] == colour[i]) value += w.Pair;
    }
    // A crowded field is close to breaking.
    if (resting > w.Roomy) value -= (resting - w.Roomy) * (resting - w.Roomy) * w.Crowding;
    return value;
}

// Plays the presses, then lets the field settle; what the score, the events and the field are
// worth to the player then.
int PlanValue(const Presses* plan, int planLength, const PlayerWeights& w) {
    EngineSnapshot before;
    SaveEngine(&before);
    const int startScore = g_RingField.Score;
    uint32_t events = 0;
    for (int k = 0; k < planLength + kSettleFrames && g_PlayState.FrameIndex < kLogFrames; ++k) {
        const Presses p = k < planLength ? plan[k] : Presses{0, 0};
        events |= PlayDemoFrame(p.Left, p.Right);
    }
    int value = (g_RingField.Score - startScore) * w.Score + LineValue(w);
    if (events & EventBonus) value += w.Bonus;
    if (events & EventFieldFull) value = kHopeless;
    RestoreEngine(before);
    return value;
}

}  // namespace

uint32_t PlayLookaheadMove(const PlayerWeights& w, int mayPress, int endFrame) {
    constexpr int kGap = 6;  // frames between the two drops of a plan
    const int frame = g_PlayState.FrameIndex;
    bool rested = true;  // the player keeps its pace: Pace frames at least between two drops
    for (int k = frame - 1; k >= 0 && k > frame - w.Pace; --k) {
        if (g_CurrentRecord.LeftDropLog[k] == 1 || g_CurrentRecord.RightDropLog[k] == 1) rested = false;
    }
    const bool open[2] = {g_RingField.CellState[0][kTopRow] == Empty, g_RingField.CellState[1][kTopRow] == Empty};
    if (!mayPress || !rested || (!open[0] && !open[1])) return PlayDemoFrame(0, 0);
    // Drop the next ball left or right, looking on to the best place for the one after it.
    int bestValue = kHopeless;
    int bestArm = -1;
    for (int arm = 0; arm < kArmCount; ++arm) {
        if (!open[arm]) continue;
        Presses plan[kGap + 1] = {};
        plan[0] = Presses{static_cast<uint8_t>(arm == 0), static_cast<uint8_t>(arm == 1)};
        int value = PlanValue(plan, 1, w);
        for (int second = 0; second < kArmCount; ++second) {
            plan[kGap] = Presses{static_cast<uint8_t>(second == 0), static_cast<uint8_t>(second == 1)};
            const int v = PlanValue(plan, kGap + 1, w);
            if (v > value) value = v;
        }
        if (value > bestValue) {
            bestValue = value;
            bestArm = arm;
        }
    }
    if (bestArm >= 0) return PlayDemoFrame(bestArm == 0, bestArm == 1);
    // Every drop would fill the field: wait for room, but not for ever.
    bool stuck = true;
    for (int k = frame - 1; k >= 0 && k > frame - kLongestWait; --k) {
        if (g_CurrentRecord.LeftDropLog[k] == 1 || g_CurrentRecord.RightDropLog[k] == 1) stuck = false;
    }
    if (stuck) return PlayDemoFrame(open[0], !open[0]);
    uint32_t events = 0;
    for (int k = 0; k < 3 && g_PlayState.FrameIndex < endFrame; ++k) events |= PlayDemoFrame(0, 0);
    return events;
}

void PlayGoodGame(const PlayerWeights& weights) {
    while (g_PlayState.FrameIndex < kLogFrames) PlayLookaheadMove(weights, 1, kLogFrames);
}
