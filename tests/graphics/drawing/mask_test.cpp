// The mask screen on the software screen of the fake display: the mask's life with the graph manager
// and the device restore, and masked drawing read back from the screen image pixel by pixel; masked
// drawing into a derived graph held as a software image, on the software screen and in DirectDraw.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/strutil.h"
#include "graph_fixture.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graphics_fakes.h"
#include "softrender/memimg.h"

namespace {

constexpr uint16_t kOld = 0x1234, kDrawn = 0xF81F, kStale = 0x07E0;

uint16_t PixelAt(const MEMIMG* image, int x, int y) {
    uint16_t v;
    MemCopy(&v, image->Pixels + y * MemImgPitch(image) + x * 2, 2);
    return v;
}

void PutPixel(MEMIMG* image, int x, int y, uint16_t v) { MemCopy(image->Pixels + y * MemImgPitch(image) + x * 2, &v, 2); }

class MaskTest : public GraphTest {
protected:
    // Software screen 640 x 480 RGB565 with its screen images, the back screen as target, and a
    // mask made and switched on (nothing in the library asks for one, so the test does).
    void StartMaskedBackScreen() {
        StartGraphs(1);
        ASSERT_EQ(CreateMainSurfaces(), 0);
        ASSERT_EQ(SetDrawTarget(-2), 0);
        g_MaskScreenState.MaskCreated = 1;
        ASSERT_EQ(AllocMaskScreen(1), 0);
        ASSERT_EQ(EnableMaskScreen(1), 0);
        ASSERT_EQ(g_MaskScreenState.MaskActive, 1);
        FillMemImg(g_ScreenState.BackImage, nullptr, kOld);
    }
    void TearDown() override {
        ReleaseMaskScreen();
        ReleaseMainSurfaces();
        GraphTest::TearDown();
        g_MaskScreenState.MaskReverse = 0;
    }
    // One masked drawing as a front end makes it: the bracket over bracket around a filled box that
    // the 2D backend draws (into the mask's copy while the mask is active).
    static void MaskedFill(const RECT& bracket, const RECT& drawn) {
        BeginMaskedArea(bracket.left, bracket.top, bracket.right, bracket.bottom, 0);
        G_2D_FillBox(drawn.left, drawn.top, drawn.right, drawn.bottom, kDrawn);
        EndMaskedArea(bracket.left, bracket.top, bracket.right, bracket.bottom, 0);
    }
};

TEST_F(MaskTest, DrawingShowsOnlyWhereTheMaskAllowsIt) {
    StartMaskedBackScreen();
    MaskScreenState& m = g_MaskScreenState;
    // Even columns of the mask set, odd ones clear.
    auto stripes = [](int x, int) -> uint8_t { return x % 2 == 0 ? 0xFF : 0; };
    auto none = [](int, int) -> uint8_t { return 0; };
    auto all = [](int, int) -> uint8_t { return 255; };
    struct Case {
        const char* name;
        uint8_t (*mask)(int, int);
        int reverse;
    } cases[] = {{"stripes", +stripes, 0}, {"stripes reversed", +stripes, 1}, {"zeros", +none, 0},
                 {"all set", +all, 0},     {"zeros reversed", +none, 1}};
    const RECT rect{10, 10, 20, 14};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillMemImg(g_ScreenState.BackImage, nullptr, kOld);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) m.MaskBuffer[y * m.MaskPitch + x] = c.mask(x, y);
        }
        m.MaskReverse = c.reverse;
        MaskedFill(rect, rect);
        for (int y = 8; y < 16; ++y) {
            for (int x = 8; x < 22; ++x) {
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const uint8_t byte = c.mask(x, y);
                const bool allowed = c.reverse ? byte == 0 : byte != 0;
                ASSERT_EQ(PixelAt(g_ScreenState.BackImage, x, y), inside && allowed ? kDrawn : kOld) << x << "," << y;
            }
        }
    }
}

