// The 2D backend under Wine: pictures, shapes and vertex lists drawn from a surface graph into the
// back screen, compared exactly with the kernels called on a copy of it under the caller's draw
// area, which is what the software screen draws. Built twice: on real DirectDraw surfaces, where
// the back surface is locked (directly, or through the work surfaces when blending) around what the
// kernel draws, and must lose none of it; and with software rendering (DRAW2D_SOFTWARE), where the
// kernels draw straight into the software images.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/strutil.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_draw.h"
#include "graphics/graphs/surface2d.h"
#include "softrender/blit_kernel.h"
#include "softrender/circle_kernel.h"
#include "softrender/polygon_kernel.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"
#include "softrender/triangle_kernel.h"
#include "wine_screen.h"

#ifndef DRAW2D_SOFTWARE
#define DRAW2D_SOFTWARE 0
#endif

namespace {

constexpr bool kLocked = DRAW2D_SOFTWARE == 0;

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(DRAW2D_SOFTWARE), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

constexpr int kW = 96, kH = 72;  // the part of the back screen that is looked at

// Pixel codes as the library composes them: the bits of no channel set.
uint32_t Pattern(int x, int y, int seed, const ColorData* format) {
    const uint32_t channels = format->RM | format->GM | format->BM;
    if ((x + 2 * y + seed) % 9 == 0) return format->NM;  // black, the transparent colour of new graphs
    return (((static_cast<uint32_t>(x * 7919 + y * 104729 + seed * 31337) * 2654435761u) >> 5 | 1) & channels) |
           format->NM;
}

// Copies the top-left w x h pixels between a picture (a surface, locked for it, or a software
// image) and a software image of the software format, either way; fill (when given) first writes
// the software image.
bool TransferPixels(void* surface, MEMIMG* picture, MEMIMG* image, int w, int h, bool toPicture,
                    const std::function<uint32_t(int, int)>& fill = nullptr) {
    const RECT r{0, 0, w, h};
    void* pixels = nullptr;
    int pitch = 0;
    if (surface != nullptr) {
        if (g_DisplayDriver.LockRect(surface, &r, 0, &pixels, &pitch) != 0) return false;
    } else {
        pixels = picture->Pixels;
        pitch = MemImgPitch(picture);
    }
    const int bytes = MemImgPixelByte(image);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + y * pitch;
        uint8_t* mine = image->Pixels + y * MemImgPitch(image);
        if (fill) {
            for (int x = 0; x < w; ++x) {
                const uint32_t v = fill(x, y);
                MemCopy(mine + x * bytes, &v, bytes);
            }
        }
        if (toPicture) {
            MemCopy(row, mine, w * bytes);
        } else {
            MemCopy(mine, row, w * bytes);
        }
    }
    if (surface != nullptr) g_DisplayDriver.UnlockRect(surface, &r);
    return true;
}

struct WineCase {
    std::string Name;
    int BlendMode, BlendParam;
    uint32_t Bright;
    std::function<int(GraphData*)> Draw;
    std::function<void(MEMIMG*, const MEMIMG*)> Kernels;
};

