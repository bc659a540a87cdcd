// Keyboard, mouse and joypad devices and the queries over them; see input.h. Every device and
// system call goes through g_InputPlatform.
#include "input/input.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/strutil.h"
#include "input/input_tables.h"

// StartInputSystem zeroes it whole except JoystickRoadFlag, which is kept so a choice of the
// joystick road lasts across restarts.
InputState g_InputState;

namespace {

// Entries of the keyboard's buffer property.
constexpr int kKeyboardBufferSize = 100;
// Pad axes are reported in -1000..1000; GetPadInputBits only tests the sign.
constexpr int32_t kPadRange = 1000;
constexpr int32_t kPadDeadZone = 2500;
constexpr int kVibrationFullPower = 10000;
// The sine effect plays only when VibrationPower is above this; at the full power of 10000 both
// effects play, at 5000 only the constant force does.
constexpr int kSinePowerThreshold = 5000;
// Three 4-byte axes take 12 bytes, so the eight button bytes start at offset 12.
constexpr uint32_t kMouseStateSize = 20;  // x, y, z and eight button bytes
constexpr int kMouseButtonOffset = 12;
// Buttons 0..23 become bits 4..27 of GetPadInputBits.
constexpr int kPadButtonBits = 24;
constexpr uint8_t kVkLeftButton = 0x01, kVkRightButton = 0x02, kVkMiddleButton = 0x04;

// The joystick road stores a non-null sentinel here, so started holds on both roads, and the two
// are told apart by comparing the pointer.
bool IsStarted() { return g_InputState.DirectInput != nullptr; }
bool IsJoystickRoad() { return g_InputState.DirectInput == JoystickRoadInterface(); }
int DirectInputVersion() { return g_InputState.DirectInput8Flag ? 8 : 7; }
// The high bit marks a held key or button, as in both the device and the window key-state arrays.
bool IsHeld(uint8_t state) { return (state & 0x80) != 0; }
// A polled-device result is accepted the same as success.
bool IsNotificationAccepted(long result) { return result == kInputOk || result == kInputPolledDevice; }

// The pointer is nulled after release, so repeated release paths skip it.
void ReleaseObject(void*& object) {
    if (object) g_InputPlatform.Release(object);
    object = nullptr;
}

void CloseEventHandle(void*& event) {
    if (event) g_InputPlatform.CloseEvent(event);
    event = nullptr;
}

// Copies the held state of the virtual keys of the table's first part, or of both parts, into the
// key array by their DIK codes.
void CopyVirtualKeyState(const uint8_t* virtualKeys, bool bothParts) {
    // The table ends at kVkTableEnd, and a separator splits the first part from the rest. Without
    // bothParts the copy stops at the separator, so only first-part entries overwrite Keys.
    for (const VkDikPair* pair = VkToDikTable; pair->VirtualKey != kVkTableEnd; ++pair) {
        if (pair->VirtualKey == kVkTableSeparator) {
            if (!bothParts) break;
            continue;
        }
        g_InputState.Keys[pair->Dik] = virtualKeys[pair->VirtualKey];
    }
}

// Releases the pads, the keyboard, the mouse and the DirectInput object.
void ReleaseDirectInputObjects() {
    // Pads go first, and each device is unacquired before it is released.
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    ReleaseJoypads();
    if (s.Keyboard) {
        p.Unacquire(s.Keyboard);
        ReleaseObject(s.Keyboard);
    }
    CloseEventHandle(s.KeyboardEvent);
    if (s.Mouse) {
        p.Unacquire(s.Mouse);
        ReleaseObject(s.Mouse);
    }
    ReleaseObject(s.DirectInput);
}

// A mouse or keyboard step failed: nothing of DirectInput is kept and the program ends.
int FailDevice(const char* text) {
    // Everything of DirectInput is released before FatalExit, and -1 is returned in case that call
    // comes back.
    ReleaseDirectInputObjects();
    g_InputPlatform.FatalExit(text);
    return -1;
}

// Creates and initialises the DirectInput object of one version, logging each step; null when
// that version cannot be had.
void* OpenDirectInput(int version) {
    const InputPlatform& p = g_InputPlatform;
    void* object = nullptr;
    // Version 7 and version 8 log differently; only version 7 indents the initialisation lines.
    AddLogText(version == 7 ? "DirectInput7 の取得中... " : "DirectInput8 の取得を試みます...");
    const long created = p.CreateDirectInput(version, &object);
    if (created != kInputOk || object == nullptr) {
        if (version == 7) {
            AddLogText("取得に失敗。\n");
            AddLogTextF("エラーコード 0x%x\n", static_cast<unsigned>(created));
        } else {
            AddLogText("取得に失敗。");
        }
        return nullptr;
    }
    AddLogText("成功\n");
    if (version == 7) PushLogIndent();
    AddLogText("引き続き初期化処理... ");
    const bool ready = p.InitializeDirectInput(object, version) == kInputOk;
    AddLogText(ready ? "初期化成功\n" : "初期化に失敗。");
    if (version == 7) PopLogIndent();
    // ReleaseObject nulls object, so a failed initialisation returns null like a failed creation.
    if (!ready) ReleaseObject(object);
    return object;
}

// Creates the system mouse or keyboard with its data format and a non-exclusive background level.
// Returns 0, or the result of FailDevice.
int OpenSystemDevice(int kind, void** device, const char* createText, const char* formatText, const char* levelText) {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    // device points at s.Mouse or s.Keyboard, so FailDevice's release covers a device created here
    // that then fails its format or level.
    if (p.CreateDevice(s.DirectInput, DirectInputVersion(), kind, nullptr, device) != kInputOk || *device == nullptr) {
        *device = nullptr;
        return FailDevice(createText);
    }
    const int format = kind == INPUT_DEVICE_MOUSE ? INPUT_FORMAT_MOUSE2 : INPUT_FORMAT_KEYBOARD;
    if (p.SetDataFormat(*device, format) != kInputOk) return FailDevice(formatText);
    if (p.SetCooperativeLevel(*device, p.MainWindow(), kCoopNonExclusiveBackground) != kInputOk)
        return FailDevice(levelText);
    return 0;
}

// Keyboard set-up on DirectInput: 0, 1 when its change notification failed, -1 after a fatal step.
int OpenKeyboard() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    AddLogText("キーボードデバイスの初期化... ");
    if (OpenSystemDevice(INPUT_DEVICE_KEYBOARD, &s.Keyboard, "キーボードデバイスの取得に失敗しました",
                         "キーボードデバイスのデータ形式の設定に失敗しました",
                         "キーボードデバイスの協調レベルの設定に失敗しました") != 0)
        return -1;
    // A failed buffer size is only logged; set-up goes on.
    if (p.SetProperty(s.Keyboard, INPUT_PROP_BUFFERSIZE, 0, kKeyboardBufferSize, 0) != kInputOk)
        AddLogText("キーボードのプロパティ設定に失敗しました\n");
    s.KeyboardEvent = p.NewEvent();
    // On failure the keyboard stays created but unacquired and 1 is returned; the indent pushed in
    // StartInputSystem is popped here because the caller returns at once.
    if (!IsNotificationAccepted(p.SetEventNotification(s.Keyboard, s.KeyboardEvent))) {
        AddLogText("キーボードイベントのセットアップが失敗しました\n");
        PopLogIndent();
        return 1;
    }
    // Acquire is tried a second time before the failure counts as fatal.
    if (p.Acquire(s.Keyboard) != kInputOk && p.Acquire(s.Keyboard) != kInputOk)
        return FailDevice("キーボードデバイスの取得に失敗しました");
    AddLogText("初期化成功\n");
    s.KeyboardRefreshTime = p.TimeGetTime();
    return 0;
}

