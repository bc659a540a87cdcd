// Millisecond clock and local date.
#include "base/clock.h"

#include <ctime>

#include "base/platform.h"

uint32_t GetMilliCount(int) { return PlatformMilliCount(); }

int GetLocalDate(DateRecord* out) {
    PlatformLocalDate(&out->Year, &out->Mon, &out->Day, &out->Hour, &out->Min, &out->Sec);
    return 0;
}
