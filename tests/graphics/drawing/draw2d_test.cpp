// The 2D-surface backend and the screen draw bracket on the fake display. Every drawing operation is
// compared pixel for pixel with its kernel called directly on a copy of the target under the
// caller's draw area, which is what the software screen draws: the locked path must lose nothing to
// the rectangles it locks. On the locked path each lock hands out a block of exactly the locked
// rectangle (copied back at unlock), so a kernel that writes or reads outside the lock is caught by
// the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/strutil.h"
#include "graph_fixture.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/queries.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graphics_fakes.h"
#include "softrender/blit_kernel.h"
#include "softrender/circle_kernel.h"
#include "softrender/clip_rect.h"
#include "softrender/polygon_kernel.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"

namespace {

constexpr int kW = 64, kH = 48;

struct HeldLock {
    void* Surface;
    RECT Rect;
    std::unique_ptr<uint8_t[]> Block;
};
std::vector<HeldLock> g_Locks;
std::vector<std::string> g_Events;
std::map<void*, std::string> g_Names;
std::vector<void*> g_LostSurfaces;

std::string NameOf(void* s) { return g_Names.count(s) ? g_Names[s] : "?"; }
std::string Text(const RECT& r) {
    char t[64];
    FormatString(t, sizeof(t), "%d,%d,%d,%d", static_cast<int>(r.left), static_cast<int>(r.top),
                 static_cast<int>(r.right), static_cast<int>(r.bottom));
    return t;
}

long LockExactly(void* s, const RECT* r, int, void** pixels, int* pitch) {
    FakeSurfaceMemory* m = FakeSurfacePixels(s);
    if (m == nullptr) return -1;
    for (void* lost : g_LostSurfaces) {
        if (lost == s) return kErrSurfaceLost;
    }
    const RECT a = r != nullptr ? *r : RECT{0, 0, m->width, m->height};
    g_Events.push_back("Lock " + NameOf(s) + " " + Text(a));
    if (a.left < 0 || a.top < 0 || a.right > m->width || a.bottom > m->height || a.left >= a.right ||
        a.top >= a.bottom) {
        return -1;  // as DirectDraw refuses a rectangle outside the surface
    }
    const int rowBytes = (a.right - a.left) * m->bytes;
    HeldLock held{s, a, std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * (a.bottom - a.top))};
    for (int y = a.top; y < a.bottom; ++y) {
        MemCopy(held.Block.get() + (y - a.top) * rowBytes, m->pixels.data() + (y * m->width + a.left) * m->bytes,
                rowBytes);
    }
    *pixels = held.Block.get();
    *pitch = rowBytes;
    g_Locks.push_back(std::move(held));
    return 0;
}

long UnlockExactly(void* s, const RECT*) {
    for (auto it = g_Locks.begin(); it != g_Locks.end(); ++it) {
        if (it->Surface != s) continue;
        FakeSurfaceMemory* m = FakeSurfacePixels(s);
        const RECT& a = it->Rect;
        const int rowBytes = (a.right - a.left) * m->bytes;
        for (int y = a.top; y < a.bottom; ++y) {
            MemCopy(m->pixels.data() + (y * m->width + a.left) * m->bytes, it->Block.get() + (y - a.top) * rowBytes,
                    rowBytes);
        }
        g_Events.push_back("Unlock " + NameOf(s));
        g_Locks.erase(it);
        return 0;
    }
    ADD_FAILURE() << "unlock of " << NameOf(s) << " without a lock";
    return -1;
}

long CopyPixels(void* dst, int x, int y, void* src, const RECT* sr, int flags) {
    g_Events.push_back("BltFast " + NameOf(src) + " " + Text(*sr) + " > " + NameOf(dst) + " " + std::to_string(x) +
                       "," + std::to_string(y) + ((flags & kBltFastSourceKey) ? " key" : ""));
    return FakeCopyPixels(dst, x, y, src, sr);
}

uint16_t Pattern(int x, int y, int seed) {
    const uint32_t v = static_cast<uint32_t>((x * 7919 + y * 104729 + seed * 31337) * 2654435761u) >> 16;
    // Every ninth pixel black, the transparent colour of new graphs.
    return (x + 2 * y + seed) % 9 == 0 ? 0 : static_cast<uint16_t>(v | 1);
}

void FillPattern(uint8_t* pixels, int pitch, int width, int height, int seed) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t v = Pattern(x, y, seed);
            MemCopy(pixels + y * pitch + x * 2, &v, 2);
        }
    }
}

struct Image {
    MEMIMG m{};
    Image(int w, int h, int seed, uint32_t trans = 0) {
        CreateMemImg(&m, w, h, -1, trans, kMemImgRgb565, 0, 0, 0, nullptr);
        FillPattern(m.Pixels, MemImgPitch(&m), w, h, seed);
    }
    ~Image() { ReleaseMemImg(&m); }
};

struct DrawCase {
    const char* Name;
    int BlendMode, BlendParam;
    uint32_t Bright;
    RECT Area;  // the draw area set for the case
    std::function<int(GraphData* source, GraphData* narrow)> Draw;
    // The expected picture: kernels on dest with the reference sources; locked says which path.
    std::function<void(MEMIMG* dest, const MEMIMG* source, const MEMIMG* narrow, bool locked)> Kernels;
};

const uint32_t kColour = 0xF81F;