TEST(Draw2DUnderWine, OperationsOnTheBackScreenMatchTheirKernels) {
    ScreenState& s = g_ScreenState;
    ASSERT_EQ(IsSoftwareScreenInEffect(), kLocked ? 0 : 1);
    ASSERT_TRUE(s.ColorKind == 0 || s.ColorKind == 2) << "the kernels' own formats on this screen";
    ASSERT_EQ(SetDrawTarget(-2), 0);
    // Software images keep a format of their own, which need not follow the screen depth.
    const int format = kLocked ? SoftwareMemImgFormat() : s.BackImage->Body->MemImgFormat;
    const ColorData* cd = GetMemImgColorData(format, 0, 0);
    const uint32_t channels = cd->RM | cd->GM | cd->BM;
    const uint32_t colour = GetColorValue(250, 40, 200);
    void* back = kLocked ? s.BackSurface : nullptr;

    const HandleValue handle = CreateBlankGraph(16, 12, 1);
    GraphData* graph = GetGraphData(handle);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->Flags.TextureFlag, 0);
    SurfaceData* data = GetSurfaceData(GetSurface2D(graph->Pieces[0])->SurfaceDataHandle);
    ASSERT_EQ(data->Surface != nullptr, kLocked);
    MEMIMG source{};
    ASSERT_EQ(CreateMemImg(&source, 16, 12, -1, GetColorCode(cd, 0, 0, 0, 255), format, 0, 0, 0, nullptr), 0);
    ASSERT_TRUE(TransferPixels(data->Surface, &data->Image, &source, 16, 12, true,
                                [&](int x, int y) { return Pattern(x, y, 2, cd); }));

    ImageVertex v[3] = {{5, 60, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {50, 3, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0},
                        {90, 70, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    std::vector<WineCase> cases = {
        {"image, alpha", 1, 128, 0xFFFFFF, [](GraphData* g) { return G_2D_DrawImage(40, 30, g, 1); },
         [](MEMIMG* d, const MEMIMG* src) { BlitMemImg(d, src, 40, 30, 1, nullptr); }},
        {"stretched, mirrored, tinted", 0, 0, 0x80C0FF,
         [](GraphData* g) { return G_2D_DrawImageStretched(70, 50, 10, 5, g, 1); },
         [](MEMIMG* d, const MEMIMG* src) {
             const RECT r{70, 50, 10, 5};
             StretchBlitMemImg(d, src, &r, 1, nullptr);
         }},
        {"box, adding", 2, 200, 0xFFFFFF, [&](GraphData*) { return G_2D_FillBox(20, 10, 60, 40, colour); },
         [&](MEMIMG* d, const MEMIMG*) {
             const RECT r{20, 10, 60, 40};
             FillRectMemImg(d, &r, colour);
         }},
        {"circle", 0, 0, 0xFFFFFF, [&](GraphData*) { return G_2D_DrawCircle(48, 36, 20, colour, 0); },
         [&](MEMIMG* d, const MEMIMG*) { RasterCircleMemImg(d, 48, 36, 20, colour, 0); }},
        {"vertex list", 1, 160, 0xFFFFFF, [&](GraphData* g) { return G_2D_DrawVertexList(v, 1, g, 0, 0, 0); },
         [&](MEMIMG* d, const MEMIMG* src) {
             if (kLocked) {
                 RasterPolygonMemImg(d, nullptr, src, v, 0, nullptr, 1, 1, 0, 1);
             } else {
                 RasterPolygonMemImg(d, nullptr, src, v, 0, nullptr, g_DrawState.ZWrite, 1, 1, 0);
             }
         }},
    };
    // Random turned pictures, triangles and quads reaching over the edges of the part looked at: the
    // locked path loses none of the pixels that the kernels draw past their truncated corners.
    uint32_t seed = 2024;
    auto dice = [&seed](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int i = 0; i < 90; ++i) {
        const int mode = dice(0, 2) == 2 ? 1 : 0, transparent = dice(0, 1);
        char name[128];
        if (i % 3 == 0) {
            const int x = dice(-10, kW + 10), y = dice(-10, kH + 10), turn = dice(0, 1);
            const double scale = dice(30, 300) / 100.0, angle = dice(-700, 700) / 100.0;
            std::snprintf(name, sizeof(name), "rotated %d,%d scale %g angle %g turn %d", x, y, scale, angle, turn);
            cases.push_back({name, mode, 128, 0xFFFFFF,
                             [=](GraphData* g) {
                                 return G_2D_DrawImageRotated(static_cast<float>(x), static_cast<float>(y), scale, angle, g,
                                                              transparent, turn);
                             },
                             [=](MEMIMG* d, const MEMIMG* src) {
                                 RotateBlitMemImg(d, src, x, y, static_cast<float>(angle), static_cast<float>(scale),
                                                  transparent, turn, nullptr);
                             }});
        } else {
            TriangleVertex c[4];
            for (int k = 0; k < 4; ++k) c[k] = {dice(-10, kW + 10), dice(-10, kH + 10), k % 2 * 16, k / 2 * 12};
            const bool quad = i % 3 == 1;
            std::snprintf(name, sizeof(name), "%s %d,%d %d,%d %d,%d %d,%d", quad ? "quad" : "triangle", c[0].x, c[0].y,
                          c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
            cases.push_back({name, mode, 128, 0xFFFFFF,
                             [=](GraphData* g) {
                                 if (!quad) return G_2D_DrawTriangle(c, g, transparent, 0);
                                 return G_2D_DrawImageQuad(static_cast<float>(c[0].x), static_cast<float>(c[0].y),
                                                           static_cast<float>(c[1].x), static_cast<float>(c[1].y),
                                                           static_cast<float>(c[2].x), static_cast<float>(c[2].y),
                                                           static_cast<float>(c[3].x), static_cast<float>(c[3].y), g,
                                                           transparent);
                             },
                             [=](MEMIMG* d, const MEMIMG* src) {
                                 if (!quad) return RasterTriangleMemImg(d, src, c, transparent, nullptr, 0);
                                 const QuadCorners q = {{{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}}};
                                 RasterQuadMemImg(d, src, &q, transparent, nullptr);
                             }});
        }
    }
    for (const WineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MEMIMG expected{}, got{};
        ASSERT_EQ(CreateMemImg(&expected, kW, kH, -1, 0, format, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(CreateMemImg(&got, kW, kH, -1, 0, format, 0, 0, 0, nullptr), 0);
        ASSERT_TRUE(TransferPixels(back, s.BackImage, &expected, kW, kH, true,
                                    [&](int x, int y) { return Pattern(x, y, 1, cd); }));
        SetBlendMode(c.BlendMode, c.BlendParam);
        SetDrawBrightPacked(c.Bright);
        const int drawn = c.Draw(graph);
        EXPECT_TRUE(drawn == 0 || drawn == -1);  // -1: nothing of it inside the draw area
        c.Kernels(&expected, &source);
        SetBlendMode(0, 0);
        SetDrawBrightPacked(0xFFFFFF);
        ASSERT_TRUE(TransferPixels(back, s.BackImage, &got, kW, kH, false));
        int differences = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint32_t a = 0, b = 0;
                MemCopy(&a, expected.Pixels + y * MemImgPitch(&expected) + x * MemImgPixelByte(&expected),
                        MemImgPixelByte(&expected));
                MemCopy(&b, got.Pixels + y * MemImgPitch(&got) + x * MemImgPixelByte(&got), MemImgPixelByte(&got));
                if ((a & channels) != (b & channels) && differences++ == 0) {
                    ADD_FAILURE() << "first difference at " << x << "," << y << ": " << a << " expected, " << b;
                }
            }
        }
        EXPECT_EQ(differences, 0);
        ReleaseMemImg(&expected);
        ReleaseMemImg(&got);
    }
    ReleaseMemImg(&source);
    ReleaseGraph(handle, 0);
}

}  // namespace
