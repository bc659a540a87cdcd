// The DirectDraw device and screen modes: the one DirectDraw object, cooperative level, display mode,
// window clipper, 8-bit palette, the screen's pixel format, the display-mode flags, the refresh
// measurement and frame interval, the overlay probe and device list, and the main surfaces and
// software screen images with lost-surface restore and the intermediate front screen.
// State: g_ScreenState. Called by graphics start-up, the window procedure (device loss, mode
// switches), the presentation and every drawing backend.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/device/display_driver.h"
#include "image/color_data.h"

struct MEMIMG;

struct ScreenState {
    // A chosen display device: nothing in the program chooses one, so DeviceSelected stays 0 and the
    // default display driver is used.
    uint8_t DeviceGuid[16];
    char DeviceDriverName[512];
    char DeviceDescription[512];
    uint32_t DeviceVideoMemory;  // bytes
    int DeviceHas3D;
    int DeviceSelected;  // 1: DeviceGuid is used; InitDirectDraw clears it
    void* DirectDrawObject;
    void* Clipper;
    ColorData ScreenColorData;
    PixelFormatDesc ScreenPixelFormat;
    int ColorKind;  // 0 RGB565, 1 RGB555, 2 XRGB8888, 3 other
    int ScreenDepth;
    int RefreshRequest;
    int ScreenWidth, ScreenHeight;
    int ImageDepth;
    uint32_t CooperativeFlags;
    struct DeviceEntry {
        uint8_t Guid[16];
        char DriverName[512];
        char Description[512];
        uint32_t VideoMemoryTotal;
        int Has3D;
        int Used;
    } DeviceList[10];  // filled by the device enumeration
    int DeviceCount;   // leading used entries of DeviceList
    const uint8_t* DeviceGuidOverride;  // a device GUID that wins over any choice; nothing sets it
    int OverlayFormat;  // index into OverlayFormatTable, -1 none
    uint8_t DeviceCaps[kDriverCapsSize];  // driver capabilities read by the overlay probe

    // Main surfaces and software screens.
    int SoftwareImages;
    int IntermediateMode;
    void* Surface320;
    void* IntermediateSurface;
    void* PrimarySurface;
    MEMIMG* FrontImage;
    int FrontImageStale;
    void* BackSurface;
    MEMIMG* BackImage;
    void* ZBufferSurface;
    MEMIMG* ZBufferImage;
    void* WorkSurface1;
    void* WorkSurface2;

    // Draw target of the 2D backend: the target's surface (null for a software image) with the
    // position of its pixels in it, or its software image, and its software Z buffer.
    void* TargetSurface;
    int TargetOffsetX, TargetOffsetY;
    MEMIMG* TargetImage;
    MEMIMG* TargetZImage;

    void* Palette;                   // palette of an 8-bit screen, else null
    uint8_t PaletteEntries[256][4];  // red, green, blue, flags
    int DisplayModeChanged;
    int SoftwareRenderRequested;
    int FlushBeforeSurfaceDraw;
    int SoftwareScreen;
    int GdiOutputMode;
    int GdiFlipRequested;
    int GdiFlipActive;
    int UseBitBlt;
    int Multithreaded;
    int Initialised;
    uint32_t LastPresentTime;
    int VerticalBlankPeriod;
    int DriverRefreshRate;
    int ScanLineCount;
    int FrameInterval;
    uint32_t LastModeChangeTime;
    // Non-zero while a mode change or a restore re-creates the device: the display changes they
    // cause reach the window procedure, whose restore must not start another one inside them.
    int DeviceWorkDepth;
    int RefreshSamples[20];  // samples of the last measured series (logged)
    int RefreshSampleCount;
};
extern ScreenState g_ScreenState;

int InitDirectDraw();
int TerminateDirectDraw();
int ChangeScreenMode(int width, int height, int bitDepth, int force, int refreshRate);
int SetDisplayModeAndLevel(void* object, int desktopWidth, int desktopHeight, int width, int height, int bitDepth,
                           int* bitDepthOut, uint32_t* cooperativeFlagsOut, int windowed, int* modeChangedInOut,
                           void* window);
