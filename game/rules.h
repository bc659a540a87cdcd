// The ring-field rules engine: the field of two arms that meet in the bottom cell, the queue of
// coming balls, the score and the chain, and the five steps of a rules frame. Owns g_RingField.
// Reads g_PlayState (mode, frame index), g_GameInput (left and right presses) and the drop logs of
// g_CurrentRecord; asks for sounds through PlayGameSound. Called by the game loop once per frame,
// and by playback tools and scripted players through PlayRulesFrame.
#pragma once

constexpr int kArmCount = 2;
constexpr int kRowCount = 16;   // rows 0 and 1 stay empty; rows 14 and 15 mirror the other arm
constexpr int kTopRow = 2;
constexpr int kBottomRow = 13;  // one cell, kept as a row of each arm
constexpr int kQueueLength = 6;

enum BallState : int { Empty = 0, Resting = 1, Moving = 2, Blinking = 3, Exploding = 4 };
// LandingFlag values: Dropped lasts until the player's ball comes to rest on something; the Landed
// values last from a landing to the start of the next FallBalls.
enum LandingValue : int { NotLanded = 0, Dropped = 1, LandedDropped = 2, LandedFallen = 3 };

struct RingField {
    int CellState[kArmCount][kRowCount];
    int CellColour[kArmCount][kRowCount];
    int CellOffset[kArmCount][kRowCount];  // degrees still to slide: negative above, positive beyond
    int BlinkTimer[kArmCount][kRowCount];
    int ExplodeTimer[kArmCount][kRowCount];
    int LandingFlag[kArmCount][kRowCount];
    int MatchFlag[kArmCount][kRowCount];
    int BallQueue[kQueueLength];  // entry 0 drops next
    int QueueSlide;
    int Score;
    int Chain;
    int LastChain;
    int ChainAge;
};
extern RingField g_RingField;

// The start of a game, after the generator was seeded: 24 colour draws for the empty cells (arm 0,
// then arm 1, rows 2 to 13), 6 for the queue, and the counters cleared.
void ResetRingField();

void ApplyDrops();
void AdvanceQueue();
void FallBalls();
void MatchBalls();
void TickBallTimers();
void CheckFieldFull();
int IsCellMatched(int arm, int row);
int IsFieldAllBlinking();
int IsChainRunning();

// The five steps of one rules frame in their order.
void RunRulesFrame();

// Starts a game on the engine in the given mode from g_CurrentRecord's seed: a live game clears
// the record's drop logs, max chain and mean frame rate first. Then seeds the generator, resets
// the field and sets FrameIndex to 0.
void BeginRulesGame(int mode);
// One whole rules frame for a scripted player or a playback: the left and right press flags of this
// frame, the five steps, and FrameIndex + 1.
void PlayRulesFrame(int leftPressed, int rightPressed);
// Plays g_CurrentRecord back from its seed and logs for the given number of frames (at most 7200).
void PlayBackRecord(int mode, int frames);
