// System report and timer test. Owns nothing beyond the report fields of SystemState; reads time
// through the timing source so the measurements can be driven by tests.
#include "base/sysinfo.h"

#include <windows.h>
#include <cpuid.h>
#include <mmsystem.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/osversion.h"
#include "base/strutil.h"
#include "base/system_state.h"

const char kLibraryVersionText[] = "4.17k";

// Records the minimum period even when timeBeginPeriod fails, but counts a raise only on success.
// ReleaseTimerResolution therefore calls timeEndPeriod exactly once per successful raise.
void RaiseTimerResolution() {
    SystemState& s = g_SystemState;
    TIMECAPS caps = {};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return;
    s.TimerPeriod = caps.wPeriodMin;
    if (timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR) ++s.TimerPeriodRaises;
}

void ReleaseTimerResolution() {
    SystemState& s = g_SystemState;
    // Each step ends one raise with the last recorded period and counts down to zero, so a second
    // call does nothing.
    for (; s.TimerPeriodRaises > 0; --s.TimerPeriodRaises) timeEndPeriod(s.TimerPeriod);
}

int RunTimerTest(int (*pumpMessages)()) {
    SystemState& s = g_SystemState;
    // The test runs only while the performance counter is in use; the function returns 0 either
    // way.
    if (s.PerformanceCounterFlag != 1) return 0;
    AddLogText("タイマーの精度を検査します\n");
    int milliChanges = 0, counterChanges = 0;
    uint32_t lastMilli = TimingMilliCount();
    int64_t lastCounter = TimingPerformanceCounter();
    const uint32_t start = TimingMilliCount();
    // Sampling stops at the first of these: the pump returning nonzero, 60 changes of either
    // clock, or 1000 ms elapsed. The unsigned subtraction keeps the elapsed time right even when
    // the millisecond count wraps.
    while (pumpMessages() == 0 && milliChanges < 60 && counterChanges < 60 && TimingMilliCount() - start < 1000) {
        const int64_t counter = TimingPerformanceCounter();
        if (counter != lastCounter) {
            ++counterChanges;
            lastCounter = counter;
        }
        const uint32_t milli = TimingMilliCount();
        if (milli != lastMilli) {
            ++milliChanges;
            lastMilli = milli;
        }
    }
    AddLogTextF("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", milliChanges,
                counterChanges);
    AddLogText(" ");
    // The clock that changed less often is the coarser one. For example, 12 counter changes
    // against 60 millisecond changes clears the flag and falls back to the multimedia timer. A tie
    // keeps the performance counter.
    if (counterChanges < milliChanges) {
        AddLogTextF("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ", static_cast<int>(s.TimerPeriod));
        s.PerformanceCounterFlag = 0;
    } else {
        AddLogTextF("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                    static_cast<double>(s.PerformanceFrequency) * 0.001);
    }
    AddLogText(" ");
    return 0;
}

static void ReportOs() {
    SystemState& s = g_SystemState;
    AddLogText("ＯＳ  ");
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&v);
#pragma GCC diagnostic pop
    char name[64];
    // The previous OsVersionCode is passed in, and the name is written into the local buffer,
    // which is bounded by its size.
    s.OsVersionCode = ClassifyOsVersion(static_cast<int>(v.dwPlatformId), static_cast<int>(v.dwMajorVersion),
                                        static_cast<int>(v.dwMinorVersion), v.szCSDVersion, s.OsVersionCode, name,
                                        sizeof name);
    // Off the NT platform, only the low 16 bits of the build number are reported.
    const int build = v.dwPlatformId == VER_PLATFORM_WIN32_NT ? static_cast<int>(v.dwBuildNumber)
                                                               : static_cast<int>(v.dwBuildNumber & 0xFFFF);
    FormatString(s.OsText, "%s ( Build %d %s )", name, build, v.szCSDVersion);
    AddLogTextF("%s", s.OsText);
}

