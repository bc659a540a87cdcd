// Millisecond and microsecond clocks, the local date and the replaceable timing source.
// GetMicroCount reads its time base from SystemState (the flags the timer test and the system
// report set), so it exists in the Windows build only.
#include "base/clock.h"

#include "base/platform.h"
#include "base/strutil.h"

#ifdef QV_WIN32
#include <windows.h>
#include <intrin.h>
#include <mmsystem.h>

#include "base/system_state.h"
#else
#include <ctime>
#include <unistd.h>
#endif

uint32_t GetMilliCount(int) { return PlatformMilliCount(); }

int GetLocalDate(DateRecord* out) {
    PlatformLocalDate(&out->Year, &out->Mon, &out->Day, &out->Hour, &out->Min, &out->Sec);
    return 0;
}

// Forms ticks x 1,000,000 in 128 bits before dividing, so large counts do not overflow: 3,000,000
// ticks at 3,000,000 Hz gives 1,000,000 microseconds.
uint64_t TicksToMicro(uint64_t ticks, uint64_t frequency) {
    return DivU128By64(MulU64To128(ticks, 1000000u), frequency);
}

static TimingSource g_Timing = {};

// Null clears every member, so each Timing function falls back to the system clock. Otherwise the
// record is copied, so the caller's record need not outlive the call.
void SetTimingSource(const TimingSource* source) {
    if (source == nullptr)
        g_Timing = TimingSource{};
    else
        g_Timing = *source;
}

uint32_t TimingMilliCount() { return g_Timing.MilliCount ? g_Timing.MilliCount() : PlatformMilliCount(); }

int64_t TimingPerformanceCounter() {
    if (g_Timing.PerformanceCounter) return g_Timing.PerformanceCounter();
#ifdef QV_WIN32
    LARGE_INTEGER v;
    // A failed query gives 0.
    if (!QueryPerformanceCounter(&v)) return 0;
    return v.QuadPart;
#else
    // Here the count is in nanoseconds from the monotonic clock, so its unit differs from the
    // Windows performance counter.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
}

uint64_t TimingTimeStampCounter() {
    if (g_Timing.TimeStampCounter) return g_Timing.TimeStampCounter();
#if defined(__i386__) || defined(__x86_64__)
    return __builtin_ia32_rdtsc();
#else
    return 0;
#endif
}

void TimingSleep(uint32_t ms) {
    if (g_Timing.Sleep) {
        g_Timing.Sleep(ms);
        return;
    }
#ifdef QV_WIN32
    Sleep(ms);
#else
    usleep(ms * 1000u);
#endif
}

#ifdef QV_WIN32
// The time-stamp counter is used only when it was detected, the caller asks for it and the library
// is initialised. Otherwise the performance counter is used, and last of all timeGetTime x 1000:
// 1500 ms gives 1,500,000.
uint64_t GetMicroCount(int useTsc) {
    const SystemState& s = g_SystemState;
    if (s.TscFlag == 1 && useTsc == 1 && s.InitialisedFlag == 1)
        return TicksToMicro(TimingTimeStampCounter(), s.TscFrequency);
    if (s.PerformanceCounterFlag == 1)
        return TicksToMicro(static_cast<uint64_t>(TimingPerformanceCounter()),
                            static_cast<uint64_t>(s.PerformanceFrequency));
    return static_cast<uint64_t>(timeGetTime()) * 1000u;
}
#endif
