// The inactive picture under Wine: the main window loses the activation to another window of the
// process, and the X screen then shows the picture in its client area, stretched over it or at
// 0,0; a repaint while inactive shows it again; the back screen stays as the program drew it, bit
// for bit whatever the program's graph-creation settings.
// Built twice: on the software screen (GDI output), and with DirectDraw and Direct3D
// (INACTIVE_DIRECT3D), where filtering and 16-bit screens allow a small difference of colour.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/app/winextras.h"
#include "base/app/winstate.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/graphs/graph_manager.h"
#include "image_test_files.h"
#include "softrender/memimg.h"
#include "wine_screen.h"

#ifndef INACTIVE_DIRECT3D
#define INACTIVE_DIRECT3D 0
#endif

namespace {

constexpr bool kDirect3D = INACTIVE_DIRECT3D != 0;
constexpr int kW = 640, kH = 480;

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(kDirect3D ? 0 : 1), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Colours whose channels are 0 or 255 survive every screen depth unchanged.
constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};

// A picture of width x height pixels in blocks of block x block pixels, one colour per block.
uint32_t BlockColour(int x, int y, int block) { return kColours[(x / block + 3 * (y / block)) % 8]; }

Bytes PictureFile(int width, int height, int block) {
    const int rowBytes = (width * 3 + 3) & ~3;
    Bytes data(static_cast<size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &data[static_cast<size_t>(height - 1 - y) * rowBytes];
        for (int x = 0; x < width; ++x) {
            const uint32_t c = BlockColour(x, y, block);
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return MakeBmp(width, height, 24, 0, {}, data);
}

// The back screen's bytes, row after row.
std::vector<uint8_t> ReadBackScreen() {
    void* pixels = nullptr;
    int pitch = 0;
    const RECT all{0, 0, kW, kH};
    int bytes = 0;
    if (kDirect3D) {
        EndCurrentScene3D();
        if (g_DisplayDriver.LockRect(g_ScreenState.BackSurface, &all, 0, &pixels, &pitch) != 0) return {};
        bytes = GetScreenColorData()->PixelByte;
    } else {
        pixels = g_ScreenState.BackImage->Pixels;
        pitch = MemImgPitch(g_ScreenState.BackImage);
        bytes = MemImgPixelByte(g_ScreenState.BackImage);
    }
    std::vector<uint8_t> out;
    for (int y = 0; y < kH; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + y * pitch;
        out.insert(out.end(), row, row + kW * bytes);
    }
    if (kDirect3D) g_DisplayDriver.UnlockRect(g_ScreenState.BackSurface, &all);
    return out;
}

// Lets Wine bring the window's drawing to the X screen without PumpMainMessages, which would wait
// for the activation to come back.
void FlushWindowDrawing() {
    for (int i = 0; i < 4; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    }
}

LRESULT CALLBACK OtherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The centres of a grid of probe points over the client area, and what they must show.
struct Probe {
    int x, y;
    uint32_t colour;
};

// "" when the X screen shows every probe's colour (within the tolerance), else what it shows.
std::string CheckWindow(const std::vector<Probe>& probes) {
    const int tolerance = kDirect3D ? 12 : 0;
    const auto points = std::make_unique<int[][2]>(probes.size());
    for (size_t i = 0; i < probes.size(); ++i) {
        points[i][0] = probes[i].x;
        points[i][1] = probes[i].y;
    }
    std::vector<uint32_t> got(probes.size());
    if (!ReadClientAreaColours(points.get(), static_cast<int>(probes.size()), got.data())) {
        return "no screenshot";
    }
    std::string wrong;
    int named = 0;
    for (size_t i = 0; i < probes.size() && named < 6; ++i) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>(got[i] >> shift & 0xFF);
            const int b = static_cast<int>(probes[i].colour >> shift & 0xFF);
            if (std::abs(a - b) > tolerance) {
                char text[96];
                FormatString(text, "(%d,%d) shows %06x for %06x; ", probes[i].x, probes[i].y, got[i], probes[i].colour);
                wrong += text;
                ++named;
                break;
            }
        }
    }
    return wrong;
}

std::string CheckWindowAgain(const std::vector<Probe>& probes) {
    std::string wrong;
    for (int attempt = 0; attempt < 3; ++attempt) {
        FlushWindowDrawing();
        wrong = CheckWindow(probes);
        if (wrong.empty()) break;
    }
    return wrong;
}

