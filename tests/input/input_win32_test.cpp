// Input under Wine: the library starts its input devices with the window, real key and mouse events
// sent to that window with xdotool reach IsKeyDown, the pad bits and the mouse buttons, typed text
// reaches the key-input editor through the window's character messages, and the joystick road
// works with no joystick attached.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../base/app/test_support.h"
#include "api/api_system.h"
#include "base/clock.h"
#include "base/system_state.h"
#include "input/charinput.h"
#include "input/input.h"
#include "input/input_tables.h"
#include "input/keyinput.h"

namespace {

constexpr const char* kXdotool = "Z:\\usr\\bin\\xdotool";

bool HaveXdotool() { return GetFileAttributesA(kXdotool) != INVALID_FILE_ATTRIBUTES; }

// Starts xdotool with the arguments; "%W" in them stands for the library's window, found by title.
// Without the window (findWindow false) the events go through the X server's own input, as typed.
// Returns the file whose appearance says xdotool is done (see FinishXdotool).
std::string StartXdotool(const std::string& arguments, bool findWindow = true) {
    std::string command = "/usr/bin/xdotool";
    if (findWindow) command += std::string(" search --sync --name ") + TestTitle();
    std::string rest = arguments;
    for (size_t at; (at = rest.find("%W")) != std::string::npos;) rest.replace(at, 2, "%1");
    command += " " + rest;
    // Wine cannot wait on the handle of a Linux process, so the shell that runs xdotool leaves a file
    // when it is done, in the test's working folder (on Z:, the Linux root), and the test waits for
    // that: a key pressed by one call and released by the next must be up before the test moves on.
    static int calls = 0;
    char folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    EXPECT_TRUE(length > 2 && (folder[0] == 'Z' || folder[0] == 'z') && folder[1] == ':') << folder;
    const std::string done = std::string(folder) + "\\xdotool-done-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++calls);
    std::string unixDone = done.substr(2);
    for (char& c : unixDone) c = c == '\\' ? '/' : c;
    DeleteFileA(done.c_str());
    command = "/bin/sh -c \"" + command + "; : >" + unixDone + "\"";
    // The arguments are UTF-8, as the X side reads them.
    wchar_t wide[1024];
    EXPECT_GT(MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide, 1024), 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, wide, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << command;
    }
    return done;
}

// Waits until the xdotool call that StartXdotool began is done, however loaded the machine.
void FinishXdotool(const std::string& done) {
    const uint32_t start = GetTickCount();
    while (GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000) Sleep(5);
    EXPECT_TRUE(DeleteFileA(done.c_str())) << "xdotool did not finish within a minute";
}

void Xdotool(const std::string& arguments, bool findWindow = true) { FinishXdotool(StartXdotool(arguments, findWindow)); }

// Pumps until done() holds or two seconds have passed.
template <class F>
bool PumpUntil(F done) {
    const uint32_t start = GetMilliCount();
    while (GetMilliCount() - start < 2000) {
        Api_PumpMainMessages();
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

class InputOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(StartLibraryForTest(1), 0);
        if (HaveXdotool()) Xdotool("windowfocus %W mousemove --window %W 40 40");
    }
    void TearDown() override {
        // Keys sent to the window may be pressed in the X server itself (xdotool does so for the
        // focused window); release every key the tests press there, whatever a test's own key-up
        // did, so that none is still down in the next test.
        if (HaveXdotool()) Xdotool("keyup z x Down BackSpace Left Return", false);
        EndLibraryForTest();
        g_SystemState.NoInputFlag = 1;
    }
};

TEST_F(InputOnWine, StartsWithTheLibraryAndEndsWithIt) {
    EXPECT_TRUE(LogContains("{}DirectInput関係初期化処理"));
    EXPECT_TRUE(LogContains("{}DirectInput 関連の初期化は正常に終了しました") || LogContains("{}入力関連の初期化をしました"));
    EXPECT_TRUE(LogContains("{}文字コードバッファの初期化を行います... 完了しました"));
    EXPECT_NE(g_InputState.DirectInput, nullptr);
    // No joypad here: no pad bits, no pad input.
    EXPECT_EQ(GetPadInputBits(1), 0);
    EXPECT_EQ(Api_GetAnyInput(kAnyInputPads), 0);
    EXPECT_EQ(Api_GetAnyInput(7), 0);
    EndLibraryForTest();
    EXPECT_TRUE(LogContains("{}DirectInput 関連の終了処理... 完了") || LogContains("{}入力関連の終了処理... 完了"));
    EXPECT_EQ(g_InputState.DirectInput, nullptr);
}

