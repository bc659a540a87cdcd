// The main window: start and end of the window system and the window procedure. Works on
// SystemState. InitializeWindow and TerminateWindow are steps of library start-up and shut-down;
// MainWindowProc runs on the game's thread inside the pump or inside system calls that send.
//
// The screen saver is held off for this process only (the execution state ends with the process,
// so a crash leaves nothing switched off) and refused while the window has the focus. With the
// system keys off, the NT family gets the message hook of msghook.cpp while the window is active.
#include "base/app/window.h"

#include <imm.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/app/menu.h"
#include "base/msghook.h"
#include "base/platform.h"
#include "base/random.h"
#include "base/strutil.h"
#include "base/sysinfo.h"
#include "base/system_state.h"
#include "base/app/winextras.h"
#include "base/app/winstate.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "input/charinput.h"
#include "input/input.h"
#include "input/keyinput.h"
#include "movie/movie.h"
#include "net/http.h"
#include "net/netsocket.h"
#include "sound/music.h"

// Context detached by DisableImeForWindow; EnableImeForWindow puts it back. g_ImeDisabled keeps a
// context that was never taken from being restored.
static HIMC g_SavedImeContext = nullptr;
static int g_ImeDisabled = 0;

static const char kDefaultClassName[] = "Q123987V";
static const char kDefaultTitle[] = "QvLib";

// Writes total and free physical memory to the log in megabytes (bytes divided by 1048576), and
// stores both byte counts in SystemState truncated to 32 bits.
static void LogMemoryStatus() {
    SystemState& s = g_SystemState;
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    AddLogTextF("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", status.dwTotalPhys / 1048576.0,
                status.dwAvailPhys / 1048576.0);
    char text[64];
    FormatString(text, "%.2fMB\n", status.dwAvailPhys / 1048576.0);
    PlatformDebugOutput(text);
    s.FreePhysMemory = static_cast<uint32_t>(status.dwAvailPhys);
    s.TotalPhysMemory = static_cast<uint32_t>(status.dwTotalPhys);
}

static int FailWindowStart(const char* text) {
    // QuitFlag stops the library, and clearing CreatingWindowFlag lets OnActivate act on later
    // activations again.
    g_SystemState.QuitFlag = 1;
    g_SystemState.CreatingWindowFlag = 0;
    return AddLogText(text);
}

static void DisableImeForWindow(HWND window) {
    // Associating a null context detaches the IME from the window; the context it had is returned
    // and kept for the restore.
    g_SavedImeContext = ImmAssociateContext(window, nullptr);
    g_ImeDisabled = 1;
}

static void EnableImeForWindow(HWND window) {
    if (g_ImeDisabled) ImmAssociateContext(window, g_SavedImeContext);
    g_ImeDisabled = 0;
    g_SavedImeContext = nullptr;
}

// In window mode the client size is the screen size times the window scale (640x480 at 1.5 gives
// 960x720) unless a fixed size is set. AdjustWindowRectEx grows it to the outer size for the
// chosen styles, and the window is centred on the desktop unless a fixed position is set. Full
// screen gets a window of the screen size at 0,0 with no menu.
static int CreateMainWindow() {
    SystemState& s = g_SystemState;
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    DWORD style = 0, exStyle = 0;
    HWND window = nullptr;
    if (s.WindowModeFlag == 1) {
        AddLogText("ウインドウモード起動用のウインドウを作成します\n");
        s.MouseVisibleFlag = 1;
        const double scale = GetWindowScale();
        int cw = DoubleToInt(sw * scale), ch = DoubleToInt(sh * scale);
        if (s.FixedClientSizeFlag) {
            cw = s.FixedClientWidth;
            ch = s.FixedClientHeight;
        }
        GetWindowStyles(1, &style, &exStyle);
        RECT r = {0, 0, cw, ch};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
        const int ww = r.right - r.left, wh = r.bottom - r.top;
        int x = (GetSystemMetrics(SM_CXSCREEN) - ww) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - wh) / 2;
        if (s.FixedWindowPosFlag) {
            x = s.FixedWindowX;
            y = s.FixedWindowY;
        }
        window = CreateWindowExA(exStyle, s.WindowClassName, s.WindowTitle, style, x, y, ww, wh, nullptr,
                                 s.Menu.MenuUseFlag ? s.Menu.Menu : nullptr, s.Instance, nullptr);
        // Records that the menu was attached to the window at creation.
        if (window && s.Menu.MenuUseFlag && s.Menu.Menu) s.Menu.AttachedFlag = 1;
    } else {
        AddLogText("フルスクリーンモード用のウインドウを作成します\n");
        s.MouseVisibleFlag = 0;
        GetWindowStyles(0, &style, &exStyle);
        window = CreateWindowExA(exStyle, s.WindowClassName, s.WindowTitle, style, 0, 0, sw, sh, nullptr, nullptr,
                                 s.Instance, nullptr);
    }
    if (window == nullptr) return FailWindowStart("ウインドウの作成に失敗しました\n");
    s.MainWindow = window;
    AddLogText("ウインドウの作成に成功しました\n");
    // A drop setting made before start-up would otherwise never reach the new window.
    if (s.DropAcceptFlag) DragAcceptFiles(window, TRUE);
    if (s.HiddenWindowFlag) {
        ShowWindow(window, SW_HIDE);
    } else {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return 0;
}

