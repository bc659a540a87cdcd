// The library lock: recursive, and fair - waiters get the lock strictly in arrival order.
// Taken only by Api_InitLibrary, Api_EndLibrary and Api_PumpMainMessages.
#pragma once

#ifdef QV_WIN32
#include <windows.h>

constexpr int kLibraryLockSlots = 4096;

struct LibraryLockWaiter {
    DWORD threadId;
    HANDLE event;
};

struct LibraryLock {
    int depth;
    int locked;
    DWORD owner;
    LibraryLockWaiter waiters[kLibraryLockSlots];
    int eventsCreated;
    int count;
    CRITICAL_SECTION guard;
};
extern LibraryLock g_LibraryLock;
#endif

void LockLibrary();
void UnlockLibrary();
void CloseLibraryLock();
