// The stretched and rotated blits' literal examples: which source pixel each destination pixel
// shows, the pixel operations that differ from the unscaled blit, what draws nothing, and the
// faults mended (64-bit geometry, refused sizes and values).
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "softrender/blit_kernel.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"
#include "softrender_fixture.h"

namespace {

constexpr uint32_t kBackground = 0xEEEEEEEE;

// An XRGB8888 source whose pixel (x, y) holds 0x10000 * y + x + 1, so a drawn value names its source.
void FillIndexed(ScopedMemImg& src) {
    for (int y = 0; y < src->Height; y++)
        for (int x = 0; x < src->Width; x++) src.Set(x, y, 0x10000u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x) + 1);
}
void Clear(ScopedMemImg& dst) {
    for (int y = 0; y < dst->Height; y++)
        for (int x = 0; x < dst->Width; x++) dst.Set(x, y, kBackground);
}
// The source columns row y of dst shows (-1 for an untouched pixel).
std::vector<int> Columns(ScopedMemImg& dst, int y = 0) {
    std::vector<int> out;
    for (int x = 0; x < dst->Width; x++) {
        const uint32_t v = dst.Get(x, y);
        out.push_back(v == kBackground ? -1 : static_cast<int>(v & 0xFFFF) - 1);
    }
    return out;
}
std::vector<int> Rows(ScopedMemImg& dst, int x = 0) {
    std::vector<int> out;
    for (int y = 0; y < dst->Height; y++) {
        const uint32_t v = dst.Get(x, y);
        out.push_back(v == kBackground ? -1 : static_cast<int>(v >> 16));
    }
    return out;
}

std::vector<int> StretchColumns(int sw, RECT rect, int dw, RECT area) {
    ScopedMemImg src(sw, 1, 1), dst(dw, 1, 1);
    FillIndexed(src);
    Clear(dst);
    SetKernelState(area, 0, 0, 0xFFFFFF);
    StretchBlitMemImg(dst.get(), src.get(), &rect, 0, nullptr);
    return Columns(dst);
}

TEST(StretchAnchors, SourceColumnsOfEachDestinationPixel) {
    EnsureSoftRenderTables();
    const RECT all = {0, 0, 200, 1};
    using V = std::vector<int>;
    EXPECT_EQ(StretchColumns(3, {0, 0, 5, 1}, 5, all), (V{0, 0, 1, 1, 2}));
    EXPECT_EQ(StretchColumns(3, {5, 0, 0, 1}, 5, all), (V{2, 2, 1, 1, 0}));
    EXPECT_EQ(StretchColumns(3, {0, 0, 2, 1}, 2, all), (V{0, 1}));
    V half, twice;
    for (int i = 0; i < 32; i++) half.push_back(2 * i);
    for (int i = 0; i < 128; i++) twice.push_back(i / 2);
    EXPECT_EQ(StretchColumns(64, {0, 0, 32, 1}, 32, all), half);
    EXPECT_EQ(StretchColumns(64, {0, 0, 128, 1}, 128, all), twice);
    // Clipping the first two destination columns away moves no sample.
    EXPECT_EQ(StretchColumns(3, {-2, 0, 3, 1}, 3, all), (V{1, 1, 2}));
    EXPECT_EQ(StretchColumns(3, {3, 0, -2, 1}, 3, all), (V{1, 1, 0}));
    EXPECT_EQ(StretchColumns(3, {0, 0, 5, 1}, 5, {2, 0, 5, 1}), (V{-1, -1, 1, 1, 2}));
}

TEST(StretchAnchors, RowsFollowTheSameRules) {
    EnsureSoftRenderTables();
    ScopedMemImg src(1, 3, 1), dst(1, 3, 1);
    FillIndexed(src);
    SetKernelState({0, 0, 1, 3}, 0, 0, 0xFFFFFF);
    for (const RECT& r : {RECT{0, -2, 1, 3}, RECT{0, 3, 1, -2}}) {
        Clear(dst);
        StretchBlitMemImg(dst.get(), src.get(), &r, 0, nullptr);
        EXPECT_EQ(Rows(dst), (std::vector<int>{1, 1, r.top < r.bottom ? 2 : 0}));
    }
}

