// The library's log: Shift-JIS text lines in "Log.txt" (time stamp "%d:", one TAB per indent level,
// CR LF line ends), every piece mirrored to the debugger output. Failure paths return the result of
// AddLogText, which is always -1.
#pragma once

#include <cstdint>

struct LogState {
    char LogFileName[256];
    char StartDirectory[260];
    uint32_t LogStartTime;
    int LogIndent;
    int LogMidLineFlag;
    int LogOffFlag;      // setting: no log file
    int DatedLogFlag;    // setting: the file name carries the date and time
    int LogNoTimeFlag;   // setting: no time stamps
    int UserWindowFlag;  // text goes to the debugger output only
};
extern LogState g_Log;

constexpr int kLogIndentMax = 511;

int InitLogFile();
int AddLogText(const char* text);
int AddLogTextF(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PushLogIndent();
int PopLogIndent();
int TermLogFile();
[[noreturn]] void FatalErrorExit(const char* text);
[[noreturn]] void FatalErrorExitF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The shut-down a fatal exit runs after logging and before the process ends: start-up installs the
// library's, which lives above the log. None until then.
typedef int (*FatalExitShutdown)();
void SetFatalExitShutdown(FatalExitShutdown shutdown);

// Sets the folder the log file lives in (the working directory read at start-up).
void SetLogStartDirectory(const char* directory);
// The window-system reset at start-up keeps the settings and clears the line state.
void ResetLogLineState();
