// Library start-up and shut-down: the subsystems' start steps in their fixed order (a failing step
// ends start-up with -1 and leaves what already started in place), undone in reverse at the end,
// which closes with the dump of tracked blocks still live. Works on SystemState. Called by the
// locking entry points Api_InitLibrary / Api_EndLibrary and by FatalErrorExit.
#include "base/app/library.h"

#include <windows.h>
#include <objbase.h>

#include "base/log.h"
#include "base/memory.h"
#include "base/app/screenlog.h"
#include "base/strutil.h"
#include "base/sysinfo.h"
#include "base/system_state.h"
#include "base/app/window.h"
#include "base/app/winstate.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/startup_draw.h"
#include "image/soft_image.h"
#include "input/charinput.h"
#include "input/input.h"
#include "movie/movie.h"
#include "movie/theora_movie.h"
#include "net/http.h"
#include "net/netsocket.h"
#include "softrender/draw_state.h"
#include "sound/music.h"
#include "sound/sound_system.h"

int InitCom() {
    SystemState& s = g_SystemState;
    if (s.ComStartedFlag) return -1;
    AddLogText("ＣＯＭの初期化... ");
    if (FAILED(CoInitialize(nullptr))) return AddLogText("ＣＯＭの初期化に失敗しました\n");
    AddLogText("成功しました\n");
    s.ComStartedFlag = 1;
    return 0;
}

int TermCom() {
    SystemState& s = g_SystemState;
    if (!s.ComStartedFlag) return -1;
    CoUninitialize();
    AddLogText("ＣＯＭを終了... 完了\n");
    s.ComStartedFlag = 0;
    return 0;
}

static int FailStart() {
    g_SystemState.InitialisingFlag = 0;
    return -1;
}

int InitLibrary() {
    SystemState& s = g_SystemState;
    SetFatalExitShutdown(EndLibrary);
    if (s.InitialisedFlag == 1) return 0;
    s.InitialisingFlag = 1;

    if (IsSoftwareRenderRequested() == 1) SetSoftwareRenderMode(0);

    InitYuvTables();
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    char directory[260] = "";
    FileGetDir(directory);
    SetLogStartDirectory(directory);
    InitLogFile();

    if (s.NoWindowFlag == 0 && ((QueryDesktopDepth() == 24 && s.WindowModeFlag == 1) || GetScreenColorBitDepth() == 24)) {
        AddLogText("ＱＶライブラリは２４ビットカラーモードに対応していません\n");
        return FailStart();
    }

    LARGE_INTEGER frequency;
    s.PerformanceFrequency = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    s.PerformanceCounterFlag = s.PerformanceFrequency != 0 ? 1 : 0;

    OutputSystemInfo();
    SetSoftRenderMmxFlag(s.MmxFlag);  // the software kernels choose their packed forms by it
    if (s.OsVersionCode == 0x108) SetIntermediateScreenMode(1);

    InitStreamFuncs();
    SetGraphRestoreCallback(nullptr);

    if (InitCom() == -1) return FailStart();
    if (InitializeWindow() == -1) return FailStart();
    if (InitHttp() == -1) return FailStart();
    if (s.NoInputFlag == 0 && StartInputSystem() == -1) return FailStart();
    if (s.NoSoundFlag == 0) StartSoundSystem();
    if (s.NoGraphicsFlag == 0 && StartGraphicsDevice(s.MainWindow) < 0) return FailStart();
    InitCharBuffer();

    s.InitialisedFlag = 1;
    SetWaitVSync(1);
    if (s.WindowModeFlag == 0 && s.UserWindowFlag == 0) SetForegroundAndTopmost(s.MainWindow, 1);
    InitScreenLog();
    SetDrawTarget(-2);
    SetDrawTarget(-4);
    if (s.NoGraphicsFlag == 0) DrawStartupBlackScreen();
    s.InitialisingFlag = 0;
    return 0;
}

int EndLibrary() {
    SystemState& s = g_SystemState;
    // A fatal exit while the subsystems end (a failure as the window is destroyed, say) calls
    // EndLibrary again: InitialisedFlag is still set then, but EndState already says a shut-down
    // runs, and it is not started over.
    if (s.InitialisedFlag == 0 || s.EndState == 1) return 0;
    s.EndState = 1;

    EndScreenLog();
    EndHttp();
    EndNetWork();
    HaltBgmFile();
    EndGraphicsDevice();
    EndInputSystem();
    EndSoundSystem();
    TerminateWindow();
    TermCom();
    Api_TerminateSoftImage();
    TermLogFile();

    s.InitialisedFlag = 0;
    if (s.NoWindowFlag == 0) {
        while (PumpMainMessages() == 0 && s.QuitFlag == 0) {
        }
    }
    FileSetDir(g_Log.StartDirectory);
    TermFileAccess();
    DumpTrackedAlloc();
    return 0;
}