// The image vertices of two triangles over the 16 x 12 source.
void TwoTriangles(ImageVertex* v) {
    const float p[6][4] = {{3, 4, 0, 0}, {40, 6, 1, 0}, {8, 40, 0, 1}, {40, 6, 1, 0}, {8, 40, 0, 1}, {60, 44, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        v[i] = ImageVertex{p[i][0], p[i][1], 0.5f, 1.0f, 0xFF80C0FFu, p[i][2], p[i][3]};
    }
}

std::vector<DrawCase> Cases() {
    const RECT all{0, 0, kW, kH};
    std::vector<DrawCase> c;
    c.push_back({"image, alpha", 1, 128, 0xFFFFFF, all, [](GraphData* g, GraphData*) { return G_2D_DrawImage(5, 7, g, 1); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     BlitMemImg(d, s, 5, 7, 1, nullptr);
                 }});
    c.push_back({"image partly outside, tinted", 0, 0, 0x8040C0, RECT{2, 3, 60, 45},
                 [](GraphData* g, GraphData*) { return G_2D_DrawImage(-4, 40, g, 0); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     BlitMemImg(d, s, -4, 40, 0, nullptr);
                 }});
    c.push_back({"stretched", 0, 0, 0xFFFFFF, all,
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageStretched(10, 5, 41, 30, g, 1); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     const RECT r{10, 5, 41, 30};
                     StretchBlitMemImg(d, s, &r, 1, nullptr);
                 }});
    c.push_back({"stretched, mirrored both ways and clipped", 2, 160, 0xFFFFFF, RECT{3, 2, 50, 33},
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageStretched(60, 40, 20, 10, g, 0); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     const RECT r{60, 40, 20, 10};
                     StretchBlitMemImg(d, s, &r, 0, nullptr);
                 }});
    // A 3-pixel picture stretched to 10 and cut on the left: the source columns rounded up would
    // reach past the picture.
    c.push_back({"stretched from a narrow picture, clipped", 0, 0, 0xFFFFFF, RECT{4, 0, kW, kH},
                 [](GraphData*, GraphData* n) { return G_2D_DrawImageStretched(1, 1, 11, 31, n, 0); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG* n, bool l) {
                     const RECT r{1, 1, 11, 31};
                     StretchBlitMemImg(d, n, &r, 0, nullptr);
                 }});
    // Cut at both ends of the height: the first visible row starts part-way into source row 4, and
    // the last one shows source row 9.
    c.push_back({"stretched, clipped on both ends of an axis", 0, 0, 0xFFFFFF, RECT{14, 7, 31, 34},
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageStretched(25, -20, 69, 48, g, 0); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     const RECT r{25, -20, 69, 48};
                     StretchBlitMemImg(d, s, &r, 0, nullptr);
                 }});
    c.push_back({"stretched, mirrored, clipped on both ends of both axes", 1, 100, 0xFFFFFF, RECT{14, 7, 31, 34},
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageStretched(47, 41, 3, -5, g, 1); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     const RECT r{47, 41, 3, -5};
                     StretchBlitMemImg(d, s, &r, 1, nullptr);
                 }});
    c.push_back({"rotated", 0, 0, 0xFFFFFF, all,
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageRotated(32.7f, 24.2f, 1.5, 0.7, g, 1, 0); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     RotateBlitMemImg(d, s, 32, 24, 0.7f, 1.5f, 1, 0, nullptr);
                 }});
    c.push_back({"rotated, turned, adding, at the edge", 2, 200, 0xFFFFFF, all,
                 [](GraphData* g, GraphData*) { return G_2D_DrawImageRotated(2.0f, 3.0f, 2.0, 3.0, g, 0, 1); },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     RotateBlitMemImg(d, s, 2, 3, 3.0f, 2.0f, 0, 1, nullptr);
                 }});
    c.push_back({"quad", 1, 200, 0xC0C0FF, all,
                 [](GraphData* g, GraphData*) {
                     return G_2D_DrawImageQuad(4.7f, 3.2f, 50.9f, 6.1f, 2.0f, 40.5f, 44.0f, 44.9f, g, 1);
                 },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     const QuadCorners q = {{{4, 3}, {50, 6}, {2, 40}, {44, 44}}};
                     RasterQuadMemImg(d, s, &q, 1, nullptr);
                 }});
    c.push_back({"flat triangle", 3, 255, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) {
                     const TriangleVertex t[3] = {{30, -5, 0, 0}, {70, 20, 0, 0}, {10, 45, 0, 0}};
                     return G_2D_DrawTriangle(t, nullptr, 0, kColour);
                 },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     const TriangleVertex t[3] = {{30, -5, 0, 0}, {70, 20, 0, 0}, {10, 45, 0, 0}};
                     RasterTriangleMemImg(d, nullptr, t, 0, nullptr, kColour);
                 }});
    c.push_back({"box, alpha", 1, 128, 0xFFFFFF, all, [](GraphData*, GraphData*) { return G_2D_FillBox(30, 20, 10, 10, kColour); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     const RECT r{30, 20, 10, 10};
                     FillRectMemImg(d, &r, kColour);
                 }});
    c.push_back({"frame", 0, 0, 0xFFFFFF, RECT{0, 0, 40, kH}, [](GraphData*, GraphData*) { return G_2D_FrameBox(2, 3, 50, 30, kColour); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     const LineSegment s[4] = {{2, 3, 49, 3, kColour, 0}, {49, 3, 49, 29, kColour, 0},
                                               {49, 29, 2, 29, kColour, 0}, {2, 29, 2, 3, kColour, 0}};
                     DrawLinesMemImg(d, s, 4);
                 }});
    c.push_back({"lines, subtracting", 3, 90, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) {
                     const LineSegment s[3] = {{-10, 5, 70, 30, kColour, 90}, {5, 47, 5, 0, 0x07E0, 90}, {60, 2, 61, 2, 0x001F, 90}};
                     return G_2D_DrawLines(s, 3);
                 },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     const LineSegment s[3] = {{-10, 5, 70, 30, kColour, 90}, {5, 47, 5, 0, 0x07E0, 90}, {60, 2, 61, 2, 0x001F, 90}};
                     DrawLinesMemImg(d, s, 3);
                 }});
    c.push_back({"filled circle, multiplying", 4, 255, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) { return G_2D_DrawCircle(30, 20, 9, kColour, 1); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     RasterCircleMemImg(d, 30, 20, 9, kColour, 1);
                 }});
    c.push_back({"circle of a negative radius", 0, 0, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) { return G_2D_DrawCircle(20, 17, -3, kColour, 0); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool) { RasterCircleMemImg(d, 20, 17, -3, kColour, 0); }});
    c.push_back({"circle outline past the corner", 0, 0, 0x80FF80, all,
                 [](GraphData*, GraphData*) { return G_2D_DrawCircle(60, 44, 12, kColour, 0); },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     RasterCircleMemImg(d, 60, 44, 12, kColour, 0);
                 }});
    c.push_back({"vertex list with a picture", 1, 255, 0xFFFFFF, all,
                 [](GraphData* g, GraphData*) {
                     ImageVertex v[6];
                     TwoTriangles(v);
                     return G_2D_DrawVertexList(v, 2, g, 1, 0, 0);
                 },
                 [](MEMIMG* d, const MEMIMG* s, const MEMIMG*, bool l) {
                     ImageVertex v[6];
                     TwoTriangles(v);
                     // software screen: ZWrite, 1, 1, 0; locked surface: 1, 1, 0, 1
                     for (int i = 0; i < 2; ++i) {
                         if (l) {
                             RasterPolygonMemImg(d, nullptr, s, v + 3 * i, 1, nullptr, 1, 1, 0, 1);
                         } else {
                             RasterPolygonMemImg(d, nullptr, s, v + 3 * i, 1, nullptr, g_DrawState.ZWrite, 1, 1, 0);
                         }
                     }
                 }});
    // The right side bends at the middle vertex, and its lower part starts a pixel right of it: the
    // kernel fills column 41 on row 10.
    c.push_back({"vertex list bent to the right", 0, 0, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) {
                     const ImageVertex v[3] = {{2, 2.2f, 0.5f, 1, 0xFF40C080u, 0, 0}, {40.7f, 10.45f, 0.5f, 1, 0xFF40C080u, 0, 0},
                                               {20, 40.3f, 0.5f, 1, 0xFF40C080u, 0, 0}};
                     return G_2D_DrawVertexList(v, 1, nullptr, 0, 1, 0);
                 },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     const ImageVertex v[3] = {{2, 2.2f, 0.5f, 1, 0xFF40C080u, 0, 0}, {40.7f, 10.45f, 0.5f, 1, 0xFF40C080u, 0, 0},
                                               {20, 40.3f, 0.5f, 1, 0xFF40C080u, 0, 0}};
                     RasterPolygonMemImg(d, nullptr, nullptr, v, 0, nullptr, 0, 0, 0, l ? 1 : 0);
                 }});
    c.push_back({"plain vertex list without a picture", 2, 100, 0xFFFFFF, all,
                 [](GraphData*, GraphData*) {
                     ImageVertex v[6];
                     TwoTriangles(v);
                     return G_2D_DrawVertexList(v, 2, nullptr, 0, 1, 0);
                 },
                 [](MEMIMG* d, const MEMIMG*, const MEMIMG*, bool l) {
                     ImageVertex v[6];
                     TwoTriangles(v);
                     for (int i = 0; i < 2; ++i) RasterPolygonMemImg(d, nullptr, nullptr, v + 3 * i, 0, nullptr, 0, 0, 0, l ? 1 : 0);
                 }});
    return c;
}

