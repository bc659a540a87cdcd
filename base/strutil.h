// String, memory and maths utilities used by every subsystem in place of the runtime's own.
// Strings are NUL-terminated Shift-JIS; searches step over double-byte characters. Every function
// that writes a string is told the size of its buffer and never writes past it. Conversions to int
// truncate toward zero whatever the rounding mode, and are defined for every input.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/wintypes.h"

// Shift-JIS lead byte: 0x81..0x9F, 0xE0..0xFC.
constexpr bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Copy / append with truncation to the buffer (always NUL-terminated when size > 0; a double-byte
// character is never cut in half). Return dst.
char* StrCopy(char* dst, size_t dstSize, const char* src);
char* StrAppend(char* dst, size_t dstSize, const char* src);
template <size_t N>
char* StrCopy(char (&dst)[N], const char* src) { return StrCopy(dst, N, src); }
template <size_t N>
char* StrAppend(char (&dst)[N], const char* src) { return StrAppend(dst, N, src); }

size_t StrLength(const char* s);
// Drops a lead byte left alone at the end of the string (a double-byte character cut in half by
// truncation); returns the new length.
size_t StrTrimToCharacters(char* s);
const char* StrFindText(const char* str, const char* text);
const char* StrFindChar(const char* str, int c);
const char* StrFindLastChar(const char* str, int c);
inline char* StrFindChar(char* str, int c) { return const_cast<char*>(StrFindChar(static_cast<const char*>(str), c)); }
inline char* StrFindLastChar(char* str, int c) {
    return const_cast<char*>(StrFindLastChar(static_cast<const char*>(str), c));
}
int StrCompare(const char* a, const char* b);              // 0 equal, else 1
int StrCompareN(const char* a, const char* b, size_t n);   // exactly n bytes, NULs included
void StrToUpper(char* str);
int StrToInt(const char* str);
// Writes value in radix 2..36 (lower-case letters above 9); "" for another radix or a buffer too small.
char* IntToStr(int value, char* buffer, size_t bufferSize, int radix);

// printf-style formatting, truncated to the buffer. FormatString returns 0; FormatStringV the
// runtime's count (the length the whole text would have), or -1 on an encoding error.
int FormatString(char* buffer, size_t bufferSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringV(char* buffer, size_t bufferSize, const char* format, va_list args);
template <size_t N, typename... Args>
int FormatString(char (&buffer)[N], const char* format, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return FormatString(buffer, N, format, args...);
#pragma GCC diagnostic pop
}

void MemFill(void* dst, int value, size_t length);
int MemCompare(const void* a, const void* b, size_t length);  // 0 equal (also length 0), else 1
void* MemCopy(void* dst, const void* src, size_t length);     // forward copy
void* MemMove(void* dst, const void* src, size_t length);     // overlap-safe

void SinCos(float angle, float* sine, float* cosine);
int AbsInt(int value);  // the smallest int stays itself (no overflow)
float AbsFloat(float value);
// Truncation toward zero; NaN gives 0, values beyond the int range give INT_MIN or INT_MAX.
int FloatToInt(float value);
int DoubleToInt(double value);
void RectFromDoubles(double left, double top, double right, double bottom, RECT* out);
float SqrtFloat(float value);
// atan2(y, x) worked out in double precision, rounded to float.
float Atan2F(float y, float x);

struct U128 {
    uint64_t lo, hi;
};
U128 MulU64To128(uint64_t a, uint64_t b);
// Low 64 bits of the quotient, truncated; a divisor of 0 gives 0.
uint64_t DivU128By64(U128 dividend, uint64_t divisor);