TEST(StretchAnchors, SourceSizeAndMirrors) {
    EnsureSoftRenderTables();
    ScopedMemImg src(3, 2, 1), dst(5, 4, 1), viaBlit(5, 4, 1);
    FillIndexed(src);
    SetKernelState({0, 0, 5, 4}, 1, 200, 0xFFFFFF);
    // In order: exactly the unscaled blit at (left, top).
    Clear(dst), Clear(viaBlit);
    const RECT r = {1, 1, 4, 3};
    StretchBlitMemImg(dst.get(), src.get(), &r, 0, nullptr);
    BlitMemImg(viaBlit.get(), src.get(), 1, 1, 0, nullptr);
    EXPECT_EQ(dst.Bytes(), viaBlit.Bytes());
    // Exchanged corners: mirrored 1:1.
    SetKernelState({0, 0, 5, 4}, 0, 0, 0xFFFFFF);
    const RECT across = {4, 1, 1, 3}, down = {1, 3, 4, 1};
    Clear(dst);
    StretchBlitMemImg(dst.get(), src.get(), &across, 0, nullptr);
    EXPECT_EQ(Columns(dst, 1), (std::vector<int>{-1, 2, 1, 0, -1}));
    EXPECT_EQ(Rows(dst, 1), (std::vector<int>{-1, 0, 1, -1}));
    Clear(dst);
    StretchBlitMemImg(dst.get(), src.get(), &down, 0, nullptr);
    EXPECT_EQ(Columns(dst, 1), (std::vector<int>{-1, 0, 1, 2, -1}));
    EXPECT_EQ(Rows(dst, 1), (std::vector<int>{-1, 1, 0, -1}));
}

// 1x1 source over a 2x1 destination through the stretched path (1 to 2) or the rotated one (angle 0,
// scale 1: a plain 1:1 copy onto pixel 0); returns the destination pixel 0.
enum Via { kStretched, kRotated };
uint32_t DrawOne(Via via, int format, uint32_t s, uint32_t d, int mode, int p, uint32_t bright = 0xFFFFFF, int alpha = 0,
                 int trans = 0, int palette = 0, uint32_t key = 0xDEAD) {
    ScopedMemImg dst(2, 1, format), src(1, 1, format, palette, alpha, key);
    dst.Set(0, 0, d), dst.Set(1, 0, d);
    if (palette) {
        if (format == 0) static_cast<uint16_t*>(src->Body->Palette)[7] = static_cast<uint16_t>(s);
        else static_cast<uint32_t*>(src->Body->Palette)[7] = s;
        src.Set(0, 0, 7);
    } else {
        src.Set(0, 0, s);
    }
    SetKernelState({0, 0, 2, 1}, mode, p, bright);
    const RECT r = {0, 0, 2, 1};
    if (via == kStretched) StretchBlitMemImg(dst.get(), src.get(), &r, trans, nullptr);
    else RotateBlitMemImg(dst.get(), src.get(), 0, 0, 0.0f, 1.0f, trans, 0, nullptr);
    return dst.Get(0, 0);
}

struct PixelExample {
    int format, mode, p;
    uint32_t s, d, want;
};

