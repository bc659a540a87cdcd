// WaitFrame: the clock and the sleep around the pacing decisions of pacing.cpp. Windows build only.
#include <windows.h>

#include "api/api_system.h"
#include "game/pacing.h"

int WaitFrame() {
    const int wait = FrameWaitMs(static_cast<int>(Api_GetMilliCount(0)));
    if (wait > 0) Sleep(static_cast<DWORD>(wait));
    EndFrameWait(static_cast<int>(Api_GetMilliCount(0)));
    return 0;
}
