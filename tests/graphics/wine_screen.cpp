#include "wine_screen.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/api_system.h"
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

int StartGraphicsLibraryForTest(int software) {
    SystemState& s = g_SystemState;
    ChangeWindowMode(1);
    SetWindowTitle("QvGraphicsTest");
    StrCopy(s.WindowClassName, "QvGraphicsTest");
    s.NoInputFlag = 1;
    s.NoSoundFlag = 1;
    s.BackgroundColorFlag = 1;
    s.BackgroundRed = kRed;
    s.BackgroundGreen = kGreen;
    s.BackgroundBlue = kBlue;
    if (software) SetUse3D(0);
    return Api_InitLibrary();
}
