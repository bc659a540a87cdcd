// Text input: the byte ring with its held-back lead bytes, character counting, and the IME
// messages against the fake Input Method Manager.
#include <gtest/gtest.h>

#include <string>

#include "input/charinput.h"
#include "input_fakes.h"

namespace {

class TextInput : public ::testing::Test {
protected:
    void SetUp() override { fake.Install(); }
    void TearDown() override { FakeInput::Remove(); }
    void Push(const std::string& bytes) {
        for (unsigned char c : bytes) ASSERT_EQ(PushInputChar(c), 0);
    }
    // Everything the ring delivers now, character by character.
    std::string Drain() {
        std::string out;
        char c[2];
        for (int n; (n = GetInputChar(c, 1)) > 0;) out.append(c, static_cast<size_t>(n));
        return out;
    }
    FakeInput fake;
};

TEST_F(TextInput, RingHoldsAtMost1024BytesAndWrapsAround) {
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushInputChar('a' + i % 26), 0) << i;
    EXPECT_EQ(IsInputCharBufferFull(), 1);
    EXPECT_EQ(CharBufferRoom(), 0);
    EXPECT_EQ(PushInputChar('z'), -1);
    char c[2];
    ASSERT_EQ(GetInputChar(c, 1), 1);
    EXPECT_EQ(c[0], 'a');
    EXPECT_EQ(PushInputChar('!'), 0);  // takes the slot past the end of the array
    EXPECT_EQ(PushInputChar('?'), -1);
    const std::string rest = Drain();
    ASSERT_EQ(rest.size(), 1024u);
    EXPECT_EQ(rest[0], 'b');
    EXPECT_EQ(rest.back(), '!');
    EXPECT_EQ(GetInputChar(c, 1), 0);
    // Across the wrap a double-byte character still comes out whole.
    for (int i = 0; i < 1023; ++i) PushInputChar('x');
    Drain();
    Push("\x82\xa0");
    EXPECT_EQ(Drain(), "\x82\xa0");
}

TEST_F(TextInput, LeadByteWaitsForItsSecondByteAndPeekLeavesTheCharacter) {
    Push("\x82");
    char c[2] = {'q', 'q'};
    EXPECT_EQ(GetInputChar(c, 1), 0);
    EXPECT_EQ(GetInputChar(c, 0), 0);
    Push("\xa0" "b");
    EXPECT_EQ(GetInputChar(c, 0), 2);
    EXPECT_EQ(std::string(c, 2), "\x82\xa0");
    EXPECT_EQ(GetInputChar(c, 1), 2);
    EXPECT_EQ(std::string(c, 2), "\x82\xa0");
    EXPECT_EQ(GetInputChar(c, 1), 1);
    EXPECT_EQ(c[0], 'b');
    EXPECT_EQ(c[1], 0);
}

TEST_F(TextInput, CountCharsInBytes) {
    const char* text = "\x82\xa0\x82\xa2" "a";
    const struct {
        int bytes, chars;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {100, 3}};
    for (const auto& c : cases) EXPECT_EQ(CountCharsInBytes(text, c.bytes), c.chars) << c.bytes;
    EXPECT_EQ(CountCharsInBytes("\x82", 2), 1);  // a lead byte at the end counts once
}

TEST_F(TextInput, CompositionMessages) {
    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeStartComposition, 0, 0), 0);
    EXPECT_EQ(g_CharInputState.Composing, 1);

    fake.CompositionString = "\x82\xa9\x82\xc8";  // two characters being typed
    fake.CursorBytes = 4;
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsCompStr | kGcsCursorPos);
    EXPECT_STREQ(g_CharInputState.Composition, "\x82\xa9\x82\xc8");
    EXPECT_EQ(g_CharInputState.CompositionCursor, 2);

    // The result reaches the ring byte by byte; the composition left after it is read again.
    fake.ResultString = "\x89\xbc" "k";
    fake.CompositionString = "x";
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsResultStr);
    EXPECT_EQ(Drain(), "\x89\xbc" "k");
    EXPECT_STREQ(g_CharInputState.Composition, "x");

    fake.CompositionString = std::string(12, 'c');  // clause data: three 4-byte entries
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsCompClause);
    EXPECT_EQ(g_CharInputState.ClauseCount, 3);

    // Strings longer than the buffers are cut and stay terminated.
    fake.CompositionString = std::string(5000, 'd');
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsCompStr | kGcsCompClause);
    EXPECT_EQ(std::string(g_CharInputState.Composition).size(), 1023u);
    EXPECT_EQ(g_CharInputState.ClauseCount, 256);
    EXPECT_EQ(fake.ContextsHeld, 0);

    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeEndComposition, 0, 0), 0);
    EXPECT_EQ(g_CharInputState.Composing, 0);
    EXPECT_STREQ(g_CharInputState.Composition, "");

    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeSetContext, 1, 0x1234), 7);
    ASSERT_EQ(fake.DefaultLParams.size(), 1u);
    EXPECT_EQ(fake.DefaultLParams[0], 0);  // no IME window
}

