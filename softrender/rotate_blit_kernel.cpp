// RotateBlitMemImg: the turned corners and their box, the inverse mapping in 14.18 fixed point, the
// turned path through the quad kernel, and the walk that gathers the source pixels of each row
// (gathered_rows.h draws them). Stateless.
#include "softrender/rotate_blit_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/strutil.h"
#include "softrender/gathered_rows.h"
#include "softrender/triangle_kernel.h"

namespace {

constexpr int kFraction = 18;
constexpr int64_t kOne = int64_t{1} << kFraction;
// Beyond this a value is far outside every image; clamping there keeps the 64-bit sums exact.
constexpr double kFar = 4611686018427387904.0;  // 2^62
constexpr double kFarPixels = 1099511627776.0;   // 2^40

int64_t TruncFar(double value) {
    if (value >= kFar) return static_cast<int64_t>(kFar);
    if (value <= -kFar) return -static_cast<int64_t>(kFar);
    return static_cast<int64_t>(value);
}

// Rounded to single precision; values too far out for that keep their double (they clamp anyway).
double RoundToFloat(double v) { return std::fabs(v) < kFar ? static_cast<double>(static_cast<float>(v)) : v; }

// The quotient rounded to single precision, then truncated toward zero.
int64_t TruncFloatQuotient(int64_t numerator, float scale) {
    return TruncFar(RoundToFloat(static_cast<double>(numerator) / static_cast<double>(scale)));
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

struct Point64 {
    int64_t x, y;
};

// The walk of the box, positions in 14.18 and wrapping 32-bit arithmetic (the frame has made sure
// that nothing in the box wraps).
struct RotateWalk {
    uint32_t U, V;
    uint32_t StepU, StepV;  // per destination pixel
    uint32_t RowU, RowV;    // per destination row
    uint32_t BoundU, BoundV;
};

// The positions of a row that fall inside the source form one run (a line meets a rectangle in one
// piece), so each row gathers from its first position inside to its last.
template <int Bytes>
void RotateRows(GatheredRows& g, uint8_t* dest, int destPitch, int width, int height, const MEMIMG* source,
                const MEMIMG* blendGraph, const RotateWalk& walk) {
    using Word = StoredWord<Bytes>;
    const int pixelBytes = g.Choice.Format == 0 ? 2 : 4;
    const std::ptrdiff_t sourcePitch = source->Body->Pitch, graphPitch = blendGraph ? blendGraph->Body->Pitch : 0;
    Word run[kGatherRun];
    uint8_t graphRun[kGatherRun];
    uint32_t rowU = walk.U, rowV = walk.V;
    for (int j = 0; j < height; j++, dest += destPitch, rowU += walk.RowU, rowV += walk.RowV) {
        uint32_t u = rowU, v = rowV;
        int i = 0;
        // Unsigned: a negative position fails the same test as one past the far edge.
        while (i < width && !(u < walk.BoundU && v < walk.BoundV)) i++, u += walk.StepU, v += walk.StepV;
        while (i < width && u < walk.BoundU && v < walk.BoundV) {
            const int first = i;
            Word* out = g.Copy ? reinterpret_cast<Word*>(dest) + first : run;
            int n = 0;
            for (; i < width && n < kGatherRun && u < walk.BoundU && v < walk.BoundV; i++, n++) {
                const std::ptrdiff_t sx = u >> kFraction, sy = v >> kFraction;
                out[n] = reinterpret_cast<const Word*>(source->Pixels + sy * sourcePitch)[sx];
                if (blendGraph) graphRun[n] = blendGraph->Pixels[sy * graphPitch + sx];
                u += walk.StepU, v += walk.StepV;
            }
            if (!g.Copy)
                DrawGatheredRun(g, dest + static_cast<std::ptrdiff_t>(first) * pixelBytes, reinterpret_cast<const uint8_t*>(run),
                                blendGraph ? graphRun : nullptr, n);
        }
    }
}

}  // namespace

void RotateBlitMemImg(MEMIMG* dest, const MEMIMG* source, int cx, int cy, float angle, float scale, int transparent,
                      int turn, const MEMIMG* blendGraph) {
    if (!IsImageDestinationFor(dest, source)) return;
    if (!std::isfinite(angle) || !std::isfinite(scale) || scale == 0.0f) return;
    const int w = source->Width, h = source->Height;

    float sinNeg, cosNeg, sinPos, cosPos;
    SinCos(-angle, &sinNeg, &cosNeg);
    SinCos(angle, &sinPos, &cosPos);
    const int64_t sn = FloatToInt(sinNeg * 262144.0f), cn = FloatToInt(cosNeg * 262144.0f);
    const int64_t sa = FloatToInt(sinPos * 262144.0f), ca = FloatToInt(cosPos * 262144.0f);

    // The turned corners in 14.18, each product and sum rounded to single precision as it is formed.
    auto toFloat = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    const double halfW = toFloat(static_cast<double>(w) * scale * 0.5), halfH = toFloat(static_cast<double>(h) * scale * 0.5);
    // A box this large (2^40 pixels) is refused: its 14.18 corners would not fit 64 bits.
    if (std::fabs(halfW) >= kFarPixels || std::fabs(halfH) >= kFarPixels) return;
    const double caW = toFloat(static_cast<double>(ca) * halfW), saW = toFloat(static_cast<double>(sa) * halfW);
    const double caH = toFloat(static_cast<double>(ca) * halfH), saH = toFloat(static_cast<double>(sa) * halfH);
    const int64_t centreX = static_cast<int64_t>(cx) * kOne, centreY = static_cast<int64_t>(cy) * kOne;
    auto corner = [&](double ox, double oy) {
        return Point64{centreX + TruncFar(toFloat(ox)), centreY + TruncFar(toFloat(oy))};
    };
    // top-left, bottom-left, bottom-right, top-right
    const Point64 corners[4] = {corner(-caW + saH, -saW - caH), corner(-caW - saH, -saW + caH),
                                corner(caW - saH, saW + caH), corner(caW + saH, saW - caH)};

    if (turn) {
        // The source's left edge goes to the turned rectangle's right side. Corners are floored
        // to whole pixels, so that a corner at -0.5 lands on -1 as one at 9.5 lands on 9: the
        // image keeps its width wherever its centre lies.
        const Point64 turned[4] = {corners[3], corners[0], corners[2], corners[1]};
        QuadCorners quad;
        for (int i = 0; i < 4; i++) {
            const int64_t x = turned[i].x >> kFraction, y = turned[i].y >> kFraction;
            if (!FitsInt32(x) || !FitsInt32(y)) return;
            quad.Point[i] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        }
        RasterQuadMemImg(dest, source, &quad, transparent, blendGraph);
        return;
    }

    // Source positions are 14.18: from 8192 pixels on, the bounds no longer fit.
    if (w < 1 || h < 1 || w >= 8192 || h >= 8192) return;
    const int mode = ScaledKernelMode(source, blendGraph);
    if (mode < 0) return;

    int64_t minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    bool flat = true;
    for (const Point64& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        flat = flat && p.y == corners[0].y;
    }
    if (flat) return;
    const RECT area = KernelClipArea(dest);
    const int64_t left = std::max<int64_t>(minX / kOne - 2, area.left), right = std::min<int64_t>(maxX / kOne + 4, area.right);
    const int64_t top = std::max<int64_t>(minY / kOne - 2, area.top), bottom = std::min<int64_t>(maxY / kOne + 4, area.bottom);
    if (right <= left || bottom <= top) return;

    // The inverse mapping: destination (X, Y) samples the source at its integer coordinates.
    auto sourceU = [&](int64_t x, int64_t y) {
        return TruncFloatQuotient(cn * (x - cx) - sn * (y - cy), scale) + static_cast<int64_t>(w / 2) * kOne;
    };
    auto sourceV = [&](int64_t x, int64_t y) {
        return TruncFloatQuotient(sn * (x - cx) + cn * (y - cy), scale) + static_cast<int64_t>(h / 2) * kOne;
    };
    const int64_t width = right - left, rows = bottom - top;
    const int64_t u0 = sourceU(left, top), v0 = sourceV(left, top);
    const int64_t ru = (sourceU(left, bottom) - u0) / rows, rv = (sourceV(left, bottom) - v0) / rows;
    const int64_t pu = TruncFloatQuotient(ca, scale), pv = TruncFloatQuotient(sn, scale);
    // The loop steps in 32 bits; it must not wrap anywhere in the box, or a far position could
    // alias one inside the source.
    for (int64_t j : {int64_t{0}, rows - 1})
        for (int64_t i : {int64_t{0}, width - 1})
            if (!FitsInt32(u0 + j * ru + i * pu) || !FitsInt32(v0 + j * rv + i * pv)) return;

    RotateWalk walk;
    walk.U = static_cast<uint32_t>(u0), walk.V = static_cast<uint32_t>(v0);
    walk.StepU = static_cast<uint32_t>(pu), walk.StepV = static_cast<uint32_t>(pv);
    walk.RowU = static_cast<uint32_t>(ru), walk.RowV = static_cast<uint32_t>(rv);
    walk.BoundU = static_cast<uint32_t>(w) << kFraction, walk.BoundV = static_cast<uint32_t>(h) << kFraction;
    GatheredRows g = MakeGatheredRows(source, blendGraph, mode, transparent, PlainForms::None);
    const MemImgBody* db = dest->Body;
    uint8_t* start = dest->Pixels + static_cast<std::ptrdiff_t>(top) * db->Pitch +
                     static_cast<std::ptrdiff_t>(left) * db->Format->PixelByte;
    WithStoredPixelBytes(source, [&](auto bytes) {
        RotateRows<decltype(bytes)::value>(g, start, db->Pitch, static_cast<int>(width), static_cast<int>(rows), source,
                                           blendGraph, walk);
    });
}
