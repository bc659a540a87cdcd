// Start-up and shut-down as a program sees them: the log lines in order, a frame loop at 60 per
// second ended by WM_CLOSE, the refusal of a second instance, and the entry points' locking rules.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/app/library.h"
#include "base/lock.h"
#include "base/strutil.h"
#include "base/log.h"
#include "base/sysinfo.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/device/screen.h"
#include "test_support.h"

namespace {

struct Expected {
    const char* pattern;
    bool optional;
};

// The start-up and shut-down lines with no graphics or input device, window mode, and the sound
// device (Wine's: its devices and capabilities are the machine's own). "{}" marks the
// machine's own values (memory, OS build, processor, timer counts).
const Expected kStartAndEnd[] = {
    {"システムの情報を出力します", false},
    {"\tＱＶライブラリ Ver4.17k", false},
    {"\tＯＳ  Windows{} ( Build {} )", false},
    {"\tＣＰＵ動作速度：大体{}.{}GHz", true},
    {"\tＣＰＵＩＤ命令は使えません", true},
    {"\tＭＭＸは使えません", true},
    {"\tＭＭＸ命令を使用します", true},
    {"\tＳＳＥ命令が使用可能です", true},
    {"\tＳＳＥ２命令が使用可能です", true},
    {"\tＣＰＵベンダ：{}", true},
    {"\tＣＰＵ名：{}", true},
    {"ＣＯＭの初期化... 成功しました", false},
    {"メモリ総量:{}.{}MB  空きメモリ領域:{}.{}MB ", false},
    {"タイマーの精度を検査します", false},
    {"精度結果 更新回数 マルチメディアタイマー：{}  パフォーマンスカウンター：{}", false},
    {" マルチメディアタイマーを使用します タイマー分解能 : {}.00 ms ", true},
    {" パフォーマンスカウンターを使用します タイマー分解能 : {}.{} KHz ", true},
    {" ソフトの二重起動検査... 二重起動はされていませんでした", false},
    {"ウインドウクラスを登録します... 登録に成功しました", false},
    {"ウインドウモード起動用のウインドウを作成します", false},
    {"ウインドウの作成に成功しました", false},
    {"ＩＭＥを無効にしました", false},
    {"ウインドウスタイルをウインドウモード用に変更します... 完了", false},
    {"DirectSound の初期化を行います", false},
    {"DirectSound インターフェースの取得を行います....  成功", false},
    {"引き続きインターフェースの初期化処理...  成功", false},
    {"\tDirectSound デバイスを列挙します", false},
    {"\t\tモジュール名:{}", true},
    {"\t\tモジュール名:{}", true},
    {"\t\tモジュール名:{}", true},
    {"\t最大サンプリングレート:{}KHz 最小サンプリングレート:{}KHz ", false},
    {"\t総サウンドメモリ領域:{}KB 空きサウンドメモリ領域:{}KB ", false},
    {"", false},
    {"\t利用可能サンプリング精度", false},
    {"\t プライマリ １６bit = {}  ８bit = {} ", false},
    {"\t セカンダリ １６bit = {}  ８bit = {} ", false},
    {"", false},
    {"\t利用可能チャンネル", false},
    {"\t プライマリ MONO = {}  STEREO = {} ", false},
    {"\t セカンダリ MONO = {}  STEREO = {} ", false},
    {"", false},
    {"DirectSound の初期化は正常に終了しました", false},
    {"文字コードバッファの初期化を行います... 完了しました", false},
    // The program's frame loop, ended by the close box.
    {"ウインドウを閉じようとしています", false},
    {"ウインドウが破棄されようとしています", false},
    {"ソフトを終了する準備が整いました", false},
    {"DirectSound の終了処理は正常に終了しました", false},
    // Api_EndLibrary.
    {"ＣＯＭを終了... 完了", false},
    {"", false},
    {"Alloc memory dump", false},
    {"\tTotal size:0(0.000kb)  Alloc num:0", false},
    {"", false},
};

// Matches the log against the expected lines in order; optional lines may be absent. Returns an
// empty string or a description of the first difference.
std::string CompareLog(const std::vector<std::string>& lines, const Expected* expected, size_t count) {
    size_t li = 0;
    for (size_t ei = 0; ei < count; ++ei) {
        if (li < lines.size() && MatchLine(expected[ei].pattern, lines[li])) {
            ++li;
            continue;
        }
        if (expected[ei].optional) continue;
        return "expected \"" + std::string(expected[ei].pattern) + "\" at line " + std::to_string(li + 1) + ", found \"" +
               (li < lines.size() ? lines[li] : std::string("<end>")) + "\"";
    }
    if (li != lines.size()) return "unexpected line " + std::to_string(li + 1) + ": \"" + lines[li] + "\"";
    return "";
}

}  // namespace

