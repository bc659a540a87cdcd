// Keyboard, mouse buttons and up to sixteen joypads: DirectInput 7, else DirectInput 8, else the
// multimedia joystick functions with the window's keyboard state (the joystick road). Keys are
// always DIK codes and pads always deliver a JoyState, whichever road is in use. Owns g_InputState.
// Called by start-up and shut-down, the window procedure (re-acquire, vibration, the key-notify
// messages), the pump (vibration), the graphics restore (EndInputSystem), the key-input editor
// (IsKeyDown) and the game through the Api_ layer.
#pragma once

#include <cstdint>

#include "input/input_platform.h"

constexpr int kPadMax = 16;
constexpr int kPadBitCount = 32;
constexpr int kPadKeyCodes = 4;
constexpr int kPadKeyMapFlag = 0x1000;
constexpr int kAnyInputKeyboard = 1, kAnyInputPads = 2, kAnyInputMouse = 4;

struct JoypadData {
    void* Device;
    void* ConstantForceEffect;
    void* SineEffect;
    void* Event;
    JoyState State;
    int HasZAndR;
    uint32_t LastRefreshTime;
    int VibrationOn;
    int VibrationPower;     // 0..10000
    int VibrationDuration;  // ms; below 0 endless
    int VibrationElapsed;
    int VibrationLastTime;
    int ConstantForcePlaying;
    int SinePlaying;
    char InstanceName[260];
    char ProductName[260];
};

struct InputState {
    int JoystickRoadFlag;  // kept across restarts: once DirectInput failed, later starts skip it
    int DirectInput8Flag;
    void* DirectInput;     // null: not started; kJoystickRoadInterface: started on the joystick road
    void* Mouse;
    void* Keyboard;
    void* KeyboardEvent;
    uint32_t KeyboardRefreshTime;
    uint8_t Keys[256];     // by DIK code, bit 7 while held
    int PadKeyMap[kPadMax][kPadBitCount][kPadKeyCodes];  // DIK codes; below 0 names no key
    int PadCount;
    JoypadData Pads[kPadMax];
    int F10Flag;
    int KeyNotifyFlag;
};
extern InputState g_InputState;

// The interface value that marks input started on the joystick road.
void* JoystickRoadInterface();

int StartInputSystem();
int EndInputSystem();
int IsKeyDown(int dikCode);
int GetAnyInput(int flags);
int GetMouseButtons();
int GetPadInputBits(int input);
int UpdateJoypadState(int padIndex);
int RefreshKeyboardState();
int ReacquireInputDevices();
int SetupJoypads();
void ReleaseJoypads();
int AddJoypadDevice(const void* instanceGuid, void* context);
int SetF10KeyFlag();
int ClearF10KeyFlag();
int SetKeyNotifyFlag();
int ClearKeyNotifyFlag();
int StopJoypadVibration(int input);
int UpdateJoypadVibration();
int ApplyJoypadVibration();
void AnyInputHook();
