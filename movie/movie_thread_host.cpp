// Host form of the decode-ahead thread's calls (POSIX threads) and its wake-up signal (a flag
// under a mutex with a condition variable). Called by the Theora decoder.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "base/memory.h"
#include "movie/movie_thread.h"

namespace {
// One block serves as both the handle that StartMovieThread returns and the argument of the new
// thread. It is freed only after the join in CloseMovieThread.
struct HostThread {
    pthread_t Thread;
    MovieThreadProc Proc;
    void* Argument;
};

struct HostWake {
    pthread_mutex_t Mutex;
    pthread_cond_t Cond;
    int Set;
};

void* RunHostThread(void* block) {
    HostThread* t = static_cast<HostThread*>(block);
    t->Proc(t->Argument);
    return nullptr;
}
}  // namespace

void* StartMovieThread(MovieThreadProc proc, void* argument, uint32_t* threadId) {
    HostThread* t = static_cast<HostThread*>(LibraryCalloc(sizeof(HostThread)));
    if (t == nullptr) return nullptr;
    t->Proc = proc;
    t->Argument = argument;
    if (pthread_create(&t->Thread, nullptr, RunHostThread, t) != 0) {
        TrackedFree(t);
        return nullptr;
    }
    // The reported id is the block's address cut to 32 bits, not an id from the system.
    if (threadId) *threadId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
    return t;
}

void CloseMovieThread(void* thread) {
    HostThread* t = static_cast<HostThread*>(thread);
    // The join makes sure the thread has returned before its block is freed.
    pthread_join(t->Thread, nullptr);
    TrackedFree(t);
}

void MovieThreadSleep(int milliseconds) {
    // A time of zero or less gives up the time slice instead of sleeping.
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    // For example, 1500 ms becomes 1 second and 500000000 nanoseconds.
    timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void* CreateMovieWake() {
    // Zeroed memory means the signal starts out not set.
    HostWake* w = static_cast<HostWake*>(LibraryCalloc(sizeof(HostWake)));
    if (w == nullptr) return nullptr;
    pthread_mutex_init(&w->Mutex, nullptr);
    pthread_cond_init(&w->Cond, nullptr);
    return w;
}

void CloseMovieWake(void* wake) {
    if (wake == nullptr) return;
    HostWake* w = static_cast<HostWake*>(wake);
    pthread_cond_destroy(&w->Cond);
    pthread_mutex_destroy(&w->Mutex);
    TrackedFree(w);
}

void SetMovieWake(void* wake) {
    if (wake == nullptr) return;
    HostWake* w = static_cast<HostWake*>(wake);
    pthread_mutex_lock(&w->Mutex);
    // The flag stays at 1 until a wait takes it, so a set with no waiter is kept for the next
    // wait.
    w->Set = 1;
    pthread_cond_signal(&w->Cond);
    pthread_mutex_unlock(&w->Mutex);
}

void WaitMovieWake(void* wake, int milliseconds) {
    if (wake == nullptr) {
        MovieThreadSleep(milliseconds);
        return;
    }
    HostWake* w = static_cast<HostWake*>(wake);
    timespec until;
    // pthread_cond_timedwait needs an absolute deadline on the realtime clock. For example, a
    // nanosecond field of 900000000 plus 250 ms gives 1150000000, which carries one second.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&w->Mutex);
    // The loop waits again after a spurious wake-up. A nonzero result, such as a time-out, ends
    // the wait.
    while (!w->Set)
        if (pthread_cond_timedwait(&w->Cond, &w->Mutex, &until) != 0) break;
    // The flag is cleared whether the signal came or the wait timed out.
    w->Set = 0;
    pthread_mutex_unlock(&w->Mutex);
}