TEST(Startup, FrameLoopClosedByWindowLeavesTheExactLog) {
    ASSERT_EQ(StartLibraryForTest(), 0);
    SystemState& s = g_SystemState;
    EXPECT_EQ(s.InitialisedFlag, 1);
    EXPECT_EQ(s.InitialisingFlag, 0);
    ASSERT_NE(s.MainWindow, nullptr);

    // A second Api_InitLibrary returns at once without logging.
    const size_t before = ReadLogLines().size();
    EXPECT_EQ(Api_InitLibrary(), 0);
    EXPECT_EQ(ReadLogLines().size(), before);

    // The game's frame: pump, then wait for the next 1/60 s slot.
    constexpr int kFrames = 60;
    const DWORD start = timeGetTime();
    int frames = 0;
    for (; frames < kFrames; ++frames) {
        ASSERT_EQ(Api_PumpMainMessages(), 0);
        const DWORD next = start + static_cast<DWORD>((frames + 1) * 1000 / 60);
        while (static_cast<int>(timeGetTime() - next) < 0) Sleep(1);
    }
    const DWORD elapsed = timeGetTime() - start;
    std::printf("frame loop: %d frames in %lu ms = %.1f frames per second\n", frames,
                static_cast<unsigned long>(elapsed), frames * 1000.0 / (elapsed ? elapsed : 1));

    PostMessageA(s.MainWindow, WM_CLOSE, 0, 0);
    int result = 0;
    for (int i = 0; i < 1000 && result == 0; ++i) result = Api_PumpMainMessages();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s.QuitFlag, 1);
    EXPECT_EQ(s.EndState, 4);
    EXPECT_EQ(Api_PumpMainMessages(), -1);

    EXPECT_EQ(Api_EndLibrary(), 0);
    EXPECT_EQ(s.InitialisedFlag, 0);
    EXPECT_EQ(s.MainWindow, nullptr);
    EXPECT_EQ(g_LibraryLock.eventsCreated, 0);  // the lock was closed
    EXPECT_EQ(s.TimerPeriodRaises, 0);          // both raises (report, timer test) undone
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);

    const std::vector<std::string> lines = ReadLogLines();
    for (const std::string& l : lines) std::printf("log| %s\n", l.c_str());
    EXPECT_EQ(CompareLog(lines, kStartAndEnd, sizeof kStartAndEnd / sizeof kStartAndEnd[0]), "");
}

TEST(Startup, EndBeforeStartTouchesNothing) {
    ASSERT_EQ(g_SystemState.InitialisedFlag, 0);
    const int created = g_LibraryLock.eventsCreated;
    EXPECT_EQ(Api_EndLibrary(), 0);
    EXPECT_EQ(g_LibraryLock.eventsCreated, created);
}

TEST(Startup, SettingsSurviveAndRestartWorks) {
    g_SystemState.CloseDisabledFlag = 1;
    ASSERT_EQ(StartLibraryForTest(), 0);
    EXPECT_EQ(g_SystemState.CloseDisabledFlag, 1);
    EXPECT_EQ(g_SystemState.WindowModeFlag, 1);
    EXPECT_EQ(g_SystemState.QuitFlag, 0);  // running state starts from zero
    EXPECT_EQ(g_LibraryLock.eventsCreated, 1);  // re-created on first use
    EndLibraryForTest();  // at shut-down the close box setting does not keep the window
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
    g_SystemState.CloseDisabledFlag = 0;
}

