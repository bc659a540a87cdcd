// HTTP response text on arbitrary bytes: lines are taken off a 255-byte peek window as the
// download does, the first as the status line, the rest as headers. A Content-Length value is
// checked against a model: digits alone between optional blanks give their number (INT_MAX when too
// large for an int), anything else -1.
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/http_text.h"

namespace {

int ModelContentLength(const char* line) {
    std::string v(line + std::strlen("Content-Length:"));
    v.erase(0, v.find_first_not_of(" \t") == std::string::npos ? v.size() : v.find_first_not_of(" \t"));
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return -1;
    const size_t nonzero = v.find_first_not_of('0');
    if (nonzero == std::string::npos) return 0;
    v = v.substr(nonzero);
    if (v.size() > 10 || std::stoll(v) > INT_MAX) return INT_MAX;
    return static_cast<int>(std::stoll(v));
}

// The path encoding a download uses (mode 0, a double-byte character's two bytes encoded
// together): the text holds only bytes that travel as they are, "+" and percent escapes; its length
// is the one returned, at least the one counted byte by byte; and, for a text without "%" of its
// own, reading the escapes back gives the text again.
void CheckPathEncoding(char* text) {
    const std::string before(text);
    const int counted = EncodeUrl(text, kHttpPathSize, 0, 1);
    const int n = EncodeUrl(text, kHttpPathSize, 0, 0);
    if (n < 0) {
        if (before != text) __builtin_trap();
        return;
    }
    if (n >= kHttpPathSize || n < counted || static_cast<size_t>(n) != std::strlen(text)) __builtin_trap();
    const bool ownPercent = before.find('%') != std::string::npos;
    std::string decoded;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._-*/:", c) != nullptr) {
            decoded += c;
        } else if (c == '+') {
            decoded += ' ';
        } else if (c != '%') {
            __builtin_trap();
        } else if (!ownPercent) {
            const char* hex = "0123456789ABCDEF";
            const char* hi = i + 2 < n ? std::strchr(hex, text[i + 1]) : nullptr;
            const char* lo = hi ? std::strchr(hex, text[i + 2]) : nullptr;
            if (hi == nullptr || lo == nullptr || *hi == '\0' || *lo == '\0') __builtin_trap();
            decoded += static_cast<char>((hi - hex) << 4 | (lo - hex));
            i += 2;
        }
    }
    if (!ownPercent && decoded != before) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    bool first = true;
    char line[kHttpLineSize];
    while (pos < size) {
        const size_t window = size - pos < kHttpLineSize - 1 ? size - pos : kHttpLineSize - 1;
        const int used = FindHttpLine(reinterpret_cast<const char*>(data + pos), static_cast<int>(window), line);
        if (used < 0) break;
        if (used < 1 || static_cast<size_t>(used) > window) __builtin_trap();
        pos += static_cast<size_t>(used);
        if (first) {
            (void)ParseHttpNumber(line);
            first = false;
            continue;
        }
        int length = 0;
        const bool header = std::strncmp(line, "Content-Length:", 15) == 0;
        if (ParseContentLength(line, &length) != (header ? 1 : 0)) __builtin_trap();
        if (header && length != ModelContentLength(line)) __builtin_trap();
        char host[kHttpHostSize], path[kHttpPathSize], file[kHttpPathSize];
        int port;
        if (SplitUrl(line, host, path, file, &port) == 0) {
            char asDownloaded[kHttpPathSize];
            std::memcpy(asDownloaded, path, sizeof path);
            const int counted = EncodeUrl(path, kHttpPathSize, 1, 1);
            const int n = EncodeUrl(path, kHttpPathSize, 1, 0);
            if (n >= kHttpPathSize || (n >= 0 && n != counted)) __builtin_trap();
            CheckPathEncoding(asDownloaded);
        }
    }
    return 0;
}
