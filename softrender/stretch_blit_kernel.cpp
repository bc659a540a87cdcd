// StretchBlitMemImg: corner order, the same-size fall-back, the 16.16 steps with their start values
// after clipping, and one loop per combination of format, source kind, blend mode, blend graph,
// brightness, transparency and the full-strength subtract form. Stateless.
#include "softrender/stretch_blit_kernel.h"

#include <algorithm>
#include <cstddef>

#include "softrender/blit_kernel.h"
#include "softrender/kernel_frame.h"

namespace {

// A destination pixel shows source column ((X - left) * 65536) div step: the walk keeps acc =
// (u + 1) * step - i * 65536 above 0, so u only ever moves forward and no pixel needs a division.
struct StretchWalk {
    int64_t Step;   // destination pixels per source pixel, 16.16
    int Start;      // source index of the first drawn destination pixel
    int64_t Acc;    // (Start + 1) * Step - (first drawn offset) * 65536
    bool Mirror;
    int Size;       // source pixels along this axis
};

StretchWalk MakeWalk(int64_t extent, int sourceSize, int64_t offset, bool mirror) {
    StretchWalk w;
    w.Step = (extent << 16) / sourceSize;
    w.Start = static_cast<int>((offset << 16) / w.Step);
    w.Acc = w.Step - (offset << 16) % w.Step;
    w.Mirror = mirror;
    w.Size = sourceSize;
    return w;
}

struct StretchJob {
    ImageJob Image;
    StretchWalk Across, Down;
};

// Columns are worked out once per block of destination columns and shared by every row.
constexpr int kColumnBlock = 1024;

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans, PlainForm Form>
void StretchRows(const StretchJob& job) {
    using Op = ImagePixelOp<F, Kind, Mode, Graph, Bright, Trans, Form>;
    using Pixel = typename Op::Pixel;
    using Stored = typename Op::Stored;
    const ImageJob& im = job.Image;
    const Op op(im);
    int32_t columns[kColumnBlock];
    int u = job.Across.Start;
    int64_t accX = job.Across.Acc;
    for (int c0 = 0; c0 < im.Width; c0 += kColumnBlock) {
        const int n = std::min(kColumnBlock, im.Width - c0);
        for (int i = 0; i < n; i++) {
            columns[i] = job.Across.Mirror ? job.Across.Size - 1 - u : u;
            for (accX -= 65536; accX <= 0; accX += job.Across.Step) u++;
        }
        int v = job.Down.Start;
        int64_t accY = job.Down.Acc;
        uint8_t* drow = im.Dest + static_cast<std::ptrdiff_t>(c0) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
        for (int j = 0; j < im.Height; j++) {
            const int sy = job.Down.Mirror ? job.Down.Size - 1 - v : v;
            const Stored* s = reinterpret_cast<const Stored*>(im.Source + static_cast<std::ptrdiff_t>(sy) * im.SourcePitch);
            const uint8_t* g = Graph ? im.Graph + static_cast<std::ptrdiff_t>(sy) * im.GraphPitch : nullptr;
            Pixel* d = reinterpret_cast<Pixel*>(drow);
            for (int i = 0; i < n; i++) {
                const int32_t c = columns[i];
                d[i] = op(s[c], Graph ? g[c] : 0, d[i]);
            }
            drow += im.DestPitch;
            for (accY -= 65536; accY <= 0; accY += job.Down.Step) v++;
        }
    }
}

}  // namespace

void StretchBlitMemImg(MEMIMG* dest, const MEMIMG* source, const RECT* rect, int transparent, const MEMIMG* blendGraph) {
    const bool mirrorX = rect->right < rect->left, mirrorY = rect->bottom < rect->top;
    const RECT sorted = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    // 64 bits: the corners may lie further apart than an int reaches, and the 16.16 products of
    // widths and clip offsets need 48 bits.
    const int64_t width = static_cast<int64_t>(sorted.right) - sorted.left;
    const int64_t height = static_cast<int64_t>(sorted.bottom) - sorted.top;
    if (width == 0 || height == 0) return;
    const int w = source->Width, h = source->Height;
    if (width == w && height == h && !mirrorX && !mirrorY) {
        BlitMemImg(dest, source, sorted.left, sorted.top, transparent, blendGraph);
        return;
    }

    // A destination of another layout would be written with the source's pixel size.
    if (!IsImageDestinationFor(dest, source)) return;
    // From 65536 source pixels on, a step can be 0 or a sample land past the last pixel.
    if (w < 1 || h < 1 || w >= 65536 || h >= 65536) return;
    const int mode = ScaledKernelMode(source, blendGraph);
    if (mode < 0) return;

    RECT clipped = sorted;
    const RECT area = KernelClipArea(dest);
    ClipRectToRect(&clipped, &area);
    if (IsEmptyRect(clipped)) return;

    StretchJob job;
    job.Image = MakeImageJob(dest, clipped, source, blendGraph);
    job.Across = MakeWalk(width, w, static_cast<int64_t>(clipped.left) - sorted.left, mirrorX);
    job.Down = MakeWalk(height, h, static_cast<int64_t>(clipped.top) - sorted.top, mirrorY);

    const int format = source->Body->MemImgFormat;
    const SourceKind kind = SourceKindOf(source->Body);
    const bool graph = blendGraph != nullptr, bright = !IsWhiteBright(g_DrawState.DrawBright);
    // The full-strength subtract of XRGB8888 subtracts all four bytes with per-byte saturation on
    // processors with MMX; everything else takes the general rule.
    const bool byteSubtract = format == 1 && mode == 3 && (g_DrawState.BlendParam & 0xFF) == 255 && !graph && !bright &&
                              kind != SourceKind::Alpha && SoftRenderMmxFlag();
    WithImageChoice(format, kind, mode, graph, bright, transparent != 0, [&](auto fmt, auto k, auto m, auto g, auto b, auto t) {
        using F = decltype(fmt);
        constexpr SourceKind K = decltype(k)::value;
        constexpr int M = decltype(m)::value;
        constexpr bool G = decltype(g)::value, B = decltype(b)::value, T = decltype(t)::value;
        if constexpr (F::kFormat == 1 && M == 3 && !G && !B && K != SourceKind::Alpha) {
            if (byteSubtract) return StretchRows<F, K, M, G, B, T, PlainForm::Packed255Mmx>(job);
        }
        StretchRows<F, K, M, G, B, T, PlainForm::General>(job);
    });
}
