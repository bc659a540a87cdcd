// The draw screen captured into graphs and the mask screen, under Wine, in DirectDraw mode with
// Direct3D or (built with QV_TEST_SOFTWARE) in software rendering: a scene drawn on the back screen
// read back from the graphs, the capture rectangle's limits, and masked drawing shown in the window
// and kept through a device loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/api_system.h"
#include "graph_checks.h"
#include "graph_pictures.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_capture.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "wine_screen.h"

#ifndef QV_TEST_SOFTWARE
#define QV_TEST_SOFTWARE 0
#endif

namespace {

class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // 32-bit screens, so that surface and software graphs hold the scene's colours unrounded.
        ChangeScreenMode(640, 480, 32, 0, -1);
        ASSERT_EQ(StartGraphicsLibraryForTest(QV_TEST_SOFTWARE), 0);
    }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

constexpr uint32_t kBackground = static_cast<uint32_t>(kRed << 16 | kGreen << 8 | kBlue);
// Colours every screen and texture format of the tests holds within its rounding.
constexpr uint32_t kBands[] = {0xF80000, 0x00F800, 0x0000F8, 0xF8F8F8};
constexpr uint32_t kMarker = 0xF800F8;
constexpr int kBandLeft = 100, kBandWidth = 16, kBandTop = 50, kBandBottom = 150;

// The screen's pixel value of 0xRRGGBB.
uint32_t ColourValue(uint32_t rgb) {
    return GetColorValue(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
}

// The scene: the background with four upright bands of colour.
void DrawScene() {
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(G_2D_FillBox(kBandLeft + i * kBandWidth, kBandTop, kBandLeft + (i + 1) * kBandWidth, kBandBottom,
                               ColourValue(kBands[i])),
                  0);
    }
}

uint32_t SceneAt(int x, int y) {
    if (y < kBandTop || y >= kBandBottom || x < kBandLeft || x >= kBandLeft + 4 * kBandWidth) return kBackground;
    return kBands[(x - kBandLeft) / kBandWidth];
}

int ChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        if (d > most) most = d;
    }
    return most;
}

// "" when graph pixel (x, y) shows expected(x, y) within the graph format's rounding, else the first
// pixel that does not.
template <typename Expected>
std::string CheckGraph(HandleValue graph, Expected expected) {
    Pixels read;
    if (!ReadGraphPixels(graph, &read)) return "not read back";
    const int allowed = Tolerance(graph, false);
    for (int y = 0; y < read.height; ++y) {
        for (int x = 0; x < read.width; ++x) {
            const uint32_t want = expected(x, y), got = read.At(x, y) & 0xFFFFFF;
            if (ChannelDifference(want, got) > allowed) {
                char text[96];
                std::snprintf(text, sizeof(text), "(%d,%d) is %06x, not %06x", x, y, static_cast<unsigned>(got),
                              static_cast<unsigned>(want));
                return text;
            }
        }
    }
    return "";
}

// Paints the whole of a graph's first piece's surface data with the marker colour.
void MarkGraph(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    ASSERT_NE(g, nullptr);
    const HandleValue data = g->Flags.TextureFlag ? GetSurface3DData(g->Pieces[0])->SurfaceDataHandle
                                                  : GetSurface2D(g->Pieces[0])->SurfaceDataHandle;
    ASSERT_EQ(FillSurfaceDataColor(data, static_cast<int>(kMarker >> 16), static_cast<int>(kMarker >> 8 & 0xFF),
                                   static_cast<int>(kMarker & 0xFF), 255),
              0);
}

TEST(ScreenCaptureUnderWine, ADrawnSceneIsCapturedIntoGraphs) {
    ASSERT_EQ(IsSoftwareScreenInEffect(), QV_TEST_SOFTWARE);
    DrawScene();
    const int x1 = 92, y1 = 40;  // the graph holds background, all four bands and background again
    auto scene = [&](int x, int y) { return SceneAt(x1 + x, y1 + y); };
    const HandleValue surface = CreateBlankGraph(80, 32, 1);
    EXPECT_EQ(GetDrawScreenGraph(x1, y1, x1 + 80, y1 + 32, surface, 1), 0);
    EXPECT_EQ(CheckGraph(surface, scene), "");
    EXPECT_EQ(Tolerance(surface, false), 0);
    ReleaseGraph(surface, 0);
    if (QV_TEST_SOFTWARE) return;

    // Texture graphs, through the remembered way and then through each of the five on its own.
    const HandleValue texture = CreateBlankGraph(80, 32, 0);
    ASSERT_EQ(GetGraphData(texture)->Flags.TextureFlag, 1);
    g_Direct3DState.CaptureMethodAlt = -1;
    EXPECT_EQ(GetDrawScreenGraph(x1, y1, x1 + 80, y1 + 32, texture, 1), 0);
    EXPECT_EQ(CheckGraph(texture, scene), "");
    EXPECT_EQ(g_Direct3DState.CaptureMethodAlt, 0);  // the first way in the table worked
    int (*const ways[])(int, int, int, int, GraphData*, int) = {
        G_D3D_GetDrawScreenGraphFunction1, G_D3D_GetDrawScreenGraphFunction2, G_D3D_GetDrawScreenGraphFunction3,
        G_D3D_GetDrawScreenGraphFunction4, G_D3D_GetDrawScreenGraphFunction5};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        MarkGraph(texture);
        EndCurrentScene3D();
        EXPECT_EQ(ways[i](x1, y1, x1 + 80, y1 + 32, GetGraphData(texture), 1), 0);
        EXPECT_EQ(CheckGraph(texture, scene), "");
    }
    ReleaseGraph(texture, 0);
}

