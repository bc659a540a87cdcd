// The loops that fill rectangles with one pixel value under a blend mode, shared by the builds of
// them for several instruction sets (kernel_isa.h picks one). Stateless. The loop bodies are in
// kernel_rows_*.cpp only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "softrender/blend_pixel.h"

// One clipped rectangle: its first row, the pitch, and its size in pixels.
struct SpanJob {
    uint8_t* Row;
    int Pitch;
    int Width;
    int Height;
};

using FillSpansFunc = void (*)(const SpanJob& job, int format, int mode, const ValueContext& vc);
void FillSpansBaseline(const SpanJob& job, int format, int mode, const ValueContext& vc);
void FillSpansSse41(const SpanJob& job, int format, int mode, const ValueContext& vc);
void FillSpansAvx2(const SpanJob& job, int format, int mode, const ValueContext& vc);

#ifdef QV_KERNEL_ROWS_IMPL
#include "softrender/kernel_frame.h"

namespace {

template <class F, int Mode>
void FillSpans(const SpanJob& job, const ValueContext& context) {
    using Pixel = typename F::Pixel;
    // Local copies, which stores into 32-bit pixels cannot alias, keep the loop vectorisable.
    const ValueContext vc = context;
    const int w = job.Width, h = job.Height, pitch = job.Pitch;
    uint8_t* row = job.Row;
    for (int y = 0; y < h; y++, row += pitch) {
        Pixel* d = reinterpret_cast<Pixel*>(row);
        if constexpr (Mode == 0) {
            std::fill_n(d, w, static_cast<Pixel>(vc.Value));
        } else {
            for (int i = 0; i < w; i++) d[i] = BlendValuePixel<F, Mode>(vc, d[i]);
        }
    }
}

void RunFillSpans(const SpanJob& job, int format, int mode, const ValueContext& vc) {
    WithFormat(format, [&](auto fmt) {
        WithDrawnMode(mode, [&](auto m) { FillSpans<decltype(fmt), decltype(m)::value>(job, vc); });
    });
}

}  // namespace
#endif
