// The system report written at start-up (OS, processor, clock) and the timer test that chooses the
// microsecond time base. Write the report fields of SystemState. Called by InitLibrary
// (OutputSystemInfo) and InitializeWindow (RaiseTimerResolution, RunTimerTest); TerminateWindow
// releases every timer-resolution raise.
#pragma once

extern const char kLibraryVersionText[];

int OutputSystemInfo();
int RunTimerTest();
// timeBeginPeriod with the minimum period; counted, so that shut-down undoes each raise.
void RaiseTimerResolution();
void ReleaseTimerResolution();