TEST(ScaledPixelAnchors, OperationsOfBothKernels) {
    EnsureSoftRenderTables();
    SetSoftRenderMmxFlag(1);
    const PixelExample examples[] = {
        // weighted mix at p = 128 truncates toward zero; no average of halves
        {1, 1, 128, 0x000000, 0x0000FF, 0x00007F}, {1, 1, 128, 0x0000FF, 0x000000, 0x00007F},
        {0, 1, 128, 0x0000, 0x001F, 0x0010}, {0, 1, 128, 0x001F, 0x0000, 0x000F},
        // multiply
        {1, 4, 0, 0x0000FF, 0x0000FF, 0x0000FE}, {0, 4, 0, 0xF800, 0xF800, 30u << 11},
        // packed add: the saturated blue's carry reaches green's lowest bit; red's carry byte 3
        {1, 2, 255, 0x0000C8, 0x000064, 0x0001FF}, {1, 2, 255, 0x000100, 0x000100, 0x000100},
        {1, 2, 255, 0xFF0000, 0x020000, 0x01FF0000}, {1, 2, 255, 0xFF0000, 0x010000, 0x00FF0000},
        {0, 2, 255, 0x001F, 0x0001, 0x003F},
        // packed subtract
        {0, 3, 200, 0, 0, 0x0800},  // red's lowest bit set, green's cleared
        {1, 3, 128, 0x060606, 0x0A0A0A, 0x090907},
        {1, 3, 255, 0x141414, 0x0A0A0A, 0x000000},
        {0, 3, 255, (3u << 11) | (3u << 5) | 3u, (10u << 11) | (10u << 5) | 10u, (9u << 11) | (8u << 5) | 7u},
        // mode 1 at 255 is mode 0, fourth byte included
        {1, 1, 255, 0xAB123456, 0x00FFFFFF, 0xAB123456},
        // modes 10 and 11 at p = 0 leave the pixel
        {1, 10, 0, 0x123456, 0x654321, 0x654321}, {1, 11, 0, 0x123456, 0x654321, 0x654321},
    };
    for (Via via : {kStretched, kRotated})
        for (const PixelExample& e : examples)
            EXPECT_EQ(DrawOne(via, e.format, e.s, e.d, e.mode, e.p), e.want)
                << "via " << via << " format " << e.format << " mode " << e.mode << " p " << e.p << " s " << e.s << " d " << e.d;
    SetSoftRenderMmxFlag(0);
}

TEST(ScaledPixelAnchors, FullStrengthSubtract) {
    EnsureSoftRenderTables();
    const uint32_t s = 0x05030303, d = 0x080A0A0A;
    for (int palette = 0; palette < 2; palette++) {
        // The stretched kernel subtracts all four bytes exactly with MMX, the packed way without.
        SetSoftRenderMmxFlag(1);
        EXPECT_EQ(DrawOne(kStretched, 1, s, d, 3, 255, 0xFFFFFF, 0, 0, palette), 0x03070707u);
        EXPECT_EQ(DrawOne(kRotated, 1, s, d, 3, 255, 0xFFFFFF, 0, 0, palette), 0x00090907u);
        SetSoftRenderMmxFlag(0);
        EXPECT_EQ(DrawOne(kStretched, 1, s, d, 3, 255, 0xFFFFFF, 0, 0, palette), 0x00090907u);
        EXPECT_EQ(DrawOne(kRotated, 1, s, d, 3, 255, 0xFFFFFF, 0, 0, palette), 0x00090907u);
    }
}

TEST(ScaledPixelAnchors, ParameterZero) {
    EnsureSoftRenderTables();
    for (Via via : {kStretched, kRotated}) {
        for (int format = 0; format < 2; format++)
            for (int mode = 1; mode <= 3; mode++) EXPECT_EQ(DrawOne(via, format, 0x1234, 0xFF004321, mode, 0), format ? 0xFF004321u : 0x4321u);
        // A palette source still runs the subtract, with a zero scaled source.
        EXPECT_EQ(DrawOne(via, 1, 0x123456, 0xFF000000, 3, 0, 0xFFFFFF, 0, 0, 1), (0xFF000000u | 0x00010100) & 0x00FFFFFF);
        EXPECT_EQ(DrawOne(via, 0, 0x1234, 0xFFFF, 3, 0, 0xFFFFFF, 0, 0, 1), (0xFFFFu | 0x0820) & 0xFFDF);
        EXPECT_EQ(DrawOne(via, 0, 0x1234, 0x0000, 3, 0, 0xFFFFFF, 0, 0, 1), (0x0000u | 0x0820) & 0xFFDF);
    }
}

