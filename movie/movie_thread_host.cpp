// Host form of the decode-ahead thread's calls (POSIX threads). Called by the Theora decoder.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "base/memory.h"
#include "movie/movie_thread.h"

namespace {
struct HostThread {
    pthread_t Thread;
    MovieThreadProc Proc;
    void* Argument;
};

void* RunHostThread(void* block) {
    HostThread* t = static_cast<HostThread*>(block);
    t->Proc(t->Argument);
    return nullptr;
}
}  // namespace

void* StartMovieThread(MovieThreadProc proc, void* argument, uint32_t* threadId) {
    HostThread* t = static_cast<HostThread*>(TrackedCalloc(sizeof(HostThread), __FILE__, __LINE__));
    if (t == nullptr) return nullptr;
    t->Proc = proc;
    t->Argument = argument;
    if (pthread_create(&t->Thread, nullptr, RunHostThread, t) != 0) {
        TrackedFree(t);
        return nullptr;
    }
    if (threadId) *threadId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
    return t;
}

void CloseMovieThread(void* thread) {
    HostThread* t = static_cast<HostThread*>(thread);
    pthread_join(t->Thread, nullptr);
    TrackedFree(t);
}

void MovieThreadSleep(int milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}
