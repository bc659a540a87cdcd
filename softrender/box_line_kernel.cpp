// FillRectMemImg, FillBoxMemImg, RasterLineMemImg, DrawLinesMemImg: clipping, the value's
// preparation, and one loop per format and blend mode from the value rules of blend_pixel.h (the
// rectangle loops in span_rows.h, built per instruction set).
// Stateless. Destinations with a palette or alpha are refused by every kernel here: a value cannot
// be stored into their rows.
#include "softrender/box_line_kernel.h"

#include <algorithm>
#include <cmath>

#include "softrender/kernel_frame.h"
#include "softrender/kernel_isa.h"

namespace {

// The start and end points clipped in double precision, truncated toward zero; wide enough for
// any int input.
int64_t TruncToInt64(double v) {
    // The negated test also sends NaN to the low bound, and the ±4e18 limits keep the cast inside
    // int64_t.
    if (!(v > -4.0e18)) return static_cast<int64_t>(-4.0e18);
    if (v > 4.0e18) return static_cast<int64_t>(4.0e18);
    return static_cast<int64_t>(v);
}

// Steps |run| or |rise| times along the major axis, drawing before each step, so the end point is
// never drawn; e adds the minor distance and takes one minor step each time it reaches the major
// length. E.g. run 4, rise 2 from (0,0) draws (0,0), (1,0), (2,1), (3,1).
template <class F, int Mode>
void StepLine(MEMIMG* dest, int64_t x, int64_t y, int64_t run, int64_t rise, const ValueContext& vc) {
    using Pixel = typename F::Pixel;
    const int pitch = dest->Body->Pitch;
    const int64_t ar = run < 0 ? -run : run, ai = rise < 0 ? -rise : rise;
    const std::ptrdiff_t sx = run < 0 ? -1 : 1;
    // sx counts pixels but sy counts bytes, so vertical steps go through a uint8_t pointer.
    const std::ptrdiff_t sy = rise < 0 ? -pitch : pitch;
    Pixel* d = reinterpret_cast<Pixel*>(dest->Pixels + y * pitch) + x;
    int64_t e = 0;
    if (ar >= ai) {
        for (int64_t i = 0; i < ar; i++) {
            *d = BlendValuePixel<F, Mode>(vc, *d);
            d += sx;
            e += ai;
            if (e >= ar) {
                d = reinterpret_cast<Pixel*>(reinterpret_cast<uint8_t*>(d) + sy);
                e -= ar;
            }
        }
    } else {
        for (int64_t i = 0; i < ai; i++) {
            *d = BlendValuePixel<F, Mode>(vc, *d);
            d = reinterpret_cast<Pixel*>(reinterpret_cast<uint8_t*>(d) + sy);
            e += ar;
            if (e >= ai) {
                d += sx;
                e -= ai;
            }
        }
    }
}

}  // namespace

void FillRectMemImg(MEMIMG* dest, const RECT* rect, uint32_t value) {
    if (!IsValueDestination(dest)) return;
    // A null rect fills the whole image; given corners are sorted so either order gives the same
    // area, right and bottom exclusive.
    RECT r = {0, 0, dest->Width, dest->Height};
    if (rect) {
        r.left = std::min(rect->left, rect->right);
        r.right = std::max(rect->left, rect->right);
        r.top = std::min(rect->top, rect->bottom);
        r.bottom = std::max(rect->top, rect->bottom);
    }
    const RECT clip = KernelClipArea(dest);
    ClipRectToRect(&r, &clip);
    if (IsEmptyRect(r)) return;
    const int format = dest->Body->MemImgFormat;
    WithFormat(format, [&](auto fmt) {
        ValueContext vc;
        int mode;
        if (!PrepareValue<decltype(fmt)>(value, g_DrawState.DrawBright, g_DrawState.BlendMode, g_DrawState.BlendParam,
                                         &vc, &mode))
            return;
        const int pitch = dest->Body->Pitch;
        const SpanJob job = {dest->Pixels + static_cast<std::ptrdiff_t>(r.top) * pitch + r.left * (format == 0 ? 2 : 4),
                             pitch, r.right - r.left, r.bottom - r.top};
        // Plain fills are bound by memory, where the baseline build's stores measure fastest.
        (mode == 0 ? FillSpansBaseline : CurrentKernelLoops().FillSpans)(job, format, mode, vc);
    });
}

void FillBoxMemImg(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t value) {
    const RECT r = {x1, y1, x2, y2};
    FillRectMemImg(dest, &r, value);
}

void RasterLineMemImg(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t value) {
    if (!IsValueDestination(dest)) return;
    const RECT area = KernelClipArea(dest);
    if (IsEmptyRect(area)) return;
    const int64_t L = area.left, T = area.top, R = area.right, B = area.bottom;
    // Lines whose bounding box lies wholly outside the area are rejected before any slope is
    // computed.
    if (std::max(x1, x2) < L || std::max(y1, y2) < T || std::min(x1, x2) >= R || std::min(y1, y2) >= B) return;

    // Slopes and intercepts give x = kx * y + bx and y = ky * x + by; equal y gives kx 0 and equal
    // x gives ky 0, so nothing divides by zero.
    const double kx = y1 == y2 ? 0.0 : (static_cast<double>(x2) - x1) / (static_cast<double>(y2) - y1);
    const double ky = x1 == x2 ? 0.0 : (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const double bx = x1 - y1 * kx;
    const double by = y1 - x1 * ky;
    int64_t X1 = x1, Y1 = y1, X2 = x2, Y2 = y2;
    // The start is clipped onto the area's first or last column, the end to one past the edge,
    // since StepLine stops before the end; e.g. area 0..100, (50,0) to (150,0) gives X2 100 and
    // draws x 50..99.
    if (X1 < L) X1 = L, Y1 = TruncToInt64(L * ky + by);
    else if (X1 >= R) X1 = R - 1, Y1 = TruncToInt64((R - 1) * ky + by);
    if (X2 < L) X2 = L - 1, Y2 = TruncToInt64((L - 1) * ky + by);
    else if (X2 >= R) X2 = R, Y2 = TruncToInt64(R * ky + by);
    // Rows are clipped the same way after columns, recomputing x from the clipped y.
    if (Y1 < T) Y1 = T, X1 = TruncToInt64(T * kx + bx);
    else if (Y1 >= B) Y1 = B - 1, X1 = TruncToInt64((B - 1) * kx + bx);
    if (Y2 < T) Y2 = T - 1, X2 = TruncToInt64((T - 1) * kx + bx);
    else if (Y2 >= B) Y2 = B, X2 = TruncToInt64(B * kx + bx);
    // Truncation can push a point off; the start is kept inside, the end at most one past.
    X1 = std::clamp(X1, L, R - 1);
    Y1 = std::clamp(Y1, T, B - 1);
    X2 = std::clamp(X2, L - 1, R);
    Y2 = std::clamp(Y2, T - 1, B);
    const int64_t run = X2 - X1, rise = Y2 - Y1;
    // A line of one point, or one clipped down to its start, draws nothing.
    if (run == 0 && rise == 0) return;

    WithValueKernel(dest, value, [&](auto fmt, auto m, const ValueContext& vc) {
        StepLine<decltype(fmt), decltype(m)::value>(dest, X1, Y1, run, rise, vc);
    });
}

void DrawLinesMemImg(MEMIMG* dest, const LineSegment* lines, int count) {
    // As a segment's end point is not drawn, a point inside the area where one segment ends and
    // the next starts is left to the next.
    for (int i = 0; i < count; i++) RasterLineMemImg(dest, lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2, lines[i].value);
}