// DirectInput road, from the object on: pads, mouse and keyboard. 0, 1 or -1 as OpenKeyboard.
int OpenDirectInputDevices() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    // The window is brought to the top and its messages pumped before the pads are set up.
    p.BringMainWindowToTop();
    p.PumpMessages();
    SetupJoypads();
    AddLogText("マウスデバイスの初期化... ");
    if (OpenSystemDevice(INPUT_DEVICE_MOUSE, &s.Mouse, "マウスデバイスの取得に失敗しました",
                         "マウスデバイスのデータ形式の設定に失敗しました",
                         "マウスデバイスの協調レベルの設定に失敗しました") != 0)
        return -1;
    AddLogText("初期化成功\n");
    s.KeyboardRefreshTime = p.TimeGetTime();
    const int keyboard = OpenKeyboard();
    // A 1 or -1 goes straight back to StartInputSystem, which then returns without writing the
    // default pad key map.
    if (keyboard != 0) return keyboard;
    PopLogIndent();
    AddLogText("DirectInput 関連の初期化は正常に終了しました\n");
    return 0;
}

// Joystick road: the multimedia joystick ids that answer, then every id is polled.
void StartJoystickRoad() {
    InputState& s = g_InputState;
    PushLogIndent();
    int found = 0;
    // Counts consecutive ids from 0 that answer; the first id that fails ends the count, and the
    // count only goes to the log.
    while (found < kPadMax) {
        int hasZAndR = 0;
        if (g_InputPlatform.JoyGetCaps(static_cast<unsigned>(found), &hasZAndR) != kJoyNoError) break;
        s.Pads[found].HasZAndR = hasZAndR ? 1 : 0;
        ++found;
    }
    AddLogTextF("パッドの数は %d 個です\n", found);
    PopLogIndent();
    s.DirectInput = JoystickRoadInterface();
    AddLogText("入力関連の初期化をしました\n");
    // Every id up to kPadMax is polled later, whether it answered here or not.
    s.PadCount = kPadMax;
}

