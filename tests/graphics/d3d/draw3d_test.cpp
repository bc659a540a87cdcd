// The Direct3D drawing road against the recording Direct3D fake: the vertex batch and its flush
// rules, cached states, draw preparation, the image, shape and target backends and the draw front
// ends that choose them. Expected vertices are worked out here from the placement rules.
#include <climits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/strutil.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graph_fixture.h"
#include "graphics_fakes.h"

namespace {

Device3D& Dev() { return g_Device3D[g_Direct3DState.CurrentDevice3D]; }

void ClearRecord() {
    g_FakeD3D.calls.clear();
    g_FakeD3D.draws.clear();
}

template <class V>
std::vector<V> VerticesOf(const FakeDraw& d) {
    std::vector<V> out(static_cast<size_t>(d.count));
    std::memcpy(out.data(), d.bytes.data(), out.size() * sizeof(V));
    return out;
}

// The batched vertices of the current record, as they would be drawn.
template <class V>
std::vector<V> Batched() {
    const Device3D& d = Dev();
    const auto* first = static_cast<const V*>(d.BatchBuffers[d.VertexKind]);
    return std::vector<V>(first, first + d.BatchCount);
}

float TextureWidthOf(int graph, int piece = 0) {
    const Surface3DData* p = GetSurface3DData(GetGraphData(graph)->Pieces[piece]);
    return static_cast<float>(GetSurfaceData(p->SurfaceDataHandle)->Width);
}

// Two triangles (top-left, top-right, bottom-left), (bottom-right, bottom-left, top-right) over a
// rectangle of the screen.
void ExpectQuad(const ImageVertex* v, float l, float t, float r, float b, const char* what) {
    const float xs[6] = {l, r, l, r, l, r}, ys[6] = {t, t, b, b, b, t};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << what << " vertex " << i;
    }
}

char g_Primary, g_Back;

class Draw3DTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // Stand-ins for the screen surfaces, which the device only names as render targets.
        g_ScreenState.PrimarySurface = &g_Primary;
        g_ScreenState.BackSurface = &g_Back;
        StartGraphs(0);
        // On the front screen every draw ends the scene at once; the back screen keeps batching.
        ASSERT_EQ(SetDrawTarget(-2), 0);
        EndCurrentScene3D();
        ClearRecord();
    }
    void TearDown() override {
        g_GraphicsSystemLink.QuitFlag = []() { return 0; };
        GraphTest::TearDown();
    }
};

TEST_F(Draw3DTest, ImagesOfOneTextureAreDrawnTogetherWithoutStateCalls) {
    const int h = CreateBlankGraph(4, 4, 0);
    ASSERT_NE(h, -1);
    const float tw = TextureWidthOf(h);
    ASSERT_EQ(DrawImage(10, 20, h, 0), 0);
    g_FakeD3D.calls.clear();
    ASSERT_EQ(DrawImage(30, 20, h, 0), 0);
    // The second image finds every state as the first left it.
    EXPECT_EQ(g_FakeD3D.calls, std::vector<std::string>{});
    EXPECT_EQ(Dev().BatchCount, 12);
    EndCurrentScene3D();
    ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
    const FakeDraw& d = g_FakeD3D.draws[0];
    EXPECT_EQ(d.type, PT_TRIANGLELIST);
    EXPECT_EQ(d.format, 0x144u);
    ASSERT_EQ(d.count, 12);
    const auto v = VerticesOf<ImageVertex>(d);
    ExpectQuad(&v[0], 9.5f, 19.5f, 13.5f, 23.5f, "first");
    ExpectQuad(&v[6], 29.5f, 19.5f, 33.5f, 23.5f, "second");
    const float us[6] = {0, 4 / tw, 0, 4 / tw, 0, 4 / tw};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, us[i % 6]);
        EXPECT_FLOAT_EQ(v[i].z, 0.2f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
    }
    // Flat shading reads the colour of the first vertex of each triangle.
    EXPECT_EQ(v[0].Diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v[3].Diffuse, 0xFFFFFFFFu);
}

TEST_F(Draw3DTest, AFullImageBatchIsDrawnBeforeThe390thQuad) {
    const int h = CreateBlankGraph(4, 4, 0);
    for (int i = 0; i < 389; ++i) ASSERT_EQ(DrawImage(i % 600, 0, h, 0), 0);
    EXPECT_EQ(CountD3DCalls("DRAW "), 0);
    EXPECT_EQ(Dev().BatchCount, 2334);
    ASSERT_EQ(DrawImage(0, 100, h, 0), 0);
    ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
    EXPECT_EQ(g_FakeD3D.draws[0].count, 2334);
    EXPECT_EQ(Dev().BatchCount, 6);
    EXPECT_FLOAT_EQ(Batched<ImageVertex>()[0].y, 99.5f);
}

TEST_F(Draw3DTest, AShapeAfterAnImageDrawsTheImageBatchFirst) {
    const int h = CreateBlankGraph(4, 4, 0);
    ASSERT_EQ(DrawImage(10, 10, h, 0), 0);
    ASSERT_EQ(FillBox(0, 0, 5, 5, GetColorValue(255, 0, 0)), 0);
    EndCurrentScene3D();
    ASSERT_EQ(g_FakeD3D.draws.size(), 2u);
    EXPECT_EQ(g_FakeD3D.draws[0].format, 0x144u);
    EXPECT_EQ(g_FakeD3D.draws[0].count, 6);
    EXPECT_EQ(g_FakeD3D.draws[1].format, 0x44u);
    EXPECT_EQ(g_FakeD3D.draws[1].count, 6);
}

TEST_F(Draw3DTest, WhileQuittingTheBatchFillsButNothingIsDrawn) {
    const int h = CreateBlankGraph(4, 4, 0);
    g_GraphicsSystemLink.QuitFlag = []() { return 1; };
    ASSERT_EQ(DrawImage(10, 10, h, 0), 0);
    EXPECT_EQ(Dev().BatchCount, 6);
    EndCurrentScene3D();
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
    EXPECT_EQ(Dev().BatchCount, 0);
}

int g_ViewportCalls;

TEST_F(Draw3DTest, TheViewportIsSetOnlyOnAChangeAndNeverEmpty) {
    g_ViewportCalls = 0;
    g_D3DDriver.SetViewport = [](void*, int, int, int, int, float, float) -> long {
        ++g_ViewportCalls;
        return 0;
    };
    ASSERT_EQ(BeginScene3D(g_Direct3DState.CurrentDevice3D), 0);
    ASSERT_EQ(SetViewportFromDrawArea(), 0);  // the draw area is already the viewport
    EXPECT_EQ(g_ViewportCalls, 0);
    EXPECT_EQ(Dev().InScene, 1);
    g_DrawState.DrawArea = RECT{10, 10, 10, 100};
    EXPECT_EQ(SetViewportFromDrawArea(), -1);
    EXPECT_EQ(g_ViewportCalls, 0);
    EXPECT_EQ(Dev().Viewport[2], 640);
    SetDrawClipArea(20, 30, 120, 80);
    EXPECT_EQ(g_ViewportCalls, 1);
    EXPECT_EQ(Dev().InScene, 0);  // a new viewport ends the scene
    const int want[4] = {20, 30, 100, 50};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Dev().Viewport[i], want[i]);
    // A refused viewport is logged and the previous one stays.
    g_D3DDriver.SetViewport = [](void*, int, int, int, int, float, float) -> long { return 0x887600E1; };
    EXPECT_EQ(SetViewport3D(g_Direct3DState.CurrentDevice3D, 0, 0, 10, 10), -1);
    EXPECT_NE(Log().find("ビューポートのセットに失敗しました ErrorCode 887600e1"), std::string::npos);
    EXPECT_EQ(Dev().Viewport[2], 100);
}