// A second window of the process beside the main one (so that it covers nothing of the client
// area), which can take the activation; on leaving, the main window is active again, the picture
// gone and the run-while-inactive flag as it was, also after a failed assertion.
class OtherWindow {
public:
    OtherWindow() {
        RECT client{};
        GetClientScreenRect(&client);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OtherWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, client.right + 20, client.top, 40, 40, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        runWhileInactive_ = g_SystemState.RunWhileInactiveFlag;
    }
    ~OtherWindow() {
        SetActiveWindow(GetMainWindow());
        DisposeInactiveImage();
        DestroyWindow(window_);
        UnregisterClassA(kClass, GetModuleHandleA(nullptr));
        g_SystemState.RunWhileInactiveFlag = runWhileInactive_;
    }
    HWND Window() const { return window_; }

private:
    static constexpr const char* kClass = "QvInactiveTestOther";
    HWND window_ = nullptr;
    int runWhileInactive_ = 0;
};

TEST(InactivePictureUnderWine, AnInactiveWindowShowsThePictureAndKeepsItsBackScreen) {
    SystemState& s = g_SystemState;
    const HWND main = GetMainWindow();
    const OtherWindow other;
    ASSERT_NE(other.Window(), nullptr);
    s.RunWhileInactiveFlag = 0;  // the repaint shows the picture only for a program that waits

    const struct {
        int width, height, block;
    } cases[] = {{4, 2, 1}, {kW, kH, 80}};  // stretched 160 x 240 per pixel; the screen's size at 0,0
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetActiveWindow(main);
        ASSERT_EQ(s.ActiveFlag, 1);
        // The program's frame: the background colour with a box, shown.
        ASSERT_EQ(SetDrawTarget(-2), 0);
        ASSERT_EQ(ClearDrawTarget(), 0);
        ASSERT_EQ(FillBox(100, 100, 300, 200, GetColorValue(0, 0, 0)), 0);
        ASSERT_EQ(FlipBackScreen(), 0);
        const std::vector<uint8_t> frame = ReadBackScreen();
        ASSERT_FALSE(frame.empty());
        const Bytes file = PictureFile(c.width, c.height, c.block);
        ASSERT_EQ(SetInactiveImage(nullptr, file.data(), static_cast<int>(file.size())), 0);

        // Probes in the middle of the blocks the picture's pixels cover on the screen.
        std::vector<Probe> probes;
        const int across = c.width / c.block, down = c.height / c.block;
        const int blockW = kW / across, blockH = kH / down;
        for (int by = 0; by < down; ++by) {
            for (int bx = 0; bx < across; ++bx) {
                probes.push_back({bx * blockW + blockW / 2, by * blockH + blockH / 2,
                                  BlockColour(bx * c.block, by * c.block, c.block)});
            }
        }

        SetActiveWindow(other.Window());  // the main window gets WA_INACTIVE and shows the picture
        EXPECT_EQ(s.ActiveFlag, 0);
        EXPECT_EQ(s.RunWhileInactiveFlag, 0);
        EXPECT_EQ(CheckWindowAgain(probes), "") << "after the deactivation";
        EXPECT_TRUE(ReadBackScreen() == frame) << "back screen after the deactivation";
        EXPECT_EQ(GetDrawTarget(), -2);

        // The window shows the program's frame again; a repaint while inactive brings the picture.
        ASSERT_EQ(CopyBackScreenToWindow(nullptr), 0);
        EXPECT_EQ(CheckWindowAgain({{200, 150, 0x000000}}), "") << "the frame";
        InvalidateRect(main, nullptr, FALSE);
        UpdateWindow(main);
        EXPECT_EQ(CheckWindowAgain(probes), "") << "after the repaint";
        EXPECT_TRUE(ReadBackScreen() == frame) << "back screen after the repaint";
        EXPECT_EQ(s.RunWhileInactiveFlag, 0);
        ASSERT_EQ(DisposeInactiveImage(), 0);
    }
}

// The program's camera comes through the picture, which selects the back screen and the program's
// target again (each selection installs the default camera).
TEST(InactivePictureUnderWine, TheProgramsCameraIsKept) {
    SystemState& s = g_SystemState;
    const OtherWindow other;
    ASSERT_NE(other.Window(), nullptr);
    s.RunWhileInactiveFlag = 0;
    SetActiveWindow(GetMainWindow());
    ASSERT_EQ(s.ActiveFlag, 1);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    const Bytes file = PictureFile(4, 2, 1);
    ASSERT_EQ(SetInactiveImage(nullptr, file.data(), static_cast<int>(file.size())), 0);
    Matrix4 camera[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 16; ++j) camera[i].m[j / 4][j % 4] = static_cast<float>(i * 100 + j) + 0.5f;
    }
    ASSERT_EQ(SetWorldMatrix(&camera[0], 0), 0);
    ASSERT_EQ(SetViewMatrix(&camera[1]), 0);
    ASSERT_EQ(SetProjectionMatrix(&camera[2]), 0);
    ASSERT_EQ(SetViewportMatrix(&camera[3]), 0);
    const Matrix4* kept[4] = {&g_DrawState.WorldMatrix, &g_DrawState.ViewMatrix, &g_DrawState.ProjectionMatrix,
                              &g_DrawState.ViewportMatrix};

    SetActiveWindow(other.Window());  // the window procedure shows the picture
    ASSERT_EQ(s.ActiveFlag, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MemCompare(kept[i], &camera[i], sizeof(Matrix4)), 0) << "matrix " << i;
    EXPECT_EQ(GetDrawTarget(), -2);
}

