// Graph records, texture pieces and surface data on the fake display: piece sizes, the division of
// graphs and its limit, the slot and check-number policy of the handle tables, refused sizes and
// nested locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/draw_state.h"
#include "graphics/graph_manager.h"
#include "graphics/queries.h"
#include "graphics/surface2d.h"
#include "graph_fixture.h"
#include "graphics_fakes.h"

namespace {

// The buffer holds 64 sizes, and the count the call returns trims the vector to the sizes written.
std::vector<int> PieceSizes(int length, int keepWhole) {
    int sizes[64];
    const int n = ComputeTexturePieceSizes(length, sizes, keepWhole);
    return std::vector<int>(sizes, sizes + n);
}

// The cases pin the splitting. 10 rounds up to 16, or to 32 under a minimum of 32. 300 becomes 256
// + 64 under a maximum of 256. 480 becomes 256 + 128 + 64 + 32. With 1024 allowed, 200 becomes 256
// and 1000 becomes 1024.
TEST_F(GraphTest, TexturePieceSizesFollowTheDeviceLimitsAndTheScreenWidth) {
    StartGraphs(0);
    struct Case {
        int min, max, length, keepWhole;
        std::vector<int> sizes;
    } cases[] = {
        {1, 256, 10, 0, {16}},
        {1, 256, 1, 0, {1}},
        {32, 256, 10, 0, {32}},
        {1, 256, 300, 0, {256, 64}},
        {1, 256, 700, 0, {256, 256, 128, 64}},
        {1, 256, 640, 0, {256, 256, 128}},
        {1, 256, 480, 0, {256, 128, 64, 32}},
        {1, 1024, 300, 1, {512}},  // a drawable graph stays in one texture
        {1, 1024, 200, 0, {256}},  // narrower than the screen: one piece
        {1, 1024, 1000, 0, {1024}},
    };
    // The limits are written straight into g_Direct3DState before each call, so one started
    // manager serves every case.
    for (const Case& c : cases) {
        g_Direct3DState.MinTextureSize = static_cast<uint32_t>(c.min);
        g_Direct3DState.MaxTextureSize = static_cast<uint32_t>(c.max);
        EXPECT_EQ(PieceSizes(c.length, c.keepWhole), c.sizes) << c.length << " in " << c.min << ".." << c.max;
    }
}

// Under the 256 limit, 640 x 480 divides into columns 256, 256, 128 and rows 256, 128, 64, 32,
// stored row by row. So piece i is column i % 3 and row i / 3, and piece 4 starts at (256, 256).
TEST_F(GraphTest, AGraphIsCutIntoPiecesRowByRow) {
    StartGraphs(0);
    const HandleValue h = CreateBlankGraph(640, 480, 0);
    ASSERT_NE(h, -1);
    const GraphData* g = GetGraphData(h);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Flags.TextureFlag, 1);
    ASSERT_EQ(g->PieceCount, 12);
    const int xs[] = {0, 256, 512}, widths[] = {256, 256, 128};
    const int ys[] = {0, 256, 384, 448}, heights[] = {256, 128, 64, 32};
    for (int i = 0; i < 12; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GraphX, xs[i % 3]);
        EXPECT_EQ(p->GraphY, ys[i / 3]);
        EXPECT_EQ(p->Width, widths[i % 3]);
        EXPECT_EQ(p->Height, heights[i / 3]);
        const SurfaceData* t = GetSurfaceData(p->SurfaceDataHandle);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Width, widths[i % 3]);
        // Corner 3 is the piece's bottom-right. Its x is the piece's right edge in graph
        // coordinates, and u reaches 1 because the texture is exactly as wide as the piece.
        EXPECT_EQ(p->Corners[3].x, static_cast<float>(xs[i % 3] + widths[i % 3]));
        EXPECT_EQ(p->Corners[3].u, 1.0f);
    }
    // The bottom-left corner of the whole graph lies on its diagonal, the bottom-right one below it.
    EXPECT_EQ(GetSurface3DData(g->Pieces[9])->CornerSide[2], 1);
    // Each piece records, for each corner, which side of the whole graph's diagonal the corner
    // lies on.
    EXPECT_EQ(GetSurface3DData(g->Pieces[11])->CornerSide[3], 0);
    // Releasing must free all 12 pieces, their surface data and the fake surfaces behind them.
    EXPECT_EQ(ReleaseGraph(h, 0), 0);
    EXPECT_EQ(g_Direct3DState.Surface3DDataCount, 0);
    EXPECT_EQ(g_GraphManager.SurfaceDataCount, 0);
    EXPECT_EQ(LiveFakeSurfaces(), 0);
}

