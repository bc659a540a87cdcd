// The system report written at start-up (OS, processor, clock) and the timer test that chooses the
// microsecond time base. Write the report fields of SystemState. Called by InitLibrary
// (OutputSystemInfo) and InitializeWindow (RaiseTimerResolution, RunTimerTest); TerminateWindow
// releases every timer-resolution raise.
#pragma once

extern const char kLibraryVersionText[];

int OutputSystemInfo();
// The timer test samples for up to a second; pumpMessages (the shell's message pump, 0 while the
// program goes on) keeps the window answering meanwhile and ends the test early when it quits.
int RunTimerTest(int (*pumpMessages)());
// timeBeginPeriod with the minimum period; counted, so that shut-down undoes each raise.
void RaiseTimerResolution();
void ReleaseTimerResolution();
