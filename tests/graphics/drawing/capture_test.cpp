// Capture of the draw screen into graphs on the fake display: which way is remembered and tried
// first, rectangles every way refuses, the way through the work surface, derived draw targets, and
// texture targets in a format of their own.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "base/strutil.h"
#include "graph_fixture.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_capture.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graphics_fakes.h"

namespace {

class CaptureTest : public GraphTest {
protected:
    // Direct3D on a 32-bit screen whose draw target is a surface of the screen's size; no work
    // surface, so the first way in the table (through the work surface) cannot work.
    void Start() {
        StartGraphs(0, 32);
        ASSERT_EQ(g_DisplayDriver.CreateSurface(g_ScreenState.DirectDrawObject, SURFACE_PLAIN_VIDEO, 640, 480,
                                                &g_ScreenState.TargetSurface),
                  0);
        g_ScreenState.WorkSurface1 = nullptr;
        graph_ = CreateBlankGraph(64, 32, 0);
        ASSERT_EQ(GetGraphData(graph_)->Flags.TextureFlag, 1);
    }
    void TearDown() override {
        g_ScreenState.TargetSurface = nullptr;
        g_ScreenState.WorkSurface1 = nullptr;
        GraphTest::TearDown();
    }
    HandleValue graph_ = -1;
};

TEST_F(CaptureTest, TheWayThatWorkedIsTriedFirstNextTime) {
    Start();
    int& memory = GetGraphData(graph_)->Flags.AlphaTestFlag ? g_Direct3DState.CaptureMethodAlt
                                                            : g_Direct3DState.CaptureMethod;
    memory = -1;
    g_Fake.calls.clear();
    EXPECT_EQ(GetDrawScreenGraph(0, 0, 64, 32, graph_, 1), 0);
    EXPECT_EQ(memory, 1);  // the copy straight into the texture
    EXPECT_EQ(CountCalls("BltFast"), 1);

    // With a work surface now at hand, the remembered way still goes first: the work surface is
    // never touched.
    ASSERT_EQ(g_DisplayDriver.CreateSurface(g_ScreenState.DirectDrawObject, SURFACE_PLAIN_SYSTEM, 640, 480,
                                            &g_ScreenState.WorkSurface1),
              0);
    g_Fake.calls.clear();
    EXPECT_EQ(GetDrawScreenGraph(8, 8, 72, 40, graph_, 1), 0);
    EXPECT_EQ(memory, 1);
    EXPECT_EQ(CountCalls("BltFast"), 1);
    EXPECT_EQ(CountCalls("BltFast other(8,8,72,40) > other(0,0)"), 1);
}

// Both kinds of graph: the texture graph's ways and the surface graph's 2D capture. Corners at the
// ends of the int range are refused without a size worked out of them overflowing (the
// undefined-behaviour sanitizer would stop the test).
TEST_F(CaptureTest, RectanglesOutsideTheSourceOrTheGraphAreRefusedSilently) {
    Start();
    const HandleValue surfaceGraph = CreateBlankGraph(64, 32, 1);
    ASSERT_EQ(GetGraphData(surfaceGraph)->Flags.TextureFlag, 0);
    const RECT refused[] = {{10, 10, 10, 20}, {10, 20, 20, 20}, {-1, 0, 10, 10}, {641, 0, 650, 10}, {0, 481, 10, 490},
                            {0, 0, 65, 10}, {0, 0, 10, 33},
                            {INT_MIN, 0, 16, 16}, {0, INT_MIN, 16, 16}, {-5, 0, INT_MAX, 16}, {0, -5, 16, INT_MAX},
                            {5, 0, INT_MIN, 16}, {0, 5, 16, INT_MIN}, {INT_MAX, 0, INT_MIN, 16},
                            {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    int& memory = GetGraphData(graph_)->Flags.AlphaTestFlag ? g_Direct3DState.CaptureMethodAlt
                                                            : g_Direct3DState.CaptureMethod;
    for (const HandleValue graph : {graph_, surfaceGraph}) {
        for (const RECT& r : refused) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                         std::to_string(r.bottom));
            memory = 1;
            g_Fake.calls.clear();
            Log().clear();
            EXPECT_EQ(GetDrawScreenGraph(r.left, r.top, r.right, r.bottom, graph, 1), -1);
            EXPECT_EQ(CountCalls("BltFast"), 0);
            EXPECT_EQ(CountCalls("Blt "), 0);
            EXPECT_EQ(Log(), "");
            EXPECT_EQ(memory, graph == graph_ ? -1 : 1);
        }
    }
}

// Copies of the fake display's lock calls: which surface, and whether only for writing.
std::vector<std::pair<void*, int>> g_LockCalls;
long (*g_FakeLockRect)(void*, const RECT*, int, void**, int*) = nullptr;

// The fifth way copies the source into the work surface and converts from there: a copy that
// fails is a failed way (not a success to remember), and the work surface is locked for reading.
TEST_F(CaptureTest, TheWayThroughTheWorkSurfaceChecksItsCopyAndReadsWhatItCopied) {
    Start();
    ASSERT_EQ(g_DisplayDriver.CreateSurface(g_ScreenState.DirectDrawObject, SURFACE_PLAIN_SYSTEM, 640, 480,
                                            &g_ScreenState.WorkSurface1),
              0);
    g_FakeLockRect = g_DisplayDriver.LockRect;
    g_DisplayDriver.LockRect = [](void* surface, const RECT* r, int writeOnly, void** pixels, int* pitch) -> long {
        g_LockCalls.emplace_back(surface, writeOnly);
        return g_FakeLockRect(surface, r, writeOnly, pixels, pitch);
    };
    g_LockCalls.clear();
    GraphData* g = GetGraphData(graph_);
    EXPECT_EQ(G_D3D_GetDrawScreenGraphFunction5(0, 0, 64, 32, g, 1), 0);
    ASSERT_FALSE(g_LockCalls.empty());
    EXPECT_EQ(g_LockCalls[0].first, g_ScreenState.WorkSurface1);
    EXPECT_EQ(g_LockCalls[0].second, 0);

    g_DisplayDriver.BltFast = [](void*, int, int, void*, const RECT*, int) -> long { return -1; };
    g_DisplayDriver.GdiBitBlt = [](void*, int, int, void*, const RECT*) -> long { return -1; };
    g_LockCalls.clear();
    EXPECT_EQ(G_D3D_GetDrawScreenGraphFunction5(0, 0, 64, 32, g, 1), -1);
    EXPECT_TRUE(g_LockCalls.empty());
}

// A driver call that fails inside a capture fails the capture: -1, never a 0 over a graph that was
// not filled. Each road runs first with every call working, then once with each of its calls
// failing as a lost surface answers.
class FailedCallCaptureTest : public GraphTest {
protected:
    void TearDown() override {
        if (graph_ != -1) ReleaseGraph(graph_, 0);
        ReleaseMainSurfaces();
        GraphTest::TearDown();
    }
    HandleValue graph_ = -1;
};

TEST_F(FailedCallCaptureTest, EveryRoadOfTheTwoDimensionalCaptureAnswersMinusOne) {
    const struct {
        const char* road;
        int software, systemMemory, target;
        std::vector<const char*> calls;
    } cases[] = {
        // A surface graph copied from the back surface, then its spare bits set under a lock.
        {"surface from surface", 0, 0, -2, {"Blt", "LockRect", "UnlockRect"}},
        // A graph held as a software image: the back surface copied into the work surface and read.
        {"image from surface", 0, 1, -2, {"BltFast", "LockRect"}},
        // The software screen's front image, read back from the window first.
        {"image from the software front screen", 1, 0, -4, {"CaptureWindowDib"}},
    };
    for (const auto& c : cases) {
        for (const char* failing : c.calls) {
            SCOPED_TRACE(std::string(c.road) + ", failing " + failing);
            StartGraphs(c.software, 32);
            ASSERT_EQ(CreateMainSurfaces(), 0);
            SetCreateGraphSystemMem(c.systemMemory);
            graph_ = CreateBlankGraph(64, 32, 1);
            SetCreateGraphSystemMem(0);
            ASSERT_NE(graph_, -1);
            // A present of the back screen: the window shows more than the front image now.
            auto present = [&c] {
                ASSERT_EQ(SetDrawTarget(-2), 0);
                ASSERT_EQ(CopyBackScreenToWindow(nullptr), 0);
                ASSERT_EQ(SetDrawTarget(c.target), 0);
            };
            present();
            ASSERT_EQ(GetDrawScreenGraph(0, 0, 64, 32, graph_, 1), 0);
            present();
            g_Fake.failing[failing] = kErrSurfaceLost;
            g_Fake.calls.clear();
            EXPECT_EQ(GetDrawScreenGraph(0, 0, 64, 32, graph_, 1), -1);
            g_Fake.failing.clear();
            ReleaseGraph(graph_, 0);
            graph_ = -1;
            ReleaseMainSurfaces();
            GraphTest::TearDown();
            GraphTest::SetUp();
        }
    }
}

// The ways that fill a piece's texture under a lock, from the work surface (5) or from a work texture
// that GDI filled (3): a texture whose unlock fails fails the way, and so does a piece whose texture
// went with the device.
TEST_F(CaptureTest, TheWaysThroughALockFailWithAPieceTheyCannotFill) {
    Start();
    ASSERT_EQ(g_DisplayDriver.CreateSurface(g_ScreenState.DirectDrawObject, SURFACE_PLAIN_SYSTEM, 640, 480,
                                            &g_ScreenState.WorkSurface1),
              0);
    // Device contexts that stand for their surfaces, and a GDI copy that always works.
    g_DisplayDriver.GetSurfaceDC = [](void* surface, void** dc) -> long {
        *dc = surface;
        return 0;
    };
    g_DisplayDriver.ReleaseSurfaceDC = [](void*, void*) -> long { return 0; };
    g_DisplayDriver.BitBltDC = [](void*, int, int, int, int, void*, int, int) -> long { return 0; };
    GraphData* g = GetGraphData(graph_);
    SurfaceData* texture = GetSurfaceData(GetSurface3DData(g->Pieces[0])->SurfaceDataHandle);
    for (const auto way : {G_D3D_GetDrawScreenGraphFunction5, G_D3D_GetDrawScreenGraphFunction3}) {
        SCOPED_TRACE(way == G_D3D_GetDrawScreenGraphFunction5 ? "way 5" : "way 3");
        EXPECT_EQ(way(0, 0, 64, 32, g, 1), 0);
        g_Fake.failing["UnlockRect"] = kErrSurfaceLost;
        EXPECT_EQ(way(0, 0, 64, 32, g, 1), -1);
        g_Fake.failing.clear();
        void* const surface = texture->Surface;
        texture->Surface = nullptr;
        EXPECT_EQ(way(0, 0, 64, 32, g, 1), -1);
        texture->Surface = surface;
    }
}

// A drawable texture wider and higher than the screen as the draw target: the work surface, of the
// screen's size, cannot take what the graph must receive from it, so the way through it fails and
// the copy straight into the pieces fills the whole graph, as far as the source reaches.
TEST_F(CaptureTest, ATargetLargerThanTheWorkSurfaceIsCopiedWhole) {
    StartGraphs(0, 32);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_NE(g_ScreenState.WorkSurface1, nullptr);
    g_Direct3DState.MaxTextureSize = 1024;  // a device that holds textures larger than the screen
    SetCreateGraphDrawValid(1);
    const HandleValue target = CreateBlankGraph(1024, 512, 0);
    SetCreateGraphDrawValid(0);
    g_Direct3DState.MaxTextureSize = 256;
    ASSERT_NE(target, -1);
    ASSERT_EQ(GetGraphData(target)->PieceCount, 1);
    FakeSurfaceMemory* source =
        FakeSurfacePixels(GetSurfaceData(GetSurface3DData(GetGraphData(target)->Pieces[0])->SurfaceDataHandle)->Surface);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->bytes, 4);
    auto colour = [](int x, int y) { return static_cast<uint32_t>(x << 12 | y); };
    for (int y = 0; y < source->height; ++y) {
        for (int x = 0; x < source->width; ++x) {
            const uint32_t v = colour(x, y);
            MemCopy(source->pixels.data() + (y * source->width + x) * 4, &v, 4);
        }
    }
    ASSERT_EQ(SetDrawTarget(target), 0);
    graph_ = CreateBlankGraph(1024, 512, 0);
    const GraphData* g = GetGraphData(graph_);
    ASSERT_GT(g->PieceCount, 1);
    int& memory = g->Flags.AlphaTestFlag ? g_Direct3DState.CaptureMethodAlt : g_Direct3DState.CaptureMethod;
    // The whole target, and a small rectangle whose graph reaches to the target's far corner.
    const struct {
        int x1, y1, x2, y2;
    } rects[] = {{0, 0, 1024, 512}, {100, 50, 200, 100}};
    for (const auto& r : rects) {
        SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1));
        memory = -1;
        for (int i = 0; i < g->PieceCount; ++i) {
            FakeSurfaceMemory* m = FakeSurfacePixels(
                GetSurfaceData(GetSurface3DData(g->Pieces[i])->SurfaceDataHandle)->Surface);
            MemFill(m->pixels.data(), 0, m->pixels.size());
        }
        ASSERT_EQ(GetDrawScreenGraph(r.x1, r.y1, r.x2, r.y2, graph_, 1), 0);
        EXPECT_EQ(memory, 1);
        int wrong = 0;
        for (int i = 0; i < g->PieceCount && wrong < 3; ++i) {
            const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
            const FakeSurfaceMemory* m = FakeSurfacePixels(GetSurfaceData(p->SurfaceDataHandle)->Surface);
            for (int y = 0; y < p->Height && wrong < 3; ++y) {
                for (int x = 0; x < p->Width && wrong < 3; ++x) {
                    const int sx = r.x1 + p->GraphX + x, sy = r.y1 + p->GraphY + y;
                    if (sx >= 1024 || sy >= 512) continue;
                    uint32_t v = 0;
                    MemCopy(&v, m->pixels.data() + ((p->TexelY + y) * m->width + p->TexelX + x) * 4, 4);
                    if ((v & 0xFFFFFF) != colour(sx, sy)) {
                        ++wrong;
                        ADD_FAILURE() << "graph (" << p->GraphX + x << "," << p->GraphY + y << ")";
                    }
                }
            }
        }
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ReleaseGraph(target, 0);
    ReleaseMainSurfaces();
}