TEST_F(Draw3DTest, ClippingMovesTextureCoordinatesWithTheVertices) {
    const int h = CreateBlankGraph(4, 4, 0);
    const float tw = TextureWidthOf(h);
    SetDrawClipArea(100, 100, 200, 200);
    EXPECT_EQ(DrawImage(90, 150, h, 0), 0);  // entirely outside
    EXPECT_EQ(Dev().BatchCount, 0);
    EXPECT_EQ(DrawImage(98, 198, h, 0), 0);
    const auto v = Batched<ImageVertex>();
    ASSERT_EQ(v.size(), 6u);
    // Left corners move from 97.5 to 100, right ones stay at 101.5; bottom ones from 201.5 to 200.
    ExpectQuad(v.data(), 100.0f, 197.5f, 101.5f, 200.0f, "clipped");
    EXPECT_FLOAT_EQ(v[0].u, 2.5f / tw);
    EXPECT_FLOAT_EQ(v[1].u, 4.0f / tw);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v, (4.0f - 1.5f) / TextureWidthOf(h));
    // A stretched draw moves u by the distance over the scaled texture width; its bounds sit half a
    // pixel before the area.
    Dev().BatchCount = 0;
    Dev().BatchWrite = static_cast<uint8_t*>(Dev().BatchBuffers[1]);
    EXPECT_EQ(DrawImageStretched(90, 150, 106, 154, h, 0), 0);  // scale 4 across
    const auto s = Batched<ImageVertex>();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_FLOAT_EQ(s[0].x, 99.5f);
    EXPECT_FLOAT_EQ(s[0].u, (99.5f - 89.5f) / (tw * 4.0f));
}

struct RotationCase {
    int w, h;
    float x, y;
    double angle;
    int turn;
    float minX, maxX, minY, maxY;
    float topLeftX;  // where graph pixel (0, 0) lands
};

TEST_F(Draw3DTest, RotatedImagesAreCentredAndSnappedToThePixelGrid) {
    const double quarter = 1.5707963267948966;
    const RotationCase cases[] = {
        {4, 4, 10, 10, 0, 0, 7.5f, 11.5f, 7.5f, 11.5f, 7.5f},
        {5, 5, 10, 10, 0, 0, 7.5f, 12.5f, 7.5f, 12.5f, 7.5f},
        {5, 5, 10, 10, quarter, 0, 7.0f, 12.0f, 7.0f, 12.0f, 12.0f},  // both odd: snapped
        {5, 4, 10, 10, quarter, 0, 7.5f, 11.5f, 7.5f, 12.5f, 11.5f},  // no corner on a whole number
        {4, 2, 10, 10, 0, 1, 7.5f, 11.5f, 8.5f, 10.5f, 11.5f},        // turned: mirrored left-right
        {4, 4, 10.5f, 10, 0, 0, 8.5f, 12.5f, 8.0f, 12.0f, 8.5f},      // fractional centre
    };
    for (const RotationCase& c : cases) {
        const int h = CreateBlankGraph(c.w, c.h, 0);
        ASSERT_EQ(DrawImageRotatedF(c.x, c.y, 1.0, c.angle, h, 0, c.turn), 0);
        const auto v = Batched<ImageVertex>();
        ASSERT_EQ(v.size(), 6u);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& p : v) {
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.angle);
        EXPECT_NEAR(minX, c.minX, 1e-4) << what;
        EXPECT_NEAR(maxX, c.maxX, 1e-4) << what;
        EXPECT_NEAR(minY, c.minY, 1e-4) << what;
        EXPECT_NEAR(maxY, c.maxY, 1e-4) << what;
        EXPECT_NEAR(v[0].x, c.topLeftX, 1e-4) << what;
        EndCurrentScene3D();
        ReleaseGraph(h, 0);
    }
    const int h = CreateBlankGraph(4, 4, 0);
    EXPECT_EQ(DrawImageRotated(10, 10, 0.0, 1.0, h, 0, 0), -1);
}

TEST_F(Draw3DTest, QuadsDrawParallelogramsInTheBatchAndOtherShapesAsAGrid) {
    const int h = CreateBlankGraph(4, 4, 0);
    // Corners in the order top-left, top-right, bottom-right, bottom-left.
    ASSERT_EQ(DrawImageQuad(10, 10, 30, 12, 32, 40, 12, 38, h, 0), 0);
    auto v = Batched<ImageVertex>();
    ASSERT_EQ(v.size(), 6u);
    const float xs[6] = {10, 30, 12, 32, 12, 30}, ys[6] = {10, 12, 38, 40, 38, 12};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i].y, ys[i]);
    }
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
    // A trapezoid: the batch is drawn, then one indexed strip over an 8 x 8 grid.
    ASSERT_EQ(DrawImageQuad(10, 10, 30, 10, 40, 40, 0, 40, h, 0), 0);
    ASSERT_EQ(g_FakeD3D.draws.size(), 2u);
    EXPECT_EQ(g_FakeD3D.draws[0].count, 6);
    const FakeDraw& grid = g_FakeD3D.draws[1];
    EXPECT_EQ(grid.type, PT_TRIANGLESTRIP);
    EXPECT_EQ(grid.count, 64);
    EXPECT_EQ(grid.indices.size(), 124u);
    // Rows run from the left edge to the right edge, u and v across the piece.
    const auto g = VerticesOf<ImageVertex>(grid);
    EXPECT_FLOAT_EQ(g[0].x, 10);
    EXPECT_NEAR(g[7].x, 30, 1e-4);
    EXPECT_FLOAT_EQ(g[56].x, 0);
    EXPECT_NEAR(g[63].x, 40, 1e-4);
    EXPECT_NEAR(g[63].y, 40, 1e-4);
    EXPECT_NEAR(g[63].u, 4 / TextureWidthOf(h), 1e-6);
    const uint16_t firstStrip[4] = {8, 0, 9, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grid.indices[static_cast<size_t>(i)], firstStrip[i]);
    ImageVertex two[4] = {};
    EXPECT_EQ(DrawImageVertexGrid3D(two, 1, 4, g_Direct3DState.CurrentDevice3D), -1);
}

struct GridCase {
    int columns, rows, result;
    std::vector<size_t> indexCounts;  // of each indexed draw
};

