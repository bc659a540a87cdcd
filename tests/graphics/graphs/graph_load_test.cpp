// Loading pictures into graphs on the fake display, through software images and through texture
// pieces: pixels read back against the decoded pictures, divided loads, failures that leave nothing
// behind and the reload after a loss.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "file/file_access.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "image/image_read.h"
#include "graph_fixture.h"
#include "graph_pictures.h"
#include "graphics_fakes.h"

namespace fs = std::filesystem;

namespace {

// Reset to zero just before the reload, so it counts only the decodes that the reload itself
// starts.
int g_Decodes;
// Counts every run of the loader chain and leaves the picture to the built-in loaders.
int CountingLoader(DataStream*, GraphImage*) {
    ++g_Decodes;
    return -1;
}

// Each test runs inside a fresh temporary directory that holds the test pictures, and the old
// working directory is put back afterwards.
class GraphLoadTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        saved_ = fs::current_path();
        // A random number in the name keeps two runs at once from sharing a directory.
        dir_ = fs::temp_directory_path() / ("qv-graphs-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        // From here on, the relative picture paths that are written and loaded name files in this
        // directory.
        fs::current_path(dir_);
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        WriteTestPictures();
        blocksAtStart_ = g_TrackedMemory.count;
    }
    void TearDown() override {
        // Drops any user loader a test installed, such as CountingLoader, so that it does not run
        // in the tests that follow.
        g_ImageLoader.UserLoaderCount = 0;
        TermFileAccess();  // archives opened by the loads are closed before the leak check
        GraphTest::TearDown();
        // The working directory is moved out of the temporary one before that directory is
        // removed.
        fs::current_path(saved_);
        fs::remove_all(dir_);
    }
    // Every test picture must load, match its separately decoded pixels with no difference at all,
    // and release cleanly. A failed ASSERT here returns only from this helper, not from the test.
    void ExpectLoadsExactly(int keep2D) {
        for (const TestPicture& p : kTestPictures) {
            const HandleValue h = LoadGraphFile(p.path, keep2D);
            ASSERT_NE(h, -1) << p.path;
            Pixels expected, read;
            ASSERT_TRUE(DecodeExpected(p.path, 0, &expected)) << p.path;
            ASSERT_TRUE(ReadGraphPixels(h, &read)) << p.path;
            EXPECT_EQ(LargestDifference(read, expected, p.alpha), 0) << p.path;
            EXPECT_EQ(ReleaseGraph(h, 0), 0);
        }
    }
    fs::path saved_, dir_;
};

TEST_F(GraphLoadTest, PicturesOfEveryKindBecomeSoftwareGraphsWithTheirPixels) {
    StartGraphs(1, 32);
    ExpectLoadsExactly(0);
}

TEST_F(GraphLoadTest, PicturesOfEveryKindBecomeTextureGraphsWithTheirPixels) {
    StartGraphs(0, 32);
    ExpectLoadsExactly(0);
    // A second round of the same loads with keep2D set on the same 3D start.
    ExpectLoadsExactly(1);  // surface graphs on the DirectDraw screen
}

TEST_F(GraphLoadTest, ADividedLoadFillsTheHandlesRowByRowAndFreesEverything) {
    StartGraphs(0, 32);
    // The memory is measured after StartGraphs, so the divided load and the 64 releases must
    // together give back every block and byte they took.
    const int blocks = g_TrackedMemory.count, bytes = g_TrackedMemory.totalSize;
    HandleValue handles[64];
    // 64 cells in an 8 by 8 grid, each 8 wide and 6 tall.
    ASSERT_EQ(LoadSplitGraphFile(kSplitPicture, 64, 8, 8, 8, 6, handles, 0), 0);
    EXPECT_EQ(CheckSplitCells(handles, 64, 8, 8, 6), "");
    for (const HandleValue h : handles) EXPECT_STREQ(GetGraphData(h)->FileName, kSplitPicture);
    for (const HandleValue h : handles) EXPECT_EQ(ReleaseGraph(h, 0), 0);
    EXPECT_EQ(g_TrackedMemory.count, blocks);
    EXPECT_EQ(g_TrackedMemory.totalSize, bytes);
    EXPECT_EQ(LiveFakeSurfaces(), 0);
}

TEST_F(GraphLoadTest, ACountBelowTheGridFillsOnlyThatManyHandles) {
    StartGraphs(1, 32);
    Pixels expected;
    ASSERT_TRUE(DecodeExpected(kSplitPicture, 0, &expected));
    HandleValue handles[8];
    // -7 is a marker: any handle past the count must keep it.
    for (HandleValue& h : handles) h = -7;
    // Five cells of 16 x 24 from a grid 4 across and 2 down. Cell 4 is the first of the second
    // row, so its source starts at (0, 24).
    ASSERT_EQ(LoadSplitGraphFile(kSplitPicture, 5, 4, 2, 16, 24, handles, 0), 0);
    Pixels fifth;
    ASSERT_TRUE(ReadGraphPixels(handles[4], &fifth));  // the first of the second row
    EXPECT_EQ(LargestDifference(fifth, Cut(expected, 0, 24, 16, 24, false), false), 0);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(handles[i], -7);
    // Only five graphs exist, not one for every cell of the grid.
    EXPECT_EQ(g_GraphManager.GraphCount, 5);
}