TEST_F(InputOnWine, KeysReachIsKeyDownAndThePadBits) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    Xdotool("keydown --window %W z");
    EXPECT_TRUE(PumpUntil([] { return Api_IsKeyDown(DIK_CODE_Z) == 1; }));
    EXPECT_EQ(Api_GetPadInputBits(1 | kPadKeyMapFlag), 0x10);
    EXPECT_EQ(Api_GetAnyInput(kAnyInputKeyboard), DIK_CODE_Z);
    Xdotool("keyup --window %W z keydown --window %W Down");
    EXPECT_TRUE(PumpUntil([] { return Api_GetPadInputBits(1 | kPadKeyMapFlag) == 0x01; }));
    EXPECT_EQ(Api_IsKeyDown(DIK_CODE_Z), 0);
    Xdotool("keyup --window %W Down");
    EXPECT_TRUE(PumpUntil([] { return Api_GetPadInputBits(1 | kPadKeyMapFlag) == 0; }));
    EXPECT_EQ(Api_GetAnyInput(7), 0);
}

TEST_F(InputOnWine, MouseButtonOverTheWindow) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    Xdotool("mousemove --window %W 30 30 mousedown 1");
    EXPECT_TRUE(PumpUntil([] { return (GetMouseButtons() & 1) != 0; }));
    EXPECT_EQ(Api_GetAnyInput(kAnyInputMouse), -1);
    Xdotool("mouseup 1");
    EXPECT_TRUE(PumpUntil([] { return GetMouseButtons() == 0; }));
    // WaitAnyInput returns the first input after everything was released: the key goes down while
    // it waits.
    const std::string keyDown = StartXdotool("sleep 0.3 keydown --window %W x");
    EXPECT_EQ(Api_WaitAnyInput(), DIK_CODE_X);
    FinishXdotool(keyDown);
    Xdotool("keyup --window %W x");
}

TEST_F(InputOnWine, TypedTextReachesTheKeyInputEditor) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const HandleValue handle = MakeKeyInput(64, 0, 0, 0);
    ASSERT_EQ(SetActiveKeyInput(handle), 0);
    const KeyInputData* k = GetKeyInputRecord(handle);
    Xdotool("type --window %W --delay 30 Ab1");
    EXPECT_TRUE(PumpUntil([k] { return std::string(k->Buffer) == "Ab1"; })) << k->Buffer;
    Xdotool("key --window %W BackSpace Left");
    EXPECT_TRUE(PumpUntil([k] { return std::string(k->Buffer) == "Ab" && k->Cursor == 1; })) << k->Buffer;

    // A Shift-JIS character arrives as two character messages; the ring hands it out whole. (The
    // X server's keyboard map has no kana, so these messages go to the window directly.)
    const std::string kana = "\x82\xa0\x89\xbc";
    PostMessageA(g_SystemState.MainWindow, WM_CHAR, 0x82, 0);
    for (int i = 0; i < 10; ++i) Api_PumpMainMessages();
    EXPECT_STREQ(k->Buffer, "Ab");  // the lead byte waits for its second byte
    for (size_t i = 1; i < kana.size(); ++i)
        PostMessageA(g_SystemState.MainWindow, WM_CHAR, static_cast<unsigned char>(kana[i]), 0);
    EXPECT_TRUE(PumpUntil([k, kana] { return std::string(k->Buffer) == "A" + kana + "b"; })) << k->Buffer;
    EXPECT_EQ(k->Cursor, 5);
    Xdotool("key --window %W Return");
    EXPECT_TRUE(PumpUntil([k] { return k->Done == 1; }));
    EXPECT_EQ(ReleaseKeyInput(handle), 0);
}

TEST_F(InputOnWine, WindowMessagesFillTheRingAndSetTheF10Flag) {
    HWND window = g_SystemState.MainWindow;
    PostMessageA(window, WM_CHAR, 10, 0);   // line feed: pushed as carriage return
    PostMessageA(window, WM_CHAR, 2, 0);    // dropped
    PostMessageA(window, WM_CHAR, 27, 0);
    PostMessageA(window, WM_KEYDOWN, VK_DELETE, 0);
    PostMessageA(window, 0x46F, 1, 0);
    for (int i = 0; i < 10; ++i) Api_PumpMainMessages();
    std::string ring;
    char c[2];
    while (GetInputChar(c, 1) == 1) ring += c[0];
    EXPECT_EQ(ring, "\r\x1b\x10");
    EXPECT_EQ(Api_GetAnyInput(kAnyInputKeyboard), DIK_CODE_F10);
    PostMessageA(window, 0x46F, 0, 0);
    for (int i = 0; i < 10; ++i) Api_PumpMainMessages();
    EXPECT_EQ(Api_GetAnyInput(kAnyInputKeyboard), 0);
}