TEST_F(Draw3DTest, GridsBeyondTheIndexBufferOrSixteenBitIndicesAreRefused) {
    const GridCase cases[] = {
        // A row pair of 499 columns takes 998 indices; the join index fills the buffer to 999, so the
        // second pair goes into a draw of its own.
        {499, 3, 0, {999, 998}},
        {500, 3, -1, {}},       // one row pair no longer fits the 1000 indices
        {256, 257, -1, {}},     // 65792 vertices: 16-bit indices cannot name them all
        {100000, 2, -1, {}},
        {2147483647, 2, -1, {}},  // no column count may overflow the test
    };
    for (const GridCase& c : cases) {
        std::vector<ImageVertex> grid(static_cast<size_t>(c.columns < 1000 ? c.columns * c.rows : 4));
        ClearRecord();
        EXPECT_EQ(DrawImageVertexGrid3D(grid.data(), c.columns, c.rows, g_Direct3DState.CurrentDevice3D), c.result)
            << c.columns << " x " << c.rows;
        std::vector<size_t> counts;
        for (const FakeDraw& d : g_FakeD3D.draws) counts.push_back(d.indices.size());
        EXPECT_EQ(counts, c.indexCounts) << c.columns << " x " << c.rows;
    }
}

TEST_F(Draw3DTest, VertexListsAreExpandedToTriangleLists) {
    DrawVertex v[7];
    for (int i = 0; i < 7; ++i) v[i] = DrawVertex{static_cast<float>(i * 10), static_cast<float>(i), 0, 0, 40, 200, 100, 255};
    EXPECT_EQ(DrawVertexList(v, 7, VERTEX_LIST, kNoTextureGraph, 0), -1);
    EXPECT_EQ(DrawVertexList(v, 2, VERTEX_STRIP, kNoTextureGraph, 0), -1);
    EXPECT_EQ(DrawVertexList(v, 5, 3, kNoTextureGraph, 0), -1);
    // Counts whose vertex buffers would pass the int range in bytes are refused before the seven
    // vertices here are read past.
    for (int count : {INT_MAX - 2, 1 << 30, 715827885, 100000000})
        EXPECT_EQ(DrawVertexList(v, count, VERTEX_STRIP, kNoTextureGraph, 0), -1) << count;
    EXPECT_EQ(DrawVertexList(v, INT_MAX / 3 * 3, VERTEX_LIST, kNoTextureGraph, 0), -1);
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
    SetDrawBrightness(128, 255, 255);
    g_DrawState.FrontOffset = RECT{40, 30, 680, 510};
    struct Case {
        int kind;
        std::vector<int> order;
    } cases[] = {
        {VERTEX_STRIP, {0, 1, 2, 3, 2, 1, 4, 2, 3}},
        {VERTEX_FAN, {0, 1, 2, 3, 0, 2, 4, 0, 3}},
    };
    for (const Case& c : cases) {
        ClearRecord();
        ASSERT_EQ(DrawVertexList(v, 5, c.kind, kNoTextureGraph, 0), 0);
        ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
        const auto out = VerticesOf<ImageVertex>(g_FakeD3D.draws[0]);
        ASSERT_EQ(out.size(), c.order.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i].x, c.order[i] * 10.0f + 40) << c.kind << " vertex " << i;
            EXPECT_FLOAT_EQ(out[i].y, c.order[i] + 30.0f) << c.kind << " vertex " << i;
        }
        // Red 100 under brightness 128; green and blue at full brightness; alpha kept in mode 0.
        EXPECT_EQ(out[0].Diffuse, 0xFF000000u | (100u * 128 / 255) << 16 | 200u << 8 | 40u);
    }
}

TEST_F(Draw3DTest, BoxesAreOrderedClippedAndOutlinedInBands) {
    const uint32_t red = GetColorValue(255, 0, 0);
    ASSERT_EQ(FillBox(20, 30, 10, 5, red), 0);
    auto v = Batched<ShapeVertex>();
    ASSERT_EQ(v.size(), 6u);
    const float xs[6] = {10, 20, 10, 20, 10, 20}, ys[6] = {5, 5, 30, 30, 30, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i].y, ys[i]);
    }
    EXPECT_EQ(v[0].Diffuse, 0xFFFF0000u);
    EXPECT_EQ(v[3].Diffuse, 0xFFFF0000u);
    SetDrawClipArea(0, 0, 100, 100);
    ASSERT_EQ(FillBox(90, 95, 200, 300, red), 0);
    v = Batched<ShapeVertex>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[3].x, 100);
    EXPECT_FLOAT_EQ(v[3].y, 100);
    // A box outside the area only draws the batch before it.
    ClearRecord();
    ASSERT_EQ(FillBox(150, 10, 160, 20, red), 0);
    EXPECT_EQ(Dev().BatchCount, 0);
    ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
    EXPECT_EQ(g_FakeD3D.draws[0].count, 6);
    ClearRecord();
    ASSERT_EQ(FrameBox(5, 5, 6, 6, red), 0);
    EXPECT_EQ(Dev().BatchCount, 24);
    // Bands: top, right, left, bottom.
    v = Batched<ShapeVertex>();
    EXPECT_FLOAT_EQ(v[0].x, 5);
    EXPECT_FLOAT_EQ(v[3].y, 6);
    EXPECT_FLOAT_EQ(v[6].x, 5);
    EXPECT_FLOAT_EQ(v[18].x, 6);
    EXPECT_FLOAT_EQ(v[19].x, 5);
}

// An outline is left to the viewport to clip, so corners far off the front screen keep their place
// with the client area's offset added.
TEST_F(Draw3DTest, FarOutlinesOnTheFrontScreenKeepTheirCorners) {
    g_Fake.clientRect = RECT{100, 50, 740, 530};
    ASSERT_EQ(SetDrawTarget(-4), 0);
    ClearRecord();
    ASSERT_EQ(FrameBox(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, GetColorValue(255, 0, 0)), 0);
    ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
    const auto v = VerticesOf<ShapeVertex>(g_FakeD3D.draws[0]);
    ASSERT_EQ(v.size(), 24u);
    // The top band's corners.
    EXPECT_FLOAT_EQ(v[0].x, static_cast<float>(-2147483648.0 + 100));
    EXPECT_FLOAT_EQ(v[0].y, static_cast<float>(-2147483648.0 + 50));
    EXPECT_FLOAT_EQ(v[1].x, static_cast<float>(2147483647.0 + 100));
    ASSERT_EQ(SetDrawTarget(-2), 0);
    g_Fake.clientRect = RECT{0, 0, 640, 480};
}

