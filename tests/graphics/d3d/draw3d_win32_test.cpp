// Direct3D drawing for real under Wine: a scene of boxes and images drawn into the back screen and
// into graph targets (a render-target texture and a surface in video memory), read back from the
// surfaces and compared with what the placement and blend rules give (exact where a whole pixel is
// covered by one colour, within a stated tolerance where blending rounds or formats differ).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "graphics/device/backends.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graph_pictures.h"
#include "wine_screen.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(0), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// The back surface's pixel at (x, y) as 0xRRGGBB.
uint32_t BackPixel(int x, int y) {
    EndCurrentScene3D();
    void* pixels = nullptr;
    int pitch = 0;
    const RECT r{x, y, x + 1, y + 1};
    if (g_DisplayDriver.LockRect(g_ScreenState.BackSurface, &r, 0, &pixels, &pitch) != 0) return 0xFFFFFFFFu;
    const ColorData& f = g_ScreenState.ScreenColorData;
    uint32_t value = 0;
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
    int rr = 0, gg = 0, bb = 0;
    GetColorRGB(GetColorValue(r, g, b), &rr, &gg, &bb);
    return static_cast<uint32_t>(rr << 16 | gg << 8 | bb);
}

// A pixel to look at and the colour it must have.
struct Probe {
    int x, y;
    uint32_t want;
    const char* what;
};

class Draw3DUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(g_GraphManager.Direct3DUsable, 1);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        SetBlendMode(0, 0);
        SetDrawBrightness(255, 255, 255);
        ASSERT_EQ(ClearDrawTarget(), 0);
        background_ = OnScreen(kRed, kGreen, kBlue);
    }
    void TearDown() override {
        SetBlendMode(0, 0);
        SetDrawTarget(-4);
    }
    HandleValue SolidGraph(int w, int h, int r, int g, int b) {
        const HandleValue graph = CreateBlankGraph(w, h, 0);
        EXPECT_EQ(GetGraphData(graph)->Flags.TextureFlag, 1);
        EXPECT_EQ(FillGraphColor(graph, r, g, b, 255), 0);
        return graph;
    }
    uint32_t background_ = 0;
};

TEST_F(Draw3DUnderWine, BoxesAndImagesCoverExactlyTheirPixels) {
    ASSERT_EQ(Api_DrawRectangle(10, 10, 30, 20, GetColorValue(255, 0, 0), 1), 0);
    const HandleValue green = SolidGraph(8, 8, 0, 255, 0);
    ASSERT_EQ(Api_DrawImage(40, 10, green, 0), 0);
    ASSERT_EQ(Api_DrawRectangle(60, 10, 70, 18, GetColorValue(0, 0, 255), 0), 0);
    const uint32_t red = OnScreen(255, 0, 0), blue = OnScreen(0, 0, 255), greenOn = OnScreen(0, 255, 0);
    const Probe probes[] = {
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
    for (const Probe& p : probes) errors += Near(BackPixel(p.x, p.y), p.want, 0, p.what);
    EXPECT_EQ(errors, "");
    ReleaseGraph(green, 0);
}

TEST_F(Draw3DUnderWine, BlendModesMixWithTheDestination) {
    const int dr = 200, dg = 150, db = 100;
    ASSERT_EQ(Api_DrawRectangle(0, 100, 300, 140, GetColorValue(dr, dg, db), 1), 0);
    const HandleValue grey = SolidGraph(16, 16, 60, 60, 60);
    const uint32_t dest = OnScreen(dr, dg, db);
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

// The subtract emulation's white boxes cover the whole of a quad whose corners lie between pixels:
// every pixel is either left alone or has the picture taken off, none has it added.
TEST_F(Draw3DUnderWine, ASubtractedQuadIsSubtractedToItsLastColumnAndRow) {
    const int dr = 200, dg = 150, db = 100;
    const HandleValue grey = SolidGraph(16, 16, 60, 60, 60);
    const uint32_t dest = OnScreen(dr, dg, db), subtracted = OnScreen(dr - 60, dg - 60, db - 60);
    // Corners in the front end's order: top-left, top-right, bottom-right, bottom-left.
    const float quads[][8] = {{30.5f, 30.5f, 52.7f, 33.2f, 50.9f, 51.6f, 31.1f, 49.9f},
                              {100.9f, 30.9f, 121.9f, 30.9f, 121.9f, 51.9f, 100.9f, 51.9f}};
    for (const auto& q : quads) {
        ASSERT_EQ(Api_DrawRectangle(0, 0, 160, 70, GetColorValue(dr, dg, db), 1), 0);
        SetBlendMode(3, 255);
        ASSERT_EQ(DrawImageQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], grey, 0), 0);
        SetBlendMode(0, 0);
        std::string errors;
        int taken = 0;
        for (int y = 20; y < 60; ++y) {
            for (int x = 20; x < 140; ++x) {
                const uint32_t p = BackPixel(x, y);
                if (Near(p, dest, 0, "").empty()) continue;
                // The inverting steps round twice on 16-bit screens.
                if (Near(p, subtracted, 12, "").empty()) {
                    ++taken;
                } else if (errors.size() < 400) {
                    const std::string what = "quad pixel " + std::to_string(x) + "," + std::to_string(y);
                    errors += Near(p, subtracted, 12, what.c_str());
                }
            }
        }
        EXPECT_EQ(errors, "") << "quad at " << q[0] << "," << q[1];
        EXPECT_GT(taken, 300) << "quad at " << q[0] << "," << q[1];
    }
    ReleaseGraph(grey, 0);
}

