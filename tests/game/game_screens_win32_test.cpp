// The game's screens as its frame code draws them, read back from the back screen: in software
// rendering at pixels whose values follow from the asset pictures (decoded here with libpng) and
// the drawing rules, and through Direct3D compared with the software frames of the same state.
// The library runs with its window and graphics in this process, on a 32-bit screen so that the
// software frames hold every colour unrounded.
#include <gtest/gtest.h>

#include <windows.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../graphics/graph_pictures.h"
#include "../base/app/test_support.h"
#include "api/api_system.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/pacing.h"
#include "game/play_screen.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/title_screen.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/screen_capture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// An asset picture as libpng decodes it, 8-bit RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Picture DecodePng(const char* path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return p;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        p.width = static_cast<int>(image.width);
        p.height = static_cast<int>(image.height);
        p.rgba = std::move(pixels);
    }
    return p;
}

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
// A colour channel drawn under brightness v: the channel scaled by v / 255, rounded down.
int Scaled(int channel, int v) { return channel * v / 255; }

std::string Hex(uint32_t rgb) {
    char text[16];
    FormatString(text, "%06X", static_cast<unsigned>(rgb));
    return text;
}

// The library with its window and graphics, software rendering or Direct3D, and the game's pictures
// and fonts (the test's folder holds the game's data, copied there by the build).
int StartGameScreens(int software) {
    SystemState& s = g_SystemState;
    ChangeWindowMode(1);
    SetWindowTitle(TestTitle());
    StrCopy(s.WindowClassName, TestTitle());
    s.NoGraphicsFlag = 0;
    s.NoInputFlag = 1;
    s.NoSoundFlag = 1;
    s.RunWhileInactiveFlag = 1;
    ChangeScreenMode(640, 480, 32, 0, -1);
    // Software rendering, once chosen, outlives the library's end; a fresh process starts without it.
    g_ScreenState.GdiOutputMode = 0;
    g_ScreenState.SoftwareScreen = 0;
    SetUse3D(software ? 0 : 1);
    if (Api_InitLibrary() != 0) return -1;
    LoadGameAssets();
    return 0;
}

// The back screen after a frame was drawn (and presented); empty when it cannot be read.
Pixels CaptureBackScreen() {
    Pixels out;
    const HandleValue graph = CreateBlankGraph(640, 480, 0);
    if (graph == -1) return out;
    if (GetDrawScreenGraph(0, 0, 640, 480, graph, 0) != 0 || !ReadGraphPixels(graph, &out)) out = Pixels{};
    ReleaseGraph(graph, 0);
    return out;
}

uint32_t ScreenRgb(const Pixels& screen, int x, int y) { return screen.At(x, y) & 0xFFFFFF; }

// Sand column 0 in view at the left edge with colour (200, 150, 100), its layers unscrolled; the
// other columns invisible at the right edge; the pendulum near its rest; the cursor on the first
// item; no music number other than 1. Every value the title frame animates is set here.
constexpr int kSandRed = 200, kSandGreen = 150, kSandBlue = 100;
void SetTitleState() {
    SetUpTitleScreen();
    TitleAnimation& t = g_TitleAnimation;
    for (int i = 0; i < 4; ++i) {
        SandColumn& c = t.SandColumns[i];
        c = SandColumn{1, 1, kSandRed, kSandGreen, kSandBlue, i == 0 ? 0 : 255, i == 0 ? 0 : 576, {0.0f, 0.0f, 0.0f}};
    }
    t.SandPick = 0;
    t.PendulumTime = 0;
    t.BgmArrowBob = 0.0f;
    t.CursorAnimFrame = 0;
    for (MenuItem& item : g_TitleMenu.MenuItems) item.Highlight = 0.0f;
    g_TitleMenu.MenuItems[0].Highlight = 10.0f;
    g_PlayState.ShowDecorations = 1;
    g_PlayState.ShowFps = 1;
    g_PlayState.BgmChoice = 1;
    ResetFramePacing();  // no frame rate measured: no frame-rate text
    for (HiScoreEntry& e : g_HiScoreTable) e = HiScoreEntry{1, 1000, {2026, 1, 2, 3, 4, 5}, 3, 59.9, 1.01f};
}