TEST_F(Draw3DTest, CirclesDrawSpansAndPointsInsideTheClipBounds) {
    const uint32_t white = GetColorValue(255, 255, 255);
    SetDrawClipArea(0, 0, 100, 100);
    ClearRecord();
    ASSERT_EQ(DrawCircleShape(98, 50, 5, white, 1), 0);
    int centreLines = 0;
    for (const FakeDraw& d : g_FakeD3D.draws) {
        ASSERT_EQ(d.type, PT_LINELIST);
        const auto s = VerticesOf<ShapeVertex>(d);
        EXPECT_LE(s[1].x, 99.0f);
        if (s[0].y == 50.0f) {
            ++centreLines;
            EXPECT_FLOAT_EQ(s[0].x, 93);
            EXPECT_FLOAT_EQ(s[1].x, 99);  // cut at the area's right edge minus one
        }
    }
    EXPECT_EQ(centreLines, 1);
    // Lines 45 to 55, each once.
    EXPECT_EQ(g_FakeD3D.draws.size(), 11u);
    ClearRecord();
    ASSERT_EQ(DrawCircleShape(40, 40, 0, white, 0), 0);
    ASSERT_EQ(g_FakeD3D.draws.size(), 1u);
    EXPECT_EQ(g_FakeD3D.draws[0].type, PT_POINTLIST);
    const auto p = VerticesOf<ShapeVertex>(g_FakeD3D.draws[0]);
    ASSERT_EQ(p.size(), 4u);
    for (const auto& q : p) EXPECT_TRUE(q.x == 40 && q.y == 40);
    ClearRecord();
    EXPECT_EQ(DrawCircleShape(40, 40, -1, white, 0), 0);
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
}

