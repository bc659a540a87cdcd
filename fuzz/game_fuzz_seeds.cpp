// Writes the seed corpora of the game's file fuzzers: replays of live games played by a scripted
// player, and high-score tables (the default one and a short one).
// Usage: game_fuzz_seeds REPLAY_DIR HISCORE_DIR
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

static void Save(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPLAY_DIR HISCORE_DIR\n", argv[0]);
        return 2;
    }
    const std::string replays = argv[1], tables = argv[2];
    std::vector<uint8_t> bytes(kReplayRecordSize);
    MakeDefaultHiScoreTable();
    // A fixed seed makes the scripted player, and so every seed replay, the same on each run.
    std::mt19937 player(11);
    for (int game = 0; game < 6; ++game) {
        // The record is reset per game so that no field of the previous game carries into the
        // next.
        g_CurrentRecord = ReplayRecord{};
        g_CurrentRecord.Seed = 1000 + game;
        g_CurrentRecord.Date = DateRecord{2010, 1 + game, 10, 12, 0, game};
        BeginRulesGame(ModeLive);
        // Chance per thousand frames for each of the two inputs: game 0 gives 30 (3%), game 5
        // gives 230 (23%).
        const unsigned chance = 30 + 40 * static_cast<unsigned>(game);
        for (int k = 0; k < kLogFrames; ++k) {
            // Each of the two inputs draws its own number from the player every frame.
            PlayRulesFrame(player() % 1000 < chance ? 1 : 0, player() % 1000 < chance ? 1 : 0);
        }
        g_CurrentRecord.Score = g_RingField.Score;
        g_CurrentRecord.MeanFrameRate = 60.0;
        g_CurrentRecord.Version = kRecordVersion;
        EncodeReplayRecord(&g_CurrentRecord, bytes.data());
        Save(replays + "/game" + std::to_string(game) + ".rpy", bytes.data(), bytes.size());
    }
    std::vector<uint8_t> table(kHiScoreFileSize);
    // The table filled by MakeDefaultHiScoreTable above is what gets encoded here.
    EncodeHiScoreTable(g_HiScoreTable, table.data());
    Save(tables + "/default.his", table.data(), table.size());
    // The same encoding cut to its first 100 bytes.
    Save(tables + "/short.his", table.data(), 100);
    return 0;
}
