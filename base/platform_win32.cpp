// Core platform calls on Windows: clock, debugger output, log file, process heap, core lock.
#include "base/platform.h"

#include <windows.h>
#include <mmsystem.h>

#include "base/library.h"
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
    OutputDebugStringA(text);
    if (g_DebugSink) g_DebugSink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { g_DebugSink = sink; }

bool PlatformRecreateFile(const char* path) {
    DeleteFileA(path);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void* PlatformOpenAppend(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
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
    return n != 0 && n < size;
}

void* PlatformHeapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* PlatformHeapReAllocZero(void* block, size_t, size_t newSize) {
    return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, newSize);
}

int PlatformHeapFree(void* block) { return HeapFree(GetProcessHeap(), 0, block) ? 1 : 0; }

static INIT_ONCE g_CoreLockOnce = INIT_ONCE_STATIC_INIT;
static CRITICAL_SECTION g_CoreLock;

static BOOL CALLBACK InitCoreLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_CoreLock);
    return TRUE;
}

void CoreLockEnter() {
    InitOnceExecuteOnce(&g_CoreLockOnce, InitCoreLock, nullptr, nullptr);
    EnterCriticalSection(&g_CoreLock);
}

void CoreLockLeave() { LeaveCriticalSection(&g_CoreLock); }

void PlatformFatalExit(int code) {
    EndLibrary();
    CloseLibraryLock();
    ExitProcess(static_cast<UINT>(code));
}
