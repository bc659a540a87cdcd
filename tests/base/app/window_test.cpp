// The message pump and the window procedure on a running library, and the timing measurements
// driven by a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/api_system.h"
#include "base/clock.h"
#include "base/lock.h"
#include "base/log.h"
#include "base/msghook.h"
#include "base/strutil.h"
#include "base/sysinfo.h"
#include "base/system_state.h"
#include "base/app/window.h"
#include "base/app/winstate.h"
#include "test_support.h"

namespace {

// A private message number in the WM_APP range, which no system message uses, so the hooks can
// count exactly the ones a test posted.
constexpr UINT kProbe = WM_APP + 7;
int g_ProbeCount = 0;
std::vector<std::string> g_Pollers;

// Installed as the library's WindowMessageHook; it counts probes and returns 0 for every message
// it sees.
LRESULT CALLBACK CountProbes(HWND, UINT message, WPARAM, LPARAM) {
    if (message == kProbe) ++g_ProbeCount;
    return 0;
}

// Given to SetPumpPollerHook, it is called with each poller's name as the pump runs it, so the
// call order can be compared.
void RecordPoller(const char* name) { g_Pollers.push_back(name); }

// Each test runs on a library started in window mode without graphics or input, with probes
// counted from zero.
class RunningLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(StartLibraryForTest(), 0);
        g_ProbeCount = 0;
        g_SystemState.WindowMessageHook = CountProbes;
        // Let the start-up's own messages settle.
        for (int i = 0; i < 20; ++i) PumpMainMessages();
    }
    void TearDown() override {
        // The fake clock and both hooks are removed before the shut-down, so it runs on the real
        // timing source and no test hook sees its messages.
        FakeTiming::Remove();
        SetPumpPollerHook(nullptr);
        g_SystemState.WindowMessageHook = nullptr;
        EndLibraryForTest();
    }
    HWND Window() const { return g_SystemState.MainWindow; }
};

}  // namespace

// Twelve probes posted before a single call must all be dispatched by it, and the peek afterwards
// shows that none is left waiting.
TEST_F(RunningLibrary, OneCallDispatchesTwelveMessagesInPassesOfFive) {
    for (int i = 0; i < 12; ++i) PostMessageA(Window(), kProbe, 0, 0);
    EXPECT_EQ(PumpMainMessages(), 0);
    EXPECT_EQ(g_ProbeCount, 12);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, Window(), kProbe, kProbe, PM_NOREMOVE));
}

// Starts at -1 so that a probe never dispatched can be told apart from one seen at depth 0.
static int g_LockDepthSeen = -1;
static LRESULT CALLBACK RecordLockDepth(HWND, UINT message, WPARAM, LPARAM) {
    if (message == kProbe) g_LockDepthSeen = g_LibraryLock.depth;
    return 0;
}

// During Api_PumpMainMessages the lock is held once (depth 1) while messages are dispatched and
// released on return; the inner PumpMainMessages called directly takes no lock, so a probe sees
// depth 0.
TEST_F(RunningLibrary, OnlyTheEntryPointPumpHoldsTheLock) {
    g_SystemState.WindowMessageHook = RecordLockDepth;
    PostMessageA(Window(), kProbe, 0, 0);
    EXPECT_EQ(Api_PumpMainMessages(), 0);
    EXPECT_EQ(g_LockDepthSeen, 1);
    EXPECT_EQ(g_LibraryLock.depth, 0);
    PostMessageA(Window(), kProbe, 0, 0);
    EXPECT_EQ(PumpMainMessages(), 0);
    EXPECT_EQ(g_LockDepthSeen, 0);
}

TEST_F(RunningLibrary, PollersRunOncePerCallInOrder) {
    SetPumpPollerHook(RecordPoller);
    g_Pollers.clear();
    EXPECT_EQ(PumpMainMessages(), 0);
    // The six pollers must run in exactly this order, each once, in a single call.
    const std::vector<std::string> expected = {"RefillAllStreamSounds", "UpdateMusicPlayState", "UpdateJoypadVibration",
                                               "PumpNetWorkMessage",    "StepAllDownloads",     "ProcessKeyInput"};
    EXPECT_EQ(g_Pollers, expected);
}