class Draw2DTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        g_Locks.clear();
        g_Events.clear();
        g_Names.clear();
        g_LostSurfaces.clear();
        MemFill(&g_ScreenDraw, 0, sizeof(g_ScreenDraw));
    }
    void TearDown() override {
        EXPECT_TRUE(g_Locks.empty()) << "a surface stays locked";
        for (HandleValue g : graphs_) ReleaseGraph(g, 0);
        ReleaseMemImg(&backImage_);
        GraphTest::TearDown();
    }

    // A 64 x 48 RGB565 back screen: a software image, or a DirectDraw surface in video memory with
    // two system-memory work surfaces.
    void StartScreen(bool software) {
        locked_ = !software;
        StartGraphs(software ? 1 : 0);
        ScreenState& s = g_ScreenState;
        s.ScreenWidth = kW;
        s.ScreenHeight = kH;
        if (software) {
            ASSERT_EQ(CreateMemImg(&backImage_, kW, kH, -1, 0, kMemImgRgb565, 0, 0, 0, nullptr), 0);
            s.BackImage = &backImage_;
        } else {
            DisplayDriver& d = g_DisplayDriver;
            d.LockRect = LockExactly;
            d.UnlockRect = UnlockExactly;
            d.BltFast = CopyPixels;
            d.CreateSurface(nullptr, SURFACE_PLAIN_VIDEO, kW, kH, &s.BackSurface);
            d.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, kW, kH, &s.WorkSurface1);
            d.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, kW, kH, &s.WorkSurface2);
            g_Names[s.BackSurface] = "back";
            g_Names[s.WorkSurface1] = "work1";
            g_Names[s.WorkSurface2] = "work2";
        }
        ASSERT_EQ(SetDrawTarget(-2), 0);
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
    }
    uint8_t* BackPixels() {
        return locked_ ? FakeSurfacePixels(g_ScreenState.BackSurface)->pixels.data() : backImage_.Pixels;
    }
    int BackPitch() { return locked_ ? kW * 2 : MemImgPitch(&backImage_); }

    // A surface graph of the given size holding pattern seed; its pixels as a software image too.
    GraphData* MakeSource(int w, int h, int seed, const char* name = "source") {
        const HandleValue handle = CreateBlankGraph(w, h, 1);
        graphs_.push_back(handle);
        GraphData* g = GetGraphData(handle);
        const Surface2D* piece = GetSurface2D(g->Pieces[0]);
        SurfaceData* d = GetSurfaceData(piece->SurfaceDataHandle);
        if (d->MemImgFlag) {
            FillPattern(d->Image.Pixels, MemImgPitch(&d->Image), w, h, seed);
        } else {
            g_Names[d->Surface] = name;
            FillPattern(FakeSurfacePixels(d->Surface)->pixels.data(), w * 2, w, h, seed);
        }
        return g;
    }

    // The back screen as it is now, as a software image to draw the expectation into.
    std::unique_ptr<Image> CopyOfBack() {
        auto copy = std::make_unique<Image>(kW, kH, 0);
        for (int y = 0; y < kH; ++y) MemCopy(copy->m.Pixels + y * MemImgPitch(&copy->m), BackPixels() + y * BackPitch(), kW * 2);
        return copy;
    }
    std::string DifferenceFrom(const MEMIMG& expected) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint16_t want = 0, got = 0;
                MemCopy(&want, expected.Pixels + y * MemImgPitch(&expected) + x * 2, 2);
                MemCopy(&got, BackPixels() + y * BackPitch() + x * 2, 2);
                if (want != got) return "first difference at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
        return "";
    }

    // Direct3D on a screen of the given depth, with its work surfaces.
    void StartWithWorkSurfaces(int depth) {
        StartGraphs(0, depth);
        ScreenState& s = g_ScreenState;
        g_DisplayDriver.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, s.ScreenWidth, s.ScreenHeight, &s.WorkSurface1);
        g_DisplayDriver.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, s.ScreenWidth, s.ScreenHeight, &s.WorkSurface2);
    }
    // Back to the back screen and the default graph depth, the graphs and the software back screen
    // released, and a fresh start.
    void RestartGraphs() {
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(SetCreateGraphColorBitDepth(0), 0);
        for (HandleValue g : graphs_) ReleaseGraph(g, 0);
        graphs_.clear();
        ReleaseMemImg(&backImage_);
        GraphTest::TearDown();
        GraphTest::SetUp();
    }

    void RunCases();
    int QuadPixelsBlendedTwice(int* covered);

    bool locked_ = false;
    MEMIMG backImage_{};
    std::vector<HandleValue> graphs_;
};

void Draw2DTest::RunCases() {
    const bool locked = locked_;
    GraphData* source = MakeSource(16, 12, 2);
    GraphData* narrow = MakeSource(3, 3, 3);
    Image reference(16, 12, 2), narrowReference(3, 3, 3);
    for (const DrawCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
        SetDrawClipArea(c.Area.left, c.Area.top, c.Area.right, c.Area.bottom);
        SetBlendMode(c.BlendMode, c.BlendParam);
        SetDrawBrightPacked(c.Bright);
        std::unique_ptr<Image> expected = CopyOfBack();
        g_Events.clear();
        ASSERT_EQ(c.Draw(source, narrow), 0);
        c.Kernels(&expected->m, &reference.m, &narrowReference.m, locked);
        EXPECT_EQ(DifferenceFrom(expected->m), "");
        EXPECT_TRUE(g_Locks.empty());
        // Each case changes the picture, so that matching it means something.
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
        EXPECT_NE(DifferenceFrom(expected->m), "");
        // Locked: nothing but locks of the bracket and work-surface copies touch the surfaces.
        if (locked) {
            EXPECT_FALSE(g_Events.empty());
        }
    }
}

TEST_F(Draw2DTest, EveryOperationOnTheSoftwareScreenMatchesItsKernel) {
    StartScreen(true);
    RunCases();
}

// The same operations through the bracket: the target in video memory, so blended draws go through
// the work surfaces and the rest lock the back surface directly.
TEST_F(Draw2DTest, EveryOperationOnALockedSurfaceMatchesItsKernelUnderTheLock) {
    StartScreen(false);
    RunCases();
}


// A small fixed-seed generator, so that a failing case can be drawn again.
struct Dice {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    float Real(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

// Random rotated pictures, triangles, quads and vertex lists, partly off the target and under random
// draw areas and blend modes: the locked path draws each exactly as the software screen does, its
// kernel on the whole draw area. Its rectangles come from truncated corners, while the kernels reach
// a pixel or more past them. Every other vertex list has two vertices in one row and the third
// close above or below, so that the sides through the pair are shallow; of the others, one in four
// has a vertex far off the target, as projection gives for w near 0, and one in four depths across
// 0 or 1 under perspective, so that it is cut into pieces.
TEST_F(Draw2DTest, RandomTurnedAndTriangularDrawsLoseNothingToTheLock) {
    StartScreen(false);
    GraphData* source = MakeSource(16, 12, 2);
    Image reference(16, 12, 2);
    Dice dice{12345};
    std::string firstDifference;
    int differences = 0;
    for (int i = 0; i < 1200; ++i) {
        const int kind = i % 4;
        RECT area{0, 0, kW, kH};
        if (dice.Int(0, 1) == 1) area = RECT{dice.Int(0, 30), dice.Int(0, 20), dice.Int(34, kW), dice.Int(28, kH)};
        SetDrawClipArea(area.left, area.top, area.right, area.bottom);
        const int modes[3][2] = {{0, 0}, {1, 128}, {2, 200}};
        const int mode = dice.Int(0, 2);
        SetBlendMode(modes[mode][0], modes[mode][1]);
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
        std::unique_ptr<Image> expected = CopyOfBack();
        const int transparent = dice.Int(0, 1);
        char what[256];
        if (kind == 0) {
            const float x = dice.Real(-10, 74), y = dice.Real(-10, 58);
            const double scale = dice.Real(0.3f, 3.0f), angle = dice.Real(-7.0f, 7.0f);
            const int turn = dice.Int(0, 1);
            FormatString(what, sizeof(what), "rotated %g,%g scale %g angle %g turn %d", x, y, scale, angle, turn);
            EXPECT_GE(G_2D_DrawImageRotated(x, y, scale, angle, source, transparent, turn), -1);
            RotateBlitMemImg(&expected->m, &reference.m, FloatToInt(x), FloatToInt(y), static_cast<float>(angle),
                             static_cast<float>(scale), transparent, turn, nullptr);
        } else if (kind == 1) {
            TriangleVertex t[3];
            for (TriangleVertex& p : t) p = TriangleVertex{dice.Int(-10, 74), dice.Int(-10, 58), dice.Int(0, 16), dice.Int(0, 12)};
            const bool textured = dice.Int(0, 1) == 1;
            FormatString(what, sizeof(what), "triangle %d,%d %d,%d %d,%d uv %d,%d %d,%d %d,%d%s", t[0].x, t[0].y,
                         t[1].x, t[1].y, t[2].x, t[2].y, t[0].u, t[0].v, t[1].u, t[1].v, t[2].u, t[2].v,
                         textured ? "" : " flat");
            EXPECT_GE(G_2D_DrawTriangle(t, textured ? source : nullptr, transparent, kColour), -1);
            RasterTriangleMemImg(&expected->m, textured ? &reference.m : nullptr, t, transparent, nullptr, kColour);
        } else if (kind == 3) {
            ImageVertex v[3];
            for (ImageVertex& p : v) {
                p = ImageVertex{dice.Real(-10, 74), dice.Real(-10, 58), 0.5f, 1.0f, 0xFFFFFFFFu, dice.Real(0, 1), dice.Real(0, 1)};
            }
            if (i % 8 == 3) {  // a pair in one row, the third vertex a few rows above or below
                const float row = static_cast<float>(dice.Int(-10, 57));
                v[0].y = row + dice.Real(0, 0.99f);
                v[1].y = row + dice.Real(0, 0.99f);
                v[2].y = row + (dice.Int(0, 1) ? dice.Real(1.2f, 6) : -dice.Real(0.2f, 5));
            } else if (i % 32 == 7) {
                const float away[] = {3e38f, -3e38f, 1e9f, -1e9f, 5e5f, -5e5f};
                ImageVertex& p = v[dice.Int(0, 2)];
                (dice.Int(0, 1) ? p.x : p.y) = away[dice.Int(0, 5)];
            } else if (i % 32 == 15) {
                for (ImageVertex& p : v) p.z = dice.Real(-0.8f, 1.8f), p.rhw = dice.Real(0.05f, 3);
            }
            const int plain = dice.Int(0, 1);
            FormatString(what, sizeof(what), "vertex list %g,%g %g,%g %g,%g z %g %g %g rhw %g %g %g%s", v[0].x, v[0].y,
                         v[1].x, v[1].y, v[2].x, v[2].y, v[0].z, v[1].z, v[2].z, v[0].rhw, v[1].rhw, v[2].rhw,
                         plain ? " plain" : "");
            EXPECT_GE(G_2D_DrawVertexList(v, 1, source, transparent, plain, 0), -1);
            // locked surface: 1, 1, 0, 1 (plain 0, 0, 0, 1)
            RasterPolygonMemImg(&expected->m, nullptr, &reference.m, v, transparent, nullptr, 1 - plain, 1 - plain, 0, 1);
        } else {
            float c[8];
            for (int k = 0; k < 8; k += 2) c[k] = dice.Real(-10, 74), c[k + 1] = dice.Real(-10, 58);
            FormatString(what, sizeof(what), "quad %g,%g %g,%g %g,%g %g,%g", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                         c[7]);
            EXPECT_GE(G_2D_DrawImageQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], source, transparent), -1);
            const QuadCorners q = {{{FloatToInt(c[0]), FloatToInt(c[1])},
                                    {FloatToInt(c[2]), FloatToInt(c[3])},
                                    {FloatToInt(c[4]), FloatToInt(c[5])},
                                    {FloatToInt(c[6]), FloatToInt(c[7])}}};
            RasterQuadMemImg(&expected->m, &reference.m, &q, transparent, nullptr);
        }
        EXPECT_TRUE(g_Locks.empty());
        const std::string difference = DifferenceFrom(expected->m);
        if (!difference.empty() && differences++ == 0) firstDifference = std::string(what) + ": " + difference;
    }
    EXPECT_EQ(differences, 0) << firstDifference;
}

