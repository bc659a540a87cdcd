// Recording fakes of the display and Direct3D drivers and of the system link, with a fake clock, so
// that the device decisions run without a display.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/d3d/d3d_driver.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/gfx_system.h"

struct FakeDisplay {
    std::vector<std::string> calls;
    uint32_t now = 1000;          // fake milliseconds
    int windowMode = 1;
    int desktopDepth = 32;
    // Display modes SetDisplayMode accepts ("w x h x d @ r"); empty: all.
    std::vector<std::string> acceptedModes;
    int blankPeriodMs = 0;        // 0: the device never reports a blank
    int scanPeriodMs = 0;         // the scan line wraps this often (0: it stands still at line 100)
    PixelFormatDesc displayFormat{};
    int osVersionCode = 0x106;
    int menuInUse = 0;
    RECT clientRect{0, 0, 640, 480};  // client area in screen coordinates
    double windowScale = 1.0;
    // Overlay probe: whether the first-version interface is offered, the stretch factors it
    // reports, and the overlay formats (FOURCC or red mask) refused or placed in system memory.
    int firstInterface = 1;
    uint32_t minOverlayStretch = 1000, maxOverlayStretch = 1000;
    std::vector<uint32_t> overlayRefused, overlaySystemMemory;
    int shiftHeld = 0;
    std::vector<DisplayDeviceInfo> displayDevices;  // what the device enumeration reports
    long enumResult = 0;
    std::string driverName = "fake.drv";
    std::string storedDriver, storedDescription;
    uint32_t storedTotal = 0, storedFree = 0;
    void (*timerProc)() = nullptr;    // procedure of the last window timer set
    std::vector<void*> lostSurfaces;  // IsLost reports these lost until they are restored
    int reenterRestore = 0;  // setting a cooperative level asks for a restore, as a display change does
    // Driver calls made to fail: a call named here ("Blt", "BltFast", "GdiBitBlt", "LockRect",
    // "UnlockRect", "CaptureWindowDib") is still recorded where the fake records it, then
    // answers the value given (kErrSurfaceLost, say) and does nothing else. The fake has no device
    // contexts: GetSurfaceDC always fails, with the value given here or -1.
    std::map<std::string, long> failing;
};
extern FakeDisplay g_Fake;

// A heap block of exactly the bytes it was made with and no more, so that the address sanitizer
// catches a write one byte past it.
class ExactBlock {
public:
    void assign(size_t size, uint8_t value);
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

// Textures and the plain off-screen surfaces of graphs hold real pixels, so that what is written into
// them can be read back. Rows follow each other without a gap: the pitch is width * bytes, and the
// block ends with the last pixel.
struct FakeSurfaceMemory {
    int width = 0, height = 0, bytes = 0;
    int inVideoMemory = 0;
    ExactBlock pixels;
};
// The memory behind a fake surface, or null for a surface without any.
FakeSurfaceMemory* FakeSurfacePixels(void* surface);
int LiveFakeSurfaces();
// The pixel copy of BltFast between two fake surfaces: -1, copying nothing, when the source rectangle
// is empty or reaches outside the source, or the copy would reach outside the destination, as
// DirectDraw refuses such a rectangle. The colour key is not looked at.
long FakeCopyPixels(void* dst, int x, int y, void* src, const RECT* srcRect);
// The pixel copy of Blt between two fake surfaces (a null rectangle: the whole surface), stretched
// to the destination rectangle by the nearest pixel. The bits are copied as they are: between two
// formats of one pixel size nothing is converted, so a copy between them shows in the colours. -1,
// copying nothing, when a rectangle is empty or reaches outside its surface or the pixel sizes differ.
long FakeBltPixels(void* dst, const RECT* dstRect, void* src, const RECT* srcRect);

// Installs the fakes and clears every graphics state record.
void InstallGraphicsFakes();
int CountCalls(const std::string& prefix);
// The recorded calls that start with prefix, in order.
std::vector<std::string> RecordedCalls(const std::string& prefix);
// What the log writes while action runs.
std::string CaptureLog(void (*action)());

// One DrawPrimitive or DrawIndexedPrimitive call with a copy of its vertices (and indices).
struct FakeDraw {
    int type = 0;
    uint32_t format = 0;
    int count = 0;  // vertices
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> indices;
};

struct FakeD3D {
    std::vector<std::string> calls;
    std::vector<FakeDraw> draws;
    std::vector<Device3DInfo> devices;
    std::vector<PixelFormatDesc> textureFormats;
    std::vector<PixelFormatDesc> zFormats;
    int refuseCalls = 0;  // render-state, light and material calls fail
    int releasedTextures = 0;  // SetTexture calls that named a texture already released
    void* refusedTarget = nullptr;  // SetRenderTarget refuses this surface, as for one made without 3D caps
};
extern FakeD3D g_FakeD3D;
int CountD3DCalls(const std::string& prefix);
PixelFormatDesc RgbFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// The fake Direct3D offers one hardware device (texture limits 1..256) and the texture formats of a
// 16- and a 32-bit screen.
void OfferFakeHalDevice();
