// The ring-field rules engine. Owns g_RingField. Replays, demos and the rules explanation are played
// back from nothing but a seed and two drop logs, so every scan order, in-place update and random
// draw here is part of the rules: scans run over arm 0 and then arm 1, rows top to bottom unless a
// step says otherwise, and each write is seen by the cells scanned after it.
#include "game/rules.h"

#include <cstring>

#include "base/random.h"
#include "game/game_state.h"
#include "game/records.h"

RingField g_RingField = {};

namespace {

constexpr int kDropOffset = -15;  // a new move starts one position (15 degrees) short of its cell
constexpr int kOffsetStep = 3;
constexpr int kQueueSlideStart = 41;
constexpr int kQueueSlideStep = 5;
constexpr int kBlinkFrames = 120;
constexpr int kExplodeFrames = 30;
constexpr int kColourMax = 2;  // colours 0 to 2

RingField& F = g_RingField;

// Every scan covers rows 2 to 13 of arm 0 and then of arm 1.
template <typename Visit>
void ForEachCell(Visit visit) {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) visit(arm, row);
    }
}

// Rows 14 and 15 of each arm take the state and colour of the other arm's rows 12 and 11, so a
// scan down one arm runs on around the bottom.
void MirrorRows() {
    for (int arm = 0; arm < kArmCount; ++arm) {
        const int other = 1 - arm;
        for (int k = 0; k < 2; ++k) {
            F.CellState[arm][kBottomRow + 1 + k] = F.CellState[other][kBottomRow - 1 - k];
            F.CellColour[arm][kBottomRow + 1 + k] = F.CellColour[other][kBottomRow - 1 - k];
        }
    }
}

void DropInto(int arm) {
    F.CellState[arm][kTopRow] = Moving;
    F.CellColour[arm][kTopRow] = F.BallQueue[0];
    F.CellOffset[arm][kTopRow] = kDropOffset;
    F.LandingFlag[arm][kTopRow] = Dropped;
    AdvanceQueue();
}

bool InLog(int frame) { return frame >= 0 && frame < kLogFrames; }

bool IsSupport(int state) { return state == Resting || state == Blinking || state == Exploding; }
bool IsMatchedGroup(int arm, int row, int colour) {
    const int state = F.CellState[arm][row];
    return F.CellColour[arm][row] == colour && (state == Blinking || state == Exploding);
}

}  // namespace

void ResetRingField() {
    F = RingField{};
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            F.CellState[arm][row] = Empty;
            // The colour of an empty cell is never used, but the draw belongs to the sequence.
            F.CellColour[arm][row] = GetRandomRange(kColourMax);
        }
    }
    for (int k = 0; k < kQueueLength; ++k) F.BallQueue[k] = GetRandomRange(kColourMax);
    F.Score = 0;
    F.Chain = 0;
    F.LastChain = 0;
    F.ChainAge = 0;
    F.QueueSlide = 0;
}

void AdvanceQueue() {
    for (int k = 0; k < kQueueLength - 1; ++k) F.BallQueue[k] = F.BallQueue[k + 1];
    F.BallQueue[kQueueLength - 1] = GetRandomRange(kColourMax);
    F.QueueSlide = kQueueSlideStart;
}

void ApplyDrops() {
    const int frame = g_PlayState.FrameIndex;
    uint8_t* logs[kArmCount] = {g_CurrentRecord.LeftDropLog, g_CurrentRecord.RightDropLog};
    if (g_PlayState.GameMode == ModeLive) {
        const int pressed[kArmCount] = {g_GameInput.InputPressed.Left, g_GameInput.InputPressed.Right};
        for (int arm = 0; arm < kArmCount; ++arm) {
            if (pressed[arm] != 1 || F.CellState[arm][kTopRow] != Empty) continue;
            DropInto(arm);
            if (InLog(frame)) logs[arm][frame] = 1;
        }
    } else if (g_PlayState.GameMode >= ModeReplay) {
        // A logged drop happens whatever row 2 holds: the log, not the field, decides.
        for (int arm = 0; arm < kArmCount; ++arm) {
            if (InLog(frame) && logs[arm][frame] == 1) DropInto(arm);
        }
    }
    F.QueueSlide -= kQueueSlideStep;
    if (F.QueueSlide < 0) F.QueueSlide = 0;
}

