// The library lock under real Win32 threads.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

#include "base/lock.h"

namespace {

// Reads the waiter count while holding the lock's inner guard, the same section a queuing thread
// changes the count under.
int QueuedCount() {
    EnterCriticalSection(&g_LibraryLock.guard);
    const int n = g_LibraryLock.count;
    LeaveCriticalSection(&g_LibraryLock.guard);
    return n;
}

void WaitForQueue(int n) {
    // Polls for at most about 5000 sleeps of 1 ms, then fails the test if fewer than n threads
    // have queued.
    for (int i = 0; i < 5000 && QueuedCount() < n; ++i) Sleep(1);
    ASSERT_EQ(QueuedCount(), n);
}

struct Order {
    CRITICAL_SECTION cs;
    std::vector<int> ids;
};

struct Waiter {
    Order* order;
    int id;
};

// Runs on each worker thread: it blocks in LockLibrary until served and records its id under the
// vector's own critical section, so the main thread's push is also guarded.
DWORD WINAPI TakeAndRecord(void* p) {
    auto* w = static_cast<Waiter*>(p);
    LockLibrary();
    EnterCriticalSection(&w->order->cs);
    w->order->ids.push_back(w->id);
    LeaveCriticalSection(&w->order->cs);
    UnlockLibrary();
    return 0;
}

TEST(LibraryLock, RecursiveUse) {
    LockLibrary();
    LockLibrary();
    // depth counts the owner's nested acquisitions. locked stays 1 until the last unlock, which
    // also resets owner to -1.
    EXPECT_EQ(g_LibraryLock.depth, 2);
    UnlockLibrary();
    EXPECT_EQ(g_LibraryLock.locked, 1);
    UnlockLibrary();
    EXPECT_EQ(g_LibraryLock.locked, 0);
    EXPECT_EQ(g_LibraryLock.owner, static_cast<DWORD>(-1));
}

TEST(LibraryLock, WaitersAreServedInArrivalOrderAndANewcomerQueuesBehindThem) {
    Order order;
    InitializeCriticalSection(&order.cs);
    Waiter w[3] = {{&order, 1}, {&order, 2}, {&order, 3}};
    HANDLE threads[3];
    LockLibrary();
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, TakeAndRecord, &w[i], 0, nullptr);
        // Each thread must be queued before the next one starts, which fixes the arrival order as
        // 1, 2, 3.
        WaitForQueue(i + 1);
    }
    // Release and at once ask again: the free lock belongs to the first waiter, not to us.
    UnlockLibrary();
    LockLibrary();
    EnterCriticalSection(&order.cs);
    order.ids.push_back(4);
    LeaveCriticalSection(&order.cs);
    UnlockLibrary();
    // Waits up to 10 seconds for all three workers; the order check below relies on every one of
    // them having pushed.
    WaitForMultipleObjects(3, threads, TRUE, 10000);
    for (HANDLE h : threads) CloseHandle(h);
    EXPECT_EQ(order.ids, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(QueuedCount(), 0);
    DeleteCriticalSection(&order.cs);
}

TEST(LibraryLock, CloseReleasesEveryEventAndNextUseRecreates) {
    LockLibrary();
    UnlockLibrary();
    // After the close, every waiter slot's event is null and eventsCreated is 0. The next lock
    // sets eventsCreated to 1 and gives both the first and the last slot an event.
    CloseLibraryLock();
    EXPECT_EQ(g_LibraryLock.eventsCreated, 0);
    for (const LibraryLockWaiter& w : g_LibraryLock.waiters) ASSERT_EQ(w.event, nullptr);
    LockLibrary();
    EXPECT_EQ(g_LibraryLock.eventsCreated, 1);
    EXPECT_NE(g_LibraryLock.waiters[0].event, nullptr);
    EXPECT_NE(g_LibraryLock.waiters[kLibraryLockSlots - 1].event, nullptr);
    UnlockLibrary();
}

}  // namespace