TEST(ScreenCaptureUnderWine, TheRectangleIsKeptToTheSourceAndTheGraph) {
    DrawScene();
    // The 2D capture takes exactly the graph's size, inside the target.
    const HandleValue surface = CreateBlankGraph(16, 16, 1);
    EXPECT_EQ(GetDrawScreenGraph(630, 0, 646, 16, surface, 1), -1);
    EXPECT_EQ(GetDrawScreenGraph(0, 0, 17, 16, surface, 1), -1);
    EXPECT_EQ(GetDrawScreenGraph(kBandLeft, kBandTop, kBandLeft + 16, kBandTop + 16, surface, 1), 0);
    EXPECT_EQ(CheckGraph(surface, [](int, int) { return kBands[0]; }), "");
    ReleaseGraph(surface, 0);
    if (QV_TEST_SOFTWARE) return;

    // A texture graph wider than the rectangle is filled beyond it as far as the screen reaches; the
    // part past the screen's edge keeps what it held.
    const HandleValue texture = CreateBlankGraph(64, 32, 0);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        g_Direct3DState.CaptureMethodAlt = way == 0 ? -1 : 2;  // the work surface, then a work texture
        MarkGraph(texture);
        EXPECT_EQ(GetDrawScreenGraph(600, 120, 610, 130, texture, 1), 0);
        EXPECT_EQ(CheckGraph(texture, [](int x, int y) { return x < 40 ? SceneAt(600 + x, 120 + y) : kMarker; }), "");
    }
    // Outside the screen, or an empty rectangle: every way refuses without a word, nothing is copied
    // and no way is remembered.
    const RECT refused[] = {{641, 0, 700, 10}, {10, 10, 10, 20}, {0, 0, 65, 10}};
    for (const RECT& r : refused) {
        MarkGraph(texture);
        EXPECT_EQ(GetDrawScreenGraph(r.left, r.top, r.right, r.bottom, texture, 1), -1);
        EXPECT_EQ(g_Direct3DState.CaptureMethodAlt, -1);
        EXPECT_EQ(CheckGraph(texture, [](int, int) { return kMarker; }), "");
    }
    ReleaseGraph(texture, 0);
}

// Probe points of the masked scene: inside the bracket where the mask allows drawing, where it
// does not, and outside the bracket.
constexpr int kProbes[][2] = {{110, 110}, {150, 110}, {110, 200}, {300, 300}};

// A masked drawing as a front end makes it: the bracket over (100, 100, 200, 140) around a box that
// the 2D backend fills (into the mask's copy while the mask is active), then shown in the window.
// The mask allows the left half of the bracket only.
void DrawMaskedScene(uint32_t colour) {
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(g_MaskScreenState.MaskActive, 1);
    const RECT bracket{100, 100, 200, 140};
    BeginMaskedArea(bracket.left, bracket.top, bracket.right, bracket.bottom, 0);
    ASSERT_EQ(G_2D_FillBox(bracket.left, bracket.top, bracket.right, bracket.bottom, ColourValue(colour)), 0);
    EndMaskedArea(bracket.left, bracket.top, bracket.right, bracket.bottom, 0);
    ASSERT_EQ(FlipBackScreen(), 0);
    Pump(4);
}

void ExpectMaskedSceneShown(uint32_t colour, const char* what) {
    const uint32_t expected[] = {colour, kBackground, kBackground, kBackground};
    uint32_t shown[4] = {};
    std::string wrong;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DrawMaskedScene(colour);
        ASSERT_TRUE(ReadClientAreaColours(kProbes, 4, shown)) << what;
        wrong.clear();
        for (int i = 0; i < 4; ++i) {
            if (ChannelDifference(shown[i], expected[i]) > 8) {
                char text[80];
                std::snprintf(text, sizeof(text), "(%d,%d) shows %06x; ", kProbes[i][0], kProbes[i][1],
                              static_cast<unsigned>(shown[i]));
                wrong += text;
            }
        }
        if (wrong.empty()) return;
        Pump(20);
    }
    ADD_FAILURE() << what << ": " << wrong;
}

TEST(MaskScreenUnderWine, MaskedDrawingIsShownAndSurvivesADeviceLoss) {
    MaskScreenState& m = g_MaskScreenState;
    ASSERT_EQ(m.MaskBuffer, nullptr);  // nothing in the library asks for a mask
    m.MaskCreated = 1;
    ASSERT_EQ(AllocMaskScreen(1), 0);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 150; ++x) m.MaskBuffer[y * m.MaskPitch + x] = 1;
    }
    ExpectMaskedSceneShown(0xF80000, "masked drawing");

    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    Pump(5);
    EXPECT_EQ(m.MaskActive, 1);
    EXPECT_TRUE(IsSoftwareScreenInEffect() ? m.MaskImageValid == 1 : GetMaskSurface() != nullptr);
    ExpectMaskedSceneShown(0x0000F8, "masked drawing after a device loss");

    ASSERT_EQ(ReleaseMaskScreen(), 0);
    EXPECT_EQ(m.MaskBuffer, nullptr);
    EXPECT_EQ(GetMaskSurface(), nullptr);
    EXPECT_EQ(m.MaskActive, 0);
    m.MaskEnabled = 1;
    SetDrawTarget(-4);
}

}  // namespace
