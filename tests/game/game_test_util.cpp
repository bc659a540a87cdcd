/*
 * Test helpers over the rule engine's shared globals: ClearRulesState resets the field, input,
 * record and sound requests, PutBall then places balls into that field, and SoundsAsked reads back
 * the sounds requested since the reset.
 */
#include "game_test_util.h"

#include "game/records.h"

void ClearRulesState(int mode) {
    g_RingField = RingField{};
    g_PlayState.GameMode = mode;
    g_PlayState.FrameIndex = 0;
    g_GameInput = GameInput{};
    g_CurrentRecord = ReplayRecord{};
    ClearSoundRequests();
}

void PutBall(int arm, int row, int colour, int state) {
    for (int a = 0; a < kArmCount; ++a) {
        // Any other arm is skipped unless the row is kBottomRow.
        if (a != arm && row != kBottomRow) continue;
        g_RingField.CellState[a][row] = state;
        g_RingField.CellColour[a][row] = colour;
        g_RingField.CellOffset[a][row] = 0;
    }
}

std::vector<int> SoundsAsked() {
    // Copies only the first Count requests, in the order they were asked.
    return std::vector<int>(g_SoundRequests.Sounds, g_SoundRequests.Sounds + g_SoundRequests.Count);
}
