/*
 * Gives the log tests a scratch working folder with a fresh log in it, reads the log file back,
 * and collects debugger output in a string. StartTestLog must run before each case: it resets
 * g_Log, points it at the folder, starts a new file and routes debug text to CaptureDebug, which
 * appends to g_debug until the next start clears it.
 */
#include "log_capture.h"

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <process.h>
#define QV_TEST_PID _getpid()
#else
#include <unistd.h>
#define QV_TEST_PID getpid()
#endif

#include "base/log.h"
#include "base/platform.h"

static std::string g_debug;

static void CaptureDebug(const char* text) { g_debug += text; }

void StartTestLog() {
    static std::filesystem::path dir;
    if (dir.empty()) {
        // The process id in the name keeps separate test processes apart. The folder is made and
        // entered only on the first call, and later calls reuse it.
        dir = std::filesystem::temp_directory_path() / ("qv-log-test-" + std::to_string(QV_TEST_PID));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    g_Log = LogState{};
    SetLogStartDirectory(dir.string().c_str());
    InitLogFile();
    g_debug.clear();
    SetDebugOutputSink(CaptureDebug);
}

std::string ReadLogBytes() {
    std::string out;
    FILE* f = std::fopen("Log.txt", "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

std::string ReadLogWithoutStamps() {
    const std::string raw = ReadLogBytes();
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (lineStart) {
            size_t j = i;
            while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9') ++j;
            // Worked: "123:abc" resumes at 'a', "12abc" has no colon and is kept whole, and ":x"
            // has no digits before the colon, so it is kept too.
            if (j > i && j < raw.size() && raw[j] == ':') i = j + 1;
            // A log that ends right after a stamp leaves nothing to copy.
            if (i >= raw.size()) break;
        }
        out += raw[i];
        lineStart = raw[i] == '\n';
    }
    return out;
}

const std::string& CapturedDebugOutput() { return g_debug; }