// The ball of the play-screen check: arm 0, row 5, colour 2, resting.
constexpr int kBallArm = 0, kBallRow = 5, kBallColour = 2, kScore = 7;
void SetPlayState() {
    g_PlayState.GameMode = ModeLive;
    g_PlayState.ReadyCountdown = 0;
    g_PlayState.SecondsLeft = 60;
    g_PlayState.AnimationsFrozen = 1;  // the blink phase stays at 2, chains and gears stand still
    g_PlayState.ShowTimeUp = 0;
    g_PlayState.ShowDecorations = 1;
    g_ScreenAnimation = ScreenAnimation{};
    g_ScreenAnimation.ChainScroll = 20.0f;
    g_ScreenAnimation.GearAngle = 300.0f;
    RingField& f = g_RingField;
    f = RingField{};
    for (int i = 0; i < kQueueLength; ++i) f.BallQueue[i] = i % 3;
    f.CellState[kBallArm][kBallRow] = Resting;
    f.CellColour[kBallArm][kBallRow] = kBallColour;
    // Something of every kind on the other arm, for the comparison of the two paths.
    f.CellState[1][13] = f.CellState[0][13] = Resting;
    f.CellState[1][12] = Moving, f.CellColour[1][12] = 1, f.CellOffset[1][12] = -7;
    f.CellState[1][9] = Blinking, f.CellColour[1][9] = 0, f.BlinkTimer[1][9] = 3;
    f.CellState[1][6] = Exploding, f.ExplodeTimer[1][6] = 10;
    f.Score = kScore;
    f.LastChain = 2;
}

struct Frames {
    Pixels title, play, ready, hiScore;
    int direct3D = 0;  // the frames were drawn through Direct3D
};

// The same frames of the same state, in one of the two paths.
Frames DrawFrames(int software) {
    Frames frames;
    if (StartGameScreens(software) != 0) {
        ADD_FAILURE() << "the library did not start, software " << software;
        return frames;
    }
    frames.direct3D = g_GraphManager.Direct3DUsable;
    SetTitleState();
    DrawTitleScreen();
    frames.title = CaptureBackScreen();
    SetPlayState();
    DrawPlayScreen();
    frames.play = CaptureBackScreen();
    g_PlayState.ReadyCountdown = 150;  // "３" and half a ring of dots
    DrawPlayScreen();
    frames.ready = CaptureBackScreen();
    g_PlayState.NewEntryRow = 6;
    for (float& x : g_ScreenAnimation.HiScoreRowX) x = 40.0f;
    DrawHiScoreScreen();
    frames.hiScore = CaptureBackScreen();
    Api_EndLibrary();
    return frames;
}

