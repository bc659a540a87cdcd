// The on-screen log: a console of up to 80 lines that the presentation code draws over the screen
// when its draw flag is set. Works on SystemState.ScreenLog. Started by library start-up and by
// every screen-mode change, ended by shut-down; drawn by the presentation code.
#pragma once

int InitScreenLog();
int EndScreenLog();
int DrawScreenLog();
int GetScreenLogDrawFlag();
int ScreenLogPutText(const char* text);
int ClearScreenLog();
int EnsureScreenLogFont();
int ScreenLogNewLine();
int ScreenLogPutChar(const char* character);

// What the on-screen log needs of graphics and fonts; tests give their own.
struct ScreenLogDevice {
    int (*DeviceReady)();                     // a DirectDraw object exists
    void (*ScreenSize)(int* width, int* height);
    int (*MakeFont)(int size, int* lostFlag);  // font handle or -1; registers the lost flag
    int (*ReleaseFont)(int font);
    int (*Measure)(const char* text, int length, int font);
    int (*DrawLine)(int x, int y, const char* text, int font);
};
// null restores the graphics subsystem's own.
void SetScreenLogDevice(const ScreenLogDevice* device);