// With the square-only cap every texture is 32 x 32, so 1024 x 32 needs 32 pieces. The starts are
// sorted because only the set of columns covered is checked.
TEST_F(GraphTest, ASquareOnlyDeviceGetsSquarePieces) {
    StartGraphs(0);
    g_Direct3DState.DeviceDesc.TriTextureCaps |= kTexCapsSquareOnly;
    const HandleValue h = CreateBlankGraph(1024, 32, 0);
    ASSERT_NE(h, -1);
    const GraphData* g = GetGraphData(h);
    ASSERT_EQ(g->PieceCount, 32);
    std::vector<int> starts;
    for (int i = 0; i < 32; ++i) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
        const SurfaceData* t = GetSurfaceData(p->SurfaceDataHandle);
        EXPECT_EQ(t->Width, 32);
        EXPECT_EQ(t->Height, 32);
        starts.push_back(p->GraphX);
    }
    std::sort(starts.begin(), starts.end());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(starts[i], i * 32);
}

TEST_F(GraphTest, MoreThan64PiecesAreRefusedBeforeAnythingIsMade) {
    StartGraphs(0);
    // Taken after StartGraphs, so only allocations made by the refused create are compared.
    const int blocks = g_TrackedMemory.count;
    // 2304 x 2048 at 256 per piece: 9 x 8 pieces.
    EXPECT_EQ(CreateBlankGraph(2304, 2048, 0), -1);
    EXPECT_NE(Log().find("エラー：画像の分割数が最大数の 64 を超えました"), std::string::npos);
    EXPECT_EQ(g_TrackedMemory.count, blocks);
    EXPECT_EQ(LiveFakeSurfaces(), 0);
    EXPECT_EQ(g_GraphManager.GraphCount, 0);
    // 2048 x 2048 is exactly 64 pieces.
    EXPECT_NE(CreateBlankGraph(2048, 2048, 0), -1);
}

TEST_F(GraphTest, NewGraphsTakeTheBoundNotAFreedSlotAndReleasingTheTopLowersIt) {
    StartGraphs(1);
    const HandleValue a = CreateBlankGraph(4, 4, 1), b = CreateBlankGraph(4, 4, 1);
    ASSERT_EQ(HandleSlot(a), 0);
    ASSERT_EQ(HandleSlot(b), 1);
    EXPECT_EQ(ReleaseGraph(a, 0), 0);
    // The slot a freed is not reused while b lives above it; c takes the bound, slot 2.
    const HandleValue c = CreateBlankGraph(4, 4, 1);
    EXPECT_EQ(HandleSlot(c), 2);
    EXPECT_EQ(ReleaseGraph(c, 0), 0);
    // The bound is one past the highest live slot: 2 while b holds slot 1, then 0 once b goes,
    // passing the freed slot 0.
    EXPECT_EQ(g_GraphManager.GraphBound, 2);
    EXPECT_EQ(ReleaseGraph(b, 0), 0);
    EXPECT_EQ(g_GraphManager.GraphBound, 0);
    EXPECT_EQ(ReleaseGraph(b, 0), -1);  // already gone
}