// A result that could not be written, and a table that could not be read, are each reported on
// the HI-SCORE view, in the band between the heading and row 1 that neither of them reaches, with
// texts of their own; the rest of the view stays as it was.
TEST(GameScreensSoftware, HiScoreViewSaysWhenTheTableWasNotSavedOrNotRead) {
    ASSERT_EQ(StartGameScreens(1), 0);
    SetTitleState();
    g_PlayState.NewEntryRow = 6;
    for (float& x : g_ScreenAnimation.HiScoreRowX) x = 40.0f;
    auto draw = [](int unreadable, int unsaved) {
        g_HiScoreFile = HiScoreFile{unreadable, unsaved};
        DrawHiScoreScreen();
        return CaptureBackScreen();
    };
    const Pixels saved = draw(0, 0);
    const Pixels unsaved = draw(0, 1);
    const Pixels unread = draw(1, 1);
    g_HiScoreFile = HiScoreFile{};
    Api_EndLibrary();
    ASSERT_EQ(saved.width, 640);
    ASSERT_EQ(unsaved.width, 640);
    ASSERT_EQ(unread.width, 640);

    constexpr int kTop = 100, kBottom = 120;
    int drawnInBand = 0, noticesDiffer = 0;
    for (int y = kTop; y < kBottom; ++y) {
        for (int x = 60; x < 580; ++x) {
            if (ScreenRgb(saved, x, y) != 0) ++drawnInBand;
            if (ScreenRgb(unsaved, x, y) != ScreenRgb(unread, x, y)) ++noticesDiffer;
        }
    }
    EXPECT_EQ(drawnInBand, 0);  // inside the border, nothing else is drawn there
    EXPECT_GT(noticesDiffer, 100);
    for (const Pixels* notice : {&unsaved, &unread}) {
        int changedOutside = 0, textColour = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (ScreenRgb(saved, x, y) == ScreenRgb(*notice, x, y)) continue;
                if (y < kTop || y >= kBottom) ++changedOutside;
                if (ScreenRgb(*notice, x, y) == Rgb(250, 220, 190)) ++textColour;
            }
        }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_GT(textColour, 100);
    }
}

// One layer of a picture drawn at full alpha or not at all under brightness (r, g, b); false when
// the pixel is partly transparent, which these checks leave out.
bool DrawOpaque(const uint8_t* src, int r, int g, int b, uint32_t* dst) {
    if (src[3] == 0) return true;
    if (src[3] != 255) return false;
    *dst = Rgb(Scaled(src[0], r), Scaled(src[1], g), Scaled(src[2], b));
    return true;
}

// The saturating packed add of two XRGB8888 pixels (its low bits of green and red take the OR of
// the inputs' bits and of the carry from below).
uint32_t PackedAdd(uint32_t s, uint32_t d) {
    const uint32_t t = (s & 0xFEFEFFu) + (d & 0xFEFEFFu);
    const uint32_t c = t & 0x1010100u;
    return (t | (c - (c >> 8)) | ((d | s) & 0x10100u)) & 0xFFFFFFu;
}

// The add-blended title band over row y: colour (90, 60, 0) under brightness 255 - 10 n, n the band's
// distance from its edge; a box's brightness is (channel x b) >> 8 unless it is 255 (unchanged).
uint32_t AddTitleBand(int y, uint32_t under) {
    int n = -1;
    if (y < 104) n = y / 4;
    if (y >= 376) n = (479 - y) / 4;
    if (n < 0) return under;
    const int v = 255 - 10 * n;
    const uint32_t band = v == 255 ? Rgb(90, 60, 0) : Rgb(90 * v >> 8, 60 * v >> 8, 0);
    return PackedAdd(band, under);
}

