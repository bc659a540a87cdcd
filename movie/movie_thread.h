// The decode-ahead thread's few operating-system calls: start a thread, release it once it has
// ended, and sleep. Windows: movie_thread_win32.cpp (CreateThread, CloseHandle, Sleep); host:
// movie_thread_host.cpp (POSIX threads). Called by the Ogg Theora decoder only.
#pragma once

#include <cstdint>

using MovieThreadProc = void (*)(void* argument);

// Starts proc(argument) on a new thread; the thread's handle, or null when it could not be made.
void* StartMovieThread(MovieThreadProc proc, void* argument, uint32_t* threadId);
// Releases the handle of a thread that has ended or is about to (waits for it on the host).
void CloseMovieThread(void* thread);
// Sleep(ms) of the thread that calls it; 0 gives up the rest of the time slice.
void MovieThreadSleep(int milliseconds);
