// The few Win32 value types that portable code shares with the Windows build.
// On Windows they come from <windows.h>; the host build declares layout-compatible ones.
#pragma once

#ifdef QV_WIN32
#include <windows.h>
#else
#include <cstdint>
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
#endif
