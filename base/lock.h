// The library lock: recursive, and fair - waiters get the lock strictly in arrival order.
// Taken only by Api_InitLibrary, Api_EndLibrary and PumpMainMessagesLocked (Api_PumpMainMessages and
// the wait for any input).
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

// One-time initialisation for every Windows the program runs on (the system's own needs Vista):
// the first caller runs init, a caller meanwhile waits until it is done. state starts at 0.
void RunOnce(volatile LONG* state, void (*init)());
#endif

void LockLibrary();
void UnlockLibrary();
void CloseLibraryLock();