TEST_F(MaskTest, BracketSavesTheTargetAndKeepsToTheDrawArea) {
    StartMaskedBackScreen();
    MaskScreenState& m = g_MaskScreenState;
    MemFill(m.MaskBuffer, 255, m.MaskPitch * 480);
    // Whatever the copy held before is not carried over: the part of the bracket that the drawing
    // leaves alone keeps the target's own pixels.
    FillMemImg(GetMaskImage(), nullptr, kStale);
    MaskedFill(RECT{10, 10, 30, 20}, RECT{12, 12, 14, 14});
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 12, 12), kDrawn);
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 10, 10), kOld);
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 29, 19), kOld);

    // Cut to the draw area: the part beyond it is not carried over.
    SetDrawClipArea(0, 0, 15, 480);
    MaskedFill(RECT{10, 30, 20, 32}, RECT{10, 30, 20, 32});
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 14, 30), kDrawn);
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 15, 30), kOld);
    // Wholly outside: nothing at all.
    MaskedFill(RECT{100, 100, 120, 120}, RECT{100, 100, 120, 120});
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 100, 100), kOld);
    // A reversed bracket is empty as well, and one reaching past the screen is cut to it.
    SetDrawClipArea(0, 0, 640, 480);
    MaskedFill(RECT{50, 50, 40, 40}, RECT{40, 40, 50, 50});
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 45, 45), kOld);
    MaskedFill(RECT{630, 470, 700, 500}, RECT{630, 470, 640, 480});
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 639, 479), kDrawn);
}

// The rectangle the front ends put around a quad holds every pixel the triangles draw, the largest
// corner's column and row among them: the mask bracket carries all of them back to the target, and
// the software front screen shows all of them in the window.
TEST_F(MaskTest, AQuadsRectangleHoldsItsLastColumnAndRow) {
    StartMaskedBackScreen();
    MaskScreenState& m = g_MaskScreenState;
    MemFill(m.MaskBuffer, 255, m.MaskPitch * 480);
    const HandleValue picture = CreateBlankGraph(16, 16, 1);
    ASSERT_NE(picture, -1);
    FillMemImg(&GetSurfaceData(GetSurface2D(GetGraphData(picture)->Pieces[0])->SurfaceDataHandle)->Image, nullptr,
               kDrawn);
    auto quad = [&] { return DrawImageQuad(30, 30, 52, 33, 50, 51, 31, 49, picture, 0); };
    MEMIMG* back = g_ScreenState.BackImage;

    // Unmasked, the quad reaches the largest corner's column.
    ASSERT_EQ(EnableMaskScreen(0), 0);
    FillMemImg(back, nullptr, kOld);
    ASSERT_EQ(quad(), 0);
    ASSERT_EQ(PixelAt(back, 52, 33), kDrawn);
    const auto expected = std::make_unique<uint16_t[]>(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) expected[y * 640 + x] = PixelAt(back, x, y);
    }

    // Masked with a mask that allows everything: the same pixels.
    ASSERT_EQ(EnableMaskScreen(1), 0);
    FillMemImg(back, nullptr, kOld);
    ASSERT_EQ(quad(), 0);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(PixelAt(back, x, y), expected[y * 640 + x]) << x << "," << y;
    }

    // On the software front screen every drawn pixel lies in the rectangle shown in the window.
    ASSERT_EQ(EnableMaskScreen(0), 0);
    ASSERT_EQ(SetDrawTarget(-4), 0);
    MEMIMG* front = g_ScreenState.FrontImage;
    FillMemImg(front, nullptr, kOld);
    g_Fake.calls.clear();
    ASSERT_EQ(quad(), 0);
    const std::vector<std::string> shown = RecordedCalls("PresentDib");
    ASSERT_EQ(shown.size(), 1u);
    long left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(sscanf(shown[0].c_str(), "PresentDib (%ld,%ld,%ld,%ld)", &left, &top, &right, &bottom), 4) << shown[0];
    int drawn = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (PixelAt(front, x, y) == kOld) continue;
            ++drawn;
            ASSERT_TRUE(x >= left && x < right && y >= top && y < bottom) << x << "," << y << " " << shown[0];
        }
    }
    EXPECT_GT(drawn, 0);
    ReleaseGraph(picture, 0);
}

long (*g_PlainCreateSurface)(void*, int, int, int, void**) = nullptr;

// A graph derived at (32, 32) of a 64 x 64 software image as the draw target, a mask that lets
// everything through, and a box at the target's (0, 0): it lands at the parent's (32, 32), and
// the parent's own (0, 0) keeps its pixels.
void ExpectMaskedBoxAtTheDerivedPosition() {
    const HandleValue parent = CreateBlankGraph(64, 64, 1);
    ASSERT_NE(parent, -1);
    MEMIMG* image = &GetSurfaceData(GetSurface2D(GetGraphData(parent)->Pieces[0])->SurfaceDataHandle)->Image;
    ASSERT_TRUE(IsValidMemImg(image));
    FillMemImg(image, nullptr, kOld);
    const HandleValue derived = DeriveGraph(32, 32, 16, 16, parent);
    ASSERT_EQ(SetDrawTarget(derived), 0);
    MaskScreenState& m = g_MaskScreenState;
    m.MaskCreated = 1;
    ASSERT_EQ(AllocMaskScreen(1), 0);
    MemFill(m.MaskBuffer, 255, static_cast<size_t>(m.MaskPitch) * 480);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    ASSERT_EQ(FillBox(0, 0, 4, 4, kDrawn), 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool drawn = x >= 32 && x < 36 && y >= 32 && y < 36;
            ASSERT_EQ(PixelAt(image, x, y), drawn ? kDrawn : kOld) << x << "," << y;
        }
    }
    ASSERT_EQ(SetDrawTarget(-2), 0);
}