TEST(ScaledPixelAnchors, TransparencyBrightnessAndAlpha) {
    EnsureSoftRenderTables();
    for (Via via : {kStretched, kRotated}) {
        // XRGB8888 key: a pixel that differs only in its fourth byte is drawn.
        EXPECT_EQ(DrawOne(via, 1, 0x01ABCDEF, 0x111111, 0, 0, 0xFFFFFF, 0, 1, 0, 0x00ABCDEF), 0x01ABCDEFu);
        EXPECT_EQ(DrawOne(via, 1, 0x00ABCDEF, 0x111111, 0, 0, 0xFFFFFF, 0, 1, 0, 0x00ABCDEF), 0x111111u);
        // Alpha source with transparency: alpha 0 skipped in every mode; the transparent colour
        // plays no part; alpha 255 copies all four bytes.
        for (int mode : {0, 1, 2, 3, 4, 10, 11}) EXPECT_EQ(DrawOne(via, 1, 0x00FFFFFF, 0x123456, mode, 200, 0xFFFFFF, 1, 1), 0x123456u);
        EXPECT_EQ(DrawOne(via, 1, 0x80ABCDEF, 0, 0, 0, 0xFFFFFF, 1, 1, 0, 0x80ABCDEF) & 0xFFFFFF, (0xAB * 128 >> 8) << 16 | (0xCD * 128 >> 8) << 8 | (0xEF * 128 >> 8));
        EXPECT_EQ(DrawOne(via, 1, 0xFF123456, 0, 0, 0, 0xFFFFFF, 1, 1), 0xFF123456u);
        // Without transparency alpha 0 is a weight: colour kept in modes 0, 1, 10, 11, black in mode 4.
        for (int mode : {0, 1, 10, 11}) EXPECT_EQ(DrawOne(via, 1, 0x00FFFFFF, 0x123456, mode, 200, 0xFFFFFF, 1, 0), 0x123456u);
        EXPECT_EQ(DrawOne(via, 1, 0x00FFFFFF, 0x77123456, 4, 200, 0xFFFFFF, 1, 0), 0x77000000u);
        EXPECT_EQ(DrawOne(via, 1, 0x00FFFFFF, 0x77123456, 2, 200, 0xFFFFFF, 1, 0), 0x00123456u);
        // alpha 255 is still a weight: 0 moves toward 255 only to 254
        EXPECT_EQ(DrawOne(via, 1, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFF, 1, 0) & 0xFF, 0xFEu);
        // brightness: both 0xFFFFFFFF and 0x00FFFFFF are white; blue byte 254 runs the step
        EXPECT_EQ(DrawOne(via, 1, 0x44FFFFFF, 0, 0, 0, 0xFFFFFFFF), 0x44FFFFFFu);
        EXPECT_EQ(DrawOne(via, 1, 0x44FFFFFF, 0x55000000, 0, 0, 0x00FFFFFE), 0x55FFFFFEu);
    }
}

TEST(ScaledKernels, WhatDrawsNothing) {
    EnsureSoftRenderTables();
    for (Via via : {kStretched, kRotated}) {
        for (int mode : {5, 6, 7, 8, 9, 12, -1}) EXPECT_EQ(DrawOne(via, 1, 0x123456, 0x654321, mode, 128), 0x654321u) << mode;
    }
    ScopedMemImg src(2, 2, 2), dst(4, 4, 2), graph(1, 1, 2), rgb(2, 2, 1), rgbDst(4, 4, 1), other(4, 4, 0);
    ScopedMemImg paletteDst(4, 4, 1, 1), alphaDst(4, 4, 1, 0, 1);
    SetKernelState({0, 0, 4, 4}, 0, 0, 0xFFFFFF);
    for (ScopedMemImg* d : {&dst, &rgbDst, &other, &paletteDst, &alphaDst}) Clear(*d);
    const std::vector<uint8_t> before = dst.Bytes(), rgbBefore = rgbDst.Bytes();
    const RECT r = {0, 0, 4, 4}, flatX = {1, 0, 1, 4}, flatY = {0, 2, 4, 2}, outside = {5, 5, 9, 9};
    // a single-channel source; a blend graph smaller than the source
    StretchBlitMemImg(dst.get(), src.get(), &r, 0, nullptr);
    RotateBlitMemImg(dst.get(), src.get(), 2, 2, 0.0f, 2.0f, 0, 0, nullptr);
    EXPECT_EQ(dst.Bytes(), before);
    for (const RECT* q : {&flatX, &flatY, &outside}) StretchBlitMemImg(rgbDst.get(), rgb.get(), q, 0, nullptr);
    StretchBlitMemImg(rgbDst.get(), rgb.get(), &r, 0, graph.get());
    RotateBlitMemImg(rgbDst.get(), rgb.get(), 2, 2, 0.0f, 2.0f, 0, 0, graph.get());
    RotateBlitMemImg(rgbDst.get(), rgb.get(), 40, 40, 0.0f, 2.0f, 0, 0, nullptr);
    EXPECT_EQ(rgbDst.Bytes(), rgbBefore);
    // destinations of another format, with a palette or with alpha (turned or not)
    for (ScopedMemImg* d : {&other, &paletteDst, &alphaDst}) {
        const std::vector<uint8_t> b = d->Bytes();
        StretchBlitMemImg(d->get(), rgb.get(), &r, 0, nullptr);
        for (int turn = 0; turn < 2; turn++) RotateBlitMemImg(d->get(), rgb.get(), 2, 2, 0.3f, 2.0f, 0, turn, nullptr);
        EXPECT_EQ(d->Bytes(), b);
    }
}