int InitializeWindow() {
    SystemState& s = g_SystemState;
    ResetSystemStateKeepSettings();
    // The class name falls back to the title, then to a built-in name. It also serves as the key
    // for the second-launch check below.
    if (s.WindowClassName[0] == '\0') StrCopy(s.WindowClassName, s.WindowTitle[0] ? s.WindowTitle : kDefaultClassName);
    s.Instance = GetModuleHandleA(nullptr);
    s.WindowThreadId = GetCurrentThreadId();

    LogMemoryStatus();
    s.DesktopWidth = GetSystemMetrics(SM_CXSCREEN);
    s.DesktopHeight = GetSystemMetrics(SM_CYSCREEN);
    s.DesktopColorBits = QueryDesktopDepth();

    LARGE_INTEGER frequency;
    s.PerformanceFrequency = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    // Set only when the performance counter reports a nonzero frequency.
    s.PerformanceCounterFlag = s.PerformanceFrequency != 0 ? 1 : 0;
    RaiseTimerResolution();
    RunTimerTest(PumpMainMessages);

    SeedRandomState(GetMilliCount());
    // Stays in force until TerminateWindow passes ES_CONTINUOUS alone.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);

    // Without a window, start-up ends here: no class, window or IME change is made, and
    // TerminateWindow checks the same flag.
    if (s.NoWindowFlag) return 0;

    AddLogText("ソフトの二重起動検査... ");
    // Any top-level window already using this class name counts as a second launch.
    if (FindWindowA(s.WindowClassName, nullptr) != nullptr) {
        if (s.DoubleLaunchAllowedFlag == 0) {
            AddLogText("二重起動されています、ソフトを終了します\n");
            s.QuitFlag = 1;
            return -1;
        }
        AddLogText("二重起動されていますが続行します\n");
    } else {
        AddLogText("二重起動はされていませんでした\n");
    }

    if (s.Menu.MenuUseFlag) {
        // The item table is emptied before it is filled again, so a repeated start-up does not add
        // every item twice.
        s.Menu.ItemCount = 0;
        RegisterMenuItems(s.Menu.Menu);
    }

    if (s.UserWindowFlag) {
        // A supplied window reaches the library by subclassing: its messages pass MainWindowProc,
        // which hands each to the window's own procedure first.
        s.UserWindowProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(s.MainWindow, GWLP_WNDPROC));
        SetWindowLongPtrA(s.MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MainWindowProc));
    } else {
        // Keeps OnActivate from restoring graphics while the window is being created; cleared at
        // the end of start-up or by FailWindowStart.
        s.CreatingWindowFlag = 1;
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = MainWindowProc;
        wc.hInstance = s.Instance;
        // The icon comes from the configured resource, and falls back to a system icon when that
        // load fails. The null background brush leaves all erasing to OnPaint.
        wc.hIcon = LoadIconA(s.Instance, MAKEINTRESOURCEA(s.IconResourceId == 0 ? 32512 : s.IconResourceId));
        if (wc.hIcon == nullptr) wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        wc.lpszClassName = s.WindowClassName;
        AddLogText("ウインドウクラスを登録します... ");
        if (RegisterClassA(&wc) == 0) return FailWindowStart("ウインドウクラスの登録に失敗しました\n");
        AddLogText("登録に成功しました\n");
        if (s.WindowTitle[0] == '\0') StrCopy(s.WindowTitle, kDefaultTitle);
        if (CreateMainWindow() == -1) return -1;
    }

    s.ClosePostedFlag = 0;
    s.ActiveFlag = 1;
    if (s.WindowModeFlag == 0) {
        AddLogText("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }
    AddLogText("ＩＭＥを無効にしました\n");
    DisableImeForWindow(s.MainWindow);
    if (s.WindowModeFlag == 1) {
        GetClientRect(s.MainWindow, &s.ClientScreenRect);
        // RECT's left/top and right/bottom fields are laid out as two POINTs, so these two calls
        // turn the client rectangle into screen coordinates.
        ClientToScreen(s.MainWindow, reinterpret_cast<POINT*>(&s.ClientScreenRect.left));
        ClientToScreen(s.MainWindow, reinterpret_cast<POINT*>(&s.ClientScreenRect.right));
    }
    // CharSet is what ScreenLogPutChar consults to find double-byte lead bytes.
    s.CharSet = GetOEMCP() == 949 ? 2 : 1;
    SetMouseVisibleFlag(s.MouseVisibleFlag);
    s.EndState = 0;
    // A supplied window is left positioned and shown as the caller set it.
    if (s.UserWindowFlag) return 0;

    if (!s.HiddenWindowFlag) BringWindowToTop(s.MainWindow);
    // Serves messages for about 200 ms, sleeping 1 ms between rounds, so creation, activation and
    // paint messages are handled before FitWindowToScreen. The unsigned difference stays correct
    // across a wrap of the millisecond counter.
    const uint32_t start = TimingMilliCount();
    while (TimingMilliCount() - start < 200) {
        PumpMainMessages();
        TimingSleep(1);
    }
    if (!s.HiddenWindowFlag) FitWindowToScreen();
    s.CreatingWindowFlag = 0;
    return 0;
}

int TerminateWindow() {
    SystemState& s = g_SystemState;
    // Without a window (NoWindowFlag) start-up still raised the timer resolution and held off the
    // screen saver; both are undone here too.
    SetThreadExecutionState(ES_CONTINUOUS);
    // No window exists and none was meant to exist: start-up stopped before creation, or this is a
    // second call after MainWindow was cleared at the end. Only the timer resolution is undone.
    if (s.MainWindow == nullptr && s.NoWindowFlag == 0) {
        ReleaseTimerResolution();
        return 0;
    }
    if (s.NoWindowFlag) {
        s.QuitFlag = 1;
    } else {
        EnableImeForWindow(s.MainWindow);
        SetMouseVisibleFlag(1);
        if (s.KeyboardHook) UnhookWindowsHookEx(s.KeyboardHook);
        s.KeyboardHook = nullptr;
        DeleteMessageHookDll();
        SetWindowRegionFromFile(nullptr);
        SetMenuUse(0);
        CreateToolbarFromBitmap(nullptr, 0, -1);
        // A supplied window belongs to the caller, so it gets its own procedure back and is not
        // closed.
        if (s.UserWindowFlag) {
            if (s.UserWindowProc)
                SetWindowLongPtrA(s.MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.UserWindowProc));
            s.QuitFlag = 1;
        } else {
            // A shut-down from inside the key-input editor (a fatal exit there) finds the pump
            // guarded: it serves no message, so a posted close would never arrive and the loop
            // below would never end. The window procedure takes the close at once instead.
            const bool pumpGuarded = IsPumpGuarded() != 0;
            auto close = [&] {
                if (pumpGuarded) {
                    SendMessageA(s.MainWindow, WM_CLOSE, 0, 0);
                } else {
                    PostMessageA(s.MainWindow, WM_CLOSE, 0, 0);
                }
            };
            if (s.ClosePostedFlag == 0) {
                s.ClosePostedFlag = 1;
                close();
            } else if (s.QuitFlag == 0 && IsWindow(s.MainWindow)) {
                // The library's earlier close was refused (close box disabled while running), or
                // is still waiting in a queue that nothing serves; now EndState is 1 and the close
                // goes through, else the loop below would never end.
                close();
            }
            // Serves messages until the pump reports an end or WM_DESTROY sets QuitFlag. The class
            // is unregistered only after that, once the window is gone.
            while (PumpMainMessages() == 0 && s.QuitFlag == 0) {
            }
            UnregisterClassA(s.WindowClassName, s.Instance);
        }
        ReleaseAllKeyInputs();
        DisposeInactiveImage();
        ClearDroppedFiles();
    }
    ReleaseTimerResolution();
    // A null MainWindow makes a later call take the early return above.
    s.MainWindow = nullptr;
    return 0;
}

