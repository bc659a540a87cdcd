// The display driver table of this build; see display_driver.h.
#include "graphics/device/display_driver.h"

// The table is filled once, during static initialisation.
DisplayDriver g_DisplayDriver = MakePlatformDisplayDriver();

// With start 0 the wait ends when the beam is out of the blank; with start 1, when it is in it or
// when two successful scan line reads go backwards. Failed line reads are skipped. The unsigned
// difference of the clock keeps the time limit right when it wraps.
int WaitBlankEdge(const BlankProbe& p, int start) {
    const uint32_t begin = p.MilliCount();
    uint32_t previousLine = 0;
    bool haveLine = false;
    for (;;) {
        if (p.BeforePoll != nullptr && p.BeforePoll(p.Context) != 0) return kBlankWaitStopped;
        int inBlank = 0;
        if (p.Status(p.Object, &inBlank) != 0) return kBlankWaitStopped;
        if (!start) {
            if (!inBlank) return kBlankEdgeSeen;
        } else {
            if (inBlank) return kBlankEdgeSeen;
            uint32_t line = 0;
            if (p.ScanLine(p.Object, &line) == 0) {
                if (haveLine && line < previousLine) return kBlankEdgeSeen;
                previousLine = line;
                haveLine = true;
            }
        }
        if (p.MilliCount() - begin >= kVerticalBlankWaitLimitMs) return kBlankWaitTimedOut;
    }
}
