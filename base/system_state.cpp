// The SystemState record and the reset made at every start of the window system: running state
// starts from zero while settings made before start-up survive. Called by InitializeWindow.
#include "base/system_state.h"

#include "base/log.h"
#include "base/strutil.h"

SystemState g_SystemState = {};

SystemState* GetSystemStateRecord() { return &g_SystemState; }

void ResetSystemStateKeepSettings() {
    // The record is large (menu table, screen-log lines); the copy lives in static storage.
    static SystemState saved;
    SystemState& s = g_SystemState;
    MemCopy(&saved, &s, sizeof saved);
    MemFill(&s, 0, sizeof s);

    MemCopy(s.OsText, saved.OsText, sizeof s.OsText);
    MemCopy(s.CpuName, saved.CpuName, sizeof s.CpuName);
    s.CpuSpeedMhz = saved.CpuSpeedMhz;
    s.FreePhysMemory = saved.FreePhysMemory;
    s.TotalPhysMemory = saved.TotalPhysMemory;
    MemCopy(s.DisplayDriverName, saved.DisplayDriverName, sizeof s.DisplayDriverName);
    MemCopy(s.DisplayDriverDescription, saved.DisplayDriverDescription, sizeof s.DisplayDriverDescription);
    s.VideoMemoryFree = saved.VideoMemoryFree;
    s.VideoMemoryTotal = saved.VideoMemoryTotal;
    s.MainWindow = saved.MainWindow;
    s.WindowRegion = saved.WindowRegion;
    s.WindowStyleIndex = saved.WindowStyleIndex;
    s.UserWindowFlag = saved.UserWindowFlag;
    s.WindowModeFlag = saved.WindowModeFlag;
    s.AltEnterChangeFlag = saved.AltEnterChangeFlag;
    s.ModeChangeCallback = saved.ModeChangeCallback;
    s.ModeChangeCallbackData = saved.ModeChangeCallbackData;
    s.CloseDisabledFlag = saved.CloseDisabledFlag;
    s.NoQuitMessageFlag = saved.NoQuitMessageFlag;
    s.FpuPreserveFlag = saved.FpuPreserveFlag;
    s.ComStartedFlag = saved.ComStartedFlag;
    s.DoubleLaunchAllowedFlag = saved.DoubleLaunchAllowedFlag;
    s.BackgroundColorFlag = saved.BackgroundColorFlag;
    s.BackgroundRed = saved.BackgroundRed;
    s.BackgroundGreen = saved.BackgroundGreen;
    s.BackgroundBlue = saved.BackgroundBlue;
    s.InitialisingFlag = saved.InitialisingFlag;
    MemCopy(s.WindowTitle, saved.WindowTitle, sizeof s.WindowTitle);
    MemCopy(s.WindowClassName, saved.WindowClassName, sizeof s.WindowClassName);
    s.RunWhileInactiveFlag = saved.RunWhileInactiveFlag;
    s.IconResourceId = saved.IconResourceId;
    s.Menu.Accelerators = saved.Menu.Accelerators;
    s.Menu.Menu = saved.Menu.Menu;
    s.Menu.MenuUseFlag = saved.Menu.MenuUseFlag;
    s.Menu.CommandCallback = saved.Menu.CommandCallback;
    s.Menu.NameCallback = saved.Menu.NameCallback;
    s.Menu.HiddenRequestFlag = saved.Menu.HiddenRequestFlag;
    s.Menu.AlwaysShowFlag = saved.Menu.AlwaysShowFlag;
    s.ResizableWindowFlag = saved.ResizableWindowFlag;
    s.WindowScale = saved.WindowScale;
    s.SizeClampFlag = saved.SizeClampFlag;
    s.FixedClientWidth = saved.FixedClientWidth;
    s.FixedClientHeight = saved.FixedClientHeight;
    s.FixedClientSizeFlag = saved.FixedClientSizeFlag;
    s.FixedWindowX = saved.FixedWindowX;
    s.FixedWindowY = saved.FixedWindowY;
    s.FixedWindowPosFlag = saved.FixedWindowPosFlag;
    s.HiddenWindowFlag = saved.HiddenWindowFlag;
    s.DirectXVersion = saved.DirectXVersion;
    s.OsVersionCode = saved.OsVersionCode;
    s.MmxFlag = saved.MmxFlag;
    s.SseFlag = saved.SseFlag;
    s.Sse2Flag = saved.Sse2Flag;
    s.TscFlag = saved.TscFlag;
    s.TscFrequency = saved.TscFrequency;
    s.WindowMessageHook = saved.WindowMessageHook;
    s.NoWindowFlag = saved.NoWindowFlag;
    s.NoGraphicsFlag = saved.NoGraphicsFlag;
    s.NoSoundFlag = saved.NoSoundFlag;
    s.NoInputFlag = saved.NoInputFlag;
    s.DropAcceptFlag = saved.DropAcceptFlag;
    // The timer-resolution raises of the system report are undone at shut-down with the others.
    s.TimerPeriodRaises = saved.TimerPeriodRaises;
    s.TimerPeriod = saved.TimerPeriod;

    // The log's settings live in its own block and stay; only its line state starts afresh.
    ResetLogLineState();
}