TEST_F(GraphTest, CheckNumbersWrapAfter2047AndStaleHandlesAreRefused) {
    StartGraphs(1);
    const HandleValue first = CreateBlankGraph(1, 1, 1);
    ASSERT_EQ(HandleCheck(first), 0);
    ASSERT_EQ(ReleaseGraph(first, 0), 0);
    // With the bound back at 0 after each release, every create reuses slot 0 while its check
    // number grows by one. 2048 values, 0 to 2047, then wrap to 0.
    for (int i = 1; i < 2048; ++i) {
        const HandleValue h = CreateBlankGraph(1, 1, 1);
        ASSERT_EQ(HandleCheck(h), i);
        ASSERT_EQ(HandleSlot(h), 0);
        ASSERT_EQ(ReleaseGraph(h, 0), 0);
    }
    const HandleValue again = CreateBlankGraph(1, 1, 1);
    EXPECT_EQ(HandleCheck(again), 0);
    EXPECT_EQ(again, first);  // the same slot and check number name the new graph
    const HandleValue next = CreateBlankGraph(1, 1, 1);
    ASSERT_EQ(ReleaseGraph(next, 0), 0);
    const HandleValue reused = CreateBlankGraph(1, 1, 1);  // slot 1 again, check 2
    EXPECT_EQ(HandleSlot(reused), HandleSlot(next));
    // next carried check 1 and slot 1 now has check 2, so the old handle names nothing.
    EXPECT_EQ(GetGraphData(next), nullptr);
    EXPECT_EQ(IsValidGraphHandle(next), 0);
    // Neither a handle with all low bits set nor again with its top bit added names a graph.
    EXPECT_EQ(GetGraphData(0x7FFFFFFF), nullptr);
    EXPECT_EQ(GetGraphData(static_cast<int>(0x80000000u | static_cast<uint32_t>(again))), nullptr);
}

TEST_F(GraphTest, SizesAndRectanglesOutsideTheLimitsAreRefusedWithALogLine) {
    StartGraphs(1);
    const HandleValue source = CreateBlankGraph(100, 50, 1);
    ASSERT_NE(source, -1);
    const int blocks = g_TrackedMemory.count;
    struct Case {
        int w, h;
    } sizes[] = {{0, 10}, {10, -1}, {-5, -5}, {65536, 1}, {1, 70000}};
    // Zero or negative sides are refused, and so are the sides 65536 and 70000, each with
    // something logged.
    for (const Case& c : sizes) {
        Log().clear();
        EXPECT_EQ(CreateBlankGraph(c.w, c.h, 1), -1) << c.w << " x " << c.h;
        EXPECT_NE(Log(), "");
    }
    struct Rect {
        int x, y, w, h;
    } rects[] = {{100, 0, 1, 1}, {0, 50, 1, 1}, {-1, 0, 10, 10}, {0, -3, 10, 10}, {0, 0, 0, 5}, {0, 0, 5, -2}};
    // Refused rectangles start at or past the right or bottom edge, at a negative position, or
    // have a zero or negative side.
    for (const Rect& r : rects) {
        Log().clear();
        EXPECT_EQ(DeriveGraph(r.x, r.y, r.w, r.h, source), -1) << r.x << "," << r.y << " " << r.w << " x " << r.h;
        EXPECT_NE(Log(), "");
    }
    EXPECT_EQ(g_TrackedMemory.count, blocks);
    // A rectangle running over the edge is cut to the source.
    const HandleValue cut = DeriveGraph(90, 40, 50, 50, source);
    int w = 0, h = 0;
    ASSERT_EQ(QueryGraphSize(cut, &w, &h), 0);
    // 90 + 50 runs past width 100 and 40 + 50 past height 50, leaving 10 x 10.
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
}

TEST_F(GraphTest, NestedLocksShareOneAddressAndUnlockOnlyAtTheOutermost) {
    StartGraphs(0);
    const HandleValue h = CreateBlankGraph(16, 16, 1);
    const GraphData* g = GetGraphData(h);
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    ASSERT_NE(s, nullptr);
    const HandleValue data = s->SurfaceDataHandle;
    int pitch1 = 0, pitch2 = 0;
    uint8_t *p1 = nullptr, *p2 = nullptr;
    EXPECT_EQ(LockSurfaceData(data, &pitch1, &p1, 0, nullptr, nullptr), 0);
    // The nested lock answers -2, not 0, yet gives back the same address and pitch and only raises
    // LockCount.
    EXPECT_EQ(LockSurfaceData(data, &pitch2, &p2, 0, nullptr, nullptr), -2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(pitch1, pitch2);
    EXPECT_EQ(GetSurfaceData(data)->LockCount, 2);
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), 0);
    EXPECT_EQ(GetSurfaceData(data)->LockCount, 1);
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), 0);
    // With LockCount already 0, another unlock answers -1.
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), -1);
}

}  // namespace
