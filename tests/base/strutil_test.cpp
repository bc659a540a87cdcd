/*
 * Checks the string, memory and arithmetic helpers against tables of inputs and expected results,
 * and tags each failure with its input. String cases cover double-byte text, where a lead byte
 * takes the next byte with it, so that byte is never matched, upper-cased or split by truncation.
 * Numeric cases pin down wrap-around, saturation and truncation toward zero at the edges of int
 * and of 64 and 128 bits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "base/strutil.h"

namespace {

// StrToInt reads the first run of digits and takes a minus sign only when it sits right before
// them: "x-12" gives -12, a lone "-" gives 0, and text without digits gives -1.
TEST(StrToInt, Cases) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"HTTP/1.0 200 OK", 1}, {"no digits here", -1}, {"", -1}, {"-", 0}, {"x-12", -12}, {"abc 42 7", 42},
        {"-2147483648", INT_MIN}, {"2147483647", INT_MAX},
        {"4294967297", 1},  // wraps in 32 bits
        {"000000000000000000000000000000000000000000000000007", 0},  // only 32 digits are read
    };
    // 4294967297 is 2^32 + 1, so keeping only the low 32 bits leaves 1.
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

// Radices outside 2 to 36 (1 and 37 here) give an empty string; 35 in radix 36 is the last digit,
// "z".
TEST(IntToStr, Cases) {
    struct Case {
        int value, radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"}, {-10, 10, "-10"}, {0, 10, "0"}, {INT_MIN, 10, "-2147483648"}, {5, 2, "101"},
        {35, 36, "z"}, {7, 1, ""}, {7, 37, ""},
    };
    for (const Case& c : cases) {
        char buf[40];
        EXPECT_STREQ(IntToStr(c.value, buf, sizeof buf, c.radix), c.text) << c.value;
    }
    char small[3];
    EXPECT_STREQ(IntToStr(-10, small, sizeof small, 10), "");  // "-10" needs 4 bytes
}

// Searches step over a lead byte together with its trail byte, so the 0x5C inside the first
// character is skipped and both searches land on the backslash at offset 3.
TEST(StrFind, DoubleByteAware) {
    const char s[] = "\x95\x5C" "a\\b";  // 0x95 0x5C is one character whose second byte is a backslash
    EXPECT_EQ(StrFindChar(s, '\\'), s + 3);
    EXPECT_EQ(StrFindLastChar(s, '\\'), s + 3);
    EXPECT_EQ(StrFindChar(s, 0), nullptr);
    EXPECT_EQ(StrFindChar("abc", 'z'), nullptr);
    const char lone[] = "ab\x81";  // a lead byte right before the end does not run past it
    EXPECT_EQ(StrFindChar(lone, 'x'), nullptr);
    EXPECT_EQ(StrFindText("hello world", "o w"), static_cast<const char*>("hello world") + 4);
    EXPECT_EQ(StrFindText("", "a"), nullptr);
    EXPECT_EQ(StrFindText("abc", "abcd"), nullptr);
}

TEST(StrCompareAndUpper, Cases) {
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_EQ(StrCompare("abc", "abd"), 1);
    EXPECT_EQ(StrCompare("b", "a"), 1);  // no ordering
    EXPECT_EQ(StrCompareN("abcX", "abcY", 3), 0);
    EXPECT_EQ(StrCompareN("ab\0x", "ab\0y", 4), 1);  // does not stop at NUL
    char t[] = "ab\x82" "a" "cd\x81";
    // The 'a' after the lead byte 0x82 is taken as its trail byte and kept, and the lead byte 0x81
    // before the terminator is left as it is.
    StrToUpper(t);
    EXPECT_STREQ(t, "AB\x82" "a" "CD\x81");
}

TEST(StrCopy, TruncatesWithoutSplittingCharacters) {
    char buf[5];
    // buf holds four characters and the terminator, so longer sources are cut after four bytes.
    StrCopy(buf, "abcdefg");
    EXPECT_STREQ(buf, "abcd");
    StrCopy(buf, "abc\x82\xa0");  // the two-byte character does not fit whole
    // The character would take bytes 3 and 4 and leave no room for the terminator, so it is
    // dropped whole.
    EXPECT_STREQ(buf, "abc");
    StrCopy(buf, "ab");
    StrAppend(buf, "cdef");
    EXPECT_STREQ(buf, "abcd");
    char one[1] = {'x'};
    StrCopy(one, "abc");
    EXPECT_EQ(one[0], '\0');
    char notString[3] = {'a', 'b', 'c'};
    StrAppend(notString, "d");  // no terminator inside: left alone, nothing written past the end
    EXPECT_EQ(notString[2], 'c');
}

TEST(Format, BoundedAndCounted) {
    char buf[8];
    // "12-abcdefgh" is 11 characters; only the first 7 fit beside the terminator in buf[8], and
    // the call still returns 0.
    EXPECT_EQ(FormatString(buf, "%d-%s", 12, "abcdefgh"), 0);
    EXPECT_STREQ(buf, "12-abcd");
    char big[64];
    FormatString(big, "%s(%.3fkb)", "size", 1.5);
    EXPECT_STREQ(big, "size(1.500kb)");
}

TEST(Memory, FillCompareCopyMove) {
    unsigned char a[16], b[16];
    MemFill(a, 0xAB, sizeof a);
    for (unsigned char c : a) EXPECT_EQ(c, 0xAB);
    MemCopy(b, a, sizeof a);
    EXPECT_EQ(MemCompare(a, b, sizeof a), 0);
    b[15] = 0;
    EXPECT_EQ(MemCompare(a, b, sizeof a), 1);
    EXPECT_EQ(MemCompare(a, b, 0), 0);
    char s[] = "abcdef";
    MemCopy(s + 1, s, 4);  // forward copy over an overlap repeats the first byte
    EXPECT_STREQ(s, "aaaaaf");
    char m[] = "abcdef";
    MemMove(m + 1, m, 4);
    EXPECT_STREQ(m, "aabcdf");
    // Moving left over an overlap: "bcd" from offset 2 lands at offset 0, giving "bcdcdf".
    MemMove(m, m + 2, 3);
    EXPECT_STREQ(m, "bcdcdf");
}

// DoubleToInt truncates toward zero, clamps values beyond the int range, infinities included, to
// INT_MAX or INT_MIN, and turns NaN into 0.
TEST(Maths, TruncationAndEdges) {
    struct Case {
        double in;
        int out;
    } cases[] = {
        {-2.7, -2}, {2.7, 2}, {0.0, 0}, {-0.99, 0}, {2147483647.9, INT_MAX}, {-2147483648.9, INT_MIN},
        {1e300, INT_MAX}, {-1e300, INT_MIN}, {NAN, 0}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(DoubleToInt(c.in), c.out) << c.in;
    EXPECT_EQ(FloatToInt(-2.5f), -2);
    EXPECT_EQ(FloatToInt(3e10f), INT_MAX);
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(INT_MIN), INT_MIN);
    EXPECT_EQ(AbsFloat(-0.5f), 0.5f);
    RECT r;
    RectFromDoubles(1.9, -1.9, 640.5, 480.99, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    float s, c;
    SinCos(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(SqrtFloat(16.0f), 4.0f);
    // quadrants: pi / 4, 3 pi / 4 and -pi / 2 rounded to float
    EXPECT_EQ(Atan2F(1.0f, 1.0f), 0.785398185f);
    EXPECT_EQ(Atan2F(1.0f, -1.0f), 2.35619450f);
    EXPECT_EQ(Atan2F(-2.0f, 0.0f), -1.57079637f);
}

TEST(Maths, WideArithmetic) {
    // (2^64 - 1)^2 is 2^128 - 2^65 + 1: the high half is 2^64 - 2 and the low half is 1.
    const U128 p = MulU64To128(0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(p.hi, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(p.lo, 1ull);
    const U128 q = MulU64To128(123456789012345ull, 1000000ull);
    EXPECT_EQ(q.hi, 6ull);  // 123456789012345000000 = 6 * 2^64 + 12776324570087690304
    EXPECT_EQ(q.lo, 12776324570087690304ull);
    EXPECT_EQ(DivU128By64(q, 1000000ull), 123456789012345ull);
    EXPECT_EQ(DivU128By64(U128{0, 1}, 1), 0ull);  // 2^64: only the low 64 bits of the quotient
    // U128{5, 1} is 2^64 + 5, and half of that is 2^63 + 2.
    EXPECT_EQ(DivU128By64(U128{5, 1}, 2), 0x8000000000000002ull);
    EXPECT_EQ(DivU128By64(U128{~0ull, ~0ull}, ~0ull), 1ull);  // (2^128-1)/(2^64-1) = 2^64+1
    EXPECT_EQ(DivU128By64(U128{7, 0}, 0), 0ull);
}

}  // namespace