// A graph derived at (10, 8) of another as the draw target: its (2, 3) is the parent's (12, 11),
// and a capture reads it there.
class DerivedTargetCaptureTest : public GraphTest {
protected:
    void TearDown() override {
        for (HandleValue h : graphs_) ReleaseGraph(h, 0);
        GraphTest::TearDown();
    }
    HandleValue Keep(HandleValue h) {
        graphs_.push_back(h);
        return h;
    }
    std::vector<HandleValue> graphs_;
};

TEST_F(DerivedTargetCaptureTest, OnTheSoftwareScreenTheCaptureReadsTheDerivedPart) {
    StartGraphs(1);
    const HandleValue parent = Keep(CreateBlankGraph(40, 30, 1));
    MEMIMG& image = GetSurfaceData(GetSurface2D(GetGraphData(parent)->Pieces[0])->SurfaceDataHandle)->Image;
    ASSERT_EQ(MemImgPixelByte(&image), 2);
    auto code = [](int x, int y) { return static_cast<uint16_t>(x * 64 + y + 1); };
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint16_t v = code(x, y);
            MemCopy(image.Pixels + y * MemImgPitch(&image) + x * 2, &v, 2);
        }
    }
    const HandleValue derived = Keep(DeriveGraph(10, 8, 20, 16, parent));
    const HandleValue capture = Keep(CreateBlankGraph(8, 6, 1));
    ASSERT_EQ(SetDrawTarget(derived), 0);
    ASSERT_EQ(GetDrawScreenGraph(2, 3, 10, 9, capture, 1), 0);
    const MEMIMG& got = GetSurfaceData(GetSurface2D(GetGraphData(capture)->Pieces[0])->SurfaceDataHandle)->Image;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint16_t v = 0;
            MemCopy(&v, got.Pixels + y * MemImgPitch(&got) + x * 2, 2);
            EXPECT_EQ(v, code(12 + x, 11 + y)) << x << "," << y;
        }
    }
}