int ReadScreenColorFormat();
// Palette of an 8-bit screen (each acts only on an 8-bit screen).
extern const uint8_t (&DefaultPalette)[256][3];  // entry 0 black, entry 255 white
int CreateScreenPalette();
int ReleaseScreenPalette();
int RestoreScreenPalette();
int ApplyPaletteEntries();
// Reads the 256 palette entries of an 8-bit BMP file (entries untouched for other depths);
// -1 when the file cannot be opened or is not a BMP.
int LoadBmpPalette(const char* path, uint8_t (*entries)[4]);

// Lists the display devices into DeviceList (nothing in the program calls it).
int EnumerateDirectDrawDevices();

// Overlay formats tried in this order at start-up (movie overlays use the one found).
struct OverlayFormatEntry {
    const char* Name;
    PixelFormatDesc Format;
};
constexpr int kOverlayFormatCount = 4;
extern const OverlayFormatEntry OverlayFormatTable[kOverlayFormatCount];
// Finds the overlay format into OverlayFormat (start-up runs it).
int ProbeOverlayFormat();
// The overlay format found, when the screen is at least 640 x 400; else null.
const PixelFormatDesc* GetOverlayPixelFormat();
void* GetDirectDrawCaps(void* dst);
int CreateDirectDrawObject(void** objectOut);
int CreateWindowClipper(void* object, void** clipperOut, void* window);
int RestoreScreenMode();
int LeaveFullScreenMode();
int ReleaseDirectDrawObject();
int RecreateDirectDrawObject();
int ReapplyDisplayMode();
int ReleaseWindowClipper();
int RecreateWindowClipper();

int SetSoftwareRenderMode(int flag);
int SetSoftwareRenderRequest(int flag);
int IsSoftwareRenderRequested();
int SetGdiFlipMode(int flag);
int GetGdiFlipMode();
int SetIntermediateScreenMode(int flag);
int IsIntermediateScreenMode();
int SetFlushBeforeSurfaceDraw(int flag);
int GetScreenSize(int* width, int* height);
int GetScreenColorBitDepth();
void* GetDirectDrawObject();
int IsDirectDrawUsed();
int IsSoftwareScreen();
int IsDisplayModeChanged();
int SetDisplayModeChanged(int flag);
const ColorData* GetScreenColorData();
const PixelFormatDesc* GetScreenPixelFormat();
// 1 when the software screen is in effect: software screens and a depth other than 8.
int IsSoftwareScreenInEffect();

// Decisions of the mode code, kept apart so that they can be checked on their own.
// Milliseconds to sleep before a mode change that follows one made at lastChange (0: never).
int ModeChangeDelay(uint32_t now, uint32_t lastChange);
// The period found in one series of samples: the first value that occurs again later, or -1.
int FindRepeatedSample(const int* samples, int count);
// Minimum milliseconds between paced presents for a refresh period (-1 unknown).
int FrameIntervalFromPeriod(int period);
// Runs the refresh measurement of the current mode into VerticalBlankPeriod and FrameInterval.
int MeasureRefreshRate();
int MeasureCopyMethod();

// Main surfaces.
int CreateMainSurfaces();
int ReleaseMainSurfaces();
int RestoreLostSurfaces();
int RestoreAllSurface2D();
void* GetFrontSurface();
void* GetBackSurface();
void* GetWorkSurface();
void* GetDrawTargetSurface();
int IsDrawingToPrimary();

// Intermediate front screen: front-screen drawing goes to IntermediateSurface, and a 17 ms window
// timer copies it into the window's client area of the primary.
constexpr uint32_t kIntermediateTimerId = 0x7FFF;
constexpr uint32_t kIntermediateTimerMs = 17;
int CopyIntermediateToFront();
int CopyFrontToIntermediate();
void IntermediateTimerProc();
// The draw-target hand-over of the intermediate mode: leaving the front screen stops the timer and
// shows the intermediate copy once; selecting it takes the window's picture and starts the timer.
void LeaveIntermediateFront();
void EnterIntermediateFront();
