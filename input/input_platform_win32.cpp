// Windows build: the input platform table with the real DirectInput 7 or 8, multimedia-joystick,
// keyboard-state, event and Input Method Manager calls, and the main window's services
// (base/main_window.h).
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <imm.h>
#include <mmsystem.h>
#include <winnls32.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/main_window.h"
#include "input/input_platform.h"

// Fills the input table with real system calls: DirectInput 7 or 8 created through COM,
// joyGetDevCapsA and joyGetPosEx, GetKeyboardState, Win32 events, the Input Method Manager, and
// the main window's services from g_SystemState and g_MainWindowCalls. The static_asserts pin the
// table's own constants and the JoyState layout to the SDK's values, so portable input code can
// pass them straight through. CreateDirectInput records in g_Version8 which version it made. Every
// later device call goes through WithDevice, which casts the opaque pointer to the device
// interface of that version, so devices must come from the object created last.
static_assert(kWmImeStartComposition == WM_IME_STARTCOMPOSITION && kWmImeEndComposition == WM_IME_ENDCOMPOSITION &&
                  kWmImeComposition == WM_IME_COMPOSITION && kWmImeSetContext == WM_IME_SETCONTEXT &&
                  kWmImeNotify == WM_IME_NOTIFY,
              "IME messages");
// These indices are handed unchanged to ImmGetCompositionStringA and ImmSetCompositionStringA.
static_assert(kGcsCompStr == GCS_COMPSTR && kGcsCompClause == GCS_COMPCLAUSE && kGcsCursorPos == GCS_CURSORPOS &&
                  kGcsResultStr == GCS_RESULTSTR && kScsSetStr == SCS_SETSTR,
              "composition string indices");
static_assert(kImnChangeCandidate == IMN_CHANGECANDIDATE && kImnCloseCandidate == IMN_CLOSECANDIDATE &&
                  kImnOpenCandidate == IMN_OPENCANDIDATE && kImnSetOpenStatus == IMN_SETOPENSTATUS &&
                  kImnSetCandidatePos == IMN_SETCANDIDATEPOS && kNiCompositionStr == NI_COMPOSITIONSTR &&
                  kCpsCancel == CPS_CANCEL,
              "IME notifications");
// The offsets go straight into dwObj of a range or dead-zone property, so they must equal the
// DIJOFS_ values.
static_assert(kJoyOffsetX == DIJOFS_X && kJoyOffsetY == DIJOFS_Y && kJoyOffsetZ == DIJOFS_Z &&
                  kJoyOffsetRz == DIJOFS_RZ,
              "joystick axis offsets");
// GetDeviceState writes a DIJOYSTATE into the caller's JoyState, so the two sizes must match.
static_assert(sizeof(JoyState) == sizeof(DIJOYSTATE), "joystick state layout");
static_assert(sizeof(DIDEVICEINSTANCEA) == 580, "device information record");
static_assert(sizeof(JOYCAPSA) == 404, "joystick capabilities record");
static_assert(kInputPolledDevice == DI_POLLEDDEVICE && kJoyNoError == JOYERR_NOERROR, "results");
// The two enumeration filters below, one per version.
static_assert(DIDEVTYPE_JOYSTICK == 4 && DI8DEVCLASS_GAMECTRL == 4, "game-controller enumeration");

namespace {

// One DirectInput object exists at a time; its devices are of the same version.
int g_Version8 = 0;

// Calls f with the device as the interface of the object's version.
template <class F>
long WithDevice(void* device, F f) {
    // The interface is chosen by the version of the last successful creation, not by the device
    // itself.
    if (g_Version8) return f(static_cast<IDirectInputDevice8A*>(device));
    return f(static_cast<IDirectInputDevice7A*>(device));
}

long CreateDirectInput(int version, void** out) {
    *out = nullptr;
    // Made through COM rather than DirectInputCreate, so the object still needs
    // InitializeDirectInput before use, and COM must already be initialized on the calling thread.
    const HRESULT result = version == 8 ? CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IDirectInput8A, out)
                                        : CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IDirectInput7A, out);
    // Only a success changes g_Version8; a failed version-8 attempt leaves the earlier setting as
    // it was.
    if (SUCCEEDED(result)) g_Version8 = version == 8 ? 1 : 0;
    return result;
}

long InitializeDirectInput(void* object, int version) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The object is initialized for the executable's own module and the SDK version number
    // matching the interface.
    if (version == 8) return static_cast<IDirectInput8A*>(object)->Initialize(instance, 0x0800);
    return static_cast<IDirectInput7A*>(object)->Initialize(instance, 0x0700);
}

void Release(void* object) { static_cast<IUnknown*>(object)->Release(); }