// The rotated blit onto a cleared XRGB8888 destination.
void Rotate(ScopedMemImg& dst, ScopedMemImg& src, int cx, int cy, float angle, float scale) {
    Clear(dst);
    SetKernelState({0, 0, dst->Width, dst->Height}, 0, 0, 0xFFFFFF);
    RotateBlitMemImg(dst.get(), src.get(), cx, cy, angle, scale, 0, 0, nullptr);
}
// Source (x, y) named by a destination value, or (-1, -1) for an untouched pixel.
void SourceOf(uint32_t v, int* x, int* y) {
    if (v == kBackground) *x = *y = -1;
    else *x = static_cast<int>(v & 0xFFFF) - 1, *y = static_cast<int>(v >> 16);
}

TEST(RotateAnchors, SourcePixelOfEachDestinationPixel) {
    EnsureSoftRenderTables();
    for (int w : {4, 5})
        for (int h : {3, 4}) {
            ScopedMemImg src(w, h, 1), dst(20, 20, 1);
            FillIndexed(src);
            const int cx = 9, cy = 8;
            struct Turn {
                float angle, scale;
            };
            for (const Turn& t : {Turn{0.0f, 1.0f}, Turn{0.0f, 2.0f}, Turn{1.5707964f, 1.0f}, Turn{0.0f, -1.0f}}) {
                Rotate(dst, src, cx, cy, t.angle, t.scale);
                for (int y = 0; y < 20; y++)
                    for (int x = 0; x < 20; x++) {
                        const int ox = x - cx, oy = y - cy;
                        int wantX, wantY;
                        if (t.angle != 0.0f) wantX = w / 2 + oy, wantY = h / 2 - ox;  // top row along the right side
                        else if (t.scale == 2.0f) wantX = w / 2 + (ox >= 0 ? ox / 2 : (ox - 1) / 2), wantY = h / 2 + (oy >= 0 ? oy / 2 : (oy - 1) / 2);
                        else if (t.scale < 0) wantX = w / 2 - ox, wantY = h / 2 - oy;  // a further half turn
                        else wantX = w / 2 + ox, wantY = h / 2 + oy;
                        if (wantX < 0 || wantY < 0 || wantX >= w || wantY >= h) wantX = wantY = -1;
                        int gotX, gotY;
                        SourceOf(dst.Get(x, y), &gotX, &gotY);
                        EXPECT_EQ(gotX, wantX) << w << "x" << h << " angle " << t.angle << " scale " << t.scale << " at " << x << "," << y;
                        EXPECT_EQ(gotY, wantY) << w << "x" << h << " angle " << t.angle << " scale " << t.scale << " at " << x << "," << y;
                    }
            }
        }
}

TEST(RotateAnchors, TurnedImageShowsItsLeftColumnOnTheRight) {
    EnsureSoftRenderTables();
    ScopedMemImg src(4, 3, 1), dst(12, 12, 1);
    FillIndexed(src);
    Clear(dst);
    SetKernelState({0, 0, 12, 12}, 0, 0, 0xFFFFFF);
    RotateBlitMemImg(dst.get(), src.get(), 6, 6, 0.0f, 1.0f, 0, 1, nullptr);
    std::vector<int> drawn;
    for (int c : Columns(dst, 5))
        if (c >= 0) drawn.push_back(c);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), 3);
    EXPECT_EQ(drawn.back(), 0);
    for (size_t i = 1; i < drawn.size(); i++) EXPECT_LE(drawn[i], drawn[i - 1]);
}

