// SystemState: the one record of the system services' core - the system report, the main window
// and its settings, activity and quit flags, menu, toolbar, on-screen log and dropped files.
// The log (g_Log), tracked memory (g_TrackedMemory) and library lock (g_LibraryLock) are parts of
// the same state but keep their own blocks beside their code. Written by start-up, the window
// procedure, the pump and the setters; read by every subsystem through GetSystemStateRecord and the
// getters of base/app/winstate.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/image_types.h"

constexpr int kMenuItemMax = 128;
constexpr int kSelectedMenuIdMax = 64;
constexpr int kToolbarButtonMax = 64;
constexpr int kChildWindowMax = 100;
constexpr int kDroppedFileMax = 1000;
constexpr int kScreenLogLines = 80;
constexpr int kScreenLogLineBytes = 255;

struct MenuItemEntry {
    HMENU Menu;        // the menu or submenu that holds the item
    uint16_t Position;
    uint16_t Id;
    char Name[128];
};

typedef void (*MenuCommandCallback)(uint16_t id);
typedef void (*MenuNameCallback)(const char* name, uint16_t id);

struct MenuState {
    HACCEL Accelerators;  // kept
    HMENU Menu;           // kept
    int AttachedFlag;
    int MenuUseFlag;      // kept
    MenuCommandCallback CommandCallback;  // kept
    MenuNameCallback NameCallback;        // kept
    int HiddenRequestFlag;  // kept
    int ShownFlag;
    int AlwaysShowFlag;     // kept
    int MouseNearTopFlag;
    int SelectedIds[kSelectedMenuIdMax];
    int SelectedIdCount;
    MenuItemEntry Items[kMenuItemMax];
    int ItemCount;
};

struct ToolbarButton {
    int Id;
    int Kind;  // 0 push button, 3 separator
    int ClickedFlag;
    int ImageIndex;
    int State;
};

struct ToolbarState {
    int ToolbarFlag;
    HWND Window;
    HBITMAP Bitmap;
    int ButtonCount;
    ToolbarButton Buttons[kToolbarButtonMax];
};

struct ScreenLogState {
    int StartedFlag;
    int Font;  // font handle, -1 for none
    int FontLostFlag;
    int Column;
    int CurrentLine;
    char Lines[kScreenLogLines][kScreenLogLineBytes];
    int DrawFlag;
    int FontSize;
    int TabWidth;
    int LineWidth;
};

typedef void (*ModeChangeCallbackFunc)(void* data);
typedef void (*ActivateCallbackFunc)(int active, void* data);

struct SystemState {
    // System report (kept).
    char OsText[256];
    char CpuName[256];
    int CpuSpeedMhz;
    uint32_t FreePhysMemory, TotalPhysMemory;
    char DisplayDriverName[256], DisplayDriverDescription[256];
    uint32_t VideoMemoryFree, VideoMemoryTotal;

    HINSTANCE Instance;
    HWND MainWindow;     // kept
    HRGN WindowRegion;   // kept
    int WindowStyleIndex;  // kept
    int UserWindowFlag;    // kept
    WNDPROC UserWindowProc;
    DWORD WindowThreadId;
    RECT ClientScreenRect;
    int WindowModeFlag;  // kept
    int ModeChangingFlag;
    int AltEnterChangeFlag;  // kept
    ModeChangeCallbackFunc ModeChangeCallback;  // kept
    void* ModeChangeCallbackData;               // kept
    int QuitFlag;
    int ClosePostedFlag;
    int DisplayChangedFlag;
    int ActiveFlag;
    int ModeChangeRequestFlag;
    int CloseDisabledFlag;   // kept
    int NoQuitMessageFlag;   // kept
    int EndState;            // 0 running, 1 EndLibrary running, 4 WM_CLOSE received
    int PaintingFlag;
    int FpuPreserveFlag;     // kept
    int MouseVisibleFlag;
    int CursorShownFlag;
    int PerformanceCounterFlag;
    int64_t PerformanceFrequency;
    int DesktopWidth, DesktopHeight, DesktopColorBits;
    int ComStartedFlag;      // kept
    int CreatingWindowFlag;
    int DoubleLaunchAllowedFlag;  // kept
    RECT DrawAreaCopy;
    GraphImage InactiveImage;  // picture shown while inactive; empty while its pixels are null
    int InactiveImageGraph;
    int BackgroundColorFlag;  // kept
    int BackgroundRed, BackgroundGreen, BackgroundBlue;  // kept
    ActivateCallbackFunc ActivateCallback;
    void* ActivateCallbackData;
    int InitialisedFlag;
    int InitialisingFlag;     // kept
    char WindowTitle[256];    // kept
    char WindowClassName[256];  // kept
    ScreenLogState ScreenLog;
    int RunWhileInactiveFlag;  // kept
    int IconResourceId;        // kept
    MenuState Menu;            // partly kept
    ToolbarState Toolbar;
    int ResizableWindowFlag;   // kept
    double WindowScale;        // kept
    int SizeClampFlag;         // kept
    int FixedClientWidth, FixedClientHeight, FixedClientSizeFlag;  // kept
    int FixedWindowX, FixedWindowY, FixedWindowPosFlag;            // kept
    int VisibleStyleFlag;
    int HiddenWindowFlag;      // kept
    int SystemKeysOffFlag;
    HHOOK KeyboardHook;
    HHOOK MessageHook;          // the system-keys message hook while the window is active
    char HookDllPath[260];      // where its DLL is written
    int HookDllWrittenFlag;     // the DLL at HookDllPath was written by this program
    HMODULE HookDllModule;
    int DirectXVersion;        // kept
    int OsVersionCode;         // kept
    int MmxFlag, SseFlag, Sse2Flag;  // kept
    int TscFlag;               // kept
    uint64_t TscFrequency;     // kept
    WNDPROC WindowMessageHook;  // kept
    HWND ChildWindows[kChildWindowMax];
    int ChildWindowCount;
    int NoWindowFlag, NoGraphicsFlag, NoSoundFlag, NoInputFlag;  // kept
    HWND DialogWindow;
    int DropAcceptFlag;        // kept
    char* DroppedFiles[kDroppedFileMax];
    int DroppedFileCount;
    int CharSet;               // 2 for the Korean OEM code page 949, else 1
    int TimerPeriodRaises;     // timeBeginPeriod calls still to be undone at shut-down
    UINT TimerPeriod;
};
extern SystemState g_SystemState;

SystemState* GetSystemStateRecord();

// Clears the record and puts back every setting that survives a start-up (the kept fields).
void ResetSystemStateKeepSettings();
