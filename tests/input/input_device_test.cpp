// Input devices and queries against the recording fake platform: start-up roads and their
// fallbacks, the pad bits with the keyboard map, any-input, the joystick road, pad reads,
// vibration and re-acquiring.
#include <gtest/gtest.h>

#include "input/input.h"
#include "base/clock.h"
#include "input/input_tables.h"
#include "input_fakes.h"

namespace {

// Fixture for the device tests. SetUp installs nothing, so a test can first shape the fake (pad
// count, failing versions, failing set-up steps) and then call Start. TearDown's Remove ends input
// and puts the default platform back.
class InputDevices : public ::testing::Test {
protected:
    void SetUp() override {}
    // ASSERT_EQ inside this void helper only leaves Start, not the test. A non-zero start result
    // fails the test but the test body still runs on.
    void Start() {
        fake.Install();
        ASSERT_EQ(StartInputSystem(), 0);
    }
    void TearDown() override { FakeInput::Remove(); }
    FakeInput fake;
};

// All other axes stay zero. A non-negative button index is set to 0x80, the pressed value the
// tests read back, as in Buttons[2] == 0x80 after a read.
JoyState Deflected(int32_t x, int32_t y, int button = -1) {
    JoyState s{};
    s.X = x;
    s.Y = y;
    if (button >= 0) s.Buttons[button] = 0x80;
    return s;
}

// Three start-ups in turn. With both versions offered, the mouse and the keyboard are both made
// with version 7. Without 7, both use 8 and DirectInput8Flag is 1. With neither, the state points
// at JoystickRoadInterface with kPadMax pads, and no fake object stays alive.
TEST_F(InputDevices, DirectInput7IsPreferredThen8ThenTheJoystickRoad) {
    Start();
    EXPECT_EQ(fake.DirectInputCreations, 1);
    EXPECT_EQ(g_InputState.DirectInput8Flag, 0);
    EXPECT_EQ(fake.CreatedVersions, (std::vector<int>{7, 7}));  // mouse, keyboard
    FakeInput::Remove();

    FakeInput second;
    second.DirectInput7 = false;
    second.Install();
    ASSERT_EQ(StartInputSystem(), 0);
    EXPECT_EQ(g_InputState.DirectInput8Flag, 1);
    EXPECT_EQ(second.CreatedVersions, (std::vector<int>{8, 8}));
    FakeInput::Remove();

    FakeInput none;
    none.DirectInput7 = none.DirectInput8 = false;
    none.Install();
    ASSERT_EQ(StartInputSystem(), 0);
    EXPECT_EQ(g_InputState.DirectInput, JoystickRoadInterface());
    EXPECT_EQ(g_InputState.PadCount, kPadMax);
    EXPECT_EQ(none.ObjectsAlive, 0);
    // Once DirectInput failed, a restart does not try it again.
    EndInputSystem();
    EXPECT_EQ(g_InputState.DirectInput, nullptr);
    none.DirectInput7 = true;
    ASSERT_EQ(StartInputSystem(), 0);
    // The first start of this fake counted two creation attempts, version 7 and then 8, both
    // failing. Still 2 after the restart means the restart made no attempt, even though version 7
    // would now succeed.
    EXPECT_EQ(none.DirectInputCreations, 2);
    EXPECT_EQ(g_InputState.DirectInput, JoystickRoadInterface());
    FakeInput::Remove();
    // Remove leaves Current null, so the fixture's own fake is installed again for TearDown, whose
    // Remove ends input through callbacks that dereference Current.
    fake.Install();
}

TEST_F(InputDevices, EndReleasesEverythingAndTheNextQueryStartsAgain) {
    fake.Pads.resize(2);
    Start();
    EXPECT_EQ(g_InputState.PadCount, 2);
    EXPECT_GT(fake.ObjectsAlive, 0);
    EndInputSystem();
    EXPECT_EQ(fake.ObjectsAlive, 0);
    EXPECT_TRUE(fake.Pads[0].Released && fake.Pads[1].Released);

    HoldKey(fake, DIK_CODE_Z);
    // HoldKey has already advanced the tick.
    EXPECT_EQ(IsKeyDown(DIK_CODE_Z), 0);  // this call only starts input again
    EXPECT_NE(g_InputState.DirectInput, nullptr);
    // This new tick lets the next query read the keyboard again and see Z held.
    ++fake.Time;
    EXPECT_EQ(IsKeyDown(DIK_CODE_Z), 1);

    EndInputSystem();
    // With the window closing, queries after EndInputSystem neither start input nor report
    // anything, so DirectInput stays null.
    fake.Closing = true;
    EXPECT_EQ(IsKeyDown(DIK_CODE_Z), 0);
    EXPECT_EQ(GetAnyInput(7), 0);
    EXPECT_EQ(GetPadInputBits(1 | kPadKeyMapFlag), 0);
    EXPECT_EQ(g_InputState.DirectInput, nullptr);
}

// Each case gives the keys held, a pad number with or without kPadKeyMapFlag, and the expected
// bits. DOWN alone gives 0x01, and DOWN with NUMPAD2 still gives 0x01, because bits are ORed, not
// counted.
TEST_F(InputDevices, PadBitsThroughTheKeyboardMap) {
    Start();
    struct Case {
        std::vector<int> held;
        int input;
        int bits;
    } cases[] = {
        {{DIK_CODE_Z}, 1 | kPadKeyMapFlag, 0x10},
        {{DIK_CODE_DOWN}, 1 | kPadKeyMapFlag, 0x01},
        {{DIK_CODE_DOWN, DIK_CODE_NUMPAD2}, 1 | kPadKeyMapFlag, 0x01},
        {{DIK_CODE_LEFT, DIK_CODE_UP, DIK_CODE_SPACE, DIK_CODE_ESCAPE}, 1 | kPadKeyMapFlag, 0x2 | 0x8 | 0x2000 | 0x1000},
        {{DIK_CODE_NUMPAD6, DIK_CODE_W}, kPadKeyMapFlag, 0x4 | 0x800},  // pad 0: the map of pad 1
        {{DIK_CODE_Z}, 0, 0},
        {{DIK_CODE_Z}, 1, 0},                      // without the flag no key counts
        {{DIK_CODE_Z}, 2 | kPadKeyMapFlag, 0},     // pad 2 maps no key
        {{DIK_CODE_Z}, 17 | kPadKeyMapFlag, 0},    // past the tables
        {{DIK_CODE_Z}, 0x7FF | kPadKeyMapFlag, 0},
    };
    // Each case releases its keys so the next starts with none held. HoldKey's tick advance makes
    // every query read the keyboard anew.
    for (const Case& c : cases) {
        for (int code : c.held) HoldKey(fake, code);
        EXPECT_EQ(GetPadInputBits(c.input), c.bits) << "input " << c.input;
        for (int code : c.held) HoldKey(fake, code, false);
    }
}

// Pad 0 at X -1000 with button 0 gives 0x2|0x10. Pad 1 at (1000, 700) with button 23 gives
// 0x4|0x1|1<<27, so a positive Y reads as down and button 23 lands on bit 27. A Y of only -5 on
// the next tick already reads as up, 0x8.
TEST_F(InputDevices, PadAxesAndButtonsAndOnlyPadsThatAreThereArePolled) {
    fake.Pads.resize(2);
    fake.Pads[0].State = Deflected(-1000, 0, 0);
    fake.Pads[1].State = Deflected(1000, 700, 23);
    Start();
    EXPECT_EQ(GetPadInputBits(1), 0x2 | 0x10);
    EXPECT_EQ(GetPadInputBits(2), 0x4 | 0x1 | (1 << 27));
    fake.Pads[0].State = Deflected(0, -5);
    ++fake.Time;
    EXPECT_EQ(GetPadInputBits(1), 0x8);
    EXPECT_EQ(GetPadInputBits(5), 0);
    // A pad number past the count with the map flag still reads the keyboard, and no device.
    const int polls = fake.Pads[0].Polls + fake.Pads[1].Polls;
    HoldKey(fake, DIK_CODE_Z);
    EXPECT_EQ(GetPadInputBits(5 | kPadKeyMapFlag), 0);
    EXPECT_EQ(GetPadInputBits(16 | kPadKeyMapFlag), 0);
    EXPECT_EQ(fake.Pads[0].Polls + fake.Pads[1].Polls, polls);
}

// Two queries in the same millisecond make one device read. After a failed read, UpdateJoypadState
// acquires the pad once more and its retry picks up the new state.
TEST_F(InputDevices, PadReadsAreThrottledAndRetriedAfterAcquiring) {
    fake.Pads.resize(1);
    fake.Pads[0].State = Deflected(0, 0, 1);
    Start();
    EXPECT_EQ(GetPadInputBits(1), 0x20);
    EXPECT_EQ(GetPadInputBits(1), 0x20);
    EXPECT_EQ(fake.Pads[0].Reads, 1);  // the same millisecond: no second read

    ++fake.Time;
    fake.Pads[0].ReadFails = 1;
    fake.Pads[0].State = Deflected(0, 0, 2);
    const int acquires = fake.Pads[0].Acquires;
    EXPECT_EQ(UpdateJoypadState(0), 0);
    EXPECT_EQ(fake.Pads[0].Acquires, acquires + 1);
    EXPECT_EQ(g_InputState.Pads[0].State.Buttons[2], 0x80);

    ++fake.Time;
    fake.Pads[0].ReadFails = 1;
    fake.Quitting = 1;
    // Here the read fails once more while PumpMessages reports quitting, and the call gives -1.
    // Pad numbers 16 and -1 also give -1.
    EXPECT_EQ(UpdateJoypadState(0), -1);
    EXPECT_EQ(UpdateJoypadState(16), -1);
    EXPECT_EQ(UpdateJoypadState(-1), -1);
}

// Two queries in one tick add a single keyboard read. A set keyboard event forces another read in
// the same tick, which sees LSHIFT, and the event is reset. Codes -1 and 256 lie outside the
// 256-byte table and read as up.
TEST_F(InputDevices, KeyboardIsReadOncePerTickUnlessItsEventIsSet) {
    Start();
    const int reads = fake.KeyboardReads;
    ++fake.Time;
    IsKeyDown(DIK_CODE_LSHIFT);
    IsKeyDown(DIK_CODE_LSHIFT);
    EXPECT_EQ(fake.KeyboardReads, reads + 1);
    fake.KeyboardEventSet = true;
    fake.Keys[DIK_CODE_LSHIFT] = 0x80;
    EXPECT_EQ(IsKeyDown(DIK_CODE_LSHIFT), 1);
    EXPECT_FALSE(fake.KeyboardEventSet);  // reset after the read
    EXPECT_EQ(IsKeyDown(-1), 0);
    EXPECT_EQ(IsKeyDown(256), 0);
}

// The window's key state, taken from the fake's VirtualKeys, decides the typing keys and leaves
// the others to DirectInput.
TEST_F(InputDevices, WindowKeyStateOverridesTheTypingKeysOnly) {
    Start();
    fake.VirtualKeys[0x41] = 0x80;      // the window saw A held
    fake.VirtualKeys[0x25] = 0x80;     // and the left arrow: not a typing key
    fake.Keys[DIK_CODE_X] = 0x80;      // DirectInput saw X held, the window did not
    ++fake.Time;
    EXPECT_EQ(IsKeyDown(DIK_CODE_A), 1);
    EXPECT_EQ(IsKeyDown(DIK_CODE_LEFT), 0);
    EXPECT_EQ(IsKeyDown(DIK_CODE_X), 0);  // the window state of X (up) wins over DirectInput
}

// Caps Lock and Kana held alone report nothing. With Z and A held, DIK_CODE_A is reported. The F10
// flag makes DIK_CODE_F10 the answer while no other key is held.
TEST_F(InputDevices, AnyInput) {
    fake.Pads.resize(1);
    Start();
    HoldKey(fake, DIK_CODE_CAPITAL);
    HoldKey(fake, DIK_CODE_KANA);
    EXPECT_EQ(GetAnyInput(kAnyInputKeyboard), 0);
    HoldKey(fake, DIK_CODE_Z);
    HoldKey(fake, DIK_CODE_A);
    EXPECT_EQ(GetAnyInput(kAnyInputKeyboard), DIK_CODE_A);
    HoldKey(fake, DIK_CODE_A, false);
    HoldKey(fake, DIK_CODE_Z, false);
    SetF10KeyFlag();
    EXPECT_EQ(GetAnyInput(kAnyInputKeyboard), DIK_CODE_F10);
    ClearF10KeyFlag();

    // Pads are read without looking at the keyboard.
    HoldKey(fake, DIK_CODE_Z);
    fake.Pads[0].State = Deflected(0, 0, 5);
    const int keyboardReads = fake.KeyboardReads;
    // A pressed pad button gives -1 without a keyboard read, even with Z held.
    EXPECT_EQ(GetAnyInput(kAnyInputPads), -1);
    EXPECT_EQ(fake.KeyboardReads, keyboardReads);
    fake.Pads[0].State = Deflected(0, 0);
    ++fake.Time;
    EXPECT_EQ(GetAnyInput(kAnyInputPads), 0);

    // Mouse buttons count over the client area of an active window.
    fake.MouseButtons[1] = 0x80;
    // The fake copies MouseButtons into bytes 12 to 19 of the 20-byte mouse state, and button 1
    // comes back as bit 0x2.
    EXPECT_EQ(GetMouseButtons(), 0x2);
    EXPECT_EQ(GetAnyInput(kAnyInputMouse), -1);
    // The client area is 640 by 480. X -1 is outside, yet X 640 still counts as inside while Y 481
    // does not. An inactive window reports no mouse input at all.
    fake.MouseX = -1;
    EXPECT_EQ(GetAnyInput(kAnyInputMouse), 0);
    fake.MouseX = 640;
    EXPECT_EQ(GetAnyInput(kAnyInputMouse), -1);
    fake.MouseY = 481;
    EXPECT_EQ(GetAnyInput(kAnyInputMouse), 0);
    fake.MouseY = 5;
    fake.Active = false;
    EXPECT_EQ(GetAnyInput(kAnyInputMouse), 0);
}

// The joystick road without DirectInput. Joystick 0 has raw X 0x5000, giving -166, and Y 0x9000,
// inside the dead zone, giving 0. It lacks Z and R, and its button mask 0x1 becomes Buttons[0].
// Joystick 1 has full-scale axes, raw 0xFFFF giving 1000 and raw 0 giving -1000. Its mask 0x800000
// becomes Buttons[23], so pad 2 gives right, up and bit 27.
TEST_F(InputDevices, JoystickRoad) {
    fake.DirectInput7 = fake.DirectInput8 = false;
    fake.Joysticks = {JoyPosition{0x5000, 0x9000, 0, 0xFFFF, 0x1}, JoyPosition{0xFFFF, 0, 0xFFFF, 0, 0x800000}};
    fake.JoystickHasZAndR = {0, 1};
    Start();
    EXPECT_EQ(g_InputState.Pads[1].HasZAndR, 1);
    ASSERT_EQ(UpdateJoypadState(0), 0);
    const JoyState& first = g_InputState.Pads[0].State;
    EXPECT_EQ(first.X, -166);
    EXPECT_EQ(first.Y, 0);
    EXPECT_EQ(first.Rz, 0);  // without both Z and R neither is read
    EXPECT_EQ(first.Buttons[0], 0x80);
    ASSERT_EQ(UpdateJoypadState(1), 0);
    const JoyState& second = g_InputState.Pads[1].State;
    EXPECT_EQ(second.X, 1000);
    EXPECT_EQ(second.Y, -1000);
    EXPECT_EQ(second.Z, 1000);
    EXPECT_EQ(second.Rz, -1000);
    EXPECT_EQ(second.Buttons[23], 0x80);
    EXPECT_EQ(GetPadInputBits(2), 0x4 | 0x8 | (1 << 27));
    // An id that does not answer reads as a centred pad.
    ++fake.Time;
    // Joystick 9 does not exist, so JoyGetCaps and JoyGetPos both answer with an error for it.
    EXPECT_EQ(GetPadInputBits(9), 0);

    // Keys come from the window's key state, arrows and number pad included.
    fake.VirtualKeys[0x25] = 0x80;  // left arrow
    fake.VirtualKeys[0x68] = 0x80;  // number pad 8
    fake.VirtualKeys[0x5A] = 0x80;
    fake.VirtualKeys[0x14] = 0x80;  // Caps Lock
    // With no joysticks left, these reads come only from the window's key state.
    fake.Joysticks.clear();
    ++fake.Time;
    EXPECT_EQ(IsKeyDown(DIK_CODE_LEFT), 1);
    EXPECT_EQ(IsKeyDown(DIK_CODE_NUMPAD8), 1);
    ++fake.Time;
    // The three held keys give 0x2|0x8|0x10. The held Caps Lock adds nothing, and GetAnyInput
    // reports Z.
    EXPECT_EQ(GetPadInputBits(1 | kPadKeyMapFlag), 0x2 | 0x8 | 0x10);
    EXPECT_EQ(GetAnyInput(kAnyInputKeyboard), DIK_CODE_Z);
    fake.VirtualKeys[0x01] = 0x80;
    // On this road the mouse buttons also come from the window key state.
    EXPECT_EQ(GetMouseButtons(), 0x1);
}

// The cases fit a straight line from -1000 at raw 0 to 0 at raw 0x6000, truncated toward zero. For
// raw 0x5000 that is -1000 + 20480·1000/24576 ≈ -166.7, which reads as -166. The range 0x5FFF to
// 0xA000 reads 0, and raw values past 0xFFFF clamp to 1000.
TEST_F(InputDevices, AxisScaleOfTheJoystickRoad) {
    const struct {
        uint32_t raw;
        int32_t value;
    } cases[] = {
        {0x0000, -1000}, {0x3000, -500}, {0x5000, -166}, {0x5FFF, 0}, {0x6000, 0}, {0x7FFF, 0},
        {0x9000, 0},     {0xA000, 0},    {0xD000, 500},  {0xFFFF, 1000}, {0x1FFFF, 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(JoystickAxisValue(c.raw), c.value) << std::hex << c.raw;
}

TEST_F(InputDevices, FailuresOfTheDirectInputRoad) {
    // A keyboard without change notification: started, but no key map.
    fake.KeyboardNotifyResult = kInputFail;
    fake.Install();
    // A start that lacks keyboard notification returns 1, not 0.
    EXPECT_EQ(StartInputSystem(), 1);
    HoldKey(fake, DIK_CODE_Z);
    EXPECT_EQ(GetPadInputBits(1 | kPadKeyMapFlag), 0);
    EXPECT_EQ(StartInputSystem(), 0);  // already started
    FakeInput::Remove();

    // A mouse that cannot be made ends the program; nothing is left behind.
    FakeInput noMouse;
    noMouse.MouseCreates = false;
    noMouse.Pads.resize(1);
    noMouse.Install();
    // The fake's FatalExit returns, so the start goes on. ObjectsAlive of 0 then shows that every
    // created object was released.
    StartInputSystem();
    EXPECT_EQ(noMouse.FatalText, "マウスデバイスの取得に失敗しました");
    EXPECT_EQ(noMouse.ObjectsAlive, 0);
    FakeInput::Remove();
    fake.Install();
}

// Pad 0 fails SetDataFormat and pad 1 fails event notification. Both are released and not counted,
// while pad 2, with no effects, is kept.
TEST_F(InputDevices, PadsThatFailTheirSetUpAreSkipped) {
    fake.Pads.resize(3);
    fake.Pads[0].FormatResult = kInputFail;
    fake.Pads[1].NotifyResult = kInputFail;
    fake.Pads[2].HasEffects = false;
    fake.Pads[2].State = Deflected(0, 0, 3);
    Start();
    ASSERT_EQ(g_InputState.PadCount, 1);
    EXPECT_TRUE(fake.Pads[0].Released);
    EXPECT_TRUE(fake.Pads[1].Released);
    // Every recorded effect is released exactly when it belongs to pad 1. Effects are therefore
    // made before notification is set, and pad 0 never reached that step.
    for (const FakeEffect& effect : fake.Effects) EXPECT_EQ(effect.Released, effect.Pad == 1);
    EXPECT_EQ(GetPadInputBits(1), 0x80);  // the third controller is pad 1
}

// The fake enumerates 16 controllers. One more AddJoypadDevice call returns 0, the value on which
// the fake's enumeration stops, and the count stays 16.
TEST_F(InputDevices, SixteenPadsAtMost) {
    fake.Pads.resize(16);
    Start();
    EXPECT_EQ(g_InputState.PadCount, 16);
    EXPECT_EQ(AddJoypadDevice(nullptr, nullptr), 0);
    EXPECT_EQ(g_InputState.PadCount, 16);
}

// Power 8000 plays both effects, and power 3000 plays only the constant one. While the window is
// inactive, both stop. A duration of 100 ms from the last time 5000 still runs at 5060 and ends at
// 5100. At that point power goes back to 10000 and the constant effect stops.
TEST_F(InputDevices, VibrationRunsForItsDurationAndStopsWhileInactive) {
    fake.Pads.resize(1);
    Start();
    JoypadData& pad = g_InputState.Pads[0];
    FakeEffect* constant = static_cast<FakeEffect*>(pad.ConstantForceEffect);
    FakeEffect* sine = static_cast<FakeEffect*>(pad.SineEffect);
    ASSERT_TRUE(constant && sine);

    TimingSource clock{};
    // This is static so the capture-less lambda can read it and still convert to MilliCount's
    // function type.
    static uint32_t now = 5000;
    clock.MilliCount = []() { return now; };
    SetTimingSource(&clock);
    pad.VibrationOn = 1;
    pad.VibrationPower = 8000;
    pad.VibrationDuration = 100;
    pad.VibrationLastTime = static_cast<int>(now);
    UpdateJoypadVibration();
    EXPECT_TRUE(constant->Playing);
    EXPECT_TRUE(sine->Playing);

    fake.Active = false;
    ApplyJoypadVibration();
    EXPECT_FALSE(constant->Playing || sine->Playing);
    fake.Active = true;
    pad.VibrationPower = 3000;  // a weak vibration has no sine part
    ApplyJoypadVibration();
    EXPECT_TRUE(constant->Playing);
    EXPECT_FALSE(sine->Playing);

    now += 60;
    UpdateJoypadVibration();
    EXPECT_EQ(pad.VibrationOn, 1);
    now += 40;
    UpdateJoypadVibration();
    EXPECT_EQ(pad.VibrationOn, 0);
    EXPECT_EQ(pad.VibrationPower, 10000);
    EXPECT_FALSE(constant->Playing);
    // The timing source is cleared so later tests do not read the fake clock.
    SetTimingSource(nullptr);
}

// The cooperative level the fake records for pad 0 follows whether the window is active when
// re-acquiring.
TEST_F(InputDevices, ReacquireSetsTheLevelByActivity) {
    fake.Pads.resize(1);
    Start();
    fake.Active = false;
    ReacquireInputDevices();
    EXPECT_EQ(fake.Pads[0].Level, kCoopNonExclusiveBackground);
    fake.Active = true;
    ReacquireInputDevices();
    EXPECT_EQ(fake.Pads[0].Level, kCoopExclusiveForeground);
}

}  // namespace