// Turned through the quad kernel, the image moves with its centre: drawn about a centre near the
// image's left and top edges, where its corners lie at negative half pixels, it shows what it shows
// about a centre ten pixels further on, moved back by ten (a 5-wide source about x = 2 keeps all
// five columns).
TEST(RotateAnchors, TurnedImageMovesWithItsCentre) {
    EnsureSoftRenderTables();
    struct Turn {
        float angle, scale;
    };
    for (int w : {4, 5})
        for (int h : {3, 4})
            for (const Turn& t : {Turn{0.0f, 1.0f}, Turn{1.5707964f, 1.0f}, Turn{0.4f, 1.3f}, Turn{0.0f, -1.0f}})
                for (int c : {0, 1, 2}) {
                    ScopedMemImg src(w, h, 1), nearDst(24, 24, 1), farDst(24, 24, 1);
                    FillIndexed(src);
                    SetKernelState({0, 0, 24, 24}, 0, 0, 0xFFFFFF);
                    Clear(nearDst);
                    Clear(farDst);
                    RotateBlitMemImg(nearDst.get(), src.get(), c, c, t.angle, t.scale, 0, 1, nullptr);
                    RotateBlitMemImg(farDst.get(), src.get(), c + 10, c + 10, t.angle, t.scale, 0, 1, nullptr);
                    for (int y = 0; y < 14; y++)
                        for (int x = 0; x < 14; x++)
                            ASSERT_EQ(nearDst.Get(x, y), farDst.Get(x + 10, y + 10))
                                << w << "x" << h << " angle " << t.angle << " scale " << t.scale << " centre " << c
                                << " at " << x << "," << y;
                }
}

// A palette source subtracts at parameter 0, by an amount of 0 that still sets the lowest bits
// (RGB565: red's set, green's cleared; XRGB8888: red's and green's set, byte 3 cleared), whether
// the rotated blit turns the image itself or through the quad kernel.
TEST(RotateAnchors, PaletteSourceSubtractsAtZeroTurnedOrNot) {
    EnsureSoftRenderTables();
    for (int format = 0; format < 2; format++) {
        ScopedMemImg src(6, 4, format, 1);
        if (format == 0) static_cast<uint16_t*>(src->Body->Palette)[9] = 0x8A53;
        else static_cast<uint32_t*>(src->Body->Palette)[9] = 0x00A0306C;
        src->Body->PaletteCount = 256;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++) src.Set(x, y, 9);
        const uint32_t background = format == 0 ? 0x4210u : 0x80604020u;
        auto before = [&](int x, int y) { return background + static_cast<uint32_t>(x + 16 * y); };
        auto draw = [&](ScopedMemImg& dst, int turn, int mode, int param) {
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) dst.Set(x, y, before(x, y));
            SetKernelState({0, 0, 16, 16}, mode, param, 0xFFFFFF);
            RotateBlitMemImg(dst.get(), src.get(), 7, 7, 0.0f, 1.0f, 0, turn, nullptr);
        };
        for (int turn = 0; turn < 2; turn++) {
            ScopedMemImg cover(16, 16, format), dst(16, 16, format);
            draw(cover, turn, 0, 255);
            draw(dst, turn, 3, 0);
            int covered = 0;
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) {
                    const uint32_t d = before(x, y);
                    const bool drawn = cover.Get(x, y) != d;
                    const uint32_t want = !drawn ? d : format == 0 ? ((d | 0x0800) & ~0x0020u) : ((d | 0x010100) & 0xFFFFFF);
                    covered += drawn;
                    EXPECT_EQ(dst.Get(x, y), want) << "format " << format << " turn " << turn << " at " << x << "," << y;
                }
            EXPECT_EQ(covered, 24) << "format " << format << " turn " << turn;
        }
    }
}