// Queries start input on first use, but report nothing on that call; once the window is closing
// they do not start it again. True when the query may go on.
bool EnsureStarted() {
    // Blocks while the window is inactive before anything else.
    g_InputPlatform.WaitWhileInactive();
    if (IsStarted()) return true;
    if (!g_InputPlatform.IsClosing()) StartInputSystem();
    // The call that starts input reports false, so the first query after start-up returns 0.
    return false;
}

void ApplyEffect(void* effect, int wanted, int* playing) {
    // Acts only when the wanted state differs from *playing; a null effect is left alone and its
    // flag is not touched.
    if (effect == nullptr || *playing == wanted) return;
    if (wanted) {
        g_InputPlatform.StartEffect(effect, 1);
    } else {
        g_InputPlatform.StopEffect(effect);
    }
    *playing = wanted;
}

}  // namespace

// The sentinel for the joystick road. EndInputSystem clears it instead of releasing it.
void* JoystickRoadInterface() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

int StartInputSystem() {
    InputState& s = g_InputState;
    if (IsStarted()) return 0;
    const int joystickRoad = s.JoystickRoadFlag;
    MemFill(&s, 0, sizeof s);
    s.JoystickRoadFlag = joystickRoad;
    // Version 7 is tried first and version 8 only when 7 fails; DirectInput8Flag records which one
    // is held.
    if (!joystickRoad) {
        AddLogText("DirectInput関係初期化処理\n");
        PushLogIndent();
        s.DirectInput = OpenDirectInput(7);
        if (s.DirectInput == nullptr) {
            s.DirectInput = OpenDirectInput(8);
            s.DirectInput8Flag = s.DirectInput != nullptr ? 1 : 0;
        }
        if (s.DirectInput != nullptr) {
            const int result = OpenDirectInputDevices();
            if (result != 0) return result;
            WriteDefaultPadKeyMap(s.PadKeyMap);
            return 0;
        }
        AddLogText("DirectInput を使用しません。\n");
        PopLogIndent();
        // Neither version could be had, so the joystick road is used from now on and later starts
        // go straight to it.
        s.JoystickRoadFlag = 1;
    }
    StartJoystickRoad();
    WriteDefaultPadKeyMap(s.PadKeyMap);
    return 0;
}