// A picture drawn onto four corners adds each of its texels to a pixel at most once: the two
// triangles share the diagonal between the top-right and bottom-left corners, and the pixels along
// it belong to one of them. Returns the pixels blended twice; covered counts those blended at all.
int Draw2DTest::QuadPixelsBlendedTwice(int* covered) {
    GraphData* one = MakeSource(16, 12, 2);
    const Surface2D* piece = GetSurface2D(one->Pieces[0]);
    SurfaceData* d = GetSurfaceData(piece->SurfaceDataHandle);
    auto* texels = reinterpret_cast<uint16_t*>(d->MemImgFlag ? d->Image.Pixels : FakeSurfacePixels(d->Surface)->pixels.data());
    const int texelPitch = d->MemImgFlag ? MemImgPitch(&d->Image) / 2 : 16;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) texels[y * texelPitch + x] = 0x0001;  // blue 1
    for (int y = 0; y < kH; y++) std::memset(BackPixels() + y * BackPitch(), 0, kW * 2);
    SetDrawClipArea(0, 0, kW, kH);
    SetBlendMode(2, 255);
    SetDrawBrightPacked(0xFFFFFF);
    EXPECT_EQ(G_2D_DrawImageQuad(10, 5, 40, 9, 6, 35, 37, 40, one, 0), 0);
    int twice = 0;
    *covered = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint16_t p;
            std::memcpy(&p, BackPixels() + y * BackPitch() + x * 2, 2);
            *covered += p != 0;
            twice += p > 1;
        }
    return twice;
}

TEST_F(Draw2DTest, AQuadBlendsEachPixelOnceOnTheSoftwareScreen) {
    StartScreen(true);
    int covered = 0;
    EXPECT_EQ(QuadPixelsBlendedTwice(&covered), 0);
    EXPECT_GT(covered, 900);
}

TEST_F(Draw2DTest, AQuadBlendsEachPixelOnceOnALockedSurface) {
    StartScreen(false);
    int covered = 0;
    EXPECT_EQ(QuadPixelsBlendedTwice(&covered), 0);
    EXPECT_GT(covered, 900);
}

using Events = std::vector<std::string>;

TEST_F(Draw2DTest, AnUnblendedPictureBetweenVideoSurfacesIsABltFast) {
    StartScreen(false);
    GraphData* g = MakeSource(16, 12, 2);
    EXPECT_EQ(G_2D_DrawImage(5, 7, g, 1), 0);
    // the same size, not mirrored: the unscaled route
    EXPECT_EQ(G_2D_DrawImageStretched(5, 7, 21, 19, g, 0), 0);
    SetDrawClipArea(0, 0, kW, 44);
    EXPECT_EQ(G_2D_DrawImage(-4, 40, g, 0), 0);
    EXPECT_EQ(g_Events, (Events{"BltFast source 0,0,16,12 > back 5,7 key", "BltFast source 0,0,16,12 > back 5,7",
                                "BltFast source 4,0,16,4 > back 0,40"}));
}

TEST_F(Draw2DTest, BlendingOntoVideoMemoryGoesThroughBothWorkSurfaces) {
    StartScreen(false);
    GraphData* g = MakeSource(16, 12, 2);
    SetBlendMode(1, 128);
    EXPECT_EQ(G_2D_DrawImage(50, 40, g, 0), 0);
    EXPECT_EQ(g_Events, (Events{"BltFast back 50,40,64,48 > work1 0,0", "Lock work1 0,0,14,8",
                                "BltFast source 0,0,14,8 > work2 0,0", "Lock work2 0,0,14,8", "Unlock work1",
                                "Unlock work2", "BltFast work1 0,0,14,8 > back 50,40"}));
    EXPECT_EQ(g_DrawState.DrawArea.right, kW);  // the narrowed draw area is given back
}

// A derived graph at (16, 0) of its parent: the part of the parent's surface that is copied and
// locked is moved by 16 on both its left and right edges.
TEST_F(Draw2DTest, ADerivedSourceIsReadAtItsPositionInTheSharedSurface) {
    StartScreen(false);
    GraphData* parent = MakeSource(40, 12, 2, "parent");
    const HandleValue derived = DeriveGraph(16, 0, 16, 12, parent->Handle);
    graphs_.push_back(derived);
    SetDrawBrightPacked(0x808080);
    EXPECT_EQ(G_2D_DrawImage(-2, 3, GetGraphData(derived), 0), 0);
    EXPECT_EQ(g_Events, (Events{"Lock back 0,3,14,15", "BltFast parent 18,0,32,12 > work2 0,0", "Lock work2 0,0,14,12",
                                "Unlock back", "Unlock work2"}));
    Image expected(kW, kH, 1), part(40, 12, 2);
    MEMIMG view{};
    DeriveMemImg(&view, &part.m, 16, 0, 16, 12);
    BlitMemImg(&expected.m, &view, -2, 3, 0, nullptr);
    ReleaseMemImg(&view);
    EXPECT_EQ(DifferenceFrom(expected.m), "");
}

TEST_F(Draw2DTest, NothingIsLockedForAShapeOutsideTheDrawAreaOrACircleOfRadiusZero) {
    StartScreen(false);
    const std::unique_ptr<Image> before = CopyOfBack();
    EXPECT_EQ(G_2D_FillBox(64, 10, 80, 20, kColour), -1);
    EXPECT_EQ(G_2D_DrawCircle(30, 20, 0, kColour, 1), 0);
    EXPECT_TRUE(g_Events.empty());
    EXPECT_EQ(DifferenceFrom(before->m), "");
}

