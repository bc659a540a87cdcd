// Direct3D drawing for real under Wine: a scene of boxes and images drawn into the back screen,
// read back from the back surface and compared with what the placement and blend rules give
// (exact where a whole pixel is covered by one colour, within a stated tolerance where blending
// rounds).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "graphics/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/display_driver.h"
#include "graphics/draw_state.h"
#include "graphics/graph_manager.h"
#include "graphics/queries.h"
#include "graphics/screen.h"
#include "wine_screen.h"

namespace {

// Starts the library once before any test and ends it after the last, so every test in this file
// shares one device, window and back surface.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(0), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// The back surface's pixel at (x, y) as 0xRRGGBB.
uint32_t BackPixel(int x, int y) {
    // Any drawing still held in the open scene is ended first, so the lock below reads the pixels
    // just drawn.
    EndCurrentScene3D();
    void* pixels = nullptr;
    int pitch = 0;
    const RECT r{x, y, x + 1, y + 1};
    // Locks a one-pixel rectangle. A failed lock yields 0xFFFFFFFF, whose low three bytes read as
    // white in Near, so it fails every probe that does not want white.
    if (g_DisplayDriver.LockRect(g_ScreenState.BackSurface, &r, 0, &pixels, &pitch) != 0) return 0xFFFFFFFFu;
    const ColorData& f = g_ScreenState.ScreenColorData;
    uint32_t value = 0;
    // Two-byte screens are read as 16-bit values, all others as 32-bit; GetColorRGB then splits
    // the value by the screen's format.
    if (f.PixelByte == 2) {
        value = *static_cast<uint16_t*>(pixels);
    } else {
        value = *static_cast<uint32_t*>(pixels);
    }
    g_DisplayDriver.UnlockRect(g_ScreenState.BackSurface, &r);
    int red = 0, green = 0, blue = 0;
    GetColorRGB(value, &red, &green, &blue);
    return static_cast<uint32_t>(red << 16 | green << 8 | blue);
}

// "" when every channel is within tolerance.
std::string Near(uint32_t got, uint32_t want, int tolerance, const char* what) {
    // Shifts 0, 8 and 16 check blue, green and red. The first channel off by more than the
    // tolerance gives one line, so errors gather into a single string. Example: got 0x7F8080, want
    // 0x808080, tolerance 0 gives a red difference of 1 and a message.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char text[128];
            snprintf(text, sizeof(text), "%s: %06X, expected %06X\n", what, got, want);
            return text;
        }
    }
    return "";
}

// The colour a channel keeps in the screen format (16-bit screens drop low bits).
uint32_t OnScreen(int r, int g, int b) {
    // Round-trips through a screen value so expected colours lose the same low bits as the drawn
    // ones.
    int rr = 0, gg = 0, bb = 0;
    GetColorRGB(GetColorValue(r, g, b), &rr, &gg, &bb);
    return static_cast<uint32_t>(rr << 16 | gg << 8 | bb);
}

class Draw3DUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from blend mode 0, full brightness and a cleared target, whose colour
        // becomes background_.
        ASSERT_EQ(g_GraphManager.Direct3DUsable, 1);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        SetBlendMode(0, 0);
        SetDrawBrightness(255, 255, 255);
        ASSERT_EQ(ClearDrawTarget(), 0);
        background_ = OnScreen(kRed, kGreen, kBlue);
    }
    void TearDown() override {
        // Resets the blend so a failed assertion mid-test cannot leave a blend to the next test.
        SetBlendMode(0, 0);
        SetDrawTarget(-4);
    }
    HandleValue SolidGraph(int w, int h, int r, int g, int b) {
        // Asserts a texture graph and fills it opaque (alpha 255), so blends mix only by their
        // mode.
        const HandleValue graph = CreateBlankGraph(w, h, 0);
        EXPECT_EQ(GetGraphData(graph)->Flags.TextureFlag, 1);
        EXPECT_EQ(FillGraphColor(graph, r, g, b, 255), 0);
        return graph;
    }
    uint32_t background_ = 0;
};

