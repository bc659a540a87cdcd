#include "wine_screen.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/device/backends.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/screen.h"

namespace {



// Runs a program of the host system (Wine starts ELF files natively) and waits for it.
bool RunHostProgram(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        printf("cannot start %s: error %lu\n", commandLine.c_str(), GetLastError());
        return false;
    }
    // Neither the end nor the exit code of a host program comes back through Wine; the caller
    // waits for its output instead.
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool Pixel(int x, int y, int* r, int* g, int* b) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        *r = p[0];
        *g = p[1];
        *b = p[2];
        return true;
    }
};

bool ReadPpm(const char* path, Screenshot* shot) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    int maxValue = 0;
    const bool header = fscanf(f, "P6 %d %d %d", &shot->width, &shot->height, &maxValue) == 3 && maxValue == 255;
    fgetc(f);
    bool body = false;
    if (header && shot->width > 0 && shot->height > 0) {
        shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
        body = fread(shot->rgb.data(), 1, shot->rgb.size(), f) == shot->rgb.size();
    }
    fclose(f);
    return body;
}

// The X screen as the X server holds it, through "import -window root" into a binary PPM. The host
// program runs on its own (Wine does not wait for it), so the file is read once it is complete.
bool TakeScreenshot(Screenshot* shot) {
    const char* name = "screen.ppm";  // the last one stays for a look after a failure
    DeleteFileA(name);
    if (!RunHostProgram(std::string("Z:\\usr\\bin\\import -window root -depth 8 ") + name)) return false;
    for (int i = 0; i < 200; ++i) {
        Sleep(50);
        if (ReadPpm(name, shot)) return true;
    }
    return false;
}

}  // namespace

void Pump(int times) {
    for (int i = 0; i < times; ++i) {
        PumpMainMessages();
        Sleep(5);
    }
}

namespace {

// "" when the three probe points of the client area show the background colour, else what they show.
std::string CheckClientArea(const Screenshot& shot) {
    RECT client{};
    if (GetWindowedFlag()) {
        GetClientScreenRect(&client);
    } else {
        client = RECT{0, 0, g_ScreenState.ScreenWidth, g_ScreenState.ScreenHeight};
    }
    const int w = g_ScreenState.ScreenWidth, h = g_ScreenState.ScreenHeight;
    const POINT points[] = {{w / 2, h / 2}, {2, 2}, {w - 3, h - 3}};
    std::string wrong;
    for (const POINT& p : points) {
        int r = -1, g = -1, b = -1;
        shot.Pixel(client.left + p.x, client.top + p.y, &r, &g, &b);
        // A 16-bit screen keeps 5 or 6 bits per channel.
        if (std::abs(r - kRed) > 8 || std::abs(g - kGreen) > 4 || std::abs(b - kBlue) > 8) {
            char text[96];
            FormatString(text, "(%d,%d) shows %d,%d,%d; ", static_cast<int>(p.x), static_cast<int>(p.y), r, g, b);
            wrong += text;
        }
    }
    return wrong;
}

}  // namespace

void ExpectClientAreaShowsClearColour(const char* what, ClearRoute route) {
    // The X server shows a present a little later; a frame that is not there yet is presented again.
    // Other programs' windows share the X screen during a test run; ours stays on top of them.
    SetWindowPos(GetMainWindow(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::string wrong;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (route == ClearRoute::AlreadyShown) {
            Pump(4);
        } else if (route == ClearRoute::ThroughFront) {
            // The window first shows something else, so only the timer's copy can bring the colour
            // (leaving the front screen copies it once, so that happens before the fill).
            ASSERT_EQ(SetDrawTarget(-2), 0) << what;
            RECT area{};
            GetClientScreenRect(&area);
            area.right = area.left + g_ScreenState.ScreenWidth;
            area.bottom = area.top + g_ScreenState.ScreenHeight;
            g_DisplayDriver.ColorFill(g_ScreenState.PrimarySurface, &area, 0);
            ASSERT_EQ(SetDrawTarget(-4), 0) << what;
            ASSERT_EQ(ClearDrawTarget(), 0) << what;
            Pump(12);
        } else {
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(SetDrawTarget(-2), 0) << what;
                ASSERT_EQ(ClearDrawTarget(), 0) << what;
                ASSERT_EQ(FlipBackScreen(), 0) << what;
                Pump(4);
            }
        }
        Screenshot shot;
        ASSERT_TRUE(TakeScreenshot(&shot)) << what << ": no screenshot";
        wrong = CheckClientArea(shot);
        if (wrong.empty()) return;
        Pump(20);
    }
    RECT client{};
    GetClientScreenRect(&client);
    ADD_FAILURE() << what << ": " << wrong << "client area at " << client.left << "," << client.top;
}


bool ReadClientAreaColours(const int (*points)[2], int count, uint32_t* out) {
    SetWindowPos(GetMainWindow(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Screenshot shot;
    if (!TakeScreenshot(&shot)) return false;
    RECT client{};
    if (GetWindowedFlag()) GetClientScreenRect(&client);
    for (int i = 0; i < count; ++i) {
        int r = 0, g = 0, b = 0;
        shot.Pixel(client.left + points[i][0], client.top + points[i][1], &r, &g, &b);
        out[i] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
    return true;
}

namespace {

// A start-up that fails under Wine says why only in the library's log; its lines go to the test's
// output (as UTF-8), so that a failed run can be read from the test report alone.
void PrintLibraryLog() {
    FILE* f = fopen(g_Log.LogFileName, "rb");
    if (f == nullptr) {
        printf("no library log \"%s\"\n", g_Log.LogFileName);
        return;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    fclose(f);
    const int wide = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), w.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    printf("--- library log \"%s\" ---\n%s\n--- end of the library log ---\n", g_Log.LogFileName, utf8.c_str());
}

}  // namespace

int StartGraphicsLibraryForTest(int software) {
    SystemState& s = g_SystemState;
    ChangeWindowMode(1);
    // A name of this process's own: the library refuses to start beside a window of its class, and
    // another test program may be running in the same Wine prefix (on another X screen).
    static char name[64];
    FormatString(name, "QvGraphicsTest-%lu", GetCurrentProcessId());
    SetWindowTitle(name);
    StrCopy(s.WindowClassName, name);
    s.NoInputFlag = 1;
    s.NoSoundFlag = 1;
    s.BackgroundColorFlag = 1;
    s.BackgroundRed = kRed;
    s.BackgroundGreen = kGreen;
    s.BackgroundBlue = kBlue;
    if (software) SetUse3D(0);
    const int result = Api_InitLibrary();
    if (result != 0) PrintLibraryLog();
    return result;
}
