// The simulated millisecond clock of driven_frame_wait.cpp, for tests that move it the way a real
// clock may jump: a machine that slept, a clock set back.
#pragma once

#include <cstdint>

uint32_t DrivenMilliCount();
// Moves the clock by ms (negative: back), wrapping as the 32-bit counter does.
void MoveDrivenClock(int64_t ms);
