// Scripted players of the demo files: they play games on the rules engine in the live mode, so the
// engine itself writes the drop logs that the demo files keep. Owns no state; it saves and puts
// back the engine's own records (g_RingField, g_Random, g_PlayState, g_CurrentRecord) to look
// ahead. Called by make_demos.
#pragma once

#include <cstdint>

#include "base/random.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

// What one rules frame did, as the rules explanation's pages name it.
enum DemoEvent : uint32_t {
    EventDropLeft = 1u << 0,
    EventDropRight = 1u << 1,
    EventMatch = 1u << 2,
    EventSimultaneous = 1u << 3,  // a new match while another group still blinked or exploded
    EventChainStep = 1u << 4,     // a fallen ball took part in a new match
    EventBonusInChain = 1u << 5,  // the bonus while a chain was already running
    EventExplode = 1u << 6,
    EventFieldFull = 1u << 7,
    EventBonus = 1u << 8,  // a new match left every ball blinking
};

// The engine's records, to try a line of play and go back.
struct EngineSnapshot {
    RingField Field;
    RandomState Random;
    PlayState Play;
    ReplayRecord Record;
};
void SaveEngine(EngineSnapshot* snapshot);
void RestoreEngine(const EngineSnapshot& snapshot);

struct Presses {
    uint8_t Left, Right;
};

// One live rules frame with the given presses; what it did.
uint32_t PlayDemoFrame(int left, int right);
// Whether a cell of rows 2 to 13 is in either state.
bool AnyCellIn(int stateA, int stateB);
// 1 while anything blinks, explodes or moves: the field has not settled.
int IsFieldBusy();
// The balls on the field, the bottom cell once.
int BallCount();

// What a looking-ahead player wants: per point of score, per bonus, per blinking ball, per pair of
// one colour side by side; Crowding is the cost per square of the resting balls beyond Roomy. It
// drops a ball every Pace frames when it can.
struct PlayerWeights {
    int Score, Bonus, Blinking, Pair, Crowding, Roomy, Pace;
};

// One move of a looking-ahead player: a drop into the better arm, or one frame without a drop
// (up to 3 when every drop would fill the field; never past endFrame); mayPress 0 waits one frame.
// The events of the frames it played.
uint32_t PlayLookaheadMove(const PlayerWeights& weights, int mayPress, int endFrame);

// Plays the rest of a two-minute game (up to frame 7200) with a looking-ahead player.
void PlayGoodGame(const PlayerWeights& weights);
