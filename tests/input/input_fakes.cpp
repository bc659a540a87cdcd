/*
 * A recording fake of the input platform for the input tests. Install makes the FakeInput passed
 * in Current, points g_InputPlatform at a table of capture-less lambdas, and zeroes g_InputState
 * and the character buffer. Those lambdas read, count and record fields of Current. Devices are
 * told apart by address: static tag bytes stand for the DirectInput object, mouse, keyboard, IME
 * context and window, while pads and effects are elements of the fake's vectors. ObjectsAlive goes
 * up on each successful create and new event and down on each Release and CloseEvent, so a test
 * can see leaks. Every callback dereferences Current, so one must be installed whenever input code
 * runs.
 */
#include "input_fakes.h"

#include <cstring>

#include "base/memory.h"
#include "input/charinput.h"
#include "input/input.h"
#include "input/input_tables.h"
#include "input/keyinput.h"

FakeInput* FakeInput::Current = nullptr;

namespace {

char g_ObjectTag, g_MouseTag, g_KeyboardTag, g_ContextTag, g_WindowTag;
// Events are handed out from 64 slots in turn, so the 65th reuses the first address.
char g_EventTags[64];
int g_NextEvent = 0;
// Only this event answers IsEventSet and ResetEvent. Install clears it for each new fake.
void* g_KeyboardEvent = nullptr;
// The enumeration passes &kGuids[i], and CreateDevice reads it back as index i into Pads.
const int kGuids[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

FakeInput& F() { return *FakeInput::Current; }

FakePad* PadOf(void* device) {
    FakeInput& f = F();
    for (FakePad& pad : f.Pads) {
        if (&pad == device) return &pad;
    }
    return nullptr;
}

// Install reserves 64 effects, so the addresses handed out stay valid while no more than 64 are
// made.
FakeEffect* EffectOf(void* object) {
    for (FakeEffect& effect : F().Effects) {
        if (&effect == object) return &effect;
    }
    return nullptr;
}

// Keyboard reads are counted even when the size check fails. The mouse state is 20 bytes, the
// first 12 zeroed and MouseButtons in the last 8. A pad read is counted only for a known pad of
// the right size, and each pending ReadFails turns one read into a failure.
long CopyState(void* device, uint32_t size, void* data) {
    FakeInput& f = F();
    if (device == &g_KeyboardTag) {
        ++f.KeyboardReads;
        if (size != 256) return kInputFail;
        std::memcpy(data, f.Keys, 256);
        return kInputOk;
    }
    if (device == &g_MouseTag) {
        ++f.MouseReads;
        if (size != 20) return kInputFail;
        std::memset(data, 0, 12);
        std::memcpy(static_cast<uint8_t*>(data) + 12, f.MouseButtons, 8);
        return kInputOk;
    }
    FakePad* pad = PadOf(device);
    if (pad == nullptr || size != sizeof(JoyState)) return kInputFail;
    ++pad->Reads;
    if (pad->ReadFails > 0) {
        --pad->ReadFails;
        return kInputFail;
    }
    std::memcpy(data, &pad->State, sizeof pad->State);
    return kInputOk;
}

InputPlatform MakeFakePlatform() {
    InputPlatform p = MakeDefaultInputPlatform();
    // Every attempt is counted, failed ones too. Version 7 checks DirectInput7, and any other
    // version checks DirectInput8.
    p.CreateDirectInput = [](int version, void** out) -> long {
        FakeInput& f = F();
        ++f.DirectInputCreations;
        *out = nullptr;
        if (!(version == 7 ? f.DirectInput7 : f.DirectInput8)) return kInputFail;
        *out = &g_ObjectTag;
        ++f.ObjectsAlive;
        return kInputOk;
    };
    p.InitializeDirectInput = [](void*, int) -> long { return kInputOk; };
    // Release decrements for any object and also marks a pad or an effect if the address is one.
    p.Release = [](void* object) {
        FakeInput& f = F();
        --f.ObjectsAlive;
        if (FakePad* pad = PadOf(object)) pad->Released = true;
        if (FakeEffect* effect = EffectOf(object)) effect->Released = true;
    };
    // The version of every request is recorded, failures included. Any kind other than mouse or
    // keyboard must come with a guid from kGuids below Pads.size().
    p.CreateDevice = [](void*, int version, int kind, const void* guid, void** out) -> long {
        FakeInput& f = F();
        f.CreatedVersions.push_back(version);
        *out = nullptr;
        if (kind == INPUT_DEVICE_MOUSE) {
            if (!f.MouseCreates) return kInputFail;
            *out = &g_MouseTag;
        } else if (kind == INPUT_DEVICE_KEYBOARD) {
            *out = &g_KeyboardTag;
        } else {
            *out = &f.Pads[static_cast<size_t>(*static_cast<const int*>(guid))];
        }
        ++f.ObjectsAlive;
        return kInputOk;
    };
    p.SetDataFormat = [](void* device, int) -> long {
        FakePad* pad = PadOf(device);
        return pad ? pad->FormatResult : kInputOk;
    };
    p.SetCooperativeLevel = [](void* device, void*, uint32_t level) -> long {
        if (FakePad* pad = PadOf(device)) pad->Level = level;
        return kInputOk;
    };
    p.SetProperty = [](void*, int, uint32_t, int32_t, int32_t) -> long { return kInputOk; };
    // The keyboard event is stored even when notification is set to fail. A pad reports
    // NotifyResult only for a non-null event.
    p.SetEventNotification = [](void* device, void* event) -> long {
        if (device == &g_KeyboardTag) {
            g_KeyboardEvent = event;
            return F().KeyboardNotifyResult;
        }
        FakePad* pad = PadOf(device);
        return pad && event ? pad->NotifyResult : kInputOk;
    };
    p.Acquire = [](void* device) -> long {
        if (FakePad* pad = PadOf(device)) ++pad->Acquires;
        return kInputOk;
    };
    p.Unacquire = [](void*) -> long { return kInputOk; };
    p.Poll = [](void* device) -> long {
        if (FakePad* pad = PadOf(device)) ++pad->Polls;
        return kInputOk;
    };
    p.GetDeviceState = CopyState;
    p.GetDeviceNames = [](void*, char* instance, char* product) -> long {
        std::strcpy(instance, "pad");
        std::strcpy(product, "fake pad");
        return kInputOk;
    };
    // At most 16 pads are offered, and enumeration stops once the callback returns 0.
    p.EnumGameControllers = [](void*, int, int (*callback)(const void*, void*), void* context) -> long {
        for (size_t i = 0; i < F().Pads.size() && i < 16; ++i) {
            if (!callback(&kGuids[i], context)) break;
        }
        return kInputOk;
    };
    // The effect records which pad made it, by its index in Pads, and its kind. Non-pads and pads
    // without effects fail.
    p.CreateEffect = [](void* device, int kind, void** out) -> long {
        FakeInput& f = F();
        FakePad* pad = PadOf(device);
        *out = nullptr;
        if (pad == nullptr || !pad->HasEffects) return kInputFail;
        f.Effects.push_back(FakeEffect{static_cast<int>(pad - f.Pads.data()), kind, false, false});
        *out = &f.Effects.back();
        ++f.ObjectsAlive;
        return kInputOk;
    };
    // Both calls expect an effect made by CreateEffect, since EffectOf's result is dereferenced.
    p.StartEffect = [](void* effect, uint32_t) -> long {
        EffectOf(effect)->Playing = true;
        return kInputOk;
    };
    p.StopEffect = [](void* effect) -> long {
        EffectOf(effect)->Playing = false;
        return kInputOk;
    };
    p.NewEvent = []() -> void* {
        ++F().ObjectsAlive;
        return &g_EventTags[g_NextEvent++ % 64];
    };
    p.CloseEvent = [](void*) { --F().ObjectsAlive; };
    p.IsEventSet = [](void* event) { return event == g_KeyboardEvent && F().KeyboardEventSet ? 1 : 0; };
    p.ResetEvent = [](void* event) {
        if (event == g_KeyboardEvent) F().KeyboardEventSet = false;
    };
    // A joystick missing from JoystickHasZAndR reports no Z and R.
    p.JoyGetCaps = [](unsigned id, int* hasZAndR) -> unsigned {
        FakeInput& f = F();
        if (id >= f.Joysticks.size()) return 167;  // no such joystick
        *hasZAndR = id < f.JoystickHasZAndR.size() ? f.JoystickHasZAndR[id] : 0;
        return kJoyNoError;
    };
    p.JoyGetPos = [](unsigned id, JoyPosition* out) -> unsigned {
        FakeInput& f = F();
        ++f.JoyPositionReads;
        if (id >= f.Joysticks.size()) return 167;
        *out = f.Joysticks[id];
        return kJoyNoError;
    };
    p.GetKeyboardState = [](uint8_t* keys) {
        std::memcpy(keys, F().VirtualKeys, 256);
        return 1;
    };
    p.TimeGetTime = []() { return F().Time; };
    p.MainWindow = []() -> void* { return &g_WindowTag; };
    p.IsWindowThread = []() { return 1; };
    p.WaitWhileInactive = []() {};
    p.BringMainWindowToTop = []() {};
    p.ClientSize = [](int* width, int* height) {
        *width = 640;
        *height = 480;
    };
    p.CharSet = []() { return 1; };
    // Each message and its lParam are recorded, and 7 is returned, the value the tests expect from
    // the default procedure.
    p.DefaultWindowProc = [](void*, unsigned message, uintptr_t, intptr_t lParam) -> intptr_t {
        F().DefaultMessages.push_back(message);
        F().DefaultLParams.push_back(lParam);
        return 7;
    };
    p.IsActive = []() { return F().Active ? 1 : 0; };
    p.IsClosing = []() { return F().Closing ? 1 : 0; };
    // Each pump is counted, and Quitting is returned as the pump result.
    p.PumpMessages = []() {
        ++F().Pumps;
        return F().Quitting;
    };
    p.MouseClientPoint = [](int* x, int* y) {
        *x = F().MouseX;
        *y = F().MouseY;
    };
    // The text is recorded and the call returns, so the code after a fatal exit still runs in
    // tests.
    p.FatalExit = [](const char* text) { F().FatalText = text; };
    // ContextsHeld goes up here and down on release, so a non-zero count after a message means a
    // context was not released.
    p.ImeGetContext = [](void*) -> void* {
        ++F().ContextsHeld;
        return &g_ContextTag;
    };
    p.ImeReleaseContext = [](void*, void*) { --F().ContextsHeld; };
    // The cursor index returns CursorBytes. The result index reads ResultString, and every other
    // index reads CompositionString, so 12 composition bytes also serve as clause data. The copy
    // and the return value are cut to size: 5000 bytes against a 1023-byte buffer return 1023.
    p.ImeGetCompositionString = [](void*, uint32_t index, void* buffer, uint32_t size) -> long {
        FakeInput& f = F();
        if (index == kGcsCursorPos) return f.CursorBytes;
        const std::string& text = index == kGcsResultStr ? f.ResultString : f.CompositionString;
        const size_t n = text.size() < size ? text.size() : size;
        if (buffer) std::memcpy(buffer, text.data(), n);
        return static_cast<long>(n);
    };
    // A null list asks for the size. A failing read, or a buffer smaller than the list, returns 0.
    p.ImeGetCandidateList = [](void*, uint32_t, void* list, uint32_t size) -> uint32_t {
        FakeInput& f = F();
        if (list == nullptr) return static_cast<uint32_t>(f.CandidateList.size());
        if (f.CandidateReadFails || size < f.CandidateList.size()) return 0;
        std::memcpy(list, f.CandidateList.data(), f.CandidateList.size());
        return static_cast<uint32_t>(f.CandidateList.size());
    };
    p.ImeGetOpenStatus = [](void*) { return F().ImeOpen; };
    p.ImeSetOpenStatus = [](void*, int open) {
        F().ImeCalls.push_back(open ? "open" : "close");
        F().ImeOpen = open;
        return 1;
    };
    // Only a composition cancel is recorded.
    p.ImeNotify = [](void*, uint32_t action, uint32_t index, uint32_t) {
        if (action == kNiCompositionStr && index == kCpsCancel) F().ImeCalls.push_back("cancel");
        return 1;
    };
    p.ImeSetCompositionString = [](void*, uint32_t index, const void* text, uint32_t size) {
        if (index == kScsSetStr) F().ImeCalls.push_back("set:" + std::string(static_cast<const char*>(text), size));
        return 1;
    };
    p.EnableIme = [](void*, int) {
        ++F().ImeEnabledCalls;
        return 1;
    };
    // No clipboard gives -1, and a null buffer asks for the length plus the terminator. A buffer
    // no longer than the text gives -1, and otherwise the text is copied with its terminator.
    p.GetClipboardText = [](char* buffer, size_t size) {
        FakeInput& f = F();
        if (!f.HasClipboard) return -1;
        if (buffer == nullptr) return static_cast<int>(f.Clipboard.size() + 1);
        if (f.Clipboard.size() >= size) return -1;
        std::memcpy(buffer, f.Clipboard.c_str(), f.Clipboard.size() + 1);
        return 0;
    };
    p.SetClipboardText = [](const char* text) {
        F().Clipboard = text;
        F().HasClipboard = true;
        return 0;
    };
    return p;
}

}  // namespace

// Current is set before the platform is replaced so its callbacks can reach this fake. Zeroing
// g_InputState makes every install start with no devices and input not started.
void FakeInput::Install() {
    Current = this;
    Effects.reserve(64);
    g_KeyboardEvent = nullptr;
    g_InputPlatform = MakeFakePlatform();
    std::memset(&g_InputState, 0, sizeof g_InputState);
    InitCharBuffer();
}

// Input is ended while Current still points at the fake, because EndInputSystem's releases go
// through the fake callbacks. Only then are the default platform restored and Current cleared.
void FakeInput::Remove() {
    EndInputSystem();
    ReleaseAllKeyInputs();
    g_InputState.JoystickRoadFlag = 0;
    g_InputPlatform = MakeDefaultInputPlatform();
    Current = nullptr;
}

// The window key state overrides DirectInput for typing keys, so a typing key held only in Keys
// would read as up. HoldKey therefore sets both.
void HoldKey(FakeInput& fake, int dik, bool held) {
    fake.Keys[dik] = held ? 0x80 : 0;
    // The window sees the typing keys too.
    for (const VkDikPair* pair = VkToDikTable; pair->VirtualKey != kVkTableSeparator; ++pair) {
        if (pair->Dik == dik) fake.VirtualKeys[pair->VirtualKey] = held ? 0x80 : 0;
    }
    ++fake.Time;  // a new tick: the next query reads the keyboard again
}