TEST_F(MaskTest, MaskedDrawingIntoADerivedImageGraphLandsAtItsPosition) {
    StartGraphs(1);
    ExpectMaskedBoxAtTheDerivedPosition();
}

// In DirectDraw mode the mask's copy is a surface (given pixels here) and the graph a software image
// in system memory: the copy is addressed in the target's own coordinates, the image at the offset.
TEST_F(MaskTest, MaskedDrawingIntoADerivedImageGraphLandsAtItsPositionInDirectDrawMode) {
    StartGraphs(0);
    g_PlainCreateSurface = g_DisplayDriver.CreateSurface;
    g_DisplayDriver.CreateSurface = [](void* o, int kind, int w, int h, void** s) -> long {
        return g_PlainCreateSurface(o, kind == SURFACE_PLAIN_3D ? SURFACE_PLAIN_SYSTEM : kind, w, h, s);
    };
    SetCreateGraphSystemMem(1);
    ExpectMaskedBoxAtTheDerivedPosition();
    SetCreateGraphSystemMem(0);
}

// Freeing the mask's buffer and copy ends masked drawing: what is drawn next reaches the target
// itself, not a copy that is gone.
TEST_F(MaskTest, FreeingTheMaskEndsMaskedDrawing) {
    StartMaskedBackScreen();
    ASSERT_EQ(FreeMaskScreen(), 0);
    ASSERT_EQ(IsMaskScreenActive(), 0);
    ASSERT_EQ(FillBox(10, 10, 20, 20, kDrawn), 0);
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 12, 12), kDrawn);
    EXPECT_EQ(PixelAt(g_ScreenState.BackImage, 20, 20), kOld);
}

TEST_F(MaskTest, SwitchingWithoutAMaskChangesNothing) {
    StartGraphs(1);
    DrawState& d = g_DrawState;
    MaskScreenState& m = g_MaskScreenState;
    ASSERT_EQ(m.MaskBuffer, nullptr);
    EXPECT_EQ(m.MaskEnabled, 1);  // after the reset
    m.MaskEnabled = 0;
    d.FrontOffset = RECT{1, 2, 3, 4};
    EXPECT_EQ(EnableMaskScreen(1), -1);
    EXPECT_EQ(m.MaskEnabled, 0);
    EXPECT_EQ(d.FrontOffset.left, 1);
    EXPECT_EQ(d.FrontOffset.bottom, 4);
    EXPECT_EQ(AllocMaskScreen(0), 0);
    EXPECT_EQ(m.MaskBuffer, nullptr);
    EXPECT_EQ(IsMaskScreenEnabled(), 0);
}

