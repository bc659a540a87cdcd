// Core platform calls on Windows: clock, debugger output, log file, process heap, core lock.
#include "base/platform.h"

#include <windows.h>
#include <mmsystem.h>

#include "base/lock.h"

static DebugOutputSink g_DebugSink = nullptr;

uint32_t PlatformMilliCount() { return timeGetTime(); }

void PlatformLocalDate(int* year, int* month, int* day, int* hour, int* minute, int* second) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    *year = t.wYear;
    *month = t.wMonth;
    *day = t.wDay;
    *hour = t.wHour;
    *minute = t.wMinute;
    *second = t.wSecond;
}

void PlatformDebugOutput(const char* text) {
    // The debugger gets the text first, then the test sink when one is set.
    OutputDebugStringA(text);
    if (g_DebugSink) g_DebugSink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { g_DebugSink = sink; }

bool PlatformRecreateFile(const char* path) {
    DeleteFileA(path);
    // CREATE_NEW fails if the delete left a file at the path, so success means a fresh, empty
    // file.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void* PlatformOpenAppend(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // OPEN_ALWAYS creates a missing file. The position is moved to the end once, at open, so the
    // writes that follow append.
    SetFilePointer(h, 0, nullptr, FILE_END);
    return h;
}

void PlatformWrite(void* file, const void* data, size_t size) {
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(size), &written, nullptr);
}

void PlatformClose(void* file) { CloseHandle(static_cast<HANDLE>(file)); }

bool PlatformGetCurrentDirectory(char* buffer, size_t size) {
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    // GetCurrentDirectoryA returns 0 on failure, and the needed size (NUL included) when the
    // buffer is too small. Only a length below size means the text fit.
    return n != 0 && n < size;
}

void* PlatformHeapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* PlatformHeapReAllocZero(void* block, size_t, size_t newSize) {
    // HEAP_ZERO_MEMORY clears the grown part itself, so oldSize is not needed here.
    return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, newSize);
}

int PlatformHeapFree(void* block) { return HeapFree(GetProcessHeap(), 0, block) ? 1 : 0; }

// The state is 0 when not started, 1 while running and 2 when done. The caller that swaps 0 for 1
// runs init and then stores 2. Every other caller yields with Sleep(0) until it reads 2; the
// compare-exchange of 2 with 2 serves as an atomic read.
void RunOnce(volatile LONG* state, void (*init)()) {
    if (InterlockedCompareExchange(state, 1, 0) == 0) {
        init();
        InterlockedExchange(state, 2);
        return;
    }
    while (InterlockedCompareExchange(state, 2, 2) != 2) Sleep(0);
}

static volatile LONG g_CoreLockOnce = 0;
static CRITICAL_SECTION g_CoreLock;

static void InitCoreLock() { InitializeCriticalSection(&g_CoreLock); }

void CoreLockEnter() {
    RunOnce(&g_CoreLockOnce, InitCoreLock);
    EnterCriticalSection(&g_CoreLock);
}

// No RunOnce is needed here: a leave follows an enter, which has already initialised the section.
void CoreLockLeave() { LeaveCriticalSection(&g_CoreLock); }

// The runtime's thread support (winpthread) imports GetTickCount64, which Windows XP does not have:
// an executable that imports it does not load there. The import is answered here instead, from the
// performance counter, so no program of this library asks the system for it.
static ULONGLONG WINAPI TickCount64Anywhere() {
    LARGE_INTEGER frequency, counter;
    // GetTickCount is used when the counter is unavailable or reports frequency 0, which would
    // otherwise divide by zero.
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0 || !QueryPerformanceCounter(&counter)) {
        return GetTickCount();
    }
    // Whole seconds and the remainder are scaled separately, so the multiply by 1000 does not
    // overflow on large counts. For example, frequency 10,000,000 and counter 25,000,000 give
    // 2*1000 + 5,000,000*1000/10,000,000 = 2500 ms.
    return static_cast<ULONGLONG>(counter.QuadPart / frequency.QuadPart) * 1000u +
           static_cast<ULONGLONG>(counter.QuadPart % frequency.QuadPart) * 1000u /
               static_cast<ULONGLONG>(frequency.QuadPart);
}
#ifdef _WIN64
#define QV_TICK64_IMPORT "__imp_GetTickCount64"
#else
#define QV_TICK64_IMPORT "__imp__GetTickCount64@0"
#endif
// The pointer is declared under the import pointer's linker name, then defined to point at
// TickCount64Anywhere, so calls through that import land here.
extern "C" ULONGLONG(WINAPI* const g_TickCount64Import)() __asm__(QV_TICK64_IMPORT);
extern "C" ULONGLONG(WINAPI* const g_TickCount64Import)() = TickCount64Anywhere;

void PlatformFatalExit(int code) {
    CloseLibraryLock();
    ExitProcess(static_cast<UINT>(code));
}
