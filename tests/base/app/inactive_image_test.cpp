// The inactive picture on the fake display: on the software screen what the window is given and the
// back screen afterwards, pixel by pixel, for pictures of the screen's size and of other sizes; the
// draw settings and flags around it; and on the DirectDraw screen a copy of the back screen that
// cannot be made or cannot be drawn back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/app/winextras.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "graph_fixture.h"
#include "graphics/d3d/d3d_driver.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics_fakes.h"
#include "image_test_files.h"
#include "softrender/memimg.h"

namespace {

constexpr int kW = 640, kH = 480;

// A colour of its own for every picture pixel up to 4096 x 4096.
uint32_t PictureColour(int x, int y) {
    return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) | (y >> 8) << 4));
}
uint32_t BackColour(int x, int y) {
    return (0x00800000u ^ (static_cast<uint32_t>(x) * 2654435761u + static_cast<uint32_t>(y) * 40503u)) & 0xFFFFFF;
}

// A bottom-up 24-bit BMP of PictureColour.
Bytes PictureFile(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    Bytes data(static_cast<size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &data[static_cast<size_t>(height - 1 - y) * rowBytes];
        for (int x = 0; x < width; ++x) {
            const uint32_t c = PictureColour(x, y);
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return MakeBmp(width, height, 24, 0, {}, data);
}

// The picture column or row that screen column or row p shows: the stretched kernel's nearest-pixel
// rule, one picture pixel covering (screen size x 65536) / picture size in 16.16.
int SourceIndex(int p, int screen, int picture) {
    const uint32_t step = static_cast<uint32_t>(screen) * 65536u / static_cast<uint32_t>(picture);
    return static_cast<int>(static_cast<uint32_t>(p) * 65536u / step);
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

uint32_t Pixel32(const void* pixels, int pitch, int x, int y) {
    return static_cast<const uint32_t*>(pixels)[y * (pitch / 4) + x];
}

// What one present gives the window, and the settings in force at that moment.
struct Presented {
    int count = 0;
    RECT dst{}, src{};
    std::vector<uint32_t> pixels;
    int runWhileInactive = -1, filterMode = -1, waitVSync = -1, target = 0, blendMode = -1;
    uint32_t bright = 0;
    RECT area{};
};
Presented g_Presented;

int RecordPresent(void*, const DibPicture* picture, const RECT* dst, const RECT* src) {
    Presented& p = g_Presented;
    ++p.count;
    p.dst = *dst;
    p.src = *src;
    const auto* from = static_cast<const uint32_t*>(picture->Pixels);
    p.pixels.assign(from, from + static_cast<size_t>(picture->Width) * picture->Height);
    p.runWhileInactive = g_SystemState.RunWhileInactiveFlag;
    p.filterMode = GetDrawFilterMode();
    p.waitVSync = GetWaitVSync();
    p.target = GetDrawTarget();
    p.blendMode = g_DrawState.BlendMode;
    p.bright = g_DrawState.DrawBright;
    GetDrawArea(&p.area);
    return 1;
}

class InactiveImageTest : public GraphTest {
protected:
    void TearDown() override {
        DisposeInactiveImage();
        ReleaseMainSurfaces();
        g_SystemState.RunWhileInactiveFlag = 0;
        g_SystemState.EndState = 0;
        g_Presented = Presented();
        GraphTest::TearDown();
    }
    // The 32-bit software screen with its screen images and the back image filled with BackColour.
    void StartSoftwareScreen() {
        StartGraphs(1, 32);
        ASSERT_EQ(CreateMainSurfaces(), 0);
        MEMIMG* back = g_ScreenState.BackImage;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = BackColour(x, y);
                MemCopy(back->Pixels + y * MemImgPitch(back) + x * 4, &v, 4);
            }
        }
        g_DisplayDriver.PresentDib = RecordPresent;
    }
    static void SetPicture(int width, int height) {
        const Bytes file = PictureFile(width, height);
        ASSERT_EQ(SetInactiveImage(nullptr, file.data(), static_cast<int>(file.size())), 0);
        ASSERT_EQ(IsValidGraphHandle(g_SystemState.InactiveImageGraph), 1);
    }
    // "" when the back image still holds BackColour everywhere, else the first pixel that differs.
    static std::string BackScreenChange() {
        const MEMIMG* back = g_ScreenState.BackImage;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = Pixel32(back->Pixels, MemImgPitch(back), x, y) & 0xFFFFFF;
                if (v != BackColour(x, y)) return "back (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        return "";
    }
};

TEST_F(InactiveImageTest, TheWindowShowsThePictureAndTheBackScreenComesBack) {
    StartSoftwareScreen();
    const struct {
        int width, height;
        bool releaseGraphFirst;  // a mode change or a restore released it: it is made again
    } cases[] = {{kW, kH, false}, {7, 5, false}, {kW, 240, false}, {800, 600, true}, {3, 2, true}};
    // The program's own settings, which the picture must neither use nor lose: a graph target of
    // another size with a clip area of its own, blending, a tint, no filtering, vertical-blank wait.
    const HandleValue target = CreateBlankGraph(100, 60, 1);
    ASSERT_NE(target, -1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetPicture(c.width, c.height);
        if (c.releaseGraphFirst) {
            ASSERT_EQ(ReleaseGraph(g_SystemState.InactiveImageGraph, 0), 0);
        }
        ASSERT_EQ(SetDrawTarget(target), 0);
        ASSERT_EQ(SetDrawClipArea(10, 20, 30, 40), 0);
        ASSERT_EQ(SetBlendMode(1, 128), 0);
        ASSERT_EQ(SetDrawBrightness(200, 100, 50), 0);
        ASSERT_EQ(SetDrawFilterMode(0), 0);
        ASSERT_EQ(SetWaitVSync(1), 0);
        g_Presented = Presented();

        ASSERT_EQ(DrawInactiveImage(nullptr), 0);

        const Presented& p = g_Presented;
        ASSERT_EQ(p.count, 1);
        EXPECT_EQ(p.runWhileInactive, 1);
        EXPECT_EQ(p.filterMode, 1);
        EXPECT_EQ(p.waitVSync, 0);
        EXPECT_EQ(p.target, -2);
        EXPECT_EQ(p.blendMode, 0);
        EXPECT_EQ(p.bright, 0xFFFFFFu);
        EXPECT_EQ(Text(p.area), "0,0,640,480");
        EXPECT_EQ(Text(p.src), "0,0,640,480");
        EXPECT_EQ(Text(p.dst), "0,0,640,480");  // the whole client area
        ASSERT_EQ(p.pixels.size(), static_cast<size_t>(kW) * kH);
        int wrong = 0;
        for (int y = 0; y < kH && wrong < 5; ++y) {
            for (int x = 0; x < kW && wrong < 5; ++x) {
                const uint32_t expected = PictureColour(SourceIndex(x, kW, c.width), SourceIndex(y, kH, c.height));
                const uint32_t got = p.pixels[static_cast<size_t>(y) * kW + x] & 0xFFFFFF;
                if (got != expected) {
                    ++wrong;
                    ADD_FAILURE() << "window (" << x << "," << y << ") " << std::hex << got << " != " << expected;
                }
            }
        }
        EXPECT_EQ(BackScreenChange(), "");
        EXPECT_EQ(IsValidGraphHandle(g_SystemState.InactiveImageGraph), 1);
        EXPECT_EQ(g_SystemState.RunWhileInactiveFlag, 0);
        EXPECT_EQ(GetDrawTarget(), target);
        RECT area{};
        GetDrawArea(&area);
        EXPECT_EQ(Text(area), "10,20,30,40");
        EXPECT_EQ(g_DrawState.BlendMode, 1);
        EXPECT_EQ(g_DrawState.BlendParam, 128);
        EXPECT_EQ(g_DrawState.DrawBright, 0xC86432u);
        EXPECT_EQ(GetDrawFilterMode(), 0);
        EXPECT_EQ(GetWaitVSync(), 1);
        ASSERT_EQ(SetBlendMode(0, 0), 0);
        ASSERT_EQ(SetDrawBrightness(255, 255, 255), 0);
    }
    EXPECT_EQ(g_GraphManager.GraphCount, 2);  // the target and the picture: no copy left behind
}

// The window code applies the draw area again, as the program asked for it, after the window moved;
// showing the picture must leave that request as it was, not the area it was clamped or ordered to.
TEST_F(InactiveImageTest, TheDrawAreaTheProgramAskedForIsKept) {
    StartSoftwareScreen();
    SetPicture(7, 5);
    const HandleValue graph = CreateBlankGraph(100, 60, 1);
    ASSERT_NE(graph, -1);
    const struct {
        int target;
        RECT asked;
        const char* area;
    } cases[] = {{-2, {-5, -5, 10000, 10000}, "0,0,640,480"}, {graph, {30, 40, 10, 20}, "10,20,30,40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.asked));
        ASSERT_EQ(SetDrawTarget(c.target), 0);
        ASSERT_EQ(SetDrawClipArea(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom), 0);
        ASSERT_EQ(DrawInactiveImage(nullptr), 0);
        RECT area{};
        GetDrawArea(&area);
        EXPECT_EQ(Text(area), c.area);
        EXPECT_EQ(Text(g_SystemState.DrawAreaCopy), Text(c.asked));
    }
}

TEST_F(InactiveImageTest, WithoutAPictureOrWhileTheLibraryEndsNothingIsShown) {
    StartSoftwareScreen();
    EXPECT_EQ(DrawInactiveImage(nullptr), -1);
    SetPicture(7, 5);
    g_SystemState.EndState = 1;
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
    EXPECT_EQ(g_Presented.count, 0);
    g_SystemState.EndState = 0;
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
    EXPECT_EQ(g_Presented.count, 1);
    ASSERT_EQ(DisposeInactiveImage(), 0);
    EXPECT_EQ(DrawInactiveImage(nullptr), -1);
    EXPECT_EQ(g_Presented.count, 1);
    EXPECT_EQ(g_GraphManager.GraphCount, 0);
}

// A copy of the back screen that cannot be made: the picture would stay in the back screen, so it
// is not drawn, nothing is presented, and the settings and the flag come back.
TEST_F(InactiveImageTest, WithoutACopyOfTheBackScreenNothingIsDrawn) {
    StartGraphs(0, 32);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    SetPicture(7, 5);
    ASSERT_EQ(GetGraphData(g_SystemState.InactiveImageGraph)->Flags.TextureFlag, 1);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(SetBlendMode(2, 77), 0);
    static long (*realCreate)(void*, int, int, const PixelFormatDesc*, uint32_t, void**);
    realCreate = g_DisplayDriver.CreateTextureSurface;
    g_DisplayDriver.CreateTextureSurface = [](void*, int, int, const PixelFormatDesc*, uint32_t, void**) -> long {
        return -1;
    };
    // Creation settings of the program's own, which the copy neither takes nor loses.
    ASSERT_EQ(SetCreateGraphColorBitDepth(16), 0);
    ASSERT_EQ(SetCreateGraphAlphaCh(1), 0);
    ASSERT_EQ(SetCreateGraphAlphaTest(0), 0);
    ASSERT_EQ(SetCreateGraphDrawValid(1), 0);
    ASSERT_EQ(SetCreateGraphSystemMem(1), 0);
    ASSERT_EQ(SetCreateGraphNoManage(1), 0);
    g_DrawState.CreateDrawValidAlpha = 1;
    g_DrawState.CreateSingleChannel = 1;
    const DrawState program = g_DrawState;
    const int graphs = g_GraphManager.GraphCount;
    g_Fake.calls.clear();
    g_FakeD3D.draws.clear();
    EXPECT_EQ(DrawInactiveImage(nullptr), -1);
    g_DisplayDriver.CreateTextureSurface = realCreate;
    const DrawState& d = g_DrawState;
    EXPECT_EQ(d.CreateBitDepth, program.CreateBitDepth);
    EXPECT_EQ(d.CreateAlphaCh, program.CreateAlphaCh);
    EXPECT_EQ(d.CreateAlphaTest, program.CreateAlphaTest);
    EXPECT_EQ(d.CreateDrawValid, program.CreateDrawValid);
    EXPECT_EQ(d.CreateDrawValidAlpha, program.CreateDrawValidAlpha);
    EXPECT_EQ(d.CreateSystemMem, program.CreateSystemMem);
    EXPECT_EQ(d.CreateNoManage, program.CreateNoManage);
    EXPECT_EQ(d.CreateSingleChannel, program.CreateSingleChannel);
    EXPECT_EQ(d.Use3D, program.Use3D);
    EXPECT_EQ(g_FakeD3D.draws.size(), 0u);
    EXPECT_EQ(CountCalls("Blt back"), 0);
    EXPECT_EQ(CountCalls("BltFast back"), 0);
    EXPECT_EQ(g_GraphManager.GraphCount, graphs);
    EXPECT_EQ(g_SystemState.RunWhileInactiveFlag, 0);
    EXPECT_EQ(GetDrawTarget(), -2);
    EXPECT_EQ(g_DrawState.BlendMode, 2);
    EXPECT_EQ(g_DrawState.BlendParam, 77);
    EXPECT_EQ(GetDrawFilterMode(), 0);
    EXPECT_EQ(GetWaitVSync(), 1);
    // With the copy possible again the picture is drawn and shown once.
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
    EXPECT_GT(g_FakeD3D.draws.size(), 0u);
    EXPECT_EQ(CountCalls("Blt back"), 1);
}

// DirectDraw drawing without Direct3D (graphs in surfaces): a copy of the back screen whose Blt
// fails, as from a lost surface, is no copy. Nothing is drawn into the back screen, nothing shown.
TEST_F(InactiveImageTest, ACopyOfTheBackScreenThatFailsDrawsNothing) {
    StartGraphs(0, 32);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_EQ(SetUse3D(0), 0);
    SetPicture(7, 5);
    ASSERT_EQ(GetGraphData(g_SystemState.InactiveImageGraph)->Flags.TextureFlag, 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    const int graphs = g_GraphManager.GraphCount;
    auto drawnOrShown = [] {
        std::vector<std::string> out;
        for (const std::string& c : g_Fake.calls) {
            if (c.find("> back") != std::string::npos || c.find("> primary") != std::string::npos) out.push_back(c);
        }
        return out;
    };
    g_Fake.failing["Blt"] = kErrSurfaceLost;
    g_Fake.calls.clear();
    EXPECT_EQ(DrawInactiveImage(nullptr), -1);
    EXPECT_EQ(RecordedCalls("Blt back"), std::vector<std::string>{"Blt back(0,0,640,480) > other(0,0,640,480)"});
    EXPECT_EQ(drawnOrShown(), std::vector<std::string>{});
    EXPECT_EQ(g_GraphManager.GraphCount, graphs);
    EXPECT_EQ(g_SystemState.RunWhileInactiveFlag, 0);
    EXPECT_EQ(GetDrawTarget(), -2);
    // With the copy working the picture is shown and the copy drawn back.
    g_Fake.failing.clear();
    g_Fake.calls.clear();
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
    EXPECT_EQ(drawnOrShown().size(), 2u);
    EXPECT_EQ(CountCalls("Blt back(0,0,640,480) > primary"), 1);
}

// DirectDraw drawing without Direct3D: when the copy cannot be drawn back (the second BltFast into
// the back screen, after the picture's, fails as on a lost surface) the back screen holds the
// picture, and the call says so. The copy goes all the same and the settings come back.
TEST_F(InactiveImageTest, ACopyThatCannotBeDrawnBackFails) {
    StartGraphs(0, 32);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_EQ(SetUse3D(0), 0);
    SetPicture(kW, kH);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(SetBlendMode(2, 77), 0);
    const int graphs = g_GraphManager.GraphCount;
    static long (*realBltFast)(void*, int, int, void*, const RECT*, int);
    static int intoBack;
    realBltFast = g_DisplayDriver.BltFast;
    intoBack = 0;
    g_DisplayDriver.BltFast = [](void* dst, int x, int y, void* src, const RECT* sr, int flags) -> long {
        if (dst == g_ScreenState.BackSurface && ++intoBack == 2) return kErrSurfaceLost;
        return realBltFast(dst, x, y, src, sr, flags);
    };
    g_Fake.calls.clear();
    const int result = DrawInactiveImage(nullptr);
    g_DisplayDriver.BltFast = realBltFast;
    EXPECT_EQ(intoBack, 2);
    EXPECT_EQ(CountCalls("Blt back(0,0,640,480) > primary"), 1);  // the picture was shown
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_GraphManager.GraphCount, graphs);
    EXPECT_EQ(g_SystemState.RunWhileInactiveFlag, 0);
    EXPECT_EQ(GetDrawTarget(), -2);
    EXPECT_EQ(g_DrawState.BlendMode, 2);
    EXPECT_EQ(g_DrawState.BlendParam, 77);
    // Drawn back, the copy makes the call succeed.
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
}

// The camera the program set survives the picture, whose target selections install the default
// one: in the record, and on the Direct3D device where there is one.
Matrix4 g_DeviceTransforms[4];
TEST_F(InactiveImageTest, TheProgramsCameraIsKept) {
    for (const int software : {1, 0}) {
        SCOPED_TRACE(software ? "software screen" : "Direct3D");
        if (software) {
            StartSoftwareScreen();
        } else {
            StartGraphs(0, 32);
            ASSERT_EQ(CreateMainSurfaces(), 0);
        }
        g_D3DDriver.SetTransform = [](void*, int type, const Matrix4* m) -> long {
            if (type >= 1 && type <= 3) g_DeviceTransforms[type] = *m;
            return 0;
        };
        SetPicture(7, 5);
        // Four matrices of the program's own, none of them what a target selection installs.
        Matrix4 camera[4];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 16; ++j) camera[i].m[j / 4][j % 4] = static_cast<float>(i * 100 + j) + 0.5f;
        }
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(SetWorldMatrix(&camera[0], 0), 0);
        ASSERT_EQ(SetViewMatrix(&camera[1]), 0);
        ASSERT_EQ(SetProjectionMatrix(&camera[2]), 0);
        ASSERT_EQ(SetViewportMatrix(&camera[3]), 0);
        MemFill(g_DeviceTransforms, 0, sizeof(g_DeviceTransforms));

        ASSERT_EQ(DrawInactiveImage(nullptr), 0);

        auto same = [](const Matrix4& a, const Matrix4& b) { return MemCompare(&a, &b, sizeof(Matrix4)) == 0; };
        EXPECT_TRUE(same(g_DrawState.WorldMatrix, camera[0]));
        EXPECT_TRUE(same(g_DrawState.ViewMatrix, camera[1]));
        EXPECT_TRUE(same(g_DrawState.ProjectionMatrix, camera[2]));
        EXPECT_TRUE(same(g_DrawState.ViewportMatrix, camera[3]));
        if (!software) {
            EXPECT_TRUE(same(g_DeviceTransforms[TRANSFORM_WORLD], camera[0]));
            EXPECT_TRUE(same(g_DeviceTransforms[TRANSFORM_VIEW], camera[1]));
            EXPECT_TRUE(same(g_DeviceTransforms[TRANSFORM_PROJECTION], camera[2]));
        }
        DisposeInactiveImage();
        ReleaseMainSurfaces();
        GraphTest::TearDown();
        GraphTest::SetUp();
    }
}

}  // namespace
