// Clocks: the millisecond counter (timing, frame pacing, log stamps), the microsecond counter and
// the local date.
#pragma once

#include <cstdint>

struct DateRecord {
    int Year, Mon, Day, Hour, Min, Sec;
};

uint32_t GetMilliCount(int unused = 0);
int GetLocalDate(DateRecord* out);