namespace {

// Runs a helper program of this folder with the test's title on its command line, in a work folder
// of its own with a fresh "Log.txt"; returns its exit code (99 when it had to be ended) and the path
// of its log.
DWORD RunHelper(const char* program, const char* folder, std::string* logPath, const char* mode = nullptr) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of("\\/"));
    const std::string helper = dir + "\\" + program;
    const std::string work = dir + "\\" + folder;
    CreateDirectoryA(work.c_str(), nullptr);
    *logPath = work + "\\Log.txt";
    DeleteFileA(logPath->c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + helper + "\" " + TestTitle() + (mode ? std::string(" ") + mode : std::string());
    if (!CreateProcessA(helper.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << helper;
        return 98;
    }
    // A copy left running would hold this process's output handles (and so the test runner) open.
    const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(Startup, SecondInstanceIsRefused) {
    ASSERT_EQ(StartLibraryForTest(), 0);
    std::string log;
    EXPECT_EQ(RunHelper("system_second_instance.exe", "second_instance_run", &log), 3u);
    EXPECT_TRUE(LogContains("{}ソフトの二重起動検査... 二重起動されています、ソフトを終了します", log.c_str()));
    EXPECT_FALSE(LogContains("ウインドウクラスを登録します{}", log.c_str()));
    EndLibraryForTest();
}

// A fatal failure logs its text, shuts the library down (the window and COM go, the leak dump is
// written) and ends the process with -1.
TEST(Startup, FatalErrorExitLogsShutsDownAndEndsWithMinusOne) {
    std::string log;
    EXPECT_EQ(RunHelper("system_fatal_exit.exe", "fatal_exit_run", &log), static_cast<DWORD>(-1));
    const std::vector<std::string> lines = ReadLogLines(log.c_str());
    size_t at = 0;
    for (const char* expected : {"続行できない失敗のテスト", "ウインドウを閉じようとしています", "ＣＯＭを終了... 完了",
                                 "Alloc memory dump"}) {
        while (at < lines.size() && !MatchLine(expected, lines[at])) ++at;
        EXPECT_LT(at, lines.size()) << "no \"" << expected << "\" in its place in " << log;
    }
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
}

// A fatal failure during the shut-down (here while the window is being destroyed) ends the process
// with -1 without starting the shut-down over: nothing of it runs a second time after the failure.
TEST(Startup, FatalErrorExitDuringShutDownDoesNotStartItAgain) {
    std::string log;
    EXPECT_EQ(RunHelper("system_fatal_exit.exe", "fatal_exit_shutdown_run", &log, "shutdown"), static_cast<DWORD>(-1));
    const std::vector<std::string> lines = ReadLogLines(log.c_str());
    size_t at = 0;
    while (at < lines.size() && !MatchLine("終了処理中の続行できない失敗のテスト", lines[at])) ++at;
    ASSERT_LT(at, lines.size()) << log;
    for (size_t i = at + 1; i < lines.size(); ++i) {
        for (const char* again : {"DirectSound の終了処理は正常に終了しました", "ウインドウが破棄されようとしています", "ＣＯＭを終了... 完了",
                                  "Alloc memory dump"}) {
            EXPECT_FALSE(MatchLine(again, lines[i])) << "line " << i + 1 << " of " << log;
        }
    }
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
}

// A fatal failure inside the key-input editor, where the pump is guarded against re-entry and serves
// no message, still closes the window and ends the process (the helper is stopped after a minute).
TEST(Startup, FatalErrorExitInsideKeyInputClosesTheWindowAndEnds) {
    std::string log;
    EXPECT_EQ(RunHelper("system_fatal_exit.exe", "fatal_exit_keyinput_run", &log, "keyinput"), static_cast<DWORD>(-1));
    const std::vector<std::string> lines = ReadLogLines(log.c_str());
    size_t at = 0;
    for (const char* expected : {"キー入力中の続行できない失敗のテスト", "ウインドウを閉じようとしています",
                                 "ウインドウが破棄されようとしています", "ＣＯＭを終了... 完了", "Alloc memory dump"}) {
        while (at < lines.size() && !MatchLine(expected, lines[at])) ++at;
        EXPECT_LT(at, lines.size()) << "no \"" << expected << "\" in its place in " << log;
    }
    EXPECT_EQ(FindWindowA(TestTitle(), nullptr), nullptr);
}

// A 24-bit desktop refuses start-up in window mode only; a 24-bit depth of the screen images refuses
// it in either mode.
TEST(Startup, TwentyFourBitsAreRefused) {
    struct Case {
        int desktopDepth, imageDepth, windowMode, result;
    } cases[] = {{24, 0, 1, -1}, {24, 0, 0, 0}, {32, 24, 1, -1}, {32, 24, 0, -1}, {32, 0, 1, 0}};
    SystemState& s = g_SystemState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktopDepth * 1000 + c.imageDepth * 10 + c.windowMode);
        static int desktopDepth;
        desktopDepth = c.desktopDepth;
        SetDesktopDepthQuery([] { return desktopDepth; });
        SetWindowTitle(TestTitle());
        StrCopy(s.WindowClassName, TestTitle());
        s.NoGraphicsFlag = 1;
        s.NoInputFlag = 1;
        s.RunWhileInactiveFlag = 1;
        s.WindowModeFlag = c.windowMode;
        g_ScreenState.ImageDepth = c.imageDepth;
        const int result = Api_InitLibrary();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(LogContains("ＱＶライブラリは２４ビットカラーモードに対応していません"), c.result == -1);
        if (result == 0) {
            EndLibraryForTest();
        } else {
            EXPECT_EQ(s.InitialisingFlag, 0);
            EXPECT_EQ(s.ComStartedFlag, 0);  // refused before COM
        }
        SetDesktopDepthQuery(nullptr);
        g_ScreenState.ImageDepth = 0;
        s.WindowModeFlag = 1;
    }
}

