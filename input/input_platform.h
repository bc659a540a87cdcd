// The one seam between the input components and the system: every DirectInput, multimedia-joystick,
// keyboard-state, event, Input Method Manager, clipboard and window-service call that input, text
// input and the key-input editor make goes through the function table g_InputPlatform. The Windows
// build fills it with the real calls (input_platform_win32.cpp); the host build starts with a table
// on which every device is missing (input_platform_host.cpp); tests install fakes over either.
// DirectInput objects, devices, effects, events, windows and input contexts are opaque pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// Joystick state in the 80-byte layout DirectInput delivers: axes in -1000..1000, a button byte
// has bit 7 set while pressed.
struct JoyState {
    int32_t X, Y, Z, Rx, Ry, Rz;
    int32_t Slider[2];
    uint32_t Pov[4];
    uint8_t Buttons[32];
};
static_assert(sizeof(JoyState) == 80, "joystick state is 80 bytes");

// What the multimedia joystick functions report of one stick: raw axes 0..0xFFFF, a button mask.
struct JoyPosition {
    uint32_t X, Y, Z, R;
    uint32_t Buttons;
};

// Devices the input code creates.
enum InputDeviceKind { INPUT_DEVICE_MOUSE = 0, INPUT_DEVICE_KEYBOARD = 1, INPUT_DEVICE_INSTANCE = 2 };
// Data formats: eight-button mouse, 256-key keyboard, joystick state.
enum InputDataFormat { INPUT_FORMAT_MOUSE2 = 0, INPUT_FORMAT_KEYBOARD = 1, INPUT_FORMAT_JOYSTICK = 2 };
// Device properties: the buffer size of the whole device, an axis range, an axis dead zone.
enum InputProperty { INPUT_PROP_BUFFERSIZE = 0, INPUT_PROP_RANGE = 1, INPUT_PROP_DEADZONE = 2 };
// Force-feedback effects of a pad.
enum InputEffectKind { INPUT_EFFECT_SINE = 0, INPUT_EFFECT_CONSTANT = 1 };

// Axis offsets in JoyState (the object a range or dead-zone property is set on).
constexpr uint32_t kJoyOffsetX = 0, kJoyOffsetY = 4, kJoyOffsetZ = 8, kJoyOffsetRz = 20;
// Cooperative levels: exclusive 1, non-exclusive 2, foreground 4, background 8.
constexpr uint32_t kCoopNonExclusiveBackground = 0x0A;
constexpr uint32_t kCoopExclusiveForeground = 0x05;
// Results: success, a polled device's notification answer, a plain failure.
constexpr long kInputOk = 0;
constexpr long kInputPolledDevice = 2;
constexpr long kInputFail = static_cast<long>(0x80004005u);

// The multimedia joystick functions report success as 0.
constexpr unsigned kJoyNoError = 0;

// Input Method Manager values the text-input layer uses (the same numbers as the system's).
constexpr unsigned kWmImeStartComposition = 0x10D;
constexpr unsigned kWmImeEndComposition = 0x10E;
constexpr unsigned kWmImeComposition = 0x10F;
constexpr unsigned kWmImeSetContext = 0x281;
constexpr unsigned kWmImeNotify = 0x282;
constexpr uint32_t kGcsCompStr = 0x0008;
constexpr uint32_t kGcsCompClause = 0x0020;
constexpr uint32_t kGcsCursorPos = 0x0080;
constexpr uint32_t kGcsResultStr = 0x0800;
constexpr uintptr_t kImnChangeCandidate = 0x3;
constexpr uintptr_t kImnCloseCandidate = 0x4;
constexpr uintptr_t kImnOpenCandidate = 0x5;
constexpr uintptr_t kImnSetOpenStatus = 0x8;
constexpr uintptr_t kImnSetCandidatePos = 0x9;
constexpr uint32_t kNiCompositionStr = 0x15;
constexpr uint32_t kCpsCancel = 0x4;
constexpr uint32_t kScsSetStr = 0x9;