long CreateDevice(void* object, int version, int kind, const void* guid, void** out) {
    *out = nullptr;
    // Mouse and keyboard use the system GUIDs and ignore guid; any other kind reads guid as the
    // instance GUID, so it must not be null then.
    const GUID& which = kind == INPUT_DEVICE_MOUSE      ? GUID_SysMouse
                        : kind == INPUT_DEVICE_KEYBOARD ? GUID_SysKeyboard
                                                        : *static_cast<const GUID*>(guid);
    if (version == 8) {
        return static_cast<IDirectInput8A*>(object)->CreateDevice(which, reinterpret_cast<IDirectInputDevice8A**>(out),
                                                                  nullptr);
    }
    // Version 7 needs CreateDeviceEx to ask for the IDirectInputDevice7A interface by IID.
    return static_cast<IDirectInput7A*>(object)->CreateDeviceEx(which, IID_IDirectInputDevice7A, out, nullptr);
}

long SetDataFormat(void* device, int format) {
    // Any format other than mouse or keyboard falls through to the joystick format.
    const DIDATAFORMAT* data = format == INPUT_FORMAT_MOUSE2     ? &c_dfDIMouse2
                               : format == INPUT_FORMAT_KEYBOARD ? &c_dfDIKeyboard
                                                                 : &c_dfDIJoystick;
    return WithDevice(device, [data](auto* d) { return d->SetDataFormat(data); });
}

long SetCooperativeLevel(void* device, void* window, uint32_t flags) {
    return WithDevice(device, [window, flags](auto* d) { return d->SetCooperativeLevel(static_cast<HWND>(window), flags); });
}

long SetProperty(void* device, int property, uint32_t axisOffset, int32_t low, int32_t high) {
    // A range bounds the axis named by its byte offset, for example -1000..1000 on kJoyOffsetX.
    if (property == INPUT_PROP_RANGE) {
        DIPROPRANGE range = {};
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwObj = axisOffset;
        range.diph.dwHow = DIPH_BYOFFSET;
        range.lMin = low;
        range.lMax = high;
        return WithDevice(device, [&range](auto* d) { return d->SetProperty(DIPROP_RANGE, &range.diph); });
    }
    // Buffer size and dead zone both carry a single DWORD taken from low; high is ignored for
    // them.
    DIPROPDWORD value = {};
    value.diph.dwSize = sizeof value;
    value.diph.dwHeaderSize = sizeof value.diph;
    value.dwData = static_cast<DWORD>(low);
    if (property == INPUT_PROP_BUFFERSIZE) {
        // The buffer size applies to the whole device, so dwObj stays 0.
        value.diph.dwHow = DIPH_DEVICE;
        return WithDevice(device, [&value](auto* d) { return d->SetProperty(DIPROP_BUFFERSIZE, &value.diph); });
    }
    // Any property other than range or buffer size is set as a dead zone on the given axis.
    value.diph.dwObj = axisOffset;
    value.diph.dwHow = DIPH_BYOFFSET;
    return WithDevice(device, [&value](auto* d) { return d->SetProperty(DIPROP_DEADZONE, &value.diph); });
}

long GetDeviceNames(void* device, char* instanceName, char* productName) {
    DIDEVICEINSTANCEA info = {};
    info.dwSize = sizeof info;
    const long result = WithDevice(device, [&info](auto* d) { return d->GetDeviceInfo(&info); });
    if (SUCCEEDED(result)) {
        // Both names are copied bounded to MAX_PATH, 260 bytes like the name fields of JoypadData;
        // on failure the buffers keep what they held.
        StrCopy(instanceName, MAX_PATH, info.tszInstanceName);
        StrCopy(productName, MAX_PATH, info.tszProductName);
    }
    return result;
}

// Carries the portable callback and its context through the single LPVOID reference DirectInput
// passes back.
struct EnumContext {
    int (*Callback)(const void* guid, void* context);
    void* Context;
};

BOOL CALLBACK OnGameController(LPCDIDEVICEINSTANCEA instance, LPVOID reference) {
    const EnumContext* enumeration = static_cast<const EnumContext*>(reference);
    // A non-zero answer from the callback continues the enumeration; zero stops it.
    return enumeration->Callback(&instance->guidInstance, enumeration->Context) ? DIENUM_CONTINUE : DIENUM_STOP;
}

long EnumGameControllers(void* object, int version, int (*callback)(const void* guid, void* context), void* context) {
    EnumContext enumeration = {callback, context};
    // Version 8 filters by the game-controller class and version 7 by the joystick device type;
    // both list attached devices only.
    if (version == 8) {
        return static_cast<IDirectInput8A*>(object)->EnumDevices(DI8DEVCLASS_GAMECTRL, OnGameController, &enumeration,
                                                                 DIEDFL_ATTACHEDONLY);
    }
    return static_cast<IDirectInput7A*>(object)->EnumDevices(DIDEVTYPE_JOYSTICK, OnGameController, &enumeration,
                                                             DIEDFL_ATTACHEDONLY);
}

