// Movie graphs on the fake display (software rendering): graphs derived from a movie graph show its
// movie, and only the graph that opened the movie closes it.
#include <gtest/gtest.h>

#include "file/file_access.h"
#include "graph_fixture.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "movie/movie.h"
#include "movie/movie_driver.h"
#include "movie/theora_movie.h"
#include "movie_test_support.h"

namespace {

class MovieGraphTest : public GraphTest {
protected:
    void SetUp() override {
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        InitYuvTables();
        GraphTest::SetUp();
        StartGraphs(1);
        // The fake display's object makes no FourCC surfaces; the frames come as images.
        savedDriver_ = g_MovieDriver;
        g_MovieDriver.CreateFourCCSurface = [](void*, int, int, uint32_t, void**) -> long { return -1; };
    }
    void TearDown() override {
        ReleaseAllGraphs(0);
        EXPECT_EQ(g_MovieTable.Count, 0);
        ReleaseAllMovies();
        g_MovieDriver = savedDriver_;
        GraphTest::TearDown();
    }
    MovieDriver savedDriver_{};
};

TEST_F(MovieGraphTest, OnlyTheGraphThatOpenedAMovieClosesIt) {
    MovieRecipe recipe;
    recipe.Width = 32;
    recipe.Height = 16;
    recipe.Frames = 2;
    const std::string path = WriteTestMovie("derived.ogv", MakeTestMovie(recipe));
    // Released in both orders: the derived graphs first, and the movie graph first.
    for (const bool sourceFirst : {false, true}) {
        SCOPED_TRACE(sourceFirst ? "movie graph released first" : "derived graphs released first");
        const HandleValue graph = LoadGraphFile(path.c_str(), 1);
        ASSERT_NE(graph, -1) << Log();
        const int movie = GetGraphData(graph)->Movie;
        ASSERT_NE(GetMovieData(movie), nullptr);
        const HandleValue left = DeriveGraph(0, 0, 16, 16, graph);
        const HandleValue right = DeriveGraph(16, 0, 16, 16, graph);
        ASSERT_NE(left, -1);
        ASSERT_NE(right, -1);
        EXPECT_EQ(GetGraphData(left)->Movie, movie);
        if (!sourceFirst) {
            ASSERT_EQ(ReleaseGraph(left, 0), 0);
            EXPECT_NE(GetMovieData(movie), nullptr);
            ASSERT_EQ(ReleaseGraph(right, 0), 0);
            EXPECT_NE(GetMovieData(movie), nullptr);
            EXPECT_EQ(g_MovieTable.Count, 1);
        }
        ASSERT_EQ(ReleaseGraph(graph, 0), 0);
        EXPECT_EQ(GetMovieData(movie), nullptr);
        EXPECT_EQ(g_MovieTable.Count, 0);
        if (sourceFirst) {
            // The derived graphs keep the pixels they share and no longer name a live movie.
            EXPECT_EQ(UpdateGraphMovieFrame(left, 0), 0);
            ASSERT_EQ(ReleaseGraph(left, 0), 0);
            ASSERT_EQ(ReleaseGraph(right, 0), 0);
        }
    }
}

}  // namespace
