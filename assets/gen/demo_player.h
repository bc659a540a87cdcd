// Scripted players of the demo files: they play games on the rules engine in the live mode, so the
// engine itself writes the drop logs that the demo files keep. Owns no state; it saves and puts
// back the engine's own records (g_RingField, g_Random, g_PlayState, g_CurrentRecord) to look
// ahead. Called by make_demos.
#pragma once

#include <cstdint>
#include <vector>

// What one rules frame did, as the rules explanation's pages name it.
enum DemoEvent : uint32_t {
    EventDropLeft = 1u << 0,
    EventDropRight = 1u << 1,
    EventMatch = 1u << 2,
    EventSimultaneous = 1u << 3,  // a new match while another group still blinked or exploded
    EventChainStep = 1u << 4,     // a fallen ball took part in a new match
    EventBonusInChain = 1u << 5,  // the bonus while a chain was running, or with a chain step
    EventExplode = 1u << 6,
    EventFieldFull = 1u << 7,
    EventBonus = 1u << 8,  // a new match left every ball blinking
};

struct Presses {
    uint8_t Left, Right;
};

// One live rules frame with the given presses; what it did.
uint32_t PlayDemoFrame(int left, int right);
// 1 while anything blinks, explodes or moves: the field has not settled.
int IsFieldBusy();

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

enum SegmentPlay : int {
    PressAtRandom = 0,
    FillField = 1,  // stack balls without letting three of a colour meet
    SeekBonus = 2,  // prefer drops that leave every ball blinking, then matches; in a chain only those
};

// One stretch of the rules explanation's game: presses are allowed in [Start, PressEnd), each
// event of Required must happen inside [RequiredFrom, RequiredTo), no event of Forbidden may happen
// in [Start, End), and by End the field must have settled with at most EndBalls balls.
struct DemoSegment {
    int Start, PressEnd, End;
    uint32_t Required;
    int RequiredFrom, RequiredTo;
    uint32_t Forbidden;
    int PressPer1000;  // chance of a press per arm and frame
    int Play;          // how the random player chooses: a SegmentPlay
    int MaxBalls;      // no press while the field holds this many balls (unless filling it)
    int EndBalls;      // the most balls the field may hold at the end
    const PlayerWeights* Player;  // a looking-ahead player instead of random presses, or null
};

// Plays the segment from the engine's current state, trying scripted players until one meets it;
// the engine is left at the segment's end. 0, or -1 when none of the tries met it.
int PlayDemoSegment(const DemoSegment& segment, uint32_t seed);

// A depth-first search over drop sequences for an event the rules explanation must show. A move
// waits one of a few spans, then (once the arm's top cell is free) drops into the left or the right
// arm; after each drop the field is let settle to see whether the event follows. Events in
// Forbidden may never happen, and the search gives up at WantedTo.
struct DropSearch {
    uint32_t Wanted;  // one of these events must happen in [WantedFrom, WantedTo)
    int WantedFrom, WantedTo;
    uint32_t Forbidden;
    int MaxDrops;
    int MaxNodes;
    int WaitSpans;  // how many of the waits (0, 160, 25 and 70 frames, in this order) a move may choose from
};

// Searches from the engine's current state for a sequence after which the wanted event happens and
// then `then` (when given) returns 0, played on from right after the event. 0 with the engine where
// `then` left it (or right after the event), or -1 with the engine as it was.
int SearchDrops(const DropSearch& search, int (*then)() = nullptr);

// Plays the rest of a two-minute game (up to frame 7200) with a looking-ahead player.
void PlayGoodGame(const PlayerWeights& weights);
