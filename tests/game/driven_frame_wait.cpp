// WaitFrame for tests that run the game's own loops with their frames back to back: the pacing
// decisions of pacing.cpp on a simulated millisecond clock that each frame moves on by exactly the
// wait it asks for, as if every sleep ended on time. The frames pace and measure as 60 per second,
// and nothing sleeps. Linked in place of nolvy_frame_wait (game/CMakeLists.txt), and into test_game,
// whose pacing tests move the clock as a real one may jump.
#include "driven_frame_wait.h"

#include "game/pacing.h"

namespace {

// Where the simulated counter starts; any value will do.
uint32_t g_DrivenMilliCount = 100000;

}  // namespace

int WaitFrame() {
    const int wait = FrameWaitMs(static_cast<int>(g_DrivenMilliCount));
    if (wait > 0) g_DrivenMilliCount += static_cast<uint32_t>(wait);
    EndFrameWait(static_cast<int>(g_DrivenMilliCount));
    return 0;
}

uint32_t DrivenMilliCount() { return g_DrivenMilliCount; }

void MoveDrivenClock(int64_t ms) { g_DrivenMilliCount += static_cast<uint32_t>(static_cast<uint64_t>(ms)); }