// The SurfaceData behind a graph of one piece.
SurfaceData* OnlySurfaceData(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr || g->PieceCount != 1) return nullptr;
    if (g->Flags.TextureFlag) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
        return p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
    }
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    return s != nullptr ? GetSurfaceData(s->SurfaceDataHandle) : nullptr;
}

// A graph Direct3D renders into: a drawable texture, or a plain surface in video memory.
HandleValue RenderTargetGraph(int w, int h, int texture) {
    SetCreateGraphDrawValid(texture);
    const HandleValue graph = CreateBlankGraph(w, h, texture ? 0 : 1);
    SetCreateGraphDrawValid(0);
    const SurfaceData* data = OnlySurfaceData(graph);
    if (data == nullptr) return -1;
    EXPECT_EQ(data->Flags.TextureFlag, texture);
    EXPECT_EQ(data->Flags.DrawValid, 1);
    EXPECT_EQ(data->MemImgFlag, 0);
    EXPECT_EQ(data->Flags.SystemMemFlag, 0);
    return graph;
}

// The colour a channel keeps in the graph's own format.
uint32_t InGraph(HandleValue graph, int r, int g, int b) {
    const SurfaceData* data = OnlySurfaceData(graph);
    const ColorData* f = GetSurfaceDataColorData(data);
    int rr = 0, gg = 0, bb = 0;
    GetColorRGBAFromCode(f, GetColorCode(f, static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                         static_cast<uint32_t>(b), 255),
                         &rr, &gg, &bb, nullptr);
    return static_cast<uint32_t>(rr << 16 | gg << 8 | bb);
}

TEST_F(Draw3DUnderWine, ShapesAndImagesLandInGraphTargets) {
    const HandleValue green = SolidGraph(8, 8, 0, 255, 0);
    const struct {
        int texture;
        const char* what;
    } kinds[] = {{1, "render-target texture"}, {0, "video-memory surface"}};
    for (const auto& k : kinds) {
        const HandleValue target = RenderTargetGraph(64, 48, k.texture);
        ASSERT_NE(target, -1) << k.what;
        ASSERT_EQ(SetDrawTarget(target), 0) << k.what;
        EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0) << k.what;  // Direct3D itself draws there
        ASSERT_EQ(ClearDrawTarget(), 0);
        ASSERT_EQ(Api_DrawRectangle(4, 4, 20, 12, GetColorValue(255, 0, 0), 1), 0);
        ASSERT_EQ(Api_DrawImage(30, 4, green, 0), 0);
        ASSERT_EQ(Api_DrawRectangle(4, 20, 14, 30, GetColorValue(0, 0, 255), 0), 0);
        ASSERT_EQ(Api_DrawCircleShape(40, 32, 6, GetColorValue(255, 255, 0), 1), 0);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        Pixels read;
        ASSERT_TRUE(ReadGraphPixels(target, &read)) << k.what;
        const uint32_t red = InGraph(target, 255, 0, 0), blue = InGraph(target, 0, 0, 255),
                       greenIn = InGraph(target, 0, 255, 0), yellow = InGraph(target, 255, 255, 0),
                       clear = InGraph(target, kRed, kGreen, kBlue);
        const Probe probes[] = {
            {4, 4, red, "box top-left"},          {19, 11, red, "box bottom-right"},
            {20, 8, clear, "right of box"},       {10, 12, clear, "below box"},
            {30, 4, greenIn, "image top-left"},   {37, 11, greenIn, "image bottom-right"},
            {38, 8, clear, "right of image"},     {4, 20, blue, "outline corner"},
            {13, 29, blue, "outline far corner"}, {8, 25, clear, "inside outline"},
            {40, 32, yellow, "circle centre"},    {34, 32, yellow, "circle left end"},
            {40, 38, yellow, "circle bottom"},    {40, 39, clear, "below circle"},
            {63, 47, clear, "far corner"},
        };
        std::string errors;
        for (const auto& p : probes) {
            errors += Near(read.At(p.x, p.y) & 0xFFFFFF, p.want, 8, (std::string(k.what) + " " + p.what).c_str());
        }
        // Nothing went to the back screen instead.
        errors += Near(BackPixel(10, 8), background_, 0, "back screen under the box");
        errors += Near(BackPixel(33, 7), background_, 0, "back screen under the image");
        EXPECT_EQ(errors, "");
        ReleaseGraph(target, 0);
    }
    ReleaseGraph(green, 0);
}