// ShowCursor keeps a display count; lowering it until it is negative hides the cursor however many
// times it was shown before.
static void HideCursorNow() {
    if (g_SystemState.CursorShownFlag == 0) {
        SetCursor(nullptr);
        while (ShowCursor(FALSE) >= 0) {
        }
    }
}

static void OnActivate(HWND window, WPARAM wParam) {
    SystemState& s = g_SystemState;
    // ActiveFlag is updated even while the window is being created; everything else waits until
    // creation is done.
    s.ActiveFlag = LOWORD(wParam) != 0 ? 1 : 0;
    if (s.CreatingWindowFlag) return;
    const bool fullScreen = s.WindowModeFlag == 0;
    if (s.ActiveFlag) {
        ArmImeReopen();
        RestoreAllSurface2D();
        RestoreAllSurface3DData();
        if (fullScreen && s.InitialisedFlag) {
            // In full screen the graphics system is rebuilt only when the activation does not come
            // with the window minimized.
            if (HIWORD(wParam) == 0) RestoreGraphicsSystem();
            ResumeAllMovies();
        } else if (s.RunWhileInactiveFlag == 0) {
            ResumeAllMovies();
        }
        ReacquireInputDevices();
    } else {
        // Losing activation in full screen after the display mode changed releases Direct3D, or
        // releases DirectDraw and minimises the window. If a DirectDraw object is still left and
        // nothing can restore graphics, the window is closed once instead of pausing.
        const bool changed = fullScreen && IsDisplayModeChanged();
        if (changed) {
            if (IsDirectDrawUsed()) {
                ReleaseDirect3DObject();
            } else {
                ReleaseDirectDrawObject();
                ShowWindow(window, SW_MINIMIZE);
            }
        }
        if (changed && GetDirectDrawObject() != nullptr) {
            if (!HasGraphRestoreCallback() && s.UserWindowFlag == 0) {
                AddLogText("復元関数が登録されていないため終了します\n");
                if (s.ClosePostedFlag == 0) {
                    s.ClosePostedFlag = 1;
                    PostMessageA(window, WM_CLOSE, 0, 0);
                }
                return;
            }
            PauseAllMovies();
        } else {
            if (s.RunWhileInactiveFlag == 0) PauseAllMovies();
            ReacquireInputDevices();
        }
        DrawInactiveImage(nullptr);
    }
    ApplyJoypadVibration();
    if (s.ActivateCallback) s.ActivateCallback(s.ActiveFlag, s.ActivateCallbackData);
    if (s.SystemKeysOffFlag) {
        // Below this version code, the system's screen-saver-running setting follows ActiveFlag in
        // place of the message hook.
        if (s.OsVersionCode < 0x104) {
            SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, s.ActiveFlag, nullptr, 0);
        } else if (s.ActiveFlag) {
            InstallMessageHook(window);
        } else {
            RemoveMessageHook();
        }
    }
}

