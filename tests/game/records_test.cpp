// Replay and high-score files: every offset against bytes laid out by hand, round trips, short,
// long and damaged files, insertion at every rank, failed writes, and the checks of a dropped file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "game/game_state.h"
#include "game/records.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::string g_logged;
void CaptureLog(const char* text) { g_logged += text; }

constexpr uint32_t kVersionBits = 0x3F8147AEu;  // 1.01f
constexpr uint64_t k59_5Bits = 0x404DC00000000000ull;
constexpr uint64_t k60Bits = 0x404E000000000000ull;

// Each test runs in a fresh working directory, as the game's paths are relative to it; what the
// game logs is captured.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("nolvy-records-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        for (HiScoreEntry& e : g_HiScoreTable) e = HiScoreEntry{};
        g_HiScoreFile = HiScoreFile{};
        g_CurrentRecord = ReplayRecord{};
        savedLog_ = g_Log;
        g_Log.UserWindowFlag = 1;
        g_logged.clear();
        SetDebugOutputSink(CaptureLog);
    }
    void TearDown() override {
        SetDebugOutputSink(nullptr);
        g_Log = savedLog_;
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static bool Logged(const std::string& line) { return g_logged.find(line + "\r\n") != std::string::npos; }
    fs::path old_, dir_;
    LogState savedLog_;
};

ReplayRecord SampleRecord() {
    ReplayRecord r{};
    r.Seed = 0x01020304;
    r.RightDropLog[5] = 1;
    r.RightDropLog[7199] = 1;
    r.LeftDropLog[0] = 1;
    r.LeftDropLog[7199] = 2;
    r.Date = DateRecord{2009, 4, 22, 15, 30, 7};
    r.Score = 1234;
    r.MaxChain = 5;
    r.MeanFrameRate = 59.5;
    r.Version = 1.01f;
    return r;
}

TEST_F(RecordsTest, ReplayLayoutByteForByte) {
    Bytes expected(14456, 0);
    Put32(expected, 0, 0x01020304);
    expected[4 + 5] = 1;
    expected[4 + 7199] = 1;
    expected[7204 + 0] = 1;
    expected[7204 + 7199] = 2;
    const uint32_t date[6] = {2009, 4, 22, 15, 30, 7};
    for (int i = 0; i < 6; ++i) Put32(expected, 14404 + 4 * i, date[i]);
    Put32(expected, 14428, 1234);
    Put32(expected, 14432, 5);
    Put64(expected, 14440, k59_5Bits);
    Put32(expected, 14448, kVersionBits);

    const ReplayRecord r = SampleRecord();
    Bytes encoded(14456, 0xCC);
    EncodeReplayRecord(&r, encoded.data());
    EXPECT_EQ(encoded, expected);

    // The file carries the same bytes under its name from the date and score.
    char name[64];
    ASSERT_EQ(WriteReplayFile(&r, name, sizeof name), 0);
    EXPECT_STREQ(name, "replay/r20090422153007s1234.rpy");
    EXPECT_EQ(ReadAll("replay/r20090422153007s1234.rpy"), expected);

    ReplayRecord back{};
    ASSERT_EQ(ReadRecordFile(name, &back), 0);
    Bytes again(14456);
    EncodeReplayRecord(&back, again.data());
    EXPECT_EQ(again, expected);
    EXPECT_EQ(back.MeanFrameRate, 59.5);
    EXPECT_EQ(back.Version, 1.01f);
    EXPECT_EQ(back.Date.Sec, 7);
}

