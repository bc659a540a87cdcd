// Graph records, texture pieces and surface data on the fake display: piece sizes, the division of
// graphs and its limit, the slot and check-number policy of the handle tables, refused sizes and
// nested locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/strutil.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "image/color_data.h"
#include "graph_fixture.h"
#include "graphics_fakes.h"

namespace {

std::vector<int> PieceSizes(int length, int keepWhole) {
    int sizes[64];
    const int n = ComputeTexturePieceSizes(length, sizes, keepWhole);
    return std::vector<int>(sizes, sizes + n);
}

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
    for (const Case& c : cases) {
        g_Direct3DState.MinTextureSize = static_cast<uint32_t>(c.min);
        g_Direct3DState.MaxTextureSize = static_cast<uint32_t>(c.max);
        EXPECT_EQ(PieceSizes(c.length, c.keepWhole), c.sizes) << c.length << " in " << c.min << ".." << c.max;
    }
}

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
        EXPECT_EQ(p->Corners[3].x, static_cast<float>(xs[i % 3] + widths[i % 3]));
        EXPECT_EQ(p->Corners[3].u, 1.0f);
    }
    // The bottom-left corner of the whole graph lies on its diagonal, the bottom-right one below it.
    EXPECT_EQ(GetSurface3DData(g->Pieces[9])->CornerSide[2], 1);
    EXPECT_EQ(GetSurface3DData(g->Pieces[11])->CornerSide[3], 0);
    EXPECT_EQ(ReleaseGraph(h, 0), 0);
    EXPECT_EQ(g_Direct3DState.Surface3DDataCount, 0);
    EXPECT_EQ(g_GraphManager.SurfaceDataCount, 0);
    EXPECT_EQ(LiveFakeSurfaces(), 0);
}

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
    const HandleValue c = CreateBlankGraph(4, 4, 1);
    EXPECT_EQ(HandleSlot(c), 2);
    EXPECT_EQ(ReleaseGraph(c, 0), 0);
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
    EXPECT_EQ(GetGraphData(next), nullptr);
    EXPECT_EQ(IsValidGraphHandle(next), 0);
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
    for (const Case& c : sizes) {
        Log().clear();
        EXPECT_EQ(CreateBlankGraph(c.w, c.h, 1), -1) << c.w << " x " << c.h;
        EXPECT_NE(Log(), "");
    }
    struct Rect {
        int x, y, w, h;
    } rects[] = {{100, 0, 1, 1}, {0, 50, 1, 1}, {-1, 0, 10, 10}, {0, -3, 10, 10}, {0, 0, 0, 5}, {0, 0, 5, -2}};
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
    EXPECT_EQ(LockSurfaceData(data, &pitch2, &p2, 0, nullptr, nullptr), -2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(pitch1, pitch2);
    EXPECT_EQ(GetSurfaceData(data)->LockCount, 2);
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), 0);
    EXPECT_EQ(GetSurfaceData(data)->LockCount, 1);
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), 0);
    EXPECT_EQ(UnlockSurfaceData(data, nullptr), -1);
}

}  // namespace

namespace {

const SurfaceData* FirstData(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr || g->PieceCount < 1) return nullptr;
    if (g->Flags.TextureFlag) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
        return p != nullptr ? GetSurfaceData(p->SurfaceDataHandle) : nullptr;
    }
    const Surface2D* s = GetSurface2D(g->Pieces[0]);
    return s != nullptr ? GetSurfaceData(s->SurfaceDataHandle) : nullptr;
}