// Both effects run on X and Y for ever at full gain without a trigger button.
long CreateEffect(void* device, int kind, void** out) {
    *out = nullptr;
    // Both axes are named by offset, with directions of zero on each.
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG directions[2] = {0, 0};
    DIEFFECT effect = {};
    effect.dwSize = sizeof effect;
    effect.dwDuration = INFINITE;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    // Envelope: the sine rises from level 0 over 500000 µs (0.5 s) and its fade runs to level 0
    // over 1000000 µs.
    DIENVELOPE envelope = {sizeof envelope, 0, 500000, 0, 1000000};
    // Full magnitude 10000, no offset or phase, a period of 1500000 µs, that is 1.5 s per cycle.
    DIPERIODIC periodic = {10000, 0, 0, 1500000};
    DICONSTANTFORCE constant = {10000};
    const GUID* type = nullptr;
    if (kind == INPUT_EFFECT_SINE) {
        // The sine uses polar directions with the envelope; the constant force uses cartesian
        // directions and no envelope.
        effect.dwFlags = DIEFF_POLAR | DIEFF_OBJECTOFFSETS;
        effect.lpEnvelope = &envelope;
        effect.cbTypeSpecificParams = sizeof periodic;
        effect.lpvTypeSpecificParams = &periodic;
        type = &GUID_Sine;
    } else {
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        effect.cbTypeSpecificParams = sizeof constant;
        effect.lpvTypeSpecificParams = &constant;
        type = &GUID_ConstantForce;
    }
    // The out pointer receives the new effect interface, which StartEffect and StopEffect later
    // cast back to IDirectInputEffect.
    return WithDevice(device, [&](auto* d) {
        return d->CreateEffect(*type, &effect, reinterpret_cast<IDirectInputEffect**>(out), nullptr);
    });
}

unsigned JoyGetCaps(unsigned id, int* hasZAndR) {
    JOYCAPSA caps = {};
    const MMRESULT result = joyGetDevCapsA(id, &caps, sizeof caps);
    *hasZAndR = result == JOYERR_NOERROR && (caps.wCaps & JOYCAPS_HASZ) && (caps.wCaps & JOYCAPS_HASR) ? 1 : 0;
    return result;
}

unsigned JoyGetPos(unsigned id, JoyPosition* out) {
    JOYINFOEX info = {};
    info.dwSize = sizeof info;
    // JOY_RETURNALL asks for every axis and the button mask; only X, Y, Z, R and the buttons are
    // kept, and out stays untouched on failure.
    info.dwFlags = JOY_RETURNALL;
    const MMRESULT result = joyGetPosEx(id, &info);
    if (result == JOYERR_NOERROR) {
        out->X = info.dwXpos;
        out->Y = info.dwYpos;
        out->Z = info.dwZpos;
        out->R = info.dwRpos;
        out->Buttons = info.dwButtons;
    }
    return result;
}

HIMC AsContext(void* context) { return static_cast<HIMC>(context); }

}  // namespace