TEST_F(RecordsTest, ReplaySavingReplacesTheSameNameAndFailsWhenNoFolderCanBeMade) {
    ReplayRecord r = SampleRecord();
    ASSERT_EQ(WriteReplayFile(&r, nullptr, 0), 0);
    r.Seed = 99;  // the same second and score give the same name; the later file wins
    ASSERT_EQ(WriteReplayFile(&r, nullptr, 0), 0);
    ReplayRecord back{};
    ASSERT_EQ(ReadRecordFile("replay/r20090422153007s1234.rpy", &back), 0);
    EXPECT_EQ(back.Seed, 99);
    EXPECT_EQ(std::distance(fs::directory_iterator("replay"), fs::directory_iterator()), 1);

    EXPECT_EQ(g_logged, "");

    fs::remove_all("replay");
    WriteAll("replay", Bytes{1, 2, 3});  // a plain file where the folder belongs
    EXPECT_EQ(WriteReplayFile(&r, nullptr, 0), -1);
    EXPECT_EQ(ReadAll("replay"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(Logged("リプレイファイルを書き込めませんでした replay/r20090422153007s1234.rpy")) << g_logged;
}

TEST_F(RecordsTest, HiScoreLayoutOfTheDefaultTable) {
    Bytes expected(336, 0);
    for (int r = 1; r <= 5; ++r) {
        const size_t at = 56 * r;
        Put32(expected, at + 0, 1);
        Put32(expected, at + 4, static_cast<uint32_t>(1200 - 200 * r));
        const uint32_t date[6] = {2009, 4, 22, 0, 0, 0};
        for (int i = 0; i < 6; ++i) Put32(expected, at + 8 + 4 * i, date[i]);
        Put32(expected, at + 32, static_cast<uint32_t>(12 - 2 * r));
        Put64(expected, at + 40, k60Bits);
        Put32(expected, at + 48, kVersionBits);
    }
    ASSERT_FALSE(fs::exists("hiscore.his"));
    ASSERT_EQ(LoadHiScoreTable(), 0);
    EXPECT_EQ(ReadAll("hiscore.his"), expected);
    EXPECT_EQ(g_HiScoreTable[1].Score, 1000);
    EXPECT_EQ(g_HiScoreTable[0].Score, 0);
    EXPECT_FALSE(fs::exists("hiscore.his.new"));

    // Read back into a cleared table.
    for (HiScoreEntry& e : g_HiScoreTable) e = HiScoreEntry{};
    ASSERT_EQ(LoadHiScoreTable(), 0);
    EXPECT_EQ(g_HiScoreTable[5].Score, 200);
    EXPECT_EQ(g_HiScoreTable[5].MaxChain, 2);
    EXPECT_EQ(g_HiScoreTable[3].MeanFrameRate, 60.0);
    EXPECT_EQ(g_HiScoreTable[2].Date.Day, 22);
}

TEST_F(RecordsTest, ShortAndLongTableFilesAreReadAsFarAsTheyGo) {
    Bytes file(100, 0);
    Put32(file, 4, 777);        // row 0 score
    Put32(file, 56 + 4, 4321);  // row 1 score
    Put32(file, 56 + 32, 99);   // row 1 max chain
    WriteAll("hiscore.his", file);
    for (HiScoreEntry& e : g_HiScoreTable) e.MaxChain = 5;  // what the file does not hold stays
    g_HiScoreTable[1].MeanFrameRate = 30.0;                 // bytes 96..103: half of it is in the file
    ASSERT_EQ(LoadHiScoreTable(), 0);
    EXPECT_EQ(g_HiScoreTable[0].Score, 777);
    EXPECT_EQ(g_HiScoreTable[1].Score, 4321);
    EXPECT_EQ(g_HiScoreTable[1].MaxChain, 99);
    EXPECT_EQ(g_HiScoreTable[2].MaxChain, 5);
    // 30.0 is 0x403E000000000000: its low four bytes (0) came from the file, the high ones stayed.
    EXPECT_EQ(g_HiScoreTable[1].MeanFrameRate, 30.0);
    EXPECT_EQ(ReadAll("hiscore.his").size(), 100u);  // reading never rewrites a found file

    Bytes longFile(400, 0);
    Put32(longFile, 5 * 56 + 4, 55);
    Put32(longFile, 340, 0xFFFFFFFF);
    WriteAll("hiscore.his", longFile);
    ASSERT_EQ(LoadHiScoreTable(), 0);
    EXPECT_EQ(g_HiScoreTable[5].Score, 55);
}

TEST_F(RecordsTest, InsertionAtEveryRank) {
    struct Case {
        int score;
        int row;
        std::vector<int> ranking;  // rows 1 to 5 afterwards
    };
    const std::vector<Case> cases = {
        {1001, 1, {1001, 1000, 800, 600, 400}}, {1000, 1, {1000, 1000, 800, 600, 400}},
        {999, 2, {1000, 999, 800, 600, 400}},   {800, 2, {1000, 800, 800, 600, 400}},
        {601, 3, {1000, 800, 601, 600, 400}},   {400, 4, {1000, 800, 600, 400, 400}},
        {200, 5, {1000, 800, 600, 400, 200}},   {201, 5, {1000, 800, 600, 400, 201}},
        {199, 0, {1000, 800, 600, 400, 200}},   {-5, 0, {1000, 800, 600, 400, 200}},
    };
    for (const Case& c : cases) {
        MakeDefaultHiScoreTable();
        g_CurrentRecord = SampleRecord();
        g_CurrentRecord.Score = c.score;
        g_CurrentRecord.MaxChain = 17;
        ASSERT_EQ(InsertHiScore(), 0);
        EXPECT_EQ(g_PlayState.NewEntryRow, c.row) << c.score;
        for (int r = 1; r <= 5; ++r) EXPECT_EQ(g_HiScoreTable[r].Score, c.ranking[r - 1]) << c.score << " row " << r;
        const HiScoreEntry& e = g_HiScoreTable[c.row];
        EXPECT_EQ(e.Valid, 1);
        EXPECT_EQ(e.Score, c.score);
        EXPECT_EQ(e.MaxChain, 17);
        EXPECT_EQ(e.Date.Hour, 15);
        EXPECT_EQ(e.MeanFrameRate, 59.5);
        // The moved rows keep their own chains: the row below the new one is the old one above.
        if (c.row >= 1 && c.row <= 4) {
            EXPECT_EQ(g_HiScoreTable[c.row + 1].MaxChain, 12 - 2 * c.row) << c.score;
        }
        // The file holds the table.
        Bytes expected(336);
        EncodeHiScoreTable(g_HiScoreTable, expected.data());
        EXPECT_EQ(ReadAll("hiscore.his"), expected);
    }
}

TEST_F(RecordsTest, UnrankedResultsTakeTurnsInRowZero) {
    MakeDefaultHiScoreTable();
    g_CurrentRecord.Score = 10;
    ASSERT_EQ(InsertHiScore(), 0);
    g_CurrentRecord.Score = 20;
    ASSERT_EQ(InsertHiScore(), 0);
    EXPECT_EQ(g_HiScoreTable[0].Score, 20);
    EXPECT_EQ(g_HiScoreTable[5].Score, 200);
    EXPECT_EQ(g_PlayState.NewEntryRow, 0);
}

TEST_F(RecordsTest, FailedTableWriteLeavesTheOldFileAndKeepsTheTableInMemory) {
    MakeDefaultHiScoreTable();
    ASSERT_EQ(WriteHiScoreFile("hiscore.his"), 0);
    const Bytes before = ReadAll("hiscore.his");
    fs::create_directory("hiscore.his.new");  // the new file cannot be created
    g_CurrentRecord.Score = 5000;
    EXPECT_EQ(InsertHiScore(), -1);
    EXPECT_EQ(g_HiScoreTable[1].Score, 5000);
    EXPECT_EQ(ReadAll("hiscore.his"), before);
    // Logged, and marked for the HI-SCORE view to say so, until a later write gets through.
    EXPECT_TRUE(Logged("ハイスコアファイルを書き込めませんでした hiscore.his")) << g_logged;
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを保存できませんでした");
    fs::remove("hiscore.his.new");
    g_CurrentRecord.Score = 10;
    EXPECT_EQ(InsertHiScore(), 0);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 0);
    EXPECT_EQ(HiScoreNotice(), nullptr);
    Bytes expected(336);
    EncodeHiScoreTable(g_HiScoreTable, expected.data());
    EXPECT_EQ(ReadAll("hiscore.his"), expected);
    EXPECT_EQ(g_HiScoreTable[1].Score, 5000);

    // A file that cannot be put in place of a folder is refused and its new copy removed.
    fs::create_directory("blocked");
    fs::create_directory("blocked/inner");
    EXPECT_EQ(WriteHiScoreFile("blocked"), -1);
    EXPECT_FALSE(fs::exists("blocked.new"));
    EXPECT_TRUE(fs::is_directory("blocked/inner"));
}

TEST_F(RecordsTest, DefaultTableIsKeptInMemoryWhenItCannotBeWritten) {
    fs::create_directory("hiscore.his.new");  // no table yet, and the new file cannot be created
    EXPECT_EQ(LoadHiScoreTable(), -1);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);  // the HI-SCORE view says the table is not saved
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを保存できませんでした");
    EXPECT_FALSE(fs::exists("hiscore.his"));
    EXPECT_EQ(g_HiScoreTable[1].Score, 1000);
    EXPECT_EQ(g_HiScoreTable[5].Score, 200);
    EXPECT_TRUE(Logged("ハイスコアファイルを書き込めませんでした hiscore.his")) << g_logged;
    // Nothing of the player's was there: the first result is written once it can be.
    fs::remove("hiscore.his.new");
    g_CurrentRecord.Score = 900;
    EXPECT_EQ(InsertHiScore(), 0);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 0);
    EXPECT_EQ(ReadAll("hiscore.his").size(), 336u);
}

