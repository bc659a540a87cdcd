// A recording fake of the input platform: DirectInput objects, a keyboard, a mouse and pads whose
// states the test sets, the multimedia joysticks, the window's key state, the IME and the
// clipboard. Install() puts it in g_InputPlatform over a fresh input and text-input state;
// Remove() ends input and puts the default table back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input_platform.h"

struct FakePad {
    JoyState State{};
    int ReadFails = 0;          // reads that fail before one succeeds
    long NotifyResult = kInputOk;
    long FormatResult = kInputOk;
    bool HasEffects = true;
    int Polls = 0;
    int Reads = 0;
    int Acquires = 0;
    uint32_t Level = 0;         // last cooperative level
    bool Released = false;
};

struct FakeEffect {
    int Pad = 0;
    int Kind = 0;
    bool Playing = false;
    bool Released = false;
};

struct FakeInput {
    // DirectInput
    bool DirectInput7 = true;
    bool DirectInput8 = true;
    int DirectInputCreations = 0;
    bool MouseCreates = true;
    long KeyboardNotifyResult = kInputOk;
    uint8_t Keys[256] = {};     // DirectInput keyboard state
    uint8_t MouseButtons[8] = {};
    int KeyboardReads = 0;
    int MouseReads = 0;
    bool KeyboardEventSet = false;
    std::vector<FakePad> Pads;  // attached game controllers
    std::vector<FakeEffect> Effects;
    std::vector<int> CreatedVersions;  // version of each device creation
    int ObjectsAlive = 0;              // created and not released (objects, devices, effects, events)
    // multimedia joysticks: raw positions by id; ids past the list do not answer
    std::vector<JoyPosition> Joysticks;
    std::vector<int> JoystickHasZAndR;
    int JoyPositionReads = 0;
    // window
    uint8_t VirtualKeys[256] = {};
    uint32_t Time = 1000;
    bool Active = true;
    bool Closing = false;
    int Quitting = 0;
    int Pumps = 0;
    int MouseX = 10, MouseY = 10;
    std::string FatalText;
    // IME and clipboard
    std::string CompositionString;
    std::string ResultString;
    long CursorBytes = 0;
    std::string CandidateList;  // its bytes; empty: the IME reports size 0
    bool CandidateReadFails = false;
    int ImeOpen = 0;
    int ImeEnabledCalls = 0;
    int ContextsHeld = 0;
    std::vector<std::string> ImeCalls;
    std::vector<unsigned> DefaultMessages;  // messages given to the default window procedure
    std::vector<intptr_t> DefaultLParams;
    std::string Clipboard;
    bool HasClipboard = false;

    static FakeInput* Current;
    void Install();
    static void Remove();
};

// Sets the key of a DIK code held (or released) in the DirectInput keyboard state, and in the
// window's key state for the typing keys; starts a new millisecond tick.
void HoldKey(FakeInput& fake, int dik, bool held = true);
