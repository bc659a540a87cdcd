// HTTP response text on arbitrary bytes: lines are taken off a 255-byte peek window as the
// download does, the first as the status line, the rest as headers.
#include <cstddef>
#include <cstdint>

#include "net/http_text.h"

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
        (void)ParseContentLength(line, &length);
        char host[kHttpHostSize], path[kHttpPathSize], file[kHttpPathSize];
        int port;
        if (SplitUrl(line, host, path, file, &port) == 0) {
            const int counted = EncodeUrl(path, kHttpPathSize, 1, 1);
            const int n = EncodeUrl(path, kHttpPathSize, 1, 0);
            if (n >= kHttpPathSize || (n >= 0 && n != counted)) __builtin_trap();
        }
    }
    return 0;
}