// A table that is there but cannot be opened may be the player's: the defaults are kept in memory
// only, and neither the start nor a later result writes over it. Here the table is a link to
// itself; Windows has no such links for everyone, and hiscore_file_win32_test.cpp holds the file
// open there instead.
TEST_F(RecordsTest, TableThatCannotBeReadIsNeverWrittenOver) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held open, in test_game_flow_win32";
#endif
    fs::create_symlink("hiscore.his", "hiscore.his");
    EXPECT_EQ(LoadHiScoreTable(), -1);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);  // the defaults are shown with the notice, not as the player's
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを読み込めませんでした");  // nothing was saved, or failed to
    EXPECT_TRUE(Logged("ハイスコアファイルを読み込めませんでした hiscore.his")) << g_logged;
    EXPECT_EQ(g_HiScoreTable[1].Score, 1000);
    EXPECT_EQ(g_HiScoreTable[5].Score, 200);
    g_CurrentRecord.Score = 5000;
    EXPECT_EQ(InsertHiScore(), -1);
    EXPECT_EQ(g_HiScoreTable[1].Score, 5000);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを読み込めませんでした");  // the reason the result is not saved
    EXPECT_TRUE(Logged("ハイスコアファイルを書き込めませんでした hiscore.his")) << g_logged;
    EXPECT_TRUE(fs::is_symlink("hiscore.his"));
    EXPECT_EQ(fs::read_symlink("hiscore.his"), "hiscore.his");
    EXPECT_FALSE(fs::exists(fs::symlink_status("hiscore.his.new")));
}

