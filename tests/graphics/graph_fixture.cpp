/*
 * Sets each graph test up on the fake display and puts the shared graphics state back afterwards.
 * SetUp installs the fakes and clears the 2D surface table. It routes debug output into the string
 * Log returns and records the tracked-memory count. StartGraphs fills the screen state for 640 x
 * 480 and starts the graph manager in software or Direct3D mode. TearDown ends the manager, zeroes
 * the graphics globals and reinstalls the platform drivers. It then checks the count against the
 * one from SetUp.
 */
#include "graph_fixture.h"

#include "base/log.h"
#include "base/platform.h"
#include "base/strutil.h"
#include "file/stream.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics_fakes.h"
#include "softrender/blend_tables.h"

namespace {
std::string g_GraphLog;
char g_FakeObject;
}  // namespace

std::string& GraphTest::Log() { return g_GraphLog; }

void GraphTest::SetUp() {
    InitStreamFuncs();
    InstallGraphicsFakes();
    MemFill(&g_Surface2DTable, 0, sizeof(g_Surface2DTable));
    g_GraphLog.clear();
    g_Log.UserWindowFlag = 1;
    SetDebugOutputSink([](const char* text) { g_GraphLog += text; });
    blocksAtStart_ = g_TrackedMemory.count;
}

void GraphTest::StartGraphs(int software, int depth) {
    ScreenState& s = g_ScreenState;
    s.DirectDrawObject = &g_FakeObject;
    s.ScreenWidth = 640;
    s.ScreenHeight = 480;
    s.ScreenDepth = depth;
    s.ImageDepth = depth;
    // A 32-bit depth also gives the fake display an 8-8-8 format, so the plain surfaces it creates
    // get 4 bytes a pixel. At 16 bits the 565 format set by InstallGraphicsFakes stays, at 2
    // bytes.
    if (depth == 32) {
        SetColorDataFromMasks(&s.ScreenColorData, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        g_Fake.displayFormat = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    } else {
        SetColorDataFromMasks(&s.ScreenColorData, 16, 0xF800, 0x7E0, 0x1F, 0);
    }
    if (software) {
        s.GdiOutputMode = 1;
        s.SoftwareScreen = 1;
    } else {
        OfferFakeHalDevice();
        ASSERT_EQ(InitializeDirect3D(), 0);
    }
    BuildMemImgTables();
    ASSERT_EQ(StartGraphManager(), 0);
    // Direct3D counts as usable only in hardware mode, and software mode must leave it off.
    ASSERT_EQ(g_GraphManager.Direct3DUsable, software ? 0 : 1);
}

void GraphTest::TearDown() {
    EndGraphManager();
    DeleteAllSurface2D();
    TerminateDirect3D();
    MemFill(&g_GraphManager, 0, sizeof(g_GraphManager));
    MemFill(&g_Direct3DState, 0, sizeof(g_Direct3DState));
    MemFill(g_Device3D, 0, sizeof(g_Device3D));
    MemFill(&g_ScreenState, 0, sizeof(g_ScreenState));
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = 0;
    g_DisplayDriver = MakePlatformDisplayDriver();
    g_D3DDriver = MakePlatformD3DDriver();
    g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
    EXPECT_EQ(g_TrackedMemory.count, blocksAtStart_) << "tracked blocks left behind";
}
