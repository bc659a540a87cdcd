// Clocks: the millisecond counter (timing, frame pacing, log stamps), the microsecond counter and
// the local date; and the timing source through which the start-up measurements (timer test,
// processor clock) and the bounded waits of the window code read time, so tests can drive them.
#pragma once

#include <cstdint>

struct DateRecord {
    int Year, Mon, Day, Hour, Min, Sec;
};

uint32_t GetMilliCount(int unused = 0);
int GetLocalDate(DateRecord* out);

// Microseconds: from the time-stamp counter (useTsc 1, when present and the library is started),
// else the performance counter, else the millisecond count x 1000. Products are formed in 128 bits.
uint64_t GetMicroCount(int useTsc = 0);
// ticks x 1,000,000 / frequency without overflow, truncated; 0 for a frequency of 0.
uint64_t TicksToMicro(uint64_t ticks, uint64_t frequency);

// The clocks the measurements read. Every member may be null to keep the system's own.
struct TimingSource {
    uint32_t (*MilliCount)();         // timeGetTime
    int64_t (*PerformanceCounter)();  // QueryPerformanceCounter
    uint64_t (*TimeStampCounter)();   // RDTSC
    void (*Sleep)(uint32_t ms);       // Sleep
};
// null restores the system clocks.
void SetTimingSource(const TimingSource* source);
uint32_t TimingMilliCount();
int64_t TimingPerformanceCounter();
uint64_t TimingTimeStampCounter();
void TimingSleep(uint32_t ms);
