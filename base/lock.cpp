// The library lock. Owns g_LibraryLock: a critical section guarding a few fields for a few
// instructions, and one manual-reset event per waiting slot. Every event travels with its thread id
// when the queue moves up, so the thread that is woken always finds itself first in line.
#include "base/lock.h"

#include "base/strutil.h"

LibraryLock g_LibraryLock = {};

// Creation and closing of the events and the critical section are serialised by this one-time
// initialised section, so that two threads using the lock for the first time cannot both create it.
static volatile LONG g_LifecycleOnce = 0;
static CRITICAL_SECTION g_Lifecycle;

static void InitLifecycle() { InitializeCriticalSection(&g_Lifecycle); }

static void EnsureLockCreated() {
    LibraryLock& L = g_LibraryLock;
    if (L.eventsCreated == 1) return;
    RunOnce(&g_LifecycleOnce, InitLifecycle);
    EnterCriticalSection(&g_Lifecycle);
    if (L.eventsCreated == 0) {
        for (int i = 0; i < kLibraryLockSlots; ++i) L.waiters[i].event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        InitializeCriticalSection(&L.guard);
        MemoryBarrier();
        L.eventsCreated = 1;
    }
    LeaveCriticalSection(&g_Lifecycle);
}

// Slot 0 leaves the queue: the others move down with their events, and its event goes to the free
// end. Called inside the guard.
static void LeaveQueueFront() {
    LibraryLock& L = g_LibraryLock;
    HANDLE leaving = L.waiters[0].event;
    for (int i = 1; i < L.count; ++i) L.waiters[i - 1] = L.waiters[i];
    L.waiters[L.count - 1].event = leaving;
    L.waiters[L.count - 1].threadId = 0;
    L.count -= 1;
}

void LockLibrary() {
    EnsureLockCreated();
    LibraryLock& L = g_LibraryLock;
    const DWORD self = GetCurrentThreadId();
    for (;;) {
        EnterCriticalSection(&L.guard);
        bool take = false;
        if (L.locked) {
            take = L.owner == self;
        } else if (L.count == 0 || L.owner == self) {
            take = true;
        } else if (L.waiters[0].threadId == self) {
            take = true;
            LeaveQueueFront();
        }
        if (take) {
            L.locked = 1;
            L.owner = self;
            L.depth += 1;
            LeaveCriticalSection(&L.guard);
            return;
        }
        // Already queued (woken, but the lock was taken back before we ran): wait again in place.
        int slot = -1;
        for (int i = 0; i < L.count; ++i)
            if (L.waiters[i].threadId == self) slot = i;
        if (slot < 0) {
            if (L.count == kLibraryLockSlots) {
                LeaveCriticalSection(&L.guard);
                Sleep(1);
                continue;
            }
            slot = L.count;
            L.waiters[slot].threadId = self;
            L.count += 1;
        }
        HANDLE event = L.waiters[slot].event;
        LeaveCriticalSection(&L.guard);
        WaitForSingleObject(event, INFINITE);
        ResetEvent(event);
    }
}

void UnlockLibrary() {
    LibraryLock& L = g_LibraryLock;
    EnterCriticalSection(&L.guard);
    bool wake = false;
    if (L.depth == 1) {
        L.locked = 0;
        L.owner = static_cast<DWORD>(-1);
        wake = L.count > 0;
    }
    if (L.depth > 0) L.depth -= 1;
    HANDLE first = wake ? L.waiters[0].event : nullptr;
    LeaveCriticalSection(&L.guard);
    if (wake) {
        SetEvent(first);
        Sleep(0);
    }
}

void CloseLibraryLock() {
    LibraryLock& L = g_LibraryLock;
    if (L.eventsCreated != 1) return;
    RunOnce(&g_LifecycleOnce, InitLifecycle);
    EnterCriticalSection(&g_Lifecycle);
    L.eventsCreated = 0;
    for (int i = 0; i < kLibraryLockSlots; ++i) {
        if (L.waiters[i].event) CloseHandle(L.waiters[i].event);
        L.waiters[i].event = nullptr;
    }
    DeleteCriticalSection(&L.guard);
    LeaveCriticalSection(&g_Lifecycle);
}