struct InputPlatform {
    // DirectInput. version is 7 or 8; every interface (object, device, effect) is released alike.
    long (*CreateDirectInput)(int version, void** out);
    long (*InitializeDirectInput)(void* object, int version);
    void (*Release)(void* object);
    // guid: the instance GUID for INPUT_DEVICE_INSTANCE, else unused.
    long (*CreateDevice)(void* object, int version, int kind, const void* guid, void** out);
    long (*SetDataFormat)(void* device, int format);
    long (*SetCooperativeLevel)(void* device, void* window, uint32_t flags);
    // Range: low..high; buffer size and dead zone: low. Axis properties name the axis by offset.
    long (*SetProperty)(void* device, int property, uint32_t axisOffset, int32_t low, int32_t high);
    long (*SetEventNotification)(void* device, void* event);
    long (*Acquire)(void* device);
    long (*Unacquire)(void* device);
    long (*Poll)(void* device);
    long (*GetDeviceState)(void* device, uint32_t size, void* data);
    // Both names are 260 bytes.
    long (*GetDeviceNames)(void* device, char* instanceName, char* productName);
    // Attached game controllers; the callback gets each instance GUID and returns 1 to go on.
    long (*EnumGameControllers)(void* object, int version, int (*callback)(const void* guid, void* context),
                                void* context);
    long (*CreateEffect)(void* device, int kind, void** out);
    long (*StartEffect)(void* effect, uint32_t iterations);
    long (*StopEffect)(void* effect);
    // Manual-reset change-notification events; IsEventSet polls without waiting.
    void* (*NewEvent)();
    void (*CloseEvent)(void* event);
    int (*IsEventSet)(void* event);
    void (*ResetEvent)(void* event);
    // Multimedia joystick functions: capabilities (both a Z and an R axis) and the position.
    unsigned (*JoyGetCaps)(unsigned id, int* hasZAndR);
    unsigned (*JoyGetPos)(unsigned id, JoyPosition* out);
    // The window thread's 256-byte virtual-key state; 0 on failure.
    int (*GetKeyboardState)(uint8_t* keys);
    uint32_t (*TimeGetTime)();
    uint64_t (*MicroCount)();  // the microsecond clock of the system services

    // Window and system services.
    void* (*MainWindow)();
    int (*IsWindowThread)();
    int (*IsActive)();
    int (*IsClosing)();     // the main window started closing: queries do not start input again
    int (*PumpMessages)();  // non-zero: quitting
    void (*WaitWhileInactive)();
    void (*BringMainWindowToTop)();
    void (*MouseClientPoint)(int* x, int* y);
    void (*ClientSize)(int* width, int* height);
    int (*CharSet)();  // 1 Shift-JIS, 2 code page 949: the lead-byte test of typed text
    void (*FatalExit)(const char* text);  // logs the text and ends the program; fakes may return

    // Input Method Manager on the main window.
    void* (*ImeGetContext)(void* window);
    void (*ImeReleaseContext)(void* window, void* context);
    // Bytes written (or the cursor position for GCS_CURSORPOS); negative on failure.
    long (*ImeGetCompositionString)(void* context, uint32_t index, void* buffer, uint32_t size);
    uint32_t (*ImeGetCandidateList)(void* context, uint32_t index, void* list, uint32_t size);
    int (*ImeGetOpenStatus)(void* context);
    int (*ImeSetOpenStatus)(void* context, int open);
    int (*ImeNotify)(void* context, uint32_t action, uint32_t index, uint32_t value);
    int (*ImeSetCompositionString)(void* context, uint32_t index, const void* text, uint32_t size);
    int (*EnableIme)(void* window, int enable);
    intptr_t (*DefaultWindowProc)(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

    // Clipboard text: GetClipboardText answers as the shell's does (base/app/winextras.h).
    int (*GetClipboardText)(char* buffer, size_t bufferSize);
    int (*SetClipboardText)(const char* text);
};

extern InputPlatform g_InputPlatform;
InputPlatform MakeDefaultInputPlatform();
