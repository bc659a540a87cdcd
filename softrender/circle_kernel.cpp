// RasterCircleMemImg: the midpoint outline and the filled spans, one loop per format and blend mode
// from the value rules of blend_pixel.h. Coordinates are carried in 64 bits, so no radius or centre
// overflows; circles whose bounding box misses the clip area are rejected before any step.
#include "softrender/circle_kernel.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "softrender/kernel_frame.h"

namespace {

struct CircleFrame {
    uint8_t* Pixels;
    int Pitch;
    int64_t L, T, R, B;  // inclusive limits
};

template <class F, int Mode>
inline void PlotPoint(const CircleFrame& cf, int64_t col, int64_t row, const ValueContext& vc) {
    using Pixel = typename F::Pixel;
    if (col < cf.L || col > cf.R || row < cf.T || row > cf.B) return;
    Pixel* d = reinterpret_cast<Pixel*>(cf.Pixels + row * cf.Pitch) + col;
    *d = BlendValuePixel<F, Mode>(vc, *d);
}

template <class F, int Mode>
void DrawOutline(const CircleFrame& cf, int64_t x, int64_t y, int64_t radius, const ValueContext& vc) {
    int64_t a = radius, b = 0, e = 3 - 2 * radius;
    PlotPoint<F, Mode>(cf, x + a, y, vc);
    PlotPoint<F, Mode>(cf, x - a, y, vc);
    PlotPoint<F, Mode>(cf, x, y + a, vc);
    PlotPoint<F, Mode>(cf, x, y - a, vc);
    for (;;) {
        if (e < 0) {
            e += 4 * b + 6;
        } else {
            e += 4 * (b - a) + 10;
            a--;
        }
        b++;
        if (a < b) break;
        PlotPoint<F, Mode>(cf, x + a, y + b, vc);
        PlotPoint<F, Mode>(cf, x - a, y + b, vc);
        PlotPoint<F, Mode>(cf, x + a, y - b, vc);
        PlotPoint<F, Mode>(cf, x - a, y - b, vc);
        PlotPoint<F, Mode>(cf, x + b, y + a, vc);
        PlotPoint<F, Mode>(cf, x - b, y + a, vc);
        PlotPoint<F, Mode>(cf, x + b, y - a, vc);
        PlotPoint<F, Mode>(cf, x - b, y - a, vc);
    }
}

template <class F, int Mode>
inline void DrawSpan(const CircleFrame& cf, uint8_t* drawnRows, int64_t row, int64_t from, int64_t to,
                     const ValueContext& vc) {
    using Pixel = typename F::Pixel;
    if (row < cf.T || row > cf.B || to < cf.L || from > cf.R || from > to) return;
    uint8_t& drawn = drawnRows[row - cf.T];
    if (drawn) return;
    drawn = 1;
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
void DrawFilled(const CircleFrame& cf, uint8_t* drawnRows, int64_t x, int64_t y, int64_t radius,
                const ValueContext& vc) {
    int64_t a = radius, b = 0, e = 3 - 2 * radius;
    DrawSpan<F, Mode>(cf, drawnRows, y, x - a, x + a, vc);
    for (;;) {
        if (e >= 0) {
            // Rows y +- a are drawn only as a is about to shrink: then they reach the outline's
            // outermost points on that row.
            DrawSpan<F, Mode>(cf, drawnRows, y + a, x - b, x + b, vc);
            DrawSpan<F, Mode>(cf, drawnRows, y - a, x - b, x + b, vc);
            a--;
            e -= 4 * a;
        }
        b++;
        e += 4 * b + 2;
        if (a < b) break;
        DrawSpan<F, Mode>(cf, drawnRows, y + b, x - a, x + a, vc);
        DrawSpan<F, Mode>(cf, drawnRows, y - b, x - a, x + a, vc);
    }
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
        // The drawn-row table of a screen-sized area fits on the stack; only taller areas allocate.
        const int rows = static_cast<int>(cf.B - cf.T + 1);
        uint8_t local[2048];
        uint8_t* drawnRows = local;
        if (rows <= static_cast<int>(sizeof(local))) {
            std::memset(local, 0, rows);
        } else {
            drawnRows = static_cast<uint8_t*>(LibraryCalloc(rows));
            if (!drawnRows) return;
        }
        DrawFilled<F, M>(cf, drawnRows, x, y, radius, vc);
        if (drawnRows != local) TrackedFree(drawnRows);
    });
}
