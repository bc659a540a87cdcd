// "hiscore.his" on Windows: a table that another program holds open while the game starts is not
// replaced by the default table, neither then nor after a game; a result that cannot be written
// over a table held open is logged and marked for the HI-SCORE view to say so.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../base/app/test_support.h"
#include "base/log.h"
#include "game/game_state.h"
#include "game/records.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test in a folder of its own with a fresh log, as the game's paths are relative.
class HiScoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetCurrentDirectoryA(sizeof old_, old_);
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        dir_ = std::string(temp) + "nolvy-hiscore-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount());
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
        savedLog_ = g_Log;
        StartBareLog();
        g_HiScoreFile = HiScoreFile{};
        g_CurrentRecord = ReplayRecord{};
        // The player's table: the default one with a best score of the player's own.
        MakeDefaultHiScoreTable();
        g_HiScoreTable[1].Score = 4321;
        ASSERT_EQ(WriteHiScoreFile("hiscore.his"), 0);
        players_ = ReadAll("hiscore.his");
        ASSERT_EQ(players_.size(), 336u);
        for (HiScoreEntry& e : g_HiScoreTable) e = HiScoreEntry{};
    }
    void TearDown() override {
        g_Log = savedLog_;
        SetCurrentDirectoryA(old_);
        for (const char* name : {"\\hiscore.his", "\\hiscore.his.new", "\\Log.txt"}) {
            const std::string path = dir_ + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
        RemoveDirectoryA(dir_.c_str());
    }
    char old_[MAX_PATH] = {};
    std::string dir_;
    LogState savedLog_{};
    Bytes players_;
};

TEST_F(HiScoreFileTest, TableHeldOpenAtStartIsNeverReplaced) {
    HANDLE held = CreateFileA("hiscore.his", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadHiScoreTable(), -1);
    EXPECT_EQ(g_HiScoreTable[1].Score, 1000);  // the default table, in memory only
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);       // and the HI-SCORE view says it is not the saved one
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを読み込めませんでした");
    EXPECT_TRUE(LogContains("ハイスコアファイルを読み込めませんでした hiscore.his"));
    CloseHandle(held);  // the other program lets go during the game

    g_CurrentRecord.Score = 900;
    EXPECT_EQ(InsertHiScore(), -1);
    EXPECT_EQ(g_HiScoreTable[2].Score, 900);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを読み込めませんでした");
    EXPECT_TRUE(LogContains("ハイスコアファイルを書き込めませんでした hiscore.his"));
    EXPECT_EQ(ReadAll("hiscore.his"), players_);
}

TEST_F(HiScoreFileTest, ResultThatCannotReplaceAHeldTableIsReported) {
    EXPECT_EQ(LoadHiScoreTable(), 0);
    EXPECT_EQ(g_HiScoreTable[1].Score, 4321);
    HANDLE held = CreateFileA("hiscore.his", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    g_CurrentRecord.Score = 5000;
    EXPECT_EQ(InsertHiScore(), -1);
    CloseHandle(held);
    EXPECT_EQ(g_PlayState.NewEntryRow, 1);
    EXPECT_EQ(g_HiScoreTable[2].Score, 4321);
    EXPECT_EQ(g_HiScoreFile.Unsaved, 1);
    EXPECT_STREQ(HiScoreNotice(), "ハイスコアを保存できませんでした");
    EXPECT_TRUE(LogContains("ハイスコアファイルを書き込めませんでした hiscore.his"));
    EXPECT_EQ(ReadAll("hiscore.his"), players_);
    EXPECT_EQ(GetFileAttributesA("hiscore.his.new"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
