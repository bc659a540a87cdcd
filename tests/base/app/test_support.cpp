/*
 * Sets up and tears down the library for the system tests, reads "Log.txt" back as plain lines,
 * and supplies a fake timing source and a small BMP writer. StartLibraryForTest and
 * EndLibraryForTest bracket most tests and share one process-wide title and class, so that
 * FindWindowA by class finds only this process's window. A start that fails is undone by
 * CleanUpFailedStart so the next test can start again. Tests read what the library logged through
 * ReadLogLines, LogContains and MatchLine.
 */
#include "test_support.h"

#include <fstream>
#include <sstream>

#include "api/api_system.h"
#include "base/clock.h"
#include "base/app/library.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/sysinfo.h"
#include "base/app/winstate.h"

// The title is built once per process and kept in a static buffer, so every call returns the same
// pointer; for process id 4242 it is "QvSystemTest-4242".
const char* TestTitle() {
    static char title[64] = "";
    if (title[0] == '\0') FormatString(title, "QvSystemTest-%lu", GetCurrentProcessId());
    return title;
}

void CleanUpFailedStart() {
    SystemState& s = g_SystemState;
    // Only a window the failed start managed to create is destroyed; COM and the timer resolution
    // are released in any case.
    if (s.MainWindow) {
        DestroyWindow(s.MainWindow);
        MSG msg;
        // Removes every message left in this thread's queue, including those the destroyed window
        // produced, so that none of them is handled by a later start.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassA(s.WindowClassName, s.Instance);
        s.MainWindow = nullptr;
    }
    TermCom();
    ReleaseTimerResolution();
}

int StartLibraryForTest(int withInput) {
    SystemState& s = g_SystemState;
    // Before the library runs, this only stores the window-mode flag (see
    // ModeBeforeStartOnlyStoresTheFlag).
    ChangeWindowMode(1);
    SetWindowTitle(TestTitle());
    // The class name equals the unique title, which is what lets EndLibraryForTest and the tests
    // find this process's window by class.
    StrCopy(s.WindowClassName, TestTitle());
    s.NoGraphicsFlag = 1;
    s.NoInputFlag = withInput ? 0 : 1;
    // As the game does; the tests share the display with other programs that may take the focus.
    s.RunWhileInactiveFlag = 1;
    const int result = Api_InitLibrary();
    if (result != 0) CleanUpFailedStart();
    return result;
}

void EndLibraryForTest() {
    Api_EndLibrary();
    // Destroys any window of the class still standing after the shut-down, so the next start can
    // register and create its own.
    HWND left = FindWindowA(g_SystemState.WindowClassName, nullptr);
    if (left) DestroyWindow(left);
}

void StartBareLog() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    // The log goes to the current directory, which is where the default "Log.txt" path of
    // ReadLogLines reads from.
    SetLogStartDirectory(dir);
    InitLogFile();
}

std::vector<std::string> ReadLogLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> lines;
    size_t pos = 0;
    // A trailing CR LF ends the loop with pos at the end, so it adds no empty last line; an empty
    // or unreadable file gives no lines.
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t i = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        // Only a run of digits directly followed by ':' is a stamp: "123:abc" becomes "abc", while
        // "12abc" and ":abc" stay as they are.
        if (i > 0 && i < line.size() && line[i] == ':') line = line.substr(i + 1);
        lines.push_back(line);
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    return lines;
}

bool LogContains(const std::string& line, const char* path) {
    for (const std::string& l : ReadLogLines(path))
        if (MatchLine(line, l)) return true;
    return false;
}

// Backtracking match of p from pi against s from si, compared byte by byte. A "{}" tries every
// split point from zero characters up to the rest of the line: for "a{}c" against "abbc", the
// wildcard fails with "bbc" and "bc" left and succeeds with "c" left.
static bool MatchFrom(const std::string& p, size_t pi, const std::string& s, size_t si) {
    if (pi == p.size()) return si == s.size();
    if (p.compare(pi, 2, "{}") == 0) {
        for (size_t k = si; k <= s.size(); ++k)
            if (MatchFrom(p, pi + 2, s, k)) return true;
        return false;
    }
    return si < s.size() && p[pi] == s[si] && MatchFrom(p, pi + 1, s, si + 1);
}

bool MatchLine(const std::string& pattern, const std::string& line) { return MatchFrom(pattern, 0, line, 0); }

unsigned FakeTiming::milli = 0;
unsigned FakeTiming::step = 1;
long long FakeTiming::counter = 0;
long long FakeTiming::counterStep = 0;
int FakeTiming::sleeps = 0;
unsigned long long FakeTiming::tsc = 0;
unsigned long long FakeTiming::tscStep = 0;

// Each reading first adds the step and then returns, so with step 1 the first reading after
// Install gives 1.
static uint32_t FakeMilli() { return FakeTiming::milli += FakeTiming::step; }
static int64_t FakeCounter() { return FakeTiming::counter += FakeTiming::counterStep; }
static void FakeSleep(uint32_t) { ++FakeTiming::sleeps; }
static uint64_t FakeTsc() { return FakeTiming::tsc += FakeTiming::tscStep; }

// Resets every counter, tscStep included, so a test that wants a moving time-stamp counter sets
// tscStep after calling Install.
void FakeTiming::Install(unsigned milliStep, long long counterStepValue) {
    milli = 0;
    step = milliStep;
    counter = 0;
    counterStep = counterStepValue;
    sleeps = 0;
    tsc = 0;
    tscStep = 0;
    // Static, so the table handed to SetTimingSource outlives this call.
    static const TimingSource source = {FakeMilli, FakeCounter, FakeTsc, FakeSleep};
    SetTimingSource(&source);
}

// The counters keep their last values, so a test can still check sleeps or milli after removing
// the source.
void FakeTiming::Remove() { SetTimingSource(nullptr); }

bool WriteBmp24(const char* path, int width, int height, unsigned (*pixel)(int x, int y)) {
    // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16.
    const int pitch = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pitch * height);
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::string data(reinterpret_cast<const char*>(&fh), sizeof fh);
    data.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    // Rows are written from the bottom up, as a positive biHeight requires, so row y counted from
    // the top lands in the right place.
    for (int row = height - 1; row >= 0; --row) {
        std::string line(static_cast<size_t>(pitch), '\0');
        for (int x = 0; x < width; ++x) {
            const unsigned c = pixel(x, row);
            // The low byte of 0xRRGGBB (blue) is stored first, then green, then red.
            line[x * 3] = static_cast<char>(c & 0xFF);
            line[x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
            line[x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
        data += line;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The result is the stream's state after the write, so a path that cannot be opened returns
    // false.
    return static_cast<bool>(out);
}