// Wires the table. The lambdas send device calls through WithDevice and turn handles and BOOL
// results into the table's pointers and ints.
InputPlatform MakeDefaultInputPlatform() {
    InputPlatform p{};
    p.CreateDirectInput = CreateDirectInput;
    p.InitializeDirectInput = InitializeDirectInput;
    p.Release = Release;
    p.CreateDevice = CreateDevice;
    p.SetDataFormat = SetDataFormat;
    p.SetCooperativeLevel = SetCooperativeLevel;
    p.SetProperty = SetProperty;
    p.SetEventNotification = [](void* device, void* event) -> long {
        return WithDevice(device, [event](auto* d) { return d->SetEventNotification(static_cast<HANDLE>(event)); });
    };
    p.Acquire = [](void* device) -> long { return WithDevice(device, [](auto* d) { return d->Acquire(); }); };
    p.Unacquire = [](void* device) -> long { return WithDevice(device, [](auto* d) { return d->Unacquire(); }); };
    p.Poll = [](void* device) -> long { return WithDevice(device, [](auto* d) { return d->Poll(); }); };
    p.GetDeviceState = [](void* device, uint32_t size, void* data) -> long {
        return WithDevice(device, [size, data](auto* d) { return d->GetDeviceState(size, data); });
    };
    p.GetDeviceNames = GetDeviceNames;
    p.EnumGameControllers = EnumGameControllers;
    p.CreateEffect = CreateEffect;
    p.StartEffect = [](void* effect, uint32_t iterations) -> long {
        // Runs for the given iteration count with no start flags.
        return static_cast<IDirectInputEffect*>(effect)->Start(iterations, 0);
    };
    p.StopEffect = [](void* effect) -> long { return static_cast<IDirectInputEffect*>(effect)->Stop(); };
    // Manual reset and initially unset: once DirectInput signals it, IsEventSet keeps answering 1
    // until ResetEvent is called.
    p.NewEvent = []() -> void* { return CreateEventA(nullptr, TRUE, FALSE, nullptr); };
    p.CloseEvent = [](void* event) { CloseHandle(static_cast<HANDLE>(event)); };
    // A zero timeout polls the event without waiting.
    p.IsEventSet = [](void* event) { return WaitForSingleObject(static_cast<HANDLE>(event), 0) == WAIT_OBJECT_0 ? 1 : 0; };
    p.ResetEvent = [](void* event) { ::ResetEvent(static_cast<HANDLE>(event)); };
    p.JoyGetCaps = JoyGetCaps;
    p.JoyGetPos = JoyGetPos;
    p.GetKeyboardState = [](uint8_t* keys) { return ::GetKeyboardState(keys) ? 1 : 0; };
    p.TimeGetTime = []() -> uint32_t { return timeGetTime(); };
    p.MicroCount = []() { return GetMicroCount(); };

    p.MainWindow = []() -> void* { return g_SystemState.MainWindow; };
    // The window thread is the one recorded in g_SystemState.WindowThreadId.
    p.IsWindowThread = []() { return GetCurrentThreadId() == g_SystemState.WindowThreadId ? 1 : 0; };
    p.IsActive = []() { return g_MainWindowCalls.IsActiveForInput(); };
    // The window counts as closing once either EndState or QuitFlag is non-zero.
    p.IsClosing = []() { return g_SystemState.EndState != 0 || g_SystemState.QuitFlag != 0 ? 1 : 0; };
    p.PumpMessages = []() { return g_MainWindowCalls.PumpMessages(); };
    p.WaitWhileInactive = []() { g_MainWindowCalls.WaitWhileInactive(); };
    p.BringMainWindowToTop = []() { BringWindowToTop(g_SystemState.MainWindow); };
    p.MouseClientPoint = [](int* x, int* y) { g_MainWindowCalls.MouseClientPoint(x, y); };
    // The size comes from the client rectangle in screen coordinates: left 100 and right 740 give
    // a width of 640.
    p.ClientSize = [](int* width, int* height) {
        RECT client;
        g_MainWindowCalls.ClientScreenRect(&client);
        *width = client.right - client.left;
        *height = client.bottom - client.top;
    };
    p.CharSet = []() { return g_SystemState.CharSet; };
    p.FatalExit = [](const char* text) { FatalErrorExit(text); };

    p.ImeGetContext = [](void* window) -> void* { return ImmGetContext(static_cast<HWND>(window)); };
    p.ImeReleaseContext = [](void* window, void* context) { ImmReleaseContext(static_cast<HWND>(window), AsContext(context)); };
    p.ImeGetCompositionString = [](void* context, uint32_t index, void* buffer, uint32_t size) -> long {
        return ImmGetCompositionStringA(AsContext(context), index, buffer, size);
    };
    p.ImeGetCandidateList = [](void* context, uint32_t index, void* list, uint32_t size) -> uint32_t {
        return ImmGetCandidateListA(AsContext(context), index, static_cast<CANDIDATELIST*>(list), size);
    };
    p.ImeGetOpenStatus = [](void* context) { return ImmGetOpenStatus(AsContext(context)) ? 1 : 0; };
    p.ImeSetOpenStatus = [](void* context, int open) { return ImmSetOpenStatus(AsContext(context), open ? TRUE : FALSE) ? 1 : 0; };
    p.ImeNotify = [](void* context, uint32_t action, uint32_t index, uint32_t value) {
        return ImmNotifyIME(AsContext(context), action, index, value) ? 1 : 0;
    };
    p.ImeSetCompositionString = [](void* context, uint32_t index, const void* text, uint32_t size) {
        return ImmSetCompositionStringA(AsContext(context), index, const_cast<void*>(text), size, nullptr, 0) ? 1 : 0;
    };
    // WINNLSEnableIME switches the IME for the window on or off; its BOOL result becomes 1 or 0.
    p.EnableIme = [](void* window, int enable) { return WINNLSEnableIME(static_cast<HWND>(window), enable ? TRUE : FALSE) ? 1 : 0; };
    p.DefaultWindowProc = [](void* window, unsigned message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        return DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam);
    };
    // These point straight at the main window's clipboard functions, so the table answers exactly
    // as the shell does.
    p.GetClipboardText = g_MainWindowCalls.GetClipboardText;
    p.SetClipboardText = g_MainWindowCalls.SetClipboardText;
    return p;
}
