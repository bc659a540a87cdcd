// Random numbers: MT19937 in its 1998 reference form with the 69069 seeding. Replays depend on every
// draw being bit-exact: one output per GetRandomRange call, the same sequence with or without MMX.
#pragma once

#include <cstdint>

constexpr int kRandomN = 624;

struct RandomState {
    uint32_t state[kRandomN + 1];  // the extra word takes a copy of state[0] during regeneration
    uint32_t outputs[kRandomN];
    int index;
    int seededFlag;
    int mmxFlag;
};
extern RandomState g_Random;

int SeedRandom(int seed);
int GetRandomRange(int max);
uint32_t NextRandom();
void SeedRandomState(uint32_t seed);
void RegenerateRandom();
void RegenerateRandomMmx();
int HasMmxInstructions();