TEST(GameScreensSoftware, TitleBackgroundBallAndScoreDigitFollowFromThePictures) {
    const Frames frames = DrawFrames(1);
    ASSERT_EQ(frames.title.width, 640);
    ASSERT_EQ(frames.play.width, 640);

    // Title background: sand column 0 (x 0 to 63, three layers, transparent, under the column's
    // brightness) with the add-blended bands over it at the top and bottom edges, and the bands
    // alone at x 180, which neither sand, pendulum, logo nor menu reach.
    const Picture sand = DecodePng("graphic/taitoruhaikei_suna.png");
    ASSERT_EQ(sand.width, 192);
    int sandChecked = 0;
    std::string wrong;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 64; x += 3) {
            uint32_t expected = 0;
            bool exact = true;
            for (int layer = 0; layer < 3 && exact; ++layer) {
                exact = DrawOpaque(sand.At(layer * 64 + x, y % 240), kSandRed, kSandGreen, kSandBlue, &expected);
            }
            if (!exact) continue;
            expected = AddTitleBand(y, expected);
            if (ScreenRgb(frames.title, x, y) != expected && wrong.size() < 300) {
                wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(ScreenRgb(frames.title, x, y)) +
                         " not " + Hex(expected) + "; ";
            }
            ++sandChecked;
        }
    }
    for (int y = 0; y < 480; ++y) {
        if (y >= 40 && y < 441) continue;
        const uint32_t expected = AddTitleBand(y, 0);
        if (ScreenRgb(frames.title, 180, y) != expected) wrong += "band (180," + std::to_string(y) + "); ";
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(sandChecked, 1000);
    EXPECT_EQ(ScreenRgb(frames.title, 180, 1), Rgb(90, 60, 0)) << "the outermost band at full strength";
    EXPECT_EQ(ScreenRgb(frames.title, 180, 200), 0u) << "the cleared background between the bands";

    // The ball at arm 0, row 5: cell angle 165 + 15 x 5 degrees on the ring of radius 154 about
    // (240, 240), its 40 x 40 picture (colour 2 of the six across) centred there.
    const Picture balls = DecodePng("graphic/tama.png");
    ASSERT_EQ(balls.width, 240);
    const double a = (165.0 + 15.0 * kBallRow) * kPi / 180.0;
    const int left = static_cast<int>(240.0 + 154.0 * std::sin(a) - 20.0);
    const int top = static_cast<int>(240.0 + 154.0 * std::cos(a) - 20.0);
    int opaque = 0;
    wrong.clear();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = balls.At(kBallColour * 40 + x, y);
            if (p[3] != 255) continue;
            ++opaque;
            const uint32_t expected = Rgb(p[0], p[1], p[2]);
            if (ScreenRgb(frames.play, left + x, top + y) != expected && wrong.size() < 300) {
                wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                         Hex(ScreenRgb(frames.play, left + x, top + y)) + " not " + Hex(expected) + "; ";
            }
        }
    }
    EXPECT_GT(opaque, 600);
    EXPECT_EQ(wrong, "") << "ball at " << left << "," << top;

    // The score digit: "7" in the 40-pixel font, white, its text box centred on x 540 at y 233. Its
    // glyph as GDI gives it: every fully covered pixel shows white, placed by the glyph's origin in
    // the text box; the edge may move the glyph by at most its width (2) to the right and down.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(40, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             NONANTIALIASED_QUALITY, FIXED_PITCH, "ＭＳ ゴシック");
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD bytes = GetGlyphOutlineA(dc, '0' + kScore, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
    std::vector<uint8_t> glyph(bytes);
    GetGlyphOutlineA(dc, '0' + kScore, GGO_GRAY8_BITMAP, &gm, bytes, glyph.data(), &kIdentity);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    ASSERT_GT(bytes, 0u);
    const int pitch = (static_cast<int>(gm.gmBlackBoxX) + 3) & ~3;
    const int textLeft = static_cast<int>(540.0 - 0.5 * gm.gmCellIncX);
    const int glyphLeft = textLeft + gm.gmptGlyphOrigin.x;
    const int glyphTop = 233 + tm.tmAscent - gm.gmptGlyphOrigin.y;
    std::vector<std::pair<int, int>> covered;  // the glyph's fully covered pixels
    for (int y = 0; y < static_cast<int>(gm.gmBlackBoxY); ++y) {
        for (int x = 0; x < static_cast<int>(gm.gmBlackBoxX); ++x) {
            if (glyph[static_cast<size_t>(y) * pitch + x] == 64) covered.emplace_back(x, y);
        }
    }
    ASSERT_GT(covered.size(), 20u);
    std::vector<std::pair<int, int>> placements;
    for (int dy = -3; dy <= 4; ++dy) {
        for (int dx = -3; dx <= 4; ++dx) {
            bool all = true;
            for (const auto& [x, y] : covered) {
                if (ScreenRgb(frames.play, glyphLeft + dx + x, glyphTop + dy + y) != 0xFFFFFFu) all = false;
            }
            if (all) placements.emplace_back(dx, dy);
        }
    }
    ASSERT_EQ(placements.size(), 1u) << "the digit's glyph is not found once near " << glyphLeft << "," << glyphTop;
    EXPECT_GE(placements[0].first, 0);
    EXPECT_LE(placements[0].first, 2);
    EXPECT_GE(placements[0].second, 0);
    EXPECT_LE(placements[0].second, 2);
}

