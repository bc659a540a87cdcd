// The operating-system table of the system report: from the version the system gives to the OS code
// (SystemState.OsVersionCode) and the text after "Windows". Pure, so it is tested on every build.
#pragma once

#include <cstddef>

enum OsVersionCodes {
    OS_WIN31 = 0,
    OS_WIN95 = 1,
    OS_WIN98 = 2,
    OS_WINME = 3,
    OS_NT351 = 0x104,
    OS_NT4 = 0x105,
    OS_WIN2000 = 0x106,
    OS_WINXP = 0x107,
    OS_VISTA = 0x108,  // Vista and everything newer: the intermediate front screen is used
};

// platformId: 0 Win32s, 1 Windows 9x, 2 NT. serviceText: the service-pack text (may be empty).
// Writes "Windows..." into text and returns the OS code; previousCode is returned for a version the
// table cannot place (a 9x release it does not know).
int ClassifyOsVersion(int platformId, int major, int minor, const char* serviceText, int previousCode, char* text,
                      size_t textSize);
