// Message pump and window state. Owns the pump's re-entry guard; works on SystemState. Runs on the
// game's thread only: the pass loop ends when called from another thread.
#include "base/app/winstate.h"

#include "base/main_window.h"

#include "base/clock.h"
#include "base/lock.h"
#include "base/log.h"
#include "base/app/menu.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winextras.h"
#include "file/stream.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/screen.h"
#include "input/input.h"
#include "input/keyinput.h"
#include "movie/movie.h"
#include "net/http.h"
#include "net/netsocket.h"
#include "sound/music.h"

// Re-entry guard of the pump. It is set only around ProcessKeyInput, so a pump called again from
// key-input processing returns 0 at once instead of running the pass loop and the pollers a second
// time; IsPumpGuarded reports it.
static int g_PumpGuard = 0;
// Called with each poller's name just before that poller runs in PumpMainMessages; null means no
// notice is given.
static PumpPollerHook g_PollerHook = nullptr;

void SetPumpPollerHook(PumpPollerHook hook) { g_PollerHook = hook; }

int IsPumpGuarded() { return g_PumpGuard; }

static void NotePoller(const char* name) {
    if (g_PollerHook) g_PollerHook(name);
}

// True only while the window is inactive, no close has been posted and the program does not run
// while inactive. The pass loop below keeps running and sleeping while it holds.
static bool MustWait(const SystemState& s) {
    return s.ClosePostedFlag == 0 && s.ActiveFlag == 0 && s.RunWhileInactiveFlag == 0;
}

// Takes one message for this pass: anything of the thread first, else a thread message, else one
// for the main window.
static bool TakeMessage(MSG* msg, HWND mainWindow) {
    // The first peek removes nothing and only checks for any message of the thread. If one is
    // there, it is removed; otherwise thread messages (hwnd -1) are tried, then the main window's.
    if (PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE)) return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE) != 0;
    if (PeekMessageA(msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) return true;
    return PeekMessageA(msg, mainWindow, 0, 0, PM_REMOVE) != 0;
}