void FallBalls() {
    MirrorRows();

    ForEachCell([](int arm, int row) {
        if (F.LandingFlag[arm][row] == LandedDropped || F.LandingFlag[arm][row] == LandedFallen) {
            F.LandingFlag[arm][row] = NotLanded;
        }
    });

    bool landed = false;
    ForEachCell([&landed](int arm, int row) {
        if (F.CellState[arm][row] != Moving || F.CellOffset[arm][row] != 0) return;
        F.CellState[arm][row] = Resting;
        F.CellOffset[arm][row] = 0;
        // The bottom cell lands on the other arm's row 12 (its mirror, row 14), not on itself.
        const bool onSomething =
            row < kBottomRow ? IsSupport(F.CellState[arm][row + 1]) : F.CellState[arm][row + 1] != Empty;
        if (!onSomething) return;
        F.LandingFlag[arm][row] = F.LandingFlag[arm][row] == Dropped ? LandedDropped : LandedFallen;
        landed = true;
    });

    // Bottom up, so a whole column above a gap moves down together in one frame.
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kBottomRow - 1; row >= kTopRow; --row) {
            if (F.CellState[arm][row] != Resting || F.CellState[arm][row + 1] != Empty) continue;
            const int colour = F.CellColour[arm][row];
            const int flag = F.LandingFlag[arm][row] == LandedDropped ? Dropped : F.LandingFlag[arm][row];
            F.CellState[arm][row + 1] = Moving;
            F.CellColour[arm][row + 1] = colour;
            F.CellOffset[arm][row + 1] = kDropOffset;
            F.LandingFlag[arm][row + 1] = flag;
            F.CellState[arm][row] = Empty;
            F.CellColour[arm][row] = 0;
            F.LandingFlag[arm][row] = NotLanded;
            if (row + 1 == kBottomRow) {
                // The far copy of the bottom cell slides in from the other side of the ring.
                const int other = 1 - arm;
                F.CellState[other][kBottomRow] = Moving;
                F.CellColour[other][kBottomRow] = colour;
                F.CellOffset[other][kBottomRow] = -kDropOffset;
                F.LandingFlag[other][kBottomRow] = flag;
            }
        }
    }

    ForEachCell([](int arm, int row) {
        if (F.CellState[arm][row] != Moving) return;
        int& offset = F.CellOffset[arm][row];
        if (offset < 0) {
            offset += kOffsetStep;
            if (offset > 0) offset = 0;
        } else if (offset > 0) {
            offset -= kOffsetStep;
            if (offset < 0) offset = 0;
        }
    });

    if (landed) PlayGameSound(SoundLand);
}

int IsCellMatched(int arm, int row) {
    if (arm < 0 || arm >= kArmCount || row < kTopRow || row > kBottomRow) return 0;
    const int colour = F.CellColour[arm][row];
    auto inRun = [arm, colour](int r) { return F.CellColour[arm][r] == colour && F.CellState[arm][r] == Resting; };
    int top = row;
    for (int r = row; r >= 0 && inRun(r); --r) top = r;
    int length = 0;
    for (int r = top; r < kRowCount && inRun(r); ++r) ++length;
    if (length >= 3) return 1;
    // Touching a ball of its colour that already blinks or explodes joins that group.
    if (IsMatchedGroup(arm, row + 1, colour)) return 1;
    if (IsMatchedGroup(arm, row - 1, colour)) return 1;
    return 0;
}

int IsFieldAllBlinking() {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            if (F.CellState[arm][row] == Resting || F.CellState[arm][row] == Moving) return 0;
        }
    }
    return 1;
}

int IsChainRunning() {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            if (F.CellState[arm][row] == Blinking || F.CellState[arm][row] == Exploding) return 1;
        }
    }
    // Balls that fall after an explosion carry no flag and keep the chain alive until they rest.
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            if (F.CellState[arm][row] == Moving && F.LandingFlag[arm][row] == NotLanded) return 1;
        }
    }
    return 0;
}