// After a blended draw the bracket's fields still name the work surface and the target; an empty
// draw, or a closing call with nothing open, must not copy that stale work area back.
TEST_F(Draw2DTest, AnEmptyDrawOpensNoBracketAndClosingNothingDoesNothing) {
    StartScreen(false);
    SetBlendMode(1, 128);
    ASSERT_EQ(G_2D_FillBox(10, 10, 30, 30, kColour), 0);
    FillPattern(BackPixels(), BackPitch(), kW, kH, 4);
    const std::unique_ptr<Image> before = CopyOfBack();
    g_Events.clear();
    ImageVertex v[6];
    TwoTriangles(v);
    const LineSegment line{0, 0, 5, 5, kColour, 128};
    EXPECT_EQ(G_2D_DrawVertexList(v, 0, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(G_2D_DrawVertexList(nullptr, 2, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(G_2D_DrawLines(&line, 0), 0);
    EXPECT_EQ(G_2D_DrawLines(nullptr, 1), 0);
    EXPECT_EQ(EndScreenDraw(), 0);
    EXPECT_EQ(g_Events, Events{});
    EXPECT_EQ(DifferenceFrom(before->m), "");
}

// Coordinates at the ends of the int range: the bracket's rectangle around them is worked out
// without overflowing (the undefined-behaviour sanitizer stops the test otherwise), and what is
// drawn is what the kernel draws on the whole draw area.
TEST_F(Draw2DTest, DrawsAtTheEndsOfTheIntRangeMatchTheirKernels) {
    StartScreen(false);
    GraphData* g = MakeSource(16, 12, 2);
    Image reference(16, 12, 2);
    constexpr int kMax = INT_MAX, kMin = INT_MIN;
    struct Extreme {
        const char* Name;
        std::function<int()> Draw;
        std::function<void(MEMIMG*)> Kernel;
    };
    const ImageVertex distant[3] = {{-1e10f, 10, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                {30, 1e10f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                {1e10f, 20, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    const LineSegment lines[2] = {{5, 5, kMax, kMax, kColour, 255}, {60, 40, kMin, kMin, 0x07E0, 255}};
    const std::vector<Extreme> extremes = {
        {"vertex list", [&] { return G_2D_DrawVertexList(distant, 1, nullptr, 0, 1, 0); },
         [&](MEMIMG* d) { RasterPolygonMemImg(d, nullptr, nullptr, distant, 0, nullptr, 0, 0, 0, 1); }},
        {"lines", [&] { return G_2D_DrawLines(lines, 2); }, [&](MEMIMG* d) { DrawLinesMemImg(d, lines, 2); }},
        {"frame box", [&] { return G_2D_FrameBox(kMin, kMin, kMin, kMin, kColour); },
         [&](MEMIMG* d) {
             const LineSegment s[4] = {{kMin, kMin, kMin, kMin, kColour, 0}, {kMin, kMin, kMin, kMin, kColour, 0},
                                       {kMin, kMin, kMin, kMin, kColour, 0}, {kMin, kMin, kMin, kMin, kColour, 0}};
             DrawLinesMemImg(d, s, 4);
         }},
        {"circle far right", [&] { return G_2D_DrawCircle(kMax - 5, 20, 10, kColour, 1); },
         [&](MEMIMG* d) { RasterCircleMemImg(d, kMax - 5, 20, 10, kColour, 1); }},
        {"circle far up", [&] { return G_2D_DrawCircle(20, kMin + 5, 10, kColour, 0); },
         [&](MEMIMG* d) { RasterCircleMemImg(d, 20, kMin + 5, 10, kColour, 0); }},
        {"picture far right", [&] { return G_2D_DrawImage(kMax - 2, 10, g, 0); }, [&](MEMIMG*) {}},
        {"picture far down", [&] { return G_2D_DrawImage(10, kMax - 2, g, 1); }, [&](MEMIMG*) {}},
        {"rotated, huge", [&] { return G_2D_DrawImageRotated(30.0f, 20.0f, 1e12, 0.3, g, 0, 0); },
         [&](MEMIMG* d) { RotateBlitMemImg(d, &reference.m, 30, 20, 0.3f, 1e12f, 0, 0, nullptr); }},
        {"quad, far corners", [&] { return G_2D_DrawImageQuad(-1e10f, -1e10f, 1e10f, 0, 0, 1e10f, 1e10f, 1e10f, g, 0); },
         [&](MEMIMG* d) {
             const QuadCorners q = {{{kMin, kMin}, {kMax, 0}, {0, kMax}, {kMax, kMax}}};
             RasterQuadMemImg(d, &reference.m, &q, 0, nullptr);
         }},
    };
    for (const Extreme& e : extremes) {
        SCOPED_TRACE(e.Name);
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
        std::unique_ptr<Image> expected = CopyOfBack();
        const int result = e.Draw();
        EXPECT_TRUE(result == 0 || result == -1);
        e.Kernel(&expected->m);
        EXPECT_EQ(DifferenceFrom(expected->m), "");
        EXPECT_TRUE(g_Locks.empty());
    }
}

TEST_F(Draw2DTest, AVertexListWithoutAPictureLocksOnlyTheDestination) {
    StartScreen(false);
    ImageVertex v[6];
    TwoTriangles(v);
    EXPECT_EQ(G_2D_DrawVertexList(v, 2, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(g_Events, (Events{"Lock back 2,3,62,46", "Unlock back"}));
}

// A lost surface refuses its lock: the draw fails, what was locked is unlocked, the draw area is
// the caller's again.
TEST_F(Draw2DTest, ALostSurfaceFailsTheDrawAndLeavesNothingLocked) {
    StartScreen(false);
    GraphData* g = MakeSource(16, 12, 2);
    const std::unique_ptr<Image> before = CopyOfBack();
    const RECT area = g_DrawState.DrawArea;
    g_LostSurfaces = {g_ScreenState.BackSurface};
    EXPECT_EQ(G_2D_FillBox(1, 1, 9, 9, kColour), -1);
    g_LostSurfaces = {g_ScreenState.WorkSurface2};
    SetBlendMode(2, 255);
    g_Events.clear();
    EXPECT_EQ(DrawSurface2D(1, 1, g->Pieces[0], 0), -1);
    EXPECT_EQ(g_Events, (Events{"BltFast back 1,1,17,13 > work1 0,0", "Lock work1 0,0,16,12",
                                "BltFast source 0,0,16,12 > work2 0,0", "Unlock work1"}));
    EXPECT_EQ(g_DrawState.DrawArea.left, area.left);
    EXPECT_EQ(g_DrawState.DrawArea.right, area.right);
    EXPECT_EQ(DifferenceFrom(before->m), "");
}

// An RGB555 screen: a solid box without blending is written straight into the target in the
// screen's format; with blending it is drawn in the converted work surface, its colour converted
// to RGB565 first and the result converted back.
TEST_F(Draw2DTest, OnAnRgb555ScreenTheBoxColourKeepsItsValue) {
    StartScreen(false);
    ScreenState& s = g_ScreenState;
    s.ColorKind = 1;
    SetColorDataFromMasks(&s.ScreenColorData, 16, 0x7C00, 0x3E0, 0x1F, 0);
    const uint16_t colour = 0x5A6B;  // r 22, g 19, b 11 in RGB555
    MemFill(BackPixels(), 0, kW * kH * 2);
    EXPECT_EQ(G_2D_FillBox(0, 0, 4, 4, colour), 0);
    EXPECT_EQ(g_Events, (Events{"Lock back 0,0,4,4", "Unlock back"}));
    SetBlendMode(2, 255);  // adding onto black keeps the colour
    g_Events.clear();
    EXPECT_EQ(G_2D_FillBox(10, 0, 14, 4, colour), 0);
    EXPECT_EQ(g_Events, (Events{"BltFast back 10,0,14,4 > work1 0,0", "Lock work1 0,0,4,4", "Unlock work1",
                                "BltFast work1 0,0,4,4 > back 10,0"}));
    for (const int x : {0, 3, 10, 13}) {
        uint16_t got = 0;
        MemCopy(&got, BackPixels() + 3 * BackPitch() + x * 2, 2);
        EXPECT_EQ(got, colour) << x;
    }
    // Lines take no colour pointer through the bracket: theirs are converted alongside.
    const LineSegment line{20, 0, 24, 0, colour, 255};
    EXPECT_EQ(G_2D_DrawLines(&line, 1), 0);
    uint16_t got = 0;
    MemCopy(&got, BackPixels() + 22 * 2, 2);
    EXPECT_EQ(got, colour);
}

// A graph held as a software image in DirectDraw mode keeps the depth it was made with: screen
// colours drawn into it (boxes, circles, lines, flat triangles) arrive in its own format.
TEST_F(Draw2DTest, ColoursReachASoftwareImageTargetInItsOwnFormat) {
    StartScreen(false);
    ScreenState& s = g_ScreenState;
    g_DrawState.CreateSystemMem = 1;
    struct Target {
        const char* Name;
        int ColorKind;
        uint32_t Red, Green;  // in the screen's format
        int Depth;
        uint32_t WantRed, WantGreen;  // in the graph's: each channel widened by shifting
    } targets[] = {{"32-bit graph on an RGB565 screen", 0, 0xF800, 0x07E0, 32, 0xF80000, 0x00FC00},
                   {"16-bit graph on an RGB555 screen", 1, 0x7C00, 0x03E0, 16, 0xF800, 0x07C0}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.Name);
        s.ColorKind = t.ColorKind;
        if (t.ColorKind == 1) SetColorDataFromMasks(&s.ScreenColorData, 16, 0x7C00, 0x3E0, 0x1F, 0);
        g_DrawState.CreateBitDepth = t.Depth;
        const HandleValue handle = CreateBlankGraph(20, 20, 1);
        graphs_.push_back(handle);
        const MEMIMG& image = GetSurfaceData(GetSurface2D(GetGraphData(handle)->Pieces[0])->SurfaceDataHandle)->Image;
        ASSERT_TRUE(IsValidMemImg(&image));
        ASSERT_EQ(MemImgPixelByte(&image), t.Depth / 8);
        ASSERT_EQ(SetDrawTarget(handle), 0);
        FillMemImg(const_cast<MEMIMG*>(&image), nullptr, 0);
        const LineSegment line{0, 15, 19, 15, t.Green, 255};
        EXPECT_EQ(G_2D_FillBox(0, 0, 4, 4, t.Red), 0);
        EXPECT_EQ(G_2D_DrawCircle(10, 5, 2, t.Green, 1), 0);
        EXPECT_EQ(G_2D_DrawLines(&line, 1), 0);
        const TriangleVertex flat[3] = {{14, 0, 0, 0}, {19, 0, 0, 0}, {19, 5, 0, 0}};
        EXPECT_EQ(G_2D_DrawTriangle(flat, nullptr, 0, t.Red), 0);
        const uint32_t channels = image.Body->Format->RM | image.Body->Format->GM | image.Body->Format->BM;
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            MemCopy(&v, image.Pixels + y * MemImgPitch(&image) + x * MemImgPixelByte(&image), MemImgPixelByte(&image));
            return v & channels;
        };
        EXPECT_EQ(at(2, 2), t.WantRed);
        EXPECT_EQ(at(10, 5), t.WantGreen);
        EXPECT_EQ(at(7, 15), t.WantGreen);
        EXPECT_EQ(at(18, 1), t.WantRed);
        ASSERT_EQ(SetDrawTarget(-2), 0);
    }
}

// A texture graph the device cannot render into takes shapes (and composed text) through the 2D
// backend. Its depth is chosen apart from the screen's, so the bracket draws in the texture's own
// format: every pixel stays inside the texture, drawn pixels get the colour in that format, and
// pixels the kernel left alone (the corners of a circle's rectangle) keep their old bytes.
TEST_F(Draw2DTest, ShapesReachATextureTargetOfAnotherDepthInItsFormat) {
    const struct {
        const char* Name;
        int ScreenDepth, TextureDepth;
        uint32_t Red, Green, Blue, Alpha;  // the texture's format
        int R, G, B;
        // The screen colour narrowed or widened channel by channel, alpha opaque, spare bits set.
        uint32_t Want;
    } cases[] = {{"16-bit texture on a 32-bit screen", 32, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 255, 128, 64, 0xFE08},
                 {"32-bit texture on a 16-bit screen", 16, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 255, 255, 255,
                  0xFFF8FCF8u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartWithWorkSurfaces(c.ScreenDepth);
        ASSERT_EQ(SetCreateGraphColorBitDepth(c.TextureDepth), 0);
        const HandleValue handle = CreateBlankGraph(16, 16, 0);
        ASSERT_NE(handle, -1);
        graphs_.push_back(handle);
        const Surface3DData* piece = GetSurface3DData(GetGraphData(handle)->Pieces[0]);
        const FakeSurfaceMemory* m = FakeSurfacePixels(GetSurfaceData(piece->SurfaceDataHandle)->Surface);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->bytes, c.TextureDepth / 8);
        const ColorData* format = GetSurfaceDataColorData(GetSurfaceData(piece->SurfaceDataHandle));
        ASSERT_EQ(format->RM, c.Red);
        ASSERT_EQ(format->GM, c.Green);
        ASSERT_EQ(format->BM, c.Blue);
        ASSERT_EQ(format->AM, c.Alpha);
        ASSERT_EQ(SetDrawTarget(handle), 0);
        const uint32_t colour = GetColorValue(c.R, c.G, c.B);
        EXPECT_EQ(FillBox(2, 3, 10, 7, colour), 0);
        EXPECT_EQ(DrawCircleShape(12, 11, 2, colour, 1), 0);
        // A picture in the screen's format (as text composed in a font's draw surface arrives) is
        // converted, not copied as it is.
        const HandleValue picture = CreateBlankGraph(4, 4, 1);
        graphs_.push_back(picture);
        FakeSurfaceMemory* p = FakeSurfacePixels(
            GetSurfaceData(GetSurface2D(GetGraphData(picture)->Pieces[0])->SurfaceDataHandle)->Surface);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 16; ++i) MemCopy(p->pixels.data() + i * p->bytes, &colour, p->bytes);
        EXPECT_EQ(G_2D_DrawImage(12, 0, GetGraphData(picture), 0), 0);
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            MemCopy(&v, m->pixels.data() + (y * m->width + x) * m->bytes, m->bytes);
            return v;
        };
        const uint32_t untouched = m->bytes == 2 ? 0xCDCDu : 0xCDCDCDCDu;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool inBox = (x >= 2 && x < 10 && y >= 3 && y < 7) || (x >= 12 && y < 4);
                if (inBox) { EXPECT_EQ(at(x, y), c.Want) << x << "," << y; }
                if (!inBox && (y < 8 || x < 9 || x > 15)) { EXPECT_EQ(at(x, y), untouched) << x << "," << y; }
            }
        }
        EXPECT_EQ(at(12, 11), c.Want);
        EXPECT_EQ(at(10, 9), untouched);  // inside the circle's rectangle, outside the circle
        RestartGraphs();
    }
}

// A cleared texture holds transparent black. Black drawn into it (boxes, outlines, circles, a
// picture) leaves the pixels black in the software format, yet they must turn opaque in the
// texture's own; pixels the draw does not reach stay transparent.
TEST_F(Draw2DTest, BlackDrawnOnATransparentTextureBecomesOpaque) {
    const struct {
        const char* Name;
        int ScreenDepth, TextureDepth;
    } cases[] = {{"16-bit texture on a 32-bit screen", 32, 16}, {"32-bit texture on a 16-bit screen", 16, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartWithWorkSurfaces(c.ScreenDepth);
        const HandleValue picture = CreateBlankGraph(4, 4, 1);
        graphs_.push_back(picture);
        FakeSurfaceMemory* p = FakeSurfacePixels(
            GetSurfaceData(GetSurface2D(GetGraphData(picture)->Pieces[0])->SurfaceDataHandle)->Surface);
        ASSERT_NE(p, nullptr);
        MemFill(p->pixels.data(), 0, p->pixels.size());
        ASSERT_EQ(SetCreateGraphColorBitDepth(c.TextureDepth), 0);
        const HandleValue handle = CreateBlankGraph(16, 16, 0);
        ASSERT_NE(handle, -1);
        graphs_.push_back(handle);
        const Surface3DData* piece = GetSurface3DData(GetGraphData(handle)->Pieces[0]);
        FakeSurfaceMemory* m = FakeSurfacePixels(GetSurfaceData(piece->SurfaceDataHandle)->Surface);
        ASSERT_NE(m, nullptr);
        const uint32_t opaque = GetSurfaceDataColorData(GetSurfaceData(piece->SurfaceDataHandle))->AM;
        ASSERT_NE(opaque, 0u);
        MemFill(m->pixels.data(), 0, m->pixels.size());
        ASSERT_EQ(SetDrawTarget(handle), 0);
        const uint32_t black = GetColorValue(0, 0, 0);
        EXPECT_EQ(FillBox(1, 1, 4, 4, black), 0);
        EXPECT_EQ(FrameBox(6, 1, 10, 5, black), 0);
        EXPECT_EQ(DrawCircleShape(4, 11, 2, black, 0), 0);
        EXPECT_EQ(G_2D_DrawImage(11, 11, GetGraphData(picture), 0), 0);
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            MemCopy(&v, m->pixels.data() + (y * m->width + x) * m->bytes, m->bytes);
            return v;
        };
        const struct {
            int X, Y;
            bool Drawn;
        } pixels[] = {{1, 1, true},  {3, 3, true},   {6, 1, true},   {9, 4, true},   {7, 2, false}, {4, 9, true},
                      {2, 11, true}, {4, 11, false}, {11, 11, true}, {14, 14, true}, {10, 10, false}, {0, 0, false}};
        for (const auto& px : pixels) EXPECT_EQ(at(px.X, px.Y), px.Drawn ? opaque : 0u) << px.X << "," << px.Y;
        RestartGraphs();
    }
}

// The work surfaces are as large as the screen. A picture wider or taller than the screen, read
// whole by a turned or triangular draw, and a target graph larger than the screen still draw what
// the software screen draws on an RGB555 screen: the rectangles go through the work surfaces in
// pieces that fit. Values without the top bit go through RGB565 and back unchanged, so the kernels
// on the raw values are the reference.
TEST_F(Draw2DTest, PicturesAndTargetsLargerThanTheScreenDrawOnAConvertedScreen) {
    StartScreen(false);
    ScreenState& s = g_ScreenState;
    s.ColorKind = 1;
    SetColorDataFromMasks(&s.ScreenColorData, 16, 0x7C00, 0x3E0, 0x1F, 0);
    auto clearTopBit = [](uint8_t* pixels, int pitch, int width, int height) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) pixels[y * pitch + x * 2 + 1] &= 0x7F;
        }
    };
    GraphData* source = MakeSource(100, 70, 2);
    clearTopBit(FakeSurfacePixels(GetSurfaceData(GetSurface2D(source->Pieces[0])->SurfaceDataHandle)->Surface)
                    ->pixels.data(),
                200, 100, 70);
    Image reference(100, 70, 2);
    clearTopBit(reference.m.Pixels, MemImgPitch(&reference.m), 100, 70);
    const struct {
        const char* Name;
        std::function<int()> Draw;
        std::function<void(MEMIMG*)> Kernel;
    } pictures[] = {
        {"rotated", [&] { return G_2D_DrawImageRotated(32.0f, 24.0f, 0.5, 0.4, source, 0, 0); },
         [&](MEMIMG* d) { RotateBlitMemImg(d, &reference.m, 32, 24, 0.4f, 0.5f, 0, 0, nullptr); }},
        {"quad", [&] { return G_2D_DrawImageQuad(2, 3, 60, 5, 4, 44, 58, 40, source, 0); },
         [&](MEMIMG* d) {
             const TriangleVertex a{2, 3, 0, 0}, b{60, 5, 100, 0}, e{4, 44, 0, 70}, f{58, 40, 100, 70};
             const TriangleVertex t1[3] = {a, b, e}, t2[3] = {b, e, f};
             RasterTriangleMemImg(d, &reference.m, t1, 0, nullptr, 0);
             RasterTriangleMemImg(d, &reference.m, t2, 0, nullptr, 0);
         }},
        {"vertex list", [&] {
             const ImageVertex v[3] = {{1, 1, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {62, 4, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                       {20, 46, 0.5f, 1, 0xFFFFFFFFu, 0.3f, 1}};
             return G_2D_DrawVertexList(v, 1, source, 0, 1, 0);
         },
         [&](MEMIMG* d) {
             const ImageVertex v[3] = {{1, 1, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {62, 4, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                       {20, 46, 0.5f, 1, 0xFFFFFFFFu, 0.3f, 1}};
             RasterPolygonMemImg(d, nullptr, &reference.m, v, 0, nullptr, 0, 0, 0, 1);
         }},
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.Name);
        FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
        clearTopBit(BackPixels(), BackPitch(), kW, kH);
        std::unique_ptr<Image> expected = CopyOfBack();
        EXPECT_EQ(c.Draw(), 0);
        c.Kernel(&expected->m);
        EXPECT_EQ(DifferenceFrom(expected->m), "");
        EXPECT_TRUE(g_Locks.empty());
    }

    // A target graph of 100 x 70 in video memory: lines are drawn in the converted work surface.
    GraphData* target = MakeSource(100, 70, 4, "target");
    FakeSurfaceMemory* t = FakeSurfacePixels(GetSurfaceData(GetSurface2D(target->Pieces[0])->SurfaceDataHandle)->Surface);
    clearTopBit(t->pixels.data(), 200, 100, 70);
    Image targetReference(100, 70, 4);
    clearTopBit(targetReference.m.Pixels, MemImgPitch(&targetReference.m), 100, 70);
    ASSERT_EQ(SetDrawTarget(target->Handle), 0);
    const LineSegment lines[2] = {{0, 0, 99, 69, 0x1234, 255}, {99, 2, 3, 66, 0x4321, 255}};
    EXPECT_EQ(G_2D_DrawLines(lines, 2), 0);
    DrawLinesMemImg(&targetReference.m, lines, 2);
    EXPECT_TRUE(g_Locks.empty());
    for (int y = 0; y < 70; ++y) {
        ASSERT_EQ(MemCompare(t->pixels.data() + y * 200, targetReference.m.Pixels + y * MemImgPitch(&targetReference.m),
                             200),
                  0)
            << "row " << y;
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

// A derived graph as the target on the software screen: drawing lands at its position inside the
// parent's image, and clearing clears only its part.
TEST_F(Draw2DTest, DrawingIntoADerivedSoftwareGraphLandsAtItsPosition) {
    StartScreen(true);
    GraphData* parent = MakeSource(40, 30, 2);
    const HandleValue derived = DeriveGraph(10, 8, 20, 16, parent->Handle);
    graphs_.push_back(derived);
    ASSERT_EQ(SetDrawTarget(derived), 0);
    MEMIMG& image = GetSurfaceData(GetSurface2D(parent->Pieces[0])->SurfaceDataHandle)->Image;
    Image expected(40, 30, 2);
    EXPECT_EQ(G_2D_FillBox(-3, 2, 5, 40, kColour), 0);
    const RECT inside{10, 10, 15, 24};
    FillMemImg(&expected.m, &inside, kColour);  // cut to the derived graph's 20 x 16
    EXPECT_EQ(MemCompare(image.Pixels, expected.m.Pixels, static_cast<size_t>(MemImgPitch(&image)) * 30), 0);
    g_GraphicsSystemLink.BackgroundColor = []() -> uint32_t { return 0x00FF00; };
    EXPECT_EQ(G_2D_ClearDrawTarget(), 0);
    const RECT own{10, 8, 30, 24};
    FillMemImg(&expected.m, &own, 0x07E0);
    EXPECT_EQ(MemCompare(image.Pixels, expected.m.Pixels, static_cast<size_t>(MemImgPitch(&image)) * 30), 0);
}

// A derived graph shares the image and the Z image of the graph it comes from: clearing it as the
// target clears colour and depth only in its own rectangle, on the software screen and for a software
// image in DirectDraw. Also at the parent's origin, where only its size tells it from the parent, and
// at the far corner.
TEST_F(Draw2DTest, ClearingADerivedTargetClearsOnlyItsPlace) {
    const RECT places[] = {{10, 8, 30, 24}, {0, 0, 20, 16}, {39, 29, 40, 30}};
    for (const bool software : {true, false}) {
        for (const RECT& place : places) {
            SCOPED_TRACE(std::string(software ? "software screen" : "software image in DirectDraw") + " at " +
                         Text(place));
            StartScreen(software);
            SetCreateGraphDrawValid(1);
            SetCreateGraphSystemMem(1);
            const HandleValue parent = CreateBlankGraph(40, 30, 1);
            SetCreateGraphSystemMem(0);
            SetCreateGraphDrawValid(0);
            graphs_.push_back(parent);
            const HandleValue data = GetSurface2D(GetGraphData(parent)->Pieces[0])->SurfaceDataHandle;
            ASSERT_EQ(SetSurfaceDataZBuffer(data, 1), 0);
            MEMIMG& z = GetSurfaceData(data)->ZImage;
            MEMIMG& image = GetSurfaceData(data)->Image;
            ASSERT_TRUE(IsValidMemImg(&z));
            ASSERT_EQ(MemImgPixelByte(&image), 2);
            FillMemImg(&z, nullptr, 0x1234);
            FillMemImg(&image, nullptr, 0x5678);
            const HandleValue derived = DeriveGraph(place.left, place.top, place.right - place.left,
                                                    place.bottom - place.top, parent);
            graphs_.push_back(derived);
            ASSERT_EQ(SetDrawTarget(derived), 0);
            EXPECT_EQ(ClearDrawTarget(), 0);
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    uint16_t depth = 0, colour = 0;
                    MemCopy(&depth, z.Pixels + y * MemImgPitch(&z) + x * 2, 2);
                    MemCopy(&colour, image.Pixels + y * MemImgPitch(&image) + x * 2, 2);
                    const bool own = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
                    ASSERT_EQ(depth, own ? 0xFFFF : 0x1234) << x << "," << y;
                    // The background is black.
                    ASSERT_EQ(colour, own ? 0x0000 : 0x5678) << x << "," << y;
                }
            }
            RestartGraphs();
        }
    }
}

// A blend graph derived from another weights the drawing with its own part of the shared image: the
// result equals that of a blend graph of its own holding the same pixels, on the software screen and
// on a locked surface (the blend graph a software image in system memory there).
TEST_F(Draw2DTest, ADerivedBlendGraphIsReadAtItsPlace) {
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software screen" : "locked surface");
        StartScreen(software);
        SetCreateGraphSystemMem(1);
        GraphData* parent = MakeSource(40, 30, 3, "blend parent");
        GraphData* own = MakeSource(20, 16, 4, "blend copy");
        SetCreateGraphSystemMem(0);
        GraphData* picture = MakeSource(20, 16, 5);
        MEMIMG& shared = GetSurfaceData(GetSurface2D(parent->Pieces[0])->SurfaceDataHandle)->Image;
        MEMIMG& copy = GetSurfaceData(GetSurface2D(own->Pieces[0])->SurfaceDataHandle)->Image;
        for (int y = 0; y < 16; ++y) {
            MemCopy(copy.Pixels + y * MemImgPitch(&copy), shared.Pixels + (8 + y) * MemImgPitch(&shared) + 10 * 2, 20 * 2);
        }
        const HandleValue derived = DeriveGraph(10, 8, 20, 16, parent->Handle);
        graphs_.push_back(derived);
        auto drawWith = [&](HandleValue blend) {
            FillPattern(BackPixels(), BackPitch(), kW, kH, 1);
            EXPECT_EQ(SetBlendGraph(blend, 128, 64), 0);
            EXPECT_EQ(DrawImage(5, 6, picture->Handle, 0), 0);
            EXPECT_EQ(SetBlendGraph(-1, 0, 0), 0);
            return CopyOfBack();
        };
        auto expected = drawWith(own->Handle);
        // The parent read from its origin gives another picture: the comparison below can tell.
        drawWith(parent->Handle);
        EXPECT_NE(DifferenceFrom(expected->m), "");
        drawWith(derived);
        EXPECT_EQ(DifferenceFrom(expected->m), "");
        expected.reset();
        RestartGraphs();
    }
}

TEST_F(Draw2DTest, AFrameBoxIsTheOutlineOfItsRectangle) {
    StartScreen(true);
    MemFill(BackPixels(), 0, static_cast<size_t>(BackPitch()) * kH);
    EXPECT_EQ(G_2D_FrameBox(0, 0, 10, 5, kColour), 0);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 11; ++x) {
            uint16_t got = 0;
            MemCopy(&got, BackPixels() + y * BackPitch() + x * 2, 2);
            const bool edge = x < 10 && y < 5 && (x == 0 || x == 9 || y == 0 || y == 4);
            EXPECT_EQ(got, edge ? kColour : 0) << x << "," << y;
        }
    }
}

TEST_F(Draw2DTest, ClearingAScreenTargetFillsColourAndDepth) {
    StartScreen(false);
    void* z = nullptr;
    g_DisplayDriver.CreateSurface(nullptr, SURFACE_ZBUFFER16, kW, kH, &z);
    g_ScreenState.ZBufferSurface = z;
    g_GraphicsSystemLink.BackgroundColor = []() -> uint32_t { return 0xFF0000; };
    const int before = CountCalls("ColorFill f800");
    EXPECT_EQ(G_2D_ClearDrawTarget(), 0);
    EXPECT_EQ(CountCalls("ColorFill f800") - before, 1);
    EXPECT_EQ(CountCalls("DepthFill ffff"), 1);
}


// On the front screen of a window the 2D backend draws at the client area's place in the primary
// surface; a vertex list lands there once, where a box at the same corners lands.
TEST_F(Draw2DTest, AVertexListOnTheFrontScreenOfAWindowLandsWhereABoxLands) {
    StartScreen(false);
    ScreenState& s = g_ScreenState;
    g_DisplayDriver.CreateSurface(nullptr, SURFACE_PLAIN_SYSTEM, 2 * kW, 2 * kH, &s.PrimarySurface);
    ASSERT_EQ(SetUse3D(0), 0);
    ASSERT_EQ(SetDrawTarget(-4), 0);
    ASSERT_EQ(s.TargetSurface, s.PrimarySurface);
    g_DrawState.FrontOffset = RECT{20, 10, 20 + kW, 10 + kH};
    FakeSurfaceMemory* m = FakeSurfacePixels(s.PrimarySurface);
    auto drawnRect = [&](const std::function<int()>& draw) {
        MemFill(m->pixels.data(), 0, m->pixels.size());
        EXPECT_EQ(draw(), 0);
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < m->height; ++y) {
            for (int x = 0; x < m->width; ++x) {
                uint16_t p = 0;
                MemCopy(&p, m->pixels.data() + (y * m->width + x) * 2, 2);
                if (p == 0) continue;
                r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                         std::max<LONG>(r.bottom, y + 1)};
            }
        }
        return Text(r);
    };
    const DrawVertex corner[4] = {{2, 2, 0, 0, 255, 255, 255, 255}, {9, 2, 0, 0, 255, 255, 255, 255},
                                  {2, 9, 0, 0, 255, 255, 255, 255}, {9, 9, 0, 0, 255, 255, 255, 255}};
    const DrawVertex list[6] = {corner[0], corner[1], corner[2], corner[1], corner[2], corner[3]};
    EXPECT_EQ(drawnRect([] { return FillBox(2, 2, 9, 9, 0xFFFF); }), Text(RECT{22, 12, 29, 19}));
    EXPECT_EQ(drawnRect([&] { return DrawVertexList(list, 6, VERTEX_LIST, kNoTextureGraph, 0); }),
              Text(RECT{22, 12, 29, 19}));
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

}  // namespace

// A BltFast the driver refuses (a lost surface, say) drew nothing: the draw answers -1, also through
// the stretched draw at the picture's own size; a draw with nothing visible asks the driver nothing.
TEST_F(Draw2DTest, ACopyTheDriverRefusesFails) {
    StartScreen(false);
    GraphData* g = MakeSource(16, 12, 2);
    static long (*real)(void*, int, int, void*, const RECT*, int);
    real = g_DisplayDriver.BltFast;
    g_DisplayDriver.BltFast = [](void*, int, int, void*, const RECT*, int) -> long { return -5; };
    EXPECT_EQ(G_2D_DrawImage(5, 7, g, 1), -1);
    EXPECT_EQ(G_2D_DrawImage(5, 7, g, 0), -1);
    EXPECT_EQ(G_2D_DrawImageStretched(5, 7, 21, 19, g, 0), -1);
    EXPECT_EQ(G_2D_DrawImage(-16, 7, g, 0), 0);  // nothing visible
    g_DisplayDriver.BltFast = real;
    EXPECT_EQ(G_2D_DrawImage(5, 7, g, 0), 0);
}
