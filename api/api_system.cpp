// Entry layer of the system services: the three locking entries and the plain forwarders.
#include "api/api_system.h"

#include "base/app/library.h"
#include "base/lock.h"
#include "base/random.h"
#include "base/system_state.h"
#include "base/app/winextras.h"
#include "base/app/winstate.h"
#include "input/input.h"

// A flag of 1 returns 0 at once without taking the lock. Otherwise InitLibrary runs while the lock
// is held, so it cannot overlap another locked entry.
int Api_InitLibrary() {
    if (g_SystemState.InitialisedFlag == 1) return 0;
    LockLibrary();
    const int result = InitLibrary();
    UnlockLibrary();
    return result;
}

// A flag of 0 returns 0 without touching the lock. The lock is released before CloseLibraryLock
// runs, so it is never closed while still held.
int Api_EndLibrary() {
    if (g_SystemState.InitialisedFlag == 0) return 0;
    LockLibrary();
    const int result = EndLibrary();
    UnlockLibrary();
    CloseLibraryLock();
    return result;
}

// This is the third locking entry: the locked variant takes the library lock itself, so this
// wrapper does not take it.
int Api_PumpMainMessages() { return PumpMainMessagesLocked(); }

int Api_ChangeWindowMode(int flag) { return ChangeWindowMode(flag); }
int Api_SetWindowTitle(const char* text) { return SetWindowTitle(text); }
int Api_SetRunWhileInactive(int flag) { return SetRunWhileInactive(flag); }
int Api_SetWindowIconResource(int resourceId) { return SetWindowIconResource(resourceId); }
int Api_SetDropFileAccept(int flag) { return SetDropFileAccept(flag); }
int Api_ClearDroppedFiles() { return ClearDroppedFiles(); }
int Api_PopDroppedFilePath(char* buffer, size_t bufferSize) { return PopDroppedFilePath(buffer, bufferSize); }
int Api_WaitAnyInput() { return WaitAnyInput(); }
int Api_IsKeyDown(int dikCode) { return IsKeyDown(dikCode); }
int Api_GetAnyInput(int flags) { return GetAnyInput(flags); }
int Api_GetPadInputBits(int input) { return GetPadInputBits(input); }
// The argument is forwarded as is, and the millisecond count is returned as an unsigned value.
uint32_t Api_GetMilliCount(int unused) { return GetMilliCount(unused); }
int Api_GetLocalDate(DateRecord* out) { return GetLocalDate(out); }
int Api_GetRandomRange(int max) { return GetRandomRange(max); }
int Api_SeedRandom(int seed) { return SeedRandom(seed); }