void MatchBalls() {
    bool newMatch = false;
    bool fallenMatch = false;
    int count = 0;

    MirrorRows();
    ForEachCell([](int arm, int row) { F.MatchFlag[arm][row] = 0; });
    // Every flag is taken before any state changes.
    ForEachCell([](int arm, int row) {
        if (F.CellState[arm][row] == Resting) F.MatchFlag[arm][row] = IsCellMatched(arm, row);
    });
    ForEachCell([&](int arm, int row) {
        if (F.MatchFlag[arm][row] != 1) return;
        F.CellState[arm][row] = Blinking;
        F.BlinkTimer[arm][row] = 0;
        if (F.LandingFlag[arm][row] == LandedFallen) fallenMatch = true;
        newMatch = true;
    });

    if (newMatch) {
        // A simultaneous clear: every group still on the field restarts its blink together.
        ForEachCell([](int arm, int row) {
            if (F.CellState[arm][row] == Blinking) {
                F.BlinkTimer[arm][row] = 0;
            } else if (F.CellState[arm][row] == Exploding) {
                F.CellState[arm][row] = Blinking;
                F.BlinkTimer[arm][row] = 0;
            }
        });
    }
    if (fallenMatch) {
        ++F.Chain;
        PlayGameSound(SoundChain);
    }
    if (newMatch) {
        PlayGameSound(SoundMatch);
        if (IsFieldAllBlinking()) {
            PlayGameSound(SoundBonus);
            ++F.Chain;
            F.ChainAge = 0;
        }
        // The bottom cell counts once.
        for (int arm = 0; arm < kArmCount; ++arm) {
            const int lastRow = arm == 0 ? kBottomRow : kBottomRow - 1;
            for (int row = kTopRow; row <= lastRow; ++row) {
                if (F.CellState[arm][row] == Blinking) ++count;
            }
        }
        if (F.Chain == 0) {
            F.Chain = 1;
            F.ChainAge = 0;
        }
    }
    if (fallenMatch) F.ChainAge = 0;
    ++F.ChainAge;
    if (!IsChainRunning()) {
        if (F.Chain > 0) F.LastChain = F.Chain;
        F.Chain = 0;
    }
    F.Score += count * F.Chain;
    if (F.Chain > g_CurrentRecord.MaxChain) g_CurrentRecord.MaxChain = F.Chain;
}

void TickBallTimers() {
    ForEachCell([](int arm, int row) {
        if (F.CellState[arm][row] == Blinking) ++F.BlinkTimer[arm][row];
    });
    ForEachCell([](int arm, int row) {
        if (F.CellState[arm][row] == Exploding) ++F.ExplodeTimer[arm][row];
    });
    bool exploded = false;
    ForEachCell([&exploded](int arm, int row) {
        if (F.CellState[arm][row] != Blinking || F.BlinkTimer[arm][row] < kBlinkFrames) return;
        F.CellState[arm][row] = Exploding;
        F.ExplodeTimer[arm][row] = 0;
        exploded = true;
    });
    // An explosion leaves the cell's colour, timers and flags behind; only the state says it is empty.
    ForEachCell([](int arm, int row) {
        if (F.CellState[arm][row] == Exploding && F.ExplodeTimer[arm][row] >= kExplodeFrames) {
            F.CellState[arm][row] = Empty;
        }
    });
    if (exploded) PlayGameSound(SoundExplode);
}

void CheckFieldFull() {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            if (F.CellState[arm][row] != Resting) return;
        }
    }
    ForEachCell([](int arm, int row) {
        F.CellState[arm][row] = Exploding;
        F.ExplodeTimer[arm][row] = 0;
    });
    F.Score /= 2;
    PlayGameSound(SoundFieldFull);
}

void RunRulesFrame() {
    ApplyDrops();
    FallBalls();
    MatchBalls();
    TickBallTimers();
    CheckFieldFull();
}

void BeginRulesGame(int mode) {
    g_PlayState.GameMode = mode;
    if (mode == ModeLive) {
        g_CurrentRecord.MaxChain = 0;
        g_CurrentRecord.MeanFrameRate = 0.0;
        std::memset(g_CurrentRecord.LeftDropLog, 0, sizeof g_CurrentRecord.LeftDropLog);
        std::memset(g_CurrentRecord.RightDropLog, 0, sizeof g_CurrentRecord.RightDropLog);
    }
    SeedRandom(g_CurrentRecord.Seed);
    ResetRingField();
    g_PlayState.FrameIndex = 0;
}

void PlayRulesFrame(int leftPressed, int rightPressed) {
    g_GameInput.InputPressed.Left = leftPressed;
    g_GameInput.InputPressed.Right = rightPressed;
    RunRulesFrame();
    ++g_PlayState.FrameIndex;
}

void PlayBackRecord(int mode, int frames) {
    BeginRulesGame(mode);
    if (frames > kLogFrames) frames = kLogFrames;
    for (int k = 0; k < frames; ++k) PlayRulesFrame(0, 0);
}