// What the stepwise midpoint method hands the device for a circle on the back screen inside the
// draw area (l, t)-(r, b): the outline's points as (x, y, x, y), or the filled lines as (left, y,
// right end, y), sorted.
std::vector<std::vector<float>> SteppedCircleDraws(int64_t x, int64_t y, int64_t radius, int fill, RECT area) {
    const int64_t left = area.left, top = area.top, right = area.right - 1, bottom = area.bottom - 1;
    std::vector<std::vector<float>> out;
    auto f = [](int64_t v) { return static_cast<float>(v); };
    auto plot = [&](int64_t qx, int64_t qy) {
        if (qx >= left && qx <= right && qy >= top && qy <= bottom) out.push_back({f(qx), f(qy), f(qx), f(qy)});
    };
    std::vector<char> drawn(static_cast<size_t>(bottom + 1));
    auto span = [&](int64_t line, int64_t half) {
        if (line < top || line > bottom || drawn[line] || x + half < left || x - half > right) return;
        drawn[line] = 1;
        out.push_back({f(std::max(x - half, left)), f(line), f(std::min(x + half, right - 1) + 1), f(line)});
    };
    int64_t px = radius, py = 0, d = 3 - 2 * radius;
    if (!fill) {
        plot(x - radius, y);
        plot(x + radius, y);
        plot(x, y + radius);
        plot(x, y - radius);
    } else {
        span(y, radius);
    }
    while (py <= px) {
        if (fill) {
            span(y + py, px);
            span(y - py, px);
            if (d >= 0) {
                span(y + px, py);
                span(y - px, py);
            }
        } else if (py > 0) {
            for (int64_t sx : {px, -px})
                for (int64_t sy : {py, -py}) {
                    plot(x + sx, y + sy);
                    plot(x + sy, y + sx);
                }
        }
        if (d >= 0) {
            --px;
            d -= 4 * px;
        }
        ++py;
        d += 4 * py + 2;
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Draw3DTest, CirclesDrawWhatTheStepwiseMethodDraws) {
    const uint32_t white = GetColorValue(255, 255, 255);
    const RECT area = {10, 20, 90, 70};
    SetDrawClipArea(area.left, area.top, area.right, area.bottom);
    struct Case {
        int x, y, r;
    };
    std::vector<Case> cases;
    for (int r = 0; r < 45; ++r) cases.push_back({50, 45, r});
    cases.push_back({95, 45, 7});  // cut at the right edge
    // medium radii whose ring crosses the area, the centre far outside it
    std::mt19937 rng(5);
    for (int i = 0; i < 60; ++i) {
        const int r = 50 + static_cast<int>(rng() % 200000);
        const double angle = (rng() % 3600) * 3.14159265358979 / 1800;
        cases.push_back({50 - static_cast<int>(r * std::cos(angle)), 45 - static_cast<int>(r * std::sin(angle)), r});
    }
    // the largest radius: no outline point on the area, every line of it filled
    cases.push_back({50, 45, INT_MAX});
    cases.push_back({50, INT_MAX, INT_MAX});
    for (const Case& c : cases) {
        for (int fill = 0; fill < 2; ++fill) {
            ClearRecord();
            ASSERT_EQ(DrawCircleShape(c.x, c.y, c.r, white, fill), 0);
            std::vector<std::vector<float>> got;
            for (const FakeDraw& d : g_FakeD3D.draws) {
                ASSERT_EQ(d.type, fill ? PT_LINELIST : PT_POINTLIST);
                const auto v = VerticesOf<ShapeVertex>(d);
                if (fill) {
                    ASSERT_EQ(v.size(), 2u);
                    got.push_back({v[0].x, v[0].y, v[1].x, v[1].y});
                } else {
                    for (const ShapeVertex& p : v) got.push_back({p.x, p.y, p.x, p.y});
                }
            }
            std::sort(got.begin(), got.end());
            if (c.r == INT_MAX) {
                // each of the area's 50 lines once; the outline's nearest points are a radius away
                EXPECT_EQ(got.size(), fill ? 50u : 0u) << c.y;
                continue;
            }
            ASSERT_EQ(got, SteppedCircleDraws(c.x, c.y, c.r, fill, area))
                << "centre " << c.x << ", " << c.y << " radius " << c.r << " fill " << fill;
        }
    }
}

struct FrontCircleCase {
    RECT client;  // the window's client area on the desktop
    int firstLine, centreLeft, centreRight;
};

TEST_F(Draw3DTest, FilledCirclesOnTheFrontScreenFollowAClientAreaAboveTheDesktop) {
    const uint32_t white = GetColorValue(255, 255, 255);
    // A radius-5 circle at (50, 20): 11 lines, the centre one from x 45 to 55 inclusive, all moved by
    // the client area's corner.
    const FrontCircleCase cases[] = {
        {{-30, -100, 610, 380}, 20 - 5 - 100, 45 - 30, 56 - 30},  // partly above and left of the desktop
        {{0, -600, 640, -120}, 20 - 5 - 600, 45, 56},             // wholly above it
    };
    for (const FrontCircleCase& c : cases) {
        g_Fake.clientRect = c.client;
        ASSERT_EQ(SetDrawTarget(-4), 0);
        ClearRecord();
        ASSERT_EQ(DrawCircleShape(50, 20, 5, white, 1), 0);
        std::vector<int> lines;
        for (const FakeDraw& d : g_FakeD3D.draws) {
            ASSERT_EQ(d.type, PT_LINELIST);
            const auto s = VerticesOf<ShapeVertex>(d);
            lines.push_back(static_cast<int>(s[0].y));
            if (s[0].y == static_cast<float>(c.firstLine + 5)) {
                EXPECT_FLOAT_EQ(s[0].x, static_cast<float>(c.centreLeft)) << c.client.top;
                EXPECT_FLOAT_EQ(s[1].x, static_cast<float>(c.centreRight)) << c.client.top;
            }
        }
        std::sort(lines.begin(), lines.end());
        std::vector<int> want;
        for (int i = 0; i < 11; ++i) want.push_back(c.firstLine + i);
        EXPECT_EQ(lines, want) << c.client.top;
    }
    // An empty draw area draws nothing.
    g_DrawState.DrawArea = RECT{10, 10, 10, 10};
    ClearRecord();
    EXPECT_EQ(DrawCircleShape(10, 10, 5, white, 1), 0);
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

TEST_F(Draw3DTest, FarCirclesAndHugeRadiiOffTheAreaDrawNothing) {
    const uint32_t white = GetColorValue(255, 255, 255);
    const int cases[][3] = {
        {2147483600, 100, 100},
        {-2147483600, -2147483600, 100},
        {100, 2147483647, 0},
        {-2000000000, 100, 1500000000},  // a radius whose steps pass the range of int
    };
    for (const auto& c : cases) {
        for (int fill = 0; fill < 2; ++fill) {
            ClearRecord();
            EXPECT_EQ(DrawCircleShape(c[0], c[1], c[2], white, fill), 0);
            EXPECT_EQ(CountD3DCalls("DRAW"), 0) << c[0] << ", " << c[1] << " radius " << c[2];
        }
    }
}

// Pictures whose far edge lies past the end of the int range are off the draw area like any picture
// beyond the screen: nothing is batched or drawn.
TEST_F(Draw3DTest, ImagesAtTheEndOfTheIntRangeDrawNothing) {
    const int h = CreateBlankGraph(16, 16, 0);
    const int cases[][2] = {
        {2147483647, 10}, {2147483640, 10}, {10, 2147483640}, {2147483647, 2147483647},
        {2147483631, 10},  // its right edge exactly at the end of the range
        {-2147483647 - 1, 10},
    };
    for (const auto& c : cases) {
        ClearRecord();
        EXPECT_EQ(DrawImage(c[0], c[1], h, 0), 0) << c[0] << ", " << c[1];
        EXPECT_EQ(Dev().BatchCount, 0) << c[0] << ", " << c[1];
        EndCurrentScene3D();
        EXPECT_EQ(CountD3DCalls("DRAW"), 0) << c[0] << ", " << c[1];
    }
}

// With a blend graph a quad is drawn from whole-pixel corners: one beyond the int range stands at
// its end, one that is not a number at 0, as the 2D backend takes them. The strip's first vertex is
// the top-left corner, half a pixel up and left.
TEST_F(Draw3DTest, BlendedQuadsTakeCornersBeyondTheIntRangeAtItsEnds) {
    const int h = CreateBlankGraph(16, 16, 0), blend = CreateBlankGraph(16, 16, 0);
    ASSERT_EQ(SetBlendGraph(blend, 128, 64), 0);
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{1e10f, 2147483647.0f}, {-1e10f, -2147483648.0f}, {inf, 2147483647.0f},
                              {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {3.75f, 3.0f}};
    for (const auto& c : cases) {
        ClearRecord();
        EXPECT_EQ(DrawImageQuad(c[0], 2, 40, 2, 40, 30, 2, 30, h, 0), 0) << c[0];
        ASSERT_EQ(g_FakeD3D.draws.size(), 1u) << c[0];
        EXPECT_FLOAT_EQ(VerticesOf<BlendImageVertex>(g_FakeD3D.draws[0])[0].x, c[1] - 0.5f) << c[0];
    }
}

TEST_F(Draw3DTest, SubtractionIsDrawnAsInvertAddInvert) {
    const int h = CreateBlankGraph(4, 4, 0);
    SetBlendMode(3, 200);
    SetDrawBrightness(255, 128, 255);
    ClearRecord();
    ASSERT_EQ(DrawImage(10, 10, h, 0), 0);
    EndCurrentScene3D();
    ASSERT_EQ(g_FakeD3D.draws.size(), 3u);
    const auto box = VerticesOf<ShapeVertex>(g_FakeD3D.draws[0]);
    EXPECT_EQ(g_FakeD3D.draws[0].format, 0x44u);
    EXPECT_FLOAT_EQ(box[0].x, 10);
    EXPECT_FLOAT_EQ(box[3].x, 14);
    EXPECT_EQ(box[0].Diffuse, 0xFFFFFFFFu);
    const auto image = VerticesOf<ImageVertex>(g_FakeD3D.draws[1]);
    EXPECT_EQ(image[0].Diffuse, 0xC8FF80FFu);  // added with the parameter and brightness
    EXPECT_EQ(VerticesOf<ShapeVertex>(g_FakeD3D.draws[2])[0].Diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(g_DrawState.BlendMode, 3);
    EXPECT_EQ(g_DrawState.BlendParam, 200);
    EXPECT_EQ(g_DrawState.DrawBright, 0xFF80FFu);
}

// On a window drawn at a client offset the inverting boxes of a subtracted vertex list cover the
// shape where it is drawn: both are moved by the offset once.
TEST_F(Draw3DTest, ASubtractedVertexListIsInvertedWhereItIsDrawn) {
    g_DrawState.FrontOffset = RECT{40, 30, 680, 510};
    const DrawVertex v[3] = {{10, 10, 0, 0, 255, 255, 255, 255}, {50, 12, 0, 0, 255, 255, 255, 255},
                             {20, 40, 0, 0, 255, 255, 255, 255}};
    SetBlendMode(3, 255);
    ClearRecord();
    ASSERT_EQ(DrawVertexList(v, 3, VERTEX_LIST, kNoTextureGraph, 0), 0);
    EndCurrentScene3D();
    ASSERT_EQ(g_FakeD3D.draws.size(), 3u);
    const auto shape = VerticesOf<ImageVertex>(g_FakeD3D.draws[1]);
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_FLOAT_EQ(shape[0].x, 50);
    EXPECT_FLOAT_EQ(shape[0].y, 40);
    for (int box : {0, 2}) {
        const auto b = VerticesOf<ShapeVertex>(g_FakeD3D.draws[box]);
        ASSERT_EQ(b.size(), 6u);
        // The shape's box (9, 9)-(51, 41) at the offset.
        EXPECT_FLOAT_EQ(b[0].x, 49) << box;
        EXPECT_FLOAT_EQ(b[0].y, 39) << box;
        EXPECT_FLOAT_EQ(b[3].x, 91) << box;
        EXPECT_FLOAT_EQ(b[3].y, 71) << box;
    }
}

TEST_F(Draw3DTest, ABlendGraphMustCoverTheGraph) {
    const int h = CreateBlankGraph(100, 50, 0);
    const int small = CreateBlankGraph(64, 64, 0);
    const int fits = CreateBlankGraph(100, 50, 0);
    ASSERT_EQ(SetBlendGraph(small, 0, 0), 0);
    EXPECT_EQ(DrawImage(0, 0, h, 0), -1);
    EXPECT_EQ(Dev().BatchCount, 0);
    ASSERT_EQ(SetBlendGraph(fits, 0, 0), 0);
    EXPECT_EQ(DrawImage(0, 0, h, 0), 0);
    EXPECT_EQ(Dev().VertexKind, 2);
    EXPECT_EQ(Dev().BatchCount, 6 * GetGraphData(h)->PieceCount);
    // The blend graph's own coordinates run over the image in graph pixels.
    const auto v = Batched<BlendImageVertex>();
    EXPECT_FLOAT_EQ(v[0].u1, 0.0f);
    EXPECT_EQ(v[1].Specular, 0xFFFFFFFFu);
}

TEST_F(Draw3DTest, MirroredAndPivotedForms) {
    const int h = CreateBlankGraph(4, 6, 0);
    auto stream = [](auto draw) {
        ClearRecord();
        EXPECT_EQ(draw(), 0);
        EndCurrentScene3D();
        return g_FakeD3D.draws.empty() ? std::vector<uint8_t>{} : g_FakeD3D.draws[0].bytes;
    };
    const auto mirrored = stream([&] { return DrawImageMirrored(10, 20, h, 0); });
    ASSERT_FALSE(mirrored.empty());
    EXPECT_EQ(mirrored, stream([&] { return DrawImageStretched(14, 20, 10, 26, h, 0); }));
    const auto v = VerticesOf<ImageVertex>(g_FakeD3D.draws[0]);
    EXPECT_FLOAT_EQ(v[0].x, 13.5f);  // graph pixel (0, 0) on the right
    EXPECT_FLOAT_EQ(v[1].x, 9.5f);
    EXPECT_EQ(stream([&] { return DrawImageRotatedPivot(30, 40, 3, 2, 1.0, 0.0, h, 0, 0); }),
              stream([&] { return DrawImage(27, 38, h, 0); }));
    EXPECT_EQ(stream([&] { return DrawImageRotatedPivot(30, 40, 3, 2, 1.0, 0.0, h, 0, 1); }),
              stream([&] { return DrawImageMirrored(27, 38, h, 0); }));
}

TEST_F(Draw3DTest, ASystemMemoryTargetSendsShapesTo2DAndDrawsNoImages) {
    const int image = CreateBlankGraph(4, 4, 0);
    SetCreateGraphSystemMem(1);
    const int target = CreateBlankGraph(32, 32, 1);
    SetCreateGraphSystemMem(0);
    ASSERT_NE(target, -1);
    ASSERT_EQ(SetDrawTarget(target), 0);  // the 2D backend takes it
    EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 1);
    ClearRecord();
    FillBox(0, 0, 10, 10, GetColorValue(255, 255, 255));
    EXPECT_EQ(DrawImage(0, 0, image, 0), 0);
    EXPECT_EQ(Dev().BatchCount, 0);
    EndCurrentScene3D();
    EXPECT_EQ(CountD3DCalls("DRAW"), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0);
    EXPECT_EQ(g_Direct3DState.DrawToFront3D, 0);
}

// After a device loss the textures are made anew: the blend graph's old texture is released, so the
// device must never be given it, and the blend graph goes on working with its new texture.
TEST_F(Draw3DTest, AfterADeviceLossTheBlendGraphUsesItsNewTexture) {
    const int blend = CreateBlankGraph(16, 16, 0);
    const int image = CreateBlankGraph(16, 16, 0);
    ASSERT_EQ(SetBlendGraph(blend, 128, 64), 0);
    const Surface3DData* piece = GetSurface3DData(GetGraphData(blend)->Pieces[0]);
    const SurfaceData* data = GetSurfaceData(piece->SurfaceDataHandle);
    ASSERT_EQ(Dev().BlendTexture, data->Surface);
    ASSERT_EQ(DrawImage(0, 0, image, 0), 0);
    EXPECT_EQ(Dev().VertexKind, 2);
    EndCurrentScene3D();
    ASSERT_EQ(ReleaseDirect3DObject(), 0);
    ASSERT_EQ(ReacquireDirect3DObject(), 0);
    EXPECT_EQ(g_FakeD3D.releasedTextures, 0);
    EXPECT_EQ(Dev().BlendTexture, nullptr);  // until the restore hands the blend graph over again
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(g_FakeD3D.releasedTextures, 0);
    EXPECT_EQ(Dev().BlendTexture, data->Surface);
    ClearRecord();
    ASSERT_EQ(DrawImage(0, 0, image, 0), 0);
    EXPECT_EQ(Dev().VertexKind, 2);
    EndCurrentScene3D();
    EXPECT_EQ(g_FakeD3D.releasedTextures, 0);
    ASSERT_EQ(SetBlendGraph(-1, 0, 0), 0);
}

// A texture graph target gets a new surface with the device after a loss (here two in a row): both
// backends draw into that one afterwards, not into the device's creation target or no surface.
TEST_F(Draw3DTest, ATextureTargetKeepsItsNewSurfaceAfterADeviceLoss) {
    SetCreateGraphDrawValid(1);
    const int target = CreateBlankGraph(32, 32, 0);
    SetCreateGraphDrawValid(0);
    const Surface3DData* piece = GetSurface3DData(GetGraphData(target)->Pieces[0]);
    const SurfaceData* data = GetSurfaceData(piece->SurfaceDataHandle);
    ASSERT_EQ(SetDrawTarget(target), 0);
    for (int loss = 1; loss <= 2; ++loss) {
        ASSERT_EQ(RestoreGraphicsSystem(), 0);
        ASSERT_NE(data->Surface, nullptr);
        EXPECT_EQ(Dev().CurrentTarget, data->Surface) << "loss " << loss;
        EXPECT_EQ(g_ScreenState.TargetSurface, data->Surface) << "loss " << loss;
        EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0) << "loss " << loss;
        EXPECT_EQ(g_DrawState.DrawTarget, target);
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

// A graph the device cannot render into (a surface or texture it refuses as render target, a texture
// not made drawable) is left to the 2D backend, like a surface in system memory: shapes go there,
// not to the device's creation target. The device keeps its creation target meanwhile.
TEST_F(Draw3DTest, AGraphTheDeviceCannotRenderIntoIsLeftTo2D) {
    const int surfaceGraph = CreateBlankGraph(32, 32, 1);
    const int plainTexture = CreateBlankGraph(32, 32, 0);
    SetCreateGraphDrawValid(1);
    const int drawableTexture = CreateBlankGraph(32, 32, 0);
    SetCreateGraphDrawValid(0);
    auto surfaceOf = [](int graph) {
        const GraphData* g = GetGraphData(graph);
        const HandleValue data = g->Flags.TextureFlag ? GetSurface3DData(g->Pieces[0])->SurfaceDataHandle
                                                      : GetSurface2D(g->Pieces[0])->SurfaceDataHandle;
        return GetSurfaceData(data)->Surface;
    };
    ASSERT_EQ(GetSurfaceData(GetSurface2D(GetGraphData(surfaceGraph)->Pieces[0])->SurfaceDataHandle)
                  ->Flags.SystemMemFlag,
              0);
    const struct {
        int graph;
        bool refused;
        const char* what;
    } cases[] = {
        {surfaceGraph, true, "refused surface"},
        {drawableTexture, true, "refused texture"},
        {plainTexture, false, "texture not drawable"},
    };
    for (const auto& c : cases) {
        g_FakeD3D.refusedTarget = c.refused ? surfaceOf(c.graph) : nullptr;
        ASSERT_EQ(SetDrawTarget(c.graph), 0) << c.what;  // the 2D backend takes it
        EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 1) << c.what;
        EXPECT_EQ(Dev().CurrentTarget, Dev().CreationTarget) << c.what;
        ClearRecord();
        ASSERT_EQ(FillBox(0, 0, 10, 10, GetColorValue(255, 255, 255)), 0);
        EndCurrentScene3D();
        EXPECT_EQ(CountD3DCalls("DRAW"), 0) << c.what;
        ASSERT_EQ(SetDrawTarget(-2), 0);
        EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0);
    }
    g_FakeD3D.refusedTarget = nullptr;
    ASSERT_EQ(SetDrawTarget(drawableTexture), 0);
    EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0);
    EXPECT_EQ(Dev().CurrentTarget, surfaceOf(drawableTexture));
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

// A drawable texture graph of several pieces is no surface the device or the 2D road could draw
// into as a whole: it is refused, the previous target stays, and nothing drawn afterwards reaches the
// device's creation target (the front screen) or the graph's pieces.
TEST_F(Draw3DTest, ATargetOfSeveralTexturePiecesIsRefused) {
    SetCreateGraphDrawValid(1);
    const int wide = CreateBlankGraph(384, 64, 0);  // wider than the largest texture: two pieces
    const int single = CreateBlankGraph(32, 32, 0);
    SetCreateGraphDrawValid(0);
    ASSERT_EQ(GetGraphData(wide)->PieceCount, 2);
    const Surface3DData* singlePiece = GetSurface3DData(GetGraphData(single)->Pieces[0]);
    void* singleSurface = GetSurfaceData(singlePiece->SurfaceDataHandle)->Surface;
    const struct {
        int previous;
        void* renderTarget;
        const char* what;
    } cases[] = {{-2, &g_Back, "after the back screen"}, {single, singleSurface, "after a texture graph"}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetDrawTarget(c.previous), 0) << c.what;
        EXPECT_EQ(SetDrawTarget(wide), -1) << c.what;
        EXPECT_EQ(g_DrawState.DrawTarget, c.previous) << c.what;
        EXPECT_EQ(Dev().CurrentTarget, c.renderTarget) << c.what;
        EXPECT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0) << c.what;
        EXPECT_EQ(g_Direct3DState.DrawToFront3D, 0) << c.what;
        EXPECT_EQ(g_DrawState.TargetWidth, c.previous == -2 ? 640 : 32) << c.what;
        ClearRecord();
        ASSERT_EQ(FillBox(0, 0, 300, 40, GetColorValue(255, 255, 255)), 0);
        EXPECT_EQ(Dev().BatchCount, 6) << c.what;
        EXPECT_EQ(Dev().CurrentTarget, c.renderTarget) << c.what;
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

// A graph derived from a drawable texture is drawn into at its own place in the shared texture:
// shapes, images and the viewport are moved to the derived rectangle and clipped to it, also when
// the texture is one of several pieces.
TEST_F(Draw3DTest, ADerivedTextureTargetIsDrawnAtItsPlaceInTheTexture) {
    const int image = CreateBlankGraph(4, 4, 0);
    SetCreateGraphDrawValid(1);
    const int whole = CreateBlankGraph(64, 64, 0);
    const int wide = CreateBlankGraph(384, 64, 0);  // wider than the largest texture: two pieces
    SetCreateGraphDrawValid(0);
    ASSERT_EQ(GetGraphData(wide)->PieceCount, 2);
    ASSERT_EQ(GetSurface3DData(GetGraphData(wide)->Pieces[1])->GraphX, 256);
    const struct {
        int parent, x, y, piece;
        float left, top;  // the derived graph's origin in the piece's texture
        const char* what;
    } cases[] = {
        {whole, 32, 32, 0, 32, 32, "one texture"},
        {wide, 300, 8, 1, 44, 8, "second piece"},
    };
    const uint32_t red = GetColorValue(255, 0, 0);
    for (const auto& c : cases) {
        const int derived = DeriveGraph(c.x, c.y, 16, 16, c.parent);
        ASSERT_NE(derived, -1) << c.what;
        ASSERT_EQ(SetDrawTarget(derived), 0) << c.what;
        const Surface3DData* piece = GetSurface3DData(GetGraphData(c.parent)->Pieces[c.piece]);
        EXPECT_EQ(Dev().CurrentTarget, GetSurfaceData(piece->SurfaceDataHandle)->Surface) << c.what;
        const int viewport[4] = {static_cast<int>(c.left), static_cast<int>(c.top), 16, 16};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Dev().Viewport[i], viewport[i]) << c.what << " viewport " << i;
        ClearRecord();
        ASSERT_EQ(FillBox(0, 0, 4, 4, red), 0);
        auto v = Batched<ShapeVertex>();
        ASSERT_EQ(v.size(), 6u) << c.what;
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.what;
        EXPECT_FLOAT_EQ(v[0].y, c.top) << c.what;
        EXPECT_FLOAT_EQ(v[3].x, c.left + 4) << c.what;
        EXPECT_FLOAT_EQ(v[3].y, c.top + 4) << c.what;
        // A box larger than the graph stays inside it.
        ASSERT_EQ(FillBox(-10, -10, 100, 100, red), 0);
        v = Batched<ShapeVertex>();
        ASSERT_EQ(v.size(), 6u) << c.what;
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.what;
        EXPECT_FLOAT_EQ(v[0].y, c.top) << c.what;
        EXPECT_FLOAT_EQ(v[3].x, c.left + 16) << c.what;
        EXPECT_FLOAT_EQ(v[3].y, c.top + 16) << c.what;
        // Images on the pixel centres, cut at the graph's right and bottom edges.
        ASSERT_EQ(DrawImage(2, 3, image, 0), 0);
        ASSERT_EQ(DrawImage(14, 14, image, 0), 0);
        EndCurrentScene3D();
        ASSERT_EQ(g_FakeD3D.draws.size(), 3u) << c.what;  // two boxes, then the images
        const auto quads = VerticesOf<ImageVertex>(g_FakeD3D.draws[2]);
        ASSERT_EQ(quads.size(), 12u) << c.what;
        ExpectQuad(quads.data(), c.left + 1.5f, c.top + 2.5f, c.left + 5.5f, c.top + 6.5f, c.what);
        ExpectQuad(quads.data() + 6, c.left + 13.5f, c.top + 13.5f, c.left + 16, c.top + 16, c.what);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        EXPECT_EQ(Dev().Viewport[0], 0) << c.what;
        ClearRecord();
        ASSERT_EQ(FillBox(0, 0, 4, 4, red), 0);
        EXPECT_FLOAT_EQ(Batched<ShapeVertex>()[0].x, 0) << c.what;
    }
}

