// The OS table of the system report. Called by OutputSystemInfo.
//
// Systems newer than the table (NT 5.2, NT 6.x beyond Vista, NT 10) behave like their nearest
// named relative: 5.2 is of the XP family and every version from 6 on needs what Vista needs
// (DirectDraw through the desktop compositor). Leaving their code at 0 would make them pass for
// Windows 3.1, whose paths do not work there, so they get the family's code and a text of their own.
#include "base/osversion.h"

#include "base/strutil.h"

int ClassifyOsVersion(int platformId, int major, int minor, const char* serviceText, int previousCode, char* text,
                      size_t textSize) {
    const unsigned char service0 = serviceText ? static_cast<unsigned char>(serviceText[0]) : 0;
    const char* piece = "";
    int code = previousCode;
    char number[32] = "";
    if (platformId == 0) {
        code = OS_WIN31;
        piece = "3.1";
    } else if (platformId == 1) {
        if (major == 4 && minor == 0) {
            code = OS_WIN95;
            piece = service0 == 0x43 ? "95OSR2" : "95";
        } else if (major == 4 && minor == 10) {
            code = OS_WIN98;
            piece = service0 == 0x41 ? "98SE" : "98";
        } else if (major == 4 && minor == 90) {
            code = OS_WINME;
            piece = "Me";
        }
    } else if (major <= 3) {
        code = OS_NT351;
        piece = "NT 3.51";
    } else if (major == 4) {
        code = OS_NT4;
        piece = "4.0";
    } else if (major == 5 && minor == 0) {
        code = OS_WIN2000;
        piece = "2000";
    } else if (major == 5 && minor == 1) {
        code = OS_WINXP;
        piece = "XP";
    } else if (major == 5) {
        code = OS_WINXP;
        piece = "Server 2003";
    } else if (major == 6) {
        code = OS_VISTA;
        piece = "Vista";
    } else {
        code = OS_VISTA;
        FormatString(number, " %d.%d", major, minor);
        piece = number;
    }
    StrCopy(text, textSize, "Windows");
    StrAppend(text, textSize, piece);
    return code;
}