// Surfaces for graphs on DirectDraw (no Direct3D drawing): when the copy of the back screen fails, as
// from a lost surface, neither the picture nor the never-filled copy is drawn into the back screen.
TEST(InactivePictureUnderWine, AFailedCopyOfTheBackScreenLeavesItAsItWas) {
    if (!kDirect3D) GTEST_SKIP() << "the software screen copies its back image without a driver call";
    struct SurfaceGraphs {
        SurfaceGraphs() { SetUse3D(0); }
        ~SurfaceGraphs() { SetUse3D(1); }
    } surfaceGraphs;
    ASSERT_EQ(SetDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FillBox(100, 100, 300, 200, GetColorValue(0, 0, 0)), 0);
    const std::vector<uint8_t> frame = ReadBackScreen();
    ASSERT_FALSE(frame.empty());
    const Bytes file = PictureFile(kW, kH, 80);
    ASSERT_EQ(SetInactiveImage(nullptr, file.data(), static_cast<int>(file.size())), 0);
    static long (*realBlt)(void*, const RECT*, void*, const RECT*);
    realBlt = g_DisplayDriver.Blt;
    g_DisplayDriver.Blt = [](void* dst, const RECT* dr, void* src, const RECT* sr) -> long {
        return src == g_ScreenState.BackSurface ? kErrSurfaceLost : realBlt(dst, dr, src, sr);
    };
    const int result = DrawInactiveImage(nullptr);
    g_DisplayDriver.Blt = realBlt;
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ReadBackScreen() == frame);
    EXPECT_EQ(GetDrawTarget(), -2);
    // With the copy possible again the picture is shown and the back screen comes back.
    EXPECT_EQ(DrawInactiveImage(nullptr), 0);
    EXPECT_TRUE(ReadBackScreen() == frame);
    ASSERT_EQ(DisposeInactiveImage(), 0);
}

// The program's graph-creation settings, as a list of values that can be compared and printed.
std::vector<int> CreationSettings() {
    const DrawState& d = g_DrawState;
    return {d.CreateBitDepth,  d.CreateDrawValid,     d.CreateDrawValidAlpha, d.CreateAlphaCh, d.CreateAlphaTest,
            d.CreateSystemMem, d.CreateSingleChannel, d.CreateNoManage,       d.Use3D};
}

// The format of the back screen: the software screen's back image may differ from the display's.
const ColorData* BackScreenFormat() {
    return kDirect3D ? GetScreenColorData() : g_ScreenState.BackImage->Body->Format;
}

// Fills the back screen with random colour bits (seeded by the case) and gives back its colour bits
// row after row: the bits in no channel of a 32-bit screen are left out.
std::vector<uint32_t> FillBackScreenAtRandom(unsigned seed) {
    std::mt19937 random(seed);
    const ColorData* format = BackScreenFormat();
    const uint32_t colour = format->RM | format->GM | format->BM;
    const int bytes = format->PixelByte;
    void* pixels = nullptr;
    int pitch = 0;
    const RECT all{0, 0, kW, kH};
    if (kDirect3D) {
        EndCurrentScene3D();
        if (g_DisplayDriver.LockRect(g_ScreenState.BackSurface, &all, 0, &pixels, &pitch) != 0) return {};
    } else {
        pixels = g_ScreenState.BackImage->Pixels;
        pitch = MemImgPitch(g_ScreenState.BackImage);
    }
    std::vector<uint32_t> out;
    for (int y = 0; y < kH; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + y * pitch;
        for (int x = 0; x < kW; ++x) {
            const uint32_t v = static_cast<uint32_t>(random()) & colour;
            MemCopy(row + x * bytes, &v, static_cast<size_t>(bytes));
            out.push_back(v);
        }
    }
    if (kDirect3D) g_DisplayDriver.UnlockRect(g_ScreenState.BackSurface, &all);
    return out;
}

// The back screen's colour bits, as FillBackScreenAtRandom gives them.
std::vector<uint32_t> BackScreenColourBits() {
    const ColorData* format = BackScreenFormat();
    const uint32_t colour = format->RM | format->GM | format->BM;
    const int bytes = format->PixelByte;
    const std::vector<uint8_t> screen = ReadBackScreen();
    std::vector<uint32_t> out;
    for (size_t i = 0; i + static_cast<size_t>(bytes) <= screen.size(); i += static_cast<size_t>(bytes)) {
        uint32_t v = 0;
        MemCopy(&v, &screen[i], static_cast<size_t>(bytes));
        out.push_back(v & colour);
    }
    return out;
}

