// Capture of the draw screen into texture graphs on the fake display: which way is remembered and
// tried first, and rectangles every way refuses.
#include <gtest/gtest.h>

#include <string>

#include "graph_fixture.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/draw_state.h"
#include "graphics/graph_manager.h"
#include "graphics/screen.h"
#include "graphics/screen_capture.h"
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

TEST_F(CaptureTest, RectanglesOutsideTheSourceOrTheGraphAreRefusedSilently) {
    Start();
    const RECT refused[] = {{10, 10, 10, 20}, {10, 20, 20, 20}, {-1, 0, 10, 10}, {641, 0, 650, 10}, {0, 481, 10, 490},
                            {0, 0, 65, 10}, {0, 0, 10, 33}};
    int& memory = GetGraphData(graph_)->Flags.AlphaTestFlag ? g_Direct3DState.CaptureMethodAlt
                                                            : g_Direct3DState.CaptureMethod;
    for (const RECT& r : refused) {
        memory = 1;
        g_Fake.calls.clear();
        Log().clear();
        EXPECT_EQ(GetDrawScreenGraph(r.left, r.top, r.right, r.bottom, graph_, 1), -1);
        EXPECT_EQ(CountCalls("BltFast"), 0);
        EXPECT_EQ(Log(), "");
        EXPECT_EQ(memory, -1);
    }
}

}  // namespace