// Without a software screen both kinds of graph read the derived part of the shared surface or
// texture: a surface graph by the 2D capture, a texture graph by the Direct3D ways.
TEST_F(DerivedTargetCaptureTest, InDirectDrawTheCaptureCopiesTheDerivedPartOfTheSurface) {
    StartGraphs(0);
    const struct {
        int surfaceGraph;
        const char* prefix;
        const char* copy;
    } cases[] = {
        {1, "Blt ", "Blt other(12,11,20,17) > other(0,0,8,6)"},
        {0, "BltFast", "BltFast other(12,11,20,17) > other(0,0)"},
    };
    for (const auto& c : cases) {
        SetCreateGraphDrawValid(1 - c.surfaceGraph);  // the texture must take drawing
        const HandleValue parent = Keep(CreateBlankGraph(40, 30, c.surfaceGraph));
        SetCreateGraphDrawValid(0);
        const HandleValue derived = Keep(DeriveGraph(10, 8, 20, 16, parent));
        const HandleValue capture = Keep(CreateBlankGraph(8, 6, c.surfaceGraph));
        ASSERT_EQ(GetGraphData(capture)->Flags.TextureFlag, 1 - c.surfaceGraph);
        ASSERT_EQ(SetDrawTarget(derived), 0);
        g_Fake.calls.clear();
        ASSERT_EQ(GetDrawScreenGraph(2, 3, 10, 9, capture, 1), 0);
        EXPECT_EQ(RecordedCalls(c.prefix), std::vector<std::string>{c.copy});
        ASSERT_EQ(SetDrawTarget(-2), 0);
    }
}