// Direct3D draws the same pictures and shapes through textures, its own blending and rounding, and
// the rotated gears and pendulum with its own edge sampling: a channel may differ by a few steps
// everywhere, and by more along the edges of turned pictures and glyphs. Measured here: at most 1.3 %
// of the pixels beyond 8, 37 % in the worst block (a gear's edge), a mean of at most 1.0.
constexpr int kTolerance = 8;
constexpr double kOverShare = 0.02;
constexpr double kMeanDifference = 2.0;
// A picture or text out of place, or missing, puts a whole block beyond the tolerance.
constexpr double kWorstBlockShare = 0.6;

// How far a Direct3D frame lies from the software one: the share of pixels whose largest channel
// difference exceeds the tolerance, and the mean of that largest difference over all pixels.
struct FrameDifference {
    double overShare = 1.0, mean = 255.0;
    double worstBlockShare = 1.0;  // the same share in the worst 16 x 16 block
};
FrameDifference Compare(const Pixels& a, const Pixels& b, int tolerance) {
    FrameDifference d;
    if (a.width != b.width || a.height != b.height || a.argb.empty()) return d;
    size_t over = 0;
    double sum = 0.0;
    std::vector<int> blocks(static_cast<size_t>((a.width + 15) / 16) * ((a.height + 15) / 16), 0);
    for (size_t i = 0; i < a.argb.size(); ++i) {
        int largest = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            largest = std::max(largest, std::abs(static_cast<int>((a.argb[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b.argb[i] >> shift) & 0xFF)));
        }
        if (largest > tolerance) {
            ++over;
            const int x = static_cast<int>(i % static_cast<size_t>(a.width)), y = static_cast<int>(i / a.width);
            ++blocks[static_cast<size_t>(y / 16) * ((a.width + 15) / 16) + x / 16];
        }
        sum += largest;
    }
    d.overShare = static_cast<double>(over) / static_cast<double>(a.argb.size());
    d.worstBlockShare = *std::max_element(blocks.begin(), blocks.end()) / 256.0;
    d.mean = sum / static_cast<double>(a.argb.size());
    return d;
}

TEST(GameScreensDirect3D, FramesMatchTheSoftwareOnesOfTheSameState) {
    const Frames software = DrawFrames(1);
    const Frames direct3D = DrawFrames(0);
    ASSERT_EQ(software.direct3D, 0);
    ASSERT_EQ(direct3D.direct3D, 1) << "Direct3D did not start";
    const struct {
        const char* name;
        const Pixels& a;
        const Pixels& b;
    } kFrames[] = {{"title", software.title, direct3D.title},
                   {"play", software.play, direct3D.play},
                   {"ready", software.ready, direct3D.ready},
                   {"hi-score", software.hiScore, direct3D.hiScore}};
    for (const auto& f : kFrames) {
        const FrameDifference d = Compare(f.a, f.b, kTolerance);
        std::printf("%s: %.4f %% of pixels differ by more than %d (%.1f %% in the worst 16 x 16 block), mean largest "
                    "difference %.3f\n", f.name, d.overShare * 100.0, kTolerance, d.worstBlockShare * 100.0, d.mean);
        EXPECT_LE(d.overShare, kOverShare) << f.name;
        EXPECT_LE(d.mean, kMeanDifference) << f.name;
        EXPECT_LE(d.worstBlockShare, kWorstBlockShare) << f.name;
    }
    EXPECT_GT(Compare(software.play, software.ready, 0).overShare, 0.001) << "the READY count is not drawn";
}

}  // namespace