class DroppedFileTest : public RecordsTest {
protected:
    void WriteRecord(const fs::path& path, const ReplayRecord& r) {
        Bytes b(14456);
        EncodeReplayRecord(&r, b.data());
        fs::create_directories(fs::absolute(path).parent_path());
        WriteAll(path, b);
    }
};

TEST_F(DroppedFileTest, RefusalsInTheirOrder) {
    // Copies of the shipped demos are refused by their date and score (demo_files_test.cpp).
    const ReplayRecord replay = SampleRecord();
    WriteRecord("demo/demo1.dem", replay);
    WriteRecord("good.rpy", replay);
    WriteRecord("UPPER.RPY", replay);
    WriteRecord("noext", replay);
    WriteRecord("two.parts.rpy..", replay);
    WriteRecord("rpy.bin", replay);
    WriteAll("short.rpy", Bytes(100, 1));
    WriteAll("long.rpy", Bytes(20000, 0));

    struct Case {
        const char* path;
        int refusal;
    };
    const Case cases[] = {
        {"missing.rpy", 1},       {"short.rpy", 2}, {"UPPER.RPY", 3},        {"noext", 3},
        {"rpy.bin", 3},           {"good.rpy", 0},  {"two.parts.rpy..", 0},  {"long.rpy", 0},
        {"demo/demo1.dem", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckDroppedReplay(c.path), c.refusal) << c.path;

    EXPECT_STREQ(DroppedFileMessage(1), "ファイルオープンエラー01");
    EXPECT_STREQ(DroppedFileMessage(4), "ファイルオープンエラー04");

    // A refused name still leaves what was read in the current record.
    g_CurrentRecord = ReplayRecord{};
    EXPECT_EQ(CheckDroppedReplay("UPPER.RPY"), 3);
    EXPECT_EQ(g_CurrentRecord.Score, 1234);
    // A short file overwrites only the bytes it has.
    g_CurrentRecord = SampleRecord();
    EXPECT_EQ(CheckDroppedReplay("short.rpy"), 2);
    EXPECT_EQ(g_CurrentRecord.Seed, 0x01010101);
    EXPECT_EQ(g_CurrentRecord.Score, 1234);
}

TEST_F(DroppedFileTest, DescriptionShowsTheVersionAsThreeParts) {
    const ReplayRecord r = SampleRecord();
    char text[256];
    FormatReplayDescription(&r, text, sizeof text);
    EXPECT_STREQ(text, "2009/4/22 15:30:7  スコア 1234  最大連鎖 5  平均FPS 59.5  記録バージョン 1.0.1");
}

TEST_F(DroppedFileTest, DamagedNumbersFormatSafely) {
    struct Case {
        float version;
        double rate;
        const char* tail;
    };
    const Case cases[] = {
        {std::nanf(""), std::nan(""), "平均FPS 0.0  記録バージョン 0.0.0"},
        {3e38f, 1e300, "平均FPS 0.0  記録バージョン 0.0.0"},
        {-3e38f, -HUGE_VAL, "平均FPS 0.0  記録バージョン 0.0.0"},
        {2.5f, 123.4, "平均FPS 123.4  記録バージョン 2.5.0"},
    };
    for (const Case& c : cases) {
        ReplayRecord r = SampleRecord();
        r.Version = c.version;
        r.MeanFrameRate = c.rate;
        char text[256];
        FormatReplayDescription(&r, text, sizeof text);
        const std::string s = text;
        EXPECT_EQ(s.substr(s.find("平均FPS")), c.tail);
    }
    EXPECT_EQ(RecordVersionWhole(1.01f), 1);
    EXPECT_NEAR(RecordVersionTenths(1.01f), 0.1, 1e-6);
    EXPECT_EQ(RecordFrameRateShown(60.0), 60.0);
}

}  // namespace
