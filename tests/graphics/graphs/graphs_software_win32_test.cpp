// Graphs under Wine in software rendering: every picture kind loaded into a software-image graph
// matches its decoded picture exactly, also after a device loss.
#include <gtest/gtest.h>

#include "api/api_system.h"
#include "graph_checks.h"
#include "graph_pictures.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/backends.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_capture.h"
#include "wine_screen.h"

namespace {

class SoftwareEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // 32-bit screen images, so that software graphs hold every picture's colours unrounded.
        ChangeScreenMode(640, 480, 32, 0, -1);
        ASSERT_EQ(StartGraphicsLibraryForTest(1), 0);
        WriteTestPictures();
    }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new SoftwareEnvironment);

TEST(GraphsInSoftwareUnderWine, PicturesLoadIntoSoftwareImagesExactly) {
    ASSERT_EQ(IsSoftwareScreen(), 1);
    ASSERT_EQ(GetScreenColorBitDepth(), 32);
    const std::vector<LoadedPicture> loaded = LoadEveryTestPicture(0);
    ASSERT_FALSE(loaded.empty());
    for (const LoadedPicture& l : loaded) EXPECT_EQ(GetGraphData(l.graph)->Flags.TextureFlag, 0) << l.path;
    EXPECT_EQ(CompareWithPictures(loaded, true), "");
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    Pump(5);
    EXPECT_EQ(CompareWithPictures(loaded, true), "") << "after a device loss";
    for (const LoadedPicture& l : loaded) ReleaseGraph(l.graph, 0);
}

TEST(GraphsInSoftwareUnderWine, TheBackScreenIsCapturedIntoASoftwareGraph) {
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    const HandleValue graph = CreateBlankGraph(64, 32, 0);
    EXPECT_EQ(GetDrawScreenGraph(5, 5, 69, 37, graph, 1), 0);
    EXPECT_EQ(CheckGraphColour(graph, static_cast<uint32_t>(kRed << 16 | kGreen << 8 | kBlue), true), "");
    ReleaseGraph(graph, 0);
    SetDrawTarget(-4);
}

}  // namespace
