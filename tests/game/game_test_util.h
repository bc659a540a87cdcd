// Shared set-up of the game tests: a clean engine and play state, and hand-placed balls.
#pragma once

#include <vector>

#include "game/game_state.h"
#include "game/rules.h"

// Empties the field, the counters, the record's max chain and the sound list; mode and frame 0.
void ClearRulesState(int mode);
// Puts a ball into a cell; the bottom row is written in both arms, as the engine keeps it.
void PutBall(int arm, int row, int colour, int state);
std::vector<int> SoundsAsked();
