// URL and response text handling for the HTTP client. No state.
#include "net/http_text.h"

#include <climits>

#include "base/memory.h"
#include "base/strutil.h"

static void CopyCut(char* dst, int dstSize, const char* src, int length) {
    if (length > dstSize - 1) length = dstSize - 1;
    MemCopy(dst, src, static_cast<size_t>(length));
    dst[length] = '\0';
}

int SplitUrl(const char* url, char* host, char* path, char* file, int* port) {
    const char* start = StrFindText(url, "//");
    if (start == nullptr) return -1;
    start += 2;
    const char* slash = StrFindChar(start, '/');
    const char* hostEnd = slash ? slash : start + StrLength(start);
    StrCopy(path, kHttpPathSize, slash ? slash : "/");
    *port = -1;
    const char* colon = start;
    while (colon < hostEnd && *colon != ':') ++colon;
    if (colon < hostEnd) {
        char number[32];
        CopyCut(number, sizeof number, colon + 1, static_cast<int>(hostEnd - colon - 1));
        const int value = StrToInt(number);
        *port = value < 1 ? -1 : value;
    }
    CopyCut(host, kHttpHostSize, start, static_cast<int>(colon - start));
    const char* name = StrFindLastChar(path, '/');
    name = name ? name + 1 : path;
    StrCopy(file, kHttpPathSize, *name ? name : "index.htm");
    return 0;
}

static bool KeepsAsIs(unsigned char c, int mode) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '_' || c == '-' || c == '*') return true;
    return mode == 0 && (c == '/' || c == ':' || c == '%');
}

// Bytes the encoded form of text takes; with pairs, a Shift-JIS lead byte takes its trail byte
// into the percent form with it.
static int EncodedLength(const unsigned char* p, int mode, bool pairs) {
    int count = 0;
    for (; *p; ++p) {
        if (pairs && IsSjisLead(*p) && p[1] != '\0') {
            count += 6;
            ++p;
        } else {
            count += (*p == ' ' || KeepsAsIs(*p, mode)) ? 1 : 3;
        }
    }
    return count;
}

int EncodeUrl(char* text, int textSize, int mode, int countOnly) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
    const bool pairs = mode == 0;
    if (countOnly) return EncodedLength(src, mode, false);
    const int count = EncodedLength(src, mode, pairs);
    if (count >= textSize) return -1;
    char* out = static_cast<char*>(LibraryAlloc(count + 1));
    if (out == nullptr) return -1;
    static const char kHex[] = "0123456789ABCDEF";
    int n = 0;
    int forced = 0;  // the trail byte of a pair is encoded whatever it is
    for (; *src; ++src) {
        const unsigned char c = *src;
        if (forced == 0 && pairs && IsSjisLead(c) && src[1] != '\0') forced = 2;
        if (forced == 0 && c == ' ') {
            out[n++] = '+';
        } else if (forced == 0 && KeepsAsIs(c, mode)) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
        if (forced > 0) --forced;
    }
    out[n] = '\0';
    MemCopy(text, out, static_cast<size_t>(n) + 1);
    TrackedFree(out);
    return count;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of digits at *p and moves past it; the magnitude is read whole however many zeros
// lead, and one too large for an int comes back as INT_MAX (or, for a negative number, the
// magnitude of INT_MIN), so that it is refused rather than passing for what its low bits say.
static long long ReadDigits(const char** p, bool negative) {
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    const char* q = *p;
    while (*q == '0') ++q;
    long long magnitude = 0;
    for (; IsDigit(*q); ++q) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (*q - '0');
        if (magnitude > limit) magnitude = limit + 1;
    }
    *p = q;
    return magnitude > limit ? limit : magnitude;
}

// The decimal number that text holds, read as StrToInt reads it (what comes before its first digit
// or minus sign is passed over; -1 when there is none), except that a number too large for an int
// is taken as the largest (or smallest) int instead of its low 32 bits.
static int ParseNumber(const char* text) {
    const char* p = text;
    while (*p != '\0' && *p != '-' && !IsDigit(*p)) ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!IsDigit(*p)) return StrToInt(text);
    const long long magnitude = ReadDigits(&p, negative);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int ParseHttpNumber(const char* line) {
    const char* blank = StrFindChar(line, ' ');
    return blank == nullptr ? -1 : ParseNumber(blank + 1);
}

int FindHttpLine(const char* data, int length, char* line) {
    for (int i = 0; i < length && i < kHttpLineSize - 1; ++i) {
        if (data[i] == '\n') {
            CopyCut(line, kHttpLineSize, data, i);
            return i + 1;
        }
    }
    return -1;
}

int ParseContentLength(const char* line, int* value) {
    static const char kName[] = "Content-Length:";
    if (StrLength(line) < sizeof kName - 1 || StrCompareN(line, kName, sizeof kName - 1) != 0) return 0;
    // The value is digits alone, with or without blanks or tabs before and after them (and the
    // carriage return that ends the line). Anything else is no length: a sign, letters before or
    // after the digits, or no digits at all.
    const char* p = line + sizeof kName - 1;
    while (IsBlank(*p)) ++p;
    if (!IsDigit(*p)) {
        *value = -1;
        return 1;
    }
    const long long number = ReadDigits(&p, false);
    while (IsBlank(*p) || *p == '\r') ++p;
    *value = *p == '\0' ? static_cast<int>(number) : -1;
    return 1;
}

const char* FormatByteSize(double bytes, char* text, int textSize) {
    const char* unit = "k";
    double value = bytes / 1024.0;
    if (bytes > 858993459.2) {
        unit = "G";
        value = bytes / 1073741824.0;
    } else if (bytes > 838860.8) {
        unit = "M";
        value = bytes / 1048576.0;
    }
    FormatString(text, static_cast<size_t>(textSize), "%.1f", value);
    if (StrCompare(text, "-0.0") == 0) StrCopy(text, static_cast<size_t>(textSize), "0.0");
    return unit;
}

int FormatDuration(int ms, char* text, int textSize) {
    const size_t size = static_cast<size_t>(textSize);
    int seconds = ms / 1000;
    const int days = seconds / 86400;
    seconds -= days * 86400;
    const int hours = seconds / 3600;
    seconds -= hours * 3600;
    const int minutes = seconds / 60;
    seconds -= minutes * 60;
    text[0] = '\0';
    char part[32];
    if (days >= 1) {
        FormatString(part, "%d日 ", days);
        StrAppend(text, size, part);
    }
    if (hours >= 1) {
        FormatString(part, "%d時間 ", hours);
        StrAppend(text, size, part);
    }
    if (minutes >= 1 && days == 0) {
        FormatString(part, "%d分 ", minutes);
        StrAppend(text, size, part);
    }
    if (days == 0 && hours == 0) {
        FormatString(part, "%d秒", seconds);
        StrAppend(text, size, part);
    }
    return 0;
}