// A texture graph the device cannot render into is a draw target of the 2D road in the texture's own
// format, which need not be the screen's. Its capture into a surface graph (in the screen's format)
// or into a graph held as a software image must convert from the texture's format: a Blt does not
// convert, and the work surface holds the screen's format.
class OwnFormatCaptureTest : public DerivedTargetCaptureTest {};

TEST_F(OwnFormatCaptureTest, ACaptureFromATextureOfAnotherDepthKeepsItsColours) {
    const struct {
        const char* name;
        int screenDepth, textureDepth;
        // Texture pixels in its own format (ARGB8888 or ARGB1555, opaque) and the same colours in
        // the screen's (RGB565 or XRGB8888, spare bits aside): narrowing drops low bits, and a full
        // channel stays full when widened.
        uint32_t texel[6], want[6];
    } cases[] = {
        {"32-bit texture on a 16-bit screen", 16, 32,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF804020u},
         {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8204}},
        {"16-bit texture on a 32-bit screen", 32, 16,
         {0xFC00, 0x83E0, 0x801F, 0xFFFF, 0x8000, 0xFC1F},
         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF00FF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartGraphs(0, c.screenDepth);
        ScreenState& s = g_ScreenState;
        g_DisplayDriver.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, s.ScreenWidth, s.ScreenHeight, &s.WorkSurface1);
        ASSERT_EQ(SetCreateGraphColorBitDepth(c.textureDepth), 0);
        const HandleValue target = Keep(CreateBlankGraph(16, 8, 0));
        ASSERT_EQ(SetCreateGraphColorBitDepth(0), 0);
        const Surface3DData* piece = GetSurface3DData(GetGraphData(target)->Pieces[0]);
        FakeSurfaceMemory* texture = FakeSurfacePixels(GetSurfaceData(piece->SurfaceDataHandle)->Surface);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->bytes, c.textureDepth / 8);
        // Column x of the texture holds colour x % 6.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                MemCopy(texture->pixels.data() + (y * texture->width + x) * texture->bytes, &c.texel[x % 6],
                        texture->bytes);
            }
        }
        ASSERT_EQ(SetDrawTarget(target), 0);
        for (int systemMemory = 0; systemMemory < 2; ++systemMemory) {
            SCOPED_TRACE(systemMemory ? "software image graph" : "surface graph");
            SetCreateGraphSystemMem(systemMemory);
            const HandleValue capture = Keep(CreateBlankGraph(6, 4, 1));
            SetCreateGraphSystemMem(0);
            SurfaceData* data = GetSurfaceData(GetSurface2D(GetGraphData(capture)->Pieces[0])->SurfaceDataHandle);
            ASSERT_EQ(data->MemImgFlag, systemMemory);
            ASSERT_EQ(GetDrawScreenGraph(6, 2, 12, 6, capture, 1), 0);
            const uint8_t* pixels = systemMemory ? data->Image.Pixels : FakeSurfacePixels(data->Surface)->pixels.data();
            const int pitch = systemMemory ? MemImgPitch(&data->Image) : 6 * c.screenDepth / 8;
            const uint32_t colourBits = c.screenDepth == 16 ? 0xFFFFu : 0xFFFFFFu;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    uint32_t v = 0;
                    MemCopy(&v, pixels + y * pitch + x * c.screenDepth / 8, c.screenDepth / 8);
                    EXPECT_EQ(v & colourBits, c.want[x]) << x << "," << y;
                }
            }
        }
        ASSERT_EQ(SetDrawTarget(-2), 0);
        for (HandleValue h : graphs_) ReleaseGraph(h, 0);
        graphs_.clear();
        GraphTest::TearDown();
        GraphTest::SetUp();
    }
}

}  // namespace