int EndInputSystem() {
    InputState& s = g_InputState;
    if (!IsStarted()) return 0;
    // On the joystick road the pads hold no devices; clearing the sentinel is enough to mark input
    // as ended.
    if (IsJoystickRoad()) {
        ReleaseJoypads();
        s.DirectInput = nullptr;
        AddLogText("入力関連の終了処理... 完了\n");
        return 0;
    }
    ReleaseDirectInputObjects();
    AddLogText("DirectInput 関連の終了処理... 完了\n");
    return 0;
}

int SetupJoypads() {
    InputState& s = g_InputState;
    // Returns -1 when input has not started or runs on the joystick road, where there is nothing
    // to enumerate. Existing pads are released first, so the pads are rebuilt from scratch.
    if (!IsStarted() || IsJoystickRoad()) return -1;
    ReleaseJoypads();
    AddLogText("ジョイパッドの初期化... \n");
    g_InputPlatform.EnumGameControllers(s.DirectInput, DirectInputVersion(), AddJoypadDevice, nullptr);
    AddLogText("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

void ReleaseJoypads() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    const int count = s.PadCount < kPadMax ? s.PadCount : kPadMax;
    for (int i = 0; i < count; ++i) {
        JoypadData& pad = s.Pads[i];
        if (pad.Device) {
            p.Unacquire(pad.Device);
            p.SetEventNotification(pad.Device, nullptr);
        }
        if (pad.ConstantForceEffect) p.StopEffect(pad.ConstantForceEffect);
        ReleaseObject(pad.ConstantForceEffect);
        if (pad.SineEffect) p.StopEffect(pad.SineEffect);
        ReleaseObject(pad.SineEffect);
        ReleaseObject(pad.Device);
        CloseEventHandle(pad.Event);
        MemFill(&pad, 0, sizeof pad);
    }
    s.PadCount = 0;
}

// Enumeration callback: 1 asks for the next device and 0 stops. Failed devices also return 1, so
// one bad device does not end the search.
int AddJoypadDevice(const void* instanceGuid, void* /*context*/) {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    if (s.PadCount >= kPadMax) return 0;
    AddLogText("入力装置を見つけました\n");
    // Built in a local record and copied into s.Pads only once every required step succeeds, so a
    // failed device never takes a slot.
    JoypadData pad;
    MemFill(&pad, 0, sizeof pad);
    if (p.CreateDevice(s.DirectInput, DirectInputVersion(), INPUT_DEVICE_INSTANCE, instanceGuid, &pad.Device) !=
            kInputOk ||
        pad.Device == nullptr) {
        AddLogText("入力装置の取得に失敗しました\n");
        return 1;
    }
    p.GetDeviceNames(pad.Device, pad.InstanceName, pad.ProductName);
    pad.InstanceName[sizeof pad.InstanceName - 1] = '\0';
    pad.ProductName[sizeof pad.ProductName - 1] = '\0';
    PushLogIndent();
    AddLogTextF("デバイスの登録名:%s", pad.InstanceName);
    AddLogTextF("デバイスの製品登録名:%s", pad.ProductName);
    PopLogIndent();

    // The X and Y range and dead zone are required; the Z and Rz settings, the effects and the
    // final Acquire may fail without dropping the pad.
    const char* failure = nullptr;
    if (p.SetDataFormat(pad.Device, INPUT_FORMAT_JOYSTICK) != kInputOk) {
        failure = "ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n";
    } else if (p.SetCooperativeLevel(pad.Device, p.MainWindow(), kCoopExclusiveForeground) != kInputOk) {
        failure = "ジョイパッドデバイスの協調レベルの設定に失敗しました\n";
    } else if (p.SetProperty(pad.Device, INPUT_PROP_RANGE, kJoyOffsetX, -kPadRange, kPadRange) != kInputOk) {
        failure = "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n";
    } else if (p.SetProperty(pad.Device, INPUT_PROP_RANGE, kJoyOffsetY, -kPadRange, kPadRange) != kInputOk) {
        failure = "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n";
    } else {
        // Not every pad has these axes.
        p.SetProperty(pad.Device, INPUT_PROP_RANGE, kJoyOffsetZ, -kPadRange, kPadRange);
        p.SetProperty(pad.Device, INPUT_PROP_RANGE, kJoyOffsetRz, -kPadRange, kPadRange);
        if (p.SetProperty(pad.Device, INPUT_PROP_DEADZONE, kJoyOffsetX, kPadDeadZone, 0) != kInputOk) {
            failure = "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n";
        } else if (p.SetProperty(pad.Device, INPUT_PROP_DEADZONE, kJoyOffsetY, kPadDeadZone, 0) != kInputOk) {
            failure = "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n";
        } else {
            p.SetProperty(pad.Device, INPUT_PROP_DEADZONE, kJoyOffsetZ, kPadDeadZone, 0);
            p.SetProperty(pad.Device, INPUT_PROP_DEADZONE, kJoyOffsetRz, kPadDeadZone, 0);
        }
    }
    if (failure) {
        ReleaseObject(pad.Device);
        AddLogText(failure);
        return 1;
    }

    if (p.CreateEffect(pad.Device, INPUT_EFFECT_SINE, &pad.SineEffect) != kInputOk) pad.SineEffect = nullptr;
    if (p.CreateEffect(pad.Device, INPUT_EFFECT_CONSTANT, &pad.ConstantForceEffect) != kInputOk) {
        pad.ConstantForceEffect = nullptr;
        AddLogText("周期的エフェクトの作成に失敗しました。\n");
    }
    pad.VibrationOn = 0;
    pad.VibrationPower = kVibrationFullPower;
    pad.Event = p.NewEvent();
    if (!IsNotificationAccepted(p.SetEventNotification(pad.Device, pad.Event))) {
        ReleaseObject(pad.ConstantForceEffect);
        ReleaseObject(pad.SineEffect);
        ReleaseObject(pad.Device);
        CloseEventHandle(pad.Event);
        AddLogText("ジョイパッドイベントのセットアップが失敗しました\n");
        return 1;
    }
    p.Acquire(pad.Device);
    MemFill(&pad.State, 0, sizeof pad.State);
    s.Pads[s.PadCount++] = pad;
    AddLogText("ジョイパッドの追加は正常に終了しました\n");
    // Returns 0 once the table is full, so enumeration ends there.
    return s.PadCount < kPadMax ? 1 : 0;
}

int UpdateJoypadState(int padIndex) {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    // padIndex is 0-based, unlike the 1-based pad numbers that GetPadInputBits takes.
    if (padIndex < 0 || padIndex >= kPadMax) return -1;
    JoypadData& pad = s.Pads[padIndex];
    if (IsJoystickRoad()) {
        const uint32_t now = p.TimeGetTime();
        // On the joystick road a pad is read at most once per TimeGetTime tick.
        if (now == pad.LastRefreshTime) return 0;
        pad.LastRefreshTime = now;
        JoyPosition position{};
        // Zeroed before the read, so an id that does not answer reads as centred with no buttons.
        MemFill(&pad.State, 0, sizeof pad.State);
        if (p.JoyGetPos(static_cast<unsigned>(padIndex), &position) != kJoyNoError) return 0;
        pad.State.X = JoystickAxisValue(position.X);
        pad.State.Y = JoystickAxisValue(position.Y);
        if (pad.HasZAndR) {
            pad.State.Z = JoystickAxisValue(position.Z);
            pad.State.Rz = JoystickAxisValue(position.R);
        }
        for (int i = 0; i < kPadButtonBits; ++i) pad.State.Buttons[i] = (position.Buttons >> i) & 1 ? 0x80 : 0;
        return 0;
    }
    if (pad.Device == nullptr) return -1;
    const uint32_t now = p.TimeGetTime();
    const bool changed = pad.Event != nullptr && p.IsEventSet(pad.Event);
    // The device is read again when the tick has moved or its event was signalled.
    if (now == pad.LastRefreshTime && !changed) return 0;
    pad.LastRefreshTime = now;
    void* device = pad.Device;
    JoyState state;
    p.Poll(device);
    long result = p.GetDeviceState(device, sizeof state, &state);
    // After a failed read the device is acquired again and read once more. If both reads fail,
    // State keeps its last good value.
    if (result != kInputOk) {
        // Pumping may end input (a graphics restore does): then the pad record is gone.
        if (p.PumpMessages() != 0 || !IsStarted()) return -1;
        if (p.Acquire(device) == kInputOk) {
            if (p.PumpMessages() != 0 || !IsStarted()) return -1;
            result = p.GetDeviceState(device, sizeof state, &state);
        }
    }
    if (result == kInputOk) pad.State = state;
    // The event is reset only when it was found set, so a change signalled after the check is not
    // lost.
    if (changed) p.ResetEvent(pad.Event);
    return 0;
}

// Returns 1 when Keys was refreshed and 0 when it was not, whether because of the time check,
// pumping that ended input, or a failed read.
int RefreshKeyboardState() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    if (!IsStarted()) return 0;
    uint8_t virtualKeys[256];
    if (IsJoystickRoad()) {
        const uint32_t now = p.TimeGetTime();
        if (now == s.KeyboardRefreshTime) return 0;
        if (p.PumpMessages() != 0 || !IsStarted()) return 0;
        // On this road the time is stored before the read; on the device road it is stored after a
        // successful read.
        s.KeyboardRefreshTime = now;
        MemFill(virtualKeys, 0, sizeof virtualKeys);
        p.GetKeyboardState(virtualKeys);
        MemFill(s.Keys, 0, sizeof s.Keys);
        // The window key state is the only source here, so both parts of the table are copied.
        CopyVirtualKeyState(virtualKeys, true);
        return 1;
    }
    if (s.Keyboard == nullptr) return 0;
    const bool changed = s.KeyboardEvent != nullptr && p.IsEventSet(s.KeyboardEvent);
    if (p.TimeGetTime() == s.KeyboardRefreshTime && !changed) return 0;
    if (p.PumpMessages() != 0 || !IsStarted() || s.Keyboard == nullptr) return 0;
    uint8_t keys[256];
    if (p.GetDeviceState(s.Keyboard, sizeof keys, keys) != kInputOk) {
        p.Acquire(s.Keyboard);
        if (p.GetDeviceState(s.Keyboard, sizeof keys, keys) != kInputOk) return 0;
    }
    MemCopy(s.Keys, keys, sizeof keys);
    s.KeyboardRefreshTime = p.TimeGetTime();
    if (changed) p.ResetEvent(s.KeyboardEvent);
    if (p.IsWindowThread()) {
        // The typing keys follow the window's own key state, which matches the characters it gets.
        MemFill(virtualKeys, 0, sizeof virtualKeys);
        if (p.GetKeyboardState(virtualKeys)) CopyVirtualKeyState(virtualKeys, false);
    }
    return 1;
}