static void OnPaint(HWND window) {
    SystemState& s = g_SystemState;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // Only window mode paints. In full screen BeginPaint and EndPaint merely validate the area.
    if (s.WindowModeFlag == 1) {
        s.PaintingFlag = 1;
        if (s.ActiveFlag == 0 && s.InactiveImageGraph > 0 && s.RunWhileInactiveFlag == 0) {
            DrawInactiveImage(dc);
        } else if (s.InitialisedFlag || s.WindowRegion) {
            // The back screen is copied to the dirty rectangle with the vsync wait turned off, so
            // a paint never blocks on the display; the caller's wait setting is restored
            // afterwards.
            if (GetDrawTarget() == -2) {
                const int wait = GetWaitVSync();
                SetWaitVSync(0);
                CopyBackScreenToWindow(&ps.rcPaint);
                SetWaitVSync(wait);
            }
        } else {
            // Before initialisation the area is filled with the configured background colour, or
            // black. The temporary brush is deleted once used.
            HBRUSH brush = nullptr;
            if (s.BackgroundColorFlag)
                brush = CreateSolidBrush(RGB(s.BackgroundRed, s.BackgroundGreen, s.BackgroundBlue));
            FillRect(dc, &ps.rcPaint, brush ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (brush) DeleteObject(brush);
        }
        s.PaintingFlag = 0;
    }
    EndPaint(window, &ps);
}

static void PostCloseOnce(HWND window) {
    // ClosePostedFlag keeps a second WM_CLOSE from being queued while one is pending.
    if (g_SystemState.ClosePostedFlag == 0) {
        g_SystemState.ClosePostedFlag = 1;
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

static void OnDisplayChange(HWND window, WPARAM wParam, LPARAM lParam) {
    SystemState& s = g_SystemState;
    const int depth = static_cast<int>(wParam);
    const int width = LOWORD(lParam), height = HIWORD(lParam);
    int sw = 0, sh = 0, sd = 0;
    GetScreenSizeDepth(&sw, &sh, &sd);
    // Changes during the library's own mode switch, in full screen, or to the mode already in use
    // only set DisplayChangedFlag.
    if (s.ModeChangingFlag || s.WindowModeFlag == 0 || (depth == sd && width == sw && height == sh)) {
        s.DisplayChangedFlag = 1;
        return;
    }
    // Window mode carries on only if a restore function exists, the new depth is not 24, the depth
    // is unchanged or not 8, and the screen is at least as large. For example, an 800x600 16-bit
    // game moved to 1280x1024 at 32 bits is restored; a switch to 24 bits closes the window.
    if (HasGraphRestoreCallback() && depth != 24 && (depth == sd || depth != 8) && width >= sw && height >= sh) {
        ReleaseDirectShowMovies();
        ReadScreenColorFormat();
        RestoreGraphicsSystem();
        ResumeAllMovies();
        s.DisplayChangedFlag = 1;
        return;
    }
    AddLogText("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
    AddLogText("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
    PostCloseOnce(window);
}

static void OnSizing(HWND window, WPARAM edge, RECT* proposed) {
    SystemState& s = g_SystemState;
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    // Frame size is the outer size minus the client size. AdjustSizingRect may rewrite the
    // proposed rectangle, and it returns the scale that WindowScale keeps.
    const int frameW = (w.right - w.left) - (c.right - c.left);
    const int frameH = (w.bottom - w.top) - (c.bottom - c.top);
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    const int clamp = s.SizeClampFlag || s.FixedClientSizeFlag;
    s.WindowScale = AdjustSizingRect(static_cast<int>(edge), proposed, frameW, frameH, sw, sh, clamp, GetWindowScale());
}

static void OnDropFiles(HDROP drop) {
    SystemState& s = g_SystemState;
    // Index 0xFFFFFFFF asks for the file count. Files past kDroppedFileMax, or after a failed
    // allocation, are skipped, but DragFinish still releases the drop handle.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && s.DroppedFileCount < kDroppedFileMax; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        char* path = static_cast<char*>(LibraryAlloc(static_cast<int>(length + 1)));
        if (path == nullptr) break;
        DragQueryFileA(drop, i, path, length + 1);
        path[length] = '\0';
        s.DroppedFiles[s.DroppedFileCount++] = path;
    }
    DragFinish(drop);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SystemState& s = g_SystemState;
    const bool supplied = s.UserWindowFlag == 1 && s.UserWindowProc != nullptr;
    LRESULT userResult = 0;
    // A supplied window's own procedure sees each message first. Its result is returned unless a
    // case below returns its own value; the message hook sees every message as well.
    if (supplied) userResult = CallWindowProcA(s.UserWindowProc, window, message, wParam, lParam);
    if (s.WindowMessageHook) s.WindowMessageHook(window, message, wParam, lParam);

    switch (message) {
    case WM_CREATE:
        if (s.WindowRegion) {
            // A copy is handed over because SetWindowRgn gives the region to the system, while the
            // library keeps s.WindowRegion for itself.
            HRGN copy = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(copy, s.WindowRegion, nullptr, RGN_COPY);
            SetWindowRgn(window, copy, FALSE);
        }
        break;
    case WM_DESTROY:
        if (s.UserWindowFlag == 0) {
            AddLogText("ウインドウが破棄されようとしています\n");
            AddLogText("ソフトを終了する準備が整いました\n");
            if (s.NoQuitMessageFlag == 0) PostQuitMessage(0);
            s.QuitFlag = 1;
        }
        break;
    case WM_MOVE:
        if (s.WindowModeFlag == 1 && s.ModeChangingFlag == 0) OnWindowMoved(lParam);
        break;
    case WM_SIZE:
        // Any size change except maximising refits the window. Maximising in window mode, with
        // Alt+Enter switching on, becomes a mode-change request instead. The toolbar gets the same
        // WM_SIZE.
        if (wParam != SIZE_MAXIMIZED)
            FitWindowToScreen();
        else if (s.AltEnterChangeFlag && !s.ModeChangingFlag && !s.CreatingWindowFlag && s.WindowModeFlag == 1)
            s.ModeChangeRequestFlag = 1;
        if (s.Toolbar.ToolbarFlag && s.Toolbar.Window) SendMessageA(s.Toolbar.Window, WM_SIZE, wParam, lParam);
        break;
    case WM_ACTIVATEAPP:
        // Only loss of application activation is handled here; gaining activation arrives through
        // WM_ACTIVATE.
        if (wParam != 0) break;
        [[fallthrough]];
    case WM_ACTIVATE:
        OnActivate(window, wParam);
        break;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_CLOSE:
        if (s.UserWindowFlag == 0) {
            AddLogText("ウインドウを閉じようとしています\n");
            // With the close box disabled, only EndState 1 (set during shut-down) destroys the
            // window. EndState 0 becomes 4 either way, and returning 0 keeps DefWindowProc from
            // destroying it.
            if (!(s.CloseDisabledFlag && s.EndState != 1)) DestroyWindow(window);
            if (s.EndState == 0) s.EndState = 4;
            return 0;
        }
        break;
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        HideCursorNow();
        break;
    case WM_DISPLAYCHANGE:
        OnDisplayChange(window, wParam, lParam);
        break;
    case WM_KEYDOWN:
        // Control keys are queued only while the character buffer has room; a negative code means
        // the key gives no character.
        if (!IsInputCharBufferFull()) {
            const int code = KeyDownControlCode(static_cast<int>(wParam));
            if (code >= 0) PushInputChar(code);
        }
        break;
    case WM_CHAR: {
        const int code = CharMessageCode(static_cast<int>(wParam));
        if (code >= 0) PushTypedChar(code);
        break;
    }
    case WM_SYSCHAR:
        // Alt+Enter arrives as WM_SYSCHAR with a carriage return; returning 0 keeps default
        // handling from seeing it.
        if (wParam == '\r' && s.AltEnterChangeFlag) {
            s.ModeChangeRequestFlag = 1;
            return 0;
        }
        break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
        return ImeWindowProc(window, message, wParam, lParam);
    case WM_COMMAND:
        OnMenuCommand(LOWORD(wParam));
        break;
    case WM_SYSCOMMAND:
        // With system keys off, keyboard activation of the menu is swallowed. Returning 1 for
        // monitor-power and screen-saver commands refuses them while this window gets them.
        if ((wParam & 0xFFF0) == SC_KEYMENU && s.SystemKeysOffFlag) return 0;
        if ((wParam & 0xFFF0) == SC_MONITORPOWER || (wParam & 0xFFF0) == SC_SCREENSAVE) return 1;
        break;
    case WM_SIZING:
        if (s.WindowModeFlag == 1 && s.UserWindowFlag == 0) {
            OnSizing(window, wParam, reinterpret_cast<RECT*>(lParam));
            // TRUE tells the system the proposed rectangle may have been changed.
            return TRUE;
        }
        break;
    case WM_MOVING:
        // In full screen the proposed rectangle is reset to the current one, so the window cannot
        // be dragged.
        if (s.WindowModeFlag == 0) GetWindowRect(window, reinterpret_cast<RECT*>(lParam));
        break;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case MM_MCINOTIFY:
        OnMciNotifyMessage(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        break;
    case kMsgF10KeyNotify:
        if (wParam == 1) SetF10KeyFlag(); else ClearF10KeyFlag();
        break;
    case kMsgKeyNotify:
        if (wParam == 1) SetKeyNotifyFlag(); else ClearKeyNotifyFlag();
        break;
    case kMsgSocketEvent:
        return OnSocketEvent(window, message, wParam, lParam);
    default:
        break;
    }
    if (supplied) return userResult;
    return DefWindowProcA(window, message, wParam, lParam);
}
