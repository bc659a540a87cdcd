// The key-input editor: handles, insert rules (digits, single byte, the length limit), cursor and
// selection keys, clipboard copy, cut and paste, and the IME reopen steps.
#include <gtest/gtest.h>

#include <string>

#include "base/strutil.h"
#include "input/input.h"
#include "input/input_tables.h"
#include "input/keyinput.h"
#include "input_fakes.h"

namespace {

// The editor reads these control bytes from the character ring as editing keys, so the tests push
// them with Type like any typed character.
constexpr char kLeft = 0x1D, kRight = 0x1C, kHome = 0x1A, kEnd = 0x19, kBack = 0x08, kDelete = 0x10;
constexpr char kCopy = 0x03, kCut = 0x18, kPaste = 0x16, kEscape = 0x1B;

// Each test runs on the recording fake: SetUp installs it before StartInputSystem so the input
// system starts on the fake's table, and TearDown ends input and puts the default table back.
class KeyInputEditor : public ::testing::Test {
protected:
    void SetUp() override {
        fake.Install();
        ASSERT_EQ(StartInputSystem(), 0);
    }
    void TearDown() override { FakeInput::Remove(); }
    // A new active key input.
    KeyInputData& Make(int maxLength, int escape = 0, int singleByte = 0, int digits = 0) {
        const HandleValue handle = MakeKeyInput(maxLength, escape, singleByte, digits);
        EXPECT_NE(handle, -1);
        EXPECT_EQ(SetActiveKeyInput(handle), 0);
        return *GetKeyInputRecord(handle);
    }
    // Every byte is queued first and a single ProcessKeyInput call then handles them all, so a
    // string of keys acts as one burst of typing.
    void Type(const std::string& bytes) {
        for (unsigned char c : bytes) PushInputChar(c);
        EXPECT_EQ(ProcessKeyInput(), 0);
    }
    // Shift is not in the ring; the editor reads it from the key state, which HoldKey sets in the
    // fake.
    void Shift(bool held) { HoldKey(fake, DIK_CODE_LSHIFT, held); }
    FakeInput fake;
};

TEST_F(KeyInputEditor, HandlesAndIdling) {
    // With no key input active the 'a' stays queued: one byte of the 1024-byte ring is taken,
    // leaving room 1023.
    PushInputChar('a');
    EXPECT_EQ(ProcessKeyInput(), 0);  // no active key input: the ring is left alone
    EXPECT_EQ(CharBufferRoom(), 1023);

    const HandleValue handle = MakeKeyInput(8, 0, 0, 0);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(HandleKindOf(handle), HANDLE_KIND_KEYINPUT);
    // A handle of the wrong kind, one whose check value is off by one, and one with the top bit
    // set are each refused with -1.
    EXPECT_EQ(ReleaseKeyInput(MakeHandle(HANDLE_KIND_FONT, HandleSlot(handle), HandleCheck(handle))), -1);
    EXPECT_EQ(ReleaseKeyInput(MakeHandle(HANDLE_KIND_KEYINPUT, HandleSlot(handle), HandleCheck(handle) + 1)), -1);
    EXPECT_EQ(ReleaseKeyInput(handle | static_cast<int>(0x80000000u)), -1);
    EXPECT_EQ(MakeKeyInput(-1, 0, 0, 0), -1);

    // Slot 200 holds no key input, so processing the active handle fails.
    g_CharInputState.ActiveKeyInput = MakeHandle(HANDLE_KIND_KEYINPUT, 200, 0);
    EXPECT_EQ(ProcessKeyInput(), -1);
    ASSERT_EQ(SetActiveKeyInput(handle), 0);
    EXPECT_EQ(ProcessKeyInput(), 0);
    // The 'a' queued before the key input existed reaches it now.
    EXPECT_STREQ(GetKeyInputRecord(handle)->Buffer, "a");
    EXPECT_EQ(ReleaseKeyInput(handle), 0);
    EXPECT_EQ(g_CharInputState.ActiveKeyInput, -1);
    EXPECT_EQ(ReleaseKeyInput(handle), -1);
}

TEST_F(KeyInputEditor, DigitsOnly) {
    KeyInputData& k = Make(10, 0, 0, 1);
    // Trace: '-' is refused away from the start, 'a' is refused, the first '.' is taken and the
    // second refused, and the double-byte character is refused, giving "12.3".
    Type("12-a.3.\x82\xa0");
    EXPECT_STREQ(k.Buffer, "12.3");
    // Four lefts bring the cursor from 4 to 0, where a minus sign is accepted.
    Type(std::string(4, kLeft) + "-");
    EXPECT_STREQ(k.Buffer, "-12.3");
}

TEST_F(KeyInputEditor, SingleByteOnlyRefusesDoubleByteCharacters) {
    KeyInputData& k = Make(10, 0, 1);
    Type("a\x82\xa0" "b");
    EXPECT_STREQ(k.Buffer, "ab");
}

TEST_F(KeyInputEditor, TypingPastTheMaximumDropsTheLastCharacter) {
    KeyInputData& k = Make(3);
    // When full with the cursor at the end, a new character replaces the last one: "abc" becomes
    // "abd".
    Type("abcd");
    EXPECT_STREQ(k.Buffer, "abd");
    EXPECT_EQ(k.Cursor, 3);
    Type("\x82\xa0");  // two bytes: "d" and "b" make room
    EXPECT_STREQ(k.Buffer, "a\x82\xa0");
    // Inserting at the start of a full buffer drops the last character, here the two-byte one, so
    // the length falls from 3 to 2.
    Type(std::string(1, kHome) + "z");  // the cursor is not at the end: it stays
    EXPECT_STREQ(k.Buffer, "za");
    EXPECT_EQ(k.Cursor, 1);
    EXPECT_EQ(k.Length, 2);
}

TEST_F(KeyInputEditor, CharacterLongerThanTheWholeInputIsRefused) {
    KeyInputData& one = Make(1);
    // A two-byte character can never fit a one-byte limit, even by dropping 'x', so both are
    // refused.
    Type("\x82\xa0" "x\x82\xa0");
    EXPECT_STREQ(one.Buffer, "x");
    KeyInputData& none = Make(0);
    Type("yz");
    EXPECT_STREQ(none.Buffer, "");
    EXPECT_EQ(none.Length, 0);
}

TEST_F(KeyInputEditor, BackspaceDeleteAndCursorStepOverDoubleByteCharacters) {
    KeyInputData& k = Make(20);
    Type("\x82\xa0" "ab");
    // Trace: the buffer is 4 bytes; two lefts step over 'b' and 'a' and stop at 2, just after the
    // two-byte character.
    Type(std::string(2, kLeft));
    EXPECT_EQ(k.Cursor, 2);
    Type(std::string(1, kBack));
    EXPECT_STREQ(k.Buffer, "ab");
    EXPECT_EQ(k.Cursor, 0);
    Type(std::string(1, kBack));  // at the start: nothing
    EXPECT_STREQ(k.Buffer, "ab");
    Type(std::string(1, kRight) + kBack);
    EXPECT_STREQ(k.Buffer, "b");
    // Left from the end, 3, steps over both bytes of the new character to 1.
    Type(std::string(1, kEnd) + "\x82\xa2" + kLeft);
    EXPECT_EQ(k.Cursor, 1);
    Type(std::string(1, kDelete));
    EXPECT_STREQ(k.Buffer, "b");
    Type(std::string(1, kDelete));  // at the end: nothing
    EXPECT_STREQ(k.Buffer, "b");
    // Three rights from the start stop at the length, 1.
    Type(std::string(1, kHome) + kRight + kRight + kRight);
    EXPECT_EQ(k.Cursor, 1);
}

TEST_F(KeyInputEditor, StepsBackOverACharacterWhoseSecondByteIsALeadByte) {
    const std::string kyo = "\x8b\x9e";  // its second byte lies in the lead-byte range
    KeyInputData& k = Make(20);
    // Backspace removes only 'a'; reading 0x9e as a lead byte would have paired it with 'a' and
    // removed the wrong bytes.
    Type(kyo + "a" + kBack);
    EXPECT_EQ(std::string(k.Buffer), kyo);
    Type("a" + std::string(1, kLeft));
    EXPECT_EQ(k.Cursor, 2);
    Type("b");
    EXPECT_EQ(std::string(k.Buffer), kyo + "ba");
    Type(std::string(1, kEnd));
    Shift(true);
    Type(std::string(2, kLeft));
    Shift(false);
    // Shift with two lefts from the end, 4, selects "ba" from 2 to 4.
    EXPECT_EQ(k.SelectEnd, 2);
    Type(std::string(1, kCut));
    EXPECT_EQ(fake.Clipboard, "ba");
    EXPECT_EQ(std::string(k.Buffer), kyo);
}

TEST_F(KeyInputEditor, CursorNeverStepsPastALeadByteAtTheEnd) {
    KeyInputData& k = Make(5);
    // The buffer is written directly, leaving a lead byte with no second byte at the end.
    MemCopy(k.Buffer, "a\x82", 3);
    k.Length = 2;
    Type(std::string(1, kRight) + kRight + kRight);
    EXPECT_EQ(k.Cursor, 2);
    // Left steps onto the lone lead byte and Delete removes it by itself.
    Type(std::string(1, kLeft) + kDelete);
    EXPECT_STREQ(k.Buffer, "a");
}

TEST_F(KeyInputEditor, SelectionWithShiftAndTheClipboard) {
    KeyInputData& k = Make(20);
    Type("hello");
    Shift(true);
    Type(std::string(2, kLeft));
    EXPECT_EQ(k.SelectAnchor, 5);
    EXPECT_EQ(k.SelectEnd, 3);
    Shift(false);
    Type(std::string(1, kCopy));
    EXPECT_EQ(fake.Clipboard, "lo");
    Type("p");  // typing replaces the selection
    EXPECT_STREQ(k.Buffer, "help");
    EXPECT_EQ(k.SelectAnchor, -1);

    Type(std::string(1, kLeft));
    Shift(true);
    Type(std::string(1, kHome));
    Shift(false);
    Type(std::string(1, kCut));
    // Shift+Home from cursor 3 selects "hel", which the cut moves to the clipboard, leaving "p".
    EXPECT_EQ(fake.Clipboard, "hel");
    EXPECT_STREQ(k.Buffer, "p");
    Type(std::string(1, kEnd) + kPaste + kPaste);
    EXPECT_STREQ(k.Buffer, "phelhel");

    // Shift+Delete cuts, Delete alone only deletes.
    Shift(true);
    Type(std::string(1, kHome));
    // Delete with Shift held cuts the whole selection, so the clipboard becomes the removed
    // "phelhel".
    Type(std::string(1, kDelete));
    Shift(false);
    EXPECT_STREQ(k.Buffer, "");
    EXPECT_EQ(fake.Clipboard, "phelhel");
    Type("xy" + std::string(1, kHome));
    Shift(true);
    Type(std::string(1, kEnd));
    Shift(false);
    // Delete without Shift removes the selected "xy" but leaves the clipboard alone.
    Type(std::string(1, kDelete));
    EXPECT_STREQ(k.Buffer, "");
    EXPECT_EQ(fake.Clipboard, "phelhel");
    EXPECT_EQ(k.DrawStart, 0);
}

TEST_F(KeyInputEditor, ShiftIsReadWithoutWaitingForActivation) {
    // Inside the pump a wait for activation would spin for ever: the pump returns at once there.
    g_InputPlatform.WaitWhileInactive = []() { ADD_FAILURE() << "the editor waited for activation"; };
    // The window is inactive, so any wait for activation would reach the failing hook above.
    fake.Active = false;
    KeyInputData& k = Make(8);
    Type("ab");
    Shift(true);
    Type(std::string(1, kHome));
    EXPECT_EQ(k.SelectAnchor, 2);
    EXPECT_EQ(k.SelectEnd, 0);
}

TEST_F(KeyInputEditor, PasteIsBounded) {
    KeyInputData& k = Make(5000);
    fake.HasClipboard = true;
    fake.Clipboard = "a" + std::string(1, kPaste) + "b";  // the paste code inside does not paste again
    Type(std::string(1, kPaste));
    EXPECT_STREQ(k.Buffer, "ab");
    // Only what fits in the ring is taken, and a double-byte character only whole.
    fake.Clipboard = std::string(1022, 'c') + "\x82\xa0\x82\xa2";
    Type(std::string(1, kPaste));
    // The 1022 'c' bytes and the first two-byte character make 1024, the most the ring takes here;
    // the second two-byte character no longer fits whole.
    EXPECT_EQ(k.Length, 2 + 1022 + 2);
    EXPECT_EQ(std::string(k.Buffer + k.Length - 2), "\x82\xa0");
    fake.Clipboard = "d\x82";  // a lead byte without its second byte is dropped
    Type(std::string(1, kPaste));
    Type("e");
    // The 'd' is pasted, its lone lead byte is dropped, and the typed 'e' follows 'd' directly.
    EXPECT_EQ(std::string(k.Buffer + k.Length - 2), "de");
}

TEST_F(KeyInputEditor, EnterAndEscapeFinishTheInput) {
    KeyInputData& plain = Make(10);
    // With escape off, Escape is ignored, the carriage return finishes the input, and 'b' is not
    // taken.
    Type(std::string(1, kEscape) + "a\rb");
    EXPECT_STREQ(plain.Buffer, "a");
    EXPECT_EQ(plain.Done, 1);
    EXPECT_EQ(plain.Cancelled, 0);
    char c[2];
    EXPECT_EQ(GetInputChar(c, 0), 1);  // a finished input leaves the rest in the ring
    EXPECT_EQ(c[0], 'b');
    // A finished input takes nothing more, so 'b' is still in the ring afterwards.
    EXPECT_EQ(ProcessKeyInput(), 0);
    EXPECT_EQ(GetInputChar(c, 1), 1);

    KeyInputData& escapable = Make(10, 1);
    Type("z" + std::string(1, kEscape));
    EXPECT_EQ(escapable.Done, 1);
    // With escape on, Escape finishes the input and also marks it cancelled.
    EXPECT_EQ(escapable.Cancelled, 1);
}

TEST_F(KeyInputEditor, ReleasingTheLastKeyInputSwitchesTheImeOff) {
    const HandleValue a = MakeKeyInput(4, 0, 0, 0);
    const HandleValue b = MakeKeyInput(4, 0, 0, 0);
    SetImeEnable(1);
    ReleaseKeyInput(a);
    // One key input is still alive, so the IME stays enabled.
    EXPECT_EQ(g_CharInputState.ImeEnabled, 1);
    SetActiveKeyInput(b);
    ReleaseAllKeyInputs();
    EXPECT_EQ(g_CharInputState.ImeEnabled, 0);
    EXPECT_EQ(g_CharInputState.ActiveKeyInput, -1);
    EXPECT_EQ(GetKeyInputRecord(b), nullptr);
}

TEST_F(KeyInputEditor, ImeReopenAfterActivation) {
    ArmImeReopen();
    EXPECT_EQ(g_CharInputState.ImeReopenStep, 0);  // the IME is off
    SetImeEnable(1);
    g_CharInputState.ImeOpen = 1;
    ArmImeReopen();
    ASSERT_EQ(g_CharInputState.ImeReopenStep, 1);
    fake.CompositionString = "\x82\xa9";
    ProcessKeyInput();
    // A single ProcessKeyInput runs every reopen step, puts back the composition that was there
    // before, and returns each IME context it took.
    EXPECT_EQ(fake.ImeCalls, (std::vector<std::string>{"cancel", "close", "open", "open", "set:\x82\xa9"}));
    EXPECT_EQ(g_CharInputState.ImeReopenStep, 0);
    EXPECT_EQ(fake.ContextsHeld, 0);
}

TEST_F(KeyInputEditor, CompositionIsCutToTheRoomLeft) {
    KeyInputData& k = Make(4);
    Type("ab");
    g_CharInputState.CompositionToRoomFlag = 1;
    StrCopy(g_CharInputState.Composition, "x\x82\xa0y");
    ProcessKeyInput();
    // With the flag set, the composition is cut to the two bytes of room left; the two-byte
    // character would need a third, so only "x" stays.
    EXPECT_EQ(fake.ImeCalls, (std::vector<std::string>{"cancel", "set:x"}));
    fake.ImeCalls.clear();
    g_CharInputState.CompositionToRoomFlag = 0;
    g_CharInputState.CompositionMax = 3;
    ProcessKeyInput();
    // With the flag off, CompositionMax 3 keeps "x" and the whole two-byte character and drops
    // 'y'; the composition never enters the buffer.
    EXPECT_EQ(fake.ImeCalls, (std::vector<std::string>{"cancel", "set:x\x82\xa0"}));
    EXPECT_STREQ(k.Buffer, "ab");
}

TEST_F(KeyInputEditor, CountCommonChars) {
    const struct {
        const char *a, *b;
        int common;
    } cases[] = {
        {"abc", "abd", 2},
        {"abc", "abc", 3},
        {"", "abc", 0},
        {"\x82\xa0" "a", "\x82\xa0" "b", 1},
        {"\x82\xa0", "\x82\xa1", 0},  // the second bytes differ
        {"\x82", "\x82\xa0", 0},
    };
    // Whole characters are counted from the start; a two-byte character counts as one, and it
    // counts only when both of its bytes match.
    for (const auto& c : cases) EXPECT_EQ(CountCommonChars(c.a, c.b), c.common) << c.a << " / " << c.b;
}

}  // namespace