TEST_F(TextInput, ImeResultReachesTheRingInWholeCharacters) {
    const std::string kyo = "\x8b\x9e";
    // One byte of room: the double-byte character of the result does not go in at all, so the
    // next key typed stays a key of its own.
    Push(std::string(1023, 'x'));
    fake.ResultString = kyo + "a";
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsResultStr);
    EXPECT_EQ(CharBufferRoom(), 1);
    EXPECT_EQ(Drain(), std::string(1023, 'x'));
    Push("b");
    EXPECT_EQ(Drain(), "b");

    // A result longer than its 1023-byte buffer is cut before a character it would split.
    fake.ResultString = std::string(1022, 'y') + kyo + "z";
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsResultStr);
    Push("b");
    EXPECT_EQ(Drain(), std::string(1022, 'y') + "b");
    fake.CompositionString = std::string(1022, 'c') + kyo;
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsCompStr);
    EXPECT_EQ(std::string(g_CharInputState.Composition), std::string(1022, 'c'));
}

TEST_F(TextInput, TypedDoubleByteCharacterGoesInWholeOrNotAtAll) {
    const std::string kyo = "\x8b\x9e";  // its second byte lies in the lead-byte range
    // One byte of room: the lead byte is refused and its second byte, in the next message, with
    // it; the key after them arrives as itself.
    Push(std::string(1023, 'x'));
    EXPECT_EQ(PushTypedChar(0x8b), -1);
    EXPECT_EQ(PushTypedChar(0x9e), -1);
    EXPECT_EQ(PushTypedChar('a'), 0);
    EXPECT_EQ(Drain(), std::string(1023, 'x') + "a");
    // Two bytes of room: the second byte takes the place kept for it.
    Push(std::string(1022, 'x'));
    EXPECT_EQ(PushTypedChar(0x8b), 0);
    EXPECT_EQ(PushTypedChar(0x9e), 0);
    EXPECT_EQ(PushTypedChar('a'), -1);
    EXPECT_EQ(Drain(), std::string(1022, 'x') + kyo);
    // Single bytes beside lead bytes go in while one byte is free: half-width kana, edit codes.
    Push(std::string(1023, 'x'));
    EXPECT_EQ(PushTypedChar(0xb1), 0);
    EXPECT_EQ(Drain(), std::string(1023, 'x') + "\xb1");
}

TEST_F(TextInput, CandidateListAndOpenStatus) {
    fake.CandidateList = "candidates";
    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeNotify, kImnOpenCandidate, 0), 0);
    ASSERT_NE(g_CharInputState.CandidateList, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(g_CharInputState.CandidateList), 10), "candidates");
    fake.CandidateList = "more candidates";
    ImeWindowProc(nullptr, kWmImeNotify, kImnChangeCandidate, 0);
    EXPECT_EQ(g_CharInputState.CandidateListSize, 15u);
    ImeWindowProc(nullptr, kWmImeNotify, kImnCloseCandidate, 0);
    EXPECT_EQ(g_CharInputState.CandidateList, nullptr);

    fake.CandidateList = "";
    ImeWindowProc(nullptr, kWmImeNotify, kImnSetCandidatePos, 0);
    EXPECT_EQ(g_CharInputState.CandidateList, nullptr);
    fake.CandidateList = "list";
    fake.CandidateReadFails = true;
    ImeWindowProc(nullptr, kWmImeNotify, kImnOpenCandidate, 0);
    EXPECT_EQ(g_CharInputState.CandidateList, nullptr);
    EXPECT_EQ(fake.ContextsHeld, 0);

    fake.ImeOpen = 1;
    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeNotify, kImnSetOpenStatus, 0), 0);
    EXPECT_EQ(g_CharInputState.ImeOpen, 1);
    EXPECT_GT(fake.Pumps, 0);
    EXPECT_EQ(ImeWindowProc(nullptr, kWmImeNotify, 0x1, 0), 7);  // others go to the default procedure
    EXPECT_EQ(fake.DefaultMessages.size(), 2u);
}

TEST_F(TextInput, ImeSwitchingOffDropsItsState) {
    EXPECT_EQ(SetImeEnable(0), 0);
    EXPECT_EQ(fake.ImeEnabledCalls, 0);  // already off
    SetImeEnable(1);
    fake.CandidateList = "list";
    ImeWindowProc(nullptr, kWmImeNotify, kImnOpenCandidate, 0);
    ImeWindowProc(nullptr, kWmImeStartComposition, 0, 0);
    fake.CompositionString = "abc";
    ImeWindowProc(nullptr, kWmImeComposition, 0, kGcsCompStr);
    SetImeEnable(0);
    EXPECT_EQ(fake.ImeEnabledCalls, 2);
    EXPECT_EQ(g_CharInputState.CandidateList, nullptr);
    EXPECT_EQ(g_CharInputState.Composing, 0);
    EXPECT_STREQ(g_CharInputState.Composition, "");
}

}  // namespace
