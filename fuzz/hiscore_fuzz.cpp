// Fuzzes "hiscore.his": the input is the file in a working directory of its own; the table is
// read, every row formatted as the HI-SCORE view shows it, a result ranked into it and the table
// written and read back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/game_state.h"
#include "game/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        const std::string dir = "/tmp/nolvy-fuzz-hiscore-" + std::to_string(getpid());
        mkdir(dir.c_str(), 0777);
        if (chdir(dir.c_str()) != 0) return 0;
        ready = true;
    }
    FILE* f = std::fopen("hiscore.his", "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (HiScoreEntry& e : g_HiScoreTable) e = HiScoreEntry{};
    LoadHiScoreTable();

    char line[1024];
    for (const HiScoreEntry& e : g_HiScoreTable) {
        std::snprintf(line, sizeof line, "%d %d/%d/%d %d:%d:%d CHAIN %d  FPS %.1f  ver %d.%.1f", e.Score, e.Date.Year,
                      e.Date.Mon, e.Date.Day, e.Date.Hour, e.Date.Min, e.Date.Sec, e.MaxChain,
                      RecordFrameRateShown(e.MeanFrameRate), RecordVersionWhole(e.Version),
                      RecordVersionTenths(e.Version));
    }
    g_CurrentRecord = ReplayRecord{};
    if (size >= 4) std::memcpy(&g_CurrentRecord.Score, data + size - 4, 4);
    InsertHiScore();
    ReadHiScoreFile("hiscore.his");
    return 0;
}