TEST_F(GraphLoadTest, AMirroredDividedLoadStartsWithTheLeftColumnMirrored) {
    StartGraphs(0, 32);
    Pixels expected;
    ASSERT_TRUE(DecodeExpected(kSplitPicture, 0, &expected));
    HandleValue handles[4];
    // Four 16 x 48 cells across a single row, with mirroring asked for. Cell i is column i * 16 of
    // the picture, flipped within itself.
    ASSERT_EQ(LoadSplitGraphFileEx(kSplitPicture, 4, 4, 1, 16, 48, handles, 1, 1), 0);
    for (int i = 0; i < 4; ++i) {
        Pixels read;
        ASSERT_TRUE(ReadGraphPixels(handles[i], &read));
        EXPECT_EQ(LargestDifference(read, Cut(expected, i * 16, 0, 16, 48, true), false), 0) << i;
    }
}

TEST_F(GraphLoadTest, FailedLoadsLeaveNoBlockAndNameNoForeignHandle) {
    StartGraphs(0, 32);
    FILE* f = std::fopen("junk.txt", "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    fs::copy_file("grad.png", "bad.png");
    // bad.png, a copy of grad.png, now has a companion alpha picture of another size, and the
    // loads of it below are expected to fail.
    fs::copy_file("glass_a.png", "bad_a.png");  // 20 x 10 beside 40 x 30
    const HandleValue bystander = CreateBlankGraph(4, 4, 1);
    // The count includes the bystander, so a failed load that freed or leaked a block would change
    // it.
    const int blocks = g_TrackedMemory.count;
    Log().clear();
    EXPECT_EQ(LoadGraphFile("missing.png", 0), -1);
    EXPECT_NE(Log().find("グラフィックファイル missing.png がありません"), std::string::npos);
    Log().clear();
    EXPECT_EQ(LoadGraphFile("junk.txt", 0), -1);
    EXPECT_NE(Log().find("右記のグラフィックファイルのロードに失敗しました：junk.txt "), std::string::npos);
    EXPECT_EQ(LoadGraphFile("bad.png", 0), -1);
    // The first four handles already name the bystander. A failed divided load must leave them as
    // they are.
    HandleValue handles[8] = {bystander, bystander, bystander, bystander};
    EXPECT_EQ(LoadSplitGraphFile("bad.png", 4, 2, 2, 8, 8, handles, 0), -1);
    EXPECT_EQ(handles[0], bystander);
    // The fifth piece would start at the right edge of the 40-pixel picture.
    EXPECT_EQ(LoadSplitGraphFile("grad.png", 5, 5, 1, 10, 10, handles, 0), -1);
    EXPECT_NE(Log().find("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage"), std::string::npos);
    EXPECT_EQ(g_TrackedMemory.count, blocks);
    // A failed load must not write its file name into a graph it does not own.
    EXPECT_STREQ(GetGraphData(bystander)->FileName, "");
}

TEST_F(GraphLoadTest, TheReloadDecodesEachPictureOnceForItsRunOfGraphs) {
    StartGraphs(0, 32);
    HandleValue first[16], second[4];
    // Sixteen 16 x 12 cells, then another picture, then four cells of the first picture again. The
    // reload therefore meets runs of the same file split by a different one.
    ASSERT_EQ(LoadSplitGraphFile(kSplitPicture, 16, 4, 4, 16, 12, first, 0), 0);
    const HandleValue other = LoadGraphFile("grad.png", 0);
    ASSERT_NE(other, -1);
    ASSERT_EQ(LoadSplitGraphFile(kSplitPicture, 4, 4, 1, 16, 12, second, 0), 0);
    // The loss: every texture is made again, blank.
    ReleaseAllSurface3DDataSurfaces();
    RecreateAllSurface3DDataSurfaces();
    // As the first user loader, CountingLoader sees every decode of the reload before the built-in
    // loaders take over.
    g_ImageLoader.UserLoaders[0] = CountingLoader;
    g_ImageLoader.UserLoaderCount = 1;
    g_Decodes = 0;
    MarkAllGraphsRestorePending();
    ReloadGraphsFromFiles();
    // The sixteen handles of the first run share one decode instead of costing sixteen.
    EXPECT_EQ(g_Decodes, 3);  // the picture, the other picture, the picture again
    Pixels expected, read;
    ASSERT_TRUE(DecodeExpected(kSplitPicture, 0, &expected));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(ReadGraphPixels(first[i], &read));
        // Cell i lies at column i % 4 and row i / 4. For example, i = 5 is cut from (16, 12).
        EXPECT_EQ(LargestDifference(read, Cut(expected, i % 4 * 16, i / 4 * 12, 16, 12, false), false), 0) << i;
        EXPECT_EQ(GetGraphData(first[i])->RestorePending, 0);
    }
    ASSERT_TRUE(ReadGraphPixels(second[3], &read));
    // second[3] is the fourth cell of the first row, so its source starts at x = 48.
    EXPECT_EQ(LargestDifference(read, Cut(expected, 48, 0, 16, 12, false), false), 0);
    ASSERT_TRUE(DecodeExpected("grad.png", 0, &expected));
    ASSERT_TRUE(ReadGraphPixels(other, &read));
    EXPECT_EQ(LargestDifference(read, expected, false), 0);
}

}  // namespace