// Passes every message on to DefWindowProcA so the side window behaves as an ordinary window apart
// from counting probes.
static LRESULT CALLBACK SideWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe) ++g_ProbeCount;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The side window lives in the same thread, so its probe sits in the same queue as the main
// window's WM_CLOSE and is taken by the same pass.
TEST_F(RunningLibrary, MessageFoundAfterQuittingIsRemovedWithoutDispatch) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SideWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvSystemTestSide";
    RegisterClassA(&wc);
    HWND side = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(side, nullptr);
    // Without the hook the WM_CLOSE takes the library's default path and destroys the main window.
    g_SystemState.WindowMessageHook = nullptr;
    g_ProbeCount = 0;
    // The close destroys the window (quit flag set); what the pass takes after that is dropped, and
    // later calls make no pass at all.
    PostMessageA(Window(), WM_CLOSE, 0, 0);
    PostMessageA(side, kProbe, 0, 0);
    EXPECT_EQ(PumpMainMessages(), -1);
    EXPECT_EQ(g_SystemState.QuitFlag, 1);
    EXPECT_EQ(g_ProbeCount, 0);
    EXPECT_EQ(PumpMainMessages(), -1);
    EXPECT_EQ(g_ProbeCount, 0);
    // Whatever was left behind (the WM_QUIT of the destroyed window) must not reach later starts.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(side);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

// With RunWhileInactiveFlag 0 and the window inactive, the pump keeps looping with sleeps until
// WM_ACTIVATEAPP with wParam 1 sets ActiveFlag; the fake clock counts the sleeps instead of taking
// them.
TEST_F(RunningLibrary, InactiveWindowKeepsPumpingWithSleepsUntilActive) {
    FakeTiming::Install(1, 1);
    g_SystemState.RunWhileInactiveFlag = 0;
    g_SystemState.ActiveFlag = 0;
    PostMessageA(Window(), WM_ACTIVATEAPP, 1, 0);  // becoming active again ends the wait
    EXPECT_EQ(PumpMainMessages(), 0);
    EXPECT_EQ(g_SystemState.ActiveFlag, 1);
    EXPECT_GE(FakeTiming::sleeps, 2);  // 1 ms before and after the waiting pass
    g_SystemState.RunWhileInactiveFlag = 1;
}

// Here the inactive window costs nothing: one pass and no sleep.
TEST_F(RunningLibrary, RunWhileInactiveMakesOnePassWithoutSleeping) {
    FakeTiming::Install(1, 1);
    g_SystemState.ActiveFlag = 0;
    g_SystemState.RunWhileInactiveFlag = 1;
    EXPECT_EQ(PumpMainMessages(), 0);
    EXPECT_EQ(FakeTiming::sleeps, 0);
    g_SystemState.ActiveFlag = 1;
}

TEST_F(RunningLibrary, SizingKeepsTheScreenAspect) {
    RECT w, c;
    GetWindowRect(Window(), &w);
    GetClientRect(Window(), &c);
    // Frame sizes are the window size minus the client size, so the proposed rectangle below asks
    // for a client area of exactly 800 by 100.
    const int frameW = (w.right - w.left) - c.right, frameH = (w.bottom - w.top) - c.bottom;
    RECT proposed = {w.left, w.top, w.left + 800 + frameW, w.top + 100 + frameH};
    SendMessageA(Window(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&proposed));
    // Dragging the right edge keeps the width and fixes the height from it: 800 * 480 / 640 = 600
    // client lines, and the scale becomes 800 / 640 = 1.25.
    EXPECT_EQ(proposed.bottom - proposed.top, 600 + frameH);
    EXPECT_DOUBLE_EQ(g_SystemState.WindowScale, 800.0 / 640.0);
    // Resets the scale so later tests do not start from 1.25.
    g_SystemState.WindowScale = 1.0;
}

// A 24-bit display change logs both lines and posts WM_CLOSE once; the pump then returns -1 within
// 100 calls as the close destroys the window.
TEST_F(RunningLibrary, DisplayChangeToTwentyFourBitsClosesTheProgram) {
    SendMessageA(Window(), WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
    EXPECT_TRUE(LogContains("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します"));
    EXPECT_TRUE(LogContains("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します"));
    EXPECT_EQ(g_SystemState.ClosePostedFlag, 1);
    int result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) result = PumpMainMessages();
    EXPECT_EQ(result, -1);  // the posted WM_CLOSE destroyed the window
}

