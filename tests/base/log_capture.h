// Test support: a fresh "Log.txt" in a scratch folder, and its contents with the time stamps taken out.
#pragma once

#include <string>

// Makes (once) and enters a scratch folder, points the log at it and starts a new log file.
void StartTestLog();
// The raw bytes of the log file.
std::string ReadLogBytes();
// The log with each line's leading "digits:" stamp removed.
std::string ReadLogWithoutStamps();
// Everything handed to the debugger output since StartTestLog.
const std::string& CapturedDebugOutput();