// Keys are refreshed before the range check, so even an out-of-range code triggers a refresh.
int IsKeyDown(int dikCode) {
    if (!EnsureStarted()) return 0;
    RefreshKeyboardState();
    if (dikCode < 0 || dikCode > 255) return 0;
    return IsHeld(g_InputState.Keys[dikCode]) ? 1 : 0;
}

void AnyInputHook() {}

int GetAnyInput(int flags) {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    if (!EnsureStarted()) return 0;
    if (flags & kAnyInputKeyboard) {
        RefreshKeyboardState();
        // Returns the first held DIK code from 1 upward, so the lowest code wins when several keys
        // are down.
        for (int code = 1; code < 256; ++code) {
            // Lock keys stay down as toggles on some keyboards: they are no input.
            if (code == DIK_CODE_CAPITAL || code == DIK_CODE_KANA || code == DIK_CODE_KANJI) continue;
            if (IsHeld(s.Keys[code])) return code;
        }
        AnyInputHook();
        // The F10 flag is reported as a held F10 key.
        if (s.F10Flag) return DIK_CODE_F10;
    }
    if (flags & kAnyInputPads) {
        // Pads are numbered from 1 and read without the key map; any bit gives -1.
        for (int pad = 1; pad <= s.PadCount; ++pad) {
            if (GetPadInputBits(pad) != 0) return -1;
        }
    }
    if (flags & kAnyInputMouse) {
        int x = 0, y = 0, width = 0, height = 0;
        p.MouseClientPoint(&x, &y);
        p.ClientSize(&width, &height);
        // Counts only while the cursor lies inside the client area (edges included), the window is
        // active and a button is down.
        if (x >= 0 && y >= 0 && p.IsActive() && x <= width && y <= height && GetMouseButtons() != 0) return -1;
    }
    return 0;
}

