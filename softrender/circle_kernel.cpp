// RasterCircleMemImg: the midpoint outline and the filled spans, one loop per format and blend mode
// from the value rules of blend_pixel.h. Coordinates are carried in 64 bits, so no radius or centre
// overflows; circles whose bounding box misses the clip area are rejected at once, and the points
// and spans come from circle_steps.h, whose cost follows the clip area's rows, not the radius.
#include "softrender/circle_kernel.h"

#include <algorithm>

#include "softrender/circle_steps.h"
#include "softrender/kernel_frame.h"

namespace {

struct CircleFrame {
    uint8_t* Pixels;
    int Pitch;
    int64_t L, T, R, B;  // inclusive limits
};

// A point inside the limits.
template <class F, int Mode>
inline void BlendPoint(const CircleFrame& cf, int64_t col, int64_t row, const ValueContext& vc) {
    using Pixel = typename F::Pixel;
    Pixel* d = reinterpret_cast<Pixel*>(cf.Pixels + row * cf.Pitch) + col;
    *d = BlendValuePixel<F, Mode>(vc, *d);
}

template <class F, int Mode>
inline void PlotPoint(const CircleFrame& cf, int64_t col, int64_t row, const ValueContext& vc) {
    if (col < cf.L || col > cf.R || row < cf.T || row > cf.B) return;
    BlendPoint<F, Mode>(cf, col, row, vc);
}

template <class F, int Mode>
void DrawOutline(const CircleFrame& cf, int64_t x, int64_t y, int64_t radius, const ValueContext& vc) {
    if (radius < 0) {
        // the first step's four points; the steps end at once
        PlotPoint<F, Mode>(cf, x + radius, y, vc);
        PlotPoint<F, Mode>(cf, x - radius, y, vc);
        PlotPoint<F, Mode>(cf, x, y + radius, vc);
        PlotPoint<F, Mode>(cf, x, y - radius, vc);
        return;
    }
    ForEachCircleOutlinePoint(x, y, radius, cf.L, cf.T, cf.R, cf.B,
                              [&](int64_t col, int64_t row) { BlendPoint<F, Mode>(cf, col, row, vc); });
}

// A span on a row inside the limits, cut to its columns.
template <class F, int Mode>
inline void DrawSpan(const CircleFrame& cf, int64_t row, int64_t from, int64_t to, const ValueContext& vc) {
    using Pixel = typename F::Pixel;
    if (to < cf.L || from > cf.R) return;
    from = std::max(from, cf.L);
    to = std::min(to, cf.R);
    Pixel* d = reinterpret_cast<Pixel*>(cf.Pixels + row * cf.Pitch);
    if constexpr (Mode == 0) {
        std::fill(d + from, d + to + 1, static_cast<Pixel>(vc.Value));
    } else {
        for (int64_t i = from; i <= to; i++) d[i] = BlendValuePixel<F, Mode>(vc, d[i]);
    }
}

template <class F, int Mode>
void DrawFilled(const CircleFrame& cf, int64_t x, int64_t y, int64_t radius, const ValueContext& vc) {
    if (radius < 0) {
        // the centre row's span is reversed; the first step still marks the rows y +- radius
        PlotPoint<F, Mode>(cf, x, y + radius, vc);
        PlotPoint<F, Mode>(cf, x, y - radius, vc);
        return;
    }
    // Each row is drawn once, so the blending modes blend no row twice.
    ForEachCircleRow(y, radius, cf.T, cf.B,
                     [&](int64_t row, int64_t half) { DrawSpan<F, Mode>(cf, row, x - half, x + half, vc); });
}

}  // namespace

void RasterCircleMemImg(MEMIMG* dest, int x, int y, int radius, uint32_t value, int fill) {
    if (!IsValueDestination(dest)) return;
    const RECT area = KernelClipArea(dest);
    if (IsEmptyRect(area)) return;
    CircleFrame cf = {dest->Pixels, dest->Body->Pitch, area.left, area.top, area.right - 1, area.bottom - 1};
    const int64_t reach = radius < 0 ? -static_cast<int64_t>(radius) : radius;
    if (x + reach < cf.L || x - reach > cf.R || y + reach < cf.T || y - reach > cf.B) return;

    WithValueKernel(dest, value, [&](auto fmt, auto m, const ValueContext& vc) {
        using F = decltype(fmt);
        constexpr int M = decltype(m)::value;
        if (!fill) {
            DrawOutline<F, M>(cf, x, y, radius, vc);
            return;
        }
        DrawFilled<F, M>(cf, x, y, radius, vc);
    });
}
