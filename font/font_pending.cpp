// Stand-ins for the font subsystem's entry points until it is built: no font can be made, so the
// on-screen log keeps its text but cannot measure or draw it.
#include "font/font_pending.h"

#include "base/strutil.h"

// Stands in until the font subsystem is built: no font handle can be made.
int CreateFontToHandle(const char*, int, int, int, int, int, int, int, int) { return -1; }
int ReleaseFontHandle(int) { return -1; }
int SetFontLostNotify(int, int*) { return -1; }
int DrawTextWithFont(int, int, const char*, int, int, int, int) { return -1; }
int MeasureStringWithFont(const char*, int, int) { return -1; }
// Stands in until the font subsystem is built (the rule itself is the final one).
int IsDoubleByteLead(unsigned char c, int charSet) { return charSet == 2 ? (c >= 0x80 ? 1 : 0) : (IsSjisLead(c) ? 1 : 0); }