// A vertex list the 2D backend draws (no 3D shapes) into a derived surface graph that the device
// also renders into lands at the derived graph's place once: the device's move to that place is not
// added on top of the 2D backend's own.
TEST_F(Draw3DTest, A2DVertexListIntoADerivedTargetLandsAtItsPlace) {
    const int parent = CreateBlankGraph(40, 30, 1);
    ASSERT_EQ(GetGraphData(parent)->Flags.TextureFlag, 0);
    const int derived = DeriveGraph(10, 8, 20, 16, parent);
    ASSERT_EQ(SetDrawTarget(derived), 0);
    ASSERT_EQ(g_Direct3DState.DrawTargetUnusable3D, 0);  // the device takes it as well
    FakeSurfaceMemory* m =
        FakeSurfacePixels(GetSurfaceData(GetSurface2D(GetGraphData(parent)->Pieces[0])->SurfaceDataHandle)->Surface);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->bytes, 2);
    std::memset(m->pixels.data(), 0, static_cast<size_t>(m->width) * m->height * 2);
    SetUse3D(0);
    // Two triangles over (2, 2) - (6, 6): the pixels whose centres lie inside, 2 to 5 either way.
    const float xy[6][2] = {{2, 2}, {6, 2}, {2, 6}, {6, 6}, {2, 6}, {6, 2}};
    DrawVertex v[6];
    for (int i = 0; i < 6; ++i) v[i] = DrawVertex{xy[i][0], xy[i][1], 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(DrawVertexList(v, 6, VERTEX_LIST, -5, 0), 0);
    SetUse3D(1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            uint16_t got = 0;
            std::memcpy(&got, m->pixels.data() + (y * 40 + x) * 2, 2);
            const bool drawn = x >= 12 && x < 16 && y >= 10 && y < 14;
            EXPECT_EQ(got != 0, drawn) << x << "," << y;
        }
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

// Clearing a texture target fills the texture; a texture that derived graphs share is filled only
// within the target's own rectangle, so that clearing one graph leaves the others' pixels.
std::vector<std::string> g_Fills;
TEST_F(Draw3DTest, ClearingATextureTargetLeavesTheGraphsItSharesTheTextureWith) {
    SetCreateGraphDrawValid(1);
    const int lone = CreateBlankGraph(32, 32, 0);
    const int parent = CreateBlankGraph(64, 64, 0);
    SetCreateGraphDrawValid(0);
    const int derived = DeriveGraph(32, 16, 16, 8, parent);
    g_DisplayDriver.ColorFill = [](void*, const RECT* r, uint32_t) -> long {
        char text[64] = "whole";
        if (r != nullptr) FormatString(text, "%d,%d,%d,%d", static_cast<int>(r->left), static_cast<int>(r->top),
                                      static_cast<int>(r->right), static_cast<int>(r->bottom));
        g_Fills.push_back(text);
        return 0;
    };
    const struct {
        int target;
        const char* fill;
    } cases[] = {{lone, "whole"}, {derived, "32,16,48,24"}, {parent, "0,0,64,64"}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetDrawTarget(c.target), 0);
        g_Fills.clear();
        ASSERT_EQ(ClearDrawTarget(), 0);
        EXPECT_EQ(g_Fills, std::vector<std::string>{c.fill}) << c.fill;
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

struct PrepareCase {
    int alphaCh, alphaTest, blendMode, filter, flags;
    int wantChannel, wantTest, wantKey;
};

TEST_F(Draw3DTest, PreparationChoosesHowATextureIsTransparent) {
    const int h = CreateBlankGraph(4, 4, 0);
    const Surface3DData* piece = GetSurface3DData(GetGraphData(h)->Pieces[0]);
    SurfaceData* data = GetSurfaceData(piece->SurfaceDataHandle);
    const PrepareCase cases[] = {
        {0, 0, 0, 0, PREP_TRANSPARENT, 0, 0, 1},                          // colour key
        {1, 0, 0, 0, PREP_TRANSPARENT, 1, 0, 0},
        {0, 1, 0, 0, PREP_TRANSPARENT, 0, 1, 0},
        {0, 1, 1, 0, PREP_TRANSPARENT, 1, 0, 0},                          // blending: the alpha channel
        {0, 1, 8, 0, PREP_TRANSPARENT, 0, 1, 0},
        {0, 1, 0, 1, PREP_TRANSPARENT, 1, 0, 0},                          // bilinear
        {0, 1, 0, 1, PREP_TRANSPARENT | PREP_KEEP_ALPHA_FLAGS, 0, 1, 0},
        {1, 1, 0, 0, 0, 0, 0, 0},                                         // not transparent
    };
    for (const PrepareCase& c : cases) {
        data->Flags.AlphaChFlag = static_cast<uint8_t>(c.alphaCh);
        data->Flags.AlphaTestFlag = static_cast<uint8_t>(c.alphaTest);
        g_DrawState.BlendMode = c.blendMode;
        g_DrawState.FilterMode = c.filter;
        ASSERT_EQ(PrepareDraw3D(piece, c.flags), 0);
        EXPECT_EQ(Dev().AlphaChannel, c.wantChannel) << &c - cases;
        EXPECT_EQ(Dev().AlphaTest, c.wantTest) << &c - cases;
        EXPECT_EQ(Dev().ColorKeyEnable, c.wantKey) << &c - cases;
        EXPECT_EQ(Dev().StateDirty, 0);
    }
    // The same preparation twice sends nothing.
    g_FakeD3D.calls.clear();
    ASSERT_EQ(PrepareDraw3D(piece, PREP_TRANSPARENT), 0);
    ASSERT_EQ(PrepareDraw3D(piece, PREP_TRANSPARENT), 0);
    const size_t once = g_FakeD3D.calls.size();
    ASSERT_EQ(PrepareDraw3D(piece, PREP_TRANSPARENT), 0);
    EXPECT_EQ(g_FakeD3D.calls.size(), once);
    g_DrawState.BlendMode = 0;
    g_DrawState.FilterMode = 0;
}

int g_Requested[4];

TEST_F(Draw3DTest, TheRequestedDrawAreaIsKeptAsGiven) {
    g_GraphicsSystemLink.StoreRequestedDrawArea = [](int l, int t, int r, int b) {
        g_Requested[0] = l;
        g_Requested[1] = t;
        g_Requested[2] = r;
        g_Requested[3] = b;
    };
    ASSERT_EQ(SetDrawClipArea(100, 50, 20, 10), 0);
    EXPECT_EQ(g_Requested[0], 100);
    EXPECT_EQ(g_Requested[3], 10);
    EXPECT_EQ(g_DrawState.DrawArea.left, 20);
    EXPECT_EQ(g_DrawState.DrawArea.bottom, 50);
}

}  // namespace


