// Scripted players of the demo files. No state of its own: looking ahead saves the engine's
// records, plays frames and puts them back. Called by make_demos.
#include "demo_player.h"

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

namespace {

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
    if (Asked(SoundBonus)) events |= EventBonus | (chainBefore ? EventBonusInChain : 0u);
    if (Asked(SoundExplode)) events |= EventExplode;
    if (Asked(SoundFieldFull)) events |= EventFieldFull;
    ClearSoundRequests();
    return events;
}

namespace {

constexpr int kSettleFrames = 75;  // enough for a dropped ball to fall the whole arm and land
constexpr int kHopeless = -1000000;  // the value of a plan that fills the field
constexpr int kLongestWait = 240;    // frames a player waits for room before it fills the field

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