// Serves at most one message for the dialog and one for each child window. A dialog message goes
// only to IsDialogMessageA. The loop is bounded by both the count and kChildWindowMax, so a count
// above the array's size never reads past it.
static void ServeDialogAndChildren() {
    SystemState& s = g_SystemState;
    MSG msg;
    if (s.DialogWindow && PeekMessageA(&msg, s.DialogWindow, 0, 0, PM_REMOVE)) IsDialogMessageA(s.DialogWindow, &msg);
    for (int i = 0; i < s.ChildWindowCount && i < kChildWindowMax; ++i) {
        if (PeekMessageA(&msg, s.ChildWindows[i], 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// One pass loop over the queue, then the pollers. The pollers run even when NoWindowFlag is set or
// the window is the user's own. Without a window (and NoWindowFlag 0) it returns before them. It
// returns -1 once QuitFlag is 1, else 0.
int PumpMainMessages() {
    if (g_PumpGuard) return 0;
    SystemState& s = g_SystemState;
    if (s.NoWindowFlag == 0) {
        if (s.MainWindow == nullptr) return s.QuitFlag == 1 ? -1 : 0;
        if (s.UserWindowFlag == 0) {
            const bool ownThread = GetCurrentThreadId() == s.WindowThreadId;
            // The Alt+Enter toggle is served only on the window's own thread. The request is
            // cleared before the change, so one made during the change counts as a new one.
            if (s.ModeChangeRequestFlag == 1 && s.AltEnterChangeFlag == 1 && ownThread) {
                s.ModeChangeRequestFlag = 0;
                ChangeWindowMode(s.WindowModeFlag == 1 ? 0 : 1);
                if (s.ModeChangeCallback) s.ModeChangeCallback(s.ModeChangeCallbackData);
            }

            // idle becomes 0 whenever a message is dispatched, so a non-waiting call passes again
            // until a pass dispatches nothing. counter is not reset between passes: every fifth
            // message dispatched in the call ends the current pass early.
            int counter = 0;
            int idle = 0;
            bool quitNow = false;
            while (!quitNow && (MustWait(s) || (idle == 0 && s.QuitFlag == 0))) {
                idle = 1;
                const bool waiting = MustWait(s);
                if (waiting) TimingSleep(1);
                for (;;) {
                    MSG msg;
                    if (!TakeMessage(&msg, s.MainWindow)) {
                        ServeDialogAndChildren();
                        break;
                    }
                    if (s.DialogWindow && IsDialogMessageA(s.DialogWindow, &msg)) {
                        idle = 0;
                        ServeDialogAndChildren();
                        continue;
                    }
                    // In window mode, activity is read from this message as well as from the
                    // window procedure.
                    if (msg.message == WM_ACTIVATEAPP && s.WindowModeFlag == 1) s.ActiveFlag = LOWORD(msg.wParam) ? 1 : 0;
                    // Once quit is set, the message just taken is dropped undispatched and the
                    // loop ends. WM_QUIT itself is still dispatched and only sets the flag for the
                    // next message.
                    if (s.QuitFlag == 1) {
                        quitNow = true;
                        break;
                    }
                    if (msg.message == WM_QUIT) s.QuitFlag = 1;
                    // A message the accelerator table translated has already been sent as a
                    // command, so it is not dispatched again.
                    if (s.Menu.Accelerators == nullptr || !TranslateAcceleratorA(s.MainWindow, s.Menu.Accelerators, &msg)) {
                        TranslateMessage(&msg);
                        DispatchMessageA(&msg);
                    }
                    if (++counter == 5) {
                        counter = 0;
                        break;
                    }
                    idle = 0;
                    ServeDialogAndChildren();
                }
                if (quitNow) break;
                // While waiting, the code after the loop is not reached until activity returns, so
                // network, downloads, stream sounds and movie overlays are served here.
                if (waiting) {
                    PumpNetWorkMessage(1);
                    StepAllDownloads();
                    RefillAllStreamSounds();
                    UpdateAllMovieOverlays();
                    TimingSleep(1);
                }
                // Called from another thread, the loop ends after one pass and never waits for
                // activity.
                if (s.QuitFlag == 1 || GetCurrentThreadId() != s.WindowThreadId) break;
            }
            if (GetCurrentThreadId() == s.WindowThreadId && s.Menu.AlwaysShowFlag == 0) UpdateFullScreenMenu();
        }
    }

    NotePoller("RefillAllStreamSounds");
    RefillAllStreamSounds();
    NotePoller("UpdateMusicPlayState");
    UpdateMusicPlayState();
    NotePoller("UpdateJoypadVibration");
    UpdateJoypadVibration();
    NotePoller("PumpNetWorkMessage");
    PumpNetWorkMessage(1);
    NotePoller("StepAllDownloads");
    StepAllDownloads();
    // The guard covers only key input; the pollers above may run inside a nested pump.
    g_PumpGuard = 1;
    NotePoller("ProcessKeyInput");
    ProcessKeyInput();
    g_PumpGuard = 0;
    return s.QuitFlag == 1 ? -1 : 0;
}

// The pump under the library lock, for callers outside the library's own locked calls, such as
// WaitAnyInput.
int PumpMainMessagesLocked() {
    LockLibrary();
    const int result = PumpMainMessages();
    UnlockLibrary();
    return result;
}

// Returns at once while painting, active or on the user's window. In window mode it waits unless
// running while inactive. In full screen it waits unless both running while inactive and GDI flip
// mode are 1. Graph surfaces are restored after the wait, also when it ended by quit.
int WaitWhileInactive() {
    SystemState& s = g_SystemState;
    if (s.PaintingFlag || s.ActiveFlag || s.UserWindowFlag) return 0;
    const bool wait = s.WindowModeFlag == 1 ? s.RunWhileInactiveFlag == 0
                                            : !(s.RunWhileInactiveFlag == 1 && GetGdiFlipMode() == 1);
    if (!wait) return 0;
    while (PumpMainMessages() == 0 && s.ActiveFlag == 0) {
    }
    RestoreAllGraphSurfaces();
    return 0;
}

int SetWindowModeFlag(int flag) {
    SystemState& s = g_SystemState;
    s.WindowModeFlag = flag;
    AddLogText(flag == 1 ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    // The menu hangs on the window only in window mode; AttachedFlag tracks that.
    if (s.Menu.MenuUseFlag == 1 && s.MainWindow) {
        SetMenu(s.MainWindow, flag == 1 ? s.Menu.Menu : nullptr);
        s.Menu.AttachedFlag = flag == 1 ? 1 : 0;
    }
    return 0;
}

// Same mode: 0, nothing done. Otherwise it sets the flag, restyles, changes the screen mode, then
// pumps until a display change is reported, quit comes, or kModeChangeWaitMs pass. Without a
// window (or on the user's) only the flag changes and 0 returns. The result is ChangeScreenMode's.
int ChangeWindowMode(int flag) {
    SystemState& s = g_SystemState;
    AddLogText("ChangeWindowMode実行 \n");
    if (flag == s.WindowModeFlag) return 0;
    // Makes GetWindowStyles add WS_VISIBLE. DisplayChangedFlag is cleared so that a report from
    // before this change cannot end the wait.
    s.VisibleStyleFlag = 1;
    s.DisplayChangedFlag = 0;
    SetWindowModeFlag(flag);
    if (s.MainWindow == nullptr || s.UserWindowFlag == 1) return 0;
    s.ModeChangingFlag = 1;
    ApplyWindowStyle();
    const int result = ChangeScreenMode(-1, -1, -1, 1, -1);
    // A display change that is never reported must not hold the program for ever.
    const uint32_t start = TimingMilliCount();
    while (PumpMainMessages() == 0 && s.DisplayChangedFlag == 0) {
        if (TimingMilliCount() - start >= kModeChangeWaitMs) break;
        TimingSleep(1);
    }
    s.ModeChangingFlag = 0;
    return result;
}

void GetWindowStyles(int windowMode, DWORD* style, DWORD* exStyle) {
    // Indexed by WindowStyleIndex, which is clamped to 0..7 below with 0 as the fallback. The
    // windowed tables get extra bits from the flags; the full-screen ones are used as they stand.
    static const DWORD kWindowStyle[8] = {
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        WS_POPUP | WS_SYSMENU,
        WS_POPUP | WS_SYSMENU,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        WS_POPUP | WS_SYSMENU,
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    };
    static const DWORD kWindowExStyle[8] = {
        WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0, WS_EX_TOOLWINDOW,
        WS_EX_TOOLWINDOW, WS_EX_WINDOWEDGE, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, 0,
    };
    static const DWORD kFullStyle[8] = {WS_POPUP, WS_POPUP, WS_POPUP, WS_POPUP, WS_POPUP, 0, 0, 0};
    static const DWORD kFullExStyle[8] = {WS_EX_TOPMOST, WS_EX_TOPMOST, WS_EX_TOPMOST, WS_EX_TOPMOST,
                                          WS_EX_TOPMOST, 0, 0, 0};
    const SystemState& s = g_SystemState;
    const int i = s.WindowStyleIndex >= 0 && s.WindowStyleIndex < 8 ? s.WindowStyleIndex : 0;
    if (windowMode) {
        *style = kWindowStyle[i];
        if (s.AltEnterChangeFlag) *style |= WS_MAXIMIZEBOX;
        if (s.VisibleStyleFlag) *style |= WS_VISIBLE;
        if (s.ResizableWindowFlag) *style |= WS_THICKFRAME;
        *exStyle = kWindowExStyle[i];
        if (s.HiddenWindowFlag) *exStyle |= WS_EX_TRANSPARENT;
    } else {
        *style = kFullStyle[i];
        *exStyle = kFullExStyle[i];
    }
    // Restyling must not drop the acceptance of dropped files that SetDropFileAccept gave.
    if (s.DropAcceptFlag) *exStyle |= WS_EX_ACCEPTFILES;
}

// The screen size times the window scale; for example 640x480 at scale 1.5 gives 960x720. In full
// screen the scale is always 1.
static void ScaledScreenSize(int* width, int* height) {
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    const double scale = GetWindowScale();
    *width = DoubleToInt(sw * scale);
    *height = DoubleToInt(sh * scale);
}

// Window mode: the client is the scaled screen plus toolbar, or the fixed size. AdjustWindowRectEx
// turns it into the outer size, centred on the desktop unless a position is fixed. For example a
// 656x519 outer size on a 1920x1080 desktop lands at 632,280.
int ApplyWindowStyle() {
    SystemState& s = g_SystemState;
    if (s.MainWindow == nullptr || s.UserWindowFlag == 1) return 0;
    DWORD style = 0, exStyle = 0;
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    if (s.WindowModeFlag == 1) {
        AddLogText("ウインドウスタイルをウインドウモード用に変更します... ");
        GetWindowStyles(1, &style, &exStyle);
        SetWindowLongA(s.MainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        SetWindowLongA(s.MainWindow, GWL_STYLE, static_cast<LONG>(style));
        int cw = 0, ch = 0;
        ScaledScreenSize(&cw, &ch);
        ch += GetToolbarHeight();
        if (s.FixedClientSizeFlag) {
            cw = s.FixedClientWidth;
            ch = s.FixedClientHeight;
        }
        RECT r = {0, 0, cw, ch};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
        const int ww = r.right - r.left, wh = r.bottom - r.top;
        int x = (s.DesktopWidth - ww) / 2, y = (s.DesktopHeight - wh) / 2;
        if (s.FixedWindowPosFlag) {
            x = s.FixedWindowX;
            y = s.FixedWindowY;
        }
        SetWindowPos(s.MainWindow, HWND_NOTOPMOST, x, y, ww, wh, 0);
        GetClientRect(s.MainWindow, &s.ClientScreenRect);
        // RECT's left/top and right/bottom are laid out as two POINTs, so each call converts one
        // corner to screen coordinates.
        ClientToScreen(s.MainWindow, reinterpret_cast<POINT*>(&s.ClientScreenRect.left));
        ClientToScreen(s.MainWindow, reinterpret_cast<POINT*>(&s.ClientScreenRect.right));
        // A client corner above or left of the screen is pushed back onto it. A fixed position
        // keeps its x,y, though the recorded rectangle is still offset.
        if (s.ClientScreenRect.left < 0 || s.ClientScreenRect.top < 0) {
            const int dx = -s.ClientScreenRect.left, dy = -s.ClientScreenRect.top;
            OffsetRect(&s.ClientScreenRect, dx, dy);
            if (!s.FixedWindowPosFlag) {
                x += dx;
                y += dy;
            }
            SetWindowPos(s.MainWindow, nullptr, x, y, ww, wh, SWP_NOZORDER);
        }
        SetMouseVisibleFlag(1);
        AddLogText("完了\n");
    } else {
        AddLogText("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        GetWindowStyles(0, &style, &exStyle);
        SetWindowLongA(s.MainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        SetWindowLongA(s.MainWindow, GWL_STYLE, static_cast<LONG>(style));
        // Full screen: the client is the whole screen at 0,0, topmost. SetMouseVisibleFlag(0)
        // still leaves the cursor shown while the menu bar is visible.
        s.ClientScreenRect = RECT{0, 0, sw, sh};
        ShowWindow(s.MainWindow, SW_SHOW);
        UpdateWindow(s.MainWindow);
        SetWindowPos(s.MainWindow, HWND_TOPMOST, 0, 0, sw, sh, SWP_NOREDRAW);
        SetMouseVisibleFlag(0);
        AddLogText("完了\n");
    }
    SetActiveWindow(s.MainWindow);
    // Lets the window procedure set the cursor for the new style.
    PostMessageA(s.MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(s.MainWindow), 0);
    return 0;
}

int SetWindowStyleIndex(int index) {
    // The range matches the eight-entry style tables; restyling happens only in window mode.
    if (index < 0 || index > 7) return -1;
    SystemState& s = g_SystemState;
    s.WindowStyleIndex = index;
    if (s.MainWindow && s.WindowModeFlag == 1) ApplyWindowStyle();
    if (s.MainWindow) UpdateWindow(s.MainWindow);
    return 0;
}

// The frame size is taken from the difference between window and client. The target client is the
// scaled screen; with clamping or a fixed size, it is the current (or fixed) client clamped to it.
// For example, scaled 800x600 and a current 1000x500 client with clamping gives 800x500.
int FitWindowToScreen() {
    SystemState& s = g_SystemState;
    if (s.UserWindowFlag == 1 || s.MainWindow == nullptr) return 0;
    RECT client, window;
    if (!GetClientRect(s.MainWindow, &client) || !GetWindowRect(s.MainWindow, &window)) return 0;
    int tw = 0, th = 0;
    ScaledScreenSize(&tw, &th);
    const int frameW = (window.right - window.left) - (client.right - client.left);
    const int frameH = (window.bottom - window.top) - (client.bottom - client.top);
    int cw = tw, ch = th;
    if (s.SizeClampFlag || s.FixedClientSizeFlag) {
        cw = client.right - client.left;
        ch = client.bottom - client.top - GetToolbarHeight();
        if (s.FixedClientSizeFlag) {
            cw = s.FixedClientWidth;
            ch = s.FixedClientHeight;
        }
        if (cw > tw) cw = tw;
        if (ch > th) ch = th;
        // After initialisation a fixed size is used once and then dropped, but only when clamping
        // is on; a fixed position below is dropped after one use.
        if (s.SizeClampFlag && s.FixedClientSizeFlag && s.InitialisingFlag == 0) s.FixedClientSizeFlag = 0;
    }
    ch += GetToolbarHeight();
    RECT r = {window.left, window.top, window.left + frameW + cw, window.top + frameH + ch};
    if (s.FixedWindowPosFlag) {
        OffsetRect(&r, s.FixedWindowX - r.left, s.FixedWindowY - r.top);
        if (s.InitialisingFlag == 0) s.FixedWindowPosFlag = 0;
    }
    MoveWindow(s.MainWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // The first fit in window mode is what gives the window WS_VISIBLE.
    if (s.WindowModeFlag == 1 && s.VisibleStyleFlag == 0) {
        s.VisibleStyleFlag = 1;
        ApplyWindowStyle();
    }
    return 0;
}

int OnWindowMoved(LPARAM lParam) {
    SystemState& s = g_SystemState;
    if (s.UserWindowFlag == 1) return 0;
    RECT client;
    if (!GetClientRect(s.MainWindow, &client)) return 0;
    // WM_MOVE's low and high words are the client origin as signed 16-bit values, so origins left
    // of or above the primary screen come out negative.
    s.ClientScreenRect.left = static_cast<short>(LOWORD(lParam));
    s.ClientScreenRect.top = static_cast<short>(HIWORD(lParam));
    s.ClientScreenRect.right = s.ClientScreenRect.left + client.right;
    s.ClientScreenRect.bottom = s.ClientScreenRect.top + client.bottom;
    // For draw target -4 the front screen offset follows the window, with the mask screen off
    // meanwhile and its previous state restored.
    if (GetDrawTarget() == -4) {
        const int mask = IsMaskScreenEnabled();
        EnableMaskScreen(0);
        if (!IsIntermediateScreenMode()) SetFrontScreenOffset(&s.ClientScreenRect);
        EnableMaskScreen(mask);
    }
    // The clip area is set again from the requested area, not the clamped one, since the window's
    // move can change the clamp.
    SetDrawClipArea(s.DrawAreaCopy.left, s.DrawAreaCopy.top, s.DrawAreaCopy.right, s.DrawAreaCopy.bottom);
    return 0;
}

int SetForegroundAndTopmost(HWND window, int flag) {
    // Input is attached to the foreground thread's only when it is another thread, and detached
    // afterwards.
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD selfThread = GetCurrentThreadId();
    const bool attach = foregroundThread != 0 && foregroundThread != selfThread;
    if (attach) AttachThreadInput(selfThread, foregroundThread, TRUE);
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    // This setting takes its value in the pointer argument, so the saved timeout is passed as a
    // pointer-sized integer.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
    if (attach) AttachThreadInput(selfThread, foregroundThread, FALSE);
    // flag 1 makes the main window topmost, whichever window was brought forward.
    if (flag == 1 && g_SystemState.MainWindow)
        SetWindowPos(g_SystemState.MainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    return 0;
}

int SetWindowTitle(const char* text) {
    SystemState& s = g_SystemState;
    // Null gives an empty title; the title is kept even before the window exists.
    StrCopy(s.WindowTitle, text ? text : "");
    if (s.MainWindow) SetWindowTextA(s.MainWindow, s.WindowTitle);
    return 0;
}

int SetRunWhileInactive(int flag) {
    g_SystemState.RunWhileInactiveFlag = flag;
    return 0;
}

int SetWindowIconResource(int resourceId) {
    SystemState& s = g_SystemState;
    s.IconResourceId = resourceId;
    if (s.MainWindow) {
        // The icon is set on the window class, not only this window; id 0 picks a fixed id
        // instead.
        HICON icon = LoadIconA(s.Instance, MAKEINTRESOURCEA(resourceId == 0 ? 32512 : resourceId));
        SetClassLongPtrA(s.MainWindow, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    }
    return 0;
}

int IsVSyncWaitAllowed() { return 1; }

int GetQuitFlag() { return g_SystemState.QuitFlag; }
int IsWindowActive() { return g_SystemState.ActiveFlag; }
// Same value as IsWindowActive, kept as its own function for the calls table.
int IsWindowActiveForInput() { return g_SystemState.ActiveFlag; }
HWND GetMainWindow() { return g_SystemState.MainWindow; }
int GetWindowedFlag() { return g_SystemState.WindowModeFlag; }
int GetMouseVisibleFlag() { return g_SystemState.MouseVisibleFlag; }
int IsMmxAvailable() { return g_SystemState.MmxFlag; }
int IsClosePosted() { return g_SystemState.ClosePostedFlag; }
int IsWindowRegionSet() { return g_SystemState.WindowRegion != nullptr ? 1 : 0; }

double GetWindowScale() {
    SystemState& s = g_SystemState;
    // `!(x > 0.0)` also catches NaN, so zero, negative or NaN scales become 1.0 and stay so.
    if (!(s.WindowScale > 0.0)) s.WindowScale = 1.0;
    return s.WindowModeFlag == 1 ? s.WindowScale : 1.0;
}

int GetClientScreenRect(RECT* out) {
    *out = g_SystemState.ClientScreenRect;
    const int toolbar = GetToolbarHeight();
    out->top += toolbar;
    out->bottom += toolbar;
    return 0;
}

// Optional override of the desktop depth query; null uses GDI's planes times bits per pixel, e.g.
// 1 x 32 = 32.
static int (*g_DesktopDepthQuery)() = nullptr;

void SetDesktopDepthQuery(int (*query)()) { g_DesktopDepthQuery = query; }

int QueryDesktopDepth() {
    if (g_DesktopDepthQuery != nullptr) return g_DesktopDepthQuery();
    HDC dc = GetDC(nullptr);
    const int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    return bits;
}

int GetDesktopMode(int* width, int* height, int* bits) {
    const SystemState& s = g_SystemState;
    int w = s.DesktopWidth, h = s.DesktopHeight, b = s.DesktopColorBits;
    // Before initialisation the live desktop is read; after it, the values recorded then. Null
    // outputs are skipped.
    if (s.InitialisedFlag == 0) {
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
        b = QueryDesktopDepth();
    }
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = b;
    return 0;
}

const StreamFuncs* GetFileStreamFuncs() { return &g_FileStreamFuncs; }
const StreamFuncs* GetMemStreamFuncs() { return &g_MemStreamFuncs; }

// Aggregate initialisation: the order must match MainWindowCalls' fields.
constinit const MainWindowCalls g_MainWindowCalls = {
    GetMainWindow, PumpMainMessages, WaitWhileInactive, IsWindowActiveForInput, GetClientScreenRect, GetMouseClientPoint,
    GetClipboardText, SetClipboardText,
};
