// replay_check FILE [FRAMES]: reads a replay or demo file, plays it back on the rules engine for
// FRAMES rules frames (7200, a whole game, by default) and prints its seed, date and what it plays
// to. Exit status 0 when the playback reproduces the recorded score and max chain, 1 when the file
// is short or does not reproduce, 2 when it cannot be read or the arguments are wrong.
#include <cstdio>
#include <cstdlib>

#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: replay_check FILE [FRAMES]\n");
        return 2;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : kLogFrames;
    if (frames < 0 || frames > kLogFrames) {
        std::fprintf(stderr, "replay_check: FRAMES must lie between 0 and %d\n", kLogFrames);
        return 2;
    }
    const int read = ReadRecordFile(argv[1], &g_CurrentRecord);
    if (read == -1) {
        std::fprintf(stderr, "replay_check: cannot open %s\n", argv[1]);
        return 2;
    }
    if (read == -2) {
        std::printf("%s: shorter than a record of %d bytes\n", argv[1], kReplayRecordSize);
        return 1;
    }
    const int recordedScore = g_CurrentRecord.Score;
    const int recordedMaxChain = g_CurrentRecord.MaxChain;
    int drops[2] = {0, 0};
    for (int k = 0; k < kLogFrames; ++k) {
        drops[0] += g_CurrentRecord.LeftDropLog[k] == 1;
        drops[1] += g_CurrentRecord.RightDropLog[k] == 1;
    }
    char description[512];
    FormatReplayDescription(&g_CurrentRecord, description, sizeof description);

    // The playback raises the max chain from where it stands; from 0 it shows the game's own.
    g_CurrentRecord.MaxChain = 0;
    PlayBackRecord(ModeReplay, frames);

    std::printf("seed %d\n", g_CurrentRecord.Seed);
    std::printf("frames %d\n", frames);
    std::printf("drops left %d right %d\n", drops[0], drops[1]);
    std::printf("score %d (recorded %d)\n", g_RingField.Score, recordedScore);
    std::printf("max chain %d (recorded %d)\n", g_CurrentRecord.MaxChain, recordedMaxChain);
    std::printf("record %s\n", description);
    const bool same = g_RingField.Score == recordedScore && g_CurrentRecord.MaxChain == recordedMaxChain;
    if (!same) std::printf("%s: the playback does not reproduce the recorded result\n", argv[1]);
    return same ? 0 : 1;
}
