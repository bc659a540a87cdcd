// The demo files: each plays back on the rules engine to the score and max chain it records, they
// are told apart by date and score, the game knows a copy of each without them, and the generator
// makes them again byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "asset_test_util.h"
#include "asset_writer.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"

namespace {

const std::string kData = QV_ASSET_DIR;

ReplayRecord LoadDemo(int n) {
    ReplayRecord r{};
    const std::string path = kData + "/demo/demo" + std::to_string(n) + ".dem";
    EXPECT_EQ(ReadRecordFile(path.c_str(), &r), 0) << path;
    return r;
}

TEST(DemoFiles, PlayBackToTheirRecordedResults) {
    struct Case {
        int demo, mode, frames;
    };
    // The rules explanation plays demo0 for one frame less than a game; a dropped copy would play
    // it whole.
    const Case cases[] = {{0, ModeRulesDemo, 7199}, {0, ModeReplay, 7200}, {1, ModeDemo, 7200}, {2, ModeDemo, 7200}};
    for (const Case& c : cases) {
        g_CurrentRecord = LoadDemo(c.demo);
        const ReplayRecord recorded = g_CurrentRecord;
        EXPECT_FLOAT_EQ(recorded.Version, 1.01f) << c.demo;
        EXPECT_EQ(recorded.MeanFrameRate, 60.0) << c.demo;
        g_CurrentRecord.MaxChain = 0;
        PlayBackRecord(c.mode, c.frames);
        EXPECT_EQ(g_RingField.Score, recorded.Score) << "demo" << c.demo << " over " << c.frames;
        EXPECT_EQ(g_CurrentRecord.MaxChain, recorded.MaxChain) << "demo" << c.demo << " over " << c.frames;
    }
    // Good games: both beat all but the best row of the default high-score table, with chains.
    for (int demo : {1, 2}) {
        const ReplayRecord r = LoadDemo(demo);
        EXPECT_GT(r.Score, 800) << demo;
        EXPECT_GE(r.MaxChain, 2) << demo;
    }
}

TEST(DemoFiles, AreToldApartByDateAndScore) {
    const ReplayRecord demos[3] = {LoadDemo(0), LoadDemo(1), LoadDemo(2)};
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const DateRecord& x = demos[a].Date;
            const DateRecord& y = demos[b].Date;
            const bool sameDate = x.Year == y.Year && x.Mon == y.Mon && x.Day == y.Day && x.Hour == y.Hour &&
                                  x.Min == y.Min && x.Sec == y.Sec;
            EXPECT_FALSE(sameDate && demos[a].Score == demos[b].Score) << a << " " << b;
        }
    }
}

// A dropped copy of a demo is refused under any replay name, in a folder with no demo files beside
// it; the same game with another seed is still the demo, one with another score or second is not.
TEST(DemoFiles, CopiesAreRefusedWithoutTheDemoFolder) {
    namespace fs = std::filesystem;
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("nolvy-demo-copies-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::current_path(dir);
    ASSERT_FALSE(fs::exists("demo"));
    for (int n = 0; n < 3; ++n) {
        const std::string copy = "copy.of.demo" + std::to_string(n) + ".rpy";
        fs::copy_file(kData + "/demo/demo" + std::to_string(n) + ".dem", copy);
        EXPECT_EQ(CheckDroppedReplay(copy.c_str()), 4) << copy;
        struct Change {
            int seed, score, second, refusal;
        };
        for (const Change c : {Change{1, 0, 0, 4}, Change{0, 1, 0, 0}, Change{0, 0, 1, 0}}) {
            ReplayRecord r = LoadDemo(n);
            r.Seed += c.seed;
            r.Score += c.score;
            r.Date.Sec += c.second;
            std::vector<uint8_t> bytes(kReplayRecordSize);
            EncodeReplayRecord(&r, bytes.data());
            FILE* f = std::fopen("changed.rpy", "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
            EXPECT_EQ(CheckDroppedReplay("changed.rpy"), c.refusal) << n << " " << c.seed << c.score << c.second;
        }
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

TEST(DemoFiles, AreReproducedByTheGenerator) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "nolvy_demo_files_test";
    fs::remove_all(dir);
    ASSERT_EQ(MakeDemos(dir.string()), 0);
    for (int n = 0; n < 3; ++n) {
        const std::string name = "/demo/demo" + std::to_string(n) + ".dem";
        EXPECT_TRUE(ReadBytes(dir.string() + name) == ReadBytes(kData + name)) << name;
    }
    fs::remove_all(dir);
}

}  // namespace
