// Test support for the system services: starting the library the way the tests need it (no
// graphics or input device), reading "Log.txt" without its time stamps, a fake timing source.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/system_state.h"

constexpr char kTestTitle[] = "QvSystemTest";

// Window mode, the test title, running while inactive, no graphics and no input device; returns
// Api_InitLibrary's result.
int StartLibraryForTest();
// Ends the library (Api_EndLibrary) and makes sure no window of the class is left behind.
void EndLibraryForTest();
// Starts a fresh log in the working directory without starting the library.
void StartBareLog();

// The lines of "Log.txt" (CR LF separated) with each leading "digits:" stamp removed.
std::vector<std::string> ReadLogLines(const char* path = "Log.txt");
bool LogContains(const std::string& line, const char* path = "Log.txt");

// A line pattern: "{}" stands for any text (also none).
bool MatchLine(const std::string& pattern, const std::string& line);

// Timing source whose millisecond clock advances by step at every reading and whose sleeps are
// counted; the counter is frozen unless counterStep is not zero.
struct FakeTiming {
    static unsigned milli;
    static unsigned step;
    static long long counter;
    static long long counterStep;
    static int sleeps;
    static void Install(unsigned milliStep, long long counterStepValue);
    static void Remove();
};