TEST_F(Draw3DUnderWine, BoxesAndImagesCoverExactlyTheirPixels) {
    // Right and bottom edges are excluded: the box fills x 10..29, y 10..19, the 8x8 image x
    // 40..47, y 10..17, and the outline only the border of x 60..69, y 10..17.
    ASSERT_EQ(Api_DrawRectangle(10, 10, 30, 20, GetColorValue(255, 0, 0), 1), 0);
    const HandleValue green = SolidGraph(8, 8, 0, 255, 0);
    ASSERT_EQ(Api_DrawImage(40, 10, green, 0), 0);
    ASSERT_EQ(Api_DrawRectangle(60, 10, 70, 18, GetColorValue(0, 0, 255), 0), 0);
    const uint32_t red = OnScreen(255, 0, 0), blue = OnScreen(0, 0, 255), greenOn = OnScreen(0, 255, 0);
    struct Probe {
        int x, y;
        uint32_t want;
        const char* what;
    } probes[] = {
        {10, 10, red, "box top-left"},       {29, 19, red, "box bottom-right"},
        {30, 15, background_, "right of box"}, {20, 20, background_, "below box"},
        {9, 15, background_, "left of box"},   {40, 10, greenOn, "image top-left"},
        {47, 17, greenOn, "image bottom-right"}, {48, 12, background_, "right of image"},
        {39, 12, background_, "left of image"}, {44, 18, background_, "below image"},
        {60, 10, blue, "outline corner"},      {69, 17, blue, "outline far corner"},
        {65, 10, blue, "outline top"},         {65, 17, blue, "outline bottom"},
        {65, 14, background_, "inside outline"}, {70, 14, background_, "right of outline"},
    };
    std::string errors;
    // Tolerance 0: whole pixels of one colour must match exactly.
    for (const Probe& p : probes) errors += Near(BackPixel(p.x, p.y), p.want, 0, p.what);
    EXPECT_EQ(errors, "");
    ReleaseGraph(green, 0);
}

TEST_F(Draw3DUnderWine, BlendModesMixWithTheDestination) {
    const int dr = 200, dg = 150, db = 100;
    // A band from x 0 to 300 and y 100 to 140 holds every 16x16 image drawn at y 110, and the
    // probes beside it.
    ASSERT_EQ(Api_DrawRectangle(0, 100, 300, 140, GetColorValue(dr, dg, db), 1), 0);
    const HandleValue grey = SolidGraph(16, 16, 60, 60, 60);
    const uint32_t dest = OnScreen(dr, dg, db);
    // The destination channels after screen rounding, in red, green, blue order; mix packs f of
    // each, clamped to 0..255, as 0xRRGGBB.
    const int d[3] = {static_cast<int>(dest >> 16), static_cast<int>((dest >> 8) & 0xFF), static_cast<int>(dest & 0xFF)};
    auto mix = [&](auto f) {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            int v = f(d[i]);
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            out = out << 8 | static_cast<uint32_t>(v);
        }
        return out;
    };
    struct Case {
        int mode, param, x;
        uint32_t want;
        const char* what;
    } cases[] = {
        {1, 128, 10, mix([](int v) { return (60 * 128 + v * 127) / 255; }), "alpha 128"},
        {2, 255, 40, mix([](int v) { return v + 60; }), "add"},
        {3, 255, 70, mix([](int v) { return v - 60; }), "subtract (emulated)"},
        {4, 255, 100, mix([](int v) { return v * 60 / 255; }), "multiply"},
    };
    std::string errors;
    for (const Case& c : cases) {
        // Each image gets its own mode, which is reset at once so probes and the final check run
        // under mode 0.
        SetBlendMode(c.mode, c.param);
        ASSERT_EQ(Api_DrawImage(c.x, 110, grey, 0), 0) << c.what;
        SetBlendMode(0, 0);
        // 16-bit screens keep 5 or 6 bits a channel; the inverting steps of the subtraction round twice.
        errors += Near(BackPixel(c.x + 8, 118), c.want, 12, c.what);
        errors += Near(BackPixel(c.x + 16, 118), dest, 0, c.what);  // untouched beside the image
    }
    EXPECT_EQ(errors, "");
    EXPECT_EQ(g_DrawState.BlendMode, 0);
    ReleaseGraph(grey, 0);
}

}  // namespace