// A typed double-byte character comes in two character messages: with one byte of room left in the
// ring neither byte goes in, and the next key typed is a key of its own, not the second byte of a
// lead byte left alone.
TEST_F(InputOnWine, TypedDoubleByteCharacterIntoANearlyFullRing) {
    HWND window = g_SystemState.MainWindow;
    char c[2];
    while (GetInputChar(c, 1) > 0) {
    }
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(PushInputChar('x'), 0);
    PostMessageA(window, WM_CHAR, 0x8b, 0);
    PostMessageA(window, WM_CHAR, 0x9e, 0);
    for (int i = 0; i < 10; ++i) Api_PumpMainMessages();
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(GetInputChar(c, 1), 1) << i;
    PostMessageA(window, WM_CHAR, 'a', 0);
    for (int i = 0; i < 10; ++i) Api_PumpMainMessages();
    ASSERT_EQ(GetInputChar(c, 1), 1);
    EXPECT_EQ(c[0], 'a');
    EXPECT_EQ(GetInputChar(c, 1), 0);
}

TEST_F(InputOnWine, DirectInput8WhenVersion7IsMissing) {
    EndInputSystem();
    static InputPlatform real;
    real = g_InputPlatform;
    g_InputPlatform.CreateDirectInput = [](int version, void** out) -> long {
        if (version == 7) {
            *out = nullptr;
            return kInputFail;
        }
        return real.CreateDirectInput(version, out);
    };
    ASSERT_EQ(StartInputSystem(), 0);
    EXPECT_EQ(g_InputState.DirectInput8Flag, 1);
    EXPECT_NE(g_InputState.Keyboard, nullptr);
    EXPECT_NE(g_InputState.Mouse, nullptr);
    if (HaveXdotool()) {
        Xdotool("keydown --window %W Up");
        EXPECT_TRUE(PumpUntil([] { return IsKeyDown(DIK_CODE_UP) == 1; }));
        EXPECT_EQ(GetPadInputBits(1 | kPadKeyMapFlag), 0x8);
        Xdotool("keyup --window %W Up");
        EXPECT_TRUE(PumpUntil([] { return IsKeyDown(DIK_CODE_UP) == 0; }));
    }
    EndInputSystem();
    g_InputPlatform = real;
}

TEST_F(InputOnWine, JoystickRoadWithoutJoysticks) {
    EndInputSystem();
    g_InputState.JoystickRoadFlag = 1;
    ASSERT_EQ(StartInputSystem(), 0);
    EXPECT_EQ(g_InputState.DirectInput, JoystickRoadInterface());
    EXPECT_TRUE(LogContains("{}パッドの数は 0 個です"));
    EXPECT_EQ(GetPadInputBits(1), 0);
    EXPECT_EQ(GetAnyInput(kAnyInputPads), 0);
    if (HaveXdotool()) {
        // The arrows and the number pad register on this road too.
        Xdotool("keydown --window %W Left");
        EXPECT_TRUE(PumpUntil([] { return IsKeyDown(0xCB) == 1; }));
        EXPECT_EQ(GetPadInputBits(1 | kPadKeyMapFlag), 0x2);
        Xdotool("keyup --window %W Left");
        EXPECT_TRUE(PumpUntil([] { return IsKeyDown(0xCB) == 0; }));
    }
    EndInputSystem();
    EXPECT_TRUE(LogContains("{}入力関連の終了処理... 完了"));
    g_InputState.JoystickRoadFlag = 0;
}

TEST_F(InputOnWine, ImeSwitchesWithoutAnImePresent) {
    EXPECT_EQ(SetImeEnable(1), 0);
    EXPECT_EQ(SetImeOpenStatus(1), 0);
    g_CharInputState.ImeOpen = 1;
    ArmImeReopen();
    EXPECT_EQ(ProcessKeyInput(), 0);
    EXPECT_EQ(g_CharInputState.ImeReopenStep, 0);
    EXPECT_EQ(SetImeEnable(0), 0);
}

}  // namespace