// Reads the device on each call, not the cached Keys. The DirectInput mouse gives buttons 0..7 as
// bits 0..7; without it, left, right and middle come from the window key state as 1, 2 and 4.
int GetMouseButtons() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    int bits = 0;
    if (s.Mouse) {
        uint8_t state[kMouseStateSize];
        if (p.GetDeviceState(s.Mouse, sizeof state, state) != kInputOk) {
            p.Acquire(s.Mouse);
            if (p.GetDeviceState(s.Mouse, sizeof state, state) != kInputOk) return 0;
        }
        for (int i = 0; i < 8; ++i) {
            if (IsHeld(state[kMouseButtonOffset + i])) bits |= 1 << i;
        }
        return bits;
    }
    uint8_t virtualKeys[256];
    MemFill(virtualKeys, 0, sizeof virtualKeys);
    if (!p.GetKeyboardState(virtualKeys)) return 0;
    if (IsHeld(virtualKeys[kVkLeftButton])) bits |= 1;
    if (IsHeld(virtualKeys[kVkRightButton])) bits |= 2;
    if (IsHeld(virtualKeys[kVkMiddleButton])) bits |= 4;
    return bits;
}

// input is a 1-based pad number, optionally ORed with kPadKeyMapFlag; pad number 0 gives pad -1,
// which reads no device but uses key map 0.
int GetPadInputBits(int input) {
    InputState& s = g_InputState;
    const bool withKeys = (input & kPadKeyMapFlag) != 0;
    const int pad = (input & ~kPadKeyMapFlag) - 1;
    if (!EnsureStarted()) return 0;
    // An unknown pad returns 0 only when pads exist and the key map is not asked for; otherwise it
    // goes on and may still report mapped keys.
    if ((pad < -1 || pad >= s.PadCount) && s.PadCount != 0 && !withKeys) return 0;
    // The pad and key-map tables hold sixteen pads.
    if (pad >= kPadMax) return 0;
    int bits = 0;
    // Only a pad that is there is read: a pad number past the count names no device.
    if (pad >= 0 && pad < s.PadCount) {
        UpdateJoypadState(pad);
        const JoyState& state = s.Pads[pad].State;
        // X below zero sets 0x2 and above zero 0x4; Y below zero sets 0x8 and above zero 0x1.
        // Button i sets bit i + 4, so button 0 gives 0x10.
        if (state.X < 0) bits |= 0x2;
        if (state.X > 0) bits |= 0x4;
        if (state.Y < 0) bits |= 0x8;
        if (state.Y > 0) bits |= 0x1;
        for (int i = 0; i < kPadButtonBits; ++i) {
            if (IsHeld(state.Buttons[i])) bits |= 1 << (i + 4);
        }
    }
    if (withKeys) {
        RefreshKeyboardState();
        const int (*map)[kPadKeyCodes] = s.PadKeyMap[pad < 0 ? 0 : pad];
        // A bit is set when any of its kPadKeyCodes codes is held; codes outside 0..255, such as
        // negative entries, are skipped.
        for (int bit = 0; bit < kPadBitCount; ++bit) {
            for (int i = 0; i < kPadKeyCodes; ++i) {
                const int code = map[bit][i];
                if (code >= 0 && code < 256 && IsHeld(s.Keys[code])) {
                    bits |= static_cast<int>(1u << bit);
                    break;
                }
            }
        }
    }
    return bits;
}

