// Host build: no input devices, no IME, no clipboard. DirectInput cannot be created, no joystick
// answers and no key is held; the window services answer as an active window that never closes.
// Tests replace the entries they care about.
#include "base/clock.h"
#include "base/log.h"
#include "input/input_platform.h"

// Builds the host input table, in which every call that would set up a device fails. Input code
// therefore finds no DirectInput object, device, effect, event, joystick or key state. Calls that
// undo something (Unacquire, StopEffect) and controller enumeration succeed, so tearing down and
// pad setup see no errors. The window services answer as an active window that never closes, seen
// from the window thread with a fixed client size, and both clocks follow the millisecond timing
// counter.
InputPlatform MakeDefaultInputPlatform() {
    InputPlatform p{};
    // The out pointer is cleared before failing, so a caller that checks the pointer instead of
    // the result also sees no object.
    p.CreateDirectInput = [](int, void** out) -> long {
        *out = nullptr;
        return kInputFail;
    };
    p.InitializeDirectInput = [](void*, int) -> long { return kInputFail; };
    p.Release = [](void*) {};
    p.CreateDevice = [](void*, int, int, const void*, void** out) -> long {
        *out = nullptr;
        return kInputFail;
    };
    p.SetDataFormat = [](void*, int) -> long { return kInputFail; };
    p.SetCooperativeLevel = [](void*, void*, uint32_t) -> long { return kInputFail; };
    p.SetProperty = [](void*, int, uint32_t, int32_t, int32_t) -> long { return kInputFail; };
    p.SetEventNotification = [](void*, void*) -> long { return kInputFail; };
    p.Acquire = [](void*) -> long { return kInputFail; };
    p.Unacquire = [](void*) -> long { return kInputOk; };
    p.Poll = [](void*) -> long { return kInputFail; };
    p.GetDeviceState = [](void*, uint32_t, void*) -> long { return kInputFail; };
    p.GetDeviceNames = [](void*, char*, char*) -> long { return kInputFail; };
    // Reports success without ever calling the callback, so an enumeration finds no game
    // controller.
    p.EnumGameControllers = [](void*, int, int (*)(const void*, void*), void*) -> long { return kInputOk; };
    p.CreateEffect = [](void*, int, void** out) -> long {
        *out = nullptr;
        return kInputFail;
    };
    p.StartEffect = [](void*, uint32_t) -> long { return kInputFail; };
    p.StopEffect = [](void*) -> long { return kInputOk; };
    // No event handle is made, and IsEventSet below never reports a change.
    p.NewEvent = []() -> void* { return nullptr; };
    p.CloseEvent = [](void*) {};
    p.IsEventSet = [](void*) { return 0; };
    p.ResetEvent = [](void*) {};
    // Any non-zero result differs from kJoyNoError, so every joystick id reads as absent and the
    // out values are left untouched.
    p.JoyGetCaps = [](unsigned, int*) -> unsigned { return 1; };
    p.JoyGetPos = [](unsigned, JoyPosition*) -> unsigned { return 1; };
    // 0 is the failure answer, so the window's virtual-key state never reads.
    p.GetKeyboardState = [](uint8_t*) { return 0; };
    p.TimeGetTime = []() { return TimingMilliCount(); };
    // The microsecond count is the millisecond count times 1000, so it advances in steps of 1000:
    // 25 ms reads as 25000.
    p.MicroCount = []() { return static_cast<uint64_t>(TimingMilliCount()) * 1000u; };
    p.MainWindow = []() -> void* { return nullptr; };
    p.IsWindowThread = []() { return 1; };
    p.IsActive = []() { return 1; };
    p.IsClosing = []() { return 0; };
    p.PumpMessages = []() { return 0; };
    p.WaitWhileInactive = []() {};
    p.BringMainWindowToTop = []() {};
    p.MouseClientPoint = [](int* x, int* y) { *x = *y = 0; };
    // A fixed 640 by 480 client area stands for the window size.
    p.ClientSize = [](int* w, int* h) {
        *w = 640;
        *h = 480;
    };
    // 1 selects the Shift-JIS lead-byte test for typed text.
    p.CharSet = []() { return 1; };
    // Goes to the real fatal exit; tests that must go on past it replace this entry.
    p.FatalExit = [](const char* text) { FatalErrorExit(text); };
    p.ImeGetContext = [](void*) -> void* { return nullptr; };
    p.ImeReleaseContext = [](void*, void*) {};
    // A negative answer is the failure result of composition-string reads.
    p.ImeGetCompositionString = [](void*, uint32_t, void*, uint32_t) -> long { return -1; };
    p.ImeGetCandidateList = [](void*, uint32_t, void*, uint32_t) -> uint32_t { return 0; };
    p.ImeGetOpenStatus = [](void*) { return 0; };
    p.ImeSetOpenStatus = [](void*, int) { return 0; };
    p.ImeNotify = [](void*, uint32_t, uint32_t, uint32_t) { return 0; };
    p.ImeSetCompositionString = [](void*, uint32_t, const void*, uint32_t) { return 0; };
    p.EnableIme = [](void*, int) { return 0; };
    p.DefaultWindowProc = [](void*, unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    p.GetClipboardText = [](char*, size_t) { return -1; };
    p.SetClipboardText = [](const char*) { return 0; };
    return p;
}