TEST_F(MaskTest, MaskLivesWithTheScreenAndSurvivesARestore) {
    ScreenState& s = g_ScreenState;
    StartGraphs(1);
    MaskScreenState& m = g_MaskScreenState;
    s.ScreenWidth = 642;  // rows of the mask are padded to four bytes
    m.MaskCreated = 1;
    ASSERT_EQ(AllocMaskScreen(1), 0);
    s.ScreenWidth = 640;
    EXPECT_EQ(m.MaskPitch, 644);
    ASSERT_NE(m.MaskBuffer, nullptr);
    for (int i = 0; i < 644 * 480; ++i) ASSERT_EQ(m.MaskBuffer[i], 0) << i;
    EXPECT_EQ(m.MaskImageValid, 1);
    EXPECT_EQ(GetMaskImage()->Width, 642);
    EXPECT_EQ(GetMaskSurface(), nullptr);
    EXPECT_EQ(EnableMaskScreen(1), 0);
    EXPECT_EQ(m.MaskActive, 1);

    // A target change switches masking off for the change only.
    ASSERT_EQ(CreateMainSurfaces(), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    EXPECT_EQ(m.MaskEnabled, 1);
    EXPECT_EQ(m.MaskActive, 1);

    // A device restore keeps the mask's bytes and its switch, and makes the copy again.
    m.MaskBuffer[5 * 644 + 7] = 9;
    const uint8_t* before = m.MaskBuffer;
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    ASSERT_NE(m.MaskBuffer, nullptr);
    EXPECT_EQ(m.MaskBuffer, before);
    EXPECT_EQ(m.MaskBuffer[5 * 644 + 7], 9);
    EXPECT_EQ(m.MaskImageValid, 1);
    EXPECT_EQ(m.MaskActive, 1);

    // The end of the graph manager releases everything the mask held.
    ReleaseMainSurfaces();
    EndGraphManager();
    EXPECT_EQ(m.MaskBuffer, nullptr);
    EXPECT_EQ(m.MaskImageValid, 0);
    EXPECT_EQ(m.MaskCreated, 0);
    EXPECT_EQ(m.MaskActive, 0);
    EXPECT_EQ(g_TrackedMemory.count, blocksAtStart_);
}

// Masked shapes and pictures at the end of the int range: the front ends' rectangles around them do
// not overflow (the undefined-behaviour sanitizer would stop the test), and nothing is drawn.
TEST_F(MaskTest, ShapesAndPicturesAtTheEndOfTheIntRangeDrawNothing) {
    StartMaskedBackScreen();
    MaskScreenState& m = g_MaskScreenState;
    for (int i = 0; i < 480 * m.MaskPitch; ++i) m.MaskBuffer[i] = 0xFF;
    const HandleValue picture = CreateBlankGraph(4, 4, 1);
    ASSERT_NE(picture, -1);
    EXPECT_EQ(DrawCircleShape(INT_MAX - 5, 20, 10, kDrawn, 1), 0);
    EXPECT_EQ(DrawCircleShape(20, INT_MIN + 5, 10, kDrawn, 0), 0);
    EXPECT_EQ(DrawImage(INT_MAX - 2, INT_MAX - 1, picture, 0), 0);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(PixelAt(g_ScreenState.BackImage, x, y), kOld) << x << "," << y;
    }
    ReleaseGraph(picture, 0);
}

