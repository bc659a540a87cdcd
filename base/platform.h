// The handful of operating-system calls the core services make, behind one small interface so that
// the log, tracked memory and utilities also build and run on the host.
// Windows: platform_win32.cpp (timeGetTime, OutputDebugStringA, CreateFileA, the process heap,
// a critical section). Host: platform_host.cpp (POSIX equivalents).
#pragma once

#include <cstddef>
#include <cstdint>

// Milliseconds from an arbitrary origin, wrapping at 2^32 (timeGetTime).
uint32_t PlatformMilliCount();
// The local time (GetLocalTime).
void PlatformLocalDate(int* year, int* month, int* day, int* hour, int* minute, int* second);

// Debugger output of one NUL-terminated piece (OutputDebugStringA). Also hands the piece to the sink
// installed with SetDebugOutputSink, which tests use to see what the debugger would.
void PlatformDebugOutput(const char* text);
typedef void (*DebugOutputSink)(const char* text);
void SetDebugOutputSink(DebugOutputSink sink);

// Log file primitives: delete and create empty; open for appending with no sharing (null on failure);
// write; close.
bool PlatformRecreateFile(const char* path);
void* PlatformOpenAppend(const char* path);
void PlatformWrite(void* file, const void* data, size_t size);
void PlatformClose(void* file);

// The current directory, NUL-terminated; false when it does not fit.
bool PlatformGetCurrentDirectory(char* buffer, size_t size);

// Process heap: plain allocation, reallocation that zero-fills the grown part (oldSize tells how
// much was there), and free returning the heap's non-zero success value.
void* PlatformHeapAlloc(size_t size);
void* PlatformHeapReAllocZero(void* block, size_t oldSize, size_t newSize);
int PlatformHeapFree(void* block);

// The one recursive lock that guards the log and the tracked-memory list against the few threads
// that use them (file workers never log; the movie decoder allocates). Created on first use without
// a race.
void CoreLockEnter();
void CoreLockLeave();

struct CoreLockGuard {
    CoreLockGuard() { CoreLockEnter(); }
    ~CoreLockGuard() { CoreLockLeave(); }
    CoreLockGuard(const CoreLockGuard&) = delete;
    CoreLockGuard& operator=(const CoreLockGuard&) = delete;
};

// Ends the process with the given code after a fatal failure (the log is already written and the
// library shut down).
[[noreturn]] void PlatformFatalExit(int code);