TEST(RotateAnchors, NonFiniteAndZeroValuesDrawNothing) {
    EnsureSoftRenderTables();
    ScopedMemImg src(4, 4, 1), dst(8, 8, 1);
    FillIndexed(src);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[][2] = {{nan, 1.0f}, {inf, 1.0f}, {-inf, 1.0f}, {0.0f, nan}, {0.0f, inf}, {0.0f, -inf}, {0.0f, 0.0f}, {0.0f, 1e30f}};
    for (const auto& v : values)
        for (int turn = 0; turn < 2; turn++) {
            Clear(dst);
            const std::vector<uint8_t> before = dst.Bytes();
            SetKernelState({0, 0, 8, 8}, 0, 0, 0xFFFFFF);
            RotateBlitMemImg(dst.get(), src.get(), 4, 4, v[0], v[1], 0, turn, nullptr);
            EXPECT_EQ(dst.Bytes(), before) << v[0] << " " << v[1];
        }
}

TEST(ScaledFaults, FarCoordinatesAreWorkedInSixtyFourBits) {
    EnsureSoftRenderTables();
    // A rectangle from INT_MIN to INT_MAX: the middle of it shows the middle column of the source.
    ScopedMemImg src(4, 1, 1), dst(8, 1, 1);
    FillIndexed(src);
    Clear(dst);
    SetKernelState({0, 0, 8, 1}, 0, 0, 0xFFFFFF);
    const RECT huge = {INT_MIN, 0, INT_MAX, 1};
    StretchBlitMemImg(dst.get(), src.get(), &huge, 0, nullptr);
    EXPECT_EQ(Columns(dst), std::vector<int>(8, 2));
    // A centre far right of the image with a scale that still covers it: every pixel shows column 0
    // of the middle row (32-bit centres times 2^18 would overflow here).
    ScopedMemImg tall(400, 5, 1), small(16, 16, 1);
    FillIndexed(tall);
    Rotate(small, tall, 20000, 0, 0.0f, 100.0f);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int sx, sy;
            SourceOf(small.Get(x, y), &sx, &sy);
            EXPECT_TRUE(sx == 0 && sy == 2) << x << "," << y << " shows " << sx << "," << sy;
        }
    // Far away: nothing drawn, nothing read.
    Rotate(small, tall, INT_MAX, INT_MIN, 0.7f, 3.0f);
    EXPECT_EQ(Columns(small), std::vector<int>(16, -1));
    // So small a scale that the box margins lie billions of source pixels out: at most the centre.
    Rotate(small, src, 8, 8, 0.0f, 1e-4f);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (x != 8 || y != 8) {
                EXPECT_EQ(small.Get(x, y), kBackground) << x << "," << y;
            }
}

TEST(ScaledFaults, RefusedSizesAndAreasBeyondTheDestination) {
    EnsureSoftRenderTables();
    // From 65536 source pixels across, a 16.16 step of a short rectangle is 0.
    ScopedMemImg wide(65536, 1, 1), dst(4, 4, 1), rotWide(8192, 1, 1);
    Clear(dst);
    const std::vector<uint8_t> before = dst.Bytes();
    SetKernelState({0, 0, 4, 4}, 0, 0, 0xFFFFFF);
    const RECT r = {0, 0, 1, 1};
    StretchBlitMemImg(dst.get(), wide.get(), &r, 0, nullptr);
    RotateBlitMemImg(dst.get(), rotWide.get(), 0, 0, 0.0f, 1.0f, 0, 0, nullptr);
    EXPECT_EQ(dst.Bytes(), before);
    // A draw area larger than the destination: only the destination is written (ASan watches).
    ScopedMemImg src(2, 2, 1);
    FillIndexed(src);
    SetKernelState({-10, -10, 50, 50}, 0, 0, 0xFFFFFF);
    const RECT big = {-20, -20, 60, 60};
    StretchBlitMemImg(dst.get(), src.get(), &big, 0, nullptr);
    RotateBlitMemImg(dst.get(), src.get(), 2, 2, 0.5f, 40.0f, 0, 0, nullptr);
    EXPECT_NE(dst.Get(3, 3), kBackground);
}

}  // namespace
