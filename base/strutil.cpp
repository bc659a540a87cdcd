// String, memory and maths utilities (see strutil.h). Pure code: builds on every platform.
#include "base/strutil.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Length of the longest prefix of src that fits in limit bytes without splitting a double-byte
// character.
static size_t SjisFitLength(const char* src, size_t limit) {
    // A lead byte followed by NUL counts as one byte, so the walk never reads past the terminator.
    // For example, with limit 3 on "ab" plus a two-byte character, 'a' and 'b' reach 2, the pair
    // would reach 4, and 2 is returned.
    size_t i = 0;
    while (src[i] != '\0') {
        const size_t step = (IsSjisLead(static_cast<unsigned char>(src[i])) && src[i + 1] != '\0') ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

char* StrCopy(char* dst, size_t dstSize, const char* src) {
    if (dstSize == 0) return dst;
    // One byte is kept for the NUL. A double-byte character that would straddle the end is dropped
    // whole rather than split.
    const size_t n = SjisFitLength(src, dstSize - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

char* StrAppend(char* dst, size_t dstSize, const char* src) {
    size_t used = 0;
    while (used < dstSize && dst[used] != '\0') ++used;
    // used equal to dstSize means no NUL was found within dstSize bytes.
    if (used >= dstSize) return dst;  // not a string within its buffer: leave it alone
    // The appended text is cut by the same rule as StrCopy, within the space left after the
    // existing text.
    StrCopy(dst + used, dstSize - used, src);
    return dst;
}

size_t StrLength(const char* s) { return std::strlen(s); }

size_t StrTrimToCharacters(char* s) {
    size_t i = 0;
    while (s[i] != '\0') {
        // The walk steps a whole character at a time and cuts only a final lead byte that has no
        // trail byte. For example, "ab" plus a lone lead byte becomes "ab", and 2 is returned.
        if (IsSjisLead(static_cast<unsigned char>(s[i]))) {
            if (s[i + 1] == '\0') {
                s[i] = '\0';
                break;
            }
            ++i;
        }
        ++i;
    }
    return i;
}

const char* StrFindText(const char* str, const char* text) {
    // An empty str gives null even for an empty text, while a non-empty str matches an empty text
    // at its start. The comparison is by bytes, with no double-byte stepping.
    if (*str == '\0') return nullptr;
    for (const char* p = str; *p != '\0'; ++p) {
        size_t i = 0;
        while (text[i] != '\0' && p[i] == text[i]) ++i;
        if (text[i] == '\0') return p;
    }
    return nullptr;
}

const char* StrFindChar(const char* str, int c) {
    const char ch = static_cast<char>(c);
    // Searching for NUL returns null rather than the terminator.
    if (ch == '\0') return nullptr;
    for (const char* p = str; *p != '\0'; ++p) {
        // Both bytes of a double-byte character are skipped, so a trail byte equal to c never
        // matches. A lead byte at the very end stops the search.
        if (IsSjisLead(static_cast<unsigned char>(*p))) {
            if (p[1] == '\0') break;
            ++p;
            continue;
        }
        if (*p == ch) return p;
    }
    return nullptr;
}

const char* StrFindLastChar(const char* str, int c) {
    const char* last = nullptr;
    // Each search resumes one byte after the last match, which is a character boundary because the
    // match was a single-byte character.
    for (const char* p = StrFindChar(str, c); p != nullptr; p = StrFindChar(p + 1, c)) last = p;
    return last;
}

// This tells only equal (0) from unequal (1) and gives no ordering.
int StrCompare(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; }

// Exactly n bytes are compared, including any bytes past a NUL.
int StrCompareN(const char* a, const char* b, size_t n) { return std::memcmp(a, b, n) == 0 ? 0 : 1; }

void StrToUpper(char* str) {
    for (char* p = str; *p != '\0'; ++p) {
        // Only ASCII letters outside double-byte characters change, so trail bytes in 'a'..'z'
        // stay as they are.
        if (IsSjisLead(static_cast<unsigned char>(*p))) {
            if (p[1] == '\0') break;
            ++p;
        } else if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
}

int StrToInt(const char* str) {
    const char* p = str;
    while (*p != '\0' && *p != '-' && !(*p >= '0' && *p <= '9')) ++p;
    // Leading bytes up to the first '-' or digit are skipped. Text with neither gives -1, and a
    // lone '-' gives 0. For example, "x-12" gives -12.
    if (*p == '\0') return -1;
    const bool negative = *p == '-';
    if (negative) ++p;
    // At most 32 digits are read; the sum wraps in 32 bits as the number's low bits would.
    uint32_t sum = 0;
    for (int digits = 0; digits < 32 && *p >= '0' && *p <= '9'; ++digits, ++p)
        sum = sum * 10u + static_cast<uint32_t>(*p - '0');
    return static_cast<int>(negative ? 0u - sum : sum);
}

char* IntToStr(int value, char* buffer, size_t bufferSize, int radix) {
    if (bufferSize == 0) return buffer;
    buffer[0] = '\0';
    if (radix < 2 || radix > 36) return buffer;
    char digits[34];
    size_t n = 0;
    // Unsigned negation handles INT_MIN: 0u - 0x80000000 is 2147483648, its magnitude.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        const uint32_t d = magnitude % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    const size_t total = n + (value < 0 ? 1 : 0);
    // A buffer that is too small is left holding the empty string written above. For example, -255
    // in radix 16 needs 4 bytes: "-ff" plus NUL.
    if (total + 1 > bufferSize) return buffer;
    size_t o = 0;
    if (value < 0) buffer[o++] = '-';
    while (n > 0) buffer[o++] = digits[--n];
    buffer[o] = '\0';
    return buffer;
}

int FormatString(char* buffer, size_t bufferSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The count from FormatStringV is dropped, so FormatString always returns 0.
    FormatStringV(buffer, bufferSize, format, args);
    va_end(args);
    return 0;
}

int FormatStringV(char* buffer, size_t bufferSize, const char* format, va_list args) {
    if (bufferSize == 0) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // vsnprintf writes at most bufferSize-1 characters plus NUL and returns the full length, so n
    // >= bufferSize means the text was cut. A negative n leaves the buffer empty.
    const int n = std::vsnprintf(buffer, bufferSize, format, args);
#pragma GCC diagnostic pop
    if (n < 0) buffer[0] = '\0';
    return n;
}

void MemFill(void* dst, int value, size_t length) { std::memset(dst, value, length); }

int MemCompare(const void* a, const void* b, size_t length) {
    // A zero length counts as equal without calling memcmp. The result is only ever 0 or 1.
    return length == 0 || std::memcmp(a, b, length) == 0 ? 0 : 1;
}

void* MemCopy(void* dst, const void* src, size_t length) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // Disjoint ranges use memcpy. Overlapping ones copy forward, so when dst lies just above src,
    // bytes already written are read again; for example, dst = src+1 repeats src[0] throughout.
    if (d + length <= s || s + length <= d) {
        if (length) std::memcpy(d, s, length);
    } else {
        for (size_t i = 0; i < length; ++i) d[i] = s[i];  // overlapping: forward, byte by byte
    }
    return dst;
}

void* MemMove(void* dst, const void* src, size_t length) {
    if (dst != src && length) std::memmove(dst, src, length);
    return dst;
}

void SinCos(float angle, float* sine, float* cosine) {
    // Both results are computed in double and then rounded to float.
    const double a = angle;
    *sine = static_cast<float>(std::sin(a));
    *cosine = static_cast<float>(std::cos(a));
}

// Unsigned negation avoids signed overflow. INT_MIN has no positive counterpart, so it comes back
// as INT_MIN.
int AbsInt(int value) { return value < 0 ? static_cast<int>(0u - static_cast<uint32_t>(value)) : value; }

// -0.0f compares >= 0 and is returned as is, while NaN fails the test and is negated.
float AbsFloat(float value) { return value >= 0.0f ? value : -value; }

int DoubleToInt(double value) {
    if (std::isnan(value)) return 0;
    // Values at or above 2^31 saturate to INT_MAX, and values at or below -2^31-1 saturate to
    // INT_MIN. Anything between truncates into range; for example, -2147483648.5 gives INT_MIN.
    if (value >= 2147483648.0) return INT_MAX;
    if (value <= -2147483649.0) return INT_MIN;
    return static_cast<int>(value);  // a C++ conversion always truncates toward zero
}

int FloatToInt(float value) { return DoubleToInt(static_cast<double>(value)); }

void RectFromDoubles(double left, double top, double right, double bottom, RECT* out) {
    out->left = DoubleToInt(left);
    out->top = DoubleToInt(top);
    out->right = DoubleToInt(right);
    out->bottom = DoubleToInt(bottom);
}

float SqrtFloat(float value) { return std::sqrt(value); }

float Atan2F(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

U128 MulU64To128(uint64_t a, uint64_t b) {
    // These are 32-bit-half partial products, each fitting in 64 bits. mid adds the high half of
    // ll to the low halves of the cross products, at most 3*(2^32-1), and its top carries into hi.
    // For example, a = b = 2^32 gives hi 1 and lo 0.
    const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    U128 r;
    r.lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    r.hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return r;
}

uint64_t DivU128By64(U128 dividend, uint64_t divisor) {
    // Division by zero returns 0.
    if (divisor == 0) return 0;
    // Restoring division, one quotient bit per step; the remainder needs 65 bits at most.
    uint64_t rem = 0, quotLo = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t in = bit >= 64 ? (dividend.hi >> (bit - 64)) & 1u : (dividend.lo >> bit) & 1u;
        // If rem's top bit is set before the shift, the shifted value is at least 2^64, which is
        // above any divisor. The wrapping subtraction then yields the true remainder.
        const bool carry = (rem >> 63) != 0;
        rem = (rem << 1) | in;
        if (carry || rem >= divisor) {
            rem -= divisor;
            // Only quotient bits below 64 are stored, so the result is the quotient modulo 2^64.
            if (bit < 64) quotLo |= uint64_t{1} << bit;
        }
    }
    return quotLo;
}
