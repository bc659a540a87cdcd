// Plays random sequences of frames on frame pacing: frames of any length, clock jumps of any size
// either way (across the counter's wrap too) before a frame's wait or while it sleeps, and the
// resets at the start of plays, with the wait of each frame slept exactly. Checked after every
// frame: no wait longer than a second; the frame's place in its window moves on by one from the
// last reset whatever the clock did, so a play's frames and windows stay aligned; a frame that
// waited ends on its slot; a frame after a forward jump of more than a second does not wait and
// counts 17 ms, and so does a frame that slept through a jump of more than a second either way;
// and a frame of at most a second that no jump came before or during is measured as it was.
#include <cstdint>
#include <cstring>

#include "game/game_state.h"
#include "game/pacing.h"

namespace {

int Slot(int k) { return k * 50 / 3; }

uint32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_FramePacing = FramePacing{};
    g_PlayState.InGameFrame = 0;
    uint32_t now = Take32(data, size);
    int position = 0;
    // A clock set back by up to a second while the frame before slept may put this frame's slot
    // more than a second ahead: a jump, though none came before this frame's own wait.
    bool movedInLastSleep = false;
    while (size >= 2) {
        const uint8_t op = data[0];
        const uint8_t arg = data[1];
        data += 2;
        size -= 2;
        int64_t jump = 0;
        int64_t jumpInSleep = 0;
        uint32_t work = arg % 40u;
        switch (op % 8) {
            case 4: jumpInSleep = static_cast<int32_t>(Take32(data, size)); break;
            case 5: work = arg * 20u; break;  // up to five seconds
            case 6: jump = static_cast<int32_t>(Take32(data, size)); break;
            case 7:
                ResetFramePacing();
                position = 0;
                g_PlayState.InGameFrame = arg & 1;
                break;
            default: break;
        }
        const uint32_t previous = static_cast<uint32_t>(g_FramePacing.PreviousFrameTime);
        const bool hadPrevious = g_FramePacing.HasPreviousFrame != 0;
        now += static_cast<uint32_t>(jump) + work;
        const int k = g_FramePacing.FramePosition;
        if (k != position) __builtin_trap();
        const int wait = FrameWaitMs(static_cast<int>(now));
        if (wait > 1000) __builtin_trap();
        if (wait > 0) now += static_cast<uint32_t>(wait) + static_cast<uint32_t>(jumpInSleep);
        EndFrameWait(static_cast<int>(now));
        const int measured = g_FramePacing.FrameTimes[k];
        const bool sleptThroughJump = wait > 0 && (jumpInSleep > 1000 || jumpInSleep < -1000);
        if (wait > 0 && k > 0 && (jumpInSleep == 0 || sleptThroughJump) &&
            now - static_cast<uint32_t>(g_FramePacing.WindowStart) != static_cast<uint32_t>(Slot(k))) {
            __builtin_trap();
        }
        if (hadPrevious && jump > 1017 && (wait > 0 || measured != 17)) __builtin_trap();
        if (hadPrevious && sleptThroughJump && measured != 17) __builtin_trap();
        if (hadPrevious && jump == 0 && jumpInSleep == 0 && !movedInLastSleep && work <= 1000 &&
            measured != static_cast<int>(now - previous)) {
            __builtin_trap();
        }
        movedInLastSleep = wait > 0 && jumpInSleep != 0;
        position = (position + 1) % kPacingWindow;
    }
    return 0;
}
