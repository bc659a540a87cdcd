// Test support for the system services: starting the library the way the tests need it (no
// graphics or input device), reading "Log.txt" without its time stamps, a fake timing source.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/system_state.h"

// The window title and class of this test process: unique per process, so that test runs sharing
// a display do not take each other for a second instance.
const char* TestTitle();

// Window mode, the test title, running while inactive, no graphics and, unless withInput, no input
// device; returns Api_InitLibrary's result. A failed start is cleaned up (COM, timer resolution, window) so that
// the next test can start again.
int StartLibraryForTest(int withInput = 0);
// Ends the library (Api_EndLibrary) and makes sure no window of the class is left behind.
void EndLibraryForTest();
// After a start-up that failed: removes the window and ends COM and the timer resolution.
void CleanUpFailedStart();
// Starts a fresh log in the working directory without starting the library.
void StartBareLog();

// The lines of "Log.txt" (CR LF separated) with each leading "digits:" stamp removed.
std::vector<std::string> ReadLogLines(const char* path = "Log.txt");
bool LogContains(const std::string& line, const char* path = "Log.txt");

// A line pattern: "{}" stands for any text (also none).
bool MatchLine(const std::string& pattern, const std::string& line);

// Timing source whose millisecond clock advances by step at every reading and whose sleeps are
// counted; the counter is frozen unless counterStep is not zero, and the time-stamp counter advances
// by tscStep at every reading.
struct FakeTiming {
    static unsigned milli;
    static unsigned step;
    static long long counter;
    static long long counterStep;
    static int sleeps;
    static unsigned long long tsc;
    static unsigned long long tscStep;
    static void Install(unsigned milliStep, long long counterStepValue);
    static void Remove();
};

// Writes a bottom-up 24-bit BMP file; pixel(x, y) gives 0xRRGGBB for row y counted from the top.
bool WriteBmp24(const char* path, int width, int height, unsigned (*pixel)(int x, int y));