int ReacquireInputDevices() {
    InputState& s = g_InputState;
    const InputPlatform& p = g_InputPlatform;
    if (!IsStarted() || IsJoystickRoad()) return 0;
    // Pads use exclusive foreground while the window is active and non-exclusive background
    // otherwise. Each pad is unacquired before its level changes. The keyboard is only reacquired
    // and keeps its level, and the mouse is left alone.
    const uint32_t level = p.IsActive() ? kCoopExclusiveForeground : kCoopNonExclusiveBackground;
    for (int i = 0; i < s.PadCount && i < kPadMax; ++i) {
        void* device = s.Pads[i].Device;
        if (device == nullptr) continue;
        p.Unacquire(device);
        p.SetCooperativeLevel(device, p.MainWindow(), level);
        p.Acquire(device);
    }
    if (s.Keyboard) {
        p.Unacquire(s.Keyboard);
        p.Acquire(s.Keyboard);
    }
    return 0;
}

int SetF10KeyFlag() {
    g_InputState.F10Flag = 1;
    return 0;
}
int ClearF10KeyFlag() {
    g_InputState.F10Flag = 0;
    return 0;
}
int SetKeyNotifyFlag() {
    g_InputState.KeyNotifyFlag = 1;
    return 0;
}
int ClearKeyNotifyFlag() {
    g_InputState.KeyNotifyFlag = 0;
    return 0;
}

