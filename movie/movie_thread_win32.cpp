// Windows form of the decode-ahead thread's calls and its wake-up signal (an auto-reset event).
// Called by the Theora decoder.
#include <windows.h>

#include "movie/movie_thread.h"

namespace {
struct ThreadStart {
    MovieThreadProc Proc;
    void* Argument;
};

DWORD WINAPI RunMovieThread(LPVOID block) {
    ThreadStart start = *static_cast<ThreadStart*>(block);
    HeapFree(GetProcessHeap(), 0, block);
    start.Proc(start.Argument);
    return 0;
}
}  // namespace

void* StartMovieThread(MovieThreadProc proc, void* argument, uint32_t* threadId) {
    // The start block comes from the process heap: the thread frees it first thing, and tracked
    // memory would list it as live until then.
    ThreadStart* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
    if (start == nullptr) return nullptr;
    start->Proc = proc;
    start->Argument = argument;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunMovieThread, start, 0, &id);
    if (thread == nullptr) {
        HeapFree(GetProcessHeap(), 0, start);
        return nullptr;
    }
    if (threadId) *threadId = id;
    return thread;
}

void CloseMovieThread(void* thread) {
    // The thread has reported its end; wait for it to leave so nothing of the record is touched after.
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread));
}

void MovieThreadSleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

void* CreateMovieWake() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

void CloseMovieWake(void* wake) {
    if (wake != nullptr) CloseHandle(static_cast<HANDLE>(wake));
}

void SetMovieWake(void* wake) {
    if (wake != nullptr) SetEvent(static_cast<HANDLE>(wake));
}

void WaitMovieWake(void* wake, int milliseconds) {
    const DWORD wait = static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds);
    if (wake == nullptr) {
        Sleep(wait);
        return;
    }
    WaitForSingleObject(static_cast<HANDLE>(wake), wait);
}