// A device loss makes the texture of a graph target anew: drawing after the restore lands in it,
// not on the screen the device was made for.
TEST_F(Draw3DUnderWine, ATextureTargetStaysTheTargetAfterADeviceLoss) {
    const HandleValue target = RenderTargetGraph(32, 16, 1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(SetDrawTarget(target), 0);
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(Api_DrawRectangle(4, 4, 12, 12, GetColorValue(255, 0, 0), 1), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    Pixels read;
    ASSERT_TRUE(ReadGraphPixels(target, &read));
    std::string errors;
    errors += Near(read.At(6, 6) & 0xFFFFFF, InGraph(target, 255, 0, 0), 8, "box in the texture");
    errors += Near(read.At(20, 6) & 0xFFFFFF, InGraph(target, kRed, kGreen, kBlue), 8, "beside the box");
    EXPECT_EQ(errors, "");
    ReleaseGraph(target, 0);
}

// Clearing a render-target texture fills its colour with the background and its Z buffer with the
// farthest depth: a box at the 2D depth passes the LESSEQUAL test only after the clear.
TEST_F(Draw3DUnderWine, ClearingATextureTargetFillsColourAndDepth) {
    const HandleValue target = RenderTargetGraph(32, 16, 1);
    ASSERT_NE(target, -1);
    SurfaceData* data = OnlySurfaceData(target);
    ASSERT_EQ(SetSurfaceDataZBuffer(data->Handle, 1), 0);  // graphs carry none of their own
    ASSERT_NE(data->ZSurface, nullptr);
    ASSERT_EQ(SetDrawTarget(target), 0);
    ASSERT_EQ(SetZWrite(1), 0);
    EXPECT_EQ(g_DrawState.ZFunc, 4);
    // Depth 0 (nearest) everywhere and a red colour: the box cannot pass until the clear.
    ASSERT_EQ(FillGraphColor(target, 255, 0, 0, 255), 0);
    ASSERT_EQ(g_DisplayDriver.DepthFill(data->ZSurface, nullptr, 0), 0);
    ASSERT_EQ(Api_DrawRectangle(0, 0, 8, 8, GetColorValue(0, 0, 255), 1), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(Api_DrawRectangle(16, 0, 24, 8, GetColorValue(0, 0, 255), 1), 0);
    SetZWrite(0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    Pixels read;
    ASSERT_TRUE(ReadGraphPixels(target, &read));
    const uint32_t blue = InGraph(target, 0, 0, 255), clear = InGraph(target, kRed, kGreen, kBlue);
    std::string errors;
    errors += Near(read.At(4, 4) & 0xFFFFFF, clear, 8, "box drawn before the clear");
    errors += Near(read.At(20, 4) & 0xFFFFFF, blue, 8, "box drawn after the clear");
    errors += Near(read.At(28, 12) & 0xFFFFFF, clear, 8, "beside the boxes");
    EXPECT_EQ(errors, "");
    ReleaseGraph(target, 0);
}

}  // namespace