TEST_F(GraphTest, CreationSettingsDecideTheKindAndFormatOfAGraph) {
    StartGraphs(0);
    EXPECT_EQ(GetGraphData(CreateBlankGraph(8, 8, 1))->Flags.TextureFlag, 0);  // keep2D
    const HandleValue alpha = CreateBlankGraphEx(8, 8, 1, 1, 0);
    EXPECT_EQ(GetGraphData(alpha)->Flags.ColorBitDepth, 32);  // alpha without a set depth: 32 bits
    EXPECT_EQ(FirstData(alpha)->FormatIndex, 3);
    EXPECT_EQ(FirstData(CreateBlankGraph(8, 8, 0))->FormatIndex, 4);  // alpha test by default, 16 bits
    SetCreateGraphDrawValid(1);
    const HandleValue target = CreateBlankGraphEx(8, 8, 1, 1, 0);
    EXPECT_EQ(GetGraphData(target)->Flags.AlphaChFlag, 0);  // the alpha argument is ignored
    EXPECT_EQ(FirstData(target)->FormatIndex, 7);  // drawable, 32 bits as asked by the alpha argument
    g_DrawState.CreateDrawValidAlpha = 1;
    EXPECT_EQ(FirstData(CreateBlankGraph(8, 8, 0))->FormatIndex, 8);
    SetCreateGraphDrawValid(0);
    // A surface graph with alpha is a software image even on a DirectDraw screen; a plain surface
    // wider than the screen lies in system memory.
    EXPECT_EQ(FirstData(CreateBlankGraphEx(8, 8, 0, 1, 0))->MemImgFlag, 1);
    const SurfaceData* wide = FirstData(CreateBlankGraph(700, 4, 1));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->MemImgFlag, 0);
    EXPECT_EQ(wide->Flags.SystemMemFlag, 1);
    EXPECT_EQ(FakeSurfacePixels(wide->Surface)->inVideoMemory, 0);
    SetUse3D(0);
    EXPECT_EQ(GetGraphData(CreateBlankGraph(8, 8, 0))->Flags.TextureFlag, 0);
}

// The 16-bit pixel at (x, y) of a fake texture or surface.
uint16_t Pixel16(const SurfaceData* d, int x, int y) {
    const FakeSurfaceMemory* m = FakeSurfacePixels(d->Surface);
    const uint8_t* p = m->pixels.data() + static_cast<size_t>(y) * m->width * m->bytes + static_cast<size_t>(x) * 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

GraphImage SolidImage(int w, int h, int r, int g, int b) {
    GraphImage image{};
    CreateGraphImageXRGB32(w, h, &image);
    FillGraphImage(&image, r, g, b, 255);
    return image;
}

struct NestedLockCase {
    RECT outer;  // the lock that is open during the transfer (left, top; right and bottom unused)
    int result;
    uint16_t at44, at34;  // texels (4, 4) and (3, 4) afterwards
};

// A transfer into a texture that someone holds locked writes through that lock, where it reaches the
// piece, and gives back the count it took.
TEST_F(GraphTest, ATransferIntoALockedTextureWritesThroughTheOpenLock) {
    StartGraphs(0);
    const HandleValue source = CreateBlankGraph(16, 16, 0);
    const HandleValue view = DeriveGraph(4, 4, 8, 8, source);  // a piece at texel (4, 4)
    ASSERT_NE(view, -1);
    const SurfaceData* data = FirstData(view);
    ASSERT_EQ(data->FormatIndex, 4);  // 1-5-5-5 with alpha test
    GraphImage red = SolidImage(8, 8, 255, 0, 0);
    const uint16_t untouched = 0xCDCD, redCode = 0x7C00 | 0x8000;
    const NestedLockCase cases[] = {
        {{0, 0, 16, 16}, 0, redCode, untouched},
        {{2, 3, 16, 16}, 0, redCode, untouched},
        {{6, 6, 16, 16}, -1, untouched, untouched},  // the open lock starts past the piece
    };
    for (const NestedLockCase& c : cases) {
        MemFill(FakeSurfacePixels(data->Surface)->pixels.data(), 0xCD, FakeSurfacePixels(data->Surface)->pixels.size());
        int pitch = 0;
        uint8_t* base = nullptr;
        ASSERT_EQ(LockSurfaceData(data->Handle, &pitch, &base, 0, &c.outer, nullptr), 0);
        EXPECT_EQ(G_D3D_TransferImageToGraph(&red, 0, 0, GetGraphData(view), nullptr), c.result) << c.outer.left;
        EXPECT_EQ(data->LockCount, 1) << c.outer.left;
        EXPECT_EQ(UnlockSurfaceData(data->Handle, &c.outer), 0);
        EXPECT_EQ(Pixel16(data, 4, 4), c.at44) << c.outer.left;
        EXPECT_EQ(Pixel16(data, 11, 11), c.at44) << c.outer.left;
        EXPECT_EQ(Pixel16(data, 3, 4), c.at34) << c.outer.left;
    }
    DisposeGraphImage(&red);
}

// Pieces of the graph that no pixel of the image falls on are left as they are, and the transfer
// goes on with the others.
TEST_F(GraphTest, PiecesOutsideTheImageAreSkipped) {
    StartGraphs(0);
    const HandleValue wide = CreateBlankGraph(300, 8, 0);  // pieces of 256 and 64 across
    const GraphData* g = GetGraphData(wide);
    ASSERT_EQ(g->PieceCount, 2);
    const SurfaceData* left = GetSurfaceData(GetSurface3DData(g->Pieces[0])->SurfaceDataHandle);
    const SurfaceData* right = GetSurfaceData(GetSurface3DData(g->Pieces[1])->SurfaceDataHandle);
    GraphImage red = SolidImage(64, 8, 255, 0, 0);
    MemFill(FakeSurfacePixels(left->Surface)->pixels.data(), 0xCD, FakeSurfacePixels(left->Surface)->pixels.size());
    // The image's top-left lies at the second piece: the first one sees nothing of it.
    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, "", 0, &red, nullptr, -256, 0, wide, 0), 0);
    EXPECT_EQ(Pixel16(right, 0, 0), 0x7C00 | 0x8000);
    EXPECT_EQ(Pixel16(right, 43, 7), 0x7C00 | 0x8000);  // the piece shows 44 of its 64 columns
    EXPECT_EQ(Pixel16(right, 44, 0), 0xCDCD);
    EXPECT_EQ(Pixel16(left, 0, 0), 0xCDCD);
    // A surface graph wholly outside the image: nothing to copy, and no failure.
    const HandleValue plain = CreateBlankGraph(16, 16, 1);
    ASSERT_EQ(GetGraphData(plain)->Flags.TextureFlag, 0);
    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, "", 0, &red, nullptr, 100, 0, plain, 0), 0);
    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, "", 0, &red, nullptr, 0, -20, plain, 0), 0);
    DisposeGraphImage(&red);
}