// Level 0 without CPUID, 1 with it, 3 with MMX, 4 with SSE as well, 5 with SSE2 as well.
static int ProcessorLevel(char* vendor, size_t vendorSize, char* brand, size_t brandSize, int* tsc) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    *tsc = 0;
    vendor[0] = brand[0] = '\0';
    // Fails when leaf 0 is unavailable. Level 0 is returned and vendor and brand stay empty
    // strings.
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) return 0;
    char v[13];
    // Leaf 0 gives the vendor text in EBX, EDX, ECX order.
    MemCopy(v, &b, 4);
    MemCopy(v + 4, &d, 4);
    MemCopy(v + 8, &c, 4);
    v[12] = '\0';
    StrCopy(vendor, vendorSize, v);
    int level = 1;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        *tsc = (d >> 4) & 1;
        if (d & (1u << 23)) {
            level = 3;
            if (d & (1u << 25)) {
                level = 4;
                if (d & (1u << 26)) level = 5;
            }
        }
    }
    // The brand text spans leaves 0x80000002 to 0x80000004, 16 bytes each, 48 in all. It is not
    // terminated, hence the NUL added at index 48.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        unsigned regs[12];
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
        char text[49];
        MemCopy(text, regs, 48);
        text[48] = '\0';
        StrCopy(brand, brandSize, text);
    }
    return level;
}

int OutputSystemInfo() {
    SystemState& s = g_SystemState;
    AddLogText("システムの情報を出力します\n");
    PushLogIndent();
    char version[64];
    FormatString(version, "ＱＶライブラリ Ver%s\n", kLibraryVersionText);
    AddLogText(version);
    ReportOs();
    s.DirectXVersion = 0x00070000;
    RaiseTimerResolution();

    s.MmxFlag = 0;
    char vendor[16], brand[64];
    int tsc = 0;
    const int level = ProcessorLevel(vendor, sizeof vendor, brand, sizeof brand, &tsc);
    s.TscFlag = tsc;
    if (tsc) {
        // The time-stamp counter is calibrated over a 100 ms busy wait. For example, d =
        // 300,000,000 ticks gives TscFrequency 3,000,000,000 per second and CpuSpeedMhz 3000,
        // which is logged as 3.00GHz.
        const uint64_t t0 = TimingTimeStampCounter();
        const uint32_t m0 = TimingMilliCount();
        while (TimingMilliCount() - m0 < 100) {
        }
        const uint64_t d = TimingTimeStampCounter() - t0;
        s.CpuSpeedMhz = DoubleToInt(static_cast<double>(d) * 0.00001);
        s.TscFrequency = d * 10;
        AddLogTextF("ＣＰＵ動作速度：大体%.2fGHz", s.CpuSpeedMhz * 0.001);
    }
    switch (level) {
    case 0:
        AddLogText("ＣＰＵＩＤ命令は使えません\n");
        break;
    case 1:
        AddLogText("ＭＭＸは使えません\n");
        break;
    // Levels 3 and above enable MMX. The SSE flags are set to 1 here but never cleared.
    default:
        AddLogText("ＭＭＸ命令を使用します\n");
        s.MmxFlag = 1;
        if (level >= 4) {
            AddLogText("ＳＳＥ命令が使用可能です\n");
            s.SseFlag = 1;
        }
        if (level >= 5) {
            AddLogText("ＳＳＥ２命令が使用可能です\n");
            s.Sse2Flag = 1;
        }
        break;
    }
    if (level > 0) {
        AddLogText("ＣＰＵベンダ：");
        char piece[5];
        for (int i = 0; i < 3; ++i) {
            MemCopy(piece, vendor + i * 4, 4);
            piece[4] = '\0';
            AddLogText(piece);
        }
        AddLogText("\n");
        // The brand replaces CpuName only when it is non-empty; otherwise the kept name survives.
        if (brand[0] != '\0') {
            AddLogTextF("ＣＰＵ名：%s", brand);
            StrCopy(s.CpuName, brand);
        }
    }
    PopLogIndent();
    return 0;
}
