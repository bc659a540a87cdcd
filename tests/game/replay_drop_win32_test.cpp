// A replay file dropped on the window: the game's title frame takes it from the library's drop list
// (filled by a real WM_DROPFILES message), checks it and plays it to the score it records, or shows
// why it is refused. The game's code runs in this process on the library's window, its frames back to
// back (driven_frame_wait.cpp); keys are pressed through the system's input.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "../base/app/test_support.h"
#include "api/api_system.h"
#include "base/system_state.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/title_loop.h"
#include "game/title_screen.h"

namespace {

// Posts the path to the window as the shell does when a file is dropped on it.
void DropFile(HWND window, const std::string& path) {
    const size_t bytes = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() + 1);
    GlobalUnlock(memory);
    ASSERT_TRUE(PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0));
}

void SendReturn(bool down) {
    INPUT key = {};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_RETURN;
    key.ki.wScan = 0x1C;
    key.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &key, sizeof(INPUT));
}

void PressReturn() {
    SendReturn(true);
    Sleep(100);
    SendReturn(false);
}

// Drops the file and pumps until the library has taken it into its list.
void DropAndPump(const std::string& path) {
    DropFile(g_SystemState.MainWindow, path);
    for (int i = 0; i < 20 && g_SystemState.DroppedFileCount == 0; ++i) {
        Api_PumpMainMessages();
        Sleep(10);
    }
    ASSERT_EQ(g_SystemState.DroppedFileCount, 1);
}

TEST(ReplayDrop, PlaysBackToTheRecordedScore) {
    ASSERT_EQ(StartLibraryForTest(1), 0);
    // A game played on the rules engine by a scripted player; its record becomes the replay.
    g_CurrentRecord = ReplayRecord{};
    g_CurrentRecord.Seed = 424242;
    BeginRulesGame(ModeLive);
    for (int k = 0; k < kLogFrames; ++k) PlayRulesFrame(k % 37 == 0, k % 41 == 20);
    ClearSoundRequests();
    g_CurrentRecord.Score = g_RingField.Score;
    g_CurrentRecord.Date = DateRecord{2021, 6, 7, 8, 9, 10};
    g_CurrentRecord.Version = kRecordVersion;
    const ReplayRecord saved = g_CurrentRecord;
    ASSERT_GT(saved.Score, 0);
    char name[64];
    ASSERT_EQ(WriteReplayFile(&saved, name, sizeof name), 0);
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(name, sizeof full, full, nullptr), 0u);

    g_CurrentRecord = ReplayRecord{};
    g_RingField = RingField{};
    LoadGameAssets();
    LoadSoundTable();
    SetUpTitleScreen();
    LoadHiScoreTable();
    Api_SetDropFileAccept(1);
    // Decide after the play must not start anything from the menu.
    g_TitleMenu.MenuCursor = ItemBgm;

    ASSERT_NO_FATAL_FAILURE(DropAndPump(full));

    // TIME UP waits for a press of decide; one that comes before its first 60 frames is not taken, so
    // decide is pressed again for as long as TIME UP shows.
    std::atomic<bool> playing{true};
    std::thread presser([&] {
        while (playing) {
            Sleep(100);
            if (playing && g_PlayState.ShowTimeUp == 1) PressReturn();
        }
    });
    RunTitleFrame();
    playing = false;
    presser.join();

    EXPECT_EQ(g_PlayState.GameMode, ModeReplay);
    EXPECT_EQ(g_PlayState.FrameIndex, kLogFrames);
    EXPECT_EQ(g_RingField.Score, saved.Score);
    EXPECT_EQ(g_CurrentRecord.MaxChain, saved.MaxChain);
    EXPECT_EQ(g_SystemState.DroppedFileCount, 0);
    char title[64] = {};
    GetWindowTextA(g_SystemState.MainWindow, title, sizeof title);
    EXPECT_STREQ(title, "Nolvy");
    EndLibraryForTest();
}

// The Enter that dismisses a refused file's message goes down while the message waits and is still
// held when the title frame reads the input: the menu must not take it as decide, which on "終了"
// would end the program.
TEST(ReplayDrop, KeyThatDismissesARefusalDoesNotReachTheMenu) {
    ASSERT_EQ(StartLibraryForTest(1), 0);
    LoadGameAssets();
    LoadSoundTable();
    SetUpTitleScreen();
    g_GameInput = GameInput{};
    Api_SetDropFileAccept(1);
    g_TitleMenu.MenuCursor = ItemQuit;
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA("no-such-replay.rpy", sizeof full, full, nullptr), 0u);
    ASSERT_NO_FATAL_FAILURE(DropAndPump(full));

    // Enter goes down and stays down until the frame is over; a press that came before the message
    // waited is let go and made again.
    std::atomic<bool> frameDone{false};
    std::thread presser([&] {
        while (!frameDone) {
            Sleep(200);
            SendReturn(true);
            for (int i = 0; i < 50 && !frameDone; ++i) Sleep(10);
            SendReturn(false);
        }
    });
    RunTitleFrame();
    frameDone = true;
    presser.join();

    EXPECT_EQ(g_GameInput.InputPressed.Decide, 0);
    EXPECT_EQ(g_TitleMenu.MenuCursor, ItemQuit);
    EXPECT_EQ(g_SystemState.DroppedFileCount, 0);
    EndLibraryForTest();
}

}  // namespace