// The picture front ends with caller coordinates at the ends of the int range: the sums on them (end
// corners, pivots, source offsets, region sizes) do not overflow (the undefined-behaviour sanitizer
// would stop the test), a draw wholly off the screen leaves every pixel alone, and the same front ends
// in the normal range still draw exactly the pixels worked out here from the picture.
TEST_F(MaskTest, PictureFrontEndsAtTheEndsOfTheIntRangeDrawOnlyWhatIsOnTheScreen) {
    StartMaskedBackScreen();
    MaskScreenState& m = g_MaskScreenState;
    MemFill(m.MaskBuffer, 255, m.MaskPitch * 480);
    // An odd width: a pivot at the centre means the integer half of it.
    constexpr int kPw = 7, kPh = 6;
    const HandleValue picture = CreateBlankGraph(kPw, kPh, 1);
    ASSERT_NE(picture, -1);
    MEMIMG& source = GetSurfaceData(GetSurface2D(GetGraphData(picture)->Pieces[0])->SurfaceDataHandle)->Image;
    auto code = [](int x, int y) { return static_cast<uint16_t>(0x8000 | (x << 4) | y); };
    for (int y = 0; y < kPh; ++y) {
        for (int x = 0; x < kPw; ++x) PutPixel(&source, x, y, code(x, y));
    }
    MEMIMG* back = g_ScreenState.BackImage;
    // Expected pixels: at (left + i, top + j) the picture's pixel pick(i, j), for a box of w x h.
    auto paint = [&](int left, int top, int w, int h, const std::function<uint16_t(int, int)>& pick) {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) PutPixel(back, left + i, top + j, pick(i, j));
        }
    };
    auto straight = [&](int sx, int sy) { return [=](int i, int j) { return code(sx + i, sy + j); }; };
    auto mirrored = [&](int lastX, int sy) { return [=](int i, int j) { return code(lastX - i, sy + j); }; };
    constexpr int kMax = INT_MAX, kMin = INT_MIN;
    struct Case {
        const char* Name;
        std::function<int()> Draw;
        std::function<void()> Expected;  // paints the expected result; none: nothing is drawn
    };
    const std::vector<Case> cases = {
        {"stretched over the whole range, far down",
         [&] { return DrawImageStretched(kMin, kMax - 10, kMax, kMax, picture, 0); }, nullptr},
        {"stretched reversed over the whole range, far up",
         [&] { return DrawImageStretched(kMax, kMin + 5, kMin, kMin, picture, 0); }, nullptr},
        {"stretched, in range", [&] { return DrawImageStretched(10, 10, 17, 16, picture, 0); },
         [&] { paint(10, 10, kPw, kPh, straight(0, 0)); }},
        {"turned about a far pivot", [&] { return DrawImageRotatedPivot(20, 20, kMin, kMin, 1.0, 0.5, picture, 0, 0); },
         nullptr},
        {"unturned, far pivot", [&] { return DrawImageRotatedPivot(10, 10, kMin, kMax, 1.0, 0.0, picture, 0, 0); },
         nullptr},
        {"unturned mirrored, far pivot",
         [&] { return DrawImageRotatedPivot(10, 10, kMin, 0, 1.0, 0.0, picture, 0, 1); }, nullptr},
        {"unturned, pivot in range", [&] { return DrawImageRotatedPivot(30, 30, 1, 2, 1.0, 0.0, picture, 0, 0); },
         [&] { paint(29, 28, kPw, kPh, straight(0, 0)); }},
        {"turned about the centre, in range",
         [&] { return DrawImageRotatedPivot(100, 100, kPw / 2, kPh / 2, 1.0, 0.7, picture, 0, 0); },
         [&] { DrawImageRotated(100, 100, 1.0, 0.7, picture, 0, 0); }},
        {"mirrored, far corner", [&] { return DrawImageMirrored(kMax - 2, kMax - 1, picture, 0); }, nullptr},
        {"mirrored, in range", [&] { return DrawImageMirrored(40, 10, picture, 0); },
         [&] { paint(40, 10, kPw, kPh, mirrored(kPw - 1, 0)); }},
        {"clipped, far right", [&] { return DrawImageClipped(kMax - 2, 10, 0, 0, kPw, kPh, picture, 0, 0); }, nullptr},
        {"clipped, far down", [&] { return DrawImageClipped(10, kMax - 2, 0, 0, kPw, kPh, picture, 0, 1); }, nullptr},
        {"clipped, far source", [&] { return DrawImageClipped(10, 10, kMin, kMin, 3, 4, picture, 0, 0); }, nullptr},
        {"clipped mirrored, far source", [&] { return DrawImageClipped(10, 10, kMax, kMax, 3, 4, picture, 0, 1); },
         nullptr},
        {"clipped, in range", [&] { return DrawImageClipped(50, 20, 2, 1, 3, 4, picture, 0, 0); },
         [&] { paint(50, 20, 3, 4, straight(2, 1)); }},
        {"clipped mirrored, in range", [&] { return DrawImageClipped(50, 20, 2, 1, 3, 4, picture, 0, 1); },
         [&] { paint(50, 20, 3, 4, mirrored(4, 1)); }},
        {"region over the whole range, far down",
         [&] { return DrawImageRegionStretched(kMin, kMax - 20, kMax, kMax, 0, 0, kPw, kPh, picture, 0); }, nullptr},
        {"region, far source", [&] { return DrawImageRegionStretched(10, 10, 13, 14, kMin, kMin, 3, 4, picture, 0); },
         nullptr},
        {"region reversed, far source",
         [&] { return DrawImageRegionStretched(13, 14, 10, 10, kMax, kMax, 3, 4, picture, 0); }, nullptr},
        {"region, in range", [&] { return DrawImageRegionStretched(60, 30, 63, 34, 2, 1, 3, 4, picture, 0); },
         [&] { paint(60, 30, 3, 4, straight(2, 1)); }},
        {"region reversed, in range", [&] { return DrawImageRegionStretched(63, 30, 60, 34, 2, 1, 3, 4, picture, 0); },
         [&] { paint(60, 30, 3, 4, mirrored(4, 1)); }},
        {"thick line, far down", [&] { return DrawThickLine(kMin, kMax - 5, kMax, kMax - 5, kDrawn, 3); }, nullptr},
        {"thick line across the whole range", [&] { return DrawThickLine(kMin, 20, kMax, 20, kDrawn, 3); },
         [&] { DrawThickLine(-100, 20, 740, 20, kDrawn, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FillMemImg(back, nullptr, kOld);
        if (c.Expected) c.Expected();
        const auto expected = std::make_unique<uint16_t[]>(640 * 480);
        int painted = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                expected[y * 640 + x] = PixelAt(back, x, y);
                painted += expected[y * 640 + x] != kOld;
            }
        }
        EXPECT_EQ(painted > 0, static_cast<bool>(c.Expected));
        FillMemImg(back, nullptr, kOld);
        const int result = c.Draw();
        if (c.Expected) {
            EXPECT_EQ(result, 0);
        }
        int changed = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (PixelAt(back, x, y) == expected[y * 640 + x]) continue;
                if (changed++ == 0) ADD_FAILURE() << "first difference at " << x << "," << y;
            }
        }
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(g_DrawState.DrawArea.right, 640);  // a narrowed draw area is given back
    }
    ReleaseGraph(picture, 0);
}

}  // namespace