// A 16-bit 640 by 480 change only sets DisplayChangedFlag; no close is posted.
TEST_F(RunningLibrary, DisplayChangeToTheScreenModeIsOnlyNoted) {
    SendMessageA(Window(), WM_DISPLAYCHANGE, 16, MAKELPARAM(640, 480));
    EXPECT_EQ(g_SystemState.DisplayChangedFlag, 1);
    EXPECT_EQ(g_SystemState.ClosePostedFlag, 0);
}

TEST_F(RunningLibrary, ScreenSaverAndMonitorPowerAreRefused) {
    // Returning 1 from WM_SYSCOMMAND keeps both the screen saver and the monitor power-down from
    // starting.
    EXPECT_EQ(SendMessageA(Window(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    EXPECT_EQ(SendMessageA(Window(), WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
}

TEST_F(RunningLibrary, AltEnterDoesNothingByDefault) {
    // With AltEnterChangeFlag at its default 0, Alt+Enter (WM_SYSCHAR with '\r') raises no
    // mode-change request.
    EXPECT_EQ(SendMessageA(Window(), WM_SYSCHAR, '\r', 0), 0);
    EXPECT_EQ(g_SystemState.ModeChangeRequestFlag, 0);
}

TEST_F(RunningLibrary, ModeChangeWithoutDisplayChangeWaitsBoundedTime) {
    // Each clock reading moves 50 ms, so the wait for a display change that never comes ends after
    // about kModeChangeWaitMs; the upper bound allows at most ten more readings (500 / 50).
    FakeTiming::Install(50, 1);
    ChangeWindowMode(0);  // no device: no display change will ever be reported
    EXPECT_EQ(g_SystemState.WindowModeFlag, 0);
    EXPECT_EQ(g_SystemState.ModeChangingFlag, 0);
    EXPECT_GE(FakeTiming::milli, kModeChangeWaitMs);
    EXPECT_LE(FakeTiming::milli, kModeChangeWaitMs + 500);
    EXPECT_TRUE(LogContains("ウインドウスタイルをフルスクリーンモード用に変更します... 完了"));
    // Switching back restores window mode for the shut-down and later tests.
    ChangeWindowMode(1);
    EXPECT_EQ(g_SystemState.WindowModeFlag, 1);
}

static int g_ModeCallbacks = 0;
static void CountModeChange(void*) { ++g_ModeCallbacks; }

// Alt+Enter only raises ModeChangeRequestFlag; the next pump performs the switch, clears the flag
// and calls ModeChangeCallback once per switch.
TEST_F(RunningLibrary, AltEnterTogglesTheModeWhenAllowed) {
    SystemState& s = g_SystemState;
    s.AltEnterChangeFlag = 1;
    s.ModeChangeCallback = CountModeChange;
    g_ModeCallbacks = 0;
    FakeTiming::Install(50, 1);  // no display change is reported without a device: bounded wait
    EXPECT_EQ(SendMessageA(Window(), WM_SYSCHAR, '\r', 0), 0);
    EXPECT_EQ(s.ModeChangeRequestFlag, 1);
    PumpMainMessages();
    EXPECT_EQ(s.ModeChangeRequestFlag, 0);
    EXPECT_EQ(s.WindowModeFlag, 0);
    EXPECT_EQ(g_ModeCallbacks, 1);
    // Setting the request flag by hand makes the next pump switch back to window mode, the second
    // callback.
    s.ModeChangeRequestFlag = 1;
    PumpMainMessages();
    EXPECT_EQ(s.WindowModeFlag, 1);
    EXPECT_EQ(g_ModeCallbacks, 2);
    s.AltEnterChangeFlag = 0;
    s.ModeChangeCallback = nullptr;
}

TEST_F(RunningLibrary, DisabledCloseBoxKeepsTheWindowUntilShutdown) {
    SystemState& s = g_SystemState;
    s.CloseDisabledFlag = 1;
    // With the close box disabled, WM_CLOSE sets EndState 4 but keeps the window and leaves
    // QuitFlag at 0, so the pump goes on returning 0.
    SendMessageA(Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(Window()));
    EXPECT_EQ(s.EndState, 4);
    EXPECT_EQ(s.QuitFlag, 0);
    EXPECT_EQ(PumpMainMessages(), 0);
    EndLibraryForTest();  // shut-down closes it all the same
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
    s.CloseDisabledFlag = 0;
}

TEST_F(RunningLibrary, ShutdownClosesAWindowThatRefusedTheLibrarysEarlierClose) {
    SystemState& s = g_SystemState;
    s.CloseDisabledFlag = 1;
    // The library posts its one WM_CLOSE; the disabled close box keeps the window.
    SendMessageA(Window(), WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
    EXPECT_EQ(s.ClosePostedFlag, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(PumpMainMessages(), 0);
    EXPECT_TRUE(IsWindow(Window()));
    EXPECT_EQ(s.EndState, 4);
    // Api_EndLibrary still returns 0, sets QuitFlag and removes the window despite the refused
    // close.
    EXPECT_EQ(Api_EndLibrary(), 0);  // returns: shut-down closes the window all the same
    EXPECT_EQ(s.QuitFlag, 1);
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
    s.CloseDisabledFlag = 0;
}

namespace {

std::vector<WPARAM> g_KeysSeen;
LRESULT CALLBACK RecordKeys(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_KEYDOWN) g_KeysSeen.push_back(wParam);
    return 0;
}

// Posts a left Windows key and an ordinary key and returns the key-downs the window procedure saw.
std::vector<WPARAM> KeysReachingTheWindow(HWND window) {
    // Five pump calls leave the posted key-downs time to be dispatched to the hook.
    g_KeysSeen.clear();
    PostMessageA(window, WM_KEYDOWN, VK_LWIN, 0);
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    for (int i = 0; i < 5; ++i) PumpMainMessages();
    return g_KeysSeen;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::pair<int, void*>> g_Activations;
void RecordActivation(int active, void* data) { g_Activations.emplace_back(active, data); }

}  // namespace

// With the system keys off on the NT family the window's messages pass the hook DLL while it is
// active: the Windows key no longer reaches it. The DLL is written once, unloaded on deactivation,
// loaded again on activation, and its file goes at shut-down.
TEST_F(RunningLibrary, SystemKeysOffHooksTheWindowWhileActive) {
    // The test needs an OsVersionCode of at least 0x104 and stops here below it.
    SystemState& s = g_SystemState;
    ASSERT_GE(s.OsVersionCode, 0x104);
    s.SystemKeysOffFlag = 1;
    s.WindowMessageHook = RecordKeys;
    int data = 0;
    s.ActivateCallback = RecordActivation;
    s.ActivateCallbackData = &data;
    g_Activations.clear();
    // Activation with SystemKeysOffFlag set writes the hook DLL to HookDllPath, loads it and
    // installs the message hook.
    SendMessageA(Window(), WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_NE(s.MessageHook, nullptr);
    EXPECT_EQ(s.HookDllWrittenFlag, 1);
    const std::string path = s.HookDllPath;
    EXPECT_TRUE(FileExists(path)) << path;
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
    // While hooked, only the ordinary key reaches the window procedure; the left Windows key is
    // held back.
    EXPECT_EQ(KeysReachingTheWindow(Window()), std::vector<WPARAM>{'A'});

    // Deactivation removes the hook and unloads the DLL, so both keys reach the window again.
    SendMessageA(Window(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(s.ActiveFlag, 0);
    EXPECT_EQ(s.MessageHook, nullptr);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    EXPECT_EQ(KeysReachingTheWindow(Window()), (std::vector<WPARAM>{VK_LWIN, 'A'}));

    SendMessageA(Window(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_NE(s.MessageHook, nullptr);
    // ActivateCallback sees each activation change in order, with the data pointer it was
    // registered with.
    EXPECT_EQ(g_Activations, (std::vector<std::pair<int, void*>>{{1, &data}, {0, &data}, {1, &data}}));
    s.ActivateCallback = nullptr;
    // The shut-down removes the hook, clears HookDllWrittenFlag and deletes the DLL file.
    EndLibraryForTest();
    EXPECT_EQ(s.MessageHook, nullptr);
    EXPECT_EQ(s.HookDllWrittenFlag, 0);
    EXPECT_FALSE(FileExists(path)) << path;
}

// A file that already stands where the DLL would go is neither replaced nor loaded, and stays.
TEST_F(RunningLibrary, FileAlreadyAtTheHookPathIsNeverLoaded) {
    SystemState& s = g_SystemState;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "QvPlantedHook.dll";
    {
        // A loadable DLL that exports the hook function: loading it would install a hook.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, kMessageHookDll, static_cast<DWORD>(kMessageHookDllSize), &written, nullptr);
        CloseHandle(file);
    }
    // Points the library at the planted file before activation, so it meets an existing file where
    // it would write its DLL.
    StrCopy(s.HookDllPath, path.c_str());
    s.SystemKeysOffFlag = 1;
    SendMessageA(Window(), WM_ACTIVATE, WA_ACTIVE, 0);
    // No hook, no write and no module loaded from that path; the file is deleted by the test
    // itself afterwards.
    EXPECT_EQ(s.MessageHook, nullptr);
    EXPECT_EQ(s.HookDllWrittenFlag, 0);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    EndLibraryForTest();
    EXPECT_TRUE(FileExists(path));
    DeleteFileA(path.c_str());
}

TEST(WindowState, SuppliedWindowIsServedThroughItsOwnProcedure) {
    SystemState& s = g_SystemState;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SideWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvSystemTestSupplied";
    RegisterClassA(&wc);
    HWND own = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(own, nullptr);
    // With UserWindowFlag set and MainWindow already given, the start-up uses this window instead
    // of creating one.
    s.UserWindowFlag = 1;
    s.MainWindow = own;
    s.NoGraphicsFlag = 1;
    s.NoInputFlag = 1;
    SetWindowTitle(TestTitle());
    ASSERT_EQ(Api_InitLibrary(), 0);
    // The start-up replaces the window's procedure with MainWindowProc; the original one still
    // receives the messages, and Api_EndLibrary puts it back.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(own, GWLP_WNDPROC)), MainWindowProc);
    g_ProbeCount = 0;
    SendMessageA(own, kProbe, 0, 0);  // the window's own procedure still sees its messages
    EXPECT_EQ(g_ProbeCount, 1);
    EXPECT_EQ(SendMessageA(own, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);  // and the library's handling applies
    EXPECT_EQ(Api_EndLibrary(), 0);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(own, GWLP_WNDPROC)), SideWindowProc);
    EXPECT_EQ(s.QuitFlag, 1);
    EXPECT_TRUE(IsWindow(own));  // the caller's window is left to the caller
    DestroyWindow(own);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
    // Both flags are reset by hand so later tests in the process neither use a supplied window nor
    // start with QuitFlag 1.
    s.UserWindowFlag = 0;
    s.QuitFlag = 0;
}

TEST(WindowState, ModeBeforeStartOnlyStoresTheFlag) {
    // A fresh log makes the two lines of ChangeWindowMode the whole of it.
    StartBareLog();
    g_SystemState.WindowModeFlag = 0;
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(g_SystemState.WindowModeFlag, 1);
    const std::vector<std::string> lines = ReadLogLines();
    const std::vector<std::string> expected = {"ChangeWindowMode実行 ", "ウインドウモードフラグが立てられました"};
    EXPECT_EQ(lines, expected);
}

TEST(WindowState, ScaleAndStyleIndex) {
    // A scale of 0 reads as 1.0 and is stored back as 1.0.
    g_SystemState.WindowScale = 0.0;
    EXPECT_DOUBLE_EQ(GetWindowScale(), 1.0);
    EXPECT_DOUBLE_EQ(g_SystemState.WindowScale, 1.0);
    // Indices 8 and -1 are both refused with -1, and the stored index stays 0.
    EXPECT_EQ(SetWindowStyleIndex(8), -1);
    EXPECT_EQ(SetWindowStyleIndex(-1), -1);
    EXPECT_EQ(g_SystemState.WindowStyleIndex, 0);
}

TEST(WindowState, ForegroundLockTimeoutIsRestored) {
    DWORD before = 0, after = 1;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &before, 0);
    // The call may change the foreground lock timeout while it works, but it must leave it as it
    // found it.
    SetForegroundAndTopmost(GetDesktopWindow(), 0);
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &after, 0);
    EXPECT_EQ(after, before);
}

// Runs the timer test on a fake clock whose counter advances by counterStep at every reading (the
// millisecond count advances by 1); returns PerformanceCounterFlag afterwards.
static int TimerTestWithCounterStep(long long counterStep) {
    StartBareLog();
    SystemState& s = g_SystemState;
    s.QuitFlag = 0;  // no window: the test's pump calls only report the quit flag
    s.PerformanceCounterFlag = 1;
    // With this frequency the log shows 3579545 / 1000 = 3579.545000 KHz when the counter is kept.
    s.PerformanceFrequency = 3579545;
    FakeTiming::Install(1, counterStep);
    RunTimerTest(PumpMainMessages);
    FakeTiming::Remove();
    return s.PerformanceCounterFlag;
}

TEST(Clocks, TimerTestPicksTheMultimediaTimerWhenTheCounterLags) {
    // With counter step 0 the counter never changes, so it logs 0 updates against the multimedia
    // timer's 60 and loses.
    EXPECT_EQ(TimerTestWithCounterStep(0), 0);  // the counter never changes
    EXPECT_TRUE(LogContains("精度結果 更新回数 マルチメディアタイマー：60  パフォーマンスカウンター：0"));
    EXPECT_TRUE(LogContains(" マルチメディアタイマーを使用します タイマー分解能 : {}.00 ms "));
}

TEST(Clocks, TimerTestKeepsTheCounterWhenItKeepsUp) {
    // A counter moving 7 at every reading keeps up with the millisecond clock, so the counter
    // stays chosen.
    EXPECT_EQ(TimerTestWithCounterStep(7), 1);
    EXPECT_TRUE(LogContains(" パフォーマンスカウンターを使用します タイマー分解能 : 3579.545000 KHz "));
}

TEST(Clocks, SystemReportMeasuresTheProcessorClockOnTheTimingSource) {
    StartBareLog();
    SystemState& s = g_SystemState;
    FakeTiming::Install(1, 1);
    // 260000000 ticks in 0.1 s make 2600000000 Hz, that is 2600 MHz, logged rounded as 2.60GHz.
    FakeTiming::tscStep = 260000000;  // 2.6 x 10^8 ticks between the two readings 100 ms apart
    ASSERT_EQ(OutputSystemInfo(), 0);
    FakeTiming::Remove();
    EXPECT_EQ(s.DirectXVersion, 0x00070000);
    // Version 6 and later count as Vista, 5.1 and 5.2 (the 64-bit XP) as XP.
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    const int expectedCode = version.dwMajorVersion >= 6 ? 0x108 : (version.dwMajorVersion == 5 ? 0x107 : -1);
    EXPECT_EQ(s.OsVersionCode, expectedCode);
    EXPECT_TRUE(LogContains("\tＱＶライブラリ Ver4.17k"));
    EXPECT_TRUE(LogContains("\tＯＳ  Windows{} ( Build {} )"));
    if (s.TscFlag) {
        EXPECT_EQ(s.CpuSpeedMhz, 2600);
        EXPECT_EQ(s.TscFrequency, 2600000000u);
        EXPECT_TRUE(LogContains("\tＣＰＵ動作速度：大体2.60GHz"));
    }
    // Every indent the report opens must be closed again by its end.
    EXPECT_EQ(g_Log.LogIndent, 0);
    const std::vector<std::string> lines = ReadLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "システムの情報を出力します");
    // The report raises the timer resolution; releasing it here keeps the raise count balanced for
    // later tests.
    ReleaseTimerResolution();
}

TEST(Clocks, MicroCountTimeBases) {
    SystemState& s = g_SystemState;
    const int savedFlag = s.PerformanceCounterFlag;
    const int64_t savedFrequency = s.PerformanceFrequency;
    s.PerformanceCounterFlag = 0;
    // Without the performance counter, micro counts are whole milliseconds times 1000.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetMicroCount(0) % 1000u, 0u);
    s.PerformanceCounterFlag = 1;
    s.PerformanceFrequency = 1000;
    FakeTiming::Install(1, 0);
    FakeTiming::counter = 12345;
    // 12345 ticks at 1000 per second are 12.345 s, that is 12345000 µs.
    EXPECT_EQ(GetMicroCount(0), 12345000u);
    // The time-stamp counter is never used with useTsc 0, nor before start-up.
    s.TscFlag = 1;
    s.TscFrequency = 1;
    EXPECT_EQ(GetMicroCount(0), 12345000u);
    EXPECT_EQ(GetMicroCount(1), 12345000u);
    s.TscFlag = 0;
    FakeTiming::Remove();
    // The saved clock settings are put back so later tests see the start-up's own choice.
    s.PerformanceCounterFlag = savedFlag;
    s.PerformanceFrequency = savedFrequency;
}
