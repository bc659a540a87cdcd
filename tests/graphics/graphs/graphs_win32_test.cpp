// Graphs under Wine with Direct3D: pictures of every kind loaded into texture graphs and surface
// graphs and read back, their pixels kept through a device loss and a switch to full screen and
// back, and a divided picture that leaves tracked memory as it was.
#include <gtest/gtest.h>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "base/memory.h"
#include "base/app/winstate.h"
#include "graph_checks.h"
#include "graph_pictures.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_capture.h"
#include "wine_screen.h"

namespace {

// Starts the library once for every test in this program with Direct3D left on (the argument 0
// skips the software setting), writes the test pictures, and ends the library after the last test.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(StartGraphicsLibraryForTest(0), 0);
        WriteTestPictures();
    }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Releases each loaded graph with flag 0; the results are not checked, so a failed release goes
// unnoticed here.
void ReleaseAll(const std::vector<LoadedPicture>& loaded) {
    for (const LoadedPicture& l : loaded) ReleaseGraph(l.graph, 0);
}

// Requires Direct3D to be usable: argument 0 must give texture graphs and 1 surface graphs, each
// compared with its decoded picture, where the true comparison flag is used only for surface-held
// graphs.
TEST(GraphsUnderWine, PicturesLoadIntoTextureAndSurfaceGraphs) {
    ASSERT_EQ(g_GraphManager.Direct3DUsable, 1);
    const std::vector<LoadedPicture> textures = LoadEveryTestPicture(0);
    ASSERT_FALSE(textures.empty());
    for (const LoadedPicture& l : textures) EXPECT_EQ(GetGraphData(l.graph)->Flags.TextureFlag, 1) << l.path;
    EXPECT_EQ(CompareWithPictures(textures, false), "");
    const std::vector<LoadedPicture> surfaces = LoadEveryTestPicture(1);
    ASSERT_FALSE(surfaces.empty());
    for (const LoadedPicture& l : surfaces) EXPECT_EQ(GetGraphData(l.graph)->Flags.TextureFlag, 0) << l.path;
    EXPECT_EQ(CompareWithPictures(surfaces, true), "");
    ReleaseAll(textures);
    ReleaseAll(surfaces);
}

TEST(GraphsUnderWine, TheBackScreenIsCapturedIntoTextureAndSurfaceGraphs) {
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    // The background colour set at start-up, packed as 0xRRGGBB; the back screen was just cleared
    // to it.
    const uint32_t background = static_cast<uint32_t>(kRed << 16 | kGreen << 8 | kBlue);
    const HandleValue texture = CreateBlankGraph(640, 40, 0), surface = CreateBlankGraph(64, 32, 1);
    ASSERT_EQ(GetGraphData(texture)->Flags.TextureFlag, 1);
    // A 640-wide texture must be divided into several pieces, so the capture below crosses piece
    // edges.
    ASSERT_GT(GetGraphData(texture)->PieceCount, 1);
    // The rectangle (0,20)-(640,60) is 640 by 40, exactly the texture's size.
    EXPECT_EQ(GetDrawScreenGraph(0, 20, 640, 60, texture, 1), 0);
    EXPECT_EQ(CheckGraphColour(texture, background, false), "");
    EXPECT_GE(g_Direct3DState.CaptureMethodAlt, 0);  // graphs made with alpha test by default
    // (5,5)-(69,37) is 64 by 32, the surface graph's size; widening the right edge to 70 makes it
    // 65 wide, which must fail with -1.
    EXPECT_EQ(GetDrawScreenGraph(5, 5, 69, 37, surface, 1), 0);
    EXPECT_EQ(CheckGraphColour(surface, background, true), "");
    EXPECT_EQ(GetDrawScreenGraph(5, 5, 70, 37, surface, 1), -1);  // one pixel wider than the graph
    ReleaseGraph(texture, 0);
    ReleaseGraph(surface, 0);
    SetDrawTarget(-4);
}

// Textures and surfaces go into one list, so every graph is compared with the texture flag false
// after the restore; Pump(5) lets the window process its messages first.
TEST(GraphsUnderWine, ADeviceLossKeepsEveryGraphsPixels) {
    std::vector<LoadedPicture> loaded = LoadEveryTestPicture(0), surfaces = LoadEveryTestPicture(1);
    ASSERT_FALSE(loaded.empty());
    ASSERT_FALSE(surfaces.empty());
    loaded.insert(loaded.end(), surfaces.begin(), surfaces.end());
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    Pump(5);
    EXPECT_EQ(CompareWithPictures(loaded, false), "");
    ReleaseAll(loaded);
}

TEST(GraphsUnderWine, FullScreenAndBackKeepEveryGraphsPixelsUnderTheirHandles) {
    // The callback is removed again at the end of the test, so it is not left installed after it.
    SetGraphRestoreCallback(ReloadGraphsFromFiles);  // full screen closes a program without one
    std::vector<LoadedPicture> loaded = LoadEveryTestPicture(0), surfaces = LoadEveryTestPicture(1);
    ASSERT_FALSE(loaded.empty());
    ASSERT_FALSE(surfaces.empty());
    loaded.insert(loaded.end(), surfaces.begin(), surfaces.end());
    // The desktop's bit depth is reused when going back to 640 by 480 at the end.
    int desktopWidth = 0, desktopHeight = 0, bits = 0;
    GetDesktopMode(&desktopWidth, &desktopHeight, &bits);
    // The virtual X server has one display mode, so full screen takes the desktop's size.
    ASSERT_EQ(ChangeScreenMode(desktopWidth, desktopHeight, bits, 0, -1), 0);
    ASSERT_EQ(ChangeWindowMode(0), 0);
    Pump(20);
    EXPECT_EQ(GetWindowedFlag(), 0);
    EXPECT_EQ(CompareWithPictures(loaded, false), "") << "in full screen";
    // Going back reverses the order: window mode first, then the screen size.
    ASSERT_EQ(ChangeWindowMode(1), 0);
    Pump(20);
    ASSERT_EQ(ChangeScreenMode(640, 480, bits, 0, -1), 0);
    EXPECT_EQ(GetWindowedFlag(), 1);
    EXPECT_EQ(CompareWithPictures(loaded, false), "") << "in window mode again";
    ReleaseAll(loaded);
    SetGraphRestoreCallback(nullptr);
}

// Records the count and total size of tracked memory blocks, so that loading 64 cells and
// releasing each one must bring both back to these values.
TEST(GraphsUnderWine, ADividedPictureIn64HandlesLeavesTrackedMemoryAsItWas) {
    const int blocks = g_TrackedMemory.count, bytes = g_TrackedMemory.totalSize;
    int handles[64];
    ASSERT_EQ(Api_LoadSplitGraphFile(kSplitPicture, 64, 8, 8, 8, 6, handles, 0), 0);
    EXPECT_EQ(CheckSplitCells(handles, 64, 8, 8, 6), "");
    // Every handle must release with 0; a cell that failed to load or release would leave its
    // tracked block counted.
    for (const int h : handles) EXPECT_EQ(ReleaseGraph(h, 0), 0);
    EXPECT_EQ(g_TrackedMemory.count, blocks);
    EXPECT_EQ(g_TrackedMemory.totalSize, bytes);
}

}  // namespace
