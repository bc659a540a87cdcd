// Blend tables, the exact division helpers that stand in for them, and rectangle clipping.
#include "softrender/blend_pixel.h"
#include "softrender/clip_rect.h"
#include "softrender_fixture.h"

namespace {

// The multiply table is an identity whenever either factor is 255.
TEST(BlendTables, MulLerpAndLerp6Entries) {
    EnsureSoftRenderTables();
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(MemImgMulTable[255][i], i);
        EXPECT_EQ(MemImgMulTable[i][255], i);
    }
    EXPECT_EQ(MemImgMulTable[128][255], 128);
    // 128 times 1, divided by 255, truncates to 0.
    EXPECT_EQ(MemImgMulTable[128][1], 0);
    // The lerp table's column is the difference plus 255, so negating the difference negates the
    // entry.
    for (int i = 0; i < 256; i++)
        for (int j = 1; j <= 255; j++) ASSERT_EQ(MemImgLerpTable[i][255 - j], -MemImgLerpTable[i][255 + j]);
    EXPECT_EQ(MemImgLerpTable[1][255 - 254], 0);
    EXPECT_EQ(MemImgLerpTable[255][255 - 255], -255);
    // In the six-bit table, factor 63 yields the source and factor 0 the destination, for any
    // pair.
    for (int s = 0; s < 64; s++)
        for (int d = 0; d < 64; d++) {
            EXPECT_EQ(MemImgLerp6Table[63][s][d], s);
            EXPECT_EQ(MemImgLerp6Table[0][s][d], d);
        }
}

// MulDiv255, LerpTrunc and Div63 must equal the tables for every input; LerpTrunc's difference x -
// d is shifted by 255 to index its table.
TEST(BlendTables, ArithmeticHelpersEqualTablesEverywhere) {
    EnsureSoftRenderTables();
    for (uint32_t k = 0; k < 256; k++) {
        for (uint32_t c = 0; c < 256; c++) ASSERT_EQ(MulDiv255(k, c), static_cast<uint32_t>(MemImgMulTable[k][c]));
        for (uint32_t d = 0; d < 256; d++)
            for (uint32_t x = 0; x < 256; x++)
                ASSERT_EQ(LerpTrunc(d, x, k), d + MemImgLerpTable[k][static_cast<int>(x) - static_cast<int>(d) + 255])
                    << k << " " << d << " " << x;
    }
    for (uint32_t f = 0; f < 64; f++)
        for (uint32_t s = 0; s < 64; s++)
            for (uint32_t d = 0; d < 64; d++) ASSERT_EQ(Div63(f * s + (63 - f) * d), MemImgLerp6Table[f][s][d]);
}

// Each case gives the entries at 0, 100, 200 and 255; border 0 makes every entry 255, whatever the
// range.
TEST(BlendTables, BorderTableRamps) {
    struct Case {
        int border, range;
        int expected[4];  // entries 0, 100, 200, 255
    } cases[] = {
        {0, 0, {255, 255, 255, 255}},
        {0, 255, {255, 255, 255, 255}},
        {255, 0, {0, 0, 0, 1}},
        {128, 255, {0, 100, 200, 255}},
        {200, 255, {0, 0, 56, 111}},
    };
    for (const Case& c : cases) {
        BuildBlendGraphBorderTable(c.border, c.range);
        const int at[4] = {0, 100, 200, 255};
        for (int i = 0; i < 4; i++) EXPECT_EQ(BlendGraphBorderTable[at[i]], c.expected[i]) << c.border << "/" << c.range;
    }
    BuildBlendGraphBorderTable(255, 0);
    for (int v = 0; v < 255; v++) EXPECT_EQ(BlendGraphBorderTable[v], 0);
    BuildBlendGraphBorderTable(200, 255);
    // Border 200 with range 255 is a ramp starting after 144: entry 200 gives 56 and 255 gives
    // 111.
    for (int v = 0; v < 256; v++) EXPECT_EQ(BlendGraphBorderTable[v], v > 144 ? v - 144 : 0);
}

// ClipRectToRect returns 0 in every case here, even when nothing is left.
TEST(ClipRect, CutsToBound) {
    const RECT bound = {0, 0, 640, 480};
    struct Case {
        RECT in, out;
    } cases[] = {
        {{50, 60, 10, 20}, {50, 60, 50, 60}},
        {{-20, -20, 700, 500}, {0, 0, 640, 480}},
        {{700, 10, 800, 20}, {640, 10, 640, 20}},
        {{-50, -40, -10, -5}, {0, 0, 0, 0}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    // An inverted rectangle {50,60,10,20} comes back as {50,60,50,60}, and one wholly outside
    // shrinks onto the nearest bound edge, such as {640,10,640,20}.
    for (const Case& c : cases) {
        RECT r = c.in;
        EXPECT_EQ(ClipRectToRect(&r, &bound), 0);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

}  // namespace
