// The decode-ahead thread's few operating-system calls: start a thread, release it once it has
// ended, sleep, and the wake-up signal it waits on while it has nothing to do. Windows:
// movie_thread_win32.cpp (CreateThread, CloseHandle, Sleep, an auto-reset event); host:
// movie_thread_host.cpp (POSIX threads, a condition variable). Called by the Ogg Theora decoder only.
#pragma once

#include <cstdint>

using MovieThreadProc = void (*)(void* argument);

// Starts proc(argument) on a new thread; the thread's handle, or null when it could not be made.
void* StartMovieThread(MovieThreadProc proc, void* argument, uint32_t* threadId);
// Releases the handle of a thread that has ended or is about to (waits for it on the host).
void CloseMovieThread(void* thread);
// Sleep(ms) of the thread that calls it; 0 gives up the rest of the time slice.
void MovieThreadSleep(int milliseconds);

// A wake-up signal: set by one thread, taken by the one waiting on it (or by its next wait when
// nobody waits yet; a set signal stays set until taken). Null when it could not be made.
void* CreateMovieWake();
void CloseMovieWake(void* wake);
void SetMovieWake(void* wake);
// Waits until the signal is set or the time-out passes, and clears it. A null signal sleeps the
// time-out.
void WaitMovieWake(void* wake, int milliseconds);