// Whatever the program's creation settings say, the copy of the back screen is made in the back
// screen's own format: random colour bits come back bit for bit, and the settings are as the program
// left them; so they do when the program writes depth. On the Direct3D build both roads: texture
// graphs, and DirectDraw surfaces for graphs.
TEST(InactivePictureUnderWine, TheBackScreenComesBackWhateverTheCreationSettings) {
    const Bytes file = PictureFile(kW, kH, 80);
    ASSERT_EQ(SetInactiveImage(nullptr, file.data(), static_cast<int>(file.size())), 0);
    ASSERT_EQ(SetDrawTarget(-2), 0);
    DrawState& d = g_DrawState;
    const std::vector<int> defaults = CreationSettings();
    auto restoreDefaults = [&] {
        d.CreateBitDepth = defaults[0];
        d.CreateDrawValid = defaults[1];
        d.CreateDrawValidAlpha = defaults[2];
        d.CreateAlphaCh = defaults[3];
        d.CreateAlphaTest = defaults[4];
        d.CreateSystemMem = defaults[5];
        d.CreateSingleChannel = defaults[6];
        d.CreateNoManage = defaults[7];
        d.Use3D = defaults[8];
        SetZWrite(0);
        SetZFunc(4);
    };
    const struct {
        const char* setting;
        void (*set)();
    } cases[] = {
        {"none", [] {}},
        {"SetCreateGraphColorBitDepth(16)", [] { SetCreateGraphColorBitDepth(16); }},
        {"SetCreateGraphColorBitDepth(32)", [] { SetCreateGraphColorBitDepth(32); }},
        {"SetCreateGraphAlphaCh(1)", [] { SetCreateGraphAlphaCh(1); }},
        {"SetCreateGraphAlphaTest(0)", [] { SetCreateGraphAlphaTest(0); }},
        {"SetCreateGraphDrawValid(1)", [] { SetCreateGraphDrawValid(1); }},
        {"drawable with an alpha channel", [] {
             SetCreateGraphDrawValid(1);
             g_DrawState.CreateDrawValidAlpha = 1;  // no setter
         }},
        {"SetCreateGraphSystemMem(1)", [] { SetCreateGraphSystemMem(1); }},
        {"SetCreateGraphVideoMem(1)", [] { SetCreateGraphVideoMem(1); }},
        {"SetCreateGraphNoManage(1)", [] { SetCreateGraphNoManage(1); }},
        {"single channel", [] { g_DrawState.CreateSingleChannel = 1; }},  // no setter
        {"all of them", [] {
             SetCreateGraphColorBitDepth(16);
             SetCreateGraphAlphaCh(1);
             SetCreateGraphAlphaTest(0);
             SetCreateGraphSystemMem(1);
             SetCreateGraphNoManage(1);
             g_DrawState.CreateSingleChannel = 1;
         }},
        // Not a creation setting, but the program's own as well: the picture written into the depth
        // buffer would keep the copy from coming back over it.
        {"SetZWrite(1), SetZFunc(less)", [] {
             SetZWrite(1);
             SetZFunc(2);
         }},
    };
    const int roads = kDirect3D ? 2 : 1;
    unsigned seed = 1;
    for (int road = 0; road < roads; ++road) {
        SCOPED_TRACE(!kDirect3D ? "software screen" : road == 0 ? "Direct3D" : "DirectDraw surfaces");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.setting);
            restoreDefaults();
            if (road == 1) SetUse3D(0);
            c.set();
            const std::vector<int> settings = CreationSettings();
            const int zWrite = d.ZWrite, zFunc = d.ZFunc;
            const std::vector<uint32_t> screen = FillBackScreenAtRandom(seed++);
            ASSERT_FALSE(screen.empty());
            ASSERT_EQ(DrawInactiveImage(nullptr), 0);
            const std::vector<uint32_t> after = BackScreenColourBits();
            ASSERT_EQ(after.size(), screen.size());
            size_t changed = 0, first = screen.size();
            for (size_t i = 0; i < screen.size(); ++i) {
                if (after[i] != screen[i]) {
                    if (changed++ == 0) first = i;
                }
            }
            EXPECT_EQ(changed, 0u) << "pixels changed, the first at (" << first % kW << "," << first / kW << ")";
            EXPECT_EQ(CreationSettings(), settings);
            EXPECT_EQ(GetDrawTarget(), -2);
            EXPECT_EQ(d.ZWrite, zWrite);
            EXPECT_EQ(d.ZFunc, zFunc);
        }
    }
    restoreDefaults();
    ASSERT_EQ(DisposeInactiveImage(), 0);
}

}  // namespace