TEST(Startup, WithoutWindowStartsAndEndsCleanly) {
    SystemState& s = g_SystemState;
    s.NoWindowFlag = 1;
    s.NoGraphicsFlag = 1;
    s.NoInputFlag = 1;
    ASSERT_EQ(Api_InitLibrary(), 0);
    EXPECT_EQ(s.MainWindow, nullptr);
    EXPECT_GT(s.TimerPeriodRaises, 0);
    EXPECT_EQ(Api_PumpMainMessages(), 0);  // only the pollers run
    EXPECT_EQ(Api_EndLibrary(), 0);
    EXPECT_EQ(s.TimerPeriodRaises, 0);  // the timer resolution is back where it was
    EXPECT_EQ(s.QuitFlag, 1);
    EXPECT_EQ(s.ComStartedFlag, 0);
    EXPECT_FALSE(LogContains("{}二重起動{}"));
    s.NoWindowFlag = 0;
}

TEST(Startup, DefaultClassNameAndTitle) {
    if (FindWindowA("Q123987V", nullptr)) GTEST_SKIP() << "another program on this display uses the default class";
    SystemState& s = g_SystemState;
    s.WindowTitle[0] = '\0';
    s.WindowClassName[0] = '\0';
    s.RunWhileInactiveFlag = 1;
    s.NoGraphicsFlag = 1;
    s.NoInputFlag = 1;
    ASSERT_EQ(Api_InitLibrary(), 0);
    char text[64];
    GetClassNameA(s.MainWindow, text, sizeof text);
    EXPECT_STREQ(text, "Q123987V");
    GetWindowTextA(s.MainWindow, text, sizeof text);
    EXPECT_STREQ(text, "QvLib");
    EndLibraryForTest();
    s.WindowClassName[0] = '\0';
}

TEST(Startup, InputStartsAndStartUpGoesOn) {
    SystemState& s = g_SystemState;
    ASSERT_EQ(StartLibraryForTest(1), 0);
    EXPECT_EQ(s.InitialisedFlag, 1);
    EXPECT_TRUE(LogContains("{}DirectInput関係初期化処理"));
    EXPECT_TRUE(LogContains("{}文字コードバッファの初期化を行います... 完了しました"));
    EndLibraryForTest();
    s.NoInputFlag = 1;
}
