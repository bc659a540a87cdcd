// Log file and debugger output. Owns g_Log. Called by every subsystem; start-up sets the folder
// and runs InitLogFile. The file is opened and closed for every piece so that it survives a crash.
#include "base/log.h"

#include <cstdarg>
#include <cstddef>

#include "base/clock.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/strutil.h"

LogState g_Log = {};

static const char kDefaultLogName[] = "Log.txt";

int InitLogFile() {
    if (g_Log.LogOffFlag == 1 || g_Log.UserWindowFlag == 1) return 1;
    CoreLockGuard guard;
    if (g_Log.DatedLogFlag == 1) {
        DateRecord d;
        GetLocalDate(&d);
        FormatString(g_Log.LogFileName, "Log%d_%d_%d_%d_%d_%d.txt", d.Year, d.Mon, d.Day, d.Hour, d.Min, d.Sec);
    } else {
        StrCopy(g_Log.LogFileName, kDefaultLogName);
    }
    PlatformRecreateFile(g_Log.LogFileName);
    g_Log.LogIndent = 0;
    g_Log.LogMidLineFlag = 0;
    g_Log.LogStartTime = PlatformMilliCount();
    return 1;
}

// Converts bare line feeds to CR LF up to the first line feed that already has its CR; the rest is
// copied unchanged. dst holds at least 2 * strlen(src) + 1 bytes. Returns the converted length.
static size_t ConvertLineEnds(char* dst, const char* src) {
    size_t o = 0;
    const char* p = src;
    for (const char* lf = StrFindChar(p, '\n'); lf != nullptr; lf = StrFindChar(p, '\n')) {
        if (lf > src && lf[-1] == '\r') break;
        while (p < lf) dst[o++] = *p++;
        dst[o++] = '\r';
        dst[o++] = '\n';
        ++p;
    }
    while (*p != '\0') dst[o++] = *p++;
    dst[o] = '\0';
    return o;
}

static void WriteConverted(const char* text, size_t length) {
    if (g_Log.UserWindowFlag == 1) {
        PlatformDebugOutput(text);
        return;
    }
    if (g_Log.LogOffFlag == 1 || g_Log.StartDirectory[0] == '\0') return;

    char path[sizeof g_Log.StartDirectory + sizeof g_Log.LogFileName + 1];
    StrCopy(path, g_Log.StartDirectory);
    // The last byte alone may be the second byte of a double-byte character (0x95 0x5C).
    const char* last = path + StrLength(path) - 1;
    if (StrFindLastChar(path, '\\') != last && *last != '/') StrAppend(path, "\\");
    StrAppend(path, g_Log.LogFileName);
#ifndef QV_WIN32
    for (char* s = StrFindChar(path, '\\'); s != nullptr; s = StrFindChar(s + 1, '\\')) *s = '/';
#endif
    void* file = PlatformOpenAppend(path);
    if (file == nullptr) return;

    if (g_Log.LogMidLineFlag == 0) {
        if (g_Log.LogNoTimeFlag == 0) {
            char stamp[16];
            FormatString(stamp, "%d:", static_cast<int>(PlatformMilliCount() - g_Log.LogStartTime));
            PlatformWrite(file, stamp, StrLength(stamp));
        }
        if (g_Log.LogIndent != 0) {
            char tabs[kLogIndentMax + 1];
            MemFill(tabs, '\t', static_cast<size_t>(g_Log.LogIndent));
            tabs[g_Log.LogIndent] = '\0';
            PlatformWrite(file, tabs, static_cast<size_t>(g_Log.LogIndent));
            PlatformDebugOutput(tabs);
        }
    }
    PlatformWrite(file, text, length);
    PlatformDebugOutput(text);
    g_Log.LogMidLineFlag = text[length - 1] != '\n' ? 1 : 0;
    PlatformClose(file);
}

int AddLogText(const char* text) {
    if (text == nullptr || text[0] == '\0') return -1;  // nothing to write; the line state stays
    CoreLockGuard guard;
    const size_t length = StrLength(text);
    char stackBuffer[2 * 255 + 1];
    char* work = stackBuffer;
    if (length > 255) {
        if (length > (static_cast<size_t>(INT32_MAX) - 1) / 2) return -1;
        work = static_cast<char*>(TrackedAlloc(static_cast<int>(length * 2 + 1), nullptr, -1));
        if (work == nullptr) return -1;
    }
    const size_t converted = ConvertLineEnds(work, text);
    WriteConverted(work, converted);
    if (work != stackBuffer) TrackedFree(work);
    return -1;
}

// Formats into a 1024-byte buffer; a longer text is cut at 1022 bytes (never inside a double-byte
// character) so that the line feed always fits.
static void FormatLogLine(char (&buffer)[1024], const char* format, va_list args) {
    FormatStringV(buffer, sizeof buffer - 1, format, args);
    char* end = buffer + StrTrimToCharacters(buffer);
    end[0] = '\n';
    end[1] = '\0';
}

int AddLogTextF(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    FormatLogLine(buffer, format, args);
    va_end(args);
    return AddLogText(buffer);
}

int PushLogIndent() {
    CoreLockGuard guard;
    if (g_Log.LogIndent < kLogIndentMax) ++g_Log.LogIndent;
    return 0;
}

int PopLogIndent() {
    CoreLockGuard guard;
    if (g_Log.LogIndent > 0) --g_Log.LogIndent;
    return 0;
}

int TermLogFile() { return 0; }

static FatalExitShutdown g_FatalExitShutdown = nullptr;

void SetFatalExitShutdown(FatalExitShutdown shutdown) { g_FatalExitShutdown = shutdown; }

void FatalErrorExit(const char* text) {
    AddLogText(text);
    AddLogText("\n");
    if (g_FatalExitShutdown != nullptr) g_FatalExitShutdown();
    PlatformFatalExit(-1);
}

void FatalErrorExitF(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    FormatStringV(buffer, sizeof buffer, format, args);
    va_end(args);
    FatalErrorExit(buffer);
}

void SetLogStartDirectory(const char* directory) {
    CoreLockGuard guard;
    StrCopy(g_Log.StartDirectory, directory);
}

void ResetLogLineState() {
    CoreLockGuard guard;
    g_Log.LogIndent = 0;
    g_Log.LogMidLineFlag = 0;
}
