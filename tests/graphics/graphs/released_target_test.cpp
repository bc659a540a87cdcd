// Releasing the graph that is the draw target, in every way a graph goes, on the three roads of the
// fake display: the back screen is selected before the graph's surfaces or image go, and the next
// drawing lands on the screen. A backend that kept the released graph's image, surface or texture
// as its target would draw into what is gone (the address sanitizer stops the software road).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/strutil.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/graphs/graph_manager.h"
#include "graph_fixture.h"
#include "graphics_fakes.h"
#include "softrender/memimg.h"

namespace {

enum class Road { Software, DirectDraw, Direct3D };

const char* RoadName(Road r) {
    return r == Road::Software ? "software" : (r == Road::DirectDraw ? "DirectDraw" : "Direct3D");
}

long (*g_PlainCreateSurface)(void*, int, int, int, void**) = nullptr;
HandleValue g_TargetToRelease = -1;

// Starts the device on the fake display (window mode, 16-bit desktop) on one road; the back screen
// of the DirectDraw roads holds pixels, so that what is drawn there can be read back.
void StartRoad(Road road) {
    InstallGraphicsFakes();
    g_Fake.desktopDepth = 16;
    g_PlainCreateSurface = g_DisplayDriver.CreateSurface;
    g_DisplayDriver.CreateSurface = [](void* o, int kind, int w, int h, void** s) -> long {
        return g_PlainCreateSurface(o, kind == SURFACE_PLAIN_3D ? SURFACE_PLAIN_VIDEO : kind, w, h, s);
    };
    ScreenState& s = g_ScreenState;
    if (road == Road::Software) {
        s.GdiOutputMode = 1;
        s.SoftwareScreen = 1;
    } else if (road == Road::DirectDraw) {
        s.SoftwareRenderRequested = 1;
    } else {
        OfferFakeHalDevice();
    }
    ASSERT_EQ(InitDirectDraw(), 0);
    ASSERT_EQ(g_GraphManager.Direct3DUsable, road == Road::Direct3D ? 1 : 0);
}

void EndRoad() {
    SetGraphRestoreCallback(nullptr);
    TerminateDirectDraw();
    g_DisplayDriver = MakePlatformDisplayDriver();
    g_D3DDriver = MakePlatformD3DDriver();
    g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
}

// A graph the road draws into: a surface graph (a software image, or a plain surface), or on the
// Direct3D road a texture made to be rendered into.
HandleValue MakeTarget(Road road) {
    SetCreateGraphDrawValid(road == Road::Direct3D ? 1 : 0);
    const HandleValue h = CreateBlankGraph(32, 32, road == Road::Direct3D ? 0 : 1);
    SetCreateGraphDrawValid(0);
    return h;
}

void* Device3DTarget() { return g_Device3D[g_Direct3DState.CurrentDevice3D].CurrentTarget; }

uint16_t BackPixel(Road road, int x, int y) {
    uint16_t v = 0;
    if (road == Road::Software) {
        const MEMIMG* back = g_ScreenState.BackImage;
        MemCopy(&v, back->Pixels + y * MemImgPitch(back) + x * 2, 2);
    } else {
        const FakeSurfaceMemory* m = FakeSurfacePixels(g_ScreenState.BackSurface);
        MemCopy(&v, m->pixels.data() + (y * m->width + x) * m->bytes, 2);
    }
    return v;
}

void ClearBack(Road road) {
    if (road == Road::Software) {
        FillMemImg(g_ScreenState.BackImage, nullptr, 0);
    } else {
        FakeSurfaceMemory* m = FakeSurfacePixels(g_ScreenState.BackSurface);
        MemFill(m->pixels.data(), 0, m->pixels.size());
    }
}

// The screen given is the target of the draw state and of the road's backend.
void ExpectScreenTarget(Road road, int screen) {
    const ScreenState& s = g_ScreenState;
    EXPECT_EQ(g_DrawState.DrawTarget, screen);
    if (road == Road::Software) {
        EXPECT_EQ(s.TargetImage, screen == -2 ? s.BackImage : s.FrontImage);
    } else {
        EXPECT_EQ(s.TargetSurface, screen == -2 ? GetBackSurface() : GetFrontSurface());
    }
    if (road == Road::Direct3D) {
        EXPECT_EQ(Device3DTarget(), screen == -2 ? GetBackSurface() : GetFrontSurface());
    }
}

// A box drawn now lands on the back screen.
void ExpectBoxOnBackScreen(Road road) {
    ClearBack(road);
    const uint32_t colour = GetColorValue(255, 0, 255);
    const int drawsBefore = CountD3DCalls("DRAW");
    ASSERT_EQ(FillBox(2, 3, 6, 7, colour), 0);
    if (road == Road::Direct3D) {
        EndCurrentScene3D();
        EXPECT_EQ(CountD3DCalls("DRAW") - drawsBefore, 1);
        return;
    }
    EXPECT_EQ(BackPixel(road, 2, 3), colour);
    EXPECT_EQ(BackPixel(road, 5, 6), colour);
    EXPECT_EQ(BackPixel(road, 6, 7), 0);
}

struct ReleaseWay {
    const char* Name;
    int Screen;  // the target afterwards: the back screen, or the front screen a restarted manager selects
    void (*Release)(HandleValue target);
};

const ReleaseWay kWays[] = {
    {"ReleaseGraph", -2, [](HandleValue t) { ASSERT_EQ(ReleaseGraph(t, 0), 0); }},
    {"ReleaseAllGraphs", -2, [](HandleValue) { ASSERT_EQ(ReleaseAllGraphs(0), 0); }},
    {"mode change", -4, [](HandleValue) { ASSERT_EQ(ChangeScreenMode(-1, -1, -1, 1, -1), 0); }},
    {"end of the graph manager", -2, [](HandleValue) { ASSERT_EQ(EndGraphManager(), 0); }},
    // The derived graph keeps the shared pixels alive: the source's handle is gone all the same.
    {"source of a derived graph", -2,
     [](HandleValue t) {
         ASSERT_NE(DeriveGraph(4, 4, 16, 16, t), -1);
         ASSERT_EQ(ReleaseGraph(t, 0), 0);
     }},
    // The target kept in the draw state across the restore after a device loss, released by the
    // program's restore callback as it remakes its graphs.
    {"restore callback", -2,
     [](HandleValue t) {
         g_TargetToRelease = t;
         SetGraphRestoreCallback([] { return ReleaseGraph(g_TargetToRelease, 0); });
         ASSERT_EQ(RestoreGraphicsSystem(), 0);
         EXPECT_FALSE(IsValidGraphHandle(g_TargetToRelease));
     }},
};

TEST(ReleasedTargetTest, ReleasingTheTargetGraphSelectsTheScreenFirst) {
    for (Road road : {Road::Software, Road::DirectDraw, Road::Direct3D}) {
        for (const ReleaseWay& way : kWays) {
            SCOPED_TRACE(std::string(RoadName(road)) + ", " + way.Name);
            StartRoad(road);
            const HandleValue target = MakeTarget(road);
            ASSERT_NE(target, -1);
            ASSERT_EQ(SetDrawTarget(target), 0);
            if (road == Road::Direct3D) { ASSERT_NE(Device3DTarget(), GetBackSurface()); }
            way.Release(target);
            ExpectScreenTarget(road, way.Screen);
            if (way.Screen == -2) ExpectBoxOnBackScreen(road);
            EndRoad();
        }
    }
}

}  // namespace