TEST_F(GraphTest, SharedSurfacesLiveUntilTheirLastGraphAndOwnersLearnOfTheRelease) {
    StartGraphs(1);
    const HandleValue palette = CreateBlankGraphEx(4, 4, 0, 0, 1);
    EXPECT_EQ(FirstData(palette)->Image.Body->TransColor, 0xFFFFu);  // no 8-bit index matches
    const HandleValue source = CreateBlankGraph(16, 16, 1);
    const HandleValue view = DeriveGraph(4, 4, 8, 8, source);
    ASSERT_NE(view, -1);
    const SurfaceData* shared = FirstData(source);
    EXPECT_EQ(FirstData(view), shared);
    EXPECT_EQ(shared->RefCount, 2);
    EXPECT_EQ(GetSurface2D(GetGraphData(view)->Pieces[0])->SurfaceX, 4);
    int lost = -1;
    ASSERT_EQ(SetGraphLostFlag(source, &lost), 0);
    EXPECT_EQ(lost, 0);
    const int before = g_GraphManager.SurfaceDataCount;
    EXPECT_EQ(ReleaseGraph(source, 0), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(g_GraphManager.SurfaceDataCount, before);  // the view keeps the pixels
    const HandleValue inner = DeriveGraph(2, 2, 2, 2, view);  // a view of a view
    EXPECT_EQ(GetSurface2D(GetGraphData(inner)->Pieces[0])->SurfaceX, 6);
    EXPECT_EQ(ReleaseGraph(view, 0), 0);
    EXPECT_EQ(ReleaseGraph(inner, 0), 0);
    EXPECT_EQ(g_GraphManager.SurfaceDataCount, before - 1);
}

}  // namespace
