// Box, line and circle kernels: differential tests of their blending against the reference value
// rule, their geometry anchors, and the refusals (palette or alpha destinations, empty areas, huge
// coordinates).
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "blend_reference.h"
#include "softrender/box_line_kernel.h"
#include "softrender/circle_kernel.h"
#include "softrender/kernel_isa.h"
#include "softrender_fixture.h"

namespace {

using PointSet = std::set<std::pair<int, int>>;


// Collects every pixel whose value is nonzero; callers clear the image to zero first, so a nonzero
// pixel is one the kernel wrote.
PointSet ChangedPoints(ScopedMemImg& img) {
    PointSet s;
    for (int y = 0; y < img->Height; y++)
        for (int x = 0; x < img->Width; x++)
            if (img.Get(x, y)) s.insert({x, y});
    return s;
}

// How often each pixel is drawn: add blue 1 in mode 2 onto black.
template <class Draw>
std::vector<int> DrawCounts(int w, int h, RECT area, Draw draw) {
    // Format 1 image cleared to 0 and drawn with value 1 in mode 2 at parameter 255 and full
    // brightness; the low byte of each pixel is read back as the number of times it was drawn.
    ScopedMemImg img(w, h, 1);
    FillMemImg(img.get(), nullptr, 0);
    SetKernelState(area, 2, 255, 0xFFFFFF);
    draw(img.get(), 1u);
    std::vector<int> counts(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) counts[y * w + x] = static_cast<int>(img.Get(x, y) & 0xFF);
    return counts;
}

// Draws with every format, mode, parameter and brightness over random destinations and compares
// with the reference rule applied as often as the geometry draws each pixel.
template <class Draw>
void CheckBlending(int w, int h, RECT area, Draw draw, std::mt19937& rng) {
    // The counts come first because the reference must be applied once per draw. A pixel where two
    // octants of a circle outline meet is drawn twice, so the reference blends it twice.
    const std::vector<int> counts = DrawCounts(w, h, area, draw);
    const int params[] = {0, 1, 128, 254, 255};
    const uint32_t brights[] = {0xFFFFFF, 0x808080, 0x30A0F0};
    for (int format = 0; format < 2; format++)
        for (int mode = 0; mode <= 12; mode++)
            for (int p : params)
                for (uint32_t bright : brights) {
                    ScopedMemImg img(w, h, format);
                    // Every byte up to Pitch * h is randomised, row padding included. `want`
                    // starts as a byte copy, so the final byte comparison also catches writes
                    // outside the drawn pixels.
                    for (int i = 0; i < img->Body->Pitch * h; i++) img->Body->Pixels[i] = static_cast<uint8_t>(rng());
                    ScopedMemImg want(w, h, format);
                    std::memcpy(want->Body->Pixels, img->Body->Pixels, img->Body->Pitch * h);
                    // Format 0 holds 16-bit pixels, so its values are masked to the low 16 bits;
                    // format 1 takes all 32.
                    const uint32_t value = static_cast<uint32_t>(rng()) & (format == 0 ? 0xFFFF : 0xFFFFFFFF);
                    const RefBlend rb = {format, mode, p, bright, 0};
                    for (int y = 0; y < h; y++)
                        for (int x = 0; x < w; x++)
                            for (int k = 0; k < counts[y * w + x]; k++) want.Set(x, y, RefValuePixel(rb, value, want.Get(x, y)));
                    // The state is set again here because DrawCounts left mode 2, parameter 255
                    // and full brightness behind.
                    SetKernelState(area, mode, p, bright);
                    draw(img.get(), value);
                    ASSERT_EQ(img.Bytes(), want.Bytes()) << "format " << format << " mode " << mode << " p " << p << " bright " << bright;
                }
}

TEST(ValueKernels, FillBlendsEveryModeLikeTheReference) {
    EnsureSoftRenderTables();
    std::mt19937 rng(7);
    // every build of the fill loops, with rows long enough for their vector bodies
    for (int set = 1; set <= 3; set++) {
        // A nonzero return means this build cannot run that instruction set, so it is skipped
        // rather than tested.
        if (SetKernelInstructionSet(set) != 0) continue;
        for (int rep = 0; rep < 6; rep++) {
            // Widths run 3, 10, 17, 24, 31, 38 and heights cycle 2, 3, 4. For example, rep 1 gives
            // a 10 by 3 image with area {1, 0, 9, 5}, whose bottom lies beyond the image.
            const int w = 3 + rep * 7, h = 2 + rep % 3;
            const RECT area = {rep % 2, 0, w - rep % 3, h + 2};  // sometimes beyond the image
            // Left is past right and top is past bottom. Rep 0 passes a null rect instead, which
            // fills the whole area.
            const RECT rect = {w + 1, h, -1 + rep % 2, rep % 2};  // reversed corners
            CheckBlending(w, h, area, [&](MEMIMG* d, uint32_t v) { FillRectMemImg(d, rep == 0 ? nullptr : &rect, v); }, rng);
        }
    }
    // Instruction set 0 is restored so that later tests run with the default loops.
    SetKernelInstructionSet(0);
}

TEST(ValueKernels, LinesAndCirclesBlendEveryModeLikeTheReference) {
    EnsureSoftRenderTables();
    std::mt19937 rng(9);
    const RECT area = {1, 1, 15, 12};
    CheckBlending(16, 13, area, [](MEMIMG* d, uint32_t v) { RasterLineMemImg(d, -3, 14, 18, 2, v); }, rng);
    CheckBlending(16, 13, area, [](MEMIMG* d, uint32_t v) { RasterCircleMemImg(d, 8, 6, 5, v, 0); }, rng);
    CheckBlending(16, 13, area, [](MEMIMG* d, uint32_t v) { RasterCircleMemImg(d, 8, 6, 7, v, 1); }, rng);
}

// Draws value 1 in mode 0 onto a cleared 20 by 20 image and returns the pixels the line touched.
PointSet LinePoints(RECT area, int x1, int y1, int x2, int y2) {
    ScopedMemImg img(20, 20, 1);
    FillMemImg(img.get(), nullptr, 0);
    SetKernelState(area, 0, 0, 0xFFFFFF);
    RasterLineMemImg(img.get(), x1, y1, x2, y2, 1);
    return ChangedPoints(img);
}

TEST(LineKernel, GeometryAnchors) {
    const RECT all = {0, 0, 20, 20};
    // The end point is excluded: 0..5 along a row draws x 0 to 4.
    EXPECT_EQ(LinePoints(all, 0, 0, 5, 0), (PointSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    // A line whose ends coincide draws nothing.
    EXPECT_EQ(LinePoints(all, 3, 3, 3, 3), PointSet{});
    // x-major with slope one half: y steps up once x reaches 2, and the end (4, 2) is left out.
    EXPECT_EQ(LinePoints(all, 0, 0, 4, 2), (PointSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(LinePoints(all, 0, 0, 2, 4), (PointSet{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
    // Drawn from the first point, so (5, 5) is included and (0, 0) is not.
    EXPECT_EQ(LinePoints(all, 5, 5, 0, 0), (PointSet{{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}));
    const RECT ten = {0, 0, 10, 10};
    // Clipping cuts the start at column 0 but keeps the same excluded end, so x runs 0..3.
    EXPECT_EQ(LinePoints(ten, -8, 2, 4, 2), (PointSet{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(LinePoints(ten, 2, -3, 2, 3), (PointSet{{2, 0}, {2, 1}, {2, 2}}));
    // Lies wholly left of the area, so no pixel is drawn.
    EXPECT_EQ(LinePoints(ten, -9, 0, -1, 9), PointSet{});
}

TEST(LineKernel, ClippedLinesStayInsideTheArea) {
    std::mt19937 rng(3);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 3000; i++) {
        const int l = rnd(0, 19), t = rnd(0, 19);
        // Right and bottom may reach 22, past the 20-pixel image, so only the area itself bounds
        // the check.
        const RECT area = {l, t, rnd(l, 22), rnd(t, 22)};  // may reach beyond the image
        // One line in ten uses coordinates up to INT_MAX / 2, so the clipping has to handle large
        // deltas.
        const int big = i % 10 == 0 ? INT_MAX / 2 : 40;
        const PointSet pts = LinePoints(area, rnd(-big, big), rnd(-big, big), rnd(-big, big), rnd(-big, big));
        for (auto [x, y] : pts) ASSERT_TRUE(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
    }
    // extreme coordinates do not overflow
    LinePoints({0, 0, 20, 20}, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    LinePoints({0, 0, 20, 20}, INT_MAX, 3, INT_MIN, 4);
}

TEST(LineKernel, Rgb565HalfBlendTruncates) {
    EnsureSoftRenderTables();
    ScopedMemImg img(4, 1, 0);
    FillMemImg(img.get(), nullptr, 8 << 11);
    // Mode 1 at parameter 128 blends halfway. Red 8 and red 9 meet at 8.5, and the expected 8
    // shows the half is dropped rather than rounded.
    SetKernelState({0, 0, 4, 1}, 1, 128, 0xFFFFFF);
    RasterLineMemImg(img.get(), 0, 0, 4, 0, 9 << 11);
    EXPECT_EQ(img.Get(1, 0), 8u << 11);
}

// Area {1, 1, 7, 5} is 6 by 4. The box from (2, 1) to (6, 4) covers columns 2..5 and rows 1..3,
// which is 12 pixels, so its far corner is exclusive. The null-rect fill then covers the area's 24
// pixels, not the image's 48.
TEST(BoxKernel, ReversedCornersAndNullRect) {
    ScopedMemImg a(8, 6, 1), b(8, 6, 1);
    FillMemImg(a.get(), nullptr, 0);
    FillMemImg(b.get(), nullptr, 0);
    SetKernelState({1, 1, 7, 5}, 0, 0, 0xFFFFFF);
    FillBoxMemImg(a.get(), 6, 4, 2, 1, 5);
    FillBoxMemImg(b.get(), 2, 1, 6, 4, 5);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(ChangedPoints(a).size(), 12u);
    FillRectMemImg(a.get(), nullptr, 5);
    EXPECT_EQ(ChangedPoints(a).size(), 24u);
}

TEST(ValueKernels, BrightnessScalesTheValueByShift) {
    ScopedMemImg img(2, 1, 1);
    // A brightness of 0x80 per channel scales 0xFF to 0xFF * 0x80 >> 8 = 0x7F.
    SetKernelState({0, 0, 2, 1}, 0, 0, 0x808080);
    FillRectMemImg(img.get(), nullptr, 0xFFFFFF);
    EXPECT_EQ(img.Get(0, 0) & 0xFFFFFF, 0x7F7F7Fu);
}

TEST(ValueKernels, RefuseDestinationsThatCannotHoldAValue) {
    // Each kind is a destination the kernels must leave alone: format 1 with either of the two
    // extra flags set, or format 2. The pixels are zeroed with memset, so any write would show up.
    for (int kind = 0; kind < 3; kind++) {
        ScopedMemImg img(6, 6, kind == 2 ? 2 : 1, kind == 0, kind == 1);
        std::memset(img->Body->Pixels, 0, img->Body->Pitch * 6);
        SetKernelState({0, 0, 6, 6}, 0, 0, 0xFFFFFF);
        RasterLineMemImg(img.get(), 0, 0, 6, 6, 0xFFFFFFFF);
        RasterCircleMemImg(img.get(), 3, 3, 2, 0xFFFFFFFF, 0);
        RasterCircleMemImg(img.get(), 3, 3, 2, 0xFFFFFFFF, 1);
        FillBoxMemImg(img.get(), 0, 0, 6, 6, 0xFFFFFFFF);
        EXPECT_EQ(ChangedPoints(img).size(), 0u) << kind;
    }
}

TEST(ValueKernels, EmptyAreaDrawsNothing) {
    ScopedMemImg img(10, 10, 0);
    FillMemImg(img.get(), nullptr, 0);
    // Left equals right, so the area has zero width and every kernel must draw nothing, even
    // shapes that cross column 4.
    SetKernelState({4, 0, 4, 10}, 0, 0, 0xFFFFFF);
    RasterLineMemImg(img.get(), 0, 5, 9, 5, 0xFFFF);
    RasterLineMemImg(img.get(), 4, 0, 4, 9, 0xFFFF);
    RasterCircleMemImg(img.get(), 4, 4, 3, 0xFFFF, 0);
    RasterCircleMemImg(img.get(), 4, 4, 3, 0xFFFF, 1);
    FillBoxMemImg(img.get(), 0, 0, 10, 10, 0xFFFF);
    EXPECT_EQ(ChangedPoints(img).size(), 0u);
}

// Counts how often each pixel of a 40 by 30 image is drawn by one circle.
std::vector<int> CircleCounts(int x, int y, int r, int fill, RECT area = {0, 0, 40, 30}) {
    return DrawCounts(40, 30, area, [&](MEMIMG* d, uint32_t v) { RasterCircleMemImg(d, x, y, r, v, fill); });
}

TEST(CircleKernel, GeometryAnchors) {
    auto at = [](const std::vector<int>& c, int x, int y) { return c[y * 40 + x]; };
    auto distinct = [](const std::vector<int>& c) {
        int n = 0;
        for (int v : c) n += v > 0;
        return n;
    };
    // At radius 0 the four axis points of the outline all land on the centre, so it is drawn 4
    // times. The fill draws it once.
    EXPECT_EQ(at(CircleCounts(5, 5, 0, 0), 5, 5), 4);
    EXPECT_EQ(at(CircleCounts(5, 5, 0, 1), 5, 5), 1);
    const auto r1 = CircleCounts(5, 5, 1, 1);
    EXPECT_EQ(distinct(r1), 5);
    for (auto [x, y] : {std::pair{4, 5}, {5, 5}, {6, 5}, {5, 4}, {5, 6}}) EXPECT_EQ(at(r1, x, y), 1);

    // The radius 6 outline has 32 distinct pixels. Its top row, y = 9, spans x 18..22 in both the
    // outline and the fill.
    const auto r6 = CircleCounts(20, 15, 6, 0);
    EXPECT_EQ(distinct(r6), 32);
    const auto f6 = CircleCounts(20, 15, 6, 1);
    for (int x = 0; x < 40; x++) {
        const bool top = x >= 18 && x <= 22;
        EXPECT_EQ(at(r6, x, 9) > 0, top) << x;
        EXPECT_EQ(at(f6, x, 9) > 0, top) << x;
    }
    // At radius 8 no point is shared between octants, so the 44 outline pixels are each drawn
    // once, the axis extremes included.
    const auto r8 = CircleCounts(20, 15, 8, 0);
    EXPECT_EQ(distinct(r8), 44);
    for (int v : r8) EXPECT_LE(v, 1);
    for (auto [x, y] : {std::pair{12, 15}, {28, 15}, {20, 7}, {20, 23}}) EXPECT_EQ(at(r8, x, y), 1);
    // the fill covers its outline, and no pixel of a fill is drawn twice
    for (int r = 0; r < 14; r++) {
        const auto o = CircleCounts(20, 15, r, 0), f = CircleCounts(20, 15, r, 1);
        for (int i = 0; i < 40 * 30; i++) {
            EXPECT_LE(f[i], 1);
            if (o[i]) {
                EXPECT_EQ(f[i], 1) << r;
            }
        }
    }
    // crossing the area's edge: nothing outside it
    const RECT area = {18, 10, 25, 17};
    // The area cuts the fill on all four sides, so any pixel outside columns 18..24 or rows 10..16
    // would be a clipping fault.
    const auto cut = CircleCounts(20, 15, 6, 1, area);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            if (at(cut, x, y)) {
                EXPECT_TRUE(x >= 18 && x < 25 && y >= 10 && y < 17);
            }
}

// The stepwise midpoint method as written out, counting how often it draws each pixel: every outline
// point as often as it is listed, every filled span once per row through a drawn-row table.
std::vector<int> SteppedCircleCounts(int w, int h, RECT area, int64_t x, int64_t y, int64_t r, int fill) {
    // Coordinates are widened to 64 bits so that the reference itself cannot overflow at INT_MAX
    // radii and centres.
    std::vector<int> counts(w * h);
    // `rt` and `b0` are the last column and row inside the area, both inclusive.
    const int64_t l = area.left, t = area.top, rt = area.right - 1, b0 = area.bottom - 1;
    auto point = [&](int64_t c, int64_t row) {
        if (c >= l && c <= rt && row >= t && row <= b0) counts[row * w + c]++;
    };
    std::vector<char> drawn(h);
    auto span = [&](int64_t row, int64_t from, int64_t to) {
        // The first span to reach a row is the only one drawn there. Spans on rows outside the
        // area, spans lying wholly beside it, and empty spans mark nothing.
        if (row < t || row > b0 || to < l || from > rt || from > to || drawn[row]) return;
        drawn[row] = 1;
        for (int64_t c = std::max(from, l); c <= std::min(to, rt); c++) counts[row * w + c]++;
    };
    // `a` is the column offset and `b` the row offset. `e` is the decision value, starting at 3 -
    // 2r.
    int64_t a = r, b = 0, e = 3 - 2 * r;
    if (!fill) {
        point(x + a, y);
        point(x - a, y);
        point(x, y + a);
        point(x, y - a);
        for (;;) {
            if (e < 0) {
                e += 4 * b + 6;
            } else {
                e += 4 * (b - a) + 10;
                a--;
            }
            b++;
            // The loop stops once `a` falls below `b`, so `a == b` is still plotted. There the two
            // mirrored points of a pair coincide and are counted twice.
            if (a < b) break;
            for (int64_t sa : {a, -a})
                for (int64_t sb : {b, -b}) {
                    point(x + sa, y + sb);
                    point(x + sb, y + sa);
                }
        }
        return counts;
    }
    // Trace for r = 1: the centre row spans x-1..x+1. Since e = 1 >= 0, rows y±1 get x..x, `a`
    // drops to 0, `b` becomes 1 and the loop ends. That gives 5 pixels, the plus shape the anchors
    // test expects.
    span(y, x - a, x + a);
    for (;;) {
        if (e >= 0) {
            span(y + a, x - b, x + b);
            span(y - a, x - b, x + b);
            a--;
            e -= 4 * a;
        }
        b++;
        e += 4 * b + 2;
        if (a < b) break;
        span(y + b, x - a, x + a);
        span(y - b, x - a, x + a);
    }
    return counts;
}

TEST(CircleKernel, DrawsWhatTheStepwiseMethodDraws) {
    struct Case {
        int x, y, r;
        RECT area;
    };
    std::vector<Case> cases;
    const RECT whole = {0, 0, 40, 30}, inner = {3, 2, 31, 25}, thin = {5, 12, 37, 13};
    // Radii run from -3 to 59, so negative radii are compared too. The third placement moves the
    // centre left of the image as r grows and uses a one-row area.
    for (int r = -3; r < 60; r++) {
        cases.push_back({20, 15, r, whole});
        cases.push_back({7, 24, r, inner});
        cases.push_back({-r / 2, 13, r, thin});
    }
    // medium radii whose ring crosses the image at every angle, the centre far outside it
    std::mt19937 rng(21);
    for (int i = 0; i < 160; i++) {
        // Radii from 60 to 300059, with the centre placed r away at a random angle, shifted up to
        // 4 columns either way, so that the ring passes near the middle of the image.
        const int r = 60 + static_cast<int>(rng() % 300000);
        const double angle = (rng() % 3600) * 3.14159265358979 / 1800;
        const int jitter = static_cast<int>(rng() % 9) - 4;
        const int x = 20 - static_cast<int>(r * std::cos(angle)) + jitter, y = 15 - static_cast<int>(r * std::sin(angle));
        const RECT area = {static_cast<int>(rng() % 8), static_cast<int>(rng() % 6), 40 - static_cast<int>(rng() % 8),
                           30 - static_cast<int>(rng() % 6)};
        cases.push_back({x, y, r, area});
    }
    // The total number of draws shows the comparisons were not all of empty images.
    int drawing = 0;
    for (const Case& c : cases) {
        for (int fill = 0; fill < 2; fill++) {
            const auto want = SteppedCircleCounts(40, 30, c.area, c.x, c.y, c.r, fill);
            ASSERT_EQ(CircleCounts(c.x, c.y, c.r, fill, c.area), want)
                << "centre " << c.x << ", " << c.y << " radius " << c.r << " fill " << fill;
            for (int v : want) drawing += v;
        }
    }
    EXPECT_GT(drawing, 0);
}

// Circles of the largest radius: the ring that crosses the image, the ring around it, the fill that
// covers it. Before, each of these walked some two thousand million steps.
TEST(CircleKernel, LargestRadiusDrawsItsRowsOnly) {
    // True when every pixel on rows from..to is drawn exactly `count` times and every other pixel
    // not at all.
    const auto whole = [](const std::vector<int>& c, int from, int to, int count) {
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                const int want = y >= from && y <= to ? count : 0;
                if (c[y * 40 + x] != want) return false;
            }
        return true;
    };
    // centre on the image: no outline point comes nearer than the radius minus one
    EXPECT_TRUE(whole(CircleCounts(20, 15, INT_MAX, 0), 0, 29, 0));
    EXPECT_TRUE(whole(CircleCounts(20, 15, INT_MAX, 1), 0, 29, 1));
    EXPECT_TRUE(whole(CircleCounts(-1000000000, 15, INT_MAX, 0), 0, 29, 0));
    EXPECT_TRUE(whole(CircleCounts(-1000000000, 15, INT_MAX, 1), 0, 29, 1));
    // the top of the ring on row 0: the first step keeps a = radius for 46340 steps either side of x
    // (e grows by 4 b + 6 from 3 - 2 radius), farther than the image reaches
    EXPECT_TRUE(whole(CircleCounts(20, INT_MAX, INT_MAX, 0), 0, 0, 1));
    EXPECT_TRUE(whole(CircleCounts(20, INT_MAX, INT_MAX, 1), 0, 29, 1));
}

TEST(CircleKernel, TallAreasFillEveryRowOnce) {
    // rows far below the top of a tall area
    ScopedMemImg img(8, 3000, 1);
    FillMemImg(img.get(), nullptr, 0);
    SetKernelState({0, 0, 8, 3000}, 2, 255, 0xFFFFFF);
    // Fill radius 6 about row 2990 covers rows 2984..2996. The centre row reaches x = 4 - 6 and is
    // clipped at column 0.
    RasterCircleMemImg(img.get(), 4, 2990, 6, 1, 1);
    EXPECT_EQ(img.Get(4, 2984), 1u);
    EXPECT_EQ(img.Get(4, 2996), 1u);
    EXPECT_EQ(img.Get(4, 2997), 0u);
    EXPECT_EQ(img.Get(0, 2990), 1u);
    EXPECT_EQ(img.Get(4, 2983), 0u);
}

TEST(CircleKernel, HugeRadiiAndCentresAreRejectedWithoutOverflow) {
    for (int fill = 0; fill < 2; fill++) {
        // Neither a ring reaching from the far corner nor a small circle far to the left reaches
        // the image. Both must come back empty without wrapping around.
        const auto distant = CircleCounts(INT_MAX, INT_MIN, INT_MAX, fill);
        for (int v : distant) EXPECT_EQ(v, 0);
        const auto left = CircleCounts(INT_MIN, 10, 1000, fill);
        for (int v : left) EXPECT_EQ(v, 0);
    }
}

}  // namespace
