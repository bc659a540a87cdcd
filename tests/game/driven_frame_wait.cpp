// WaitFrame for tests that run the game's own loops with their frames back to back: the pacing
// decisions of pacing.cpp on a simulated millisecond clock that each frame moves on by exactly the
// wait it asks for, as if every sleep ended on time. The frames pace and measure as 60 per second,
// and nothing sleeps. Linked in place of nolvy_frame_wait (game/CMakeLists.txt).
#include <cstdint>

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
