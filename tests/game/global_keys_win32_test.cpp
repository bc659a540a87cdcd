// The global keys on the library's window with the fake input platform: F4 switches the window mode while the window is
// open, and does nothing once the window was closed (the key state the closing left behind, with F4
// of Alt+F4 down, must not drive a mode change of a window that is gone).
#include <gtest/gtest.h>

#include "../input/input_fakes.h"
#include "../base/app/test_support.h"
#include "base/system_state.h"
#include "game/game_assets.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "input/input.h"

namespace {

constexpr int kKeyF4 = 0x3E;

class GlobalKeys : public ::testing::Test {
protected:
    // The library with its window but no graphics; its input is the fake.
    void SetUp() override {
        ASSERT_EQ(StartLibraryForTest(0), 0);
        fake.Install();
        ASSERT_EQ(StartInputSystem(), 0);
        g_SystemState.QuitFlag = 0;
        g_SystemState.WindowModeFlag = 1;
        g_PlayState.WindowModeFlag = 1;
        g_GameInput = GameInput{};
        ReadGameInput();
    }
    void TearDown() override {
        g_SystemState.QuitFlag = 0;
        FakeInput::Remove();
        EndLibraryForTest();
    }
    // F4 goes down and the frame reads it: a fresh press of the function-key group.
    void PressF4() {
        HoldKey(fake, kKeyF4);
        ReadGameInput();
        ASSERT_EQ(g_GameInput.InputPressed.Function, 1);
    }
    FakeInput fake;
};

TEST_F(GlobalKeys, F4SwitchesToFullScreenWhileTheWindowIsOpen) {
    PressF4();
    HandleGlobalKeys();
    EXPECT_EQ(g_PlayState.WindowModeFlag, 0);
    EXPECT_EQ(g_SystemState.WindowModeFlag, 0);
}

TEST_F(GlobalKeys, F4SeenAfterTheWindowClosedSwitchesNothing) {
    PressF4();
    g_SystemState.QuitFlag = 1;  // what the window's destruction sets
    HandleGlobalKeys();
    EXPECT_EQ(g_PlayState.WindowModeFlag, 1);
    EXPECT_EQ(g_SystemState.WindowModeFlag, 1);
}

}  // namespace