int StopJoypadVibration(int input) {
    InputState& s = g_InputState;
    if (!EnsureStarted()) return 0;
    const int pad = (input & ~kPadKeyMapFlag) - 1;
    // Numbered like GetPadInputBits, with the key-map flag stripped. Only a vibrating pad that has
    // a constant-force effect is stopped.
    if (pad < 0 || pad >= s.PadCount || pad >= kPadMax) return 0;
    JoypadData& data = s.Pads[pad];
    if (data.Device == nullptr || data.ConstantForceEffect == nullptr || data.VibrationOn == 0) return 0;
    data.VibrationOn = 0;
    // Power goes back to full, and ApplyJoypadVibration then stops the effects as VibrationOn is
    // now 0.
    data.VibrationPower = kVibrationFullPower;
    ApplyJoypadVibration();
    return 0;
}

int UpdateJoypadVibration() {
    InputState& s = g_InputState;
    if (!IsStarted() || IsJoystickRoad()) return 0;
    const int now = static_cast<int>(TimingMilliCount());
    for (int i = 0; i < s.PadCount && i < kPadMax; ++i) {
        JoypadData& pad = s.Pads[i];
        // A negative duration means the vibration runs until it is stopped.
        if (pad.VibrationOn == 0 || pad.Device == nullptr || pad.VibrationDuration < 0) continue;
        if (now != pad.VibrationLastTime) {
            // Only forward steps of the millisecond count are added: last 1000 and now 1016 add
            // 16, while a count that goes backwards adds nothing.
            if (now > pad.VibrationLastTime) pad.VibrationElapsed += now - pad.VibrationLastTime;
            pad.VibrationLastTime = now;
        }
        if (pad.VibrationElapsed >= pad.VibrationDuration) StopJoypadVibration(i + 1);
    }
    return ApplyJoypadVibration();
}

int ApplyJoypadVibration() {
    InputState& s = g_InputState;
    if (!IsStarted() || IsJoystickRoad()) return 0;
    const bool active = g_InputPlatform.IsActive() != 0;
    for (int i = 0; i < s.PadCount && i < kPadMax; ++i) {
        JoypadData& pad = s.Pads[i];
        if (pad.Device == nullptr) continue;
        const int constantWanted = active && pad.VibrationOn ? 1 : 0;
        const int sineWanted = active && pad.VibrationOn && pad.VibrationPower > kSinePowerThreshold ? 1 : 0;
        ApplyEffect(pad.ConstantForceEffect, constantWanted, &pad.ConstantForcePlaying);
        ApplyEffect(pad.SineEffect, sineWanted, &pad.SinePlaying);
        // While the window is inactive nothing is wanted, so the effects are stopped, and the
        // flags are cleared even for a pad whose effect is null.
        if (!active) {
            pad.ConstantForcePlaying = 0;
            pad.SinePlaying = 0;
        }
    }
    return 0;
}
