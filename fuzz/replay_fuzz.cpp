// Fuzzes a replay dropped on the window: the input is written as a .rpy file, put through the
// checks of a dropped file, and an accepted replay is described and played back whole on the rules
// engine, as the title loop would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/nolvy-fuzz-replay-" + std::to_string(getpid()) + ".rpy";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (CheckDroppedReplay(path.c_str()) != 0) return 0;
    char description[256];
    FormatReplayDescription(&g_CurrentRecord, description, sizeof description);
    PlayBackRecord(ModeReplay, kLogFrames);
    ClearSoundRequests();
    return 0;
}
